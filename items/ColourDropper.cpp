/*
 * Keeps Qt's override cursor in step with the mode flag and reads single pixels off the screen.
 */
#include "ColourDropper.h"

#include "AppServices.h"
#include "CanvasCursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

bool ColourDropper::setOn(bool on)
{
    // Each push needs exactly one pop, so a repeated call, the destructor's included, must not
    // touch the cursor stack.
    if (on == m_on)
        return false;
    m_on = on;
    if (on) {
        // The menu's arrow must not stay stacked above the dropper, nor be
        // popped in its place later.
        if (AppServices *services = AppServices::instance())
            services->clearArrowCursorOverride();
        QGuiApplication::setOverrideCursor(canvasCursor(colourDropperCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    return true;
}

QColor ColourDropper::screenColour(const QPoint &p)
{
    QScreen *screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QColor();
    // The grab counts from the screen's own corner: (2000, 100) on a screen starting at (1920, 0)
    // becomes (80, 100).
    const QPoint local = p - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}
