// The second front end: its interface comes from the program's resources
// wherever the program runs, and its operations are safe without an image.
#include "WindowFixture.h"

#include "ImageCanvas.h"
#include "NullTool.h"
#include "Quirewood.h"

#include <QDir>
#include <QTest>
#include "TestMain.h"

namespace tst_quirewood {

// Both tests work in one temporary folder, which is also the current folder. Files written by one
// test may still be there for the other.
class TestQuirewood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickQuirewoodTest");
        // A working folder with nothing of the program in it.
        QVERIFY(m_folder.isValid());
        // Relative names now resolve inside the empty folder, so an interface looked up beside the
        // program would not be found.
        QVERIFY(QDir::setCurrent(m_folder.path()));
    }
    void init() { QSettings().clear(); }
    void cleanup() { appWindow = nullptr; }

    void loadsItsInterfaceFromTheResources()
    {
        QCOMPARE(Quirewood::qmlSource(), QUrl(QStringLiteral("qrc:///Qml/Quirewood/Quirewood.qml")));
        QVERIFY(QFile::exists(QStringLiteral(":/Qml/Quirewood/Quirewood.qml")));
        // Confirms the premise: no copy lies at the relative path, so a root object can only have
        // come from the resources.
        QVERIFY(!QFile::exists(QStringLiteral("Qml/Quirewood/Quirewood.qml")));

        Quirewood window;
        // Set by hand, since this window is built directly and not through the fixture's Window.
        // The cleanup resets it.
        appWindow = &window;
        QVERIFY(window.view()->rootObject());
        ImageCanvas *canvas = window.canvas();
        QVERIFY(canvas);
        // Without a tool chosen, the canvas holds the shared do-nothing tool. The cast gives both
        // sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(canvas->tool(), static_cast<Tool *>(NullTool::instance()));
        QVERIFY(window.minimumSize() == QSize(800, 600));

        // An image opened shows on the canvas.
        const QString path = fixture::writeImage(m_folder.filePath(QStringLiteral("tile.png")), QSize(12, 9));
        window.openProject(path);
        QVERIFY(window.project());
        QCOMPARE(canvas->project(), window.project());
        QCOMPARE(window.project()->width, 12);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showStatusTip(QStringLiteral("Ready"), false);
        QQuickItem *status = window.view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("status"));
        QVERIFY(status);
        QCOMPARE(status->property("text").toString(), QStringLiteral("Ready"));

        QVERIFY(window.closeProject(window.project()));
        QVERIFY(!window.project());
        QVERIFY(!canvas->project());
    }

    // Without an image nothing runs; there is no save path.
    void operationsWithoutAProjectDoNothing()
    {
        // The folder may already hold the image from the other test, so the listing is compared
        // with this one and not with an empty list.
        const QStringList filesBefore = QDir(m_folder.path()).entryList(QDir::Files);
        Quirewood window;
        appWindow = &window;
        QObject target;
        // The target exists and could be changed, so the value 3 stays only if the calls below,
        // which ask for 5 and 7, hold back for lack of a project.
        target.setProperty("level", 3);
        window.setWithUndo(QStringLiteral("Level"), &target, QStringLiteral("level"), 5);
        // The usual order for one undoable edit: start, set a value, end. Each step has to cope
        // with having no project, since the ones before it started nothing.
        window.startCommand(QStringLiteral("Level"), &target, QStringLiteral("level"));
        window.setUndoCommand(&target, QStringLiteral("level"), 7);
        window.endCommand();
        window.executeFilter(QStringLiteral("InvertFilter"));
        QCOMPARE(target.property("level").toInt(), 3);
        QVERIFY(!window.isEditingAFilter());
        QVERIFY(!window.saveProjectAs(nullptr));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), filesBefore);

        fixture::Messages messages;
        // A failed opening still gives its warning here and leaves the window without a project.
        window.openProject(m_folder.filePath(QStringLiteral("missing.png")));
        QVERIFY(!window.project());
        QCOMPARE(messages.titles, QStringList{QStringLiteral("Error Loading Image")});
        QVERIFY(messages.texts.first().contains(QStringLiteral("File not found")));
    }

private:
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestQuirewood)

} // namespace tst_quirewood

#include "tst_quirewood.moc"
