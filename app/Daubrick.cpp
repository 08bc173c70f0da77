/*
 * Runs the main window: builds its form, menus and QML view, switches menu entries to suit the
 * project, and offers key presses to the canvas before the shortcuts. The static tables tie form
 * actions to slots; setupActions() feeds them through connectAction(), which also files each
 * action in the lists that updateActions() and the filter editing methods switch. The
 * constructor's order matters, because the QML and m_canvas have to be ready before the actions
 * are connected. Window layout and run data go to the settings in quitApplication(), which the
 * close event also passes through.
 */
#include "Daubrick.h"

#include "Command.h"
#include "Filter.h"
#include "FilterAction.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "InfoWidget.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "Project.h"
#include "PropertyCommand.h"
#include "ScopedWaitCursor.h"
#include "TimeZone.h"
#include "Tool.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace {
const char *const keyWindowGeometry = "WindowGeometry";
const char *const keyWindowState = "WindowState";
const char *const keyUiScale = "UIScale";

// An action of the form, the slot it runs (null until its operation is
// built) and whether it is dead while a filter is edited. Every slot named
// here must exist: connectAction checks each connection.
struct FormActionSlot
{
    // A member pointer, because the tables are built before any form exists; m_form->*entry.action
    // picks the real action at run time.
    QAction *Ui_MainWindow::*action;
    const char *slot;
    bool disableWhileEditing;
};

// clang-format off
const FormActionSlot fileActionSlots[] = {
    {&Ui_MainWindow::actionNew_Project, SLOT(onNewProject()), true},
    {&Ui_MainWindow::actionOpen_Project, SLOT(onOpenProject()), true},
    {&Ui_MainWindow::actionOpen_Onto_Layer, SLOT(onOpenImageOntoLayer()), true},
    {&Ui_MainWindow::actionClose, SLOT(onCloseProject()), true},
    {&Ui_MainWindow::actionClose_All, SLOT(onCloseAll()), true},
    {&Ui_MainWindow::actionSave_Project, SLOT(onSaveProject()), true},
    {&Ui_MainWindow::actionSave_Project_As, SLOT(onSaveProjectAs()), true},
    {&Ui_MainWindow::actionPrint, SLOT(onPrint()), true},
    {&Ui_MainWindow::actionPreferences, SLOT(onShowPreferences()), true},
    {&Ui_MainWindow::actionExit, SLOT(close()), true},
};

const FormActionSlot editActionSlots[] = {
    {&Ui_MainWindow::actionUndo, SLOT(onUndo()), true},
    {&Ui_MainWindow::actionRedo, SLOT(onRedo()), true},
    {&Ui_MainWindow::actionCut, SLOT(onCut()), true},
    {&Ui_MainWindow::actionCopy, SLOT(onCopy()), true},
    {&Ui_MainWindow::actionPaste, SLOT(onPaste()), true},
    {&Ui_MainWindow::actionCopy_Merged, SLOT(onCopyMerged()), true},
    {&Ui_MainWindow::actionClear_Selection, SLOT(onClearSelection()), true},
    {&Ui_MainWindow::actionRotateScale, SLOT(onTransformRotateScale()), true},
    {&Ui_MainWindow::actionPerspective, SLOT(onPerspectiveTransform()), true},
    {&Ui_MainWindow::actionSkew, SLOT(onSkewTransform()), true},
    {&Ui_MainWindow::actionFree_Transform, SLOT(onFreeTransform()), true},
    {&Ui_MainWindow::actionRotate_90, SLOT(onRotateSelection90()), true},
    {&Ui_MainWindow::actionRotate_180, SLOT(onRotateSelection180()), true},
    {&Ui_MainWindow::actionRotate_270, SLOT(onRotateSelection270()), true},
    {&Ui_MainWindow::actionFlip_Horizontal, SLOT(onFlipSelectionHorizontal()), true},
    {&Ui_MainWindow::actionFlip_Vertical, SLOT(onFlipSelectionVertical()), true},
    {&Ui_MainWindow::actionResize_Image, SLOT(onResizeImage()), true},
    {&Ui_MainWindow::actionResize_Canvas, SLOT(onResizeCanvas()), true},
    {&Ui_MainWindow::actionCrop_to_Selection, SLOT(onCropToSelection()), true},
    {&Ui_MainWindow::actionRotate_Canvas_90, SLOT(onRotateCanvas90()), true},
    {&Ui_MainWindow::actionRotate_Canvas_180, SLOT(onRotateCanvas180()), true},
    {&Ui_MainWindow::actionRotate_Canvas_270, SLOT(onRotateCanvas270()), true},
    {&Ui_MainWindow::actionFlip_Canvas_Horizontal, SLOT(onFlipCanvasHorizontal()), true},
    {&Ui_MainWindow::actionFlip_Canvas_Vertical, SLOT(onFlipCanvasVertical()), true},
    {&Ui_MainWindow::actionNew_Layer, SLOT(onNewLayer()), true},
    {&Ui_MainWindow::actionNew_Layer_From_Merged, SLOT(onNewLayerFromMerged()), true},
    {&Ui_MainWindow::actionDuplicate_Layer, SLOT(onDuplicateLayer()), true},
    {&Ui_MainWindow::actionDelete_Layer, SLOT(onDeleteLayer()), true},
    {&Ui_MainWindow::actionReveal_All, SLOT(onAddMaskShowAll()), true},
    {&Ui_MainWindow::actionHide_All, SLOT(onAddMaskHideAll()), true},
    {&Ui_MainWindow::actionReveal_Selection, SLOT(onAddMaskShowSelection()), true},
    {&Ui_MainWindow::actionHide_Selection, SLOT(onAddMaskHideSelection()), true},
    {&Ui_MainWindow::actionDelete_Mask, SLOT(onDeleteMask()), true},
    {&Ui_MainWindow::actionApply_Mask, SLOT(onApplyMask()), true},
    {&Ui_MainWindow::actionMerge_Down, SLOT(onMergeDown()), true},
    {&Ui_MainWindow::actionMerge_All_Layers, SLOT(onFlatten()), true},
};

const FormActionSlot selectActionSlots[] = {
    {&Ui_MainWindow::actionSelect_All, SLOT(onSelectAll()), true},
    {&Ui_MainWindow::actionSelect_None, SLOT(onSelectNone()), true},
};

// The grid, panel and full screen entries stay usable while a filter is edited. Layers and
// Navigator have no slot here because setupActions() connects them through toggled instead of
// triggered.
const FormActionSlot viewActionSlots[] = {
    {&Ui_MainWindow::actionShow_Grid, SLOT(onToggleShowGrid()), false},
    {&Ui_MainWindow::actionSnap_To_Grid, SLOT(onToggleSnapToGrid()), false},
    {&Ui_MainWindow::actionGrid_Options, SLOT(onGridOptions()), false},
    {&Ui_MainWindow::actionLayers, nullptr, false},
    {&Ui_MainWindow::actionNavigator, nullptr, false},
    {&Ui_MainWindow::actionFullscreen, SLOT(onFullscreenToggled()), false},
    {&Ui_MainWindow::actionNext_Project, SLOT(selectNextProject()), true},
    {&Ui_MainWindow::actionPrev_Project, SLOT(selectPrevProject()), true},
    {&Ui_MainWindow::actionSelect_Project, SLOT(showProjectChooser()), true},
    {&Ui_MainWindow::actionContents, SLOT(onHelpContents()), true},
    {&Ui_MainWindow::actionTutorials, SLOT(onHelpTutorials()), true},
    {&Ui_MainWindow::actionAbout_Daubrick, SLOT(onShowAboutBox()), true},
    {&Ui_MainWindow::actionVisit_Website, SLOT(onVisitWebsite()), true},
};

// The canvas element's zoom functions (declared in Main.qml).
const struct
{
    QAction *Ui_MainWindow::*action;
    // Without the SLOT() prefix, so that the same text serves for the method lookup and, with a
    // "1" in front, for the connection.
    const char *function;
} zoomActionFunctions[] = {
    {&Ui_MainWindow::actionZoom_In, "zoomIn()"},
    {&Ui_MainWindow::actionZoom_Out, "zoomOut()"},
    {&Ui_MainWindow::actionZoom_Fit, "zoomFit()"},
    {&Ui_MainWindow::actionZoomActualPixels, "zoomActualPixels()"},
};
// clang-format on

} // namespace

Daubrick *createMainWindow(int argc, char **argv)
{
    auto *window = new Daubrick(argc, argv);
    appWindow = window;
    return window;
}

Daubrick::Daubrick(int argc, char **argv)
    : MainWindow(nullptr)
    , m_form(new Ui_MainWindow)
    , m_projectActionGroup(new QActionGroup(this))
{
    // Before the QML engine starts its loader thread; main() has done it
    // already, a window made without main() (as the tests make them) has not.
    settleTimeZone();
    // Set here already, because createMainWindow() can set it only once the constructor has
    // returned, and code called further down may reach for the window through it.
    appWindow = this;
    m_form->setupUi(this);

    QSettings settings;
    // Geometry and state are stored together, so one key stands for both. Restoring comes after
    // setupUi() because restoreState() can only place toolbars and docks that exist. A first start
    // has neither key and opens maximised.
    if (settings.contains(QLatin1String(keyWindowGeometry))) {
        restoreGeometry(settings.value(QLatin1String(keyWindowGeometry)).toByteArray());
        restoreState(settings.value(QLatin1String(keyWindowState)).toByteArray(), 0);
    } else {
        setWindowState(windowState() | Qt::WindowMaximized);
    }

    m_projectActionGroup->setExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);

    // Floats over the main view where the navigator's QML places it.
    m_infoWidget = new InfoWidget(this);
    m_infoWidget->hide();

    // The names are defined before onReloadQML() so that the QML finds them when it is evaluated.
    // "project" starts as a null object rather than being left out, since an unknown name would be
    // a reference error in a binding.
    QQmlContext *context = m_form->mainView->rootContext();
    context->setContextProperty(QStringLiteral("app"), this);
    context->setContextProperty(QStringLiteral("view"), m_form->mainView);
    context->setContextProperty(QStringLiteral("project"), static_cast<QObject *>(nullptr));
    connect(m_form->mainView, &MainView::colourPicked, this, &Daubrick::onViewColourPicked);

    onReloadQML();
    loadBuiltInPresetPages();
    // Looks up the zoom functions on m_canvas, so it has to stay after onReloadQML().
    setupActions();
    m_form->mainView->installEventFilter(this);
    if (buildsToolSet)
        createTools();
    m_defaultSaveSettings.load();

    for (int i = 1; i < argc; ++i) {
        const QFileInfo file(QString::fromLatin1(argv[i]));
        // Arguments that name no existing file are skipped without a message. The rest are kept as
        // absolute paths until showEvent() opens them, so a later change of the working directory
        // does not matter.
        if (file.exists())
            m_commandLineFiles.append(file.absoluteFilePath());
    }

    // A stored scale wins over the guess from the screen height. setUiScale() uses the menu bar
    // and m_infoWidget, so both have to exist by this point.
    if (settings.contains(QLatin1String(keyUiScale))) {
        setUiScale(settings.value(QLatin1String(keyUiScale)).toFloat());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        setUiScale(scaleForScreenHeight(screen->geometry().height()));
    }
    requestVersionInfo();
}

Daubrick::~Daubrick()
{
    // An open filter dialog reads the projects and their layers.
    cancelFilterEditing();
    // The QML binds to the projects, tools and filters; Qt Quick may still
    // evaluate bindings while it is torn down, so it goes first.
    m_canvas = nullptr;
    delete m_form->mainView;
    m_form->mainView = nullptr;
    m_recentProjects.deleteAll();
    delete m_propertyCommand;
    m_propertyCommand = nullptr;
    delete m_compositeCommand;
    m_compositeCommand = nullptr;
    // Quitting has closed every project; a window taken down without quitting
    // still frees what it holds.
    if (m_project)
        m_project->setTool(nullptr);
    m_project = nullptr;
    // The pointers are copied out and the list is emptied before anything is deleted, so that
    // nothing watching the list can reach a freed project.
    const int open = m_openProjects.count();
    QList<QObject *> projects;
    for (int i = 0; i < open; ++i)
        projects << m_openProjects.get(i);
    m_openProjects.clear();
    qDeleteAll(projects);
    delete m_form;
    m_form = nullptr;
    // Tools go after the projects, since a project may refer to a tool through setTool().
    for (int i = 0; i < m_tools.count(); ++i)
        delete m_tools.get(i);
    m_tools.clear();
    if (m_arrowCursorOverridden)
        QGuiApplication::restoreOverrideCursor();
}

// The limits are strict: a height of 2160 gives 2, 1600 gives 1.5, and 1500 or 1080 gives 1.
float Daubrick::scaleForScreenHeight(int height)
{
    if (height > 2000)
        return 2.0f;
    if (height > 1500)
        return 1.5f;
    return 1.0f;
}

MainView *Daubrick::mainView() const
{
    // Null once the destructor has dropped the form, so callers have to check the result.
    return m_form ? m_form->mainView : nullptr;
}

ImageCanvas *Daubrick::imageCanvas() const
{
    return m_canvas.data();
}

void Daubrick::setupActions()
{
    for (const FormActionSlot &entry : fileActionSlots)
        connectAction(m_form->*entry.action, this, entry.slot, entry.disableWhileEditing);
    createRecentFileActions();
    for (QMenu *menu : {m_form->menuRecent, m_form->menuTransform, m_form->menuNew_Adjustment_Layer,
                        m_form->menuAdd_Mask})
        connect(menu, &QMenu::aboutToShow, this, &Daubrick::onShowActionTip);

    m_form->actionUndo->setShortcut(QKeySequence::Undo);
    m_form->actionRedo->setShortcuts(QKeySequence::Redo);
    m_form->actionResize_Image->setShortcut(QKeySequence(tr("Ctrl+Alt+I"), QKeySequence::PortableText));
    for (const FormActionSlot &entry : editActionSlots)
        connectAction(m_form->*entry.action, this, entry.slot, entry.disableWhileEditing);
    addAdjustmentLayerActions();
    for (const FormActionSlot &entry : selectActionSlots)
        connectAction(m_form->*entry.action, this, entry.slot, entry.disableWhileEditing);
    addFilterMenuActions();

    // Plus shares its key with the equals sign on many keyboards, so both are bound and Shift is
    // not needed.
    m_form->actionZoom_In->setShortcuts({QKeySequence(tr("Ctrl++"), QKeySequence::PortableText),
                                         QKeySequence(tr("Ctrl+="), QKeySequence::PortableText)});
    m_form->actionZoomActualPixels->setShortcuts({QKeySequence(tr("Ctrl+1"), QKeySequence::PortableText),
                                                  QKeySequence(tr("Ctrl+Alt+0"), QKeySequence::PortableText)});

    for (const auto &entry : zoomActionFunctions) {
        // indexOfMethod() gives -1 for a function the canvas lacks. The entry then gets a null
        // receiver and slot, which connectAction() accepts: it still shows tips and is still
        // enabled and disabled with the rest.
        const bool offered = m_canvas && m_canvas->metaObject()->indexOfMethod(entry.function) >= 0;
        // SLOT() yields a text with "1" in front, so "1zoomIn()" is what SLOT(zoomIn()) would
        // give. The array has to live until connectAction() returns, as only its pointer is
        // passed.
        const QByteArray slot = QByteArray("1") + entry.function;
        connectAction(m_form->*entry.action, offered ? m_canvas.data() : nullptr, offered ? slot.constData() : nullptr,
                      false);
    }
    m_form->actionPrev_Project->setShortcut(QKeySequence(tr("Ctrl+Shift+Tab"), QKeySequence::PortableText));
    for (const FormActionSlot &entry : viewActionSlots)
        connectAction(m_form->*entry.action, this, entry.slot, entry.disableWhileEditing);
    // The Layers entry shows and hides the panel, and its check mark follows
    // the panel however it was shown.
    m_form->actionLayers->setChecked(m_layersPanelVisible);
    // Mark and panel set each other, but the circle ends at once: setLayersPanelVisible() returns
    // on an unchanged value, and setChecked() emits toggled only on a change. The mark is set
    // before this connection so that the starting state triggers nothing.
    connect(m_form->actionLayers, &QAction::toggled, this, &Daubrick::setLayersPanelVisible);
    connect(this, &Daubrick::layersPanelVisibilityChanged, m_form->actionLayers,
            [this] { m_form->actionLayers->setChecked(m_layersPanelVisible); });
    m_form->actionNavigator->setChecked(m_navVisible);
    connect(m_form->actionNavigator, &QAction::toggled, this, &Daubrick::setNavVisible);
    connect(this, &Daubrick::navVisibilityChanged, m_form->actionNavigator,
            [this] { m_form->actionNavigator->setChecked(m_navVisible); });

    // The rest show their tips too.
    for (QAction *action : m_form->actions()) {
        if (!m_allActions.contains(action))
            connect(action, &QAction::hovered, this, &Daubrick::onShowActionTip);
    }

    // The list counts only while no project is open; during a filter edit an entry such as Open
    // Project is disabled all the same.
    m_alwaysEnabledActions = {m_form->actionOpen_Project, m_form->actionNew_Project, m_form->actionPreferences,
                              m_form->actionExit,         m_form->actionContents,    m_form->actionTutorials,
                              m_form->actionAbout_Daubrick, m_form->actionVisit_Website,
                              m_form->actionSend_Feedback, m_form->actionFullscreen};
    // The Recent submenu keeps its own rule: it opens while it lists a file.
    for (QMenu *menu : {m_form->menuTransform, m_form->menuNew_Adjustment_Layer, m_form->menuAdd_Mask,
                        m_form->menuBlur, m_form->menuPainterly, m_form->menuEnhance, m_form->menuPhoto,
                        m_form->menuLighting, m_form->menuDistort, m_form->menuGenerate, m_form->menuUtility})
        followEntries(menu);
    // Last, when the lists are complete and followEntries() is listening, so that the submenus
    // follow the state their entries get here.
    updateActions();
}

void Daubrick::followEntries(QMenu *submenu)
{
    // A submenu whose every entry is disabled is disabled too, so that it
    // does not look as if it offered something.
    const auto update = [submenu] {
        const QList<QAction *> entries = submenu->actions();
        submenu->setEnabled(std::any_of(entries.begin(), entries.end(), [](const QAction *entry) {
            return !entry->isSeparator() && entry->isVisible() && entry->isEnabled();
        }));
    };
    // Only entries present now are watched, so a submenu has to be filled before it is passed in.
    for (QAction *entry : submenu->actions())
        connect(entry, &QAction::enabledChanged, submenu, update);
    update();
}

// Registers a form action: connects its slot, if there is one, shows its tip on hover and files it
// in the lists that switch it. A null receiver or slot skips just the connection.
void Daubrick::connectAction(QAction *action, QObject *receiver, const char *slot, bool disableWhileEditing)
{
    if (receiver && slot) {
        // A slot renamed or gone would leave the entry doing nothing.
        const bool connected = bool(connect(action, SIGNAL(triggered()), receiver, slot));
        Q_ASSERT_X(connected, "Daubrick::connectAction", slot);
        Q_UNUSED(connected);
    }
    connect(action, &QAction::hovered, this, &Daubrick::onShowActionTip);
    m_allActions.append(action);
    if (disableWhileEditing)
        m_filterEditDisabledActions.append(action);
}

// Does for an action made in code what connectAction() does for one of the form, except that its
// triggered signal is left to the action's maker. QMenu does not take ownership of the action.
void Daubrick::addMenuAction(QMenu *menu, QAction *action, bool disableWhileEditing)
{
    connect(action, &QAction::hovered, this, &Daubrick::onShowActionTip);
    menu->addAction(action);
    m_allActions.append(action);
    if (disableWhileEditing)
        m_filterEditDisabledActions.append(action);
}

void Daubrick::addFilterAction(QMenu *menu, FilterAction *action)
{
    // Filters are shut off while another is edited, hence true. The action also enters
    // m_filterActions, where updateActions() tests its filter against the selected layer, and the
    // update at the end gives it its state right away.
    addMenuAction(menu, action, true);
    m_filterActions.append(action);
    updateActions();
}

void Daubrick::onShowActionTip()
{
    // Menus are connected to this slot too. For them the cast gives null, so no tip changes and
    // just the cursor is set.
    if (auto *action = qobject_cast<QAction *>(sender())) {
        if (action->isEnabled())
            showStatusTip(action->statusTip(), false);
        else
            showStatusTip(action->toolTip(), true);
    }
    setArrowCursorOverride();
}

void Daubrick::updateActions()
{
    // Everything is enabled first and then narrowed, so the order of the steps counts. With a
    // project open, m_alwaysEnabledActions plays no part.
    if (m_project) {
        for (QAction *action : std::as_const(m_allActions))
            action->setEnabled(true);
        Layer *layer = m_project->selectedLayer();
        ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
        for (FilterAction *action : std::as_const(m_filterActions)) {
            Filter *filter = action->filter();
            // Needs a selected layer with an edit surface, and a filter. A monochrome surface
            // rules out just the filters without monochrome support; any other surface takes them
            // all.
            action->setEnabled(surface && filter && (filter->supportsMonochrome() || !surface->isMonochrome()));
        }
        const bool hasSelection = m_project->hasSelection();
        m_form->actionSelect_None->setEnabled(hasSelection);
        m_form->actionCrop_to_Selection->setEnabled(hasSelection);
    } else {
        for (QAction *action : std::as_const(m_allActions))
            action->setEnabled(false);
        for (QAction *action : std::as_const(m_alwaysEnabledActions))
            action->setEnabled(true);
    }
    // A command run while a filter is edited (a layer picked in the layers
    // panel, say) must not bring back what the edit shuts off.
    if (isEditingAFilter())
        setFilterEditActionsEnabled(false);
}

void Daubrick::setFilterEditActionsEnabled(bool enabled)
{
    for (QAction *action : std::as_const(m_filterEditDisabledActions))
        action->setEnabled(enabled);
}

void Daubrick::beginFilterEditing(Filter *filter)
{
    // Edits do not nest: a second filter is ignored until endFilterEditing() has cleared the
    // first.
    if (!filter || m_activeFilter)
        return;
    m_activeFilter = filter;
    emit isEditingAFilterChanged();
    setFilterEditActionsEnabled(false);
}

void Daubrick::endFilterEditing()
{
    if (!m_activeFilter)
        return;
    m_activeFilter = nullptr;
    emit isEditingAFilterChanged();
    // This enables every action of the list whatever the project allows, so updateActions() has to
    // follow and narrow it again, for instance for Crop to Selection without a selection.
    setFilterEditActionsEnabled(true);
    updateActions();
}

void Daubrick::callRootFunction(const char *function)
{
    if (MainView *view = mainView()) {
        if (QQuickItem *root = view->rootObject())
            QMetaObject::invokeMethod(root, function);
    }
}

void Daubrick::showStatusTip(const QString &tip, bool isError)
{
    MainView *view = mainView();
    QQuickItem *root = view ? view->rootObject() : nullptr;
    // Functions written in QML take their arguments as QVariant, so the string and the flag are
    // wrapped to match the signature.
    if (root)
        QMetaObject::invokeMethod(root, "showStatusTip", Q_ARG(QVariant, QVariant(tip)),
                                  Q_ARG(QVariant, QVariant(isError)));
}

void Daubrick::showStatusTip(const QString &tip)
{
    showStatusTip(tip, false);
}

void Daubrick::setClipboardRect(const QRect &rect)
{
    // Stored as left, top, width and height, the order the QRect constructor takes, so
    // clipboardRect() returns an equal rectangle.
    m_clipboardRect[0] = rect.left();
    m_clipboardRect[1] = rect.top();
    m_clipboardRect[2] = rect.width();
    m_clipboardRect[3] = rect.height();
}

QRect Daubrick::clipboardRect()
{
    return QRect(m_clipboardRect[0], m_clipboardRect[1], m_clipboardRect[2], m_clipboardRect[3]);
}

void Daubrick::setArrowCursorOverride()
{
    // Override cursors form a stack, and the flag allows one push of ours at a time, so that a
    // single restore undoes it.
    if (m_arrowCursorOverridden)
        return;
    m_arrowCursorOverridden = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

void Daubrick::clearArrowCursorOverride()
{
    if (!m_arrowCursorOverridden)
        return;
    // Only our own arrow is popped. When another cursor was pushed above it
    // (one that did not clear it first), it stays owed until it is on top.
    const QCursor *top = QGuiApplication::overrideCursor();
    if (!top || top->shape() != Qt::ArrowCursor)
        return;
    m_arrowCursorOverridden = false;
    QGuiApplication::restoreOverrideCursor();
}

void Daubrick::setCursorShape(const QString &shape)
{
    static const struct
    {
        const char *name;
        Qt::CursorShape shape;
    } shapes[] = {
        {"arrow", Qt::ArrowCursor},         {"cross", Qt::CrossCursor},
        {"openhand", Qt::OpenHandCursor},   {"closedhand", Qt::ClosedHandCursor},
        {"sizeh", Qt::SizeHorCursor},       {"sizev", Qt::SizeVerCursor},
        {"sizediagtl", Qt::SizeFDiagCursor}, {"sizediagtr", Qt::SizeBDiagCursor},
        {"sizeall", Qt::SizeAllCursor},     {"forbidden", Qt::ForbiddenCursor},
    };
    // Names match in any letter case; an unknown one leaves the cursor as it was.
    const QString name = shape.toLower();
    for (const auto &entry : shapes) {
        if (name == QLatin1String(entry.name)) {
            setCursor(entry.shape);
            return;
        }
    }
}

void Daubrick::zoomFit()
{
    if (!m_project || !m_canvas)
        return;
    // Does not enlarge beyond actual size: a fit of 2.5 is cut to 1, while 0.4 is used as it is.
    m_canvas->setZoom(std::min(m_canvas->fitScreenZoom(), 1.0f));
    m_canvas->setPan(0.0f, 0.0f);
}

void Daubrick::setLayersPanelVisible(bool visible)
{
    if (visible == m_layersPanelVisible)
        return;
    m_layersPanelVisible = visible;
    emit layersPanelVisibilityChanged();
}

void Daubrick::setNavVisible(bool visible)
{
    if (visible == m_navVisible)
        return;
    m_navVisible = visible;
    emit navVisibilityChanged();
}

void Daubrick::setUiScale(float scale)
{
    if (scale == m_uiScale)
        return;
    m_uiScale = scale;
    // A scale derived from the screen is stored here like a chosen one, so later starts read it
    // back instead of asking the screen. An unchanged value has returned above and stores nothing.
    QSettings().setValue(QLatin1String(keyUiScale), scale);
    QFont font = m_form->menuBar->font();
    // The fraction is cut off: scale 1.5 gives 13 points, not 13.5.
    font.setPointSize(int(9.0f * scale));
    m_form->menuBar->setFont(font);
    QApplication::setFont(font);
    m_infoWidget->setScale(scale);
    emit uiScaleChanged();
}

bool Daubrick::quitApplication()
{
    // Comes first because it can refuse; nothing is stored then and the window stays open.
    if (!onCloseAll())
        return false;
    QSettings settings;
    settings.setValue(QLatin1String(keyWindowGeometry), saveGeometry());
    settings.setValue(QLatin1String(keyWindowState), saveState(0));
    // Counted and dated when a quit goes through, so a refused one leaves both untouched. FirstRun
    // is written once and then kept.
    settings.setValue(QStringLiteral("runCount"), settings.value(QStringLiteral("runCount"), 0).toInt() + 1);
    settings.setValue(QStringLiteral("lastLaunch"), QDate::currentDate());
    if (!settings.contains(QStringLiteral("FirstRun")))
        settings.setValue(QStringLiteral("FirstRun"), QDate::currentDate());
    m_defaultSaveSettings.store();
    hide();
    QCoreApplication::quit();
    return true;
}

bool Daubrick::handleCanvasKeyPress(QKeyEvent *event)
{
    return m_canvas && m_canvas->handleKeyPress(event);
}

bool Daubrick::handleCanvasKeyRelease(QKeyEvent *event)
{
    return m_canvas && m_canvas->handleKeyRelease(event);
}

bool Daubrick::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Every press, auto-repeats included, is offered to the canvas before
        // the shortcuts see it, so a key the current tool uses never picks a
        // tool or runs a menu entry. Qt may deliver one press more than once;
        // a second delivery (same key, same time) gets the first answer
        // without a second offer. Presses made without a time (timestamp 0,
        // as synthesised ones are) cannot be told apart and are all offered.
        auto *key = static_cast<QKeyEvent *>(event);
        // Example: B at time 5000 is offered and the canvas takes it; when B at 5000 arrives
        // again, the stored answer true is used. B at 5030, an auto-repeat, is offered anew.
        const bool delivered = key->timestamp() != 0 && key->key() == m_offeredKey
                               && key->timestamp() == m_offeredTimestamp;
        if (!delivered) {
            m_offeredHandled = handleCanvasKeyPress(key);
            m_offeredKey = key->key();
            m_offeredTimestamp = key->timestamp();
        }
        if (m_offeredHandled) {
            // Accepting the override tells Qt to send an ordinary key press instead of running a
            // shortcut; eventFilter() then stops that press at the view.
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        if (handleCanvasKeyRelease(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

bool Daubrick::eventFilter(QObject *watched, QEvent *event)
{
    // A press the canvas took when it was offered as a shortcut override is
    // done with. Passed on, the view would hand it to its scene, which asks
    // the shortcuts once more, so a letter typed into text would also pick
    // the tool of that letter.
    if (event->type() == QEvent::KeyPress && watched == m_form->mainView) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The press is compared with the last offer, so its key, time and answer have to stay
        // stored until the press itself arrives. This also works with time 0, which event() stores
        // like any other.
        if (m_offeredHandled && key->key() == m_offeredKey && key->timestamp() == m_offeredTimestamp)
            return true;
    }
    return MainWindow::eventFilter(watched, event);
}

void Daubrick::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The size changes what part of the canvas is visible, so the project is given the new
    // rectangle together with pan and zoom.
    if (m_project && m_canvas)
        m_project->setView(m_canvas->visibleCanvasRect(), QPointF(m_canvas->panX(), m_canvas->panY()),
                           m_canvas->zoom());
}

void Daubrick::closeEvent(QCloseEvent *event)
{
    // An ignored close event keeps the window open, which is how a refused quit ends.
    if (!quitApplication())
        event->ignore();
}

void Daubrick::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    ScopedWaitCursor wait;
    // Copied and cleared before the loop because a window can be shown more than once, also while
    // a project is being opened; the files are thus opened a single time.
    const QStringList files = m_commandLineFiles;
    m_commandLineFiles.clear();
    for (const QString &path : files)
        openProject(path);
}

void Daubrick::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Qt sends this event after a translator is installed or removed; the form then sets its texts
    // afresh.
    if (event->type() == QEvent::LanguageChange)
        m_form->retranslateUi(this);
}

