// Command submission, the command thread, undo and redo. The lock rules they
// follow are written beside the locks in Project.h.
#include "Project.h"

#include "Command.h"

#include <QMutexLocker>

void Project::CommandThread::enqueue(HistoryCommand *command)
{
    QMutexLocker locker(&mutex);
    queue.append(command);
    condition.wakeOne();
}

int Project::CommandThread::queuedCount()
{
    QMutexLocker locker(&mutex);
    int n = 0;
    for (HistoryCommand *command : std::as_const(queue))
        n += command ? 1 : 0;
    return n;
}

void Project::CommandThread::run()
{
    Tsan::ThreadExit exit(this);
    for (;;) {
        {
            QMutexLocker locker(&mutex);
            while (queue.isEmpty() && !stopRequested)
                Tsan::wait(condition, mutex);
            if (stopRequested)
                return;
        }
        // The queue lock is never held while waiting for the project mutex.
        QMutexLocker projectLocker(&project->projectMutex);
        HistoryCommand *command = nullptr;
        {
            QMutexLocker locker(&mutex);
            if (stopRequested)
                return;
            if (queue.isEmpty())
                continue; // a flush ran them meanwhile
            command = queue.takeFirst();
        }
        if (command && !project->runCommand(command))
            delete command;
    }
}

void Project::CommandThread::flush()
{
    QMutexLocker projectLocker(&project->projectMutex);
    for (;;) {
        HistoryCommand *command = nullptr;
        {
            QMutexLocker locker(&mutex);
            if (queue.isEmpty())
                return;
            command = queue.takeFirst();
        }
        // Null entries only ask the thread to look at its stop flag.
        if (command && !project->runCommand(command))
            delete command;
    }
}

void Project::CommandThread::stop()
{
    {
        QMutexLocker locker(&mutex);
        stopRequested = true;
    }
    enqueue(nullptr);
    wait();
    Tsan::joined(this);
    // Commands still queued belong to the project and are never run.
    QMutexLocker locker(&mutex);
    for (HistoryCommand *command : std::as_const(queue))
        delete command;
    queue.clear();
}

void Project::addBackgroundWork(QObject *owner, std::function<void()> stop)
{
    removeBackgroundWork(owner);
    m_backgroundWork.append(qMakePair(owner, std::move(stop)));
}

void Project::removeBackgroundWork(QObject *owner)
{
    for (qsizetype i = m_backgroundWork.size() - 1; i >= 0; --i) {
        if (m_backgroundWork.at(i).first == owner)
            m_backgroundWork.removeAt(i);
    }
}

void Project::stopBackgroundWork()
{
    if (QThread::currentThread() != thread())
        return;
    // A stopper may remove itself or another.
    const auto work = m_backgroundWork;
    for (const auto &entry : work) {
        if (entry.second)
            entry.second();
    }
}

bool Project::submit(HistoryCommand *command)
{
    if (!command)
        return false;
    stopBackgroundWork();
    bool kept = true;
    if (command->runsOnCommandThread()) {
        {
            // Dabs queued from now on belong to the next stroke.
            QMutexLocker locker(&dirtyMutex);
            command->strokeSerial = strokeSerial++;
            pendingStrokes.append(command->strokeSerial);
        }
        commandThread.enqueue(command);
    } else {
        QMutexLocker locker(&projectMutex);
        commandThread.flush();
        kept = runCommand(command);
    }
    scheduleHqComposite();
    return kept;
}

bool Project::runCommand(HistoryCommand *command)
{
    bool kept = false;
    {
        QMutexLocker locker(&projectMutex);
        if (command->strokeSerial) {
            paintDabs(command->strokeSerial, command->strokeSerial);
        } else {
            paintQueuedDabs();
        }
        command->apply(this);
        undoStack.push(command);
        kept = !command->failed;
        if (command->strokeSerial) {
            QMutexLocker dirtyLocker(&dirtyMutex);
            pendingStrokes.removeOne(command->strokeSerial);
        }
    }
    thumbnailDirty = true;
    recomposite();
    return kept;
}

void Project::undo()
{
    stopBackgroundWork();
    {
        QMutexLocker locker(&projectMutex);
        // A stroke still queued is part of the history the user sees, so it
        // is committed before deciding what to undo.
        commandThread.flush();
        if (undoStack.index() < 1)
            return;
        undoStack.undo();
    }
    thumbnailDirty = true;
    recomposite();
    scheduleHqComposite();
}

void Project::redo()
{
    stopBackgroundWork();
    {
        QMutexLocker locker(&projectMutex);
        commandThread.flush();
        if (undoStack.index() >= undoStack.count())
            return;
        undoStack.redo();
    }
    thumbnailDirty = true;
    recomposite();
    scheduleHqComposite();
}

bool Project::canUndo()
{
    {
        QMutexLocker locker(&dirtyMutex);
        if (!pendingStrokes.isEmpty())
            return true;
    }
    QMutexLocker locker(&projectMutex);
    return undoStack.index() >= 1;
}

bool Project::canRedo()
{
    {
        // A queued stroke will drop the redo tail when it runs.
        QMutexLocker locker(&dirtyMutex);
        if (!pendingStrokes.isEmpty())
            return false;
    }
    QMutexLocker locker(&projectMutex);
    return undoStack.index() < undoStack.count();
}

bool Project::isClean()
{
    {
        QMutexLocker locker(&dirtyMutex);
        if (!pendingStrokes.isEmpty())
            return false;
    }
    QMutexLocker locker(&projectMutex);
    return undoStack.isClean();
}
