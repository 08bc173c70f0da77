/*
 * Undo and redo each write one complete stored parameter set to the filter, so neither depends on
 * what was changed in between; a filter already destroyed is skipped.
 */
#include "EditAdjustmentCommand.h"

#include "Filter.h"

EditAdjustmentCommand::EditAdjustmentCommand(Filter *filter_, const QVariant &newParameters_,
                                             const QVariant &oldParameters_)
    : filter(filter_), newParameters(newParameters_), oldParameters(oldParameters_)
{
    setName(tr("Edit %1 Adjustment").arg(filter_ ? filter_->name() : QString()));
}

void EditAdjustmentCommand::undo()
{
    if (filter)
        filter->setParameters(oldParameters);
}

void EditAdjustmentCommand::redo()
{
    if (filter)
        filter->setParameters(newParameters);
}
