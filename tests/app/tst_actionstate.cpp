/*
 * Checks that the main window's menu entries are enabled, checked, worded and connected as its
 * state demands. Most tests build a window of their own, bring it into a state with projects,
 * layers, commands or a filter edit, and read the actions back; two that only read menus and
 * shortcuts share one window. The filter classes are registered once before the first test,
 * because the filter entries find their filters by class name. A change made through the window's
 * executeCommand refreshes the actions by itself, while a test that changes the project directly
 * must call updateActions afterwards.
 */
#include "WindowFixture.h"

#include "AdjustmentLayerAction.h"
#include "Filter.h"
#include "FilterAction.h"
#include "FilterRegistry.h"
#include "LayerMaskCommands.h"
#include "MainWindowForm.h"
#include "SelectionCommands.h"
#include "TextLayer.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_actionstate {

using fixture::Window;

namespace {

// A filter that leaves pixels as they are; whether it works on grey masks is
// the test's choice.
class PassFilter : public PointFilter
{
public:
    // The flag is fixed for the life of the filter, so one class can stand behind both test
    // entries: false gives the colour-only one, true the one that also takes masks.
    explicit PassFilter(bool monochrome)
        : PointFilter(QStringLiteral("Pass"))
        , m_monochrome(monochrome)
    {
    }
    // This answer is what separates the two test entries on a layer mask: with false the entry is
    // expected to be disabled there, with true to stay enabled.
    bool supportsMonochrome() override { return m_monochrome; }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}

private:
    bool m_monochrome;
};

// The window with a colour-only and a grey-capable effect entry.
struct EffectWindow
{
    // Both entries go into the same menu through addFilterAction, so the window's own updating of
    // its actions covers them like the built-in effects. The class names must already be
    // registered, which initTestCase does.
    EffectWindow()
    {
        colourOnly = new FilterAction(&window, QStringLiteral("Colour Only"), QStringLiteral("ColourOnlyFilter"), {});
        anySurface = new FilterAction(&window, QStringLiteral("Any Surface"), QStringLiteral("AnySurfaceFilter"), {});
        window.addFilterAction(window.form()->menuColor, colourOnly);
        window.addFilterAction(window.form()->menuColor, anySurface);
    }
    // A member, so it is complete before the constructor's body passes its address to the two
    // actions.
    Window window;
    FilterAction *colourOnly;
    FilterAction *anySurface;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, and init and cleanup run around every row, not just around every test. The
// helper above the slots section is kept out of it so that it is not run as a test.
class TestActionState : public QObject
{
    Q_OBJECT
private:
    // One window for the rows that only read its menus and keys, made at
    // the first of them: a window costs most of a row's time.
    Window &untouchedWindow()
    {
        // Made on demand rather than with the test object, so that the filter classes are
        // registered before the window builds its filter entries.
        if (!m_untouched)
            m_untouched = std::make_unique<Window>();
        return *m_untouched;
    }
    // This window outlives the row that made it, while cleanup sets appWindow to null after each
    // row and untouchedWindow does not set it again. Tests that share it must therefore only read
    // from it and leave no change behind for the next row.
    std::unique_ptr<Window> m_untouched;

private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickActionStateTest");
        registerFilterClasses();
        // One filter class under two names that differ only in the flag, so a difference between
        // the two entries comes down to supportsMonochrome.
        registerFilterClass(QStringLiteral("ColourOnlyFilter"), []() -> Filter * { return new PassFilter(false); });
        registerFilterClass(QStringLiteral("AnySurfaceFilter"), []() -> Filter * { return new PassFilter(true); });
    }
    void cleanupTestCase()
    {
        // The shared window goes first because its entries refer to filters; deleting the filters
        // before it would leave a live window with entries pointing at deleted objects.
        m_untouched.reset();
        deleteAllFilters();
    }
    // Settings stored by an earlier row would otherwise be seen by the next window, and the
    // outcome would depend on the order of the rows.
    void init() { QSettings().clear(); }
    // A window local to the test is already destroyed when this runs, so the global pointer must
    // not be left for the next row.
    void cleanup() { appWindow = nullptr; }

    void withoutAProjectOnlyTheAlwaysEnabledOnesWork()
    {
        Window window;
        const Ui_MainWindow *form = window.form();
        // Every action of the form but the two connected to nothing, then
        // the menu entries of the registered filters.
        const QList<QAction *> formActions = form->actions();
        // Entries that come from filters are also in allActions(), so only those belonging to the
        // form are counted.
        const auto fromForm = std::count_if(window.allActions().begin(), window.allActions().end(),
                                            [&](QAction *a) { return formActions.contains(a); });
        QCOMPARE(int(fromForm), Ui_MainWindow::actionCount - 2);
        QVERIFY(!window.allActions().contains(form->actionDummy));
        QVERIFY(!window.allActions().contains(form->actionSend_Feedback));
        // The comparison covers the order as well as the content. actionSend_Feedback is in this
        // list but not in allActions(), so the loop after it does not look at that action.
        const QList<QAction *> always = {form->actionOpen_Project, form->actionNew_Project, form->actionPreferences,
                                         form->actionExit, form->actionContents, form->actionTutorials,
                                         form->actionAbout_Daubrick, form->actionVisit_Website,
                                         form->actionSend_Feedback, form->actionFullscreen};
        QCOMPARE(window.alwaysEnabledActions(), always);
        for (QAction *action : window.allActions())
            QVERIFY2(action->isEnabled() == always.contains(action), qPrintable(action->objectName()));

        // A new project is enough to enable everything but the two entries that need a selection.
        // Undo is among the enabled ones although no command has been run yet.
        window.addProject(fixture::makeProject(8, 8));
        for (QAction *action : window.allActions()) {
            const bool needsSelection = action == form->actionSelect_None || action == form->actionCrop_to_Selection;
            QVERIFY2(action->isEnabled() == !needsSelection, qPrintable(action->objectName()));
        }
    }

    // A submenu whose entries are all disabled cannot be opened either; the
    // effect submenus close with their entries on a layer without pixels.
    void submenusFollowTheirEntries()
    {
        Window window;
        const Ui_MainWindow *form = window.form();
        const QList<QMenu *> submenus = {form->menuTransform, form->menuNew_Adjustment_Layer, form->menuAdd_Mask,
                                         form->menuBlur, form->menuUtility};
        // A submenu is greyed out through its menuAction(), the entry that opens it, so that is
        // the state to read.
        for (QMenu *menu : submenus)
            QVERIFY2(!menu->menuAction()->isEnabled(), qPrintable(menu->title()));
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        for (QMenu *menu : submenus)
            QVERIFY2(menu->menuAction()->isEnabled(), qPrintable(menu->title()));
        // The layer is put into the project without a command, so the window is not told and
        // updateActions has to be called by hand.
        project->insertLayer(new TextLayer(project), nullptr);
        window.updateActions();
        QVERIFY(!form->menuBlur->menuAction()->isEnabled());
        QVERIFY(form->menuTransform->menuAction()->isEnabled());
    }

    // Each row names a state and the expected state of the two entries. On a mask, for example,
    // the edited surface is grey, so the filter made with false is off and the one made with true
    // is on. Without pixels or without a layer there is nothing to filter and both are off.
    void effectEntriesFollowTheEditedSurface_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<bool>("colourOnly");
        QTest::addColumn<bool>("anySurface");
        QTest::newRow("bitmap pixels") << "bitmap" << true << true;
        QTest::newRow("bitmap mask") << "mask" << false << true;
        QTest::newRow("text, no mask") << "text" << false << false;
        QTest::newRow("no layer selected") << "none" << false << false;
    }

    void effectEntriesFollowTheEditedSurface()
    {
        QFETCH(QString, layer);
        QFETCH(bool, colourOnly);
        QFETCH(bool, anySurface);
        EffectWindow fixture;
        Window &window = fixture.window;
        QVERIFY(!fixture.colourOnly->isEnabled());
        Project *project = fixture::makeProject(16, 16);
        window.addProject(project);
        // The "bitmap" row matches none of these branches and tests the project just as
        // makeProject delivers it.
        if (layer == QLatin1String("mask")) {
            window.executeCommand(new CreateLayerMaskCommand(false, false), nullptr);
            // Makes sure that the mask, and not the layer's pixels, is being edited and that it is
            // grey; otherwise the row would test the wrong surface.
            QVERIFY(project->selectedLayer()->isMaskSelected());
            QVERIFY(project->selectedLayer()->editSurface()->isMonochrome());
        } else if (layer == QLatin1String("text")) {
            // The result relies on the inserted text layer becoming the selected one, as the
            // entries follow the selected layer.
            project->insertLayer(new TextLayer(project), nullptr);
            window.updateActions();
        } else if (layer == QLatin1String("none")) {
            project->setSelectedLayer(nullptr);
            window.updateActions();
        }
        QCOMPARE(fixture.colourOnly->isEnabled(), colourOnly);
        QCOMPARE(fixture.anySurface->isEnabled(), anySurface);
        // The rest of the project's actions do not depend on the layer.
        QVERIFY(window.form()->actionNew_Layer->isEnabled());
    }

    void selectionActionsNeedASelection()
    {
        Window window;
        window.addProject(fixture::makeProject(16, 16));
        QAction *none = window.form()->actionSelect_None;
        QAction *crop = window.form()->actionCrop_to_Selection;
        QVERIFY(!none->isEnabled() && !crop->isEnabled());
        // No updateActions call here: the test also shows that running a command refreshes the two
        // entries.
        window.executeCommand(new SelectAllCommand, nullptr);
        QVERIFY(none->isEnabled() && crop->isEnabled());
        window.executeCommand(new SelectNoneCommand, nullptr);
        QVERIFY(!none->isEnabled() && !crop->isEnabled());
    }

    void viewEntriesShowAndHideThePanels_data()
    {
        QTest::addColumn<QString>("property");
        QTest::newRow("layers") << QStringLiteral("isLayersPanelVisible");
        QTest::newRow("navigator") << QStringLiteral("isNavVisible");
    }
    void viewEntriesShowAndHideThePanels()
    {
        QFETCH(QString, property);
        Window window;
        window.addProject(fixture::makeProject(8, 8));
        const bool layers = property == QLatin1String("isLayersPanelVisible");
        QAction *entry = layers ? window.form()->actionLayers : window.form()->actionNavigator;
        const QByteArray name = property.toLatin1();
        // The starting state is read rather than assumed, so the test holds whether the panel
        // begins shown or hidden. From true, the two triggers give false and then true again,
        // which makes the later setProperty to false a real change.
        const bool initially = window.property(name).toBool();
        QCOMPARE(entry->isChecked(), initially);
        entry->trigger();
        QCOMPARE(window.property(name).toBool(), !initially);
        entry->trigger();
        QCOMPARE(window.property(name).toBool(), initially);
        // Shown or hidden another way, the entry's check mark follows.
        window.setProperty(name, !initially);
        QCOMPARE(entry->isChecked(), !initially);
    }

    // A command that runs while a filter is edited (a layer picked in the
    // layers panel, say) leaves what the editing shut off shut off.
    void editingAFilterKeepsItsActionsOff()
    {
        EffectWindow fixture;
        Window &window = fixture.window;
        Project *second = fixture::makeProject(16, 16);
        window.addProject(fixture::makeProject(16, 16));
        window.addProject(second);
        Filter *edited = fixture.anySurface->filter();
        // Taken before the editing starts, so the same actions are checked during the edit and
        // again after it ends.
        const QList<QAction *> off = window.filterEditDisabledActions();
        QVERIFY(off.contains(window.form()->actionUndo));
        QVERIFY(off.contains(fixture.colourOnly));
        // The entries that switch between open projects are shut off too, not just the editing
        // commands.
        QVERIFY(off.contains(window.projectAction(second)));

        QSignalSpy editing(&window, &Daubrick::isEditingAFilterChanged);
        window.beginFilterEditing(edited);
        QVERIFY(window.isEditingAFilter());
        QCOMPARE(window.activeFilter(), edited);
        QCOMPARE(editing.count(), 1);
        // The first round checks the state straight after beginFilterEditing, the second the state
        // after a command has run and refreshed the actions.
        for (int round = 0; round < 2; ++round) {
            for (QAction *action : off)
                QVERIFY2(!action->isEnabled(), qPrintable(action->objectName() + action->text()));
            // What stays usable while editing: the view and panel entries.
            QVERIFY(window.form()->actionLayers->isEnabled());
            QVERIFY(window.form()->actionZoom_Fit->isEnabled());
            window.executeCommand(new SelectAllCommand, nullptr);
        }
        // The next project cannot be picked meanwhile.
        window.selectProject(0);
        // The project added last is the current one, and index 0 is the other, so an unchanged
        // current project shows that the request was ignored.
        QCOMPARE(window.project(), second);

        window.endFilterEditing();
        // One signal for the start and one for the end; the command run in between must not add
        // any.
        QCOMPARE(editing.count(), 2);
        QVERIFY(!window.isEditingAFilter());
        // (Qt keeps a hidden entry, an unused one of the Recent submenu,
        // disabled until it is shown.)
        for (QAction *action : off)
            QVERIFY2(action->isEnabled() || !action->isVisible(), qPrintable(action->objectName() + action->text()));
    }

    // Each connection the window makes for its menus reaches an existing
    // slot (a missing one warns, and fails the debug build's check). One
    // window serves every entry: the connections are made as it is built.
    void everyTableConnectionReachesItsSlot()
    {
        // Has to come before the window is built, because the warnings to catch are given while
        // its constructor makes the connections.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No such (slot|signal)|QObject::connect")));
        Window window;
        for (const char *name : {"actionNew_Project", "actionOpen_Project", "actionOpen_Onto_Layer", "actionClose",
                                 "actionClose_All", "actionSave_Project", "actionSave_Project_As", "actionPrint",
                                 "actionExit", "actionUndo", "actionRedo", "actionRotateScale", "actionPerspective",
                                 "actionSkew", "actionFree_Transform", "actionResize_Image", "actionResize_Canvas",
                                 "actionNew_Layer", "actionNew_Layer_From_Merged", "actionDuplicate_Layer",
                                 "actionDelete_Layer", "actionReveal_All", "actionHide_All", "actionReveal_Selection",
                                 "actionHide_Selection", "actionDelete_Mask", "actionApply_Mask", "actionMerge_Down",
                                 "actionMerge_All_Layers", "actionNext_Project", "actionPrev_Project",
                                 "actionSelect_Project", "actionZoom_In", "actionZoom_Out", "actionZoom_Fit",
                                 "actionZoomActualPixels"}) {
            // The entries are looked up by object name, so renaming an action in the form makes
            // this fail at that name.
            auto *entry = window.findChild<QAction *>(QLatin1String(name));
            QVERIFY2(entry, name);
            // (Disconnecting tells whether anything was connected.)
            QVERIFY2(QObject::disconnect(entry, &QAction::triggered, nullptr, nullptr), name);
            // Disconnecting with a null receiver removes every connection of the signal and
            // returns false if there was none. As this strips the window of its wiring, the test
            // uses its own window and not the shared one.
            QVERIFY2(QObject::disconnect(entry, &QAction::hovered, nullptr, nullptr), name);
        }
    }

    void menuEntriesFollowTheTable_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("effect");
        QTest::newRow("blur with a dialog") << "menuBlur" << "Gaussian Blur..." << "Ctrl+B" << true;
        QTest::newRow("invert without one") << "menuColor" << "Invert" << "Ctrl+I" << true;
        QTest::newRow("curves") << "menuColor" << "Curves..." << "Ctrl+M" << true;
        QTest::newRow("threshold, no key") << "menuColor" << "Threshold..." << "" << true;
        QTest::newRow("brightness/contrast") << "menuColor" << "Brightness/Contrast..." << "" << true;
        QTest::newRow("feather") << "menuSelect" << "Feather Selection..." << "Ctrl+F" << false;
        QTest::newRow("invert selection") << "menuSelect" << "Invert Selection" << "Shift+Ctrl+I" << false;
        QTest::newRow("adjustment layer") << "menuNew_Adjustment_Layer" << "Brightness/Contrast" << "" << false;
        QTest::newRow("adjustment invert") << "menuNew_Adjustment_Layer" << "Invert" << "" << false;
    }
    void menuEntriesFollowTheTable()
    {
        QFETCH(QString, menu);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(bool, effect);
        Window &window = untouchedWindow();
        auto *owner = window.findChild<QMenu *>(menu);
        QVERIFY(owner);
        QAction *found = nullptr;
        // Only the named menu is searched because a text can occur in two: "Invert" is both an
        // effect in menuColor and an adjustment in menuNew_Adjustment_Layer.
        for (QAction *a : owner->actions()) {
            if (a->text() == text)
                found = a;
        }
        QVERIFY2(found, qPrintable(text));
        QCOMPARE(found->shortcut(), QKeySequence(shortcut, QKeySequence::PortableText));
        QVERIFY(window.allActions().contains(found));
        QVERIFY(window.filterEditDisabledActions().contains(found));
        // The cast gives null for an entry that is not a FilterAction. Rows with effect false
        // expect the result to be missing from the list, rows with effect true need the cast to
        // succeed and the entry to be listed.
        QCOMPARE(window.filterActions().contains(qobject_cast<FilterAction *>(found)), effect);
        // Only the New Adjustment Layer menu holds adjustment entries.
        QCOMPARE(qobject_cast<AdjustmentLayerAction *>(found) != nullptr, menu == QLatin1String("menuNew_Adjustment_Layer"));
    }

    void shortcutsOfTheWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<QKeySequence>>("keys");
        // Parsed as portable text so that the key names do not depend on the language of the
        // system.
        const auto keys = [](std::initializer_list<const char *> texts) {
            QList<QKeySequence> list;
            for (const char *t : texts)
                list << QKeySequence(QString::fromLatin1(t), QKeySequence::PortableText);
            return list;
        };
        QTest::newRow("zoom in") << "actionZoom_In" << keys({"Ctrl++", "Ctrl+="});
        QTest::newRow("zoom 1:1") << "actionZoomActualPixels" << keys({"Ctrl+1", "Ctrl+Alt+0"});
        QTest::newRow("resize image") << "actionResize_Image" << keys({"Ctrl+Alt+I"});
        QTest::newRow("previous project") << "actionPrev_Project" << keys({"Ctrl+Shift+Tab"});
        // The standard bindings differ between platforms, so they are asked from Qt. Undo is
        // expected to carry at most the first of them, redo all of them.
        QTest::newRow("undo") << "actionUndo" << QKeySequence::keyBindings(QKeySequence::Undo).mid(0, 1);
        QTest::newRow("redo, every binding") << "actionRedo" << QKeySequence::keyBindings(QKeySequence::Redo);
    }
    void shortcutsOfTheWindow()
    {
        QFETCH(QString, action);
        QFETCH(QList<QKeySequence>, keys);
        Window &window = untouchedWindow();
        auto *entry = window.findChild<QAction *>(action);
        QVERIFY(entry);
        // The lists must agree in order too, as the first shortcut is the primary one, which menus
        // show.
        QCOMPARE(entry->shortcuts(), keys);
    }

    // A filter dialog open: the editing actions are off, a second filter or
    // an adjustment edit is ignored, and all comes back when it closes.
    void aFilterDialogShutsOffTheEditingActions()
    {
        Window window;
        window.addProject(fixture::makeProject(16, 16));
        FilterAction *blur = nullptr;
        FilterAction *invert = nullptr;
        // Adjustment entries are not in filterActions(), so "Invert" can only match the effect
        // here.
        for (FilterAction *a : window.filterActions()) {
            if (a->text() == QLatin1String("Gaussian Blur..."))
                blur = a;
            if (a->text() == QLatin1String("Invert"))
                invert = a;
        }
        QVERIFY(blur && invert);
        // trigger() returns while the dialog is still open, which lets the test inspect the window
        // in the middle of the edit.
        blur->trigger();
        QVERIFY(window.filterDialog());
        QCOMPARE(window.activeFilter(), blur->filter());
        for (QAction *a : window.filterEditDisabledActions())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName() + a->text()));
        QVERIFY(window.form()->actionZoom_Fit->isEnabled());
        const int entries = window.project()->undoStack.count();
        // The slot is called directly because the entry is disabled by now and triggering it would
        // not reach the slot. Neither this call nor the next may replace the active filter or add
        // to the undo stack.
        window.onFilterTriggered(invert->filter());
        window.editAdjustmentLayer();
        QCOMPARE(window.activeFilter(), blur->filter());
        QCOMPARE(window.project()->undoStack.count(), entries);

        window.cancelFilterEditing();
        QVERIFY(!window.isEditingAFilter());
        QVERIFY(!window.filterDialog());
        QVERIFY(blur->isEnabled() && window.form()->actionUndo->isEnabled());
    }

    void entriesOfFiltersWithADialogSaySo()
    {
        Window window;
        // The entry is given the plain name and adds the dots itself when its filter has a dialog:
        // "Gaussian Blur" reads back as "Gaussian Blur...", while "Invert" stays as it is.
        FilterAction blur(&window, QStringLiteral("Gaussian Blur"), QStringLiteral("GaussianBlurFilter"),
                          QKeySequence(QStringLiteral("Ctrl+B")));
        FilterAction invert(&window, QStringLiteral("Invert"), QStringLiteral("InvertFilter"), {});
        // A null filter would mean that the class name was not found among the registered ones.
        QVERIFY(blur.filter() && invert.filter());
        QCOMPARE(blur.text(), QStringLiteral("Gaussian Blur..."));
        QCOMPARE(blur.shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
        QCOMPARE(invert.text(), QStringLiteral("Invert"));
        QSignalSpy triggered(&blur, &FilterAction::filterTriggered);
        blur.trigger();
        blur.trigger();
        QCOMPARE(triggered.count(), 2);
        // The second emission is read, to show that triggering again still hands over the entry's
        // own filter.
        QCOMPARE(triggered.at(1).at(0).value<Filter *>(), blur.filter());
    }
};

QTEST_MAIN(TestActionState)

} // namespace tst_actionstate

#include "tst_actionstate.moc"
