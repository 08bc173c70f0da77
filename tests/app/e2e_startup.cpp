// The whole program on a virtual X display (CTest runs this under xvfb-run):
// start it, wait for its window, check the menu bar and the main view on a
// screenshot, hand it an image from a second start, quit through File > Exit,
// and expect exit status 0 with the settings written. Screenshots are kept in DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using e2e::count;
using e2e::describe;
using e2e::screenshot;
using e2e::xdotool;

bool near(QRgb pixel, QColor expected, int tolerance = 6)
{
    return e2e::near(pixel, expected, tolerance);
}

} // namespace

class EndToEndStartup : public QObject
{
    Q_OBJECT
private:
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void startShowQuit()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());

        QProcess program;
        const QProcessEnvironment env = e2e::programEnvironment(home);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(qEnvironmentVariable("DAUBRICK_EXE"), {});
        QVERIFY(program.waitForStarted());

        // The window, once mapped.
        const QString window = e2e::waitForWindow(QStringLiteral("^Daubrick$"), program, 90000);
        QVERIFY2(!window.isEmpty(), qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
        QTest::qWait(1500); // the first frames of the QML

        // Where the window is: "X,Y" and "WxH" from xdotool.
        const QString geometry = xdotool({"getwindowgeometry", "--shell", window});
        QMap<QString, int> g;
        for (const QString &line : geometry.split(QLatin1Char('\n'))) {
            const QStringList kv = line.split(QLatin1Char('='));
            if (kv.size() == 2)
                g[kv[0]] = kv[1].toInt();
        }
        const QRect frame(g.value("X"), g.value("Y"), g.value("WIDTH"), g.value("HEIGHT"));
        QVERIFY2(frame.width() >= 800 && frame.height() >= 600, qPrintable(geometry));

        const QImage shot = screenshot(QStringLiteral("e2e_startup_window.png"));
        const int menuBottom = frame.top() + 24;
        // The menu bar: its dark band, and the light text of its titles at the left.
        const QRgb band = shot.pixel(frame.right() - 10, frame.top() + 10);
        QVERIFY2(near(band, QColor(0x28, 0x28, 0x28)), qPrintable(describe(band)));
        QVERIFY2(count(shot, QRect(frame.left(), frame.top(), 80, 24), [](QRgb p) { return qGray(p) > 150; }) > 10,
                 "no menu titles drawn");
        // The main view: option bar, canvas area, status line, and the welcome
        // panel with its accent bar in the middle.
        const QRgb option = shot.pixel(frame.left() + 200, menuBottom + 12);
        QVERIFY2(near(option, QColor(0x3a, 0x3a, 0x3a)), qPrintable(describe(option)));
        const QRgb canvas = shot.pixel(frame.left() + 20, frame.center().y());
        QVERIFY2(near(canvas, QColor(0x32, 0x32, 0x32)), qPrintable(describe(canvas)));
        const QRgb status = shot.pixel(frame.right() - 20, frame.bottom() - 8);
        QVERIFY2(near(status, QColor(0x2a, 0x2a, 0x2a)), qPrintable(describe(status)));
        QVERIFY2(count(shot, QRect(frame.center() - QPoint(200, 100), QSize(400, 200)),
                       [](QRgb p) { return near(p, QColor(0x4c, 0x98, 0xe8), 20); }) > 20,
                 "no welcome panel");

        // A second start hands its file to this one and ends at once, without
        // a window of its own; this one opens the file, names itself after it
        // and puts the welcome panel away.
        const QString photo = home.filePath(QStringLiteral("photo.png"));
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(0x20, 0xc0, 0x40));
        QVERIFY(picture.save(photo));
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(qEnvironmentVariable("DAUBRICK_EXE"), {photo});
        QVERIFY(e2e::ends(second, 60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        const QString titled = e2e::waitForWindow(QStringLiteral("^photo\\.png - Daubrick$"), program, 30000);
        QCOMPARE(titled, window);
        QVERIFY(xdotool({"search", "--onlyvisible", "--name", "Daubrick"}).split(QLatin1Char('\n')).size() == 1);
        QCOMPARE(program.state(), QProcess::Running);
        QTest::qWait(500);
        const QImage opened = screenshot(QStringLiteral("e2e_startup_opened.png"));
        QCOMPARE(count(opened, QRect(frame.center() - QPoint(200, 100), QSize(400, 200)),
                       [](QRgb p) { return near(p, QColor(0x4c, 0x98, 0xe8), 20); }),
                 0);

        // File > Exit with the pointer and the keyboard, as a user would.
        xdotool({"mousemove", QString::number(frame.left() + 22), QString::number(frame.top() + 12)});
        xdotool({"click", "1"});
        QTest::qWait(800);
        const QImage menuShot = screenshot(QStringLiteral("e2e_startup_file_menu.png"));
        QVERIFY2(count(menuShot, QRect(frame.left(), menuBottom, 200, 300),
                       [](QRgb p) { return near(p, QColor(0x30, 0x30, 0x30), 2); }) > 1000,
                 "the File menu did not open");
        xdotool({"key", "Up"});
        QTest::qWait(200);
        xdotool({"key", "Return"});

        QVERIFY2(e2e::ends(program, 60000), "the program did not quit");
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("qrc:/")), qPrintable(errors));

        QSettings settings(home.filePath(QStringLiteral("config/Thimblecrest/Daubrick.conf")), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("runCount")).toInt(), 1);
        QVERIFY(settings.contains(QStringLiteral("WindowGeometry")));
        QVERIFY(settings.contains(QStringLiteral("SaveSettings/Format")));
    }
};

QTEST_MAIN(EndToEndStartup)
#include "e2e_startup.moc"
