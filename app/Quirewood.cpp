/*
 * Runs a main window that holds one project at a time and shows it through a QML scene. The scene
 * reaches C++ through the context properties app, view and project, and setProject keeps the last
 * of these current. Edits become commands that pass through executeCommand, which pauses the
 * current tool around them. A filter lives from executeFilter to completeFilter, and closing its
 * project ends it first.
 */
#include "Quirewood.h"

#include "Command.h"
#include "Daubrick.h"
#include "DialogView.h"
#include "FileDialogs.h"
#include "Filter.h"
#include "FilterCompute.h"
#include "FilterRegistry.h"
#include "ImageCanvas.h"
#include "Layer.h"
#include "MainView.h"
#include "MessageDialog.h"
#include "NullTool.h"
#include "Project.h"
#include "PropertyCommand.h"
#include "SaveSettings.h"
#include "ScopedWaitCursor.h"
#include "Tool.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMutexLocker>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

Quirewood::Quirewood()
    : MainWindow(nullptr)
{
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("WindowGeometry")).toByteArray());
    // The version number 0 must match the one given to saveState in quitApplication, or Qt refuses
    // the saved state.
    restoreState(settings.value(QStringLiteral("WindowState")).toByteArray(), 0);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMinimumSize(800, 600);

    m_view = new MainView(this);
    setCentralWidget(m_view);
    QQmlContext *context = m_view->rootContext();
    context->setContextProperty(QStringLiteral("app"), this);
    context->setContextProperty(QStringLiteral("view"), m_view);
    // The names are set before the source is loaded, since bindings are evaluated during loading.
    // A null project still defines the name, so a binding finds null and not an unknown
    // identifier.
    context->setContextProperty(QStringLiteral("project"), static_cast<QObject *>(nullptr));

    m_view->engine()->clearComponentCache();
    m_view->setSource(qmlSource());
    // There is no root object when the QML failed to load, so the canvas is looked up only if
    // there is one.
    if (QQuickItem *root = m_view->rootObject())
        m_canvas = root->findChild<ImageCanvas *>(QStringLiteral("imageCanvas"));
    if (m_canvas) {
        m_canvas->setTabletState(m_view->tabletState());
        m_canvas->setTool(NullTool::instance());
    }
}

Quirewood::~Quirewood()
{
    // The QML binds to the project; it goes first.
    m_canvas = nullptr;
    delete m_view;
    // closeProject below calls setProject, which uses the view whenever this pointer is set, so it
    // must be null by then.
    m_view = nullptr;
    delete m_propertyCommand;
    m_propertyCommand = nullptr;
    closeProject(m_project);
}

QUrl Quirewood::qmlSource()
{
    return qmlUrl(QStringLiteral("Qml/Quirewood/Quirewood.qml"));
}

// Switches the window and the QML to another project, or to none with null. The project shown
// before is not deleted; that is left to the caller, after this call.
void Quirewood::setProject(Project *project)
{
    m_project = project;
    if (project) {
        project->setIsActive(true);
        project->setTool(m_currentTool);
    } else {
        setWindowTitle(QStringLiteral("Daubrick"));
    }
    if (m_view)
        m_view->rootContext()->setContextProperty(QStringLiteral("project"), project);
    emit projectChanged();
}

void Quirewood::showStatusTip(const QString &tip, bool isError)
{
    QQuickItem *root = m_view ? m_view->rootObject() : nullptr;
    // QML functions with untyped parameters take QVariant arguments, so both values are wrapped to
    // match the signature.
    if (root)
        QMetaObject::invokeMethod(root, "showStatusTip", Q_ARG(QVariant, QVariant(tip)),
                                  Q_ARG(QVariant, QVariant(isError)));
}

void Quirewood::showStatusTip(const QString &tip)
{
    showStatusTip(tip, false);
}

// Takes ownership of the command. The current tool is deactivated before the command changes the
// project and activated again after it, except when that tool sent the command itself and must not
// be interrupted.
void Quirewood::executeCommand(Command *command, Tool *sender)
{
    if (!command)
        return;
    if (m_view)
        m_view->setColourDropping(false);
    if (m_currentTool && m_currentTool != sender && m_project)
        m_currentTool->deactivate(m_project);
    const bool stillOurs = Command::executeOn(command, m_project);
    if (m_currentTool && m_currentTool != sender && m_project)
        m_currentTool->activate(m_project);
    // A true result from executeOn means the command was not taken over, so it is deleted here.
    if (stillOurs)
        delete command;
}

void Quirewood::setWithUndo(const QString &name, QObject *target, const QString &property, const QVariant &value)
{
    if (!m_project)
        return;
    // An edit still in progress is finished first, so that the two commands run in the order they
    // were made.
    if (m_propertyCommand)
        endCommand();
    auto *command = new PropertyCommand(target, property);
    command->setName(name);
    command->setValue(value);
    // Keeps this change from merging with the previous undo step.
    m_project->undoStack.breakMerge();
    executeCommand(command, nullptr);
}

void Quirewood::setNoUndo(QObject *target, const QString &property, const QVariant &value)
{
    if (!target)
        return;
    // The byte array is kept in a variable because constData points into it for the whole of the
    // next statement.
    const QByteArray name = property.toLatin1();
    target->setProperty(name.constData(), PropertyCommand::convertedValue(target->property(name.constData()), value));
}

// Opens an edit that collects values from setUndoCommand until endCommand runs it or cancelCommand
// drops it. While one is open, another start is ignored.
void Quirewood::startCommand(const QString &name, QObject *target, const QString &property)
{
    if (!m_project || m_propertyCommand)
        return;
    m_project->undoStack.breakMerge();
    m_propertyCommand = new PropertyCommand(target, property);
    m_propertyCommand->setName(name);
}

void Quirewood::setUndoCommand(QObject *, const QString &property, const QVariant &value)
{
    // Only the property name is matched, not the target: after a start on "opacity", a value sent
    // for "visible" is dropped. Each matching value goes to the same command, so a long drag ends
    // as one command.
    if (m_project && m_propertyCommand && m_propertyCommand->propertyName() == property)
        m_propertyCommand->setValue(value);
}

void Quirewood::endCommand()
{
    if (!m_project || !m_propertyCommand)
        return;
    PropertyCommand *command = m_propertyCommand;
    // Cleared before the command is run, because executeCommand takes it over and may delete it; a
    // pointer left here could be deleted a second time.
    m_propertyCommand = nullptr;
    executeCommand(command, nullptr);
}

void Quirewood::cancelCommand()
{
    delete m_propertyCommand;
    m_propertyCommand = nullptr;
}

void Quirewood::openProject(const QString &filename)
{
    const QString path = QFileInfo(filename).absoluteFilePath();
    // Stops before anything has changed, so the current project stays open.
    if (!Daubrick::reportUnreadable(path))
        return;
    Project *project = nullptr;
    {
        // The inner block ends the wait cursor before an error message can appear.
        ScopedWaitCursor wait;
        project = Daubrick::projectFromImageFile(path);
    }
    if (!project) {
        MessageDialog::showMessageIcon(tr("Error Loading Image"),
                                       tr("Error: Could not load image\n%1").arg(path.toHtmlEscaped()), true);
        return;
    }
    SaveSettings settings;
    settings.format = formatFromSuffix(QFileInfo(path).suffix());
    settings.quality = 80;
    settings.compress = true;
    settings.storeAlpha = true;
    project->setSaved(path, settings, true);
    // A project opened over another one replaces it.
    Project *previous = m_project;
    // The window and QML move to the new project before the old one is deleted, so that they are
    // not left bound to a deleted object.
    setProject(project);
    if (previous != project)
        delete previous;
    // The undo stack is marked clean under the project's mutex, which is held until the method
    // returns.
    QMutexLocker locker(&project->projectMutex);
    project->undoStack.setClean();
}

void Quirewood::onOpenProject()
{
    onCloseProject();
    const QStringList dirs = QSettings().value(QStringLiteral("RecentDirs")).toStringList();
    const QString allImages = tr("All Image Files (*.dkw *.jpg *.jpeg *.jpe *.png *.tif *.tiff *.tga *.bmp *.gif "
                                 "*.ico *.jp2 *.jpk *.ppm)");
    FileDialogs::Request request;
    request.parent = this;
    request.caption = tr("Open Image");
    // Starts in the first of the recent folders, or in the home folder when none is stored.
    request.folder = dirs.isEmpty() ? QDir::homePath() : dirs.first();
    request.filters = QStringList({tr("BMP (*.bmp)"), tr("GIF (*.gif)"), tr("ICO (*.ico)"),
                                   tr("JPEG (*.jpg *.jpeg *.jpe)"), tr("JPEG-2000 (*.jp2 *.j2k)"), tr("PNG (*.png)"),
                                   tr("PPM (*.ppm)"), tr("Targa (*.tga)"), tr("TIFF (*.tif *.tiff)"), allImages,
                                   tr("All Files (*.*)")})
                          .join(QStringLiteral(";;"));
    request.selectedFilter = allImages;
    const QStringList chosen = FileDialogs::openFileNames(request);
    // The dialog returns a list, but this window holds one project, so only the first name is
    // opened.
    if (!chosen.isEmpty())
        openProject(chosen.first());
}

void Quirewood::onSaveProjectAs()
{
}

bool Quirewood::saveProjectAs(Project *)
{
    return false;
}

void Quirewood::onCloseProject()
{
    closeProject(m_project);
}

// Deletes the project and leaves the window without one; null is accepted. An open filter has to
// be ended while m_project is still set, because completeFilter returns early without it.
bool Quirewood::closeProject(Project *project)
{
    // A filter still open on it reads its layers.
    if (project && m_filterCompute && m_filterCompute->project() == project)
        onFilterRejected();
    setProject(nullptr);
    delete project;
    return true;
}

bool Quirewood::quitApplication()
{
    onCloseProject();
    QSettings settings;
    // Stored under the keys the constructor reads, and before the window is hidden.
    settings.setValue(QStringLiteral("WindowGeometry"), saveGeometry());
    settings.setValue(QStringLiteral("WindowState"), saveState(0));
    // A missing count reads as 0, so the first quit stores 1.
    settings.setValue(QStringLiteral("runCount"), settings.value(QStringLiteral("runCount"), 0).toInt() + 1);
    settings.setValue(QStringLiteral("lastLaunch"), QDate::currentDate());
    hide();
    QCoreApplication::quit();
    return true;
}

// Starts a filter on the first layer. One filter runs at a time: a call made while another is
// open, or with no project, does nothing.
void Quirewood::executeFilter(const QString &className)
{
    if (m_filterCompute || m_activeFilter || !m_project)
        return;
    Filter *filter = createFilter(className);
    if (!filter)
        return;
    Layer *layer = m_project->layers.isEmpty() ? nullptr : m_project->layers.first();
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    // Nothing to work on: the filter is not kept.
    if (!surface) {
        destroyFilter(filter);
        return;
    }
    m_activeFilter = filter;
    emit activeFilterChanged();
    emit isEditingAFilterChanged();
    m_filterCompute = new FilterCompute(filter, surface, m_project);
    filter->setTarget(m_project, surface);
    // A filter without canvas controls has nothing to ask the user and is completed at once.
    // Otherwise it stays open until onFilterAccepted or onFilterRejected.
    if (filter->canvasControls().isEmpty()) {
        completeFilter();
        return;
    }
    m_project->setActiveFilter(filter);
    filter->setShowPreview(true);
}

void Quirewood::onFilterAccepted()
{
    completeFilter();
}

void Quirewood::onFilterRejected()
{
    // Rejecting takes the same way out as accepting, with abort called before finish.
    if (m_filterCompute)
        m_filterCompute->abort();
    completeFilter();
}

// Ends the open filter and needs the filter, the project and the compute object all set. The
// compute object was built on the filter, so it is finished and deleted before the filter is
// destroyed. The members are null before the signals go out, so listeners see that no filter is
// active.
void Quirewood::completeFilter()
{
    if (!m_activeFilter || !m_project || !m_filterCompute)
        return;
    m_filterCompute->finish();
    m_project->setActiveFilter(nullptr);
    delete m_filterCompute;
    m_filterCompute = nullptr;
    destroyFilter(m_activeFilter);
    m_activeFilter = nullptr;
    emit activeFilterChanged();
    emit isEditingAFilterChanged();
}

bool Quirewood::event(QEvent *event)
{
    // Qt sends this event before it tries shortcuts; accepting it makes the key an ordinary key
    // press, so the canvas gets keys ahead of the menus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key the canvas took is remembered. The next override for the same key skips the canvas
        // and falls through to the reset below, as does every event not consumed here.
        if (key->key() != m_offeredKey && m_canvas && m_canvas->handleKeyPress(key)) {
            m_offeredKey = key->key();
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        if (m_canvas && m_canvas->handleKeyRelease(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    m_offeredKey = -1;
    return QMainWindow::event(event);
}

void Quirewood::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Resizing the window changes what the canvas shows, so the project is told the visible area,
    // pan and zoom again.
    if (m_project && m_canvas)
        m_project->setView(m_canvas->visibleCanvasRect(), QPointF(m_canvas->panX(), m_canvas->panY()),
                           m_canvas->zoom());
}

void Quirewood::closeEvent(QCloseEvent *event)
{
    // A false result would keep the window open.
    if (!quitApplication())
        event->ignore();
}

void Quirewood::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

void Quirewood::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends the later move and drop events only for a drag accepted here, so other kinds of
    // data end at this point.
    if (event->mimeData()->hasImage() || event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Quirewood::dragMoveEvent(QDragMoveEvent *event)
{
    event->accept();
}

void Quirewood::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void Quirewood::dropEvent(QDropEvent *event)
{
    // This window opens nothing that is dropped on it.
    event->accept();
}
