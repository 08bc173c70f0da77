#ifndef DAUBRICK_UNDOSTACK_H
#define DAUBRICK_UNDOSTACK_H

#include <QList>
#include <QObject>

class HistoryCommand;
class Project;

// A project's linear history: the commands applied to it, how many of them
// are currently applied, and which position matches the saved file. It owns
// every command it holds. Everything but breakMerge runs with the project
// mutex held.
class UndoStack : public QObject
{
    Q_OBJECT
public:
    explicit UndoStack(Project *project);
    ~UndoStack() override;

    int index() const { return m_index; }
    int cleanIndex() const { return m_cleanIndex; }
    int count() const { return int(commands.size()); }
    bool isClean() const { return m_index == m_cleanIndex; }

    // Appends the command, merges it into the last one (flagging it failed),
    // or refuses it when it is failed. The caller deletes a failed command.
    void push(HistoryCommand *command);
    void undo();
    void redo();
    void setClean();
    void breakMerge();
    HistoryCommand *commandToUndo() const;
    HistoryCommand *commandToRedo() const;

    Project *project;
    int limit = 8;
    QList<HistoryCommand *> commands;

signals:
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void cleanStateChanged(bool clean);

private:
    void showStatus(const QString &text);
    void reselect(const HistoryCommand *command);
    bool ranOutOfMemory(HistoryCommand *command);

    int m_index = 0;
    int m_cleanIndex = -1;
};

#endif
