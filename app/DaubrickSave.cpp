// Saving the open projects and closing them.
#include "Daubrick.h"

#include "ConfirmCloseProjectDialog.h"
#include "DialogView.h"
#include "ImageExport.h"
#include "MainWindowForm.h"
#include "MessageDialog.h"
#include "Project.h"
#include "SaveProjectDialog.h"
#include "ScopedWaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMutexLocker>

namespace {
bool writeProject(Project *project, const QString &path, const SaveSettings &settings)
{
    ScopedWaitCursor wait;
    return saveProjectToFile(project, path, settings);
}
} // namespace

bool Daubrick::saveProject(Project *project)
{
    if (!project)
        return false;
    if (project == m_project)
        finishGestures();
    const QString path = project->filename();
    const SaveSettings settings = project->saveSettings;
    // A flat file that would drop layers, a mask or pixels off the canvas
    // is written only when the user chooses it again in Save As.
    if (path.isEmpty() || (!settings.isNativeFormat() && !project->flatFileHoldsAll()) || !canExport(path))
        return saveProjectAs(project);
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        MessageDialog::showMessageIcon(
            tr("Error Saving Image"),
            tr("Error: Could not save file\n%1\nFile is not writable").arg(path.toHtmlEscaped()), true);
        return saveProjectAs(project);
    }
    if (!writeProject(project, path, settings))
        return false;

    showStatusTip(tr("Saved %1").arg(info.fileName()), false);
    addRecentFile(project);
    addRecentDir(info.absolutePath());
    {
        QMutexLocker locker(&project->projectMutex);
        project->undoStack.setClean();
    }
    onUndoCleanStateChanged(m_project ? m_project->isClean() : true);
    return true;
}

bool Daubrick::saveProjectAs(Project *project)
{
    if (!project)
        return false;
    if (project == m_project)
        finishGestures();
    SaveProjectController controller(project, m_defaultSaveSettings);
    if (DialogView::runController(this, &controller) != DialogView::Accept)
        return false;

    const QString path = controller.fullPath();
    const SaveSettings settings = controller.currentSettings();
    // A format without a suffix of its own (a browsed ".tif") would make
    // the next Save As propose a name ending in a bare dot, so the default
    // keeps its format then.
    const int previousFormat = m_defaultSaveSettings.format;
    m_defaultSaveSettings = settings;
    if (suffixForFormat(settings.format).isEmpty())
        m_defaultSaveSettings.format = previousFormat;

    const QFileInfo info(path);
    if (info.exists() && controller.askOverwrite) {
        const int answer = MessageDialog::questionIcon(
            tr("Confirm Overwrite"),
            tr("%1 already exists\n Do you want to replace it?").arg(info.fileName().toHtmlEscaped()), tr("Replace"),
            tr("Cancel"), true);
        if (answer != DialogView::Accept)
            return false;
    }
    if (!writeProject(project, path, settings))
        return false;

    showStatusTip(tr("Saved %1").arg(info.fileName()), false);
    project->setSaved(info.absoluteFilePath(), settings);
    addRecentFile(project);
    addRecentDir(info.absolutePath());
    onUndoCleanStateChanged(m_project ? m_project->isClean() : true);
    return true;
}

bool Daubrick::closeProject(Project *project)
{
    if (!project || projectIndex(project) < 0)
        return false;
    // A filter still computing on this project would outlive it.
    if (project == m_filterProject)
        cancelFilterEditing();
    // An open drag or property group is a change to this project too.
    if (project == m_project)
        finishGestures();
    // The project's own query counts a stroke still queued on its command
    // thread as a change, which its undo stack does not hold yet.
    if (!project->isClean()) {
        ConfirmCloseProjectController controller(project);
        const int answer = DialogView::runController(this, &controller);
        if (answer == DialogView::Accept) {
            if (!saveProject(project))
                return false;
        } else if (answer != DialogView::Discard) {
            return false;
        }
    }
    // The question runs an event loop; the project may have gone meanwhile.
    const int i = projectIndex(project);
    if (i < 0)
        return false;
    m_openProjects.remove(project);
    QAction *action = m_projectActions.value(project);
    selectProject(i - 1);
    // Project entries are dead while a filter is edited; the closed project
    // must stop being current all the same.
    if (m_project == project)
        setProject(m_openProjects.isEmpty() ? nullptr : qobject_cast<Project *>(m_openProjects.get(0)));
    if (action) {
        m_projectActionGroup->removeAction(action);
        m_filterEditDisabledActions.removeAll(action);
        m_form->menuWindow->removeAction(action);
    }
    m_projectActions.remove(project);
    delete action;
    delete project;
    return true;
}

bool Daubrick::onSaveProject()
{
    return m_project && saveProject(m_project);
}

bool Daubrick::onSaveProjectAs()
{
    return m_project && saveProjectAs(m_project);
}

void Daubrick::onCloseProject()
{
    if (m_project)
        closeProject(m_project);
}

bool Daubrick::onCloseAll()
{
    while (!m_openProjects.isEmpty()) {
        if (!closeProject(qobject_cast<Project *>(m_openProjects.get(0))))
            return false;
    }
    return true;
}
