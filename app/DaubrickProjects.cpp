// The open projects: opening files and images, new projects, which project
// is current.
#include "Daubrick.h"

#include "ChangeProjectAction.h"
#include "DialogView.h"
#include "FileDialogs.h"
#include "ImageCanvas.h"
#include "ImageImport.h"
#include "ImageSurface.h"
#include "InfoWidget.h"
#include "LayerCommands.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "MessageDialog.h"
#include "NewProjectDialog.h"
#include "Project.h"
#include "ProjectFile.h"
#include "ScopedWaitCursor.h"
#include "SingleApplication.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMutexLocker>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {
// The settings key of a list of folders; openDialogFolder takes its first entry as the place to
// start.
const char *const keyRecentDirs = "RecentDirs";

} // namespace

// Finds the project by pointer identity, not by file name, and gives -1 when it is not in the
// list.
int Daubrick::projectIndex(Project *project) const
{
    for (int i = 0; i < m_openProjects.count(); ++i) {
        if (m_openProjects.get(i) == project)
            return i;
    }
    return -1;
}

// Registers a project and makes it current, then gives it an entry in the Window menu. A null
// project is ignored.
void Daubrick::addProject(Project *project)
{
    if (!project)
        return;
    m_openProjects.append(project);
    setProject(project);
    auto *action = new ChangeProjectAction(project, this);
    m_form->menuWindow->addAction(action);
    m_projectActionGroup->addAction(action);
    action->setChecked(true);
    // An action still recorded under this pointer is replaced. It must leave
    // m_filterEditDisabledActions before it is deleted, or that list would keep a dangling
    // pointer.
    if (QAction *old = m_projectActions.value(project)) {
        m_projectActionGroup->removeAction(old);
        m_filterEditDisabledActions.removeAll(old);
        delete old;
    }
    m_projectActions.insert(project, action);
    m_filterEditDisabledActions.append(action);
    // A project can be added while a filter is being edited. The other listed actions are disabled
    // by then, so the new one has to be brought in line here.
    if (isEditingAFilter())
        action->setEnabled(false);
}

// Switches in a fixed order: end gestures, detach the old project, swap m_project, attach the new
// one, then tell the interface. Null means that no project is current and brings up the welcome
// screen.
void Daubrick::setProject(Project *project)
{
    if (project == m_project)
        return;
    // Runs while m_project is still the old project, so that an unfinished gesture ends on the
    // project it began on.
    finishGestures();
    // The status line spoke of the project before (a save, an undo); the
    // tool, activated below, may put up a hint of its own.
    showStatusTip(QString(), false);
    // The tool stays the tool across the switch: what the old project's tool
    // asks for as it is deactivated is dropped, and what it asks for as it is
    // activated on the new project follows the switch.
    const bool wasChangingTool = std::exchange(m_changingTool, true);
    // The tool is taken away before the project goes inactive. After the disconnect, a change in a
    // background project's undo state no longer reaches this window's handler.
    if (Project *old = m_project) {
        old->setTool(nullptr);
        old->setIsActive(false);
        disconnect(old, &Project::undoCleanStateChanged, this, &Daubrick::onUndoCleanStateChanged);
    }
    // Set between detaching and attaching, so code run by setTool below already sees the new
    // project as current.
    m_project = project;
    if (project) {
        project->setIsActive(true);
        // Raised only around setTool, which lets a tool change asked for during activation be told
        // from one asked for during deactivation.
        m_activatingTool = true;
        project->setTool(m_currentTool);
        m_activatingTool = false;
        connect(project, &Project::undoCleanStateChanged, this, &Daubrick::onUndoCleanStateChanged);
        // The signal reports only later changes, so the present state is passed on by hand once.
        onUndoCleanStateChanged(project->isClean());
        showWelcomeScreen(false);
    } else {
        setWindowTitle(QStringLiteral("Daubrick"));
        updateRecentFilesMenu();
        showWelcomeScreen(true);
    }
    if (MainView *view = mainView())
        view->rootContext()->setContextProperty(QStringLiteral("project"), project);
    m_changingTool = wasChangingTool;
    updateActions();
    emit projectChanged();
    // Only the outermost change carries out a postponed tool switch. The slot is emptied before
    // setTool runs, so the request cannot be served twice.
    if (!wasChangingTool) {
        Tool *next = std::exchange(m_toolAfterChange, nullptr);
        if (next && next != m_currentTool)
            setTool(next);
    }
}

void Daubrick::selectProject(int idx)
{
    // Also protects the clamp below, whose upper bound would be -1 for an empty list.
    if (m_openProjects.isEmpty()) {
        setProject(nullptr);
        return;
    }
    // Out-of-range indices go to the nearest end: with three projects, 7 becomes 2 and -1 becomes
    // 0.
    idx = std::clamp(idx, 0, m_openProjects.count() - 1);
    auto *project = qobject_cast<Project *>(m_openProjects.get(idx));
    // Goes through the project's menu action so that the Window menu's check mark moves along with
    // the switch; setProject is called directly only when there is no action.
    if (QAction *action = m_projectActions.value(project))
        action->activate(QAction::Trigger);
    else
        setProject(project);
}

void Daubrick::selectNextProject()
{
    if (!m_project)
        return;
    const int i = projectIndex(m_project);
    // Wraps round: with three projects, index 2 gives 3 % 3 = 0.
    selectProject((i + 1) % m_openProjects.count());
}

void Daubrick::selectPrevProject()
{
    if (!m_project)
        return;
    int i = projectIndex(m_project);
    // Index 0, and -1 for a project not in the list, become the count, so the step back lands on
    // the last project.
    if (i <= 0)
        i = m_openProjects.count();
    selectProject(i - 1);
}

// The order of the last two entries matters: the filter for every readable image, then All Files.
// chooseFilesToOpen relies on it to preselect the former.
QStringList Daubrick::openFilters(bool withProjects)
{
    QStringList filters;
    if (withProjects)
        filters << tr("Daubrick (*.dkw)");
    filters << tr("BMP (*.bmp)") << tr("DDS (*.dds)") << tr("GIF (*.gif)") << tr("ICO (*.ico)")
            << tr("JPEG (*.jpg *.jpeg *.jpe)") << tr("JPEG-2000 (*.jp2 *.j2k)") << tr("PNG (*.png)")
            << tr("PPM (*.ppm)") << tr("Targa (*.tga)") << tr("TIFF (*.tif *.tiff)")
            << tr("Camera Raw (*.bay *.cr2 *.crw *.dc2 *.dcr *.dng *.drf *.dsc *.erf *.k25 *.kdc *.mdc *.mrw "
                  "*.nef *.nrw *.orf *.pef *.ptx *.pxn *.raf *.raw *.sr2 *.srf)");
    if (withProjects)
        filters << tr("All Image Files (*.dkw *.jpg *.jpeg *.jpe *.png *.tif *.tiff *.tga *.bmp *.dds *.gif *.ico "
                      "*.jp2 *.jpk *.ppm *.bay *.cr2 *.crw *.dc2 *.dcr *.dng *.drf *.dsc *.erf *.k25 *.kdc *.mdc "
                      "*.mrw *.nef *.nrw *.orf *.pef *.ptx *.pxn *.raf *.raw *.sr2 *.srf)");
    else
        filters << tr("All Image Files (*.jpg *.jpeg *.jpe *.png *.tif *.tiff *.tga *.bmp *.dds *.gif *.ico *.jp2 "
                      "*.jpk *.ppm *.bay *.cr2 *.crw *.dc2 *.dcr *.dng *.drf *.dsc *.erf *.k25 *.kdc *.mdc *.mrw "
                      "*.nef *.nrw *.orf *.pef *.ptx *.pxn *.raf *.raw *.sr2 *.srf)");
    filters << tr("All Files (*.*)");
    return filters;
}

namespace {
QString openDialogFolder()
{
    const QStringList dirs = QSettings().value(QLatin1String(keyRecentDirs)).toStringList();
    return dirs.isEmpty() ? QDir::homePath() : dirs.first();
}

// The files the user picks in an Open dialog, in the folder last opened from,
// with the filter of every readable file selected.
QStringList chooseFilesToOpen(QWidget *parent, const QString &caption, bool withProjects)
{
    const QStringList filters = Daubrick::openFilters(withProjects);
    FileDialogs::Request request;
    request.parent = parent;
    request.caption = caption;
    request.folder = openDialogFolder();
    request.filters = filters.join(QStringLiteral(";;"));
    // The last entry but one is the image filter. With projects the list has 14 entries and this
    // is index 12; without them it has 13 and this is index 11.
    request.selectedFilter = filters.at(filters.size() - 2);
    return FileDialogs::openFileNames(request);
}
} // namespace

void Daubrick::onOpenProject()
{
    // Each file is opened on its own, so one that fails shows its message and the rest are still
    // tried.
    for (const QString &path : chooseFilesToOpen(this, tr("Open Project"), true))
        openProject(path);
}

void Daubrick::onOpenImageOntoLayer()
{
    for (const QString &path : chooseFilesToOpen(this, tr("Open Image"), false))
        openImageOntoLayer(path);
}

qint64 Daubrick::memoryInUse() const
{
    return ImageSurfaceBase::allocatedBytes64();
}

void Daubrick::showOpenError(const QString &title, const QString &text)
{
    MessageDialog::showMessageIcon(title, text, true);
}

Project *Daubrick::projectFromImageFile(const QString &path, const QString &decoder)
{
    return Project::fromImageFile(path, nullptr, decoder);
}

// Returns true when the file is worth handing to a reader, and false after it has told the user
// why not. Callers therefore stop without a message of their own.
bool Daubrick::reportUnreadable(const QString &path)
{
    // Whatever else exists there (a folder, say) is for the reader to turn
    // down.
    const QFileInfo info(path);
    const bool missing = !info.exists();
    // A regular file is opened for reading as a test; the temporary QFile closes it again at the
    // end of the condition.
    if (!missing && (!info.isFile() || QFile(path).open(QIODevice::ReadOnly)))
        return true;
    // Both values go into a single arg call, so a path that itself contains "%2" is not expanded.
    showOpenError(tr("Error Loading Image"), tr("Error: Could not load image\n%1\n%2")
                                                 .arg(path.toHtmlEscaped(),
                                                      missing ? tr("File not found") : tr("Permission denied")));
    return false;
}

// Returns the project now showing the file, or null after an error message. A file that is already
// open is selected and not loaded again, which is why this search comes before the memory check.
Project *Daubrick::openProject(const QString &filename, const QString &decoder)
{
    const QString path = QFileInfo(filename).absoluteFilePath();
    for (int i = 0; i < m_openProjects.count(); ++i) {
        auto *open = qobject_cast<Project *>(m_openProjects.get(i));
        if (open && open->filename() == path) {
            selectProject(i);
            return open;
        }
    }
    // Names in a message are shown as rich text.
    const QString shownPath = path.toHtmlEscaped();
    if (memoryInUse() > openMemoryLimit) {
        showOpenError(tr("Out Of Memory"), tr("Error: Not enough memory to load image\n%1").arg(shownPath));
        return nullptr;
    }
    const QFileInfo info(path);
    if (!reportUnreadable(path))
        return nullptr;

    Project *project = nullptr;
    if (info.suffix() == QLatin1String("dkw")) {
        showStatusTip(tr("Loading Project %1").arg(info.fileName()), false);
        {
            ScopedWaitCursor wait;
            // Whatever the loader may have stored is discarded on failure, so both branches report
            // through the one null test below.
            if (loadProjectFile(path, &project) != ProjectFileOk)
                project = nullptr;
        }
        // The load is over, whatever came of it.
        showStatusTip(QString(), false);
    } else {
        ScopedWaitCursor wait;
        project = projectFromImageFile(path, decoder);
    }
    if (!project) {
        showOpenError(tr("Error Loading Image"), tr("Error: Could not load image\n%1").arg(shownPath));
        return nullptr;
    }

    SaveSettings settings;
    settings.format = formatFromSuffix(info.suffix());
    settings.quality = 80;
    settings.compress = true;
    settings.storeAlpha = true;
    // Done before addProject, so the project already has its path and format when it becomes
    // current. The path is also what the search at the top compares.
    project->setSaved(path, settings, true);
    addProject(project);
    onUndoCleanStateChanged(true);
    {
        QMutexLocker locker(&project->projectMutex);
        // The undo stack is changed under the project's mutex, and the state just after loading
        // becomes the one counted as saved.
        project->undoStack.setClean();
    }
    addRecentFile(project);
    addRecentDir(info.absolutePath());
    return project;
}

void Daubrick::openImageOntoLayer(const QString &filename, const QString &decoder)
{
    if (!m_project)
        return;
    const QString path = QFileInfo(filename).absoluteFilePath();
    const QString shownPath = path.toHtmlEscaped();
    if (memoryInUse() > openMemoryLimit) {
        showOpenError(tr("Out Of Memory"), tr("Error: Not enough memory to load image\n%1").arg(shownPath));
        return;
    }
    const QFileInfo info(path);
    if (!reportUnreadable(path))
        return;
    FIBITMAP *bitmap = nullptr;
    {
        ScopedWaitCursor wait;
        bitmap = loadImageFile(path, nullptr, decoder);
    }
    if (!bitmap) {
        showOpenError(tr("Error Loading Image"), tr("Error: Could not load image\n%1").arg(shownPath));
        return;
    }
    // baseName stops at the first dot, so "beach.v2.png" passes "beach".
    executeCommand(new OpenOntoNewLayerCommand(bitmap, info.baseName()), nullptr);
    addRecentDir(info.absolutePath());
}

void Daubrick::onNewProject()
{
    NewProjectController controller;
    if (DialogView::runController(this, &controller) != DialogView::Accept)
        return;
    const QSize size = controller.createdSize();
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int can hold.
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 inUse = memoryInUse();
    Project *project = nullptr;
    // Above newProjectMemoryLimit nothing is created. Within it, use above openMemoryLimit still
    // admits an image of at most largeNewImagePixels. A refusal leaves project null and shares the
    // message below with a failed createProject.
    if (inUse <= newProjectMemoryLimit && (inUse <= openMemoryLimit || pixels <= largeNewImagePixels))
        project = controller.createProject();
    if (!project) {
        MessageDialog::showMessageIcon(tr("Out Of Memory"), tr("Error: Not enough memory for image"), true);
        return;
    }
    addProject(project);
}

void Daubrick::onAppMsgRecieved(const QString &msg)
{
    const QStringList paths = splitHandOverText(msg);
    for (const QString &path : paths)
        openProject(path);
    // Counts all open projects and not just those in the message, so the chooser can appear even
    // if the message held no path.
    if (m_openProjects.count() > 1)
        showProjectChooser();
    raise();
    activateWindow();
}

void Daubrick::showProjectChooser()
{
    // The view gets keyboard focus first, so that keys reach the chooser, which is part of the QML
    // scene.
    if (MainView *view = mainView())
        view->setFocus(Qt::OtherFocusReason);
    callRootFunction("showProjectChooser");
}

void Daubrick::showWelcomeScreen(bool show)
{
    callRootFunction(show ? "showWelcomeScreen" : "hideWelcomeScreen");
}

QUrl Daubrick::mainQmlUrl() const
{
    return qmlUrl(QStringLiteral("Qml/Main.qml"));
}

void Daubrick::onReloadQML()
{
    MainView *view = mainView();
    // Without this the engine would reuse its compiled components, and edited QML files would not
    // show.
    view->engine()->clearComponentCache();
    view->setSource(mainQmlUrl());
    // setSource destroys the old root item and the canvas in it, so the pointer is cleared before
    // the new canvas is looked up. It stays null if the new QML fails to load.
    m_canvas = nullptr;
    if (QQuickItem *root = view->rootObject())
        m_canvas = root->findChild<ImageCanvas *>(QStringLiteral("imageCanvas"));
    if (m_canvas) {
        m_canvas->setTabletState(view->tabletState());
        // A reloaded interface has a new canvas, which takes the current tool.
        m_canvas->setTool(m_currentTool);
    }
    // Called even when the canvas is null, so the info widget does not go on using the destroyed
    // one.
    m_infoWidget->setCanvas(m_canvas);
}
