/*
 * Checks what follows when the window's current project changes, and how the window hands out key
 * presses. Projects are added, selected, stepped through or closed, and the tests then read the
 * menu entries, title, canvas, welcome screen and active tool to see that they all moved together.
 * The key tests send events to the window and count how many reach the canvas, whose answer
 * decides whether a shortcut may run. Settings are cleared before each test and the global window
 * pointer is reset after it.
 */
#include "WindowFixture.h"

#include "ImageCanvas.h"
#include "MainWindowForm.h"
#include "Tool.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QMenu>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_projectswitching {

using fixture::Window;

namespace {

// Records which project each activation and deactivation was for.
class RecordingTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Recording"); }
    void onActivate(Project *p) override { calls << QStringLiteral("on %1").arg(index(p)); }
    void onDeactivate(Project *p) override { calls << QStringLiteral("off %1").arg(index(p)); }
    // Has to be filled before the tool is set, since calls are recorded by position in this list.
    // A project that is not in it is recorded as -1.
    QList<Project *> projects;
    QStringList calls;

private:
    int index(Project *p) const { return int(projects.indexOf(p)); }
};

} // namespace

class TestProjectSwitching : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickSwitchingTest"); }
    void init() { QSettings().clear(); }
    // The window was local to the test and no longer exists, so the global pointer is reset before
    // another test can use it.
    void cleanup() { appWindow = nullptr; }

    void nextAndPreviousWrapAround()
    {
        Window window;
        QList<Project *> projects;
        for (int i = 0; i < 3; ++i) {
            // Each new project becomes the current one, so after the loop the last of the three is
            // selected and the first step forward has to wrap.
            projects << fixture::makeProject(8 + i, 8);
            window.addProject(projects.last());
        }
        QCOMPARE(window.project(), projects[2]);
        QVERIFY(window.projectAction(projects[2])->isChecked());
        QCOMPARE(window.form()->actionNext_Project->shortcut(), QKeySequence(QStringLiteral("Ctrl+Tab")));
        QCOMPARE(window.form()->actionPrev_Project->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Tab")));

        window.form()->actionNext_Project->trigger();
        QCOMPARE(window.project(), projects[0]);
        QVERIFY(window.projectAction(projects[0])->isChecked());
        QVERIFY(!window.projectAction(projects[2])->isChecked());
        window.form()->actionPrev_Project->trigger();
        QCOMPARE(window.project(), projects[2]);
        // The positions run 2, then 0 by next, then 2 and 1 by previous, so both directions are
        // tried across the ends and one step inside the list.
        window.form()->actionPrev_Project->trigger();
        QCOMPARE(window.project(), projects[1]);
        // The Window menu lists every project; choosing one makes it current.
        QCOMPARE(window.projectAction(projects[0])->text(), QStringLiteral("Untitled"));
        QVERIFY(window.form()->menuWindow->actions().contains(window.projectAction(projects[0])));
        window.projectAction(projects[0])->trigger();
        QCOMPARE(window.project(), projects[0]);
    }

    void selectingClampsTheIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::newRow("beyond the end") << 99 << 1;
        QTest::newRow("before the start") << -5 << 0;
        QTest::newRow("in range") << 0 << 0;
    }

    void selectingClampsTheIndex()
    {
        QFETCH(int, index);
        QFETCH(int, selected);
        Window window;
        Project *projects[2] = {fixture::makeProject(8, 8), fixture::makeProject(9, 9)};
        window.addProject(projects[0]);
        window.addProject(projects[1]);
        // Selects the other project first. Otherwise a call that did nothing could pass: after the
        // two additions the second is already current, which is the answer expected for index 99.
        window.selectProject(1 - selected);
        window.selectProject(index);
        QCOMPARE(window.project(), projects[selected]);
    }

    void theCurrentProjectReachesTheViewAndTheWelcomeScreen()
    {
        Window window;
        QVERIFY(window.welcomeShown());
        QSignalSpy changed(&window, &Daubrick::projectChanged);
        Project *project = fixture::makeProject(8, 8);
        // Gives the project a file name without touching the disk, so the path need not exist. It
        // is done before the project is added, so the title and menu text can show the name at
        // once.
        project->setSaved(QStringLiteral("/pictures/cat.png"), SaveSettings(), true);
        window.addProject(project);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!window.welcomeShown());
        QCOMPARE(window.windowTitle(), QStringLiteral("cat.png - Daubrick"));
        QCOMPARE(window.projectAction(project)->text(), QStringLiteral("cat.png"));
        QCOMPARE(window.imageCanvas()->project(), project);
        // Reads the project through the property system as well, the way QML bindings see it, and
        // not only through the C++ getter.
        QCOMPARE(window.property("project").value<Project *>(), project);

        // Closing the last project leaves none: the title and welcome screen
        // come back, the view lets go of it and its menu entry goes.
        QPointer<QAction> entry = window.projectAction(project);
        QVERIFY(window.closeProject(project));
        QCOMPARE(changed.count(), 2);
        QVERIFY(!window.project());
        QVERIFY(window.welcomeShown());
        QCOMPARE(window.windowTitle(), QStringLiteral("Daubrick"));
        QVERIFY(!window.imageCanvas()->project());
        QVERIFY(!entry);
        QVERIFY(!window.projectAction(project));
    }

    void switchingMovesTheToolAndTheWorkBuffers()
    {
        Window window;
        RecordingTool tool;
        Project *first = fixture::makeProject(8, 8);
        Project *second = fixture::makeProject(8, 8);
        tool.projects = {first, second};
        window.addProject(first);
        window.setTool(&tool);
        QCOMPARE(window.currentTool(), &tool);
        window.addProject(second);
        // Setting the tool activates it for the first project. Adding the second then deactivates
        // it for the old project before activating it for the new one.
        QCOMPARE(tool.calls, (QStringList{"on 0", "off 0", "on 1"}));
        QVERIFY(!first->isActive());
        QVERIFY(second->isActive());
        window.selectProject(0);
        QCOMPARE(tool.calls.mid(3), (QStringList{"off 1", "on 0"}));
        QVERIFY(first->isActive());
        QVERIFY(!second->isActive());
        // The tool is declared after the window and so is destroyed first. It is taken out here so
        // that the window does not hold a dead tool while it is torn down.
        window.setTool(nullptr);
    }

    void aSecondStartsFilesOpenAndShowTheChooser()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (const char *name : {"a.png", "b.png"}) {
            paths << dir.filePath(QLatin1String(name));
            QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(paths.last()));
        }
        Window window;
        // The message is a list of paths, each followed by a semicolon. With a single path the
        // file opens and no chooser appears.
        window.onAppMsgRecieved(paths.first() + QLatin1Char(';'));
        QCOMPARE(window.choosersShown(), 0);
        window.onAppMsgRecieved(paths.join(QLatin1Char(';')) + QLatin1Char(';'));
        // The file already open is selected, not opened twice.
        QCOMPARE(window.openProjectsObject()->property("count").toInt(), 2);
        QCOMPARE(window.project()->filename(), paths[1]);
        // Two paths in one message bring up the chooser, even though only one of them was new. The
        // menu action below shows it once more.
        QCOMPARE(window.choosersShown(), 1);
        window.form()->actionSelect_Project->trigger();
        QCOMPARE(window.choosersShown(), 2);
    }

    // Every key press, auto-repeats included, is offered to the canvas once
    // before the shortcuts see it; only the same event delivered again (same
    // key, same time) is not offered again, and it gets the same answer.
    void eachPressIsOfferedOnce()
    {
        Window window;
        // Stands in for the canvas's answer: it takes L and declines other keys, so both outcomes
        // can be told apart.
        window.canvasTakesKey = [](QKeyEvent *e) { return e->key() == Qt::Key_L; };
        struct Delivery
        {
            int key;
            quint64 time;
            bool repeat;
            // Whether this delivery should reach the canvas. The field after it is the state the
            // event should end in, which a repeated delivery must show without a new offer.
            bool offered;
            bool accepted;
        };
        const Delivery deliveries[] = {
            {Qt::Key_L, 100, false, true, true},
            {Qt::Key_L, 100, false, false, true}, // the same event again
            {Qt::Key_L, 150, false, true, true},  // typed again: "ll"
            {Qt::Key_L, 180, true, true, true},   // held down
            {Qt::Key_L, 210, true, true, true},
            {Qt::Key_M, 210, false, true, false},
            {Qt::Key_M, 210, false, false, false},
            {Qt::Key_L, 0, false, true, true}, // without a time: always offered
            {Qt::Key_L, 0, false, true, true},
        };
        int offers = 0;
        for (const Delivery &d : deliveries) {
            // Qt sends this type before it tries the shortcuts. Accepting it claims the key, so
            // the shortcut does not run.
            QKeyEvent event(QEvent::ShortcutOverride, d.key, Qt::NoModifier, QString(), d.repeat);
            event.setTimestamp(d.time);
            // Cleared first, so an accepted event can only have been accepted by the window.
            event.ignore();
            window.event(&event);
            // A running total. Over the nine deliveries it goes 1, 1, 2, 3, 4, 5, 5, 6, 7.
            offers += d.offered ? 1 : 0;
            QCOMPARE(window.offeredPresses.size(), offers);
            QCOMPARE(event.isAccepted(), d.accepted);
        }
        // Releases are recorded apart from presses, and this one must reach the canvas exactly
        // once.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_L, Qt::NoModifier);
        release.ignore();
        window.event(&release);
        QVERIFY(release.isAccepted());
        QCOMPARE(window.offeredReleases, QList<int>{Qt::Key_L});
    }

    void aKeyTheToolTakesNeverRunsItsShortcut()
    {
        Window window;
        window.addProject(fixture::makeProject(8, 8));
        window.show();
        QApplication::setActiveWindow(&window);
        // Shortcuts run only in the active window, so the key clicks have to wait until it is.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAction *layers = window.form()->actionLayers;
        QCOMPARE(layers->shortcut(), QKeySequence(QStringLiteral("K")));
        QSignalSpy triggered(layers, &QAction::triggered);

        // Not taken: the shortcut runs.
        QTest::keyClick(&window, Qt::Key_K);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(window.offeredPresses.size(), 1);

        // Taken, however often it is typed.
        window.canvasTakesKey = [](QKeyEvent *e) { return e->key() == Qt::Key_K; };
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&window, Qt::Key_K);
        QCOMPARE(triggered.count(), 1);
        // One offer from the first click and three from the loop. Counting them shows that a taken
        // key is offered once for each click, and not again when the same press comes back as an
        // ordinary key event.
        QCOMPARE(window.offeredPresses.size(), 4);
    }
};

QTEST_MAIN(TestProjectSwitching)

} // namespace tst_projectswitching

#include "tst_projectswitching.moc"
