#ifndef DAUBRICK_EDITADJUSTMENTCOMMAND_H
#define DAUBRICK_EDITADJUSTMENTCOMMAND_H

#include "Command.h"

#include <QPointer>
#include <QVariant>

class Filter;

// One change of an adjustment layer's filter parameters, however many of
// them the dialog changed. Executed with the new parameters already set.
class EditAdjustmentCommand : public HistoryCommand
{
    Q_OBJECT
public:
    EditAdjustmentCommand(Filter *filter, const QVariant &newParameters, const QVariant &oldParameters);

    void undo() override;
    void redo() override;

    // Guarded: the filter dies with its adjustment layer.
    QPointer<Filter> filter;
    QVariant newParameters;
    QVariant oldParameters;
};

#endif
