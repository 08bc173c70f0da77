/*
 * Moves the selected pixels, or the whole layer when nothing is selected, onto four given corners.
 * apply checks the corners, captures the surface and the selection mask for undo, lifts the pixels
 * into a floating buffer and composites them back transformed. A second bitmap command holds the
 * mask's history, and undo and redo run it together with the surface's. The flip and quarter-turn
 * command only works out corners from the selection's bounds and leaves the rest to the same
 * apply.
 */
#include "TransformCommand.h"

#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "QuadWarp.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"
#include "StencilOps.h"
#include "TransformGeometry.h"

#include <QPointF>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Corners beyond this are far outside any canvas; refusing them keeps every
// rectangle derived from them inside the int range.
constexpr float cornerLimit = 1.0e8f;

bool cornersUsable(const float quad[4][2])
{
    // The finite test is needed besides the limit, because a comparison with NaN is false and
    // would let it through.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            if (!std::isfinite(quad[i][k]) || std::fabs(quad[i][k]) > cornerLimit)
                return false;
    return true;
}

} // namespace

QRect wholePixelRect(const QRectF &r)
{
    // Position and size are rounded separately, halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
    // A left of 10.4 with a width of 20.3 gives 10 and 20, so the size does not depend on where
    // the rectangle lies.
    const int left = int(std::floor(r.left() + 0.5));
    const int top = int(std::floor(r.top() + 0.5));
    const int width = int(std::floor(r.width() + 0.5));
    const int height = int(std::floor(r.height() + 0.5));
    return QRect(left, top, width, height);
}

TransformCommand::TransformCommand()
    : TransformCommand(tr("Transform"))
{
}

TransformCommand::TransformCommand(const float quad[4][2])
    : TransformCommand()
{
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = quad[i][0];
        corners[i][1] = quad[i][1];
    }
}

TransformCommand::TransformCommand(const QString &name)
    : BitmapCommand(name)
{
}

TransformCommand::~TransformCommand()
{
    delete maskCommand;
}

QVariant TransformCommand::cornerList() const
{
    QVariantList list;
    for (int i = 0; i < 4; ++i)
        list.append(QPointF(corners[i][0], corners[i][1]));
    return list;
}

void TransformCommand::setCornerList(const QVariant &value)
{
    const QVariantList list = value.toList();
    for (int i = 0; i < 4; ++i) {
        // With fewer than four points all corners become (0, 0), which apply then refuses as a
        // shape without area.
        const QPointF p = list.size() >= 4 ? list.at(i).toPointF() : QPointF();
        corners[i][0] = float(p.x());
        corners[i][1] = float(p.y());
    }
}

void TransformCommand::apply(Project *project)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    if (!surface || !cornersUsable(corners)) {
        failed = true;
        return;
    }
    selection = project->selection;
    // A missing or clear selection means the whole layer, and no mask is then read or changed.
    const bool wholeLayer = !selection || selection->isClear();
    const QRect source = wholeLayer ? layer->bounds() : selection->bounds();
    QuadTransform map;
    // Nothing to move, or corners that no projective map reaches (all of
    // them at one point, as a command built without corners has): refused
    // before anything changes.
    if (source.isEmpty() || !quadTransformIfRegular(corners, source, map)) {
        failed = true;
        return;
    }

    ScopedWaitCursor wait;
    const QRect destination = wholePixelRect(quadBounds(corners));
    // Both places change, the one left behind and the one filled: 10 by 10 pixels moved from (0,
    // 0) to (20, 0) need a region 30 wide.
    dirtyRegion = destination | source;

    std::unique_ptr<ImageSurfaceBase> floating(new ImageSurfaceBase(source));
    std::unique_ptr<ImageSurfaceBase> scratch(new ImageSurfaceBase(destination));
    // A wrong size shows that a buffer could not be had. Nothing has been captured or written yet,
    // and the smart pointers free both surfaces.
    if (floating->size() != source.size() || scratch->size() != destination.size()) {
        failed = true;
        return;
    }

    ImageSurfaceBase *mask = wholeLayer ? nullptr : selection->mask();
    if (mask) {
        // The mask moves along with its pixels and needs a history of its own, over the same
        // region as the surface.
        maskCommand = new BitmapCommand;
        maskCommand->dirtyRegion = dirtyRegion;
    }
    // A resizable surface that could not grow is left alone; a fixed one is
    // only ever written inside its own bounds.
    if (!capture(surface) || (maskCommand && !maskCommand->capture(mask)) || !growTarget(surface, dirtyRegion)) {
        failed = true;
        // Without this, undo and redo would go on to use a mask record for a transform that never
        // took place.
        delete maskCommand;
        maskCommand = nullptr;
        return;
    }

    if (wholeLayer) {
        // The pixels must be lifted before the compositing below, which writes to the very surface
        // they come from.
        floating->copyFrom(surface);
    } else {
        const BlendStencilStepLuma lift{};
        lift.blend(floating.get(), surface, mask, StepRect(source, 1), 1.0f);
    }
    compositeTransformed(surface, surface, floating.get(), scratch.get(), mask, mask, corners, wholeLayer,
                         StepRect(dirtyRegion, 1));
    // The compositing was given the mask as well, so the selection's bounds have to be worked out
    // anew.
    if (!wholeLayer)
        selection->updateBounds();
    floating.reset();
    scratch.reset();
    cropTarget(surface);
    emit surface->dataChanged();
    if (project->strokeBuffer)
        project->strokeBuffer->clearRect(StepRect(dirtyRegion, 1));
}

void TransformCommand::undo()
{
    BitmapCommand::undo();
    if (maskCommand) {
        maskCommand->undo();
        // Bounds are updated only after the mask has its old pixels back, since they depend on
        // them.
        if (selection)
            selection->updateBounds();
    }
}

void TransformCommand::redo()
{
    BitmapCommand::redo();
    if (maskCommand) {
        maskCommand->redo();
        if (selection)
            selection->updateBounds();
    }
}

RotateFlipSelectionCommand::RotateFlipSelectionCommand()
    : TransformCommand(tr("Transform Selection"))
{
}

RotateFlipSelectionCommand::RotateFlipSelectionCommand(bool turn, bool mirrorX, bool mirrorY)
    : RotateFlipSelectionCommand()
{
    rotate90 = turn;
    flipX = mirrorX;
    flipY = mirrorY;
}

void RotateFlipSelectionCommand::apply(Project *project)
{
    Selection *current = project ? project->selection : nullptr;
    // Refused here because the inherited apply would otherwise take a clear selection to mean the
    // whole layer.
    if (!current || current->isClear()) {
        failed = true;
        return;
    }
    const QRect b = current->bounds();
    const float l = float(b.left());
    const float t = float(b.top());
    // QRect::right is the last column inside, so one is added to reach the outer edge: left 10 and
    // width 20 give right() 29 and an edge at 30.
    const float r = float(b.right()) + 1.0f;
    const float bt = float(b.bottom()) + 1.0f;
    float q[4][2] = {{l, t}, {r, t}, {r, bt}, {l, bt}};
    if (flipX) {
        // The corners keep their order, top left first and then clockwise, and say where each
        // source corner goes. Exchanging the x values sends the left side to the right.
        std::swap(q[0][0], q[1][0]);
        std::swap(q[2][0], q[3][0]);
    }
    if (flipY) {
        // The two corners swapped share the same x, with or without the flip above, so only their
        // y values change.
        std::swap(q[0], q[3]);
        std::swap(q[1], q[2]);
    }
    if (rotate90) {
        // About the truncated integer middle, so that every pixel centre
        // lands on a pixel centre whatever the parity of the sides.
        const float cx = float((b.left() + b.right()) / 2);
        // A 4 by 2 selection at (10, 20) has its middle at (11, 20). Its corner (10, 20) goes to
        // (11, 19) and (14, 22) goes to (9, 23), which makes it 2 by 4, turned clockwise.
        const float cy = float((b.top() + b.bottom()) / 2);
        for (auto &corner : q) {
            // Both values are read first, because the new y needs the old x after corner[0] has
            // been overwritten.
            const float x = corner[0];
            const float y = corner[1];
            corner[0] = cx - (y - cy);
            corner[1] = cy + (x - cx);
        }
    }
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = q[i][0];
        corners[i][1] = q[i][1];
    }
    TransformCommand::apply(project);
}
