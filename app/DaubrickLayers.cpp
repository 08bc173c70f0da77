// The layer operations the layers panel (and later the Layer menu) calls:
// each builds one command and runs it through executeCommand, so that it is
// one history entry and the actions follow it.
#include "Daubrick.h"

#include "CanvasCommands.h"
#include "LayerCommands.h"
#include "LayerMaskCommands.h"
#include "MergeLayerCommands.h"
#include "Project.h"
#include "RotateFlipCanvasCommand.h"
#include "Selection.h"
#include "SelectionCommands.h"
#include "TransformCommand.h"

#include <QMutexLocker>
#include <QTimer>

namespace {

// The lock covers only the query, so the answer is a snapshot. Callers use it to choose a
// command's flags and not to guard the selection itself.
bool selectionIsClear(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    return project->selection->isClear();
}

// Turns a layer pointer into its place in the project's list, since the selection commands take an
// index. Both callers treat a negative result as a layer that is not in this project and do
// nothing.
int layerIndex(Project *project, Layer *layer)
{
    QMutexLocker locker(&project->projectMutex);
    return project->layers.indexOf(layer);
}

} // namespace

// Takes over the command: it is deleted here when no project is open and handed to executeCommand
// otherwise. That is why the slots below can allocate a command without testing m_project first.
void Daubrick::runLayerCommand(Command *command)
{
    if (!m_project) {
        delete command;
        return;
    }
    executeCommand(command, nullptr);
}

void Daubrick::onNewLayer() { runLayerCommand(new NewLayerCommand); }
void Daubrick::onNewLayerFromMerged() { runLayerCommand(new NewLayerFromMergedCommand); }
void Daubrick::onDuplicateLayer() { runLayerCommand(new DuplicateLayerCommand); }
void Daubrick::onDeleteLayer() { runLayerCommand(new DeleteLayerCommand); }
void Daubrick::onAddMaskShowAll() { runLayerCommand(new CreateLayerMaskCommand(false, false)); }
void Daubrick::onAddMaskHideAll() { runLayerCommand(new CreateLayerMaskCommand(false, true)); }

void Daubrick::onAddMaskShowSelection()
{
    // The project is tested here because selectionIsClear dereferences it before runLayerCommand
    // gets the chance to. With a clear selection the flags become (false, false), the same command
    // as onAddMaskShowAll.
    if (m_project)
        runLayerCommand(new CreateLayerMaskCommand(!selectionIsClear(m_project), false));
}

void Daubrick::onAddMaskHideSelection()
{
    // With a clear selection this gives (false, true), the same command as onAddMaskHideAll.
    if (m_project)
        runLayerCommand(new CreateLayerMaskCommand(!selectionIsClear(m_project), true));
}

void Daubrick::onDeleteMask() { runLayerCommand(new DeleteLayerMaskCommand); }
void Daubrick::onApplyMask() { runLayerCommand(new ApplyLayerMaskCommand); }
void Daubrick::onEnableMask() { runLayerCommand(new EnableLayerMaskCommand(true)); }
void Daubrick::onDisableMask() { runLayerCommand(new EnableLayerMaskCommand(false)); }
void Daubrick::onMergeDown() { runLayerCommand(new MergeDownCommand); }
void Daubrick::onFlatten() { runLayerCommand(new FlattenImageCommand); }
void Daubrick::onRasteriseLayer() { runLayerCommand(new RasteriseLayerCommand); }

void Daubrick::onReorderLayer(int layerIdx, int targetIdx)
{
    runLayerCommand(new ReorderLayerCommand(layerIdx, targetIdx));
}

void Daubrick::onSelectLayer(int layerIdx, bool addToSelected)
{
    // Returning before the command is allocated leaves nothing to free.
    if (!m_project)
        return;
    auto *command = new SelectLayerCommand(layerIdx, addToSelected);
    command->setName(tr("Select Layer"));
    executeCommand(command, nullptr);
}

// The panel calls these from a layer item's own handlers, which must have
// returned before the item's layer goes away.
void Daubrick::deleteLayerLater() { QTimer::singleShot(0, this, &Daubrick::onDeleteLayer); }
// A zero timer fires once control is back in the event loop. No layer is carried along, as the
// command is built only when the timer fires. With this as the context object, the call is dropped
// if the window is destroyed first.
void Daubrick::mergeDownLater() { QTimer::singleShot(0, this, &Daubrick::onMergeDown); }
void Daubrick::mergeAllLater() { QTimer::singleShot(0, this, &Daubrick::onFlatten); }

void Daubrick::setSelectionFromMask(Layer *layer)
{
    if (!m_project || !layer || !layer->mask())
        return;
    const int index = layerIndex(m_project, layer);
    // True loads the selection from the layer's mask; setSelectionFromLayer passes false for its
    // bitmap.
    if (index >= 0)
        executeCommand(new LoadSelectionFromLayerCommand(index, true), nullptr);
}

void Daubrick::setSelectionFromLayer(Layer *layer)
{
    if (!m_project || !layer || !layer->bitmapSurface())
        return;
    const int index = layerIndex(m_project, layer);
    if (index >= 0)
        executeCommand(new LoadSelectionFromLayerCommand(index, false), nullptr);
}

namespace {

// A canvas rotate or flip command named for the menu entry that runs it.
template<class C> Command *namedCanvasCommand(bool allLayers, const QString &name)
{
    // C must derive from Command and be constructible from the allLayers flag: true for the canvas
    // entries, false for those that fall back to a single layer.
    auto *command = new C(allLayers);
    command->setName(name);
    return command;
}

} // namespace

void Daubrick::onRotateCanvas90() { runLayerCommand(namedCanvasCommand<Rotate90Command>(true, tr("Rotate Canvas 90 CW"))); }
void Daubrick::onRotateCanvas180() { runLayerCommand(namedCanvasCommand<Rotate180Command>(true, tr("Rotate Canvas 180"))); }
void Daubrick::onRotateCanvas270() { runLayerCommand(namedCanvasCommand<Rotate270Command>(true, tr("Rotate Canvas 90 CCW"))); }

void Daubrick::onFlipCanvasHorizontal()
{
    runLayerCommand(namedCanvasCommand<FlipHorizontalCommand>(true, tr("Flip Canvas Horizontally")));
}

void Daubrick::onFlipCanvasVertical()
{
    runLayerCommand(namedCanvasCommand<FlipVerticalCommand>(true, tr("Flip Canvas Vertically")));
}

// Owns layerCommand from the call on: it is either executed or deleted on every path. Selected
// pixels are turned by a RotateFlipSelectionCommand built from the three flags; otherwise
// layerCommand does the matching work on the layer.
void Daubrick::rotateFlipSelectionOrLayer(bool rotate90, bool flipX, bool flipY, Command *layerCommand)
{
    if (!m_project) {
        delete layerCommand;
        return;
    }
    bool selectedPixels;
    {
        // The selection and the layer are read under one lock so that they belong together. The
        // block ends before executeCommand, which is therefore not entered with this lock held.
        QMutexLocker locker(&m_project->projectMutex);
        Layer *layer = m_project->selectedLayer();
        selectedPixels = !m_project->selection->isClear() && layer && layer->editSurface();
    }
    if (selectedPixels) {
        delete layerCommand;
        executeCommand(new RotateFlipSelectionCommand(rotate90, flipX, flipY), nullptr);
    } else {
        executeCommand(layerCommand, nullptr);
    }
}

void Daubrick::onRotateSelection90()
{
    rotateFlipSelectionOrLayer(true, false, false, namedCanvasCommand<Rotate90Command>(false, tr("Rotate Layer 90 CW")));
}

void Daubrick::onRotateSelection180()
{
    // A half turn is both flips without a rotation: (x, y) goes to (-x, -y).
    rotateFlipSelectionOrLayer(false, true, true, namedCanvasCommand<Rotate180Command>(false, tr("Rotate Layer 180")));
}

void Daubrick::onRotateSelection270()
{
    // A quarter turn clockwise plus both flips is 90 + 180 = 270 degrees clockwise, which is the
    // 90 CCW of the name.
    rotateFlipSelectionOrLayer(true, true, true, namedCanvasCommand<Rotate270Command>(false, tr("Rotate Layer 90 CCW")));
}

void Daubrick::onFlipSelectionHorizontal()
{
    rotateFlipSelectionOrLayer(false, true, false,
                               namedCanvasCommand<FlipHorizontalCommand>(false, tr("Flip Layer Horizontally")));
}

void Daubrick::onFlipSelectionVertical()
{
    rotateFlipSelectionOrLayer(false, false, true,
                               namedCanvasCommand<FlipVerticalCommand>(false, tr("Flip Layer Vertically")));
}

void Daubrick::onCropToSelection()
{
    if (!m_project)
        return;
    QRect bounds;
    {
        QMutexLocker locker(&m_project->projectMutex);
        // Nothing selected means no rectangle to crop to, so no command and no history entry is
        // made. The locker releases the mutex on this return too.
        if (m_project->selection->isClear())
            return;
        bounds = m_project->selection->bounds();
    }
    executeCommand(new ResizeCanvasCommand(bounds, true), nullptr);
}
