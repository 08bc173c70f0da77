// The whole program on a virtual X display (CTest runs this under xvfb-run):
// an image is opened, its layer's opacity changed on the layers panel, the
// project saved with Save As (Ctrl+Shift+S, the proposed project file name
// accepted with Return), closed without a question, and reopened from its
// preview on the welcome screen; the canvas then shows exactly what it
// showed before the save. Screenshots are kept in DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>

namespace {

using e2e::bounds;
using e2e::coloursA;
using e2e::describe;
using e2e::onScreen;
using e2e::samplePoints;
using e2e::screenshot;
using e2e::waitForScreen;
using e2e::waitForWindow;
using e2e::xdotool;
using e2e::difference;
using e2e::waitForFile;

} // namespace

class EndToEndSaveReopen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void saveCloseAndReopenFromRecent()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString image = home.filePath(QStringLiteral("a.png"));
        const QString project = home.filePath(QStringLiteral("a.dkw"));
        QVERIFY(e2e::quadrants(coloursA).save(image));
        QProcessEnvironment env = e2e::programEnvironment(home);
        // The recent files' previews are kept under the data folder.
        QDir(home.path()).mkpath(QStringLiteral("data"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

        e2e::Program program(home, {image}, env);
        QVERIFY(program.process.waitForStarted());

        const e2e::OpenedImage start = e2e::waitForImage(program, QStringLiteral("^a\\.png - Daubrick$"), QStringLiteral("e2e_savereopen_opened.png"));
        QVERIFY2(!start.window.isEmpty(), qPrintable(program.errors()));
        QVERIFY2(start.shown.width() >= 100, "no image on the canvas");
        const QString window = start.window;
        const e2e::WindowLayout layout = start.layout;
        const QImage opened = start.shot;
        const QRect shown = start.shown;
        const auto samples = [&shown](const QImage &shot) {
            std::array<QRgb, 4> s;
            for (int i = 0; i < 4; ++i)
                s[i] = shot.pixel(onScreen(shown, samplePoints[i]));
            return s;
        };
        const std::array<QRgb, 4> original = samples(opened);

        // The layers panel (K), and a click at two fifths of its opacity slider.
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "k"});
        const QImage panel = waitForScreen(QStringLiteral("e2e_savereopen_layers.png"), [&](const QImage &shot) {
            return e2e::opacityTrack(shot, layout).length >= 60;
        });
        const e2e::SliderTrack track = e2e::opacityTrack(panel, layout);
        QVERIFY2(track.length >= 60, "no opacity slider");
        xdotool({"mousemove", QString::number(track.left + (track.length + 6) * 2 / 5), QString::number(track.y)});
        xdotool({"click", "1"});
        xdotool({"mousemove", QString::number(layout.dockLeft + 100), QString::number(layout.frame.bottom() - 60)});
        const QImage faded = waitForScreen(QStringLiteral("e2e_savereopen_faded.png"), [&](const QImage &shot) {
            return difference(shot.pixel(onScreen(shown, samplePoints[0])), original[0]) > 40;
        });
        const std::array<QRgb, 4> edited = samples(faded);
        QVERIFY2(difference(edited[0], original[0]) > 40, "the opacity change does not show");
        QCOMPARE(waitForWindow(QStringLiteral("^a\\.png\\* - Daubrick$"), program.process, 15000), window);

        // Save As proposes the project file beside the image; Return saves.
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "ctrl+shift+s"});
        // Under load the dialog can take a while to come up; Return must
        // reach it, not the window.
        const QString dialog = waitForWindow(QStringLiteral("^Save Project$"), program.process, 30000);
        if (!dialog.isEmpty())
            e2e::waitForDialog(dialog, QStringLiteral("e2e_savereopen_dialog.png"));
        QVERIFY2(!dialog.isEmpty(), "no Save Project dialog");
        xdotool({"windowfocus", "--sync", dialog});
        xdotool({"key", "Return"});
        const bool saved = waitForFile(project, 20000);
        if (!saved)
            screenshot(QStringLiteral("e2e_savereopen_notsaved.png"));
        QVERIFY2(saved, "no project file was written");
        QCOMPARE(waitForWindow(QStringLiteral("^a\\.dkw - Daubrick$"), program.process, 15000), window);

        // Close: the project is clean, so no question; the welcome screen
        // shows the project's preview, drawn from its faded composite.
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "ctrl+w"});
        const QString closed = waitForWindow(QStringLiteral("^Daubrick$"), program.process, 15000);
        if (closed.isEmpty())
            screenshot(QStringLiteral("e2e_savereopen_notclosed.png"));
        QCOMPARE(closed, window);
        const auto reddish = [](QRgb p) { return qRed(p) - std::max(qGreen(p), qBlue(p)) > 40; };
        const QImage welcome = waitForScreen(QStringLiteral("e2e_savereopen_welcome.png"), [&](const QImage &shot) {
            return bounds(shot, layout.frame, reddish).width() >= 20;
        });
        const QRect preview = bounds(welcome, layout.frame, reddish);
        QVERIFY2(preview.width() >= 20, "no preview on the welcome screen");
        QVERIFY2(!preview.intersects(shown) || preview.width() < shown.width() / 2, "the image is still on the canvas");

        // A click on the preview opens the project again.
        xdotool({"mousemove", QString::number(preview.center().x()), QString::number(preview.center().y())});
        xdotool({"click", "1"});
        QCOMPARE(waitForWindow(QStringLiteral("^a\\.dkw - Daubrick$"), program.process, 30000), window);
        xdotool({"mousemove", QString::number(layout.dockLeft + 100), QString::number(layout.frame.bottom() - 60)});
        const QImage reopened = waitForScreen(QStringLiteral("e2e_savereopen_reopened.png"),
                                              [&](const QImage &shot) { return samples(shot) == edited; });
        const std::array<QRgb, 4> restored = samples(reopened);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(difference(restored[i], edited[i]) <= 1,
                     qPrintable(QStringLiteral("quadrant %1: %2 before the save, %3 reopened")
                                    .arg(i)
                                    .arg(describe(edited[i]), describe(restored[i]))));
        }

        // Nothing changed since the open, so the program quits without asking.
        xdotool({"key", "ctrl+q"});
        const bool quit = e2e::ends(program.process, 30000);
        if (!quit)
            screenshot(QStringLiteral("e2e_savereopen_quit.png"));
        QVERIFY2(quit, "the program did not quit (a question about unsaved changes?)");
        const QString stderrText = program.errors();
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.process.exitCode() == 0, qPrintable(stderrText));
        QVERIFY2(!stderrText.contains(QLatin1String("qrc:/")), qPrintable(stderrText));
    }
};

QTEST_MAIN(EndToEndSaveReopen)
#include "e2e_savereopen.moc"
