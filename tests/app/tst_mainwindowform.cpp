/*
 * Builds the main window's form once on a bare QMainWindow and compares the result with tables of
 * expected texts, shortcuts, check states and menu contents. Most tests look objects up by their
 * object name, so those names are part of what is checked, and renaming one breaks the lookup. The
 * window and its form are shared by the test functions, so a test that changes something must
 * leave it as it found it. Menu order is compared through a helper that turns a menu's actions
 * into a list of names.
 */
#include "MainView.h"
#include "MainWindowForm.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include "TestMain.h"
#include <QVBoxLayout>

namespace tst_mainwindowform {

// The designer form: what exists, its texts, shortcuts and check states, and
// the order of the menus.
class TestMainWindowForm : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and deleted in cleanupTestCase; the other test functions use it in
    // between.
    QMainWindow *window = nullptr;
    // Holds plain pointers to objects that belong to the window, so none of them may be used once
    // the window is deleted.
    Ui_MainWindow form;

    // A menu's entries as names: "----" for a separator, the object name of
    // an action or of a submenu.
    static QStringList entries(const QWidget *menu)
    {
        // Order is kept, so comparing two lists checks position as well as presence. Separators
        // appear wherever they stand, including at the start or end of a menu.
        QStringList list;
        for (QAction *a : menu->actions()) {
            // A submenu is represented in its parent by an action of its own, so the name is taken
            // from the menu behind it. For example, the Recent entry of the File menu comes out as
            // menuRecent.
            if (a->isSeparator())
                list << QStringLiteral("----");
            else if (a->menu())
                list << a->menu()->objectName();
            else
                list << a->objectName();
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        // On the heap and without a parent, so cleanupTestCase has to delete it.
        window = new QMainWindow;
        form.setupUi(window);
    }

    // Deleting the window also deletes its children, the actions and menus the form points to.
    void cleanupTestCase() { delete window; }

    void windowBasics()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Daubrick"));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QVERIFY(!window->windowIcon().isNull());
        // QMainWindow::menuBar() makes an empty bar when none was set, so comparing it with the
        // form's own is a stricter check than testing for null.
        QCOMPARE(window->menuBar(), form.menuBar);
        // The view must sit inside the central widget, which in turn must be the one the window
        // was given; the two checks together tie the view to the window's content area.
        QCOMPARE(form.mainView->parentWidget(), form.centralWidget);
        QCOMPARE(window->centralWidget(), form.centralWidget);
        QCOMPARE(form.mainView->objectName(), QStringLiteral("mainView"));
        QCOMPARE(form.verticalLayout->spacing(), 6);
        // A default QMargins is zero on all four sides.
        QCOMPARE(form.verticalLayout->contentsMargins(), QMargins());
    }

    void namedWindowKeepsItsName()
    {
        QMainWindow named;
        // The name must be set before setupUi, which gives a window its default name only if it
        // has none. Compare windowBasics, where an unnamed window becomes MainWindow.
        named.setObjectName(QStringLiteral("Mine"));
        Ui_MainWindow other;
        other.setupUi(&named);
        QCOMPARE(named.objectName(), QStringLiteral("Mine"));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("statusTip");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("check"); // 0 not checkable, 1 checkable, 2 checked
        // The first argument serves twice, as the row's tag and as the object name to look up.
        // Texts go through fromUtf8 because some contain a degree sign.
        auto row = [](const char *n, const char *t, const char *s, const char *st, const char *tt, int c) {
            QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(t) << QString::fromUtf8(s)
                             << QString::fromUtf8(st) << QString::fromUtf8(tt) << c;
        };
        // An empty tooltip here means that it is not compared, whereas an empty shortcut or status
        // tip is compared and must really be empty.
        row("actionNew_Project", "New...", "Ctrl+N", "Create a blank project", "", 0);
        row("actionSave_Project_As", "Save As...", "Ctrl+Shift+S", "Save the current project under to a new file", "", 0);
        row("actionExit", "Exit", "Ctrl+Q", "Close all open projects and quit Daubrick", "", 0);
        row("actionZoom_In", "Zoom In", "Ctrl+=", "Zoom in to the image", "", 0);
        row("actionZoom_Fit", "Zoom Fit Window", "Ctrl+0", "Zoom the image to fit inside the view",
            "Zoom image to fit window", 0);
        row("actionSelect_None", "Select None", "Ctrl+D", "Deselect all pixels", "Selection is already empty", 0);
        row("actionUndo", "Undo", "Ctrl+Z", "Undo the last action", "Nothing to undo", 0);
        row("actionClear_Selection", "Fill Selection...", "Del", "Fill the selected area with a color", "", 0);
        row("actionFree_Transform", "Corner Pin", "Ctrl+Shift+T", "Move each corner indiviually", "", 0);
        row("actionRotate_90", "Rotate 90\u00b0 CW", "", "Rotate the current layer by 90\u00b0 clockwise", "", 0);
        row("actionRotate_Canvas_270", "Rotate Canvas 90\u00b0 CCW", "",
            "Rotate the entire canvas by 90\u00b0 counter-clockwise", "", 0);
        row("actionResize_Canvas", "Resize Canvas...", "Ctrl+Alt+C", "Resize the canvas without scaling the image", "", 0);
        row("actionFullscreen", "Full Screen", "Ctrl+F11", "Toggle full screen mode", "", 1);
        row("actionLayers", "Layers", "K", "Show or hide the layers panel", "", 1);
        row("actionSave_Project", "Save", "Ctrl+S", "Save the current project", "Project has no unsaved changes", 0);
        row("actionNext_Project", "Next Project", "Ctrl+Tab", "Switch to the next open project", "", 0);
        // The one row with 2: the navigator's entry starts checked, while the other checkable
        // entries start unchecked.
        row("actionNavigator", "Navigator", "N", "Show or hide the navigator", "", 2);
        row("actionCopy_Merged", "Copy Merged", "Ctrl+Shift+C", "Copy the merged result of all layers to the clipboard",
            "Copy Merged Layers", 0);
        // An action with a text but neither shortcut nor status tip; unplacedActions checks that
        // no widget shows it.
        row("actionDummy", "Dummy", "", "", "", 0);
        row("actionSelect_Project", "Show Projects", "Ctrl+G", "Show all open projects", "", 0);
        row("actionAbout_Daubrick", "About Daubrick...", "", "", "", 0);
        row("actionShow_Grid", "Show Grid", "", "Display a grid over the image", "", 1);
        row("actionSnap_To_Grid", "Snap To Grid", "", "Snap positions to grid vertices", "", 1);
        row("actionOpen_Onto_Layer", "Open Onto Layer...", "", "Open an Image onto a New Layer",
            "Open an Image onto a New Layer", 0);
        row("actionPreferences", "Preferences...", "", "", "", 0);
    }

    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QString, statusTip);
        QFETCH(QString, toolTip);
        QFETCH(int, check);
        auto *action = window->findChild<QAction *>(name);
        QVERIFY(action);
        // Owned by the window itself and not by the menu that shows it, so an action exists even
        // when no menu lists it.
        QCOMPARE(action->parent(), window);
        QCOMPARE(action->text(), text);
        // PortableText gives the same spelling on all platforms, where the native format would
        // differ, for instance on macOS. An action without a shortcut yields an empty string.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QCOMPARE(action->statusTip(), statusTip);
        // QAction derives a tooltip from its text when none was set, so comparing with an empty
        // string would fail for those rows.
        if (!toolTip.isEmpty())
            QCOMPARE(action->toolTip(), toolTip);
        // One number covers both states: 0 gives false and false, 1 gives true and false, 2 gives
        // true and true.
        QCOMPARE(action->isCheckable(), check > 0);
        QCOMPARE(action->isChecked(), check == 2);
        QVERIFY(action->icon().isNull());
    }

    void everyActionInCreationOrder()
    {
        // The order is the form's creation order, which differs from the menu order:
        // actionPreferences comes last here but sits before actionExit in the File menu.
        const QList<QAction *> list = form.actions();
        // Adding or removing an action changes this number, and an insertion before one of the
        // fixed positions below shifts those too. With 67 entries the last index is 66.
        QCOMPARE(list.size(), 67);
        QCOMPARE(list.first()->objectName(), QStringLiteral("actionNew_Project"));
        QCOMPARE(list.at(3)->objectName(), QStringLiteral("actionExit"));
        QCOMPARE(list.at(51)->objectName(), QStringLiteral("actionDummy"));
        QCOMPARE(list.last()->objectName(), QStringLiteral("actionPreferences"));
        int checkable = 0;
        // isCheckable() adds 0 or 1, so the sum counts the checkable actions.
        for (QAction *a : list)
            checkable += a->isCheckable();
        // The same five that the actions table marks with 1 or 2: full screen, layers, navigator,
        // show grid and snap to grid.
        QCOMPARE(checkable, 5);
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("expected");
        // The bar has no title, and the empty one given here is never compared, since the title
        // check applies to QMenu alone.
        QTest::newRow("menu bar") << "menuBar" << ""
                                  << QStringList{"menuFile", "menuEdit", "menuImage", "menuLayer", "menuSelect",
                                                 "menuColor", "menuEffects", "menuView", "menuWindow", "menuHelp"};
        QTest::newRow("File") << "menuFile" << "&File"
                              << QStringList{"actionNew_Project", "actionOpen_Project", "actionOpen_Onto_Layer",
                                             "menuRecent", "----", "actionClose", "actionClose_All", "----",
                                             "actionSave_Project", "actionSave_Project_As", "----", "actionPrint",
                                             "----", "actionPreferences", "----", "actionExit"};
        // The trailing separator is expected: the form itself ends this menu with one, as it does
        // Select, Effects and Window.
        QTest::newRow("Edit") << "menuEdit" << "&Edit"
                              << QStringList{"actionUndo", "actionRedo", "----", "actionCut", "actionCopy",
                                             "actionCopy_Merged", "actionPaste", "actionClear_Selection", "----",
                                             "menuTransform", "----"};
        QTest::newRow("Transform") << "menuTransform" << "Transform"
                                   << QStringList{"actionRotateScale", "actionPerspective", "actionSkew",
                                                  "actionFree_Transform", "----", "actionRotate_90",
                                                  "actionRotate_180", "actionRotate_270", "----",
                                                  "actionFlip_Horizontal", "actionFlip_Vertical"};
        QTest::newRow("Image") << "menuImage" << "&Image"
                               << QStringList{"actionResize_Image", "actionResize_Canvas", "actionCrop_to_Selection",
                                              "----", "actionRotate_Canvas_90", "actionRotate_Canvas_180",
                                              "actionRotate_Canvas_270", "----", "actionFlip_Canvas_Horizontal",
                                              "actionFlip_Canvas_Vertical"};
        QTest::newRow("Layer") << "menuLayer" << "&Layer"
                               << QStringList{"actionNew_Layer", "menuNew_Adjustment_Layer",
                                              "actionNew_Layer_From_Merged", "actionDuplicate_Layer",
                                              "actionDelete_Layer", "----", "menuAdd_Mask", "actionApply_Mask",
                                              "actionDelete_Mask", "----", "actionMerge_Down",
                                              "actionMerge_All_Layers"};
        QTest::newRow("Add Mask") << "menuAdd_Mask" << "Add Mask"
                                  << QStringList{"actionReveal_All", "actionHide_All", "actionReveal_Selection",
                                                 "actionHide_Selection"};
        QTest::newRow("Select") << "menuSelect" << "&Select"
                                << QStringList{"actionSelect_All", "actionSelect_None", "----"};
        // An empty list means that the form creates the menu without entries, so anything added by
        // setupUi would fail the row.
        QTest::newRow("Color") << "menuColor" << "&Color" << QStringList{};
        QTest::newRow("Effects") << "menuEffects" << "Effec&ts"
                                 << QStringList{"menuBlur", "menuPainterly", "menuEnhance", "menuPhoto",
                                                "menuLighting", "menuDistort", "menuGenerate", "menuUtility", "----"};
        // This menu begins with a separator, with nothing above it in the form.
        QTest::newRow("View") << "menuView" << "&View"
                              << QStringList{"----", "actionZoom_In", "actionZoom_Out", "actionZoom_Fit",
                                             "actionZoomActualPixels", "----", "actionShow_Grid",
                                             "actionSnap_To_Grid", "actionGrid_Options", "----", "actionLayers",
                                             "actionNavigator"};
        QTest::newRow("Window") << "menuWindow" << "&Window"
                                << QStringList{"actionFullscreen", "----", "actionNext_Project", "actionPrev_Project",
                                               "actionSelect_Project", "----"};
        QTest::newRow("Help") << "menuHelp" << "&Help"
                              << QStringList{"actionContents", "actionTutorials", "----", "actionAbout_Daubrick",
                                             "actionVisit_Website"};
        QTest::newRow("Recent") << "menuRecent" << "Recent" << QStringList{};
        QTest::newRow("Blur") << "menuBlur" << "Blur" << QStringList{};
        QTest::newRow("Utility") << "menuUtility" << "Utility" << QStringList{};
        QTest::newRow("New Adjustment Layer") << "menuNew_Adjustment_Layer" << "New Adjustment Layer" << QStringList{};
    }

    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, expected);
        // A QMenuBar is not a QMenu, so the lookup by type would not find it and it is taken from
        // the form instead. The cast gives both branches a common type, which the two pointer
        // types lack.
        QWidget *widget = menu == QLatin1String("menuBar") ? static_cast<QWidget *>(form.menuBar)
                                                           : window->findChild<QMenu *>(menu);
        QVERIFY(widget);
        QCOMPARE(entries(widget), expected);
        // Null for the menu bar, which skips the title check.
        if (auto *m = qobject_cast<QMenu *>(widget))
            QCOMPARE(m->title(), title);
    }

    void menuParents_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("parent");
        // Parent here means the QObject owner, which is separate from the entry lists in menus():
        // a menu could be listed in one place and owned in another.
        QTest::newRow("Recent") << "menuRecent" << "menuFile";
        QTest::newRow("Transform") << "menuTransform" << "menuEdit";
        QTest::newRow("Blur") << "menuBlur" << "menuEffects";
        QTest::newRow("Utility") << "menuUtility" << "menuEffects";
        QTest::newRow("Add Mask") << "menuAdd_Mask" << "menuLayer";
        QTest::newRow("Adjustment") << "menuNew_Adjustment_Layer" << "menuLayer";
        QTest::newRow("File") << "menuFile" << "menuBar";
        QTest::newRow("Color") << "menuColor" << "menuBar";
    }

    void menuParents()
    {
        QFETCH(QString, menu);
        QFETCH(QString, parent);
        auto *m = window->findChild<QMenu *>(menu);
        QVERIFY(m);
        // For a top-level menu such as menuFile the owner is the menu bar, for a submenu such as
        // menuBlur it is the menu above it.
        QCOMPARE(m->parent()->objectName(), parent);
    }

    void unplacedActions()
    {
        // The search is recursive, so it covers the bar, the menus and submenus and the central
        // area, but not the window itself.
        const QList<QWidget *> holders = window->findChildren<QWidget *>();
        for (const char *name : {"actionDummy", "actionSend_Feedback"}) {
            auto *action = window->findChild<QAction *>(QLatin1String(name));
            QVERIFY(action);
            // The actions exist and have texts although nothing displays them.
            QVERIFY(!action->text().isEmpty());
            // An action can be attached to several widgets, so all of them are searched; the name
            // is printed on failure to tell the two apart.
            for (QWidget *w : holders)
                QVERIFY2(!w->actions().contains(action), name);
        }
    }

    void retranslateKeepsTexts()
    {
        // The text is altered first so that a retranslateUi that did nothing would be noticed. The
        // call also restores the text for the shared window.
        form.actionExit->setText(QStringLiteral("changed"));
        form.retranslateUi(window);
        QCOMPARE(form.actionExit->text(), QStringLiteral("Exit"));
    }
};

QTEST_MAIN(TestMainWindowForm)

} // namespace tst_mainwindowform

#include "tst_mainwindowform.moc"
