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

        // The window once drawn, with the welcome panel in the middle of it.
        const auto welcomePanel = [](const QImage &shot, const QRect &frame) {
            return count(shot, QRect(frame.center() - QPoint(200, 100), QSize(400, 200)),
                         [](QRgb p) { return near(p, QColor(0x4c, 0x98, 0xe8), 20); });
        };
        const e2e::DrawnWindow drawn = e2e::waitForDrawnWindow(
            window, QStringLiteral("e2e_startup_window.png"),
            [&](const QImage &shot, const QRect &frame) { return welcomePanel(shot, frame) > 20; });
        const QRect frame = drawn.frame;
        QVERIFY2(frame.width() >= 800 && frame.height() >= 600,
                 qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));

        const QImage shot = drawn.shot;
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
        QVERIFY2(welcomePanel(shot, frame) > 20, "no welcome panel");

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
        const QImage opened = e2e::waitForScreen(QStringLiteral("e2e_startup_opened.png"),
                                                 [&](const QImage &s) { return welcomePanel(s, frame) == 0; });
        QCOMPARE(welcomePanel(opened, frame), 0);

        // File > Exit with the pointer and the keyboard, as a user would.
        const QRect menuArea(frame.left(), menuBottom, 200, 300);
        const auto menuShown = [&menuArea](const QImage &s) {
            return count(s, menuArea, [](QRgb p) { return near(p, QColor(0x30, 0x30, 0x30), 2); }) > 1000;
        };
        xdotool({"mousemove", QString::number(frame.left() + 22), QString::number(frame.top() + 12)});
        xdotool({"click", "1"});
        const QImage menuShot = e2e::waitForScreen(QStringLiteral("e2e_startup_file_menu.png"), menuShown);
        QVERIFY2(menuShown(menuShot), "the File menu did not open");
        // Up goes round to the last entry, which lights up.
        QVERIFY2(e2e::changesArea(menuArea, [] { xdotool({"key", "Up"}); }), "no entry of the File menu lit up");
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
