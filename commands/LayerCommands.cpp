/*
 * Undoable changes to a project's layer list: adding, deleting, reordering, moving and selecting
 * layers. In the first four kinds prepare() resolves the layers involved and sets failed when
 * there is nothing to do; redo() and undo() then work from what it stored, so it has to run first.
 * Commands that add or delete keep the neighbour to insert above and use inProject to track who
 * owns the layer. Index 0 is the top of the list, and larger indexes lie further down.
 */
#include "LayerCommands.h"

#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "ImageSurface.h"
#include "Project.h"
#include "TextLayer.h"

#include <QImage>

#include <FreeImage.h>

namespace {

// Merging compares keys by address, so every move must use this one array.
const char moveLayerMergeKey[] = "MoveLayerCommand";

// Removes a layer; when it was the selected one, the layer that takes its
// place in the list becomes selected.
void removeKeepingSelectionIndex(Project *project, Layer *layer)
{
    // Both indexes are read before the removal, which shifts the layers below. Removing the
    // selected layer at index 2 selects the one that was at 3; removing any other layer makes no
    // new selection here.
    const int index = project->getLayerIndex(layer);
    const int selected = project->getLayerIndex(project->selectedLayer());
    project->removeLayer(layer);
    if (index == selected)
        project->selectLayerAt(index);
}

} // namespace

NewLayerCommand::NewLayerCommand()
{
    setName(tr("New Layer"));
}

NewLayerCommand::NewLayerCommand(Layer::LayerType type)
    : NewLayerCommand()
{
    m_layerType = type;
}

NewLayerCommand::NewLayerCommand(const QString &name)
{
    setName(name);
}

NewLayerCommand::~NewLayerCommand()
{
    // While the layer is out of the project, before the first redo or after an undo, this command
    // is its only owner.
    if (!inProject)
        delete layer;
}

void NewLayerCommand::placeAboveSelection(Project *p)
{
    // Taken before the insertion, because redo() selects the new layer and a later redo must still
    // find the original neighbour.
    project = p;
    above = p->selectedLayer();
}

void NewLayerCommand::prepare(Project *p)
{
    switch (m_layerType) {
    case Layer::LayerType_Paint:
        layer = new BitmapLayer(p, 0, 0);
        break;
    case Layer::LayerType_Text:
        layer = new TextLayer(p);
        break;
    default:
        // Nothing else can be made empty, and redo needs a layer.
        failed = true;
        return;
    }
    placeAboveSelection(p);
}

void NewLayerCommand::redo()
{
    if (!project || !layer)
        return;
    project->insertLayer(layer, above);
    project->setSelectedLayer(layer);
    inProject = true;
}

void NewLayerCommand::undo()
{
    if (!project || !layer)
        return;
    removeKeepingSelectionIndex(project, layer);
    inProject = false;
}

NewLayerFromMergedCommand::NewLayerFromMergedCommand()
    : NewLayerCommand(tr("New Layer From Merged"))
{
}

void NewLayerFromMergedCommand::prepare(Project *p)
{
    const QSize size(p->width, p->height);
    auto *merged = new BitmapLayer(p, size.width(), size.height());
    const ImageSurfaceBase *composite = p->compositeSurface();
    // The sizes are compared before copying: a layer whose surface did not get the canvas size, or
    // a composite that is missing or differs in size, fails the command.
    if (merged->surface()->size() != size || !composite || composite->size() != size) {
        delete merged;
        failed = true;
        return;
    }
    merged->surface()->copyFrom(composite);
    Layer::markChanged(merged->surface());
    layer = merged;
    placeAboveSelection(p);
}

OpenOntoNewLayerCommand::OpenOntoNewLayerCommand()
    : NewLayerCommand(tr("Open Onto New Layer"))
{
}

OpenOntoNewLayerCommand::OpenOntoNewLayerCommand(FIBITMAP *bitmap, const QString &name)
    : OpenOntoNewLayerCommand()
{
    // The command takes over the bitmap and unloads it in the destructor if prepare() never ran.
    image = bitmap;
    layerName = name;
}

OpenOntoNewLayerCommand::~OpenOntoNewLayerCommand()
{
    if (image)
        FreeImage_Unload(image);
}

void OpenOntoNewLayerCommand::prepare(Project *p)
{
    if (!image) {
        failed = true;
        return;
    }
    FIBITMAP *bitmap = image;
    // From here on prepare() answers for the bitmap; clearing the member keeps the destructor from
    // unloading it a second time.
    image = nullptr;

    // Images with 16 bits per channel keep their depth in a raw layer, which is given the bitmap
    // itself, so this path does not unload it.
    if (FreeImage_GetImageType(bitmap) == FIT_RGB16) {
        auto *raw = new CameraRawLayer(p, bitmap);
        if (!raw->rawBitmap()) {
            delete raw;
            failed = true;
            return;
        }
        raw->setName(layerName);
        layer = raw;
        placeAboveSelection(p);
        return;
    }

    FIBITMAP *pixels = bitmap;
    // Other formats are converted into a new bitmap. The source is unloaded before the result is
    // checked, so a failed conversion leaves nothing behind.
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 32) {
        pixels = FreeImage_ConvertTo32Bits(bitmap);
        FreeImage_Unload(bitmap);
        if (!pixels) {
            failed = true;
            return;
        }
    }
    const int width = int(FreeImage_GetWidth(pixels));
    const int height = int(FreeImage_GetHeight(pixels));
    // The bitmap keeps its top row first, as image import hands it out.
    const QImage view(FreeImage_GetBits(pixels), width, height, int(FreeImage_GetPitch(pixels)),
                      QImage::Format_ARGB32);
    auto *bitmapLayer = new BitmapLayer(p, view);
    // The view only borrows the bitmap's memory, so the unload has to wait until the layer has
    // been built, and the view must not be read after it.
    FreeImage_Unload(pixels);
    if (bitmapLayer->surface()->size() != QSize(width, height)) {
        delete bitmapLayer;
        failed = true;
        return;
    }
    bitmapLayer->setName(layerName);
    layer = bitmapLayer;
    placeAboveSelection(p);
}

DuplicateLayerCommand::DuplicateLayerCommand()
    : NewLayerCommand(tr("Duplicate Layer"))
{
}

void DuplicateLayerCommand::prepare(Project *p)
{
    Layer *source = p->selectedLayer();
    layer = source ? source->duplicate() : nullptr;
    if (!layer) {
        failed = true;
        return;
    }
    // The copy goes directly above its source.
    project = p;
    above = source;
}

DeleteLayerCommand::DeleteLayerCommand()
{
    setName(tr("Delete Layer"));
}

DeleteLayerCommand::DeleteLayerCommand(Layer *layer)
    : DeleteLayerCommand()
{
    chosen = layer;
}

DeleteLayerCommand::~DeleteLayerCommand()
{
    // A deleted layer belongs to the command until undo puts it back into the project.
    if (!inProject)
        delete layer;
}

void DeleteLayerCommand::prepare(Project *p)
{
    Layer *selected = chosen ? chosen : p->selectedLayer();
    const int index = p->getLayerIndex(selected);
    // The only layer of a project cannot be deleted.
    if (!selected || index < 0 || p->layers.size() == 1) {
        failed = true;
        return;
    }
    project = p;
    layer = selected;
    setName(tr("Delete Layer ") + selected->name());
    // Undo inserts above a neighbour, so the layer below is remembered. With A, B, C from the top,
    // deleting B stores C; deleting C, which has nothing below it, stores C itself.
    Layer *below = p->getLayer(index + 1);
    above = below ? below : selected;
}

void DeleteLayerCommand::redo()
{
    if (!project || !layer)
        return;
    removeKeepingSelectionIndex(project, layer);
    inProject = false;
}

void DeleteLayerCommand::undo()
{
    if (!project || !layer)
        return;
    project->insertLayer(layer, above);
    project->setSelectedLayer(layer);
    inProject = true;
}

ReorderLayerCommand::ReorderLayerCommand()
{
    setName(tr("Reorder Layers"));
}

ReorderLayerCommand::ReorderLayerCommand(int from, int to)
    : ReorderLayerCommand()
{
    layerIdx = from;
    targetIdx = to;
}

// Returns the old indexes in their new order, with the moved layer placed directly above the
// target. For four layers, 0 to 2 gives 1, 0, 2, 3, and 3 to 1 gives 0, 3, 1, 2. A target of 4 is
// out of range, so moving 0 there gives 1, 2, 3, 0.
QList<int> ReorderLayerCommand::orderAfterMove(int count, int from, int to)
{
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order.append(i);
    if (from < 0 || from >= count)
        return order;
    // The target is named before the layer is taken out; none, or the layer
    // itself, sends it to the bottom.
    const int target = (to >= 0 && to < count) ? to : from;
    order.removeAt(from);
    if (target == from)
        order.append(from);
    else
        order.insert(order.indexOf(target), from);
    return order;
}

void ReorderLayerCommand::prepare(Project *p)
{
    const int count = int(p->layers.size());
    layer = p->getLayer(layerIdx);
    // A source of -1 yields the unchanged order, so the comparison refuses moves without effect,
    // such as 0 to 1, where the layer already lies above its target.
    if (!layer || targetIdx < 0 || orderAfterMove(count, layerIdx, targetIdx) == orderAfterMove(count, -1, 0)) {
        failed = true;
        return;
    }
    project = p;
}

void ReorderLayerCommand::redo()
{
    if (project)
        project->moveLayer(layerIdx, targetIdx);
}

// The layer is looked up again because its index changed. Moving 2 to 0 among four layers gives 2,
// 0, 1, 3; the way back targets index 3, the old lower neighbour. After moving 0 to 2, that
// neighbour has slid up to index 0, so layerIdx itself is right.
void ReorderLayerCommand::undo()
{
    if (!project)
        return;
    // Moving up leaves the old neighbour one further down.
    project->moveLayer(project->getLayerIndex(layer), targetIdx < layerIdx ? layerIdx + 1 : layerIdx);
}

MoveLayerCommand::MoveLayerCommand()
{
    setName(tr("Move Layer"));
    mergeKey = moveLayerMergeKey;
}

MoveLayerCommand::MoveLayerCommand(const QPoint &by)
    : MoveLayerCommand()
{
    offset = by;
}

void MoveLayerCommand::prepare(Project *p)
{
    Layer *selected = p->selectedLayer();
    if (!selected) {
        failed = true;
        return;
    }
    // The layer is fixed here, so undo and redo move the same one even if the selection has
    // changed since.
    layers.clear();
    layers.append(selected);
}

void MoveLayerCommand::translateAll(const QPoint &by)
{
    for (Layer *layer : std::as_const(layers)) {
        layer->translate(by);
        layer->notifyPixelsChanged();
    }
}

void MoveLayerCommand::redo()
{
    translateAll(offset);
}

void MoveLayerCommand::undo()
{
    translateAll(-offset);
}

// Adds up the offsets without moving pixels: (3, 0) followed by (2, 5) becomes (5, 5), and one
// undo takes back both. Moves of different layers stay separate, since a single offset could not
// undo them.
bool MoveLayerCommand::mergeWith(HistoryCommand *next)
{
    auto *move = qobject_cast<MoveLayerCommand *>(next);
    if (!move || move->layers != layers)
        return false;
    offset += move->offset;
    return true;
}

SelectLayerCommand::SelectLayerCommand()
{
    setName(tr("Select Layer"));
}

SelectLayerCommand::SelectLayerCommand(int i, bool add)
    : SelectLayerCommand()
{
    index = i;
    addToSelected = add;
}

void SelectLayerCommand::execute(Project *project)
{
    if (!project)
        return;
    // A negative index selects no layer.
    project->setSelectedLayer(index < 0 ? nullptr : project->getLayer(index));
}
