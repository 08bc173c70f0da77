// Replaying a command log on the current project, with its timing report.
#include "WindowFixture.h"

#include "CommandRegistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include "TestMain.h"

namespace tst_commandreplay {

namespace {

// Wraps the body in an XML declaration and one root element. The root's name is a parameter so
// that a row can give a well-formed log of the wrong kind.
QByteArray logOf(const QByteArray &body, const char *root = "CaptainsLog")
{
    return QByteArray("<?xml version=\"1.0\"?><") + root + ">" + body + "</" + root + ">";
}

// Leaves the image size alone, so rows that run only this command expect the 6 x 4 the project
// starts with.
const QByteArray selectAll = "<Command Name=\"Select All\" Type=\"SelectAllCommand\"/>";
// Grown to 10 x 8 by the last of two values of one property.
const QByteArray resize = "<Command Name=\"Resize Canvas\" Type=\"ResizeCanvasCommand\">"
                          "<Property Name=\"bound\" Type=\"Rect\" Value=\"0 0 5 5\"/>"
                          "<Note/>"
                          "<Property Name=\"bound\" Type=\"Rect\" Value=\"0 0 10 8\"/>"
                          "</Command>";

} // namespace

class TestCommandReplay : public QObject
{
    Q_OBJECT
private slots:
    // The command types stay registered for all rows, until cleanupTestCase.
    void initTestCase()
    {
        fixture::initApplication("DaubrickCommandReplayTest");
        registerCommandTypes();
        QVERIFY(m_folder.isValid());
        // The report goes to the working folder.
        QVERIFY(QDir::setCurrent(m_folder.path()));
    }
    void cleanupTestCase() { unregisterCommandTypes(); }
    // A report left by the row before would make a row that expects none fail, so it goes first.
    void init()
    {
        QSettings().clear();
        QFile::remove(QStringLiteral("report.txt"));
    }
    // The row's window is a local of the test function and is gone by now, so the global pointer
    // must not keep its address.
    void cleanup() { appWindow = nullptr; }

    // Each row: the log, whether a project is open, the "Name" of every
    // report line after the two heading lines (none when no report is
    // written), and the image size after the replay.
    void replay_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<QSize>("size");

        const QSize before(6, 4);
        // The size 10 x 8 can only come from the second bound; the first would give 5 x 5.
        QTest::newRow("two known commands")
            << logOf(selectAll + resize) << true << QStringList{"Select All", "Resize Canvas"} << QSize(10, 8);
        // Neither skipped command gets a report line, and the one after them still runs.
        QTest::newRow("unknown and untyped are skipped")
            << logOf("<Command Name=\"Mystery\" Type=\"NoSuchCommand\"/><Command Name=\"Untyped\"/>" + resize)
            << true << QStringList{"Resize Canvas"} << QSize(10, 8);
        // Only direct children of the root count: the command inside the Comment element is not
        // run.
        QTest::newRow("other children skipped")
            << logOf("<Comment><Command Name=\"Hidden\" Type=\"SelectAllCommand\"/></Comment>" + selectAll) << true
            << QStringList{"Select All"} << before;
        // An empty list means a report with just its two heading lines, while the single entry "-"
        // in the rows below means no report file at all.
        QTest::newRow("empty log") << logOf("") << true << QStringList() << before;
        QTest::newRow("another root") << logOf(resize, "ShipsLog") << true << QStringList{"-"} << before;
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << true << QStringList{"-"} << before;
        // Of the 60 bytes, 21 are the declaration and 13 the root's tag; the other 26 end inside
        // the command's Name value, after "Resize Canv".
        QTest::newRow("truncated") << logOf(resize).left(60) << true << QStringList{"-"} << before;
        // The size is not compared here, as there is no project to measure.
        QTest::newRow("no project") << logOf(selectAll + resize) << false << QStringList{"-"} << QSize();
    }

    void replay()
    {
        QFETCH(QByteArray, log);
        QFETCH(bool, withProject);
        QFETCH(QStringList, reported);
        QFETCH(QSize, size);

        const QString path = m_folder.filePath(QStringLiteral("commands.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(log);
        file.close();

        fixture::Window window;
        Project *project = nullptr;
        if (withProject) {
            project = fixture::makeProject(6, 4);
            window.addProject(project);
        }
        fixture::ChosenFiles chosen({path});
        QVERIFY(QMetaObject::invokeMethod(&window, "onRunScript"));

        // Polls, so a size that changes only after onRunScript has returned is still seen.
        if (project)
            QTRY_COMPARE(QSize(project->width, project->height), size);
        QFile report(QStringLiteral("report.txt"));
        if (reported == QStringList{"-"}) {
            QVERIFY(!report.exists());
            // Leaving here also keeps the row without a project from reaching canUndo() below with
            // a null pointer.
            return;
        }
        QVERIFY(report.open(QIODevice::ReadOnly | QIODevice::Text));
        // Skipping empty parts drops the piece after a final line break, which would upset the
        // line count.
        const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2 + reported.size());
        QCOMPARE(lines.at(0), QStringLiteral("Running Script ") + path);
        QVERIFY(QDateTime::fromString(lines.at(1), Qt::TextDate).isValid());
        // A command's line is its name, a comma and a whole number. The number varies from run to
        // run, so only its form is checked.
        static const QRegularExpression timed(QStringLiteral("^(.*), (\\d+)$"));
        for (int i = 0; i < reported.size(); ++i) {
            const QRegularExpressionMatch match = timed.match(lines.at(2 + i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(2 + i)));
            QCOMPARE(match.captured(1), reported.at(i));
        }
        // The replay is undone as edits are.
        if (!reported.isEmpty())
            QVERIFY(project->canUndo());
    }

private:
    // Holds the log and, as the working folder, the report; both are deleted with the test object.
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestCommandReplay)

} // namespace tst_commandreplay

#include "tst_commandreplay.moc"
