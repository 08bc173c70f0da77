/*
 * Gathers the main window's interface objects as public pointers, so code holding a Ui_MainWindow
 * can reach an action, menu or view directly by field. The pointers start null and have to be
 * filled before use; setupUi and retranslateUi both work on the window passed to them. For code
 * that treats the actions as a group, actions() returns them as one list, and actionCount gives
 * their number at compile time.
 */
#ifndef DAUBRICK_MAINWINDOWFORM_H
#define DAUBRICK_MAINWINDOWFORM_H

#include <QList>

// Forward declarations are enough here because these types appear only as pointers. A source file
// that dereferences one of the fields must include that class's own header.
class MainView;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class QWidget;

// The main window's actions, menus and central QML view. It only builds and
// names them (with their texts, shortcuts, tips and check states); the
// window connects them. Everything it points to is owned by the window.
class Ui_MainWindow
{
public:
    // Raw pointers with no destructor behind them: destroying this object deletes no action, and
    // copying it yields a second set of pointers to the same objects.
    QAction *actionNew_Project = nullptr;
    QAction *actionOpen_Project = nullptr;
    QAction *actionSave_Project_As = nullptr;
    QAction *actionExit = nullptr;
    QAction *actionZoom_In = nullptr;
    QAction *actionZoom_Out = nullptr;
    QAction *actionZoom_Fit = nullptr;
    QAction *actionZoomActualPixels = nullptr;
    QAction *actionSelect_All = nullptr;
    QAction *actionSelect_None = nullptr;
    QAction *actionUndo = nullptr;
    QAction *actionRedo = nullptr;
    QAction *actionClear_Selection = nullptr;
    QAction *actionRotateScale = nullptr;
    QAction *actionFree_Transform = nullptr;
    QAction *actionFlip_Horizontal = nullptr;
    QAction *actionFlip_Vertical = nullptr;
    QAction *actionRotate_90 = nullptr;
    QAction *actionRotate_270 = nullptr;
    QAction *actionRotate_180 = nullptr;
    QAction *actionNew_Layer = nullptr;
    QAction *actionDelete_Layer = nullptr;
    QAction *actionReveal_All = nullptr;
    QAction *actionHide_All = nullptr;
    QAction *actionReveal_Selection = nullptr;
    QAction *actionHide_Selection = nullptr;
    QAction *actionApply_Mask = nullptr;
    QAction *actionDelete_Mask = nullptr;
    QAction *actionMerge_Down = nullptr;
    QAction *actionMerge_All_Layers = nullptr;
    QAction *actionResize_Image = nullptr;
    QAction *actionResize_Canvas = nullptr;
    QAction *actionRotate_Canvas_90 = nullptr;
    QAction *actionRotate_Canvas_180 = nullptr;
    QAction *actionFlip_Canvas_Horizontal = nullptr;
    QAction *actionFlip_Canvas_Vertical = nullptr;
    QAction *actionFullscreen = nullptr;
    QAction *actionDuplicate_Layer = nullptr;
    QAction *actionClose = nullptr;
    QAction *actionClose_All = nullptr;
    QAction *actionCut = nullptr;
    QAction *actionCopy = nullptr;
    QAction *actionPaste = nullptr;
    QAction *actionRotate_Canvas_270 = nullptr;
    QAction *actionLayers = nullptr;
    QAction *actionSave_Project = nullptr;
    QAction *actionNext_Project = nullptr;
    QAction *actionPrev_Project = nullptr;
    QAction *actionNavigator = nullptr;
    QAction *actionCopy_Merged = nullptr;
    QAction *actionNew_Layer_From_Merged = nullptr;
    QAction *actionDummy = nullptr;
    QAction *actionSelect_Project = nullptr;
    QAction *actionAbout_Daubrick = nullptr;
    QAction *actionPrint = nullptr;
    QAction *actionPerspective = nullptr;
    QAction *actionSkew = nullptr;
    QAction *actionShow_Grid = nullptr;
    QAction *actionSnap_To_Grid = nullptr;
    QAction *actionGrid_Options = nullptr;
    QAction *actionCrop_to_Selection = nullptr;
    QAction *actionContents = nullptr;
    QAction *actionTutorials = nullptr;
    QAction *actionVisit_Website = nullptr;
    QAction *actionSend_Feedback = nullptr;
    QAction *actionOpen_Onto_Layer = nullptr;
    QAction *actionPreferences = nullptr;
    // MainView is the one type here that does not come from Qt.
    QWidget *centralWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    MainView *mainView = nullptr;
    QMenuBar *menuBar = nullptr;
    // The menus are held apart from the actions and are not part of actionCount.
    QMenu *menuFile = nullptr;
    QMenu *menuRecent = nullptr;
    QMenu *menuEdit = nullptr;
    QMenu *menuTransform = nullptr;
    QMenu *menuView = nullptr;
    QMenu *menuEffects = nullptr;
    QMenu *menuBlur = nullptr;
    QMenu *menuDistort = nullptr;
    QMenu *menuEnhance = nullptr;
    QMenu *menuGenerate = nullptr;
    QMenu *menuPainterly = nullptr;
    QMenu *menuPhoto = nullptr;
    QMenu *menuLighting = nullptr;
    QMenu *menuUtility = nullptr;
    QMenu *menuSelect = nullptr;
    QMenu *menuImage = nullptr;
    QMenu *menuWindow = nullptr;
    QMenu *menuHelp = nullptr;
    QMenu *menuLayer = nullptr;
    QMenu *menuAdd_Mask = nullptr;
    QMenu *menuNew_Adjustment_Layer = nullptr;
    QMenu *menuColor = nullptr;

    // Equals the number of QAction fields above, from actionNew_Project to actionPreferences.
    // Nothing in this header ties the two together, so adding or removing an action means changing
    // this number by hand: one more field makes it 68.
    static constexpr int actionCount = 67;

    // Neither of these two is const, while actions() is. The list it returns still holds non-const
    // pointers, so a caller can change or connect the actions through it.
    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);

    // Every action, in creation order.
    QList<QAction *> actions() const;
};

#endif
