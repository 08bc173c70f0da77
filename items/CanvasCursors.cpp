/*
 * Holds the cursors in one table and hands out copies by index. loadCanvasCursors() fills it row
 * by row from a constant table of sources, and unloadCanvasCursors() empties it again. Between
 * those two calls canvasCursor() finds a loaded entry; at other times, or for an index outside the
 * table, it makes an arrow instead.
 */
#include "CanvasCursors.h"

#include <QPixmap>

#include <array>
#include <optional>

namespace {
// Not QCursors themselves: Qt cannot make one, not even the arrow, before the
// application object, and a default-made one left over from then crashes
// when copied.
std::array<std::optional<QCursor>, canvasCursorCount> loaded;

// One cursor's source: an image with its hot spot, or a Qt shape, in which case the hot spot is
// not used. A row's position in the table is the index callers use, so rows must not be reordered;
// colourDropperCursor, for one, relies on row 23.
struct CursorSource
{
    const char *image; // null for a Qt shape
    Qt::CursorShape shape;
    // The pixel that does the pointing, counted from the image's top left: 5, 29 is 5 to the right
    // and 29 down.
    int hotX;
    int hotY;
};

// clang-format off
const CursorSource sources[canvasCursorCount] = {
    {":/UI/Qml/Images/Cursors/Blank.png",         Qt::BitmapCursor,     16, 16},
    {nullptr,                                      Qt::ArrowCursor,       0,  0},
    {nullptr,                                      Qt::CrossCursor,       0,  0},
    {nullptr,                                      Qt::OpenHandCursor,    0,  0},
    {nullptr,                                      Qt::ClosedHandCursor,  0,  0},
    {":/UI/Qml/Images/Cursors/SizeH.png",         Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/SizeV.png",         Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/SizeNE_SW.png",     Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/SizeNW_SE.png",     Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/SizeAll.png",       Qt::BitmapCursor,     16, 16},
    {nullptr,                                      Qt::SplitVCursor,      0,  0},
    {nullptr,                                      Qt::SplitHCursor,      0,  0},
    {nullptr,                                      Qt::IBeamCursor,       0,  0},
    {nullptr,                                      Qt::WaitCursor,        0,  0},
    {nullptr,                                      Qt::ForbiddenCursor,   0,  0},
    {":/UI/Qml/Images/Cursors/CrossHair.png",     Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/CrossHair_Add.png", Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/CrossHair_Sub.png", Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/Lasso.png",         Qt::BitmapCursor,      5, 29},
    {":/UI/Qml/Images/Cursors/Lasso_Add.png",     Qt::BitmapCursor,      5, 29},
    {":/UI/Qml/Images/Cursors/Lasso_Sub.png",     Qt::BitmapCursor,      5, 29},
    {":/UI/Qml/Images/Cursors/MoveArrow.png",     Qt::BitmapCursor,      6,  4},
    {":/UI/Qml/Images/Cursors/Rotate.png",        Qt::BitmapCursor,     16, 16},
    {":/UI/Qml/Images/Cursors/ColourDropper.png", Qt::BitmapCursor,      7, 24},
};
// clang-format on
} // namespace

void loadCanvasCursors()
{
    for (int i = 0; i < canvasCursorCount; ++i) {
        const CursorSource &s = sources[i];
        // A missing image gives an empty pixmap: an invisible cursor.
        loaded[size_t(i)] = s.image ? QCursor(QPixmap(QString::fromLatin1(s.image)), s.hotX, s.hotY)
                                   : QCursor(s.shape);
    }
}

void unloadCanvasCursors()
{
    // Emptying the optionals destroys the cursors they hold, and a later load can fill them again.
    loaded.fill(std::nullopt);
}

QCursor canvasCursor(int index)
{
    // The range is tested on the signed index, before the cast: -1 would turn into a huge size_t.
    // The last test keeps an empty optional from being dereferenced.
    if (index >= 0 && index < canvasCursorCount && loaded[size_t(index)])
        return *loaded[size_t(index)];
    return QCursor(Qt::ArrowCursor);
}
