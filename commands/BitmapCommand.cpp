#include "BitmapCommand.h"

#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"

#include <algorithm>

BitmapCommand::BitmapCommand() = default;

BitmapCommand::BitmapCommand(const QString &name)
{
    setName(name);
}

BitmapCommand::~BitmapCommand()
{
    delete saved;
}

bool BitmapCommand::capture(ImageSurfaceBase *t)
{
    if (!t)
        return true;
    // Even with no pixels to keep, the bounds are: the command may have
    // grown the surface already.
    const QRect r = dirtyRegion.isEmpty() ? QRect() : dirtyRegion & t->bounds();
    auto *copy = new ImageSurfaceBase(r.isEmpty() ? QRect(0, 0, 0, 0) : r);
    if (!r.isEmpty() && copy->size() != r.size()) {
        delete copy;
        failed = true;
        return false;
    }
    copy->copyFrom(t);
    // Whatever this command added to the surface is not part of the state
    // undo returns to.
    savedBounds = t == m_grown ? m_boundsBeforeGrowth : t->bounds();
    delete saved;
    saved = copy;
    target = t;
    return true;
}

// Each swap exchanges the state the surface holds with the other one: the
// pixels of the dirty region and the bounds. Outside the dirty region both
// states agree wherever both have pixels, and where only one has them they
// are its default pixel, so the two are all a swap needs.
bool BitmapCommand::swap()
{
    swapFailed = false;
    if (!saved || !target)
        return true;
    const QRect region = dirtyRegion.isEmpty() ? QRect(0, 0, 0, 0) : dirtyRegion;
    auto *after = new ImageSurfaceBase(region);
    if (after->size() != region.size()) {
        delete after;
        swapFailed = true;
        return false;
    }
    if (!region.isEmpty()) {
        after->fillRect(target->defaultPixel(), StepRect(region, 1));
        after->copyFrom(target);
    }
    const QRect current = target->bounds();
    if (target->isResizable() && savedBounds != current) {
        target->setBounds(savedBounds);
        // A surface that could not get its new buffer is left as it was.
        if (target->bounds() != savedBounds) {
            delete after;
            swapFailed = true;
            return false;
        }
    }
    target->copyFrom(saved);
    emit target->dataChanged();
    delete saved;
    saved = after;
    if (target->isResizable())
        savedBounds = current;
    return true;
}

void BitmapCommand::undo()
{
    swap();
}

void BitmapCommand::redo()
{
    swap();
}

void BitmapCommand::noteBoundsBeforeGrowth(ImageSurfaceBase *surface)
{
    // Only the first growth counts: later ones start from grown bounds.
    if (surface == m_grown || saved)
        return;
    m_grown = surface;
    m_boundsBeforeGrowth = surface->bounds();
}

bool BitmapCommand::growTarget(ImageSurfaceBase *surface, const QRect &r)
{
    if (!surface || !surface->isResizable() || r.isEmpty())
        return true;
    const QRect wanted = surface->isEmpty() ? r : (surface->bounds() | r);
    if (wanted == surface->bounds())
        return true;
    noteBoundsBeforeGrowth(surface);
    surface->setBounds(wanted);
    return surface->bounds() == wanted;
}

void BitmapCommand::cropTarget(ImageSurfaceBase *surface)
{
    // A surface this command saved nothing of could not be given its bounds
    // back.
    if (!surface || surface != target || !saved || !surface->isResizable())
        return;
    QRect keep = surface->contentBounds();
    if (keep.isEmpty())
        keep = QRect();
    // The content test looks at alpha alone; a transparent pixel with a
    // colour outside the dirty region belongs to the state before this
    // command too, and no swap could give it back once it was cut off.
    const QRect b = surface->bounds();
    const unsigned int background = surface->defaultPixel();
    const QRect dirty = dirtyRegion & b;
    for (int y = b.top(); y <= b.bottom(); ++y) {
        const unsigned int *row = surface->constPixelPtr(b.left(), y);
        int x = b.left();
        while (x <= b.right()) {
            if (!keep.isEmpty() && y >= keep.top() && y <= keep.bottom() && x >= keep.left() && x <= keep.right()) {
                x = keep.right() + 1;
                continue;
            }
            if (!dirty.isEmpty() && y >= dirty.top() && y <= dirty.bottom() && x >= dirty.left()
                && x <= dirty.right()) {
                x = dirty.right() + 1;
                continue;
            }
            if (row[x - b.left()] != background)
                keep |= QRect(x, y, 1, 1);
            ++x;
        }
    }
    surface->setBounds(keep.isEmpty() ? QRect(0, 0, 0, 0) : keep);
}

void BitmapCommand::growTargetToRegion(Project *project, ImageSurfaceBase *surface)
{
    if (!project || !surface || dirtyRegion.isEmpty())
        return;
    const QRect d = dirtyRegion;
    const int w = project->width;
    const int h = project->height;
    // Exclusive right and bottom edges.
    qint64 left, top, right, bottom;
    if (surface->isEmpty()) {
        left = d.left();
        top = d.top();
        right = qint64(d.right()) + 1;
        bottom = qint64(d.bottom()) + 1;
    } else {
        const QRect b = surface->bounds();
        left = b.left();
        top = b.top();
        right = qint64(b.right()) + 1;
        bottom = qint64(b.bottom()) + 1;
    }
    if (left > 0)
        left = std::max<qint64>(0, std::min<qint64>(left, d.left()));
    if (top > 0)
        top = std::max<qint64>(0, std::min<qint64>(top, d.top()));
    if (right < w)
        right = std::min<qint64>(w, std::max<qint64>(right, qint64(d.right()) + 1));
    if (bottom < h)
        bottom = std::min<qint64>(h, std::max<qint64>(bottom, qint64(d.bottom()) + 1));
    const QRect r(QPoint(int(left), int(top)), QPoint(int(right - 1), int(bottom - 1)));
    if (r.width() > surface->width() || r.height() > surface->height()) {
        noteBoundsBeforeGrowth(surface);
        surface->setBounds(r);
    }
    dirtyRegion = d & r;
}

void SelectionCommand::undo()
{
    BitmapCommand::undo();
    if (selection)
        selection->updateBounds();
}

void SelectionCommand::redo()
{
    BitmapCommand::redo();
    if (selection)
        selection->updateBounds();
}
