#ifndef DAUBRICK_UNDOSTACK_H
#define DAUBRICK_UNDOSTACK_H

#include <QList>
#include <QObject>

class HistoryCommand;
class Project;

// A project's linear history: the commands applied to it, how many of them
// are currently applied, and which position matches the saved file.
class UndoStack : public QObject
{
    Q_OBJECT
public:
    explicit UndoStack(Project *project);

    int index() const { return m_index; }
    int cleanIndex() const { return m_cleanIndex; }
    int count() const { return int(commands.size()); }
    bool isClean() const { return m_index == m_cleanIndex; }

    void setClean();
    void breakMerge();

    Project *project;
    int limit = 8;
    QList<HistoryCommand *> commands;

signals:
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void cleanStateChanged(bool clean);

private:
    int m_index = 0;
    int m_cleanIndex = -1;
};

#endif
