#ifndef DAUBRICK_LAYERCOMMANDS_H
#define DAUBRICK_LAYERCOMMANDS_H

#include "Command.h"
#include "Layer.h"

#include <QList>
#include <QPoint>
#include <QString>

struct FIBITMAP;

// Commands that change the layer list or move a layer as a whole.
//
// A layer in the project's list belongs to the project; a layer a command has
// taken out, or built and not yet put in, belongs to the command, which
// deletes it when it is destroyed in that state.

// Inserts a new layer directly above the layer selected at prepare (at the
// top when none was) and selects it. Subclasses differ only in the layer they
// build.
class NewLayerCommand : public HistoryCommand
{
    Q_OBJECT
    // A number, not the enum: a command log may name any type, and the
    // number is what is compared and written back.
    Q_PROPERTY(int layerType READ layerType WRITE setLayerType)
public:
    NewLayerCommand();
    explicit NewLayerCommand(Layer::LayerType type);
    ~NewLayerCommand() override;

    int layerType() const { return m_layerType; }
    void setLayerType(int type) { m_layerType = type; }

    // Only bitmap and text layers can be made empty; any other type fails.
    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    bool inProject = false;
    Project *project = nullptr;
    Layer *layer = nullptr;
    Layer *above = nullptr;

protected:
    explicit NewLayerCommand(const QString &name);
    // Remembers where the layer goes; the subclass has built it.
    void placeAboveSelection(Project *project);

private:
    int m_layerType = Layer::LayerType_Paint;
};

// A bitmap layer holding the composite of everything visible.
class NewLayerFromMergedCommand : public NewLayerCommand
{
    Q_OBJECT
public:
    NewLayerFromMergedCommand();

    void prepare(Project *project) override;
};

// A decoded image (top row first) put on a layer of its own: a camera raw
// image becomes a camera raw layer, anything else a bitmap layer. The command
// owns the image until prepare has turned it into a layer, and frees it if it
// never gets that far.
class OpenOntoNewLayerCommand : public NewLayerCommand
{
    Q_OBJECT
public:
    OpenOntoNewLayerCommand();
    OpenOntoNewLayerCommand(FIBITMAP *image, const QString &layerName);
    ~OpenOntoNewLayerCommand() override;

    void prepare(Project *project) override;

    FIBITMAP *image = nullptr;
    QString layerName;
};

class DuplicateLayerCommand : public NewLayerCommand
{
    Q_OBJECT
public:
    DuplicateLayerCommand();

    void prepare(Project *project) override;
};

// Removes the selected layer; undo puts it back where it was. The last layer
// of a project cannot be deleted.
class DeleteLayerCommand : public HistoryCommand
{
    Q_OBJECT
public:
    DeleteLayerCommand();
    // Deletes that layer rather than the selected one.
    explicit DeleteLayerCommand(Layer *layer);
    ~DeleteLayerCommand() override;

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    bool inProject = true;
    Project *project = nullptr;
    Layer *layer = nullptr;
    Layer *chosen = nullptr;
    // The layer directly below, or the layer itself when it was the bottom
    // one: inserting above itself puts a layer at the bottom.
    Layer *above = nullptr;
};

// Moves the layer at layerIdx directly above the layer at targetIdx (to the
// bottom when targetIdx is past the end).
class ReorderLayerCommand : public HistoryCommand
{
    Q_OBJECT
    Q_PROPERTY(int layerIdx MEMBER layerIdx)
    Q_PROPERTY(int targetIdx MEMBER targetIdx)
public:
    ReorderLayerCommand();
    ReorderLayerCommand(int layerIdx, int targetIdx);

    // Fails unless the move changes the order.
    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    // The order after moving the layer at `from` as Project::moveLayer does,
    // as indexes into the order before.
    static QList<int> orderAfterMove(int count, int from, int to);

    int layerIdx = -1;
    int targetIdx = -1;
    Project *project = nullptr;
    Layer *layer = nullptr;
};

// Translates the selected layer. Consecutive moves of the same layers merge
// into one history entry.
class MoveLayerCommand : public HistoryCommand
{
    Q_OBJECT
    Q_PROPERTY(QPoint offset MEMBER offset)
public:
    MoveLayerCommand();
    explicit MoveLayerCommand(const QPoint &offset);

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;
    bool mergeWith(HistoryCommand *next) override;

    QPoint offset;
    QList<Layer *> layers;

private:
    void translateAll(const QPoint &by);
};

// Selects the layer at index (none below 0 or past the end). Not undoable.
class SelectLayerCommand : public Command
{
    Q_OBJECT
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(bool addToSelected MEMBER addToSelected)
public:
    SelectLayerCommand();
    SelectLayerCommand(int index, bool addToSelected);

    void execute(Project *project) override;

    int index = 0;
    // Carried for the layers panel; selecting several layers is not offered.
    bool addToSelected = false;
};

#endif
