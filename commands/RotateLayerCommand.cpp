/*
 * Rotates the selected layer's edited surface, or its raw image, by a free angle and can crop the
 * canvas afterwards. apply checks the input, works out the geometry, copies the untouched pixels
 * and then calls redo, which does the rotation the first time as well as later. Both redo and undo
 * start from those copies, so repeating them adds no resampling loss. Rotation works in the
 * coordinates of the uncropped canvas, so redo crops last and undo restores the canvas first.
 */
#include "RotateLayerCommand.h"

#include "AppServices.h"
#include "CameraRawLayer.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "QuadWarp.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"
#include "TransformCommand.h"
#include "TransformGeometry.h"

#include <cmath>

namespace {

void zoomToFit()
{
    if (AppServices *services = AppServices::instance())
        services->zoomFit();
}

} // namespace

RotateLayerCommand::RotateLayerCommand()
{
    setName(tr("Rotate Layer"));
}

RotateLayerCommand::RotateLayerCommand(float a)
    : RotateLayerCommand()
{
    angle = a;
}

RotateLayerCommand::RotateLayerCommand(float a, const QRect &crop)
    : RotateLayerCommand(a)
{
    cropRegion = crop;
    autoCrop = true;
}

// The three copies belong to the command; surface and rawLayer only point at parts of the project
// and are left alone.
RotateLayerCommand::~RotateLayerCommand()
{
    delete surfaceCopy;
    delete selectionCopy;
    if (rawCopy)
        FreeImage_Unload(rawCopy);
}

void RotateLayerCommand::apply(Project *p)
{
    Layer *layer = p ? p->selectedLayer() : nullptr;
    if (!layer || !std::isfinite(angle)) {
        failed = true;
        return;
    }
    ImageSurfaceBase *edit = layer->editSurface();
    // The raw image is considered only when there is no edit surface, so a surface being edited
    // takes precedence over it.
    CameraRawLayer *raw = edit ? nullptr : qobject_cast<CameraRawLayer *>(layer);
    if ((!edit || edit->isEmpty()) && (!raw || !raw->rawBitmap())) {
        failed = true;
        return;
    }
    project = p;
    layerBounds = layer->bounds();
    oldCanvas = QRect(0, 0, p->width, p->height);

    ScopedWaitCursor wait;
    const QRect source = edit ? edit->bounds() : layerBounds;
    // A mask with bounds of its own turns about the layer's centre.
    rotatedRectCornersAbout(source, layerBounds.isEmpty() ? source : layerBounds, angle, corners);
    // Covers the old place as well as the new, clipped to the canvas. A 100 by 50 source at (50,
    // 75) on a 200 by 200 canvas, given a quarter turn about its own centre, spans x 75 to 125 and
    // y 50 to 150; the union is 100 by 100 at (50, 50).
    warpRect = (source | wholePixelRect(quadBounds(corners))) & oldCanvas;

    // The selection mask keeps the canvas's size: whatever is selected
    // outside the crop is cut off, and undo must bring it back.
    const Selection *selection = p->selection;
    const QRect selected = selection && cropsCanvas() ? selection->computeBounds() : QRect();
    // The empty test is needed because QRect::contains is false for a null rectangle, which would
    // cause a pointless copy.
    if (!selected.isEmpty() && !cropRegion.contains(selected)) {
        const ImageSurfaceBase *mask = selection->mask();
        auto *copy = new ImageSurfaceBase(mask->bounds());
        // A differing size means that the copy did not get its buffer. Stopping here leaves the
        // project untouched, since redo has not run yet.
        if (copy->size() != mask->size()) {
            delete copy;
            failed = true;
            return;
        }
        copy->copyFrom(mask);
        selectionCopy = copy;
    }

    if (edit) {
        // The whole surface, reaching beyond the canvas if it does, and its
        // default pixel, which the warp reads at the edges.
        auto *copy = new ImageSurfaceBase(edit->bounds());
        if (copy->size() != edit->size()) {
            delete copy;
            failed = true;
            return;
        }
        copy->setDefaultPixel(edit->defaultPixel());
        copy->setMonochrome(edit->isMonochrome());
        copy->copyFrom(edit);
        surface = edit;
        surfaceCopy = copy;
    } else {
        rawCopy = raw->cloneRawBitmap();
        if (!rawCopy) {
            failed = true;
            return;
        }
        rawLayer = raw;
    }
    redo();
}

void RotateLayerCommand::redo()
{
    if (!project)
        return;
    {
        ScopedWaitCursor wait;
        if (surface && surfaceCopy) {
            surface->setBounds(warpRect);
            // A surface that could not get its new buffer keeps its pixels.
            if (!surface->isResizable() || surface->bounds() == warpRect) {
                // The old pixels can go because the warp reads from surfaceCopy, not from the
                // surface it writes.
                surface->clear();
                warpQuad(surface, surfaceCopy, corners, StepRect(warpRect, 1));
                surface->cropToContent();
                emit surface->dataChanged();
            }
        } else if (rawLayer && rawCopy) {
            // Radians to degrees, rounded to float. The float nearest a quarter turn gives about
            // 90.0000025 in double, which rounds to exactly 90.
            const double degrees = double(float(double(angle) * 57.29577951308232));
            FIBITMAP *rotated = FreeImage_Rotate(rawCopy, degrees, nullptr);
            if (rotated) {
                const int rw = int(FreeImage_GetWidth(rotated));
                const int rh = int(FreeImage_GetHeight(rotated));
                // Keeps the middle in place as the bitmap grows: left 10 and width 100 with a
                // rotated width of 140 give 10 - 20 = -10. The cast cuts towards zero, so -10.5
                // also becomes -10.
                const int left = int(double(layerBounds.left()) + double(layerBounds.width() - rw) * 0.5);
                const int top = int(double(layerBounds.top()) + double(layerBounds.height() - rh) * 0.5);
                // The layer keeps a copy of its own.
                rawLayer->setRawBitmap(rotated, QRect(left, top, rw, rh));
                FreeImage_Unload(rotated);
                rawLayer->updateThumbnail();
            }
        }
    }
    if (cropsCanvas()) {
        project->resizeCanvas(cropRegion, false);
        zoomToFit();
    }
}

void RotateLayerCommand::undo()
{
    if (!project)
        return;
    if (cropsCanvas()) {
        // The old canvas seen from the cropped one: after a crop at (20, 10), a 200 by 100 canvas
        // is the rectangle at (-20, -10) with its full size.
        project->resizeCanvas(oldCanvas.translated(-cropRegion.topLeft()), false);
        if (selectionCopy && project->selection) {
            // Possible only now that the canvas, and the mask with it, is back at its old size.
            project->selection->mask()->copyFrom(selectionCopy);
            project->selection->updateBounds();
        }
        zoomToFit();
    }
    if (surface && surfaceCopy) {
        // The bounds come first, so that the surface has room for the whole copy before the pixels
        // are written back.
        surface->setBounds(surfaceCopy->bounds());
        surface->clear();
        surface->copyFrom(surfaceCopy);
        emit surface->dataChanged();
    } else if (rawLayer && rawCopy) {
        rawLayer->setRawBitmap(rawCopy, layerBounds);
        rawLayer->updateThumbnail();
    }
}
