#ifndef DAUBRICK_MERGELAYERCOMMANDS_H
#define DAUBRICK_MERGELAYERCOMMANDS_H

#include "BitmapCommand.h"

#include <QList>

class ApplyLayerMaskCommand;
class DeleteLayerCommand;
class Layer;

// Composites the selected layer into the bitmap layer directly below it and
// removes it. An enabled mask of the upper layer is baked into it first when
// it is a bitmap layer.
class MergeDownCommand : public BitmapCommand
{
    Q_OBJECT
public:
    MergeDownCommand();
    ~MergeDownCommand() override;

    void prepare(Project *project) override;
    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    Layer *upper = nullptr;
    Layer *lower = nullptr;
    DeleteLayerCommand *deleteCommand = nullptr;
    ApplyLayerMaskCommand *applyMaskCommand = nullptr;

private:
    bool maskApplied() const;
};

// Replaces every layer by one "Background" bitmap layer holding the visible
// composite. The old layers are kept whole for undo.
class FlattenImageCommand : public HistoryCommand
{
    Q_OBJECT
public:
    FlattenImageCommand();
    ~FlattenImageCommand() override;

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    bool ownsOldLayers = false;
    Project *project = nullptr;
    Layer *newLayer = nullptr;
    // Top first.
    QList<Layer *> oldLayers;
};

// Turns the selected text or camera raw layer into a bitmap layer with the
// same name, place and layer properties. The source is kept whole for undo.
class RasteriseLayerCommand : public HistoryCommand
{
    Q_OBJECT
public:
    RasteriseLayerCommand();
    ~RasteriseLayerCommand() override;

    void prepare(Project *project) override;
    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    bool ownsSource = false;
    Project *project = nullptr;
    Layer *source = nullptr;
    Layer *newLayer = nullptr;
};

#endif
