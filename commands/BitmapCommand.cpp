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
    if (!t || dirtyRegion.isEmpty())
        return true;
    const QRect r = dirtyRegion & t->bounds();
    auto *copy = new ImageSurfaceBase(r.isEmpty() ? QRect(dirtyRegion.topLeft(), QSize(0, 0)) : r);
    if (!r.isEmpty() && copy->size() != r.size()) {
        delete copy;
        failed = true;
        return false;
    }
    copy->copyFrom(t);
    savedBounds = t->bounds();
    delete saved;
    saved = copy;
    target = t;
    return true;
}

bool BitmapCommand::swap(bool undoing)
{
    swapFailed = false;
    if (!saved || !target)
        return true;
    auto *after = new ImageSurfaceBase(dirtyRegion);
    if (after->size() != dirtyRegion.size()) {
        delete after;
        swapFailed = true;
        return false;
    }
    after->fillRect(target->defaultPixel(), StepRect(dirtyRegion, 1));
    after->copyFrom(target);
    const QRect wanted = undoing ? savedBounds : (savedBounds | dirtyRegion);
    if (target->isResizable() && wanted != target->bounds()) {
        target->setBounds(wanted);
        // A surface that could not grow is left as it was.
        if (target->bounds() != wanted) {
            delete after;
            swapFailed = true;
            return false;
        }
    }
    target->copyFrom(saved);
    target->cropToContent();
    emit target->dataChanged();
    delete saved;
    saved = after;
    return true;
}

void BitmapCommand::undo()
{
    swap(true);
}

void BitmapCommand::redo()
{
    swap(false);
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
    if (r.width() > surface->width() || r.height() > surface->height())
        surface->setBounds(r);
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
