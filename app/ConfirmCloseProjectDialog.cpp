/*
 * Supplies a display name for the project being closed; a null project and one without a file both
 * read "Untitled".
 */
#include "ConfirmCloseProjectDialog.h"

#include "Project.h"

#include <QFileInfo>

ConfirmCloseProjectController::ConfirmCloseProjectController(Project *project)
    : m_project(project)
{
}

QString ConfirmCloseProjectController::projectName() const
{
    const QString filename = m_project ? m_project->filename() : QString();
    return filename.isEmpty() ? tr("Untitled") : QFileInfo(filename).fileName();
}
