/*
 * Runs commands on a project and settles who owns them afterwards. A history command is prepared
 * and then submitted, and the project's answer travels back to executeOn through a per-thread
 * flag. A composite passes prepare, apply, undo and redo on to its children and deletes them with
 * itself.
 */
#include "Command.h"

#include "Project.h"

namespace {

// Set by HistoryCommand::execute when the project has taken the command, so
// that executeOn never has to read a command the command thread may own.
thread_local bool keptByProject = false;

} // namespace

Command::Command(QObject *parent)
    : QObject(parent)
{
}

void Command::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

bool Command::executeOn(Command *command, Project *project)
{
    if (!command)
        return false;
    // Cleared first, so that a command that returns early or never submits itself counts as not
    // kept and stays with the caller.
    keptByProject = false;
    command->execute(project);
    const bool kept = keptByProject;
    keptByProject = false;
    return !kept;
}

HistoryCommand::HistoryCommand() = default;

HistoryCommand::~HistoryCommand()
{
    delete ownedObject;
}

void HistoryCommand::execute(Project *project)
{
    if (!project)
        return;
    const Layer *selected = project->selectedLayer();
    // Taken before prepare, so it tells which layer was selected before the command did any work;
    // -1 for none.
    layerIndex = selected ? project->getLayerIndex(const_cast<Layer *>(selected)) : -1;
    prepare(project);
    if (failed)
        return;
    keptByProject = project->submit(this);
}

void HistoryCommand::prepare(Project *) {}

void HistoryCommand::apply(Project *)
{
    // The first run is a redo, so a command that builds everything in prepare, as PasteCommand
    // does, needs no apply of its own.
    if (!failed)
        redo();
}

bool HistoryCommand::runsOnCommandThread() { return false; }
bool HistoryCommand::mergeWith(HistoryCommand *) { return false; }

CompositeCommand::CompositeCommand() = default;

CompositeCommand::~CompositeCommand()
{
    qDeleteAll(children);
}

void CompositeCommand::prepare(Project *project)
{
    for (HistoryCommand *child : std::as_const(children))
        child->prepare(project);
}

void CompositeCommand::apply(Project *project)
{
    for (HistoryCommand *child : std::as_const(children))
        child->apply(project);
}

void CompositeCommand::undo()
{
    for (HistoryCommand *child : std::as_const(children))
        child->undo();
}

void CompositeCommand::redo()
{
    for (HistoryCommand *child : std::as_const(children))
        child->redo();
}
