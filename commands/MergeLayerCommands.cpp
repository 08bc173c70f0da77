/*
 * Reduces layers to plain bitmap layers: one layer composited into the next, all of them into one,
 * or a text or camera raw layer into pixels. The results are computed once in apply; undo and redo
 * only exchange saved pixels or swap whole layers in and out of the project. Merging delegates the
 * mask and the removal of the upper layer to two nested commands, which have to be run in matching
 * order. The other two commands keep both the old and the new layers, with a flag telling which
 * side the destructor must delete.
 */
#include "MergeLayerCommands.h"

#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "LayerCommands.h"
#include "LayerMaskCommands.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "TextLayer.h"

#include <memory>

MergeDownCommand::MergeDownCommand()
    : BitmapCommand(tr("Merge Layers"))
{
}

MergeDownCommand::~MergeDownCommand()
{
    // The nested commands free what they hold. The mask command's destructor touches only its
    // saved pixels and a detached mask, not the layer, so the layer may go first.
    delete deleteCommand;
    delete applyMaskCommand;
}

bool MergeDownCommand::maskApplied() const
{
    // False when there was no enabled mask, and also when the nested command failed, so that undo
    // and redo skip a step that did not happen.
    return applyMaskCommand && !applyMaskCommand->failed;
}

void MergeDownCommand::prepare(Project *project)
{
    upper = project->selectedLayer();
    const int index = project->getLayerIndex(upper);
    // The list runs from top to bottom, so index + 1 is the layer below; with layer 0 selected the
    // target is layer 1.
    lower = index >= 0 ? project->getLayer(index + 1) : nullptr;
    if (!upper || !lower || lower->layerType() != Layer::LayerType_Paint || !lower->bitmapSurface()) {
        failed = true;
        return;
    }
    if (upper->hasMask() && upper->isMaskEnabled()) {
        // This fails for a layer without a bitmap surface. The merge still goes ahead, without the
        // baking step.
        applyMaskCommand = new ApplyLayerMaskCommand(upper);
        applyMaskCommand->prepare(project);
    }
    deleteCommand = new DeleteLayerCommand;
    deleteCommand->prepare(project);
    if (deleteCommand->failed)
        failed = true;
}

void MergeDownCommand::apply(Project *project)
{
    if (failed)
        return;
    ScopedWaitCursor wait;
    ImageSurfaceBase *surface = lower->bitmapSurface();
    // The lower surface has to grow to hold both. With the upper at (10, 10) sized 50 x 50 and the
    // lower at (0, 0) sized 20 x 20, the union is (0, 0) sized 60 x 60.
    const QRect united = upper->bounds() | surface->bounds();
    dirtyRegion = upper->bounds() | lower->bounds();
    // Everything that can run out of memory comes before the first change.
    auto scratch = std::make_unique<ImageSurfaceBase>(united);
    if (scratch->size() != united.size() || !capture(surface)) {
        failed = true;
        return;
    }
    surface->setBounds(united);
    if (!united.isEmpty() && surface->bounds() != united) {
        failed = true;
        return;
    }

    // Baking comes before compositing, which reads the upper layer's pixels.
    if (maskApplied())
        applyMaskCommand->apply(project);
    // Pixels outside the image are left as they were.
    const QRect image(0, 0, project->width, project->height);
    upper->prepareForComposite();
    upper->composite(surface, scratch.get(), StepRect(image & united, 1));
    emit surface->dataChanged();
    // Comes last, when the upper layer has been composited and is no longer needed in the project.
    deleteCommand->apply(project);
}

void MergeDownCommand::redo()
{
    // The pixel swap is the one step that can fail; it goes first so that a
    // failure leaves everything as it was.
    BitmapCommand::redo();
    if (swapFailed)
        return;
    if (maskApplied())
        applyMaskCommand->redo();
    deleteCommand->redo();
}

// Once the pixels are back, the nested steps are undone in reverse: the layer returns to the
// project before its mask is restored.
void MergeDownCommand::undo()
{
    BitmapCommand::undo();
    if (swapFailed)
        return;
    deleteCommand->undo();
    if (maskApplied())
        applyMaskCommand->undo();
}

FlattenImageCommand::FlattenImageCommand()
{
    setName(tr("Flatten Image"));
}

FlattenImageCommand::~FlattenImageCommand()
{
    // Exactly one side is out of the project at a time: the old layers after redo, the new one
    // after undo. If apply failed early, newLayer is null and nothing is deleted.
    if (ownsOldLayers)
        qDeleteAll(oldLayers);
    else
        delete newLayer;
}

void FlattenImageCommand::apply(Project *p)
{
    if (!p || p->layers.size() < 2) {
        failed = true;
        return;
    }
    ScopedWaitCursor wait;
    auto *background = new BitmapLayer(p, p->width, p->height);
    if (background->surface()->size() != QSize(p->width, p->height)) {
        delete background;
        failed = true;
        return;
    }
    background->setName(QStringLiteral("Background"));
    // Has to run while the old layers are still in the project, since they are what is composited.
    p->compositeVisibleLayers(background->surface(), StepRect(0, 0, p->width - 1, p->height - 1, 1));
    background->notifyPixelsChanged();
    newLayer = background;
    project = p;
    // A separate copy of the list, because redo removes layers from the project's own list while
    // walking this one.
    oldLayers = p->layers;
    redo();
}

void FlattenImageCommand::redo()
{
    if (!project || !newLayer)
        return;
    for (Layer *layer : std::as_const(oldLayers))
        project->removeLayer(layer);
    project->insertLayer(newLayer, nullptr);
    ownsOldLayers = true;
}

// With old layers A, B, C from the top, the loop inserts C, then B, then A, which gives A, B, C
// again.
void FlattenImageCommand::undo()
{
    if (!project || !newLayer)
        return;
    project->removeLayer(newLayer);
    // Each goes on top, so the first ends on top again.
    for (qsizetype i = oldLayers.size() - 1; i >= 0; --i)
        project->insertLayer(oldLayers.at(i), nullptr);
    ownsOldLayers = false;
}

RasteriseLayerCommand::RasteriseLayerCommand()
{
    setName(tr("Rasterise Layer"));
}

RasteriseLayerCommand::~RasteriseLayerCommand()
{
    if (ownsSource)
        delete source;
    else
        delete newLayer;
}

void RasteriseLayerCommand::prepare(Project *p)
{
    source = p->selectedLayer();
    const int type = source ? int(source->layerType()) : -1;
    if (type != Layer::LayerType_Text && type != Layer::LayerType_CameraRaw) {
        // Cleared so that a refused command holds no layer that still belongs to the project.
        source = nullptr;
        failed = true;
        return;
    }
    project = p;
}

void RasteriseLayerCommand::apply(Project *)
{
    if (failed)
        return;
    ScopedWaitCursor wait;
    auto *text = qobject_cast<TextLayer *>(source);
    // Both calls hand over a new surface, which is freed on every way out of this method.
    std::unique_ptr<ImageSurfaceBase> rendered(text ? text->renderToSurface() : source->rasterise());
    // A camera raw layer renders its whole bounds; less means no memory.
    if (!text && rendered->bounds() != source->bounds()) {
        failed = true;
        return;
    }
    auto *bitmap = new BitmapLayer(project, rendered->width(), rendered->height());
    ImageSurfaceBase *surface = bitmap->surface();
    if (surface->size() != rendered->size()) {
        delete bitmap;
        failed = true;
        return;
    }
    // The bitmap layer is created by size alone; taking the origin too gives it the same bounds as
    // the rendered pixels before they are copied.
    surface->setOrigin(rendered->origin());
    surface->copyFrom(rendered.get());
    emit surface->dataChanged();
    bitmap->copyPropertiesFrom(source);
    // The copy would otherwise carry a copy suffix.
    bitmap->setName(source->name());
    newLayer = bitmap;
    redo();
}

void RasteriseLayerCommand::redo()
{
    if (!newLayer)
        return;
    // The source marks the position, so the new layer is inserted before the source is removed.
    // undo does the same with the roles exchanged.
    project->insertLayer(newLayer, source);
    project->removeLayer(source);
    ownsSource = true;
}

void RasteriseLayerCommand::undo()
{
    if (!newLayer)
        return;
    project->insertLayer(source, newLayer);
    project->removeLayer(newLayer);
    ownsSource = false;
}
