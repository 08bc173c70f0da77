#ifndef DAUBRICK_DAUBRICK_H
#define DAUBRICK_DAUBRICK_H

#include "MainWindow.h"
#include "ObjectModel.h"
#include "SaveSettings.h"
#include "ToolsModel.h"

#include <QColor>
#include <QDesktopServices>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class AdjustmentLayer;
class BrushPreset;
class BrushSettings;
class CompositeCommand;
class FilterAction;
class FilterCompute;
class ImageCanvas;
class InfoWidget;
class Layer;
class MainView;
class PropertyCommand;
class QAction;
class QDialog;
class QActionGroup;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QQuickItem;
class Ui_MainWindow;
class VersionNotice;
Q_MOC_INCLUDE("BrushPresets.h")
Q_MOC_INCLUDE("BrushSettings.h")
Q_MOC_INCLUDE("Filter.h")
Q_MOC_INCLUDE("ImageCanvas.h")
Q_MOC_INCLUDE("InfoWidget.h")
Q_MOC_INCLUDE("Layer.h")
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
    Q_PROPERTY(Filter *activeFilter READ activeFilter NOTIFY isEditingAFilterChanged)
    Q_PROPERTY(bool showDebugOptions READ showDebugOptions CONSTANT)
    Q_PROPERTY(QObject *openProjects READ openProjectsObject CONSTANT)
    Q_PROPERTY(QObject *recentProjects READ recentProjectsObject CONSTANT)
    Q_PROPERTY(bool isLayersPanelVisible READ isLayersPanelVisible WRITE setLayersPanelVisible NOTIFY
                   layersPanelVisibilityChanged)
    Q_PROPERTY(bool isNavVisible READ isNavVisible WRITE setNavVisible NOTIFY navVisibilityChanged)
    Q_PROPERTY(float uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(QObject *brushPresetManager READ brushPresetManagerObject CONSTANT)
    Q_PROPERTY(InfoWidget *infoWidget READ infoWidget CONSTANT)
public:
    // Memory in use (bytes of image buffers) above which nothing more is
    // opened, and above which a new project is refused; a large new image
    // (more than the given number of pixels) has the opening limit.
    static constexpr qint64 openMemoryLimit = 943718400;
    static constexpr qint64 newProjectMemoryLimit = 1258291200;
    static constexpr qint64 largeNewImagePixels = 6291456;

    Daubrick(int argc, char **argv);
    ~Daubrick() override;

    // Whether a new window builds its own tool set. Tests that bring tools
    // of their own switch it off first.
    static inline bool buildsToolSet = true;
    // Opens a help or web page; tests put a recorder in its place.
    static inline bool (*urlOpener)(const QUrl &url) = &QDesktopServices::openUrl;
    // A page of the program's web site ("docs", "tutorials"; empty for the
    // home page), whose address is the "Website" setting.
    static QUrl websiteUrl(const QString &page);

    // MainWindow
    Project *project() override { return m_project; }
    void setProject(Project *project) override;
    ToolsModel *tools() override { return &m_tools; }
    Tool *currentTool() override { return m_currentTool; }
    Tool *previousTool() override { return m_previousTool; }
    bool isEditingAFilter() override { return m_activeFilter != nullptr; }
    Filter *activeFilter() override { return m_activeFilter; }
    void setClipboardRect(const QRect &rect) override;
    QRect clipboardRect() override;
    void setArrowCursorOverride() override;
    void clearArrowCursorOverride() override;
    void executeCommand(Command *command, Tool *sender) override;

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
    // The running program's version, "1.6.0".
    Q_INVOKABLE QString versionString() const;
    Q_INVOKABLE void setCursorShape(const QString &shape);

    // The project open for that file, opened now when it is not yet; null
    // after a failure, which has been reported.
    // decoder names the image decoder program, empty for the one beside the
    // program.
    Q_INVOKABLE virtual Project *openProject(const QString &filename, const QString &decoder = QString());
    Q_INVOKABLE void openImageOntoLayer(const QString &filename, const QString &decoder = QString());
    Q_INVOKABLE void selectProject(int idx);
    Q_INVOKABLE void setSelectionFromMask(Layer *layer);
    Q_INVOKABLE void setSelectionFromLayer(Layer *layer);
    Q_INVOKABLE void focusView();
    Q_INVOKABLE bool isMouseInside(QQuickItem *item);

    // The brush preset panels: presets taken from and given to the current
    // brush tool, and the pages of the process-wide preset manager.
    Q_INVOKABLE void saveNewPreset(BrushSettings *settings, int pageIdx);
    Q_INVOKABLE void setBrushPreset(BrushPreset *preset);
    Q_INVOKABLE void removeBrushPreset(BrushPreset *preset);
    Q_INVOKABLE void newPresetPage();
    Q_INVOKABLE void loadPresetPage();
    Q_INVOKABLE void unloadPresetPage(int pageIdx);
    Q_INVOKABLE void savePresetPage(int pageIdx);

    // Colour picking for the QML colour controls: the screen dropper (the
    // picked colours reach only the control that started it, through
    // colourPicked), the colour of a screen point, and the modal colour
    // dialog editing a colour property live (cancel restores it).
    Q_INVOKABLE void enableColourDropping();
    Q_INVOKABLE QColor pickColourFromScreen(const QPoint &pos);
    Q_INVOKABLE void pickColourFromDialog(QObject *obj, const QString &propname);

    // The font database as the text tool's option bar reads it; weights are
    // on the scale project files use (50 normal, 75 bold).
    Q_INVOKABLE QStringList fontFamilies();
    Q_INVOKABLE QStringList fontStyles(const QString &family);
    Q_INVOKABLE QStringList fontSizes(const QString &family, const QString &style);
    Q_INVOKABLE bool fontIsBold(const QString &family, const QString &style);
    Q_INVOKABLE bool fontIsItalic(const QString &family, const QString &style);
    Q_INVOKABLE int fontStyleWeight(const QString &family, const QString &style);
    Q_INVOKABLE int fontFamilyIndex(const QString &family);

    // Appends a newly opened or created project and makes it current.
    void addProject(Project *project);
    // Closes and deletes the project, offering to save it when it is
    // modified; false when it stays open.
    bool closeProject(Project *project);
    // Writes the project to its own file, or through Save As when that file
    // would not keep everything; true when it was written.
    Q_INVOKABLE bool saveProject(Project *project);
    Q_INVOKABLE bool saveProjectAs(Project *project);
    void updateActions();
    void updateWindowTitle();
    void addRecentFile(Project *project);
    void addRecentDir(const QString &folder);
    // Rebuilds the Recent submenu and the welcome screen's list from the
    // settings.
    void updateRecentFilesMenu();

    // Gives the tool its shortcut action (when it has a key) and returns it;
    // the caller lists it in the tools model.
    Tool *addToolAction(Tool *tool);

    // Adds a filter's menu entry: enabled only while the selected layer has
    // a surface the filter can work on, disabled while a filter is edited.
    void addFilterAction(QMenu *menu, FilterAction *action);

    // The filter being edited: while it is, the actions of
    // filterEditDisabledActions stay disabled. Running filters and
    // adjustment dialogs build on these.
    void beginFilterEditing(Filter *filter);
    void endFilterEditing();
    // Ends an open filter or adjustment dialog as if it was cancelled, at
    // once: nothing is applied and the parameters from before are back.
    void cancelFilterEditing();
    // The open filter or adjustment dialog, null when none.
    QDialog *filterDialog() const;
    FilterCompute *filterCompute() const { return m_filterCompute; }

    QObject *toolsObject() { return &m_tools; }
    QObject *openProjectsObject() { return &m_openProjects; }
    QObject *recentProjectsObject() { return &m_recentProjects; }
    QObject *brushPresetManagerObject() const;
    bool showDebugOptions() const { return false; }
    bool isLayersPanelVisible() const { return m_layersPanelVisible; }
    void setLayersPanelVisible(bool visible);
    bool isNavVisible() const { return m_navVisible; }
    void setNavVisible(bool visible);
    float uiScale() const { return m_uiScale; }
    void setUiScale(float scale);

    Ui_MainWindow *form() const { return m_form; }
    InfoWidget *infoWidget() const { return m_infoWidget; }
    // Asks the configured version endpoint whether a newer version is out;
    // sends nothing while no endpoint is configured.
    void requestVersionInfo();
    // A version reply's body, or a failed reply: shows the notice when the
    // reply names a version worth it, once the pointer is released.
    void handleVersionReply(bool ok, const QByteArray &body);
    // Replays a command log on the current project and writes "report.txt"
    // with each command's time.
    void runScript(const QString &path);
    MainView *mainView() const;
    ImageCanvas *imageCanvas() const;
    // The existing files named on the command line, waiting for the first show.
    QStringList pendingCommandLineFiles() const { return m_commandLineFiles; }
    const QList<QAction *> &allActions() const { return m_allActions; }
    const QList<QAction *> &alwaysEnabledActions() const { return m_alwaysEnabledActions; }
    const QList<QAction *> &filterEditDisabledActions() const { return m_filterEditDisabledActions; }
    const QList<FilterAction *> &filterActions() const { return m_filterActions; }
    QAction *projectAction(Project *project) const { return m_projectActions.value(project); }

    // The interface scale a first start picks for a primary screen this many
    // pixels high.
    static float scaleForScreenHeight(int height);
    // The filter list of the Open dialog (with project files) or of the Open
    // Image dialog, and the filter each selects first.
    static QStringList openFilters(bool withProjects);
    // Where a printout of an image of that size goes on a page whose
    // printable area is the viewport: as large as fits, aspect kept, from the
    // viewport's top left.
    static QRect printViewport(const QSize &imageSize, const QRect &viewport);
    // Reports a file that is not there or cannot be read; true when it can.
    static bool reportUnreadable(const QString &path);
    // A project of the image in that file (decoded, as 32 bits unless it is
    // 16-bit RGB); null when it cannot be decoded.
    static Project *projectFromImageFile(const QString &path, const QString &decoder = QString());

public slots:
    void showStatusTip(const QString &tip, bool isError) override;
    void showStatusTip(const QString &tip);
    void onAppMsgRecieved(const QString &msg);
    // A colour the main view's dropper picked; an invalid one (the screen
    // could not be read) is picked from the image under the pointer.
    void onViewColourPicked(const QVariant &colour);
    void onOpenProject();
    void onNewProject();
    void onOpenImageOntoLayer();
    void onUndo();
    void onRedo();
    void onUndoCleanStateChanged(bool isClean);
    void selectNextProject();
    void selectPrevProject();
    void showProjectChooser();
    void showWelcomeScreen(bool show);
    void onReloadQML();
    bool onCloseAll();
    void onCloseProject();
    bool onSaveProject();
    bool onSaveProjectAs();
    void onShowActionTip();
    void onOpenRecentFile();
    void onClearRecentFiles();
    void onPrint();
    void onShowAboutBox();
    void onShowPreferences();
    // Asks for a command log and replays it (reached only by name).
    void onRunScript();

    // Layer operations of the layers panel; each is one command.
    void onNewLayer();
    void onNewLayerFromMerged();
    void onDuplicateLayer();
    void onDeleteLayer();
    void onAddMaskShowAll();
    void onAddMaskHideAll();
    void onAddMaskShowSelection();
    void onAddMaskHideSelection();
    void onDeleteMask();
    void onApplyMask();
    void onEnableMask();
    void onDisableMask();
    void onMergeDown();
    void onFlatten();
    void onRasteriseLayer();
    void onReorderLayer(int layerIdx, int targetIdx);
    void onSelectLayer(int layerIdx, bool addToSelected);
    void deleteLayerLater();
    void mergeDownLater();
    void mergeAllLater();
    void onAddAdjustmentLayer(const QString &filterName);
    void editAdjustmentLayer();
    void onCompleteEditingAdjustment(int result);

    // A menu filter: bound to its target, previewed while its dialog is
    // open, applied as one command when the dialog is accepted.
    void onFilterTriggered(Filter *filter);
    void onFilterAccepted();
    void completeFilter();
    void onShowFilterSelectionMaskChanged();

    // Transform menu: each makes its transform tool current.
    void onTransformRotateScale();
    void onFreeTransform();
    void onPerspectiveTransform();
    void onSkewTransform();

    // Image menu: a dialog for the new size, then one resize command.
    void onResizeImage();
    void onResizeCanvas();
    // A new brush tip from the selected layer's pixels (under the selection
    // when there is one).
    void onDefineBrush();
    void onCropToSelection();

    // Image menu: the whole canvas turned or mirrored; Transform menu: the
    // selected pixels, or the whole layer when nothing is selected.
    void onRotateCanvas90();
    void onRotateCanvas180();
    void onRotateCanvas270();
    void onFlipCanvasHorizontal();
    void onFlipCanvasVertical();
    void onRotateSelection90();
    void onRotateSelection180();
    void onRotateSelection270();
    void onFlipSelectionHorizontal();
    void onFlipSelectionVertical();

    // Edit and Select menus.
    void onCut();
    void onCopy();
    void onPaste();
    void onCopyMerged();
    void onSelectAll();
    void onSelectNone();
    // Fill Selection: a dialog for the colour, then one command.
    void onClearSelection();

    // View, Window and Help menus.
    void onToggleShowGrid();
    void onToggleSnapToGrid();
    void onGridOptions();
    void onToggleLayersPanel();
    void onToggleNavigator();
    void onFullscreenToggled();
    void onHelpContents();
    void onHelpTutorials();
    void onVisitWebsite();
    void onSendFeedback();
    void onPrintLayerInfo();

signals:
    void projectChanged();
    void isEditingAFilterChanged();
    void layersPanelVisibilityChanged();
    void navVisibilityChanged();
    void uiScaleChanged();
    void colourPicked(const QVariant &col);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // The key handlers of the canvas; true when the tool or filter took the
    // key.
    virtual bool handleCanvasKeyPress(QKeyEvent *event);
    virtual bool handleCanvasKeyRelease(QKeyEvent *event);
    // Bytes held by image buffers now.
    virtual qint64 memoryInUse() const;
    // The QML of the main view, "Qml/Main.qml".
    virtual QUrl mainQmlUrl() const;

private slots:
    void onVersionInfoReceived(QNetworkReply *reply);

private:
    void setupActions();
    // The composite colour of the image at a global point, for platforms
    // that cannot read the screen; says so in the status line.
    QColor pickColourFromCanvas(const QPoint &globalPos);
    void addAdjustmentLayerActions();
    void addFilterMenuActions();
    void createRecentFileActions();
    void createTools();
    void loadBuiltInPresetPages();
    void connectAction(QAction *action, QObject *receiver, const char *slot, bool disableWhileEditing);
    void addMenuAction(QMenu *menu, QAction *action, bool disableWhileEditing);
    void callRootFunction(const char *function);
    void setFilterEditActionsEnabled(bool enabled);
    // The dialog of a filter or adjustment, placed where the last one closed.
    QDialog *createFilterDialog(Filter *filter);
    void storeFilterDialogPosition();
    // Runs the command on the project an edit started on, which need not be
    // the current one any more.
    void executeCommandOn(Project *project, Command *command);
    void onEditedFilterDestroyed();
    // Runs a layer operation's command on the current project; without one
    // the command is dropped.
    void runLayerCommand(Command *command);
    // Rotates or flips the selected pixels when there are any on a layer
    // with pixels of its own, otherwise runs the whole-layer command.
    void rotateFlipSelectionOrLayer(bool rotate90, bool flipX, bool flipY, Command *layerCommand);
    // Ends an open drag or property group on the current project, so that its
    // entry lands in that project's history.
    void finishGestures();
    // The project whose compositor reads the object: a layer's own, or the
    // one holding the adjustment layer or filter preview a filter belongs to.
    Project *owningProject(QObject *target) const;
    void writeProperty(QObject *target, const QString &property, const QVariant &value);
    void applyValue(PropertyCommand *command, const QVariant &value);
    int projectIndex(Project *project) const;
    static void showOpenError(const QString &title, const QString &text);
    // Opens a page of the web site in the desktop's browser, or names its
    // address in the status line when no browser opens.
    void openWebPage(const QString &page);
    // Keeps a submenu's own entry enabled only while one of its entries is.
    static void followEntries(QMenu *submenu);

    Ui_MainWindow *m_form;
    InfoWidget *m_infoWidget = nullptr;
    QNetworkAccessManager *m_networkManager = nullptr;
    VersionNotice *m_versionNotice = nullptr;
    ObjectModel m_openProjects;
    Project *m_project = nullptr;
    QActionGroup *m_projectActionGroup;
    QHash<Project *, QAction *> m_projectActions;
    QList<QAction *> m_filterEditDisabledActions;
    QList<FilterAction *> m_filterActions;
    QList<QAction *> m_allActions;
    QList<QAction *> m_alwaysEnabledActions;
    QStringList m_commandLineFiles;
    PropertyCommand *m_propertyCommand = nullptr;
    CompositeCommand *m_compositeCommand = nullptr;
    Filter *m_activeFilter = nullptr;
    // While a menu filter runs: its computation (owned) and dialog; while an
    // adjustment is edited: its dialog and layer. Either way the project the
    // edit began on and the parameters from before it.
    FilterCompute *m_filterCompute = nullptr;
    QPointer<QDialog> m_filterDialog;
    QPointer<Project> m_filterProject;
    QPointer<AdjustmentLayer> m_editedLayer;
    QVariant m_savedParameters;
    ObjectModel m_recentProjects;
    QList<QAction *> m_recentFileActions;
    SaveSettings m_defaultSaveSettings;
    int m_clipboardRect[4] = {0, 0, -1, -1};
    // Found in the loaded QML, which owns it.
    QPointer<ImageCanvas> m_canvas;
    ToolsModel m_tools;
    Tool *m_currentTool = nullptr;
    Tool *m_previousTool = nullptr;
    // Set while setTool runs, so that a tool picked, activated or deactivated
    // on the way cannot start a second change.
    bool m_changingTool = false;
    // Set while setTool activates the new tool, and what that tool asked
    // for meanwhile.
    bool m_activatingTool = false;
    Tool *m_toolAfterChange = nullptr;
    // Set while a tool that handed back as it was activated is replaced: the
    // hint it left says why, and stays.
    bool m_keepingHint = false;
    // Set while executeCommand deactivates the current tool, and the tool it
    // asked to hand over to.
    bool m_deactivatingForCommand = false;
    Tool *m_toolAfterCommand = nullptr;
    Tool *m_rotateScaleTool = nullptr;
    Tool *m_freeTransformTool = nullptr;
    Tool *m_perspectiveTool = nullptr;
    Tool *m_skewTool = nullptr;
    bool m_layersPanelVisible = false;
    bool m_navVisible = true;
    float m_uiScale = 1.0f;
    bool m_arrowCursorOverridden = false;
    // The key press last offered to the canvas and its answer, so that the
    // same event delivered again gets the same answer without a second offer.
    int m_offeredKey = -1;
    quint64 m_offeredTimestamp = 0;
    bool m_offeredHandled = false;
};

// Builds the main window, which also becomes appWindow.
Daubrick *createMainWindow(int argc, char **argv);

#endif
