#include "ClearSelectionCommand.h"

#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "Selection.h"

void ClearSelectionCommand::apply(Project *project)
{
    Layer *layer = project->selectedLayer();
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    if (!surface) {
        failed = true;
        return;
    }
    const QRect image(0, 0, project->width, project->height);
    Selection *selection = project->selection;
    const ImageSurfaceBase *mask = nullptr;
    if (!selection || selection->isClear()) {
        dirtyRegion = surface->bounds() | image;
    } else {
        dirtyRegion = selection->bounds();
        mask = selection->mask();
    }
    if (!capture(surface))
        return;
    const StepRect region(dirtyRegion, 1);
    if (colour.alpha() == 0) {
        surface->setAlphaMasked(0, mask, region);
    } else {
        surface->setBounds(surface->bounds() | dirtyRegion);
        surface->fillMasked(colour.rgba(), mask, region);
    }
    surface->cropToContent();
    emit surface->dataChanged();
}
