// The window's side of every edit: running commands, undo and redo, the
// title that follows the history's clean state, and the property changes QML
// controls make with or without a history entry.
#include "Daubrick.h"

#include "AdjustmentLayer.h"
#include "Command.h"
#include "Filter.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "Project.h"
#include "PropertyCommand.h"
#include "Tool.h"
#include "UndoCommandCommand.h"

#include <QAction>
#include <QFileInfo>
#include <QMutexLocker>

#include <optional>
#include <utility>

void Daubrick::executeCommand(Command *command, Tool *sender)
{
    if (!command)
        return;
    if (MainView *view = mainView())
        view->setColourDropping(false);
    // What the status line reports (an undo, a save, a hint) belongs to the
    // action before; an undo or redo puts up its own report as it runs.
    showStatusTip(QString(), false);
    Tool *tool = m_currentTool;
    const bool around = tool && tool != sender && m_project;
    if (around) {
        m_deactivatingForCommand = true;
        tool->deactivate(m_project);
        m_deactivatingForCommand = false;
    }
    const bool stillOurs = Command::executeOn(command, m_project);
    if (around) {
        // A transform deactivated by another command returns to the tool
        // before it; any other tool takes up its work again.
        Tool *next = std::exchange(m_toolAfterCommand, nullptr);
        if (next && next != tool && tool == m_currentTool)
            setTool(next);
        else if (m_currentTool && m_project)
            m_currentTool->activate(m_project);
    }
    if (stillOurs)
        delete command;
    updateActions();
}

void Daubrick::onUndo()
{
    if (!m_project)
        return;
    if (!m_project->canUndo()) {
        showStatusTip(tr("Nothing to Undo"), false);
        return;
    }
    auto *command = new UndoCommandCommand;
    command->setName(tr("Undo"));
    executeCommand(command, nullptr);
}

void Daubrick::onRedo()
{
    if (!m_project)
        return;
    if (!m_project->canRedo()) {
        showStatusTip(tr("Nothing to Redo"), false);
        return;
    }
    auto *command = new RedoCommandCommand;
    command->setName(tr("Redo"));
    executeCommand(command, nullptr);
}

void Daubrick::updateWindowTitle()
{
    if (!m_project) {
        setWindowTitle(QStringLiteral("Daubrick"));
        return;
    }
    QString title = QFileInfo(m_project->filename()).fileName();
    if (title.isEmpty())
        title = tr("Untitled");
    if (!m_project->isClean())
        title += QLatin1Char('*');
    setWindowTitle(title + QStringLiteral(" - Daubrick"));
}

void Daubrick::onUndoCleanStateChanged(bool isClean)
{
    updateWindowTitle();
    if (m_project)
        m_form->actionSave_Project->setEnabled(!(isClean && !m_project->filename().isEmpty()));
}

Project *Daubrick::owningProject(QObject *target) const
{
    if (!target)
        return nullptr;
    if (auto *layer = qobject_cast<Layer *>(target))
        return layer->project();
    auto *filter = qobject_cast<Filter *>(target);
    if (!filter)
        return nullptr;
    for (int i = 0; i < m_openProjects.count(); ++i) {
        auto *project = qobject_cast<Project *>(m_openProjects.get(i));
        if (!project)
            continue;
        if (project->activeFilter == filter)
            return project;
        for (Layer *layer : std::as_const(project->layers)) {
            auto *adjustment = qobject_cast<AdjustmentLayer *>(layer);
            if (adjustment && adjustment->filter() == filter)
                return project;
        }
    }
    return nullptr;
}

void Daubrick::writeProperty(QObject *target, const QString &property, const QVariant &value)
{
    const QByteArray name = property.toLatin1();
    // The compositor reads layers and the filters it previews on its own
    // threads under the project's mutex; a blend-mode change, for one, frees
    // the operator a pass may be using.
    Project *owner = owningProject(target);
    std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
    if (owner)
        locker.emplace(&owner->projectMutex);
    target->setProperty(name.constData(), PropertyCommand::convertedValue(target->property(name.constData()), value));
}

void Daubrick::applyValue(PropertyCommand *command, const QVariant &value)
{
    Project *owner = owningProject(command->target());
    std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
    if (owner)
        locker.emplace(&owner->projectMutex);
    command->setValue(value);
}

void Daubrick::setNoUndo(QObject *target, const QString &property, const QVariant &value)
{
    if (target)
        writeProperty(target, property, value);
}

void Daubrick::setWithUndo(const QString &name, QObject *target, const QString &property, const QVariant &value)
{
    if (!m_project)
        return;
    if (m_propertyCommand || m_compositeCommand)
        endCommand();
    auto *command = new PropertyCommand(target, property);
    command->setName(name);
    applyValue(command, value);
    // Never folded into the entry before it, even one on the same property.
    m_project->undoStack.breakMerge();
    executeCommand(command, nullptr);
}

void Daubrick::startCommand(const QString &name, QObject *target, const QString &property)
{
    if (!m_project || m_propertyCommand)
        return;
    m_project->undoStack.breakMerge();
    m_propertyCommand = new PropertyCommand(target, property);
    m_propertyCommand->setName(name);
}

void Daubrick::startCompositeCommand(const QString &name)
{
    if (!m_project || m_compositeCommand)
        return;
    m_compositeCommand = new CompositeCommand;
    m_compositeCommand->setName(name);
}

void Daubrick::setUndoCommand(QObject *target, const QString &property, const QVariant &value)
{
    if (!m_project)
        return;
    if (m_propertyCommand) {
        if (m_propertyCommand->propertyName() == property)
            applyValue(m_propertyCommand, value);
        return;
    }
    if (m_compositeCommand) {
        auto *command = new PropertyCommand(target, property);
        applyValue(command, value);
        m_compositeCommand->children.append(command);
    }
}

void Daubrick::endCommand()
{
    if (!m_project)
        return;
    if (m_propertyCommand) {
        PropertyCommand *command = m_propertyCommand;
        m_propertyCommand = nullptr;
        executeCommand(command, nullptr);
    } else if (m_compositeCommand) {
        CompositeCommand *command = m_compositeCommand;
        m_compositeCommand = nullptr;
        executeCommand(command, nullptr);
    }
}

void Daubrick::cancelCommand()
{
    delete m_propertyCommand;
    m_propertyCommand = nullptr;
    delete m_compositeCommand;
    m_compositeCommand = nullptr;
}

void Daubrick::finishGestures()
{
    // A gesture belongs to the project it started on: ended later, on
    // whatever project is current by then, its entry would land in a
    // history that never saw its changes.
    while (m_project && (m_propertyCommand || m_compositeCommand))
        endCommand();
}
