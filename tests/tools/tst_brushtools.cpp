/*
 * Drives the paint and eraser brushes through a canvas, from the mouse event to the pixels and the
 * undo history. A scene supplies the project with one selected bitmap layer, the canvas and the
 * window. A finished stroke is laid down on the command thread, so the tests call commit() before
 * they look at the history or the pixels. Tests that need a stroke to stay pending hold the
 * project mutex meanwhile. Shortcuts, colour picking and a missing layer are checked through the
 * same event handlers.
 */
#include "BitmapLayer.h"
#include "BrushScene.h"
#include "BrushPresets.h"
#include "BrushTool.h"
#include "Command.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainWindow.h"
#include "Project.h"

#include <QKeyEvent>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTest>
#include "TestMain.h"

#include <memory>
#include <optional>

namespace tst_brushtools {

using namespace brushscene;

class TestBrushTools : public QObject {
    Q_OBJECT
private slots:
    void strokeIsOneUndoEntry_data()
    {
        QTest::addColumn<bool>("eraser");
        QTest::addColumn<float>("pressure");
        // A mouse reports no pressure, yet its stroke has to paint as well.
        QTest::newRow("paint, mouse") << false << 0.0f;
        QTest::newRow("paint, pen") << false << 0.6f;
        QTest::newRow("eraser, pen") << true << 0.8f;
    }

    void strokeIsOneUndoEntry()
    {
        QFETCH(bool, eraser);
        QFETCH(float, pressure);
        // The two branches have different pointer types, so both are cast to the base class.
        std::unique_ptr<BrushTool> tool(eraser ? static_cast<BrushTool *>(new EraserBrush)
                                               : static_cast<BrushTool *>(new PaintBrush));
        tool->brushSettings()->setSize(20.0f);
        tool->brushSettings()->setBaseCol(QColor(200, 30, 10));
        Scene scene(tool.get());
        const QImage before = scene.pixels();
        scene.stroke(line(QPointF(10, 20), QPointF(110, 90)), pressure);
        scene.commit();
        QCOMPARE(scene.history(), 1);
        QVERIFY(!scene.tool->isPainting());
        const QImage after = scene.pixels();
        QVERIFY(after != before);
        // The stroke stays near its path and is fully laid down.
        const QRect changed = changedRect(before, after);
        // The margin is the brush size, twice its radius of 10, which leaves room for soft edges.
        QVERIFY(QRect(QPoint(10, 20), QPoint(110, 90)).adjusted(-20, -20, 20, 20).contains(changed));
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
        // Undo has to restore the extent of the layer's surface as well as its pixels.
        QCOMPARE(scene.layer->surface()->bounds(), QRect(0, 0, 128, 128));
        scene.project->redo();
        // Redo must give exactly the same pixels again, not just a similar stroke.
        QCOMPARE(scene.pixels(), after);
    }

    // A second stroke right after the first, before the command thread has
    // laid the first down, neither paints into it nor takes its look.
    void quickStrokesStayApart()
    {
        // Paints the same two crossing strokes in either run. The slow run commits after the first
        // stroke and so provides the result that the quick one must match.
        const auto paint = [](Scene &scene, bool quick) {
            PaintBrush *brush = static_cast<PaintBrush *>(scene.tool);
            BrushSettings *s = brush->brushSettings();
            s->setSize(16.0f);
            s->setBaseCol(QColor(250, 20, 20));
            s->setBlendMode(0);
            s->setOpacity(1.0f);
            // Holding the mutex keeps the command thread from laying down either stroke. It is
            // recursive, so this thread can still lock it while painting. The optional allows the
            // slow run to go without it and the quick run to let go in the middle.
            std::optional<QMutexLocker<Tsan::RecursiveMutex>> hold;
            if (quick)
                hold.emplace(&scene.project->projectMutex);
            scene.stroke(line(QPointF(10, 64), QPointF(118, 64)), 1.0f);
            if (!quick)
                scene.commit();
            s->setBaseCol(QColor(20, 20, 250));
            s->setBlendMode(1); // Multiply
            s->setOpacity(0.5f);
            scene.stroke(line(QPointF(64, 10), QPointF(64, 118)), 1.0f);
            if (quick) {
                // The second stroke's look is changed again before either
                // stroke is laid down.
                s->setBlendMode(0);
                s->setOpacity(1.0f);
                // Only from here on can the strokes be laid down, when the settings no longer
                // match the second one.
                hold.reset();
            }
            scene.commit();
            QCOMPARE(scene.history(), 2);
        };
        PaintBrush quickBrush;
        Scene quick(&quickBrush);
        paint(quick, true);
        PaintBrush slowBrush;
        Scene slow(&slowBrush);
        paint(slow, false);
        // At the crossing, red in normal mode lies below blue multiplied at half opacity. A stroke
        // that took the other's look or dabs would show up here.
        QCOMPARE(quick.pixels(), slow.pixels());
        const QImage both = quick.pixels();
        quick.project->undo();
        quick.project->undo();
        // Two undo steps lead back to the grey the layer started with, so the strokes were
        // separate entries.
        QCOMPARE(quick.pixels().pixel(64, 64), 0xff808080u);
        // Guards against two equal pictures in which nothing was painted.
        QVERIFY(both.pixel(64, 64) != 0xff808080u);
    }

    // The option bar may change the look while the render thread shows the
    // stroke under way: the preview takes the new look.
    void lookChangedWhileTheStrokeIsShown()
    {
        PaintBrush brush;
        BrushSettings *s = brush.brushSettings();
        s->setSize(16.0f);
        s->setBaseCol(QColor(250, 20, 20));
        s->setBlendMode(0);
        s->setOpacity(1.0f);
        Scene scene(&brush);
        scene.press(QPointF(10, 64), 1.0f);
        scene.drag(line(QPointF(10, 64), QPointF(118, 64)));
        // Waits until a background pass has shown the stroke, so the look is changed while a
        // preview of it exists.
        QVERIFY(toolscene::backgroundPassShown(scene.project));
        s->setBlendMode(1); // Multiply
        s->setOpacity(0.5f);
        // The stroke is still under way here, and the preview must already report the new values.
        QCOMPARE(brush.shownLook().blendMode, 1);
        QCOMPARE(brush.shownLook().opacity, 0.5f);
        scene.release(QPointF(118, 64));
        scene.commit();
        QCOMPARE(scene.history(), 1);
    }

    void singleClickIsOneDab()
    {
        PaintBrush brush;
        brush.brushSettings()->setSize(12.0f);
        // With so small a spacing even a slight movement would add dabs and widen the changed
        // area.
        brush.brushSettings()->setSpacing(0.05f);
        Scene scene(&brush);
        const QImage before = scene.pixels();
        scene.stroke(Path {QPointF(50, 40)});
        scene.commit();
        QCOMPARE(scene.history(), 1);
        const QRect changed = changedRect(before, scene.pixels());
        QVERIFY(!changed.isEmpty());
        // One round dab about the click, not a smear.
        QVERIFY(changed.width() <= 24 && changed.height() <= 24);
        QVERIFY(changed.contains(QPoint(50, 40)));
        QVERIFY(qAbs(changed.center().x() - 50) <= 1);
    }

    void sizeKeysAndWheel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::newRow("] grows") << int(Qt::Key_BracketRight) << 100.0f << 110.0f;
        QTest::newRow("[ shrinks") << int(Qt::Key_BracketLeft) << 110.0f << 100.0f;
        // From 10 to 15 and from 30 to 20 are both a factor of 1.5, so this key and the next undo
        // each other.
        QTest::newRow("} grows more") << int(Qt::Key_BraceRight) << 10.0f << 15.0f;
        QTest::newRow("{ shrinks more") << int(Qt::Key_BraceLeft) << 30.0f << 20.0f;
        // At either limit the key is still handled, it just leaves the size as it is.
        QTest::newRow("[ at 1") << int(Qt::Key_BracketLeft) << 1.0f << 1.0f;
        QTest::newRow("] at 500") << int(Qt::Key_BracketRight) << 500.0f << 500.0f;
        // Here the column holds a wheel delta instead of a key; the test tells the rows apart by
        // the value 120.
        QTest::newRow("wheel notch") << 120 << 100.0f << 112.0f;
        QTest::newRow("other key") << int(Qt::Key_A) << 40.0f << 40.0f;
    }

    void sizeKeysAndWheel()
    {
        QFETCH(int, key);
        QFETCH(float, from);
        QFETCH(float, to);
        EraserBrush brush;
        brush.brushSettings()->setSize(from);
        if (key == 120) {
            // Changing the size needs neither a canvas nor a project, hence the null pointers.
            brush.onWheel(nullptr, nullptr, 120);
        } else {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QCOMPARE(brush.keyPress(nullptr, nullptr, &event), key != Qt::Key_A);
        }
        QVERIFY(qAbs(brush.brushSettings()->size() - to) < 0.01f);
    }

    void eraserOnMaskPaintsTheMask()
    {
        EraserBrush brush;
        brush.brushSettings()->setSize(16.0f);
        // On a mask the eraser paints with its base colour, so black is set to hide what the
        // stroke covers.
        brush.brushSettings()->setBaseCol(QColor(0, 0, 0));
        Scene scene(&brush);
        auto *mask = new ImageSurfaceBase(128, 128);
        mask->setMonochrome(true);
        mask->fill(0xffffffffu);
        scene.layer->setMask(mask);
        // Having a mask is not enough: the stroke goes to the mask because the mask is selected.
        scene.layer->setIsMaskSelected(true);
        const QImage layerBefore = scene.pixels();
        const QImage maskBefore = scene.pixels(mask);
        scene.stroke(line(QPointF(20, 64), QPointF(100, 64)), 1.0f);
        scene.commit();
        // The layer's own pixels must stay untouched while its mask is edited.
        QCOMPARE(scene.pixels(), layerBefore);
        const QImage maskAfter = scene.pixels(mask);
        QVERIFY(qRed(maskAfter.pixel(60, 64)) <= 2);
        // The mask gets darker but stays opaque; on a layer the same tool would take the alpha
        // away.
        QCOMPARE(qAlpha(maskAfter.pixel(60, 64)), 255);
        // Row 10 is far from the stroke at row 64 with its radius of 8, so it is still white.
        QCOMPARE(maskAfter.pixel(60, 10), 0xffffffffu);
        scene.project->undo();
        QCOMPARE(scene.pixels(mask), maskBefore);
    }

    void eraserClearsAlpha()
    {
        EraserBrush brush;
        brush.brushSettings()->setSize(16.0f);
        Scene scene(&brush);
        scene.stroke(line(QPointF(20, 64), QPointF(100, 64)), 1.0f);
        scene.commit();
        // A remainder of 2 is allowed for rounding.
        QVERIFY(qAlpha(scene.pixels().pixel(60, 64)) <= 2);
        QCOMPARE(scene.pixels().pixel(60, 10), 0xff808080u);
    }

    void pickModePicksAndPaintsNothing()
    {
        PaintBrush brush;
        Scene scene(&brush, 0xff3060a0u);
        scene.project->composite(true);
        const QImage before = scene.pixels();
        // Alt is pressed before the mouse button, so the brush switches to picking and the drag
        // that follows leaves no stroke.
        press(&brush, &scene.canvas, scene.project, Qt::Key_Alt);
        QVERIFY(brush.isPicking());
        QCOMPARE(brush.cursorIndex, 23);
        scene.stroke(line(QPointF(20, 20), QPointF(40, 40)), 1.0f);
        scene.commit();
        QCOMPARE(brush.brushSettings()->baseCol(), QColor(0x30, 0x60, 0xa0));
        QCOMPARE(scene.history(), 0);
        QCOMPARE(scene.pixels(), before);
        // The last argument turns this into the release of the key, which ends picking.
        press(&brush, &scene.canvas, scene.project, Qt::Key_Alt, true);
        QVERIFY(!brush.isPicking());

        // Alt held down in the middle of a stroke does not pick.
        scene.pen.pressure = 1.0f;
        // Now the button goes down first. The stroke has begun, so Alt is ignored and the stroke
        // ends as the usual single entry.
        scene.canvas.onMousePressed(30, 30, Qt::LeftButton);
        press(&brush, &scene.canvas, scene.project, Qt::Key_Alt);
        QVERIFY(!brush.isPicking());
        scene.canvas.onMouseMoved(60, 30, Qt::LeftButton);
        scene.canvas.onMouseReleased(60, 30, Qt::LeftButton);
        scene.commit();
        QCOMPARE(scene.history(), 1);
    }

    void zSwapsColour_data()
    {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(0, 0, 0);
        // White turns to black, and red, which is neither, turns to white.
        QTest::newRow("red") << QColor(255, 0, 0) << QColor(255, 255, 255);
    }

    void zSwapsColour()
    {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        PaintBrush brush;
        brush.brushSettings()->setBaseCol(from);
        press(&brush, nullptr, nullptr, Qt::Key_Z);
        QCOMPARE(brush.brushSettings()->baseCol(), to);
    }

    // A tip changed while its dabs wait in the queue: they are painted with
    // it before it is freed (AddressSanitizer reports any dab left behind
    // when a pass paints it later).
    void tipChangedMidStrokePaintsItsDabsFirst()
    {
        BrushPresetManager::createInstance();
        // Runs on every way out, including a failed check. It is declared before the brush and the
        // scene, so they are destroyed first and the presets outlive them.
        const auto cleanUp = qScopeGuard([] { BrushPresetManager::destroyInstance(); });
        ImageSurfaceBase source(24, 24);
        source.fill(0xff000000u);
        BrushDabSurface *tip = BrushPresetManager::instance()->defineDab(&source);
        QVERIFY(tip);
        PaintBrush brush;
        brush.brushSettings()->setBrush(tip->id);
        QVERIFY(!brush.brushSettings()->dabMips().isEmpty());
        Scene s(&brush);
        const QImage before = s.pixels();
        {
            // No pass paints the queued dabs meanwhile.
            QMutexLocker locker(&s.project->projectMutex);
            s.canvas.onMouseMoved(20, 20, 0);
            s.canvas.onMousePressed(20, 20, Qt::LeftButton);
            // Queues a row of dabs along y = 60 that refer to the mip levels of the tip.
            for (int x = 20; x <= 100; x += 4)
                s.canvas.onMouseMoved(x, 60, Qt::LeftButton);
            // This frees the levels while the stroke is under way. The waiting dabs have to be
            // painted within this call, on this thread, which already holds the mutex.
            brush.brushSettings()->setBrush(QUuid());
            QVERIFY(brush.brushSettings()->dabMips().isEmpty());
        }
        s.canvas.onMouseReleased(100, 60, Qt::LeftButton);
        s.commit();
        QCOMPARE(s.history(), 1);
        // The middle of the stroke, x from 30 to 89 around y = 60, must have changed, so the dabs
        // were painted and not thrown away.
        QVERIFY(changedRect(before, s.pixels()).contains(QRect(30, 58, 60, 4)));
    }

    void noBitmapLayerShowsTip()
    {
        PaintBrush brush;
        Scene scene(&brush);
        // Without a selected layer the stroke has no target: the user gets a hint and the history
        // stays empty.
        scene.project->setSelectedLayer(nullptr);
        scene.stroke(line(QPointF(20, 20), QPointF(40, 40)), 1.0f);
        scene.commit();
        QCOMPARE(scene.window.tip, QStringLiteral("Please select a Bitmap Layer to paint on"));
        QCOMPARE(scene.history(), 0);
    }
};

QTEST_MAIN(TestBrushTools)

} // namespace tst_brushtools

#include "tst_brushtools.moc"
