#include "WindowFixture.h"

#include "Filter.h"
#include "FilterAction.h"
#include "FilterRegistry.h"
#include "LayerMaskCommands.h"
#include "MainWindowForm.h"
#include "SelectionCommands.h"
#include "TextLayer.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using fixture::Window;

namespace {

// A filter that leaves pixels as they are; whether it works on grey masks is
// the test's choice.
class PassFilter : public PointFilter
{
public:
    explicit PassFilter(bool monochrome)
        : PointFilter(QStringLiteral("Pass"))
        , m_monochrome(monochrome)
    {
    }
    bool supportsMonochrome() override { return m_monochrome; }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}

private:
    bool m_monochrome;
};

// The window with a colour-only and a grey-capable effect entry.
struct EffectWindow
{
    EffectWindow()
    {
        colourOnly = new FilterAction(&window, QStringLiteral("Colour Only"), QStringLiteral("ColourOnlyFilter"), {});
        anySurface = new FilterAction(&window, QStringLiteral("Any Surface"), QStringLiteral("AnySurfaceFilter"), {});
        window.addFilterAction(window.form()->menuColor, colourOnly);
        window.addFilterAction(window.form()->menuColor, anySurface);
    }
    Window window;
    FilterAction *colourOnly;
    FilterAction *anySurface;
};

} // namespace

class TestActionState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickActionStateTest");
        registerFilterClasses();
        registerFilterClass(QStringLiteral("ColourOnlyFilter"), []() -> Filter * { return new PassFilter(false); });
        registerFilterClass(QStringLiteral("AnySurfaceFilter"), []() -> Filter * { return new PassFilter(true); });
    }
    void cleanupTestCase() { deleteAllFilters(); }
    void init() { QSettings().clear(); }
    void cleanup() { appWindow = nullptr; }

    void withoutAProjectOnlyTheAlwaysEnabledOnesWork()
    {
        Window window;
        const Ui_MainWindow *form = window.form();
        // Every action of the form but the two connected to nothing.
        QCOMPARE(window.allActions().size(), Ui_MainWindow::actionCount - 2);
        QVERIFY(!window.allActions().contains(form->actionDummy));
        const QList<QAction *> always = {form->actionOpen_Project, form->actionNew_Project, form->actionPreferences,
                                         form->actionExit, form->actionContents, form->actionTutorials,
                                         form->actionAbout_Daubrick, form->actionVisit_Website,
                                         form->actionSend_Feedback, form->actionFullscreen};
        QCOMPARE(window.alwaysEnabledActions(), always);
        for (QAction *action : window.allActions())
            QVERIFY2(action->isEnabled() == always.contains(action), qPrintable(action->objectName()));

        window.addProject(fixture::makeProject(8, 8));
        for (QAction *action : window.allActions()) {
            const bool needsSelection = action == form->actionSelect_None || action == form->actionCrop_to_Selection;
            QVERIFY2(action->isEnabled() == !needsSelection, qPrintable(action->objectName()));
        }
    }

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
        if (layer == QLatin1String("mask")) {
            window.executeCommand(new CreateLayerMaskCommand(false, false), nullptr);
            QVERIFY(project->selectedLayer()->isMaskSelected());
            QVERIFY(project->selectedLayer()->editSurface()->isMonochrome());
        } else if (layer == QLatin1String("text")) {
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
        const QList<QAction *> off = window.filterEditDisabledActions();
        QVERIFY(off.contains(window.form()->actionUndo));
        QVERIFY(off.contains(fixture.colourOnly));
        QVERIFY(off.contains(window.projectAction(second)));

        QSignalSpy editing(&window, &Daubrick::isEditingAFilterChanged);
        window.beginFilterEditing(edited);
        QVERIFY(window.isEditingAFilter());
        QCOMPARE(window.activeFilter(), edited);
        QCOMPARE(editing.count(), 1);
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
        QCOMPARE(window.project(), second);

        window.endFilterEditing();
        QCOMPARE(editing.count(), 2);
        QVERIFY(!window.isEditingAFilter());
        // (Qt keeps a hidden entry, an unused one of the Recent submenu,
        // disabled until it is shown.)
        for (QAction *action : off)
            QVERIFY2(action->isEnabled() || !action->isVisible(), qPrintable(action->objectName() + action->text()));
    }

    void entriesOfFiltersWithADialogSaySo()
    {
        Window window;
        FilterAction blur(&window, QStringLiteral("Gaussian Blur"), QStringLiteral("GaussianBlurFilter"),
                          QKeySequence(QStringLiteral("Ctrl+B")));
        FilterAction invert(&window, QStringLiteral("Invert"), QStringLiteral("InvertFilter"), {});
        QVERIFY(blur.filter() && invert.filter());
        QCOMPARE(blur.text(), QStringLiteral("Gaussian Blur..."));
        QCOMPARE(blur.shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
        QCOMPARE(invert.text(), QStringLiteral("Invert"));
        QSignalSpy triggered(&blur, &FilterAction::filterTriggered);
        blur.trigger();
        blur.trigger();
        QCOMPARE(triggered.count(), 2);
        QCOMPARE(triggered.at(1).at(0).value<Filter *>(), blur.filter());
    }
};

QTEST_MAIN(TestActionState)
#include "tst_actionstate.moc"
