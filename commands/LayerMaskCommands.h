#ifndef DAUBRICK_LAYERMASKCOMMANDS_H
#define DAUBRICK_LAYERMASKCOMMANDS_H

#include "Command.h"

class ImageSurfaceBase;
class Layer;

// The mask flags a layer had before a command took its mask away. Putting a
// mask back (Layer::setMask) enables and selects it, which is not always how
// it was.
struct MaskFlags
{
    bool enabled = true;
    bool selected = false;

    static MaskFlags of(const Layer *layer);
    void restoreOn(Layer *layer) const;
};

// Gives a layer a new mask: empty (everything shown, or everything hidden
// with invert), or made from the selection (the selected pixels shown, or
// hidden with invert).
class CreateLayerMaskCommand : public HistoryCommand
{
    Q_OBJECT
    Q_PROPERTY(bool createFromSelection MEMBER createFromSelection)
    Q_PROPERTY(bool invert MEMBER invert)
public:
    CreateLayerMaskCommand();
    CreateLayerMaskCommand(bool createFromSelection, bool invert);
    // For a layer that need not be selected (a new adjustment layer).
    CreateLayerMaskCommand(Layer *layer, bool createFromSelection, bool invert);
    ~CreateLayerMaskCommand() override;

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    bool createFromSelection = false;
    bool invert = false;
    Layer *layer = nullptr;
    ImageSurfaceBase *mask = nullptr;
    bool maskInLayer = false;
};

class DeleteLayerMaskCommand : public HistoryCommand
{
    Q_OBJECT
public:
    DeleteLayerMaskCommand();
    ~DeleteLayerMaskCommand() override;

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    Layer *layer = nullptr;
    ImageSurfaceBase *mask = nullptr;
    bool maskInLayer = true;
    MaskFlags flags;
};

// Bakes a bitmap layer's mask into its alpha and removes the mask. Undo and
// redo swap the layer's pixels with a saved copy.
class ApplyLayerMaskCommand : public HistoryCommand
{
    Q_OBJECT
public:
    ApplyLayerMaskCommand();
    explicit ApplyLayerMaskCommand(Layer *layer);
    ~ApplyLayerMaskCommand() override;

    void prepare(Project *project) override;
    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    Layer *layer = nullptr;
    ImageSurfaceBase *mask = nullptr;
    ImageSurfaceBase *savedPixels = nullptr;
    bool maskInLayer = true;
    MaskFlags flags;

private:
    // Exchanges the layer's pixels with the saved copy; false, changing
    // nothing, when there is no memory for the exchange.
    bool swapPixels();
    void removeMask();
};

class EnableLayerMaskCommand : public HistoryCommand
{
    Q_OBJECT
public:
    EnableLayerMaskCommand();
    explicit EnableLayerMaskCommand(bool enable);

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    bool enable = true;
    Layer *layer = nullptr;
    // Disabling deselects the mask; undo selects it again.
    bool wasSelected = false;
};

#endif
