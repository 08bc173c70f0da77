/*
 * Clears or fills part of the selected layer's edit surface. It settles the region and the mask
 * first and goes on only if capture accepts the surface, so no pixel changes before that. Then it
 * sets alpha to 0 or writes a colour, crops the surface and signals the change.
 */
#include "ClearSelectionCommand.h"

#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "Selection.h"

namespace {

// A mask hides what is black and ignores alpha: clearing part of it means
// hiding that part.
constexpr unsigned int hiddenMaskPixel = 0xff000000u;

} // namespace

ClearSelectionCommand::ClearSelectionCommand()
    : BitmapCommand(tr("Clear Selection"))
{
}

ClearSelectionCommand::ClearSelectionCommand(const QString &name)
    : BitmapCommand(name)
{
}

void ClearSelectionCommand::apply(Project *project)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    if (!surface) {
        failed = true;
        return;
    }
    const QRect image(0, 0, project->width, project->height);
    Selection *selection = project->selection;
    const ImageSurfaceBase *mask = nullptr;
    if (!selection || selection->isClear()) {
        // Takes in what the layer holds outside the canvas too: a layer from x -20 to 100 on a
        // canvas 200 wide gives x -20 to 200.
        dirtyRegion = surface->bounds() | image;
    } else {
        dirtyRegion = selection->bounds();
        mask = selection->mask();
    }
    if (!capture(surface))
        return;
    const StepRect region(dirtyRegion, 1);
    const bool editingMask = surface == layer->mask();
    if (colour.alpha() == 0 && !editingMask) {
        surface->setAlphaMasked(0, mask, region);
    } else {
        // A fill can add pixels where the layer had none, so the surface first grows to hold the
        // region.
        surface->setBounds(surface->bounds() | dirtyRegion);
        surface->fillMasked(colour.alpha() == 0 ? hiddenMaskPixel : colour.rgba(), mask, region);
    }
    cropTarget(surface);
    emit surface->dataChanged();
}
