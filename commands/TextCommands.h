#ifndef DAUBRICK_TEXTCOMMANDS_H
#define DAUBRICK_TEXTCOMMANDS_H

#include "Command.h"

#include <QPointF>
#include <QPointer>

class QTextCursor;
class QTextDocument;
class TextLayer;

// What the text tool offers the history: the cursor its typing goes through,
// so that an undone step moves the cursor with the text.
class TextCursorOwner
{
public:
    virtual ~TextCursorOwner();
    // Null while the tool is editing nothing.
    virtual QTextCursor *textCursor() = 0;
};

// One step of a text layer's own document history. The edit has happened
// already; undo and redo step the document back and forth by one.
//
// The document is reached through the layer each time: rescaling the image
// gives the layer a new document, and the old one is gone. A step recorded
// for a document the layer no longer holds, or for a layer that is gone,
// does nothing.
class EditTextCommand : public HistoryCommand
{
    Q_OBJECT
public:
    // The tool outlives its commands (it lives as long as the main window).
    EditTextCommand(TextCursorOwner *tool, TextLayer *layer);

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    TextCursorOwner *tool;
    QPointer<TextLayer> layer;
    // Which document the step belongs to; compared, never used once gone.
    QPointer<QTextDocument> document;

private:
    QTextDocument *liveDocument() const;
};

// A drag of a text layer from one position to another.
class MoveTextCommand : public HistoryCommand
{
    Q_OBJECT
public:
    MoveTextCommand(TextLayer *layer, const QPointF &start, const QPointF &end);

    void undo() override;
    void redo() override;

    QPointer<TextLayer> layer;
    QPointF start;
    QPointF end;
};

#endif
