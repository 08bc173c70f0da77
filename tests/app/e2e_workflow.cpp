// The whole program on a virtual X display (CTest runs this under xvfb-run),
// used as a person would use it for a piece of work: an image is opened, an
// area selected with the box tool, a curves adjustment layer added, a stroke
// painted on a new layer, text typed, the canvas cropped with the crop tool,
// and the work saved as a project. The program is then started again on the
// project: the canvas shows the same pixels and the layers panel the same
// layers. Screenshots are kept in DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using e2e::coloursA;
using e2e::onScreen;
using e2e::screenshot;
using e2e::waitForScreen;
using e2e::waitForWindow;
using e2e::xdotool;
using e2e::waitForFile;

void key(const char *keys)
{
    xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
    QTest::qWait(400);
}

void drag(QPoint from, QPoint to)
{
    e2e::drag(from, to);
    QTest::qWait(400);
}

void click(QPoint at)
{
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    xdotool({"click", "1"});
    QTest::qWait(400);
}

// The image as the canvas shows it: everything in the canvas area that is
// not the canvas's own background (the colour of its top left corner).
QImage shownPicture(const QImage &shot, const QRect &canvasArea)
{
    const QRect inner = canvasArea.adjusted(4, 4, -4, -4);
    const QRgb background = shot.pixel(inner.topLeft());
    const QRect r = e2e::bounds(shot, inner, [background](QRgb p) { return p != background; });
    return r.isValid() ? shot.copy(r) : QImage();
}

// Shows the layers panel with its key (K) and waits until it is drawn. A key
// sent while a busy program still sets itself up can be lost, so the key
// is sent again while the panel does not show, a bounded number of times;
// a panel already shown is left as it is.
void showLayersPanel(const e2e::WindowLayout &layout)
{
    const auto shown = [&layout](const QImage &shot) { return e2e::opacityTrack(shot, layout).length >= 60; };
    QImage shot = screenshot();
    for (int attempt = 0; attempt < 3 && !shown(shot); ++attempt) {
        xdotool({QStringLiteral("key"), QStringLiteral("k")});
        shot = waitForScreen(QString(), shown, 8000);
    }
}

int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            most = std::max(most, e2e::difference(a.pixel(x, y), b.pixel(x, y)));
    }
    return most;
}

} // namespace

class EndToEndWorkflow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void editSaveAndReopen()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString image = home.filePath(QStringLiteral("a.png"));
        const QString project = home.filePath(QStringLiteral("a.dkw"));
        QVERIFY(e2e::quadrants(coloursA).save(image));

        QImage picture;
        QImage layers;
        {
            e2e::Program program(home, {image});
            QVERIFY(program.process.waitForStarted());
            const e2e::OpenedImage start = e2e::waitForImage(program, QStringLiteral("^a\\.png - Daubrick$"), QStringLiteral("e2e_workflow_opened.png"));
            QVERIFY2(!start.window.isEmpty(), qPrintable(program.errors()));
            QVERIFY2(start.shown.width() >= 100, "no image on the canvas");
            const QString window = start.window;
            const e2e::WindowLayout layout = start.layout;
            const QImage opened = start.shot;
            const QRect shown = start.shown;
            xdotool({"windowfocus", "--sync", window});

            // A box selection over most of the image.
            key("m");
            drag(onScreen(shown, QPoint(30, 30)), onScreen(shown, QPoint(370, 270)));
            screenshot(QStringLiteral("e2e_workflow_selected.png"));

            // Layer > New Adjustment Layer > Curves, accepted as it opens.
            key("alt+l");
            key("Down");
            key("Right");
            for (int i = 0; i < 4; ++i)
                key("Down");
            key("Return");
            const QString curves = waitForWindow(QStringLiteral("^Curves$"), program.process, 20000);
            if (curves.isEmpty())
                screenshot(QStringLiteral("e2e_workflow_nocurves.png"));
            QVERIFY2(!curves.isEmpty(), "no Curves dialog");
            QTest::qWait(500);
            xdotool({"windowfocus", "--sync", curves});
            key("Return");
            QCOMPARE(waitForWindow(QStringLiteral("^a\\.png\\* - Daubrick$"), program.process, 15000), window);
            xdotool({"windowfocus", "--sync", window});

            // A stroke on a new layer, across the selected area.
            key("ctrl+shift+n");
            key("b");
            const QPoint strokeFrom = onScreen(shown, QPoint(60, 150));
            const QPoint strokeTo = onScreen(shown, QPoint(340, 150));
            const QRgb before = screenshot().pixel(onScreen(shown, QPoint(200, 150)));
            drag(strokeFrom, strokeTo);
            xdotool({"mousemove", QString::number(layout.frame.left() + 10), QString::number(layout.frame.bottom() - 8)});
            const QImage painted = waitForScreen(QStringLiteral("e2e_workflow_painted.png"), [&](const QImage &shot) {
                return shot.pixel(onScreen(shown, QPoint(200, 150))) != before;
            });
            QVERIFY2(painted.pixel(onScreen(shown, QPoint(200, 150))) != before, "the stroke does not show");

            // Text on a text layer of its own.
            key("t");
            click(onScreen(shown, QPoint(60, 60)));
            xdotool({"type", "--delay", "80", "Daubrick"});
            QTest::qWait(500);
            key("Escape");

            // The crop tool: a rectangle inside the image, accepted with Return.
            key("q");
            drag(onScreen(shown, QPoint(20, 20)), onScreen(shown, QPoint(380, 280)));
            key("Return");

            // Nothing selected and the move tool, so no outline or frame is
            // drawn over the picture; the layers panel open.
            key("ctrl+d");
            key("v");
            showLayersPanel(layout);
            xdotool({"mousemove", QString::number(layout.frame.left() + 10), QString::number(layout.frame.bottom() - 8)});
            QTest::qWait(1500);
            const QImage edited = screenshot(QStringLiteral("e2e_workflow_edited.png"));
            picture = shownPicture(edited, layout.canvasArea);
            QVERIFY2(!picture.isNull(), "nothing on the canvas");
            // The crop took 20 pixels off each side.
            QVERIFY2(picture.width() < shown.width() && picture.height() < shown.height(), "the canvas was not cropped");
            layers = edited.copy(QRect(layout.dockLeft + 75, layout.layersTop + 87, 140, 120));

            // Save As proposes the project file beside the image; Return saves.
            key("ctrl+shift+s");
            const QString dialog = waitForWindow(QStringLiteral("^Save Project$"), program.process, 30000);
            QVERIFY2(!dialog.isEmpty(), "no Save Project dialog");
            QTest::qWait(500);
            xdotool({"windowfocus", "--sync", dialog});
            key("Return");
            QVERIFY2(waitForFile(project, 30000), "no project file was written");
            QCOMPARE(waitForWindow(QStringLiteral("^a\\.dkw - Daubrick$"), program.process, 30000), window);
            xdotool({"windowfocus", "--sync", window});
            key("ctrl+q");
            QVERIFY2(e2e::ends(program.process, 30000), "the program did not quit after the save");
            QCOMPARE(program.process.exitCode(), 0);
        }

        // The project opened in a new run shows the same picture and layers.
        e2e::Program program(home, {project});
        QVERIFY(program.process.waitForStarted());
        const QString window = waitForWindow(QStringLiteral("^a\\.dkw - Daubrick$"), program.process, 90000);
        QVERIFY2(!window.isEmpty(), qPrintable(program.errors()));
        QTest::qWait(1500);
        const e2e::WindowLayout layout(e2e::windowFrame(window));
        xdotool({"windowfocus", "--sync", window});
        key("v");
        showLayersPanel(layout);
        xdotool({"mousemove", QString::number(layout.frame.left() + 10), QString::number(layout.frame.bottom() - 8)});
        const QImage reopened = waitForScreen(QStringLiteral("e2e_workflow_reopened.png"), [&](const QImage &shot) {
            return shownPicture(shot, layout.canvasArea).size() == picture.size()
                   && e2e::opacityTrack(shot, layout).length >= 60;
        });
        const QImage again = shownPicture(reopened, layout.canvasArea);
        QCOMPARE(again.size(), picture.size());
        QVERIFY2(largestDifference(again, picture) <= 1, "the reopened picture differs");
        // The same rows: their names, top to bottom (which row is
        // highlighted as selected is not part of the work).
        const QImage layersAgain = reopened.copy(QRect(layout.dockLeft + 75, layout.layersTop + 87, 140, 120));
        QCOMPARE(layersAgain.size(), layers.size());
        // Text edges blend into the row's background, so a few edge pixels
        // of the highlighted row may fall on the other side of the line.
        int differing = 0;
        int bright = 0;
        for (int y = 0; y < layers.height(); ++y) {
            for (int x = 0; x < layers.width(); ++x) {
                const bool was = qGray(layers.pixel(x, y)) > 150;
                bright += was;
                differing += was != (qGray(layersAgain.pixel(x, y)) > 150);
            }
        }
        QVERIFY2(bright > 100, "no layer names");
        QVERIFY2(differing * 50 <= bright,
                 qPrintable(QStringLiteral("%1 of %2 pixels of the layer names differ").arg(differing).arg(bright)));
        key("ctrl+q");
        QVERIFY(e2e::ends(program.process, 30000));
    }
};

QTEST_MAIN(EndToEndWorkflow)
#include "e2e_workflow.moc"
