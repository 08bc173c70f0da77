// The whole program on a virtual X display (CTest runs this under xvfb-run),
// with two images from the command line: the canvas shows the current one at
// fit zoom, Ctrl+Tab switches to the other, the layers panel lists its layer,
// an opacity change made on the panel shows on the canvas and Ctrl+Z takes it
// back exactly, and the program then quits without a question.
// Screenshots are kept in DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>

namespace {

using e2e::bounds;
using e2e::coloursA;
using e2e::coloursB;
using e2e::imageSize;
using e2e::onScreen;
using e2e::quadrants;
using e2e::samplePoints;
using e2e::count;
using e2e::describe;
using e2e::screenshot;
using e2e::waitForScreen;
using e2e::waitForWindow;
using e2e::xdotool;

bool near(QRgb pixel, QColor expected, int tolerance = 8)
{
    return e2e::near(pixel, expected, tolerance);
}

bool isOneOf(QRgb p, const std::array<QColor, 4> &colours)
{
    return std::any_of(colours.begin(), colours.end(), [p](const QColor &c) { return near(p, c); });
}

} // namespace

class EndToEndCanvas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void switchAndEditLayer()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString fileA = home.filePath(QStringLiteral("a.png"));
        const QString fileB = home.filePath(QStringLiteral("b.png"));
        QVERIFY(quadrants(coloursA).save(fileA));
        QVERIFY(quadrants(coloursB).save(fileB));
        e2e::Program program(home, {fileA, fileB});
        QVERIFY(program.process.waitForStarted());

        // The second file is the current project.
        const e2e::OpenedImage start = e2e::waitForImage(program, QStringLiteral("^b\\.png - Daubrick$"),
                                                         QStringLiteral("e2e_canvas_b.png"), coloursB);
        const QString window = start.window;
        QVERIFY2(!window.isEmpty(), qPrintable(program.errors()));
        const QRect frame = start.layout.frame;
        QVERIFY(frame.width() >= 700 && frame.height() >= 550);

        const e2e::WindowLayout layout = start.layout;
        const QRect canvasArea = layout.canvasArea;
        const int dockLeft = layout.dockLeft;
        const int layersTop = layout.layersTop;

        const auto shownImage = [&canvasArea](const QImage &shot, const std::array<QColor, 4> &colours) {
            return e2e::shownImage(shot, canvasArea, colours);
        };
        const auto samples = [](const QImage &shot, const QRect &shown) {
            std::array<QRgb, 4> s;
            for (int i = 0; i < 4; ++i)
                s[i] = shot.pixel(onScreen(shown, samplePoints[i]));
            return s;
        };
        // The image is shown whole, in its own proportions, inside the
        // canvas area, each quadrant in its colour.
        const auto checkShown = [&](const QImage &shot, const QRect &shown, const std::array<QColor, 4> &colours) {
            QVERIFY2(shown.width() >= 100, "no image on the canvas");
            QVERIFY2(canvasArea.contains(shown), "the image overflows the canvas area at fit zoom");
            QVERIFY2(std::abs(shown.width() * imageSize.height() - shown.height() * imageSize.width())
                             <= 2 * imageSize.width(),
                     qPrintable(QStringLiteral("shown at %1x%2").arg(shown.width()).arg(shown.height())));
            // Fit zoom centres the image in the canvas area.
            QVERIFY(std::abs(shown.center().x() - canvasArea.center().x()) <= 2);
            QVERIFY(std::abs(shown.center().y() - canvasArea.center().y()) <= 2);
            const std::array<QRgb, 4> s = samples(shot, shown);
            for (int i = 0; i < 4; ++i)
                QVERIFY2(near(s[i], colours[i], 2), qPrintable(QStringLiteral("quadrant %1 is %2").arg(i).arg(describe(s[i]))));
        };

        const QImage shotB = start.shot;
        const QRect shownB = start.shown;
        checkShown(shotB, shownB, coloursB);
        if (QTest::currentTestFailed())
            return;
        // The other image is nowhere on the canvas.
        QCOMPARE(count(shotB, canvasArea, [](QRgb p) { return isOneOf(p, coloursA); }), 0);

        // Ctrl+Tab: the next project, which is the first one again.
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "ctrl+Tab"});
        QCOMPARE(waitForWindow(QStringLiteral("^a\\.png - Daubrick$"), program.process, 15000), window);
        const QImage shotA = waitForScreen(QStringLiteral("e2e_canvas_a.png"), [&](const QImage &shot) {
            return shownImage(shot, coloursA).width() >= 100;
        });
        const QRect shownA = shownImage(shotA, coloursA);
        checkShown(shotA, shownA, coloursA);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(std::abs(shownA.left() - shownB.left()) <= 1 && std::abs(shownA.width() - shownB.width()) <= 1,
                 "images of one size are not shown alike");
        QCOMPARE(count(shotA, canvasArea, [](QRgb p) { return isOneOf(p, coloursB); }), 0);
        const std::array<QRgb, 4> before = samples(shotA, shownA);

        // The layers panel (K) under the navigator: its one row, selected,
        // with the layer's name.
        xdotool({"key", "k"});
        const int firstRowTop = layersTop + 87; // header, blend mode, opacity, margins
        const QRect name(dockLeft + 1 + 74, firstRowTop + 4, 140, 38);
        const auto nameShown = [&name](const QImage &shot) {
            return count(shot, name, [](QRgb p) { return qGray(p) > 150; }) > 15;
        };
        const QImage panel = waitForScreen(QStringLiteral("e2e_canvas_layers.png"), nameShown);
        QVERIFY2(nameShown(panel), "no layer name");
        QVERIFY2(count(panel, name, [](QRgb p) { return near(p, QColor(0x2e, 0x4a, 0x6b), 4); }) > name.width() * 10,
                 "the layer is not shown selected");
        // Nothing below the one row.
        QCOMPARE(count(panel, QRect(name.left(), firstRowTop + 50, 100, 40), [](QRgb p) { return qGray(p) > 150; }),
                 0);
        // Nothing of the panel has covered the canvas.
        QCOMPARE(shownImage(panel, coloursA), shownA);

        // The opacity slider: at 100% its filled track is one long run of
        // the accent colour, about 68 pixels below the panel's top.
        const QColor accent = e2e::accentColour;
        const e2e::SliderTrack track = e2e::opacityTrack(panel, layout);
        const int trackY = track.y;
        const int trackLeft = track.left;
        const int trackLength = track.length;
        QVERIFY2(trackLength >= 60, qPrintable(QStringLiteral("no opacity slider (longest run %1)").arg(trackLength)));

        // A click at two fifths of the track.
        const int clickX = trackLeft + (trackLength + 6) * 2 / 5;
        xdotool({"mousemove", QString::number(clickX), QString::number(trackY)});
        xdotool({"click", "1"});
        // Move away, so that no hover state shows on the panel.
        xdotool({"mousemove", QString::number(dockLeft + 100), QString::number(frame.bottom() - 60)});
        const QImage faded = waitForScreen(QStringLiteral("e2e_canvas_opacity.png"), [&](const QImage &shot) {
            return e2e::difference(shot.pixel(onScreen(shownA, samplePoints[0])), before[0]) > 40;
        });
        const std::array<QRgb, 4> after = samples(faded, shownA);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(e2e::difference(after[i], before[i]) > 40,
                     qPrintable(QStringLiteral("quadrant %1: %2 before, %3 after").arg(i).arg(describe(before[i]),
                                                                                         describe(after[i]))));
        }
        // The filled track is shorter now.
        QVERIFY(count(faded, QRect(trackLeft, trackY, trackLength, 1), [&accent](QRgb p) { return near(p, accent, 12); })
                < trackLength * 3 / 5);

        // Ctrl+Z: back to exactly what was shown.
        xdotool({"key", "ctrl+z"});
        const QImage undone = waitForScreen(QStringLiteral("e2e_canvas_undone.png"), [&](const QImage &shot) {
            return shot.pixel(onScreen(shownA, samplePoints[0])) == before[0];
        });
        const std::array<QRgb, 4> restored = samples(undone, shownA);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(restored[i] == before[i], qPrintable(QStringLiteral("quadrant %1: %2 before, %3 after undo")
                                                              .arg(i)
                                                              .arg(describe(before[i]), describe(restored[i]))));
        }
        QCOMPARE(count(undone, QRect(trackLeft, trackY, trackLength, 1), [&accent](QRgb p) { return near(p, accent, 12); }),
                 trackLength);

        // Ctrl+Q: both projects are clean, so the program quits without asking.
        xdotool({"key", "ctrl+q"});
        const bool quit = e2e::ends(program.process, 30000);
        if (!quit)
            screenshot(QStringLiteral("e2e_canvas_quit.png"));
        QVERIFY2(quit, "the program did not quit (a question about unsaved changes?)");
        const QString stderrText = program.errors();
        QFile log(QDir(e2e::artefactsFolder()).filePath(QStringLiteral("e2e_canvas_stderr.txt")));
        if (log.open(QIODevice::WriteOnly))
            log.write(stderrText.toLocal8Bit());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.process.exitCode() == 0, qPrintable(stderrText));
        QVERIFY2(!stderrText.contains(QLatin1String("qrc:/")), qPrintable(stderrText));
    }
};

QTEST_MAIN(EndToEndCanvas)
#include "e2e_canvas.moc"
