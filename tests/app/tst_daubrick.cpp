/*
 * Checks the main window as a whole: start-up and stored settings, interface scale, files to open,
 * cursors, status line and welcome screen. Each test builds a window from a made-up command line
 * and reads the results from QSettings, from the application's stack of override cursors or from
 * properties of the QML root. Those, the application font and the appWindow pointer are shared by
 * the whole process, so init empties the settings and cleanup pops the cursors and clears the
 * pointer between tests. Tests that need a second start build a second window on the settings the
 * first one left.
 */
#include "CanvasCursors.h"
#include "Daubrick.h"
#include "ImageCanvas.h"
#include "Project.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "QmlTypes.h"
#include "ScopedWaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QMenuBar>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

namespace tst_daubrick {

namespace {

// Records the files the window is asked to open instead of opening them.
class RecordingWindow : public Daubrick
{
public:
    using Daubrick::Daubrick;
    // Returns null as a failed open would, so the tests also show that the window goes on to the
    // next file after one gives no project.
    Project *openProject(const QString &path, const QString & = QString()) override
    {
        opened << path;
        return nullptr;
    }
    QStringList opened;
};

// Builds a C-style argument list from strings. The pointers in argv lead into the arrays held by
// bytes, so an Args has to live as long as anything that reads them; the tests declare it before
// the window, which is therefore destroyed first.
struct Args
{
    explicit Args(const QStringList &list)
    {
        for (const QString &s : list)
            bytes << s.toLatin1();
        // A second pass, so that the pointers are taken only once the list is complete. Iterating
        // by reference matters: a pointer into a loop copy would be left dangling.
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
    }
    int argc() const { return int(argv.size()); }
    QByteArrayList bytes;
    std::vector<char *> argv;
};

// Pops every override cursor; how many there were.
int popAllOverrideCursors()
{
    // The count lets a test prove how many cursors were left, where a look at the top one would
    // hide any beneath it.
    int depth = 0;
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    return depth;
}

// Gives -1 for an empty stack, a value no Qt cursor shape has.
int topOverrideShape()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? int(c->shape()) : -1;
}

} // namespace

class TestDaubrick : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The organisation and application names decide which store a plain QSettings() opens.
        // They are set before any is made, so the clearing in init empties the test's own store.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Thimblecrest"));
        QCoreApplication::setApplicationName(QStringLiteral("DaubrickTest"));
        // Has to come before the first window, whose QML uses these types.
        registerQmlTypes();
        loadCanvasCursors();
    }

    void cleanupTestCase() { unloadCanvasCursors(); }

    // With nothing stored, each test begins as a first start would.
    void init() { QSettings().clear(); }

    // Qt Test runs this after a failed test as well, so a cursor left on the stack by an early
    // exit does not reach the next one.
    void cleanup()
    {
        popAllOverrideCursors();
        appWindow = nullptr;
    }

    void firstStartOpensMaximisedAtTheScreensScale()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QCOMPARE(appWindow, &window);
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        // The offscreen screen is less than 1500 pixels high: scale 1, and
        // nothing changed, so nothing is written.
        QVERIFY(QGuiApplication::primaryScreen()->geometry().height() <= 1500);
        QCOMPARE(window.uiScale(), 1.0f);
        QVERIFY(!QSettings().contains(QStringLiteral("UIScale")));
        QVERIFY(window.imageCanvas());
        QCOMPARE(window.imageCanvas()->objectName(), QStringLiteral("imageCanvas"));
        QVERIFY(window.tools());
        QVERIFY(!window.project());
        QVERIFY(!window.isEditingAFilter());
        // Read by name, as QML does, so this also proves that the properties are declared and not
        // just that the getters work.
        QCOMPARE(window.property("showDebugOptions").toBool(), false);
        QCOMPARE(window.property("tools").value<QObject *>(), window.tools());
    }

    void storedScaleIsApplied()
    {
        // Stored before the window is built, because the constructor is what applies it.
        QSettings().setValue(QStringLiteral("UIScale"), 1.5f);
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QCOMPARE(window.uiScale(), 1.5f);
        // Together with the 18 points at scale 2 in the next test this fits a base of 9 points
        // with the fraction dropped: 9 x 1.5 = 13.5 gives 13.
        QCOMPARE(window.form()->menuBar->font().pointSize(), 13);
        QCOMPARE(QApplication::font().pointSize(), 13);
        // The application's font is changed for the whole process, so the scale goes back to 1 for
        // the tests after this one.
        window.setUiScale(1.0f);
    }

    void settingTheScale()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QSignalSpy changed(&window, &Daubrick::uiScaleChanged);
        window.setUiScale(2.0f);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(window.form()->menuBar->font().pointSize(), 18);
        QCOMPARE(QSettings().value(QStringLiteral("UIScale")).toFloat(), 2.0f);
        // With the key removed, setting the same scale again shows whether it is written: an
        // unchanged value must neither signal nor store.
        QSettings().remove(QStringLiteral("UIScale"));
        window.setUiScale(2.0f);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!QSettings().contains(QStringLiteral("UIScale")));
        window.setUiScale(1.0f);
    }

    void quittingStoresTheSettings()
    {
        {
            Args args({"daubrick"});
            Daubrick window(args.argc(), args.argv.data());
            // A first start is maximised, and the second start below has to find a normal window
            // of 900 x 700 in the settings.
            window.setWindowState(Qt::WindowNoState);
            window.setGeometry(40, 50, 900, 700);
            QVERIFY(window.quitApplication());
        }
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("runCount")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("lastLaunch")).toDate(), QDate::currentDate());
        QCOMPARE(settings.value(QStringLiteral("FirstRun")).toDate(), QDate::currentDate());
        QVERIFY(settings.contains(QStringLiteral("WindowGeometry")));
        QVERIFY(settings.contains(QStringLiteral("WindowState")));
        QVERIFY(settings.contains(QStringLiteral("SaveSettings/Format")));

        // Put back to an old date, since today's date could not show whether the second run had
        // overwritten it. The run count has to go up to 2 while this date stays.
        settings.setValue(QStringLiteral("FirstRun"), QDate(2020, 1, 2));
        settings.sync();
        {
            Args args({"daubrick"});
            Daubrick window(args.argc(), args.argv.data());
            // Not a first start: the stored geometry is used.
            QVERIFY(!(window.windowState() & Qt::WindowMaximized));
            QCOMPARE(window.size(), QSize(900, 700));
            QVERIFY(window.quitApplication());
        }
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("runCount")).toInt(), 2);
        QCOMPARE(settings.value(QStringLiteral("FirstRun")).toDate(), QDate(2020, 1, 2));
    }

    void exitActionClosesTheWindow()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The action has to take the same way out as quitting: the window is hidden and the run is
        // counted exactly once.
        window.form()->actionExit->trigger();
        QVERIFY(!window.isVisible());
        QCOMPARE(QSettings().value(QStringLiteral("runCount")).toInt(), 1);
    }

    void commandLineFilesOpenOnTheFirstShowOnly()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.png"));
        const QString b = dir.filePath(QStringLiteral("b.dkw"));
        // Empty files are enough: the paths only have to exist, as the recording window never
        // reads them.
        for (const QString &path : {a, b}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Args args({"daubrick", a, dir.filePath(QStringLiteral("missing.png")), b});
        RecordingWindow window(args.argc(), args.argv.data());
        // The constructor only sorts the arguments: the program's name and the missing file are
        // dropped, and the rest wait in order. Nothing is opened until the window is shown.
        QCOMPARE(window.pendingCommandLineFiles(), (QStringList{a, b}));
        QVERIFY(window.opened.isEmpty());
        window.show();
        QCOMPARE(window.opened, (QStringList{a, b}));
        // Hiding and showing again is a second show event; the list must have been used up by the
        // first.
        window.hide();
        window.show();
        QCOMPARE(window.opened.size(), 2);
        // No wait cursor may be left behind, even though both opens returned null.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void handedOverFilesAreOpenedInOrder_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("empty") << QString() << QStringList{};
        // Each name ends with a semicolon, and the one after the last name does not add an empty
        // entry.
        QTest::newRow("two") << "a.png;/tmp/b.dkw;" << QStringList{"a.png", "/tmp/b.dkw"};
        QTest::newRow("empty parts dropped") << ";a.png;;b.png" << QStringList{"a.png", "b.png"};
        QTest::newRow("escaped ; inside a name") << QString::fromUtf8("/tmp/caf\xc3\xa9\\;1.png;/tmp/\\\\x;")
                                                 << QStringList{QString::fromUtf8("/tmp/caf\xc3\xa9;1.png"), "/tmp/\\x"};
    }

    void handedOverFilesAreOpenedInOrder()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, opened);
        Args args({"daubrick"});
        RecordingWindow window(args.argc(), args.argv.data());
        // None of these files is created by the test: unlike command line arguments, handed-over
        // names are passed on without a check that they exist.
        window.onAppMsgRecieved(message);
        QCOMPARE(window.opened, opened);
    }

    void clipboardRectangle()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QVERIFY(!window.clipboardRect().isValid());
        // Compared exactly because a default QRect is invalid too, but has width and height 0
        // where this one has -1.
        QCOMPARE(window.clipboardRect(), QRect(0, 0, -1, -1));
        window.setClipboardRect(QRect(10, 20, 30, 40));
        QCOMPARE(window.clipboardRect(), QRect(10, 20, 30, 40));
    }

    void cursorByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("shape");
        QTest::newRow("OpenHand, any case") << "OpenHand" << int(Qt::OpenHandCursor);
        QTest::newRow("sizediagtr") << "sizediagtr" << int(Qt::SizeBDiagCursor);
        QTest::newRow("SIZEV") << "SIZEV" << int(Qt::SizeVerCursor);
        QTest::newRow("forbidden") << "forbidden" << int(Qt::ForbiddenCursor);
        // The name is close to a real Qt shape but is not one the window knows, so the cursor set
        // beforehand has to stay.
        QTest::newRow("unknown leaves it") << "pointinghand" << int(Qt::WaitCursor);
    }

    void cursorByName()
    {
        QFETCH(QString, name);
        QFETCH(int, shape);
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        // No row with a known name expects the wait cursor, so it tells a cursor that was set from
        // one that was left alone.
        window.setCursor(Qt::WaitCursor);
        window.setCursorShape(name);
        QCOMPARE(int(window.cursor().shape()), shape);
    }

    void hoveringShowsTheTipAndOneArrow()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QObject *status = window.mainView()->rootObject()->findChild<QObject *>(QStringLiteral("statusText"));
        QVERIFY(status);
        // Hovered twice on purpose: the second must not push another arrow, or the single clear
        // further down would leave one on the stack.
        window.form()->actionExit->hover();
        window.form()->actionExit->hover();
        QCOMPARE(status->property("text").toString(), QStringLiteral("Close all open projects and quit Daubrick"));
        QCOMPARE(status->property("isError").toBool(), false);
        // A disabled action shows why it is unavailable, marked as an error, in place of its usual
        // tip.
        window.form()->actionUndo->setEnabled(false);
        window.form()->actionUndo->hover();
        QCOMPARE(status->property("text").toString(), QStringLiteral("Nothing to undo"));
        QCOMPARE(status->property("isError").toBool(), true);

        QCOMPARE(topOverrideShape(), int(Qt::ArrowCursor));
        window.clearArrowCursorOverride();
        QVERIFY(!QGuiApplication::overrideCursor());
        // A second entry into the canvas pops nothing.
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        window.clearArrowCursorOverride();
        // Exactly one is left, the cross pushed by the test itself.
        QCOMPARE(popAllOverrideCursors(), 1);
    }

    // Entering the canvas pops only the arrow the menus pushed, never a
    // cursor someone pushed above it.
    void arrowIsNotPoppedFromUnderAnotherCursor()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        window.setArrowCursorOverride();
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // Refused while the busy cursor is on top, but the window must still remember its arrow:
        // the same call pops it below, once the busy cursor has gone.
        window.clearArrowCursorOverride();
        QCOMPARE(topOverrideShape(), int(Qt::BusyCursor));
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(topOverrideShape(), int(Qt::ArrowCursor));
        window.clearArrowCursorOverride();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void waitCursorClearsAPendingArrow()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        window.setArrowCursorOverride();
        {
            // The wait cursor takes the place of the arrow and does not stack on it, so the stack
            // is empty after the scope ends. The clear inside the scope finds no arrow and must
            // leave the wait cursor alone.
            ScopedWaitCursor wait;
            QCOMPARE(topOverrideShape(), int(Qt::WaitCursor));
            window.clearArrowCursorOverride();
            QCOMPARE(topOverrideShape(), int(Qt::WaitCursor));
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void colourDropperStaysWhileDropping()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        MainView *view = window.mainView();
        window.setArrowCursorOverride();
        view->setColourDropping(true);
        // Switching on twice must push one cursor only, since the single switch-off below has to
        // empty the stack. That also shows the arrow pushed earlier was dropped and not buried.
        view->setColourDropping(true);
        QCOMPARE(topOverrideShape(), int(Qt::BitmapCursor));
        window.clearArrowCursorOverride();
        QCOMPARE(topOverrideShape(), int(Qt::BitmapCursor));
        view->setColourDropping(false);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void statusTipsReachTheStatusLine()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QObject *status = window.mainView()->rootObject()->findChild<QObject *>(QStringLiteral("statusText"));
        QVERIFY(status);
        window.showStatusTip(QStringLiteral("Saved x"), false);
        QCOMPARE(status->property("text").toString(), QStringLiteral("Saved x"));
        QCOMPARE(status->property("isError").toBool(), false);
        // Goes through the global pointer, as code without a window at hand does, and has to reach
        // the same status line.
        appWindow->showStatusTip(QStringLiteral("Failed"), true);
        QCOMPARE(status->property("isError").toBool(), true);
        // Passes the text alone: the error flag takes its default, which must also reset the true
        // left by the call before.
        QVERIFY(QMetaObject::invokeMethod(&window, "showStatusTip", Q_ARG(QString, QStringLiteral("from QML"))));
        QCOMPARE(status->property("text").toString(), QStringLiteral("from QML"));
        QCOMPARE(status->property("isError").toBool(), false);
    }

    void zoomFitWithoutAProjectChangesNothing()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        ImageCanvas *canvas = window.imageCanvas();
        // Set to a value other than 1, so that a fit which fell back to the normal zoom would be
        // noticed.
        canvas->setZoom(2.0f);
        window.zoomFit();
        QCOMPARE(canvas->zoom(), 2.0f);
    }

    void welcomeScreenFollowsTheRootFunctions()
    {
        Args args({"daubrick"});
        Daubrick window(args.argc(), args.argv.data());
        QObject *welcome = window.mainView()->rootObject()->findChild<QObject *>(QStringLiteral("welcomeScreen"));
        QVERIFY(welcome);
        QCOMPARE(welcome->property("shown").toBool(), true);
        window.showWelcomeScreen(false);
        // The shown property changes within the call, so it can be compared without waiting; the
        // item itself may stay visible a little longer while it fades.
        QCOMPARE(welcome->property("shown").toBool(), false);
        window.showWelcomeScreen(true);
        QCOMPARE(welcome->property("shown").toBool(), true);
    }
};

QTEST_MAIN(TestDaubrick)

} // namespace tst_daubrick

#include "tst_daubrick.moc"
