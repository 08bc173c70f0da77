// The whole program on a virtual X display (CTest runs this under xvfb-run):
// an image is opened, Gaussian Blur chosen from the Blur menu (its key,
// Ctrl+B), its dialog accepted with Return; the canvas shows the edges
// between the image's quadrants blurred, and Ctrl+Z brings back the sharp
// image. Screenshots are kept in DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using e2e::bounds;
using e2e::coloursA;
using e2e::describe;
using e2e::onScreen;
using e2e::waitForScreen;
using e2e::waitForWindow;
using e2e::xdotool;
using e2e::difference;

} // namespace

class EndToEndFilterBlur : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void blurFromTheMenuAndUndo()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString image = home.filePath(QStringLiteral("b.png"));
        QVERIFY(e2e::quadrants(coloursA).save(image));

        e2e::Program program(home, {image});
        QVERIFY(program.process.waitForStarted());

        const e2e::OpenedImage start = e2e::waitForImage(program, QStringLiteral("^b\\.png - Daubrick$"), QStringLiteral("e2e_filterblur_opened.png"));
        QVERIFY2(!start.window.isEmpty(), qPrintable(program.errors()));
        QVERIFY2(start.shown.width() >= 100, "no image on the canvas");
        const QString window = start.window;
        const e2e::WindowLayout layout = start.layout;
        const QImage opened = start.shot;
        const QRect shown = start.shown;
        // Just left of the edge between the red and the green quadrant, and
        // the middle of the red one, far from any edge.
        const QPoint edge = onScreen(shown, QPoint(198, 75));
        const QPoint middle = onScreen(shown, QPoint(100, 75));
        const QRgb sharp = opened.pixel(edge);
        QVERIFY2(e2e::near(sharp, coloursA[0], 8), qPrintable(describe(sharp)));

        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "ctrl+b"});
        const QString dialog = waitForWindow(QStringLiteral("^Gaussian Blur$"), program.process, 15000);
        e2e::screenshot(QStringLiteral("e2e_filterblur_dialog.png"));
        QVERIFY2(!dialog.isEmpty(), "no Gaussian Blur dialog");
        // The preview shows while the dialog is open.
        const QImage preview = waitForScreen(QStringLiteral("e2e_filterblur_preview.png"), [&](const QImage &shot) {
            return difference(shot.pixel(edge), sharp) > 20;
        });
        QVERIFY2(difference(preview.pixel(edge), sharp) > 20, "no preview of the blur");

        xdotool({"windowfocus", "--sync", dialog});
        xdotool({"key", "Return"});
        QCOMPARE(waitForWindow(QStringLiteral("^b\\.png\\* - Daubrick$"), program.process, 20000), window);
        xdotool({"mousemove", QString::number(layout.dockLeft + 100), QString::number(layout.frame.bottom() - 60)});
        const QImage blurred = waitForScreen(QStringLiteral("e2e_filterblur_applied.png"), [&](const QImage &shot) {
            return difference(shot.pixel(edge), sharp) > 20;
        });
        QVERIFY2(difference(blurred.pixel(edge), sharp) > 20,
                 qPrintable(QStringLiteral("edge %1 after the blur").arg(describe(blurred.pixel(edge)))));
        // Green has reached into the red side of the edge; the middle is red still.
        QVERIFY2(qGreen(blurred.pixel(edge)) > 20, qPrintable(describe(blurred.pixel(edge))));
        QVERIFY(e2e::near(blurred.pixel(middle), coloursA[0], 8));

        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "ctrl+z"});
        const QImage undone = waitForScreen(QStringLiteral("e2e_filterblur_undone.png"), [&](const QImage &shot) {
            return difference(shot.pixel(edge), sharp) <= 2;
        });
        QVERIFY2(difference(undone.pixel(edge), sharp) <= 2,
                 qPrintable(QStringLiteral("edge %1 after Ctrl+Z").arg(describe(undone.pixel(edge)))));
        QCOMPARE(waitForWindow(QStringLiteral("^b\\.png - Daubrick$"), program.process, 15000), window);

        xdotool({"key", "ctrl+q"});
        const bool quit = e2e::ends(program.process, 30000);
        QVERIFY2(quit, "the program did not quit");
        const QString stderrText = program.errors();
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.process.exitCode() == 0, qPrintable(stderrText));
        QVERIFY2(!stderrText.contains(QLatin1String("qrc:/")), qPrintable(stderrText));
    }
};

QTEST_MAIN(EndToEndFilterBlur)
#include "e2e_filterblur.moc"
