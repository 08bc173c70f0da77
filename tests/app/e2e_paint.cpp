// The whole program on a virtual X display (CTest runs this under xvfb-run):
// an image is opened, the paintbrush (picked with B) paints a line across
// it with a mouse drag, Ctrl+Z takes the line back exactly, and the eraser
// (picked with X) clears a line through the layer. Screenshots are kept in
// DAUBRICK_ARTEFACTS.
#include "EndToEnd.h"

#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using e2e::bounds;
using e2e::coloursA;
using e2e::onScreen;
using e2e::waitForScreen;
using e2e::waitForWindow;
using e2e::xdotool;
using e2e::difference;
using e2e::drag;

// The pointer off the canvas, so that the brush's outline is not drawn over
// what is checked.
void pointerAway(const e2e::WindowLayout &layout)
{
    xdotool({"mousemove", QString::number(layout.frame.left() + 10), QString::number(layout.frame.bottom() - 8)});
}

} // namespace

class EndToEndPaint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("DAUBRICK_EXE").isEmpty())
            QSKIP("DAUBRICK_EXE is not set");
    }

    void paintUndoAndErase()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString image = home.filePath(QStringLiteral("a.png"));
        QVERIFY(e2e::quadrants(coloursA).save(image));

        e2e::Program program(home, {image});
        QVERIFY(program.process.waitForStarted());

        const e2e::OpenedImage start = e2e::waitForImage(program, QStringLiteral("^a\\.png - Daubrick$"), QStringLiteral("e2e_paint_opened.png"));
        QVERIFY2(!start.window.isEmpty(), qPrintable(program.errors()));
        QVERIFY2(start.shown.width() >= 100, "no image on the canvas");
        const QString window = start.window;
        const e2e::WindowLayout layout = start.layout;
        const QImage opened = start.shot;
        const QRect shown = start.shown;

        // A line across the top left (red) quadrant, through its middle.
        const QPoint from = onScreen(shown, QPoint(30, 75));
        const QPoint to = onScreen(shown, QPoint(170, 75));
        const QPoint middle = onScreen(shown, QPoint(100, 75));
        const QPoint aside = onScreen(shown, QPoint(100, 130));
        const QRgb red = opened.pixel(middle);
        xdotool({"windowfocus", "--sync", window});
        QVERIFY2(e2e::pickTool(layout, "b"), "the paintbrush was not picked");
        drag(from, to);
        pointerAway(layout);
        const QImage painted = waitForScreen(QStringLiteral("e2e_paint_painted.png"), [&](const QImage &shot) {
            return difference(shot.pixel(middle), red) > 100;
        });
        QVERIFY2(difference(painted.pixel(middle), red) > 100, "the stroke does not show");
        QCOMPARE(painted.pixel(aside), opened.pixel(aside));
        QCOMPARE(waitForWindow(QStringLiteral("^a\\.png\\* - Daubrick$"), program.process, 15000), window);

        // Undo: the canvas is as it was.
        xdotool({"key", "ctrl+z"});
        const QImage undone = waitForScreen(QStringLiteral("e2e_paint_undone.png"),
                                            [&](const QImage &shot) { return shot.pixel(middle) == red; });
        QCOMPARE(undone.pixel(middle), red);
        for (int x = from.x(); x <= to.x(); x += 7)
            QCOMPARE(undone.pixel(x, middle.y()), opened.pixel(x, middle.y()));

        // The eraser: the line goes through the layer to the transparency
        // grid behind it.
        QVERIFY2(e2e::pickTool(layout, "x"), "the eraser was not picked");
        drag(from, to);
        pointerAway(layout);
        const QImage erased = waitForScreen(QStringLiteral("e2e_paint_erased.png"), [&](const QImage &shot) {
            return difference(shot.pixel(middle), red) > 100;
        });
        const QRgb hole = erased.pixel(middle);
        QVERIFY2(difference(hole, red) > 100, "the eraser does not show");
        QVERIFY2(std::abs(qRed(hole) - qGreen(hole)) < 16 && std::abs(qGreen(hole) - qBlue(hole)) < 16,
                 "an erased pixel shows the grey transparency grid");
        QCOMPARE(erased.pixel(aside), opened.pixel(aside));
    }
};

QTEST_MAIN(EndToEndPaint)
#include "e2e_paint.moc"
