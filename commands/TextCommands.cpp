/*
 * Puts text edits and text moves into the command history. An edit is undone by stepping the
 * layer's own document, after checking that it is still the recorded one; a move simply sets a
 * stored position.
 */
#include "TextCommands.h"

#include "TextLayer.h"

#include <QTextCursor>
#include <QTextDocument>

TextCursorOwner::~TextCursorOwner() = default;

EditTextCommand::EditTextCommand(TextCursorOwner *tool_, TextLayer *layer_)
    : tool(tool_), layer(layer_), document(layer_ ? layer_->document() : nullptr)
{
    setName(tr("Edit Text"));
}

void EditTextCommand::apply(Project *) {}

QTextDocument *EditTextCommand::liveDocument() const
{
    // Guarded pointers turn null when their object dies, so this covers a deleted layer, a deleted
    // document and a replaced one.
    if (!layer || !document || layer->document() != document)
        return nullptr;
    return document;
}

void EditTextCommand::undo()
{
    QTextDocument *doc = liveDocument();
    if (!doc)
        return;
    QTextCursor *cursor = tool ? tool->textCursor() : nullptr;
    // The tool may be editing another layer by now, and its cursor can only follow steps in its
    // own document.
    if (cursor && cursor->document() == doc)
        doc->undo(cursor);
    else
        doc->undo();
}

void EditTextCommand::redo()
{
    QTextDocument *doc = liveDocument();
    if (!doc)
        return;
    QTextCursor *cursor = tool ? tool->textCursor() : nullptr;
    if (cursor && cursor->document() == doc)
        doc->redo(cursor);
    else
        doc->redo();
}

MoveTextCommand::MoveTextCommand(TextLayer *layer_, const QPointF &start_, const QPointF &end_)
    : layer(layer_), start(start_), end(end_)
{
    setName(tr("Move Text"));
}

void MoveTextCommand::undo()
{
    // Positions are stored as absolute values, so repeated undo and redo cannot drift.
    if (layer)
        layer->setPosition(start);
}

void MoveTextCommand::redo()
{
    if (layer)
        layer->setPosition(end);
}
