#ifndef DAUBRICK_ADJUSTMENTLAYERCOMMANDS_H
#define DAUBRICK_ADJUSTMENTLAYERCOMMANDS_H

#include "LayerCommands.h"

class CreateLayerMaskCommand;
class SelectNoneCommand;

// A new adjustment layer holding a new filter of the named class. Made while
// something is selected, the layer gets a mask from the selection and the
// selection is cleared, both in the same history entry.
class NewAdjustmentLayerCommand : public NewLayerCommand
{
    Q_OBJECT
    Q_PROPERTY(QString filterName MEMBER filterName)
public:
    NewAdjustmentLayerCommand();
    explicit NewAdjustmentLayerCommand(const QString &filterName);
    ~NewAdjustmentLayerCommand() override;

    // Fails for a name the filter registry does not know and for a filter
    // that is not a point filter (only those can adjust what lies below).
    void prepare(Project *project) override;
    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    QString filterName;
    CreateLayerMaskCommand *maskCommand = nullptr;
    SelectNoneCommand *deselectCommand = nullptr;
};

#endif
