#ifndef DAUBRICK_DAUBRICK_H
#define DAUBRICK_DAUBRICK_H

#include "MainWindow.h"
#include "ObjectModel.h"
#include "SaveSettings.h"
#include "ToolsModel.h"

#include <QList>
#include <QStringList>

class ImageCanvas;
class MainView;
class QAction;
class QActionGroup;
class QMenu;
class Ui_MainWindow;
Q_MOC_INCLUDE("Project.h")
Q_MOC_INCLUDE("Tool.h")

// The program's main window: the menus and actions, the QML main view, the
// open projects and the tool set, and the settings kept between runs.
class Daubrick : public MainWindow
{
    Q_OBJECT
    Q_PROPERTY(Project *project READ project NOTIFY projectChanged)
    Q_PROPERTY(QObject *tools READ toolsObject CONSTANT)
    Q_PROPERTY(bool isEditingAFilter READ isEditingAFilter NOTIFY isEditingAFilterChanged)
    Q_PROPERTY(bool showDebugOptions READ showDebugOptions CONSTANT)
    Q_PROPERTY(QObject *openProjects READ openProjectsObject CONSTANT)
    Q_PROPERTY(QObject *recentProjects READ recentProjectsObject CONSTANT)
    Q_PROPERTY(bool isLayersPanelVisible READ isLayersPanelVisible WRITE setLayersPanelVisible NOTIFY
                   layersPanelVisibilityChanged)
    Q_PROPERTY(bool isNavVisible READ isNavVisible WRITE setNavVisible NOTIFY navVisibilityChanged)
    Q_PROPERTY(float uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
public:
    Daubrick(int argc, char **argv);
    ~Daubrick() override;

    // MainWindow
    Project *project() override { return m_project; }
    ToolsModel *tools() override { return &m_tools; }
    Tool *currentTool() override { return m_currentTool; }
    Tool *previousTool() override { return m_previousTool; }
    bool isEditingAFilter() override { return m_activeFilter != nullptr; }
    Filter *activeFilter() override { return m_activeFilter; }
    void setClipboardRect(const QRect &rect) override;
    QRect clipboardRect() override;
    void setArrowCursorOverride() override;
    void clearArrowCursorOverride() override;

    Q_INVOKABLE void zoomFit() override;
    Q_INVOKABLE void setTool(Tool *tool) override;
    Q_INVOKABLE void setWithUndo(const QString &name, QObject *target, const QString &property,
                                 const QVariant &value) override;
    Q_INVOKABLE void setNoUndo(QObject *target, const QString &property, const QVariant &value) override;
    Q_INVOKABLE void startCommand(const QString &name, QObject *target, const QString &property) override;
    Q_INVOKABLE void startCompositeCommand(const QString &name) override;
    Q_INVOKABLE void setUndoCommand(QObject *target, const QString &property, const QVariant &value) override;
    Q_INVOKABLE void endCommand() override;
    Q_INVOKABLE void cancelCommand() override;

    Q_INVOKABLE bool quitApplication();
    Q_INVOKABLE void setCursorShape(const QString &shape);

    // Opens a project or image file. Returns whether it opened.
    virtual bool openProject(const QString &path);

    QObject *toolsObject() { return &m_tools; }
    QObject *openProjectsObject() { return &m_openProjects; }
    QObject *recentProjectsObject() { return &m_recentProjects; }
    bool showDebugOptions() const { return false; }
    bool isLayersPanelVisible() const { return m_layersPanelVisible; }
    void setLayersPanelVisible(bool visible);
    bool isNavVisible() const { return m_navVisible; }
    void setNavVisible(bool visible);
    float uiScale() const { return m_uiScale; }
    void setUiScale(float scale);

    Ui_MainWindow *form() const { return m_form; }
    MainView *mainView() const;
    ImageCanvas *imageCanvas() const { return m_canvas; }
    // The existing files named on the command line, waiting for the first show.
    QStringList pendingCommandLineFiles() const { return m_commandLineFiles; }

    // The interface scale a first start picks for a primary screen this many
    // pixels high.
    static float scaleForScreenHeight(int height);

public slots:
    void showStatusTip(const QString &tip, bool isError) override;
    void showStatusTip(const QString &tip);
    void onAppMsgRecieved(const QString &msg);
    void showProjectChooser();
    void showWelcomeScreen(bool show);
    void onReloadQML();
    bool onCloseAll();
    void onShowActionTip();

signals:
    void projectChanged();
    void isEditingAFilterChanged();
    void layersPanelVisibilityChanged();
    void navVisibilityChanged();
    void uiScaleChanged();
    void colourPicked(const QVariant &col);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupActions();
    void connectAction(QAction *action, QObject *receiver, const char *slot, bool disableWhileEditing);
    void addMenuAction(QMenu *menu, QAction *action, bool disableWhileEditing);
    void callRootFunction(const char *function);

    Ui_MainWindow *m_form;
    ObjectModel m_openProjects;
    Project *m_project = nullptr;
    QActionGroup *m_projectActionGroup;
    QList<QAction *> m_filterEditDisabledActions;
    QList<QAction *> m_allActions;
    QList<QAction *> m_alwaysEnabledActions;
    QStringList m_commandLineFiles;
    Filter *m_activeFilter = nullptr;
    ObjectModel m_recentProjects;
    SaveSettings m_defaultSaveSettings;
    int m_clipboardRect[4] = {0, 0, -1, -1};
    ImageCanvas *m_canvas = nullptr;
    ToolsModel m_tools;
    Tool *m_currentTool = nullptr;
    Tool *m_previousTool = nullptr;
    bool m_layersPanelVisible = false;
    bool m_navVisible = true;
    float m_uiScale = 1.0f;
    bool m_arrowCursorOverridden = false;
};

// Builds the main window, which also becomes appWindow.
Daubrick *createMainWindow(int argc, char **argv);

#endif
