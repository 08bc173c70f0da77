/*
 * Commits a warp gesture to the layer's pixels and, where there is a selection, to its mask.
 * Applying first settles the dirty region and saves the undo pixels, then warps strips of rows in
 * parallel from a source the jobs do not write, and finally refreshes bounds and crops the layer.
 * The undo pixels double as the source for a whole-layer warp, so they must be saved before the
 * first strip runs. The mask has its own nested command, which undo and redo step together with
 * the layer's.
 */
#include "WarpCommand.h"

#include "BrushStroke.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"
#include "StencilOps.h"
#include "TsanAnnotations.h"
#include "WarpStroke.h"

#include <QList>
#include <QtConcurrent>

#include <atomic>
#include <cstring>

namespace {

// Rows of the layer warped by one job; jobs write disjoint rows.
struct StripToWarp {
    const WarpStroke *gesture;
    ImageSurfaceBase *layer;
    // Read by all jobs while they write the layer, so it must be a separate surface.
    const ImageSurfaceBase *source;
    // Null, like the mask, when the whole layer is warped.
    ImageSurfaceBase *scratch;
    ImageSurfaceBase *selectionMask;
    bool wholeLayer;
    int x0, y0, x1, y1;
};

// Rows of the stroke surface the preview used as scratch.
struct StripToClear {
    ImageSurfaceBase *surface;
    int x0, y0, x1, y1;
};

void runWarpStrip(StripToWarp &s)
{
    // Layer and mask are each passed twice because they are warped in place.
    warpComposite(s.layer, s.layer, s.source, s.scratch, s.selectionMask, s.selectionMask, *s.gesture, s.wholeLayer,
                  StepRect(s.x0, s.y0, s.x1, s.y1, 1));
}

void runClearStrip(StripToClear &s)
{
    s.surface->clearRect(StepRect(s.x0, s.y0, s.x1, s.y1, 1));
}

// Rows of two surfaces compared; a job that finds a difference says so.
struct StripToCompare {
    const ImageSurfaceBase *a;
    const ImageSurfaceBase *b;
    std::atomic<bool> *differ;
    int x0, y0, x1, y1;
};

void runCompareStrip(StripToCompare &s)
{
    // The bounds are inclusive, hence the added 1: x 10 to 19 compares 10 pixels a row.
    const size_t bytes = size_t(s.x1 - s.x0 + 1) * sizeof(unsigned int);
    // One job's find stops the others at their next row. Relaxed order is enough, as the flag
    // guards no other data and the verdict is read after the jobs have joined.
    for (int y = s.y0; y <= s.y1 && !s.differ->load(std::memory_order_relaxed); ++y) {
        if (std::memcmp(s.a->constPixelPtr(s.x0, y), s.b->constPixelPtr(s.x0, y), bytes) != 0)
            s.differ->store(true, std::memory_order_relaxed);
    }
}

} // namespace

WarpCommand::WarpCommand(std::unique_ptr<WarpStroke> gesture, std::unique_ptr<ImageSurfaceBase> layerCopy)
    : BitmapCommand(tr("Warp"))
    , m_gesture(std::move(gesture))
    , m_layerCopy(std::move(layerCopy))
{
}

// A copy that covers just the dirty region of a layer that did not grow, and
// whose pixels the layer still holds, is exactly what capture would save.
bool WarpCommand::keepLayerCopy(ImageSurfaceBase *surface, const QRect &boundsBefore)
{
    // Taken out of the member at once, so a refusal below also frees the copy.
    std::unique_ptr<ImageSurfaceBase> copy = std::move(m_layerCopy);
    const QRect region = dirtyRegion & surface->bounds();
    if (!copy || region.isEmpty() || surface->bounds() != boundsBefore || copy->bounds() != region)
        return false;
    std::atomic<bool> differ {false};
    QList<StripToCompare> strips;
    for (const QRect &r : strokeStrips(region))
        strips.append(StripToCompare {copy.get(), surface, &differ, r.left(), r.top(), r.right(), r.bottom()});
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, runCompareStrip));
    Tsan::joined(&strips);
    if (differ.load())
        return false;
    // These fields stand in for a call to capture. The previous undo surface is deleted first, and
    // saved then owns the copy.
    savedBounds = surface->bounds();
    delete saved;
    saved = copy.release();
    target = surface;
    return true;
}

// Defined here, where WarpStroke is a complete type, as the unique_ptr to it requires.
WarpCommand::~WarpCommand() = default;

void WarpCommand::apply(Project *project)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    if (!surface || !m_gesture || !project->selection) {
        failed = true;
        return;
    }
    ScopedWaitCursor waitCursor;
    m_selection = project->selection;
    const bool wholeLayer = m_selection->bounds().isEmpty();
    target = surface;
    // With a selection, the region spans the selected area and the gesture: selected columns 0 to
    // 49 and a gesture over 40 to 99 give 0 to 99. Without one, the null rectangle leaves the
    // gesture's bounds alone.
    dirtyRegion = (wholeLayer ? QRect() : m_selection->bounds()) | m_gesture->bounds();
    // Read before the layer can grow, so that keepLayerCopy can tell whether it did.
    const QRect boundsBefore = surface->bounds();
    growTargetToRegion(project, target);
    // capture runs when a selection exists or the handed-in copy was refused.
    if (dirtyRegion.isEmpty() || (!(wholeLayer && keepLayerCopy(target, boundsBefore)) && !capture(target))) {
        failed = true;
        return;
    }
    ImageSurfaceBase *mask = wholeLayer ? nullptr : m_selection->mask();
    if (mask) {
        m_selectionCommand = std::make_unique<BitmapCommand>();
        // The same region as the layer's, so undo covers the mask wherever the warp can write it.
        m_selectionCommand->dirtyRegion = dirtyRegion;
        if (!m_selectionCommand->capture(mask)) {
            m_selectionCommand.reset();
            // The layer's copy is given back untouched.
            failed = true;
            return;
        }
    }
    // The whole layer warps from the pixels just saved for undo; a selection
    // warps the selected pixels alone, laid over a scratch surface.
    std::unique_ptr<ImageSurfaceBase> limited;
    std::unique_ptr<ImageSurfaceBase> scratch;
    const ImageSurfaceBase *source = saved;
    if (!wholeLayer) {
        limited = std::make_unique<ImageSurfaceBase>(dirtyRegion);
        scratch = std::make_unique<ImageSurfaceBase>(dirtyRegion);
        // Bounds other than those asked for mean that the allocation failed. No layer or mask
        // pixel has been changed yet.
        if (limited->bounds() != dirtyRegion || scratch->bounds() != dirtyRegion) {
            failed = true;
            return;
        }
        const BlendStencilStepLuma limit;
        limit.blend(limited.get(), target, mask, StepRect(dirtyRegion, 1), 1.0f);
        source = limited.get();
    }
    QList<StripToWarp> strips;
    for (const QRect &r : strokeStrips(dirtyRegion))
        strips.append(StripToWarp {m_gesture.get(), target, source, scratch.get(), mask, wholeLayer, r.left(), r.top(),
                                   r.right(), r.bottom()});
    // Blocks until the strips are done, since they point into the local list and the surfaces
    // freed below.
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, runWarpStrip));
    Tsan::joined(&strips);

    // The preview of a selection drew into the stroke surface.
    QList<StripToClear> clears;
    Paint16Surface *buffer = wholeLayer ? nullptr : project->strokeBuffer;
    if (buffer) {
        for (const QRect &r : strokeStrips(buffer->bounds()))
            clears.append(StripToClear {buffer, r.left(), r.top(), r.right(), r.bottom()});
    }
    // Runs in the background while the bounds and the crop are dealt with. For a whole-layer warp
    // the list is empty and there is nothing to clear.
    QFuture<void> clearing = QtConcurrent::map(clears, Tsan::job(&clears, runClearStrip));
    limited.reset();
    scratch.reset();
    if (mask)
        m_selection->updateBounds();
    cropTarget(target);
    emit target->dataChanged();
    // The jobs refer to entries of the local list, so they must finish before it goes out of
    // scope.
    clearing.waitForFinished();
    Tsan::joined(&clears);
}

void WarpCommand::undo()
{
    BitmapCommand::undo();
    if (m_selectionCommand)
        m_selectionCommand->undo();
    // The bounds follow from the mask's pixels, so they are refreshed after those are back. The
    // pointer is null if apply failed before reaching the selection.
    if (m_selection)
        m_selection->updateBounds();
}

void WarpCommand::redo()
{
    BitmapCommand::redo();
    // Absent for a whole-layer warp, which leaves the mask alone.
    if (m_selectionCommand)
        m_selectionCommand->redo();
    if (m_selection)
        m_selection->updateBounds();
}
