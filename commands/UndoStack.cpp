#include "UndoStack.h"

#include "Project.h"

UndoStack::UndoStack(Project *project_)
    : QObject(nullptr), project(project_)
{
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
    // Property gestures call this without holding the project mutex. The
    // history holds no mergeable command yet, so there is no key to clear.
    if (!project)
        return;
    QMutexLocker locker(&project->projectMutex);
}
