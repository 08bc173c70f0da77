/*
 * Puts a filter result computed beforehand into its target surface. apply() sets the dirty region,
 * captures the surface and grows it before any pixel is written, and undo and redo leave the
 * restoring to the base class. When the target is the selection mask, the selection's bounds are
 * refreshed after each change, as they depend on the mask's pixels.
 */
#include "FilterCommand.h"

#include "Filter.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"

// The kind of filter is stored here so that undo and redo need not touch the filter again.
FilterCommand::FilterCommand(Filter *filter_, const ImageSurfaceBase *result_, ImageSurfaceBase *target_)
    : filter(filter_), result(result_), m_selectionFilter(filter_ && filter_->isSelectionFilter())
{
    target = target_;
    if (filter)
        setName(filter->name());
}

void FilterCommand::apply(Project *project)
{
    selection = project ? project->selection : nullptr;
    ImageSurfaceBase *surface = target;
    if (!surface || !result || result->isEmpty())
        return;
    dirtyRegion = result->bounds();
    if (!capture(surface))
        return;
    if (!growTarget(surface, dirtyRegion)) {
        // Could not grow: nothing has changed, nothing to keep.
        failed = true;
        return;
    }
    // A selection filter's result is copied whole; mixing it through the selection would mask the
    // mask with itself.
    if (!selection || selection->isClear() || m_selectionFilter) {
        surface->copyFrom(result);
    } else {
        // Only the pixels saved for undo may change.
        const QRect region = selection->bounds() & dirtyRegion;
        if (!region.isEmpty())
            surface->mixMasked(surface, result, selection->mask(), StepRect(region, 1));
    }
    if (m_selectionFilter) {
        if (selection)
            selection->updateBounds();
    } else {
        cropTarget(surface);
    }
    emit surface->dataChanged();
}

void FilterCommand::undo()
{
    BitmapCommand::undo();
    if (m_selectionFilter && selection)
        selection->updateBounds();
}

void FilterCommand::redo()
{
    BitmapCommand::redo();
    if (m_selectionFilter && selection)
        selection->updateBounds();
}
