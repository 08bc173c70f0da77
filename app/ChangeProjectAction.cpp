/*
 * Keeps a menu entry's text in step with its project's file name and hands that project to the
 * main window when triggered.
 */
#include "ChangeProjectAction.h"

#include "MainWindow.h"
#include "Project.h"

#include <QFileInfo>

ChangeProjectAction::ChangeProjectAction(Project *project, QObject *parent)
    : QAction(parent)
    , m_project(project)
{
    setCheckable(true);
    connect(this, &QAction::triggered, this, &ChangeProjectAction::onTriggered);
    if (project)
        connect(project, &Project::filenameChanged, this, &ChangeProjectAction::onFilenameChanged);
    onFilenameChanged();
}

void ChangeProjectAction::onTriggered()
{
    if (appWindow && m_project)
        appWindow->setProject(m_project);
    // A click on the entry already checked has just unchecked it, so the mark is set again.
    setChecked(true);
}

void ChangeProjectAction::onFilenameChanged()
{
    const QString name = m_project ? QFileInfo(m_project->filename()).fileName() : QString();
    setText(name.isEmpty() ? tr("Untitled") : name);
}
