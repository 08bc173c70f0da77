/*
 * Turns or mirrors layers by a numeric code and, for the whole canvas, also the selection mask
 * and, on a quarter turn, the canvas size. prepare settles the project and, for a single layer,
 * the target that later steps keep using. redo records where the layers' parts sit and then
 * applies the command's own code; undo applies the inverse code and puts the recorded places back.
 * The subclasses supply the two codes and the history name, while the work itself lies in the base
 * class.
 */
#include "RotateFlipCanvasCommand.h"

#include "AdjustmentLayer.h"
#include "CameraRawLayer.h"
#include "Filter.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "Selection.h"
#include "TextLayer.h"

namespace {

// Moves every part of a layer. A paint layer whose mask is not linked would
// move only the part being edited through Layer::translate.
void moveWholeLayer(Layer *layer, const QPoint &offset)
{
    if (layer->layerType() == Layer::LayerType_Paint) {
        if (ImageSurfaceBase *surface = layer->bitmapSurface())
            surface->setOrigin(surface->origin() + offset);
        if (ImageSurfaceBase *mask = layer->mask())
            mask->setOrigin(mask->origin() + offset);
        return;
    }
    layer->translate(offset);
}

} // namespace

RotateFlipCanvasCommand::RotateFlipCanvasCommand(bool all)
    : allLayers(all)
{
}

void RotateFlipCanvasCommand::prepare(Project *p)
{
    project = p;
    m_layer = nullptr;
    if (!allLayers) {
        // The target is fixed here, so undo and redo reach the same layer even if another one has
        // been selected since. With no selected layer the command is marked as failed before
        // anything changes.
        m_layer = p ? p->selectedLayer() : nullptr;
        if (!m_layer)
            failed = true;
    }
}

QList<Layer *> RotateFlipCanvasCommand::affectedLayers() const
{
    if (!project)
        return {};
    if (!allLayers)
        return m_layer ? QList<Layer *>{m_layer} : QList<Layer *>{};
    return project->layers;
}

void RotateFlipCanvasCommand::savePlacements()
{
    // Emptied first, so that a list left from an earlier run cannot give one layer two entries.
    m_placements.clear();
    for (Layer *layer : affectedLayers()) {
        Placement p;
        p.layer = layer;
        if (ImageSurfaceBase *surface = layer->bitmapSurface()) {
            p.hasSurface = true;
            p.surfaceOrigin = surface->origin();
        }
        if (ImageSurfaceBase *mask = layer->mask()) {
            p.hasMask = true;
            p.maskOrigin = mask->origin();
        }
        if (layer->layerType() == Layer::LayerType_CameraRaw) {
            p.hasRaw = true;
            p.rawPosition = layer->bounds().topLeft();
        }
        if (auto *adjustment = qobject_cast<AdjustmentLayer *>(layer); adjustment && adjustment->filter()) {
            p.hasParameters = true;
            p.parameters = adjustment->filter()->parameters();
        }
        if (auto *text = qobject_cast<TextLayer *>(layer)) {
            p.hasText = true;
            p.textPosition = text->position();
            p.textTransform = text->transform();
        }
        m_placements.append(p);
    }
}

void RotateFlipCanvasCommand::restorePlacements()
{
    for (const Placement &p : std::as_const(m_placements)) {
        Layer *layer = p.layer;
        // The raw image moves through translate, which takes the mask along;
        // the mask is put in its place afterwards.
        if (p.hasRaw) {
            // Measured from where the image sits now: saved at (10, 10) and now at (11, 10), it
            // moves by (-1, 0).
            const QPoint offset = p.rawPosition - layer->bounds().topLeft();
            if (!offset.isNull())
                layer->translate(offset);
            if (auto *raw = qobject_cast<CameraRawLayer *>(layer))
                raw->updateThumbnail();
        }
        // A part is put back only if it existed when the places were saved and still exists now.
        if (ImageSurfaceBase *surface = layer->bitmapSurface(); p.hasSurface && surface)
            surface->setOrigin(p.surfaceOrigin);
        if (ImageSurfaceBase *mask = layer->mask(); p.hasMask && mask)
            mask->setOrigin(p.maskOrigin);
        if (auto *adjustment = qobject_cast<AdjustmentLayer *>(layer);
            p.hasParameters && adjustment && adjustment->filter())
            adjustment->filter()->setParameters(p.parameters);
        if (auto *text = qobject_cast<TextLayer *>(layer); p.hasText && text)
            text->setPlacement(p.textPosition, p.textTransform);
        layer->notifyPixelsChanged();
    }
    m_placements.clear();
}

void RotateFlipCanvasCommand::rotateFlip(int code)
{
    if (!project)
        return;
    if (!allLayers) {
        if (m_layer)
            m_layer->rotateFlip(code);
        return;
    }
    // Read before resizeCanvas changes them: the selection mask is turned within the old canvas,
    // and the new size is these two swapped.
    const int w = project->width;
    const int h = project->height;
    for (Layer *layer : std::as_const(project->layers))
        layer->rotateFlip(code);
    if (ImageSurfaceBase *mask = project->selection ? project->selection->mask() : nullptr) {
        mask->flipRotate(code, QRect(0, 0, w, h));
        // The canvas starts at (0, 0) after the turn as well, so the mask goes back to that corner
        // whatever origin the turn gave it.
        mask->setOrigin(0, 0);
    }
    if (code == 0 || code == 2) {
        // The step from the old canvas centre to the new one. A 100 by 60 canvas has its centre at
        // (50, 30) and becomes 60 by 100 with its centre at (30, 50), so the layers move by (-20,
        // 20). Each half is rounded down by itself, so 101 by 60 gives the same offset.
        const QPoint offset(h / 2 - w / 2, w / 2 - h / 2);
        for (Layer *layer : std::as_const(project->layers))
            moveWholeLayer(layer, offset);
        project->resizeCanvas(QRect(0, 0, h, w), false);
    }
    if (project->selection)
        project->selection->updateBounds();
}

void RotateFlipCanvasCommand::redo()
{
    savePlacements();
    rotateFlip(transformType());
}

void RotateFlipCanvasCommand::undo()
{
    // The inverse turn has to come first, because it moves the layers again and may resize the
    // canvas; places restored before it would be lost.
    rotateFlip(inverseTransformType());
    restorePlacements();
}

Rotate90Command::Rotate90Command(bool all)
    : RotateFlipCanvasCommand(all)
{
    setName(all ? tr("Rotate Canvas 90 CW") : tr("Rotate Layer 90 CW"));
}

Rotate180Command::Rotate180Command(bool all)
    : RotateFlipCanvasCommand(all)
{
    setName(all ? tr("Rotate Canvas 180") : tr("Rotate Layer 180"));
}

// Three quarter turns clockwise equal one anticlockwise, hence the CCW in the name shown.
Rotate270Command::Rotate270Command(bool all)
    : RotateFlipCanvasCommand(all)
{
    setName(all ? tr("Rotate Canvas 90 CCW") : tr("Rotate Layer 90 CCW"));
}

FlipHorizontalCommand::FlipHorizontalCommand(bool all)
    : RotateFlipCanvasCommand(all)
{
    setName(all ? tr("Flip Canvas Horizontally") : tr("Flip Layer Horizontally"));
}

FlipVerticalCommand::FlipVerticalCommand(bool all)
    : RotateFlipCanvasCommand(all)
{
    setName(all ? tr("Flip Canvas Vertically") : tr("Flip Layer Vertically"));
}
