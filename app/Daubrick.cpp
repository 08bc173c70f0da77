#include "Daubrick.h"

#include "DialogView.h"
#include "ImageCanvas.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "Tool.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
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
    appWindow = this;
    m_form->setupUi(this);

    QSettings settings;
    if (settings.contains(QLatin1String(keyWindowGeometry))) {
        restoreGeometry(settings.value(QLatin1String(keyWindowGeometry)).toByteArray());
        restoreState(settings.value(QLatin1String(keyWindowState)).toByteArray(), 0);
    } else {
        setWindowState(windowState() | Qt::WindowMaximized);
    }

    m_projectActionGroup->setExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);

    QQmlContext *context = m_form->mainView->rootContext();
    context->setContextProperty(QStringLiteral("app"), this);
    context->setContextProperty(QStringLiteral("view"), m_form->mainView);
    context->setContextProperty(QStringLiteral("project"), static_cast<QObject *>(nullptr));
    connect(m_form->mainView, &MainView::colourPicked, this, &Daubrick::colourPicked);

    onReloadQML();
    setupActions();
    m_defaultSaveSettings.load();

    for (int i = 1; i < argc; ++i) {
        const QFileInfo file(QString::fromLatin1(argv[i]));
        if (file.exists())
            m_commandLineFiles.append(file.absoluteFilePath());
    }

    if (settings.contains(QLatin1String(keyUiScale))) {
        setUiScale(settings.value(QLatin1String(keyUiScale)).toFloat());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        setUiScale(scaleForScreenHeight(screen->geometry().height()));
    }
}

Daubrick::~Daubrick()
{
    // The QML binds to the projects, tools and filters; Qt Quick may still
    // evaluate bindings while it is torn down, so it goes first.
    m_canvas = nullptr;
    delete m_form->mainView;
    m_form->mainView = nullptr;
    delete m_form;
    for (int i = 0; i < m_tools.count(); ++i)
        delete m_tools.get(i);
    m_tools.clear();
    if (m_arrowCursorOverridden)
        QGuiApplication::restoreOverrideCursor();
}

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
    return m_form->mainView;
}

void Daubrick::setupActions()
{
    connectAction(m_form->actionExit, this, SLOT(close()), true);
    // Every other action gets its slot where its operation is built; its tip
    // shows on hover already.
    for (QAction *action : m_form->actions()) {
        if (!m_allActions.contains(action))
            connect(action, &QAction::hovered, this, &Daubrick::onShowActionTip);
    }
    for (QMenu *menu : {m_form->menuRecent, m_form->menuTransform, m_form->menuNew_Adjustment_Layer,
                        m_form->menuAdd_Mask})
        connect(menu, &QMenu::aboutToShow, this, &Daubrick::onShowActionTip);

    m_alwaysEnabledActions = {m_form->actionOpen_Project, m_form->actionNew_Project, m_form->actionPreferences,
                              m_form->actionExit,         m_form->actionContents,    m_form->actionTutorials,
                              m_form->actionAbout_Daubrick, m_form->actionVisit_Website,
                              m_form->actionSend_Feedback, m_form->actionFullscreen};
}

void Daubrick::connectAction(QAction *action, QObject *receiver, const char *slot, bool disableWhileEditing)
{
    connect(action, SIGNAL(triggered()), receiver, slot);
    connect(action, &QAction::hovered, this, &Daubrick::onShowActionTip);
    m_allActions.append(action);
    if (disableWhileEditing)
        m_filterEditDisabledActions.append(action);
}

void Daubrick::addMenuAction(QMenu *menu, QAction *action, bool disableWhileEditing)
{
    connect(action, &QAction::hovered, this, &Daubrick::onShowActionTip);
    menu->addAction(action);
    m_allActions.append(action);
    if (disableWhileEditing)
        m_filterEditDisabledActions.append(action);
}

void Daubrick::onShowActionTip()
{
    if (auto *action = qobject_cast<QAction *>(sender())) {
        if (action->isEnabled())
            showStatusTip(action->statusTip(), false);
        else
            showStatusTip(action->toolTip(), true);
    }
    setArrowCursorOverride();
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
    m_canvas->setZoom(std::min(m_canvas->fitScreenZoom(), 1.0f));
    m_canvas->setPan(0.0f, 0.0f);
}

// The tool set and the undo operations that QML reaches through these are
// not wired yet; until then they keep the interface's do-nothing defaults.
void Daubrick::setTool(Tool *tool)
{
    MainWindow::setTool(tool);
}

void Daubrick::setWithUndo(const QString &name, QObject *target, const QString &property, const QVariant &value)
{
    MainWindow::setWithUndo(name, target, property, value);
}

void Daubrick::setNoUndo(QObject *target, const QString &property, const QVariant &value)
{
    MainWindow::setNoUndo(target, property, value);
}

void Daubrick::startCommand(const QString &name, QObject *target, const QString &property)
{
    MainWindow::startCommand(name, target, property);
}

void Daubrick::startCompositeCommand(const QString &name)
{
    MainWindow::startCompositeCommand(name);
}

void Daubrick::setUndoCommand(QObject *target, const QString &property, const QVariant &value)
{
    MainWindow::setUndoCommand(target, property, value);
}

void Daubrick::endCommand()
{
    MainWindow::endCommand();
}

void Daubrick::cancelCommand()
{
    MainWindow::cancelCommand();
}

bool Daubrick::openProject(const QString &)
{
    // Reading projects and images into the window is not wired yet.
    return false;
}

bool Daubrick::onCloseAll()
{
    // Closing with the offer to save is not wired yet, and nothing can be
    // open before it is; never drop an open project unasked.
    return m_openProjects.isEmpty();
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
    QSettings().setValue(QLatin1String(keyUiScale), scale);
    QFont font = m_form->menuBar->font();
    font.setPointSize(int(9.0f * scale));
    m_form->menuBar->setFont(font);
    QApplication::setFont(font);
    emit uiScaleChanged();
}

void Daubrick::onAppMsgRecieved(const QString &msg)
{
    const QStringList paths = msg.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &path : paths)
        openProject(path);
    if (m_openProjects.count() > 1)
        showProjectChooser();
    raise();
    activateWindow();
}

void Daubrick::showProjectChooser()
{
    if (MainView *view = mainView())
        view->setFocus(Qt::OtherFocusReason);
    callRootFunction("showProjectChooser");
}

void Daubrick::showWelcomeScreen(bool show)
{
    callRootFunction(show ? "showWelcomeScreen" : "hideWelcomeScreen");
}

void Daubrick::onReloadQML()
{
    MainView *view = mainView();
    view->engine()->clearComponentCache();
    view->setSource(qmlUrl(QStringLiteral("Qml/Main.qml")));
    m_canvas = nullptr;
    if (QQuickItem *root = view->rootObject())
        m_canvas = root->findChild<ImageCanvas *>(QStringLiteral("imageCanvas"));
}

bool Daubrick::quitApplication()
{
    if (!onCloseAll())
        return false;
    QSettings settings;
    settings.setValue(QLatin1String(keyWindowGeometry), saveGeometry());
    settings.setValue(QLatin1String(keyWindowState), saveState(0));
    settings.setValue(QStringLiteral("runCount"), settings.value(QStringLiteral("runCount"), 0).toInt() + 1);
    settings.setValue(QStringLiteral("lastLaunch"), QDate::currentDate());
    if (!settings.contains(QStringLiteral("FirstRun")))
        settings.setValue(QStringLiteral("FirstRun"), QDate::currentDate());
    m_defaultSaveSettings.store();
    hide();
    QCoreApplication::quit();
    return true;
}

void Daubrick::closeEvent(QCloseEvent *event)
{
    if (!quitApplication())
        event->ignore();
}

void Daubrick::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    ScopedWaitCursor wait;
    const QStringList files = m_commandLineFiles;
    m_commandLineFiles.clear();
    for (const QString &path : files)
        openProject(path);
}

void Daubrick::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_form->retranslateUi(this);
}
