#ifndef DAUBRICK_CANVASCURSORS_H
#define DAUBRICK_CANVASCURSORS_H

#include <QCursor>

// The cursors that tools and filters name by index (their cursorIndex) and
// the canvas and main view show. Every entry is the arrow until
// loadCanvasCursors() runs, which needs the application object.
constexpr int canvasCursorCount = 24;
// The colour dropper, shown while a colour is picked from the screen.
constexpr int colourDropperCursor = 23;

// The cursor of that index; the arrow for one not loaded or out of range.
// Needs the application object (Qt makes no cursor before it).
QCursor canvasCursor(int index);

void loadCanvasCursors();
// Back to arrows; called before the application object goes, so that no
// cursor pixmap outlives it.
void unloadCanvasCursors();

#endif
