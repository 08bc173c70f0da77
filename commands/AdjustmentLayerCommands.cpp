/*
 * Adds a point filter to the project as an adjustment layer and, when something is selected, turns
 * the selection into that layer's mask. Everything is built in prepare: the filter, the
 * uncommitted layer around it and, for a non-empty selection, two subcommands for the mask and the
 * deselect. Undo and redo forward to these subcommands along with the inherited layer insertion,
 * so all of it forms one step.
 */
#include "AdjustmentLayerCommands.h"

#include "AdjustmentLayer.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "LayerMaskCommands.h"
#include "Project.h"
#include "Selection.h"
#include "SelectionCommands.h"

NewAdjustmentLayerCommand::NewAdjustmentLayerCommand()
    : NewLayerCommand(tr("New Adjustment Layer"))
{
}

NewAdjustmentLayerCommand::NewAdjustmentLayerCommand(const QString &name)
    : NewAdjustmentLayerCommand()
{
    filterName = name;
}

NewAdjustmentLayerCommand::~NewAdjustmentLayerCommand()
{
    // Both stay null unless prepare found a selection, and they are created together, so testing
    // maskCommand alone covers the pair.
    delete maskCommand;
    delete deselectCommand;
}

void NewAdjustmentLayerCommand::prepare(Project *p)
{
    Filter *created = createFilter(filterName);
    auto *filter = qobject_cast<PointFilter *>(created);
    if (!filter) {
        // No layer owns the filter yet, so it has to be given back here before failing.
        destroyFilter(created);
        failed = true;
        return;
    }
    setName(tr("New %1 Adjustment").arg(filter->name()));
    filter->setIsAdjustmentLayer(true);
    auto *adjustment = new AdjustmentLayer(p, filter);
    adjustment->setCommitted(false);
    layer = adjustment;
    layer->setName(filter->name());
    placeAboveSelection(p);

    if (p->selection && !p->selection->isClear()) {
        // The mask is taken from the selection now, before the deselect
        // clears it.
        maskCommand = new CreateLayerMaskCommand(layer, true, false);
        maskCommand->prepare(p);
        deselectCommand = new SelectNoneCommand;
    }
}

void NewAdjustmentLayerCommand::apply(Project *p)
{
    if (failed)
        return;
    redo();
    if (maskCommand) {
        maskCommand->apply(p);
        // Captures the selection, then clears it.
        deselectCommand->apply(p);
    }
}

void NewAdjustmentLayerCommand::redo()
{
    NewLayerCommand::redo();
    if (maskCommand) {
        maskCommand->redo();
        deselectCommand->redo();
    }
}

void NewAdjustmentLayerCommand::undo()
{
    if (maskCommand) {
        maskCommand->undo();
        deselectCommand->undo();
    }
    NewLayerCommand::undo();
}
