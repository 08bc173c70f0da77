/*
 * Lets undo and redo be run like other commands by passing them to the project; without one,
 * nothing happens.
 */
#include "UndoCommandCommand.h"

#include "Project.h"

UndoCommandCommand::UndoCommandCommand()
{
    setName(tr("Undo"));
}

void UndoCommandCommand::execute(Project *project)
{
    if (project)
        project->undo();
}

RedoCommandCommand::RedoCommandCommand()
{
    setName(tr("Redo"));
}

void RedoCommandCommand::execute(Project *project)
{
    if (project)
        project->redo();
}
