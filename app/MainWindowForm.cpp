/*
 * Builds the main window's actions, central view and menus, and gives them their texts. Two
 * constant tables drive it: each row names a field of Ui_MainWindow through a member pointer, so
 * that one loop can create, fill or read them all. setupUi() creates the objects, puts them into
 * the menus, has retranslateUi() set the texts and connects slots by object name last. actions()
 * and retranslateUi() read the fields setupUi() fills, so it has to run before either.
 */
#include "MainWindowForm.h"

#include "MainView.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

// One action of the window, as setupUi() creates it and retranslateUi() words it. The table has
// the fixed size Ui_MainWindow::actionCount: a row too many does not compile, but a row too few
// leaves a zeroed one at the end, whose null member pointer the loops would follow. A new action
// therefore needs its field, its row and a higher count together.
struct ActionRow
{
    // The field that holds the action. this->*row.member reaches it in whichever form object the
    // loop runs on.
    QAction *Ui_MainWindow::*member;
    // Becomes the object name, which connectSlotsByName() matches slots against. It repeats the
    // field's name, but nothing ties the two together, so a rename has to change both.
    const char *name;
    // The untranslated source text. QT_TRANSLATE_NOOP leaves the string as it is and marks it for
    // the translation tools; the lookup itself happens in translated(), at run time.
    const char *text;
    // Must not be null, unlike the two tips below: retranslateUi() reads its first character to
    // tell whether there is a shortcut to set.
    const char *shortcut;
    // Null for an action that gets no status tip, as with actionPrint.
    const char *statusTip;
    // Null leaves the action without a tool tip of its own, and Qt then derives one from its text.
    const char *toolTip;
    // Set for entries that switch something on and off, such as the grid or the layers panel,
    // instead of running once.
    bool checkable;
    // The state at start, of use with checkable alone. The navigator's entry is the one that
    // starts checked.
    bool checked;
};

// clang-format off
const ActionRow actionRows[Ui_MainWindow::actionCount] = {
    {&Ui_MainWindow::actionNew_Project, "actionNew_Project", QT_TRANSLATE_NOOP("MainWindow", "New..."), "Ctrl+N", QT_TRANSLATE_NOOP("MainWindow", "Create a blank project"), nullptr, false, false},
    {&Ui_MainWindow::actionOpen_Project, "actionOpen_Project", QT_TRANSLATE_NOOP("MainWindow", "Open..."), "Ctrl+O", QT_TRANSLATE_NOOP("MainWindow", "Open an existing image or project"), nullptr, false, false},
    {&Ui_MainWindow::actionSave_Project_As, "actionSave_Project_As", QT_TRANSLATE_NOOP("MainWindow", "Save As..."), "Ctrl+Shift+S", QT_TRANSLATE_NOOP("MainWindow", "Save the current project under to a new file"), nullptr, false, false},
    {&Ui_MainWindow::actionExit, "actionExit", QT_TRANSLATE_NOOP("MainWindow", "Exit"), "Ctrl+Q", QT_TRANSLATE_NOOP("MainWindow", "Close all open projects and quit Daubrick"), nullptr, false, false},
    {&Ui_MainWindow::actionZoom_In, "actionZoom_In", QT_TRANSLATE_NOOP("MainWindow", "Zoom In"), "Ctrl+=", QT_TRANSLATE_NOOP("MainWindow", "Zoom in to the image"), nullptr, false, false},
    {&Ui_MainWindow::actionZoom_Out, "actionZoom_Out", QT_TRANSLATE_NOOP("MainWindow", "Zoom Out"), "Ctrl+-", QT_TRANSLATE_NOOP("MainWindow", "Zoom out of the image"), nullptr, false, false},
    {&Ui_MainWindow::actionZoom_Fit, "actionZoom_Fit", QT_TRANSLATE_NOOP("MainWindow", "Zoom Fit Window"), "Ctrl+0", QT_TRANSLATE_NOOP("MainWindow", "Zoom the image to fit inside the view"), QT_TRANSLATE_NOOP("MainWindow", "Zoom image to fit window"), false, false},
    {&Ui_MainWindow::actionZoomActualPixels, "actionZoomActualPixels", QT_TRANSLATE_NOOP("MainWindow", "Zoom 1:1"), "Ctrl+1", QT_TRANSLATE_NOOP("MainWindow", "Zoom the image to actual pixel size"), nullptr, false, false},
    {&Ui_MainWindow::actionSelect_All, "actionSelect_All", QT_TRANSLATE_NOOP("MainWindow", "Select All"), "Ctrl+A", QT_TRANSLATE_NOOP("MainWindow", "Select all pixels"), nullptr, false, false},
    {&Ui_MainWindow::actionSelect_None, "actionSelect_None", QT_TRANSLATE_NOOP("MainWindow", "Select None"), "Ctrl+D", QT_TRANSLATE_NOOP("MainWindow", "Deselect all pixels"), QT_TRANSLATE_NOOP("MainWindow", "Selection is already empty"), false, false},
    {&Ui_MainWindow::actionUndo, "actionUndo", QT_TRANSLATE_NOOP("MainWindow", "Undo"), "Ctrl+Z", QT_TRANSLATE_NOOP("MainWindow", "Undo the last action"), QT_TRANSLATE_NOOP("MainWindow", "Nothing to undo"), false, false},
    {&Ui_MainWindow::actionRedo, "actionRedo", QT_TRANSLATE_NOOP("MainWindow", "Redo"), "Ctrl+Shift+Z", QT_TRANSLATE_NOOP("MainWindow", "Redo the last action"), QT_TRANSLATE_NOOP("MainWindow", "Nothing to redo"), false, false},
    {&Ui_MainWindow::actionClear_Selection, "actionClear_Selection", QT_TRANSLATE_NOOP("MainWindow", "Fill Selection..."), "Del", QT_TRANSLATE_NOOP("MainWindow", "Fill the selected area with a color"), nullptr, false, false},
    {&Ui_MainWindow::actionRotateScale, "actionRotateScale", QT_TRANSLATE_NOOP("MainWindow", "Rotate/Scale"), "Ctrl+T", QT_TRANSLATE_NOOP("MainWindow", "Rotate, scale and translate the current layer"), nullptr, false, false},
    {&Ui_MainWindow::actionFree_Transform, "actionFree_Transform", QT_TRANSLATE_NOOP("MainWindow", "Corner Pin"), "Ctrl+Shift+T", QT_TRANSLATE_NOOP("MainWindow", "Move each corner indiviually"), nullptr, false, false},
    {&Ui_MainWindow::actionFlip_Horizontal, "actionFlip_Horizontal", QT_TRANSLATE_NOOP("MainWindow", "Flip Horizontal"), "", QT_TRANSLATE_NOOP("MainWindow", "Flip the current layer horizontally"), nullptr, false, false},
    {&Ui_MainWindow::actionFlip_Vertical, "actionFlip_Vertical", QT_TRANSLATE_NOOP("MainWindow", "Flip Vertical"), "", QT_TRANSLATE_NOOP("MainWindow", "Flip the current layer vertically"), nullptr, false, false},
    {&Ui_MainWindow::actionRotate_90, "actionRotate_90", QT_TRANSLATE_NOOP("MainWindow", "Rotate 90° CW"), "", QT_TRANSLATE_NOOP("MainWindow", "Rotate the current layer by 90° clockwise"), nullptr, false, false},
    {&Ui_MainWindow::actionRotate_270, "actionRotate_270", QT_TRANSLATE_NOOP("MainWindow", "Rotate 90° CCW"), "", QT_TRANSLATE_NOOP("MainWindow", "Rotate the current layer by 90° counter-clockwise"), nullptr, false, false},
    {&Ui_MainWindow::actionRotate_180, "actionRotate_180", QT_TRANSLATE_NOOP("MainWindow", "Rotate 180°"), "", QT_TRANSLATE_NOOP("MainWindow", "Rotate the current layer by 180°"), nullptr, false, false},
    {&Ui_MainWindow::actionNew_Layer, "actionNew_Layer", QT_TRANSLATE_NOOP("MainWindow", "New Layer"), "Ctrl+Shift+N", QT_TRANSLATE_NOOP("MainWindow", "Create a new blank layer"), nullptr, false, false},
    {&Ui_MainWindow::actionDelete_Layer, "actionDelete_Layer", QT_TRANSLATE_NOOP("MainWindow", "Delete Layer"), "", QT_TRANSLATE_NOOP("MainWindow", "Delete the current layer"), QT_TRANSLATE_NOOP("MainWindow", "No layer selected"), false, false},
    {&Ui_MainWindow::actionReveal_All, "actionReveal_All", QT_TRANSLATE_NOOP("MainWindow", "Reveal All"), "", QT_TRANSLATE_NOOP("MainWindow", "Add a mask to the current layer revealing it all"), nullptr, false, false},
    {&Ui_MainWindow::actionHide_All, "actionHide_All", QT_TRANSLATE_NOOP("MainWindow", "Hide All"), "", QT_TRANSLATE_NOOP("MainWindow", "Add a mask to the current layer hiding it all"), nullptr, false, false},
    {&Ui_MainWindow::actionReveal_Selection, "actionReveal_Selection", QT_TRANSLATE_NOOP("MainWindow", "Reveal Selection"), "", QT_TRANSLATE_NOOP("MainWindow", "Add a mask to the current layer revealing just the selection"), nullptr, false, false},
    {&Ui_MainWindow::actionHide_Selection, "actionHide_Selection", QT_TRANSLATE_NOOP("MainWindow", "Hide Selection"), "", QT_TRANSLATE_NOOP("MainWindow", "Add a mask to the current layer hiding just the selection"), nullptr, false, false},
    {&Ui_MainWindow::actionApply_Mask, "actionApply_Mask", QT_TRANSLATE_NOOP("MainWindow", "Apply Mask"), "", QT_TRANSLATE_NOOP("MainWindow", "Bake the layer mask into the alpha channel of the layer"), nullptr, false, false},
    {&Ui_MainWindow::actionDelete_Mask, "actionDelete_Mask", QT_TRANSLATE_NOOP("MainWindow", "Delete Mask"), "", QT_TRANSLATE_NOOP("MainWindow", "Remove the layer mask without applying it"), nullptr, false, false},
    {&Ui_MainWindow::actionMerge_Down, "actionMerge_Down", QT_TRANSLATE_NOOP("MainWindow", "Merge Down"), "Ctrl+E", QT_TRANSLATE_NOOP("MainWindow", "Merge the current layer onto the layer beneath"), nullptr, false, false},
    {&Ui_MainWindow::actionMerge_All_Layers, "actionMerge_All_Layers", QT_TRANSLATE_NOOP("MainWindow", "Merge All Layers"), "", QT_TRANSLATE_NOOP("MainWindow", "Merge all the layers together into a single one"), nullptr, false, false},
    {&Ui_MainWindow::actionResize_Image, "actionResize_Image", QT_TRANSLATE_NOOP("MainWindow", "Resize Image..."), "", QT_TRANSLATE_NOOP("MainWindow", "Scale the whole image up or down"), nullptr, false, false},
    {&Ui_MainWindow::actionResize_Canvas, "actionResize_Canvas", QT_TRANSLATE_NOOP("MainWindow", "Resize Canvas..."), "Ctrl+Alt+C", QT_TRANSLATE_NOOP("MainWindow", "Resize the canvas without scaling the image"), nullptr, false, false},
    {&Ui_MainWindow::actionRotate_Canvas_90, "actionRotate_Canvas_90", QT_TRANSLATE_NOOP("MainWindow", "Rotate Canvas 90° CW"), "", QT_TRANSLATE_NOOP("MainWindow", "Rotate the entire canvas by 90° clockwise"), nullptr, false, false},
    {&Ui_MainWindow::actionRotate_Canvas_180, "actionRotate_Canvas_180", QT_TRANSLATE_NOOP("MainWindow", "Rotate Canvas 180°"), "", QT_TRANSLATE_NOOP("MainWindow", "Rotate the entire canvas by 180°"), nullptr, false, false},
    {&Ui_MainWindow::actionFlip_Canvas_Horizontal, "actionFlip_Canvas_Horizontal", QT_TRANSLATE_NOOP("MainWindow", "Flip Canvas Horizontal"), "", QT_TRANSLATE_NOOP("MainWindow", "Flip the entire canvas horizontally"), nullptr, false, false},
    {&Ui_MainWindow::actionFlip_Canvas_Vertical, "actionFlip_Canvas_Vertical", QT_TRANSLATE_NOOP("MainWindow", "Flip Canvas Vertical"), "", QT_TRANSLATE_NOOP("MainWindow", "Flip the entire canvas vertically"), nullptr, false, false},
    {&Ui_MainWindow::actionFullscreen, "actionFullscreen", QT_TRANSLATE_NOOP("MainWindow", "Full Screen"), "Ctrl+F11", QT_TRANSLATE_NOOP("MainWindow", "Toggle full screen mode"), nullptr, true, false},
    {&Ui_MainWindow::actionDuplicate_Layer, "actionDuplicate_Layer", QT_TRANSLATE_NOOP("MainWindow", "Duplicate Layer"), "Ctrl+J", QT_TRANSLATE_NOOP("MainWindow", "Duplicate the current layer"), QT_TRANSLATE_NOOP("MainWindow", "No layer selected"), false, false},
    {&Ui_MainWindow::actionClose, "actionClose", QT_TRANSLATE_NOOP("MainWindow", "Close"), "Ctrl+W", QT_TRANSLATE_NOOP("MainWindow", "Close the current project"), nullptr, false, false},
    {&Ui_MainWindow::actionClose_All, "actionClose_All", QT_TRANSLATE_NOOP("MainWindow", "Close All"), "", QT_TRANSLATE_NOOP("MainWindow", "Close all open projects"), nullptr, false, false},
    {&Ui_MainWindow::actionCut, "actionCut", QT_TRANSLATE_NOOP("MainWindow", "Cut"), "Ctrl+X", QT_TRANSLATE_NOOP("MainWindow", "Cut the selected pixels from the current layer"), nullptr, false, false},
    {&Ui_MainWindow::actionCopy, "actionCopy", QT_TRANSLATE_NOOP("MainWindow", "Copy"), "Ctrl+C", QT_TRANSLATE_NOOP("MainWindow", "Copy the selected pixels of the current layer to the clipboard"), nullptr, false, false},
    {&Ui_MainWindow::actionPaste, "actionPaste", QT_TRANSLATE_NOOP("MainWindow", "Paste"), "Ctrl+V", QT_TRANSLATE_NOOP("MainWindow", "Paste the clipboard contents to a new layer"), nullptr, false, false},
    {&Ui_MainWindow::actionRotate_Canvas_270, "actionRotate_Canvas_270", QT_TRANSLATE_NOOP("MainWindow", "Rotate Canvas 90° CCW"), "", QT_TRANSLATE_NOOP("MainWindow", "Rotate the entire canvas by 90° counter-clockwise"), nullptr, false, false},
    {&Ui_MainWindow::actionLayers, "actionLayers", QT_TRANSLATE_NOOP("MainWindow", "Layers"), "K", QT_TRANSLATE_NOOP("MainWindow", "Show or hide the layers panel"), nullptr, true, false},
    {&Ui_MainWindow::actionSave_Project, "actionSave_Project", QT_TRANSLATE_NOOP("MainWindow", "Save"), "Ctrl+S", QT_TRANSLATE_NOOP("MainWindow", "Save the current project"), QT_TRANSLATE_NOOP("MainWindow", "Project has no unsaved changes"), false, false},
    {&Ui_MainWindow::actionNext_Project, "actionNext_Project", QT_TRANSLATE_NOOP("MainWindow", "Next Project"), "Ctrl+Tab", QT_TRANSLATE_NOOP("MainWindow", "Switch to the next open project"), nullptr, false, false},
    {&Ui_MainWindow::actionPrev_Project, "actionPrev_Project", QT_TRANSLATE_NOOP("MainWindow", "Previous Project"), "", QT_TRANSLATE_NOOP("MainWindow", "Switch to the previous open project"), nullptr, false, false},
    {&Ui_MainWindow::actionNavigator, "actionNavigator", QT_TRANSLATE_NOOP("MainWindow", "Navigator"), "N", QT_TRANSLATE_NOOP("MainWindow", "Show or hide the navigator"), nullptr, true, true},
    {&Ui_MainWindow::actionCopy_Merged, "actionCopy_Merged", QT_TRANSLATE_NOOP("MainWindow", "Copy Merged"), "Ctrl+Shift+C", QT_TRANSLATE_NOOP("MainWindow", "Copy the merged result of all layers to the clipboard"), QT_TRANSLATE_NOOP("MainWindow", "Copy Merged Layers"), false, false},
    {&Ui_MainWindow::actionNew_Layer_From_Merged, "actionNew_Layer_From_Merged", QT_TRANSLATE_NOOP("MainWindow", "New Layer From Merged"), "Ctrl+Shift+E", QT_TRANSLATE_NOOP("MainWindow", "Create a new layer from the flattened image composite"), nullptr, false, false},
    {&Ui_MainWindow::actionDummy, "actionDummy", QT_TRANSLATE_NOOP("MainWindow", "Dummy"), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionSelect_Project, "actionSelect_Project", QT_TRANSLATE_NOOP("MainWindow", "Show Projects"), "Ctrl+G", QT_TRANSLATE_NOOP("MainWindow", "Show all open projects"), nullptr, false, false},
    {&Ui_MainWindow::actionAbout_Daubrick, "actionAbout_Daubrick", QT_TRANSLATE_NOOP("MainWindow", "About Daubrick..."), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionPrint, "actionPrint", QT_TRANSLATE_NOOP("MainWindow", "Print..."), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionPerspective, "actionPerspective", QT_TRANSLATE_NOOP("MainWindow", "Perspective"), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionSkew, "actionSkew", QT_TRANSLATE_NOOP("MainWindow", "Skew"), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionShow_Grid, "actionShow_Grid", QT_TRANSLATE_NOOP("MainWindow", "Show Grid"), "", QT_TRANSLATE_NOOP("MainWindow", "Display a grid over the image"), nullptr, true, false},
    {&Ui_MainWindow::actionSnap_To_Grid, "actionSnap_To_Grid", QT_TRANSLATE_NOOP("MainWindow", "Snap To Grid"), "", QT_TRANSLATE_NOOP("MainWindow", "Snap positions to grid vertices"), nullptr, true, false},
    {&Ui_MainWindow::actionGrid_Options, "actionGrid_Options", QT_TRANSLATE_NOOP("MainWindow", "Grid Options..."), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionCrop_to_Selection, "actionCrop_to_Selection", QT_TRANSLATE_NOOP("MainWindow", "Crop to Selection"), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionContents, "actionContents", QT_TRANSLATE_NOOP("MainWindow", "Contents..."), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionTutorials, "actionTutorials", QT_TRANSLATE_NOOP("MainWindow", "Tutorials..."), "", nullptr, nullptr, false, false},
    {&Ui_MainWindow::actionVisit_Website, "actionVisit_Website", QT_TRANSLATE_NOOP("MainWindow", "Visit Website..."), "", QT_TRANSLATE_NOOP("MainWindow", "Visit the Daubrick website"), nullptr, false, false},
    {&Ui_MainWindow::actionSend_Feedback, "actionSend_Feedback", QT_TRANSLATE_NOOP("MainWindow", "Send Feedback..."), "", QT_TRANSLATE_NOOP("MainWindow", "Send us your feedback"), nullptr, false, false},
    {&Ui_MainWindow::actionOpen_Onto_Layer, "actionOpen_Onto_Layer", QT_TRANSLATE_NOOP("MainWindow", "Open Onto Layer..."), "", QT_TRANSLATE_NOOP("MainWindow", "Open an Image onto a New Layer"), QT_TRANSLATE_NOOP("MainWindow", "Open an Image onto a New Layer"), false, false},
    {&Ui_MainWindow::actionPreferences, "actionPreferences", QT_TRANSLATE_NOOP("MainWindow", "Preferences..."), "", nullptr, nullptr, false, false},
};

// One menu and the place it hangs from. The row creates the menu, but its position among the other
// entries comes from the addAction() calls in setupUi(), not from here.
struct MenuRow
{
    QMenu *Ui_MainWindow::*member;
    // The object name, as in ActionRow.
    const char *name;
    // An ampersand marks the access key: "Effec&ts" shows as Effects and opens with T, which
    // leaves E to "&Edit".
    const char *title;
    QMenu *Ui_MainWindow::*parent; // null: the menu bar
};

// A submenu's row has to come after its parent's, because setupUi() reads the parent's field while
// it goes down the table: menuRecent needs menuFile to exist, and menuAdd_Mask needs menuLayer.
// The order is otherwise free.
const MenuRow menuRows[] = {
    {&Ui_MainWindow::menuFile, "menuFile", QT_TRANSLATE_NOOP("MainWindow", "&File"), nullptr},
    {&Ui_MainWindow::menuRecent, "menuRecent", QT_TRANSLATE_NOOP("MainWindow", "Recent"), &Ui_MainWindow::menuFile},
    {&Ui_MainWindow::menuEdit, "menuEdit", QT_TRANSLATE_NOOP("MainWindow", "&Edit"), nullptr},
    {&Ui_MainWindow::menuTransform, "menuTransform", QT_TRANSLATE_NOOP("MainWindow", "Transform"), &Ui_MainWindow::menuEdit},
    {&Ui_MainWindow::menuView, "menuView", QT_TRANSLATE_NOOP("MainWindow", "&View"), nullptr},
    {&Ui_MainWindow::menuEffects, "menuEffects", QT_TRANSLATE_NOOP("MainWindow", "Effec&ts"), nullptr},
    {&Ui_MainWindow::menuBlur, "menuBlur", QT_TRANSLATE_NOOP("MainWindow", "Blur"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuDistort, "menuDistort", QT_TRANSLATE_NOOP("MainWindow", "Distort"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuEnhance, "menuEnhance", QT_TRANSLATE_NOOP("MainWindow", "Enhance"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuGenerate, "menuGenerate", QT_TRANSLATE_NOOP("MainWindow", "Generate"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuPainterly, "menuPainterly", QT_TRANSLATE_NOOP("MainWindow", "Painterly"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuPhoto, "menuPhoto", QT_TRANSLATE_NOOP("MainWindow", "Photo"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuLighting, "menuLighting", QT_TRANSLATE_NOOP("MainWindow", "Lighting"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuUtility, "menuUtility", QT_TRANSLATE_NOOP("MainWindow", "Utility"), &Ui_MainWindow::menuEffects},
    {&Ui_MainWindow::menuSelect, "menuSelect", QT_TRANSLATE_NOOP("MainWindow", "&Select"), nullptr},
    {&Ui_MainWindow::menuImage, "menuImage", QT_TRANSLATE_NOOP("MainWindow", "&Image"), nullptr},
    {&Ui_MainWindow::menuWindow, "menuWindow", QT_TRANSLATE_NOOP("MainWindow", "&Window"), nullptr},
    {&Ui_MainWindow::menuHelp, "menuHelp", QT_TRANSLATE_NOOP("MainWindow", "&Help"), nullptr},
    {&Ui_MainWindow::menuLayer, "menuLayer", QT_TRANSLATE_NOOP("MainWindow", "&Layer"), nullptr},
    {&Ui_MainWindow::menuAdd_Mask, "menuAdd_Mask", QT_TRANSLATE_NOOP("MainWindow", "Add Mask"), &Ui_MainWindow::menuLayer},
    {&Ui_MainWindow::menuNew_Adjustment_Layer, "menuNew_Adjustment_Layer", QT_TRANSLATE_NOOP("MainWindow", "New Adjustment Layer"), &Ui_MainWindow::menuLayer},
    {&Ui_MainWindow::menuColor, "menuColor", QT_TRANSLATE_NOOP("MainWindow", "&Color"), nullptr},
};
// clang-format on

QString translated(const char *text)
{
    // The context has to be the one the tables give to QT_TRANSLATE_NOOP, or no entry is found.
    // Without a translation the source text itself comes back, so the interface stays in English
    // then.
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

// Collects the actions from their fields, in table order, from actionNew_Project to
// actionPreferences. The pointers are plain ones: the window owns the actions, and the list must
// not be used after the window is gone.
QList<QAction *> Ui_MainWindow::actions() const
{
    QList<QAction *> list;
    // One entry a row, so the list never has to grow while it is filled.
    list.reserve(actionCount);
    for (const ActionRow &row : actionRows)
        list.append(this->*row.member);
    return list;
}

// Creates everything under the given window, directly or through a parent in between, so Qt
// deletes it with the window and the form itself owns nothing. The order matters: the objects come
// first, then the menu entries that refer to them, then the texts, then the connections. It is
// meant for one call a window, as a second would create another set of actions and point the
// fields at it.
void Ui_MainWindow::setupUi(QMainWindow *window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    // The window opens at its minimum size, so the user can enlarge it but not shrink it below the
    // opening size.
    window->resize(800, 600);
    window->setMinimumSize(800, 600);
    // The leading ":/" makes this a path into the resources built into the program, not a file on
    // disk.
    window->setWindowIcon(QIcon(QStringLiteral(":/UI/Qml/Images/Icons/AppIcon.png")));
    // Set on the window, the rules reach the menu bar and the menus through their parents, so a
    // menu created under either later is styled too. Plain items carry a transparent border of the
    // same 2px as the selected item's, which keeps their text in place as the highlight moves.
    window->setStyleSheet(QStringLiteral(
        "QMenuBar { background: #282828; color: #d0d0d0; }"
        "QMenuBar::item { spacing: 10px; padding: 4px 8px; background: transparent; }"
        "QMenu { background: #303030; color: #e0e0e0; }"
        "QMenu::item { padding: 2px 25px 2px 20px; border: 2px solid transparent; }"
        "QMenu::item::selected::enabled { background: #404040; border-width: 2px; }"
        "QMenu::item::disabled { color: #a0a0a0; }"));

    // The actions are created bare, without text or shortcut; retranslateUi() adds those at the
    // end. They have to exist before the menus below take them in.
    for (const ActionRow &row : actionRows) {
        auto *action = new QAction(window);
        action->setObjectName(QLatin1String(row.name));
        // Comes before the checked state, since only a checkable action can be checked.
        action->setCheckable(row.checkable);
        // Nothing is connected to the new action yet, so an entry that starts checked runs no slot
        // here. Whoever acts on the state has to read it once at start.
        action->setChecked(row.checked);
        // Stores the action in its own field: for the first row this is the same as
        // actionNew_Project = action.
        this->*row.member = action;
    }

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Constructed with the widget as parent, the layout installs itself there, so no setLayout()
    // call is needed.
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Spacing lies between the items of a layout. The view is the one item here, so the value
    // shows no gap until another widget is added.
    verticalLayout->setSpacing(6);
    // Without margins the view reaches the edges of the central area.
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // The view fills the whole central area; the rest of the window built here is menus.
    mainView = new MainView(centralWidget);
    mainView->setObjectName(QStringLiteral("mainView"));
    verticalLayout->addWidget(mainView);
    // The window takes ownership of the central widget, and with it of the layout and the view.
    window->setCentralWidget(centralWidget);

    // Created before the menus, which need it as the parent for the rows that name none.
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // A starting geometry; once setMenuBar() has run, the main window's own layout places the bar.
    menuBar->setGeometry(QRect(0, 0, 800, 24));
    // The arguments are the horizontal and then the vertical policy: the width keeps to the size
    // hint, while the height may grow beyond it.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // Whether the bar's height depends on its width is carried over from its present policy, which
    // has to be read before setSizePolicy() replaces it.
    policy.setHeightForWidth(menuBar->sizePolicy().hasHeightForWidth());
    menuBar->setSizePolicy(policy);
    menuBar->setStyleSheet(QString());
    // Goes down the table once, filling the fields that later rows look up as parents.
    for (const MenuRow &row : menuRows) {
        // For menuRecent this reads menuFile, set by an earlier turn of the loop; for menuFile it
        // gives the menu bar. The casts give both branches one type, as QMenu and QMenuBar
        // pointers do not convert to each other.
        QWidget *parent = row.parent ? static_cast<QWidget *>(this->*row.parent) : static_cast<QWidget *>(menuBar);
        // The parent settles ownership and style, not display: a menu shows up once its
        // menuAction() is added somewhere, as the calls below do.
        auto *menu = new QMenu(parent);
        menu->setObjectName(QLatin1String(row.name));
        this->*row.member = menu;
    }
    // Hands the bar to the window, which lays it out above the central widget.
    window->setMenuBar(menuBar);

    // The bar's entries appear in the order of these calls, which differs from that of menuRows:
    // Image, for one, comes third here, but after Effects and Select there. To move a menu, move
    // its call. A top-level menu without a call here would exist but stay out of sight.
    menuBar->addAction(menuFile->menuAction());
    menuBar->addAction(menuEdit->menuAction());
    menuBar->addAction(menuImage->menuAction());
    menuBar->addAction(menuLayer->menuAction());
    menuBar->addAction(menuSelect->menuAction());
    // No entry is added to this menu in setupUi(); code that has the form adds them through the
    // menuColor field.
    menuBar->addAction(menuColor->menuAction());
    menuBar->addAction(menuEffects->menuAction());
    menuBar->addAction(menuView->menuAction());
    menuBar->addAction(menuWindow->menuAction());
    menuBar->addAction(menuHelp->menuAction());
    // From here on each menu is filled from top to bottom. Adding an existing action does not hand
    // it over: it still belongs to the window, so one action can stand in several menus and keeps
    // the same state in each.
    menuFile->addAction(actionNew_Project);
    menuFile->addAction(actionOpen_Project);
    menuFile->addAction(actionOpen_Onto_Layer);
    // The submenu is still empty. Daubrick::createRecentFileActions() adds its entries, and
    // updateRecentFilesMenu() enables it while there is at least one file to show.
    menuFile->addAction(menuRecent->menuAction());
    menuFile->addSeparator();
    menuFile->addAction(actionClose);
    menuFile->addAction(actionClose_All);
    menuFile->addSeparator();
    // saveProject() may turn to saveProjectAs() by itself, for an untitled project for instance,
    // so this entry can open a dialog though its text has no dots.
    menuFile->addAction(actionSave_Project);
    menuFile->addAction(actionSave_Project_As);
    menuFile->addSeparator();
    menuFile->addAction(actionPrint);
    menuFile->addSeparator();
    menuFile->addAction(actionPreferences);
    menuFile->addSeparator();
    // Kept last and behind its own separator, apart from the entries that work on projects.
    menuFile->addAction(actionExit);
    menuEdit->addAction(actionUndo);
    menuEdit->addAction(actionRedo);
    menuEdit->addSeparator();
    menuEdit->addAction(actionCut);
    menuEdit->addAction(actionCopy);
    menuEdit->addAction(actionCopy_Merged);
    menuEdit->addAction(actionPaste);
    // Shown as "Fill Selection..." despite the field's name; the texts are in actionRows.
    menuEdit->addAction(actionClear_Selection);
    menuEdit->addSeparator();
    // The menu's own action is what stands in Edit and opens the submenu. It can be added before
    // the submenu has entries, as they are looked up when it opens.
    menuEdit->addAction(menuTransform->menuAction());
    // QMenu hides separators at its start and end by default, so this one appears once something
    // is added after it. The same goes for the outer separators of the menus below.
    menuEdit->addSeparator();
    // The first four entries correspond to the transform tools that Daubrick::createTools() keeps
    // in members; the rest of the submenu turns or mirrors the layer in one step.
    menuTransform->addAction(actionRotateScale);
    menuTransform->addAction(actionPerspective);
    menuTransform->addAction(actionSkew);
    // The user reads "Corner Pin" here, while the field and the tool are called free transform.
    menuTransform->addAction(actionFree_Transform);
    menuTransform->addSeparator();
    // These turn the current layer. The Image menu has entries of nearly the same name for the
    // whole canvas, held in the actionRotate_Canvas fields, so take care which set is meant.
    menuTransform->addAction(actionRotate_90);
    menuTransform->addAction(actionRotate_180);
    // 270 degrees clockwise is shown to the user as 90° CCW.
    menuTransform->addAction(actionRotate_270);
    menuTransform->addSeparator();
    menuTransform->addAction(actionFlip_Horizontal);
    menuTransform->addAction(actionFlip_Vertical);
    // Hidden while it is the first entry; it would separate anything inserted above the zoom
    // entries.
    menuView->addSeparator();
    menuView->addAction(actionZoom_In);
    menuView->addAction(actionZoom_Out);
    menuView->addAction(actionZoom_Fit);
    menuView->addAction(actionZoomActualPixels);
    menuView->addSeparator();
    // The two checkable entries have the same names as settings of the canvas that
    // GridOptionsController edits too, so their check marks have to follow changes made in its
    // dialog.
    menuView->addAction(actionShow_Grid);
    menuView->addAction(actionSnap_To_Grid);
    menuView->addAction(actionGrid_Options);
    menuView->addSeparator();
    // Both panels have a checkable entry, of which the navigator's starts checked and the layers
    // panel's does not.
    menuView->addAction(actionLayers);
    menuView->addAction(actionNavigator);
    // The eight submenus are placed here in display order but left empty. Their entries come from
    // code that has the form; FilterAction is the kind of entry that runs a filter.
    menuEffects->addAction(menuBlur->menuAction());
    menuEffects->addAction(menuPainterly->menuAction());
    menuEffects->addAction(menuEnhance->menuAction());
    menuEffects->addAction(menuPhoto->menuAction());
    menuEffects->addAction(menuLighting->menuAction());
    menuEffects->addAction(menuDistort->menuAction());
    menuEffects->addAction(menuGenerate->menuAction());
    menuEffects->addAction(menuUtility->menuAction());
    // Sets the submenus apart from entries later added directly to Effects.
    menuEffects->addSeparator();
    menuSelect->addAction(actionSelect_All);
    menuSelect->addAction(actionSelect_None);
    menuSelect->addSeparator();
    // The entries of this menu act on the whole image or canvas; those for a single layer are
    // under Layer and in Transform.
    menuImage->addAction(actionResize_Image);
    menuImage->addAction(actionResize_Canvas);
    menuImage->addAction(actionCrop_to_Selection);
    menuImage->addSeparator();
    menuImage->addAction(actionRotate_Canvas_90);
    menuImage->addAction(actionRotate_Canvas_180);
    menuImage->addAction(actionRotate_Canvas_270);
    menuImage->addSeparator();
    menuImage->addAction(actionFlip_Canvas_Horizontal);
    menuImage->addAction(actionFlip_Canvas_Vertical);
    menuWindow->addAction(actionFullscreen);
    menuWindow->addSeparator();
    menuWindow->addAction(actionNext_Project);
    menuWindow->addAction(actionPrev_Project);
    menuWindow->addAction(actionSelect_Project);
    // Entries for the open projects stand in this menu as well, and closeProject() takes a
    // project's entry out again. The separator keeps the fixed entries apart from those appended
    // below.
    menuWindow->addSeparator();
    menuHelp->addAction(actionContents);
    menuHelp->addAction(actionTutorials);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout_Daubrick);
    menuHelp->addAction(actionVisit_Website);
    menuLayer->addAction(actionNew_Layer);
    // This submenu too stays empty in setupUi().
    menuLayer->addAction(menuNew_Adjustment_Layer->menuAction());
    menuLayer->addAction(actionNew_Layer_From_Merged);
    menuLayer->addAction(actionDuplicate_Layer);
    menuLayer->addAction(actionDelete_Layer);
    menuLayer->addSeparator();
    // Add Mask opens the four ways to make a mask; applying and deleting one stay in Layer itself,
    // so the entries for masks form one group.
    menuLayer->addAction(menuAdd_Mask->menuAction());
    menuLayer->addAction(actionApply_Mask);
    menuLayer->addAction(actionDelete_Mask);
    menuLayer->addSeparator();
    menuLayer->addAction(actionMerge_Down);
    menuLayer->addAction(actionMerge_All_Layers);
    // Filled after its own entry was added to Layer, which works because that entry refers to the
    // menu and not to a copy of its contents.
    menuAdd_Mask->addAction(actionReveal_All);
    menuAdd_Mask->addAction(actionHide_All);
    menuAdd_Mask->addAction(actionReveal_Selection);
    menuAdd_Mask->addAction(actionHide_Selection);

    // Needs every field of both tables set, so it comes after the two creation loops. The window,
    // actions and menus have no text before this call.
    retranslateUi(window);
    // Connects slots of the window called on_<object name>_<signal> to the children of that name:
    // a slot on_actionExit_triggered would get the triggered signal of actionExit. It looks at the
    // children present now, so it has to come last, and an object created or renamed later is not
    // connected.
    QMetaObject::connectSlotsByName(window);
}

// Looks every text up anew, so after a change of language another call brings the window up to
// date. Such a call also puts back the table's wording over any text, tip or shortcut changed
// since for a row that has one: an Undo entry renamed after its command would read "Undo" again
// until it is next updated. Enabled and checked states are left alone.
void Ui_MainWindow::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(translated("Daubrick"));
    for (const ActionRow &row : actionRows) {
        QAction *action = this->*row.member;
        // Every row has a text, so this needs no test, unlike the optional fields below.
        action->setText(translated(row.text));
        // A row without a tool tip is skipped, so that the one Qt derives from the text just set
        // stays in force.
        if (row.toolTip)
            action->setToolTip(translated(row.toolTip));
        // Skipped for a null field, which leaves the action's present status tip untouched.
        if (row.statusTip)
            action->setStatusTip(translated(row.statusTip));
        // Tests the first character, so an empty string sets nothing and a shortcut given
        // elsewhere survives. Otherwise the text is parsed as a key sequence: "Ctrl+Shift+S"
        // becomes one chord of three keys.
        if (*row.shortcut)
            action->setShortcut(QKeySequence(translated(row.shortcut)));
    }
    // A menu's title is also the text of its menuAction(), so the entries placed in the bar and in
    // the parent menus change along with it.
    for (const MenuRow &row : menuRows)
        (this->*row.member)->setTitle(translated(row.title));
}
