/*
 * Keeps a project's edits in one list, with applied commands below m_index and undone ones from it
 * upward. push expects a command that has already been applied: it cuts off the undone tail, drops
 * the oldest entry at the limit, then merges or appends. undo and redo run the command next to
 * m_index and move the index by one, unless a pixel swap ran out of memory. m_cleanIndex counts in
 * the same positions, so whatever shifts the list must shift it too.
 */
#include "UndoStack.h"

#include "AppServices.h"
#include "BitmapCommand.h"
#include "Command.h"
#include "Project.h"

UndoStack::UndoStack(Project *project_)
    : QObject(nullptr), project(project_)
{
}

UndoStack::~UndoStack()
{
    qDeleteAll(commands);
}

void UndoStack::push(HistoryCommand *command)
{
    if (!command || command->failed)
        return;
    const int oldIndex = m_index;
    const int oldClean = m_cleanIndex;
    const int oldCount = count();

    // With the undone tail gone, count equals m_index, which the steps below rely on.
    while (count() > m_index)
        delete commands.takeLast();
    // At a limit of 8, m_index goes from 8 to 7 and a saved position of 3 becomes 2. A limit of
    // zero or less leaves the history unbounded.
    if (count() == limit && limit > 0) {
        delete commands.takeFirst();
        --m_index;
        // Once the saved position has been dropped no position matches it.
        m_cleanIndex = m_cleanIndex > 0 ? m_cleanIndex - 1 : -1;
    }
    // The saved position lay in the tail just deleted, so no undo or redo can reach it again.
    if (m_cleanIndex > m_index)
        m_cleanIndex = -1;

    HistoryCommand *last = commands.isEmpty() ? nullptr : commands.last();
    if (last && last->mergeKey && last->mergeKey == command->mergeKey && last->mergeWith(command)) {
        command->failed = true;
        // The saved entry now holds a change the file does not.
        if (m_cleanIndex == m_index)
            m_cleanIndex = -1;
    } else {
        // Closes the entry below: if the new command is later undone and replaced, the replacement
        // must not merge into this older one.
        if (last)
            last->mergeKey = nullptr;
        commands.append(command);
        ++m_index;
    }

    if (oldIndex == oldClean)
        emit cleanStateChanged(false);
    if (m_index == 1 && oldIndex != 1)
        emit canUndoChanged(true);
    if (oldIndex < oldCount)
        emit canRedoChanged(false);
}

void UndoStack::undo()
{
    if (m_index < 1)
        return;
    const int oldIndex = m_index;
    const int oldClean = m_cleanIndex;
    const int oldCount = count();
    HistoryCommand *command = commands.at(m_index - 1);
    command->undo();
    if (ranOutOfMemory(command))
        return;
    --m_index;
    showStatus(tr("Undoing: %1").arg(command->name()));
    reselect(command);
    if (oldIndex >= oldCount)
        emit canRedoChanged(true);
    if (m_index < 1)
        emit canUndoChanged(false);
    // Emits on leaving or reaching the saved position: with it at 2, undoing from 3 sends true and
    // from 2 sends false.
    if (oldIndex == oldClean || m_index == m_cleanIndex)
        emit cleanStateChanged(m_index == m_cleanIndex);
}

void UndoStack::redo()
{
    if (m_index >= count())
        return;
    const int oldIndex = m_index;
    const int oldClean = m_cleanIndex;
    HistoryCommand *command = commands.at(m_index);
    command->redo();
    if (ranOutOfMemory(command))
        return;
    ++m_index;
    showStatus(tr("Redoing: %1").arg(command->name()));
    reselect(command);
    if (oldIndex < 1)
        emit canUndoChanged(true);
    if (m_index >= count())
        emit canRedoChanged(false);
    if (oldIndex == oldClean || m_index == m_cleanIndex)
        emit cleanStateChanged(m_index == m_cleanIndex);
}

void UndoStack::setClean()
{
    if (m_index == m_cleanIndex)
        return;
    m_cleanIndex = m_index;
    emit cleanStateChanged(true);
}

void UndoStack::breakMerge()
{
    // Property gestures call this without holding the project mutex.
    if (project) {
        QMutexLocker locker(&project->projectMutex);
        if (!commands.isEmpty())
            commands.last()->mergeKey = nullptr;
    } else if (!commands.isEmpty()) {
        commands.last()->mergeKey = nullptr;
    }
}

HistoryCommand *UndoStack::commandToUndo() const
{
    return m_index >= 1 ? commands.at(m_index - 1) : nullptr;
}

HistoryCommand *UndoStack::commandToRedo() const
{
    return m_index < count() ? commands.at(m_index) : nullptr;
}

// A pixel command that could not get the memory for its swap changed
// nothing, so the history stays where it was.
bool UndoStack::ranOutOfMemory(HistoryCommand *command)
{
    // Commands of other kinds give null here and count as having succeeded.
    auto *bitmap = qobject_cast<BitmapCommand *>(command);
    if (!bitmap || !bitmap->swapFailed)
        return false;
    // Cleared so that a later attempt is judged by its own outcome.
    bitmap->swapFailed = false;
    // Undo runs under the project mutex; the message waits for the event loop.
    QObject *context = project ? static_cast<QObject *>(project) : this;
    // Qt drops the queued call if the context object is destroyed first.
    QMetaObject::invokeMethod(context, [] {
        if (AppServices *services = AppServices::instance())
            services->showMessage(tr("Out Of Memory"), tr("Error: Out of memory"));
    }, Qt::QueuedConnection);
    return true;
}

void UndoStack::showStatus(const QString &text)
{
    if (AppServices *services = AppServices::instance())
        services->showStatusTip(text, false);
}

void UndoStack::reselect(const HistoryCommand *command)
{
    if (project)
        project->selectLayerAt(command->layerIndex);
}
