/*
 * Tests a warp gesture at three levels: the arithmetic of a WarpStroke, the pixels warpRect
 * produces from it, and the layer, selection and undo history left by a WarpTool. The lower tests
 * build a stroke with gestureAt, feed it pointer positions through moveTo, and then read its
 * fields or the warped surface. The tool tests drive the same gestures through a Scene and compare
 * snapshots taken before, after, and following undo. Pixel results are pinned either by a 64-bit
 * digest or by repeating the warp directly with warpRect.
 */
#include "ImageSurface.h"
#include "Selection.h"
#include "ToolScene.h"
#include "WarpStroke.h"
#include "WarpTool.h"

#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"

#include <cmath>

namespace tst_warptool {

using namespace toolscene;

namespace {

// A pattern in which every pixel differs from its neighbours.
void paintPattern(ImageSurfaceBase *s)
{
    // QRect's right() and bottom() are inclusive, hence the <= in both loops.
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) =
                0xff000000u | unsigned(x * 7 & 0xff) << 16 | unsigned(y * 5 & 0xff) << 8 | unsigned((x + y) * 3 & 0xff);
}

// Starts a gesture as a press does: centre and current coincide, so there is no displacement yet.
// The fields not set here keep the values WarpStroke starts with, and the dead zone row below
// relies on reach, scale and rotation being 0.
WarpStroke gestureAt(int mode, QPointF centre, float radius)
{
    WarpStroke g;
    g.mode = mode;
    g.radius = radius;
    g.centre[0] = g.current[0] = float(centre.x());
    g.centre[1] = g.current[1] = float(centre.y());
    return g;
}

// Narrows the point to the float pair that update() takes. Damping 1 applies the movement in full;
// 0.2 gives a fifth of the resulting reach, scale or rotation, as the damped rows of
// gestureUpdates show.
void moveTo(WarpStroke &g, QPointF p, float damping = 1.0f)
{
    const float q[2] = {float(p.x()), float(p.y())};
    g.update(q, damping);
}

// Every alpha from clear to opaque, with colours that differ between
// neighbours, so that the premultiplied sampling and its rounding show.
void paintTranslucentPattern(ImageSurfaceBase *s)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) = unsigned((x * 13 + y * 29) & 0xff) << 24 | unsigned(x * 7 & 0xff) << 16
                | unsigned(y * 5 & 0xff) << 8 | unsigned((x + y) * 3 & 0xff);
}

// FNV-1a over the pixels, row by row.
quint64 digest(const QImage &image)
{
    // The hash depends on order, so two images with the same pixels in different places give
    // different digests. The multiplication is meant to overflow: unsigned arithmetic wraps modulo
    // 2^64.
    quint64 h = 14695981039346656037ull;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const unsigned int p = image.pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                // Bytes are taken by shifting, lowest first, so the expected digests do not depend
                // on the byte order of the machine.
                h ^= (p >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

// Copies a surface to an image whose origin is (0, 0), whatever the surface's own left and top
// are. Format_ARGB32 keeps the 32 bits as given; a premultiplied format would round the colours of
// translucent pixels and change the digests.
QImage surfaceImage(const ImageSurfaceBase *s)
{
    QImage image(s->bounds().size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, s->pixelAt(s->bounds().left() + x, s->bounds().top() + y));
    return image;
}

} // namespace

// Qt Test runs each slot once per row of the _data slot with the same name, and QFETCH finds a
// column by its name and type, so the two must be changed together. Modes are plain ints here: 0
// pulls, 1 scales, 2 rotates.
class TestWarpTool : public QObject {
    Q_OBJECT
private slots:
    // Where an output pixel samples the pixels being warped.
    void sourcePoints_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<float>("rotation");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("source");
        const QPointF c(50, 50);
        // Reach is twice the drag, here 20. The shift is the drag times the fourth power of a / (a
        // + b), where a is reach² minus the squared distance to the centre and b is the squared
        // distance to the pointer. At the centre that is 400 / 500 = 0.8, 0.8^4 = 0.4096, and 50 -
        // 4.096 = 45.904.
        QTest::newRow("pull at centre") << 0 << QPointF(60, 50) << 0.0f << c << QPointF(45.904, 50);
        // At the pointer b is 0, so the factor is 1 and the pixel pressed on ends up exactly under
        // the pointer.
        QTest::newRow("pull at pointer") << 0 << QPointF(60, 50) << 0.0f << QPointF(60, 50) << c;
        QTest::newRow("pull beyond reach") << 0 << QPointF(60, 50) << 0.0f << QPointF(80, 50) << QPointF(80, 50);
        QTest::newRow("pull back home") << 0 << c << 0.0f << QPointF(55, 47) << QPointF(55, 47);
        // The drag of 60 gives a reach of 120, well beyond the radius of 20. Here a = 14400 - 1600
        // = 12800 and b = 3600 + 1600 = 5200, which makes the 18000.
        QTest::newRow("pull long reach") << 0 << QPointF(110, 50) << 0.0f << QPointF(50, 90)
                                         << QPointF(50 - 60 * std::pow(12800.0 / 18000.0, 4), 90);
        // The drag of 20 gives scale 0.5. Halfway out, the offset of 10 shrinks by 0.5 * 0.5 to
        // 7.5; sampling nearer the centre is what magnifies. The next row has scale -0.5, so the
        // offset grows to 12.5.
        QTest::newRow("scale magnifies") << 1 << QPointF(70, 50) << 0.0f << QPointF(60, 50) << QPointF(57.5, 50);
        QTest::newRow("scale shrinks") << 1 << QPointF(30, 50) << 0.0f << QPointF(60, 50) << QPointF(62.5, 50);
        // This close to the centre the point must map to itself. Halving its offset would give
        // 50.0025, which the tolerance of 1e-3 would reject.
        QTest::newRow("scale at centre") << 1 << QPointF(70, 50) << 0.0f << QPointF(50.005, 50) << QPointF(50.005, 50);
        QTest::newRow("scale outside") << 1 << QPointF(70, 50) << 0.0f << QPointF(71, 50) << QPointF(71, 50);
        // Halfway out, the turn is weakened to (1 - 0.5²)² = 0.5625 of the full angle, and the
        // distance of 10 from the centre is kept.
        QTest::newRow("rotate") << 2 << c << float(M_PI / 2) << QPointF(60, 50)
                                << QPointF(50 + 10 * std::cos(0.5625 * M_PI / 2),
                                           50 + 10 * std::sin(0.5625 * M_PI / 2));
        QTest::newRow("rotate outside") << 2 << c << 1.0f << QPointF(50, 71) << QPointF(50, 71);
        // A mode that is none of the three leaves the point where it is.
        QTest::newRow("unknown mode") << 7 << QPointF(70, 50) << 0.0f << QPointF(55, 50) << QPointF(55, 50);
    }
    void sourcePoints()
    {
        QFETCH(int, mode);
        QFETCH(QPointF, pointer);
        QFETCH(float, rotation);
        QFETCH(QPointF, point);
        QFETCH(QPointF, source);
        WarpStroke g = gestureAt(mode, QPointF(50, 50), 20.0f);
        moveTo(g, pointer);
        // Rotation is set by hand after the move, because the pointer of these rows rests on the
        // centre and yields no angle.
        if (mode == WarpStroke::Rotate)
            g.rotation = rotation;
        const QPointF q = g.sourcePoint(float(point.x()), float(point.y()));
        QVERIFY2(std::abs(q.x() - source.x()) < 1e-3 && std::abs(q.y() - source.y()) < 1e-3,
                 qPrintable(QStringLiteral("%1, %2").arg(q.x()).arg(q.y())));
    }

    // What pointer movement makes of the gesture.
    void gestureUpdates_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<float>("damping");
        QTest::addColumn<float>("reach");
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("rotation");
        using P = QList<QPointF>;
        // The drag of (30, 40) is 50 long, so reach is 100.
        QTest::newRow("pull") << 0 << P {{80, 90}} << 1.0f << 100.0f << 0.0f << 0.0f;
        QTest::newRow("pull damped") << 0 << P {{80, 90}} << 0.2f << 20.0f << 0.0f << 0.0f;
        // Scale is the horizontal drag over twice the radius: 20 / 40 = 0.5. The 30 pixels of
        // vertical movement do not count.
        QTest::newRow("scale right") << 1 << P {{70, 80}} << 1.0f << 0.0f << 0.5f << 0.0f;
        QTest::newRow("scale left") << 1 << P {{30, 50}} << 1.0f << 0.0f << -0.5f << 0.0f;
        // 100 / 40 would be 2.5; scale stops at 1.
        QTest::newRow("scale clamped") << 1 << P {{150, 50}} << 1.0f << 0.0f << 1.0f << 0.0f;
        QTest::newRow("scale damped") << 1 << P {{70, 50}} << 0.2f << 0.0f << 0.1f << 0.0f;
        // Both points lie within 15 pixels of the centre, too near for a steady angle, so nothing
        // turns.
        QTest::newRow("rotate in dead zone") << 2 << P {{60, 60}, {40, 55}} << 1.0f << 0.0f << 0.0f << 0.0f;
        // The first move outside the dead zone only fixes the starting angle, so a rotation needs
        // two. The sign is opposite to the pointer's turn because the stroke maps output pixels
        // back to their source.
        QTest::newRow("rotate quarter") << 2 << P {{80, 50}, {50, 80}} << 1.0f << 0.0f << 0.0f << float(-M_PI / 2);
        QTest::newRow("rotate damped") << 2 << P {{80, 50}, {50, 80}} << 0.2f << 0.0f << 0.0f << float(-M_PI / 10);
        // The pointer crosses the negative x axis, where atan2 jumps from about +3.108 to -3.108.
        // The difference must be taken the short way round, giving about -0.067 and not nearly a
        // full turn.
        QTest::newRow("rotate wraps") << 2 << P {{20, 51}, {20, 49}} << 1.0f << 0.0f << 0.0f
                                      << float(-2 * (M_PI - std::atan2(1.0, -30.0)));
    }
    void gestureUpdates()
    {
        QFETCH(int, mode);
        QFETCH(QList<QPointF>, moves);
        QFETCH(float, damping);
        QFETCH(float, reach);
        QFETCH(float, scale);
        QFETCH(float, rotation);
        WarpStroke g = gestureAt(mode, QPointF(50, 50), 20.0f);
        for (const QPointF &p : moves)
            moveTo(g, p, damping);
        QVERIFY(std::abs(g.reach - reach) < 1e-3f);
        QVERIFY(std::abs(g.scale - scale) < 1e-4f);
        QVERIFY2(std::abs(g.rotation - rotation) < 1e-4f, qPrintable(QString::number(g.rotation)));
    }

    // The rectangle is twice the half-extent wide, with its left and top rounded down: 50.5 - 10
    // gives 40, and 20 pixels end at 59. Before any movement a pull uses the radius; after a drag
    // of 15 its reach of 30 takes over. Scale goes back to the radius although reach is still set.
    void bounds()
    {
        WarpStroke g = gestureAt(WarpStroke::Pull, QPointF(50.5, 40.5), 10.0f);
        QCOMPARE(g.bounds(), QRect(QPoint(40, 30), QPoint(59, 49)));
        moveTo(g, QPointF(50.5, 55.5));
        QCOMPARE(g.bounds(), QRect(QPoint(20, 10), QPoint(79, 69)));
        g.mode = WarpStroke::Scale;
        QCOMPARE(g.bounds(), QRect(QPoint(40, 30), QPoint(59, 49)));
    }

    // A press-drag-release is one history entry named "Warp"; undo gives
    // the pixels back exactly; two quick gestures stay two entries.
    void gestureIsOneUndoEntry_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("via");
        QTest::addColumn<QPointF>("to");
        // Each gesture goes through a middle point for the sake of rotate, whose first leg leaves
        // the dead zone and whose second leg turns a quarter circle.
        QTest::newRow("pull") << 0 << QPointF(70, 60) << QPointF(75, 60);
        QTest::newRow("scale") << 1 << QPointF(70, 60) << QPointF(80, 60);
        QTest::newRow("rotate") << 2 << QPointF(90, 60) << QPointF(60, 90);
    }
    void gestureIsOneUndoEntry()
    {
        QFETCH(int, mode);
        QFETCH(QPointF, via);
        QFETCH(QPointF, to);
        // The tool is declared before the scene, which is given its address, so it is destroyed
        // after the scene.
        WarpTool tool;
        tool.setMode(WarpTool::WarpMode(mode));
        tool.setRadius(25.0f);
        Scene scene(&tool, 120, 120, 0);
        paintPattern(scene.layer->surface());
        const QImage before = scene.pixels();
        scene.stroke(line(QPointF(60, 60), via, 10) + line(via, to, 10));
        QVERIFY(!tool.isWarping());
        QCOMPARE(scene.history(), 1);
        QCOMPARE(scene.project->undoStack.commandToUndo()->name(), QStringLiteral("Warp"));
        const QImage once = scene.pixels();
        QVERIFY(once != before);
        // This corner is about 78 pixels from the press, outside the extent of all three gestures,
        // the largest being the pull's reach of 30.
        QCOMPARE(once.pixel(5, 5), before.pixel(5, 5));
        scene.stroke(line(QPointF(30, 30), QPointF(40, 45), 4));
        QCOMPARE(scene.history(), 2);
        const QImage twice = scene.pixels();
        scene.project->undo();
        QCOMPARE(scene.pixels(), once);
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
        scene.project->redo();
        scene.project->redo();
        QCOMPARE(scene.pixels(), twice);
    }

    // With a selection only the selected pixels move, the place they leave
    // turns transparent, and the selection moves with them; undo restores
    // both.
    void selectionMovesWithPixels()
    {
        WarpTool tool;
        tool.setRadius(30.0f);
        Scene scene(&tool, 120, 120, 0xff336699u);
        Selection *selection = scene.project->selection;
        selection->mask()->fillRect(0xffffffffu, StepRect(QRect(40, 40, 20, 20)));
        // The rectangle was painted straight into the mask, so the selection's bounds are brought
        // up to date before the gesture.
        selection->updateBounds();
        const QImage before = scene.pixels();
        const QImage maskBefore = scene.pixels(selection->mask());
        scene.stroke(line(QPointF(50, 50), QPointF(70, 50), 10));
        QCOMPARE(scene.history(), 1);
        const QImage after = scene.pixels();
        // Left behind: transparent; outside the selection: untouched.
        QCOMPARE(qAlpha(after.pixel(41, 50)), 0);
        // The reach is 40, so this pixel is inside it, but it samples near x = 68.3, outside the
        // selected 40 to 59, and keeps its own colour. The pixel at x = 41 samples near 37.6, also
        // outside, and is emptied because it was selected itself.
        QCOMPARE(after.pixel(80, 50), before.pixel(80, 50));
        QCOMPARE(after.pixel(50, 20), before.pixel(50, 20));
        QVERIFY(selection->bounds().right() > 59);
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
        QCOMPARE(scene.pixels(selection->mask()), maskBefore);
        QCOMPARE(selection->bounds(), QRect(40, 40, 20, 20));
    }

    // The warped pixels of each mode, to the bit, sampled at full step and at
    // the preview's coarser steps.
    void warpedPixelsAreFixed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("step");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("pull") << 0 << QPointF(70, 52) << 1 << Q_UINT64_C(15560458769204653908);
        // With a reach of 130 the whole surface moves and some sources fall off it: the pixel at
        // (1, 45) samples near x = -4. This row pins how such pixels come out.
        QTest::newRow("pull past the edges") << 0 << QPointF(110, 70) << 1 << Q_UINT64_C(1138751212728725302);
        QTest::newRow("pull step 2") << 0 << QPointF(70, 52) << 2 << Q_UINT64_C(8621645937100985292);
        QTest::newRow("scale") << 1 << QPointF(80, 50) << 1 << Q_UINT64_C(14064100006290524335);
        QTest::newRow("shrink") << 1 << QPointF(25, 50) << 1 << Q_UINT64_C(8057523434913484291);
        QTest::newRow("rotate") << 2 << QPointF(60, 95) << 1 << Q_UINT64_C(15523473995725854900);
        QTest::newRow("rotate step 4") << 2 << QPointF(60, 95) << 4 << Q_UINT64_C(13325933668786077362);
    }
    void warpedPixelsAreFixed()
    {
        QFETCH(int, mode);
        QFETCH(QPointF, to);
        QFETCH(int, step);
        QFETCH(quint64, expected);
        ImageSurfaceBase source(QRect(0, 0, 100, 90));
        paintTranslucentPattern(&source);
        ImageSurfaceBase warped(source.bounds());
        WarpStroke g = gestureAt(mode, QPointF(50, 45), 30.0f);
        // Rotate needs this extra move to fix its starting angle before the one that turns it.
        if (mode == WarpStroke::Rotate)
            moveTo(g, QPointF(90, 45));
        moveTo(g, to);
        // The rectangle stops short of the surface's edges, and the digest covers the whole
        // surface, so writing outside the rectangle would show as well.
        warpRect(&warped, &source, g, StepRect(QRect(1, 3, 96, 84), step));
        QCOMPARE(digest(surfaceImage(&warped)), expected);
    }

    // The tool's commit gives the same pixels, with the whole layer and with
    // a selection, and undo gives back the pixels from before.
    void committedPixelsAreFixed_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("whole layer") << false << QPointF(75, 62) << Q_UINT64_C(2449383449204225726);
        // The drag of about 56 gives a reach of about 112, which takes in every corner of the 120
        // by 100 layer.
        QTest::newRow("whole layer, long reach") << false << QPointF(115, 60) << Q_UINT64_C(5846230287068123177);
        QTest::newRow("selection") << true << QPointF(75, 62) << Q_UINT64_C(10345418465753618771);
    }
    void committedPixelsAreFixed()
    {
        QFETCH(bool, selected);
        QFETCH(QPointF, to);
        QFETCH(quint64, expected);
        WarpTool tool;
        tool.setRadius(25.0f);
        Scene scene(&tool, 120, 100, 0);
        paintTranslucentPattern(scene.layer->surface());
        if (selected) {
            scene.project->selection->mask()->fillRect(0xffffffffu, StepRect(QRect(35, 30, 40, 35)));
            scene.project->selection->updateBounds();
        }
        const QImage before = scene.pixels();
        scene.stroke(line(QPointF(60, 50), to, 12));
        QCOMPARE(scene.history(), 1);
        QCOMPARE(digest(scene.pixels()), expected);
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
    }

    // Pixels the layer took on during the gesture are the ones warped and
    // the ones undo gives back.
    void layerChangedDuringGesture()
    {
        WarpTool tool;
        tool.setRadius(25.0f);
        Scene scene(&tool, 120, 100, 0);
        paintTranslucentPattern(scene.layer->surface());
        scene.press(QPointF(60, 50));
        scene.drag(line(QPointF(60, 50), QPointF(75, 55), 8));
        {
            // The inner scope holds the project's mutex only for the fill, so it is free again
            // before the snapshot and the release.
            QMutexLocker locker(&scene.project->projectMutex);
            scene.layer->surface()->fillRect(0xff20c040u, StepRect(QRect(50, 40, 30, 20)));
        }
        const QImage changed = scene.pixels();
        ImageSurfaceBase source(scene.layer->surface()->bounds());
        // Taken while the gesture is still open. The comparison below holds only if dragging
        // leaves the layer's own pixels unwarped until release.
        source.copyFrom(scene.layer->surface());
        ImageSurfaceBase expected(source.bounds());
        // Source and target must be separate surfaces, or the warp would sample pixels it had
        // already written. The target starts as a copy so that pixels outside g.bounds() match
        // too.
        expected.copyFrom(&source);
        WarpStroke g = gestureAt(WarpStroke::Pull, QPointF(60, 50), 25.0f);
        // One undamped move is enough, since a pull depends on where the pointer ends and not on
        // its path.
        moveTo(g, QPointF(75, 55));
        warpRect(&expected, &source, g, StepRect(g.bounds(), 1));
        scene.release(QPointF(75, 55));
        QCOMPARE(scene.history(), 1);
        QCOMPARE(scene.pixels(), surfaceImage(&expected));
        scene.project->undo();
        QCOMPARE(scene.pixels(), changed);
    }

    // With no layer selected, the stroke must end in a message to the user, with no gesture left
    // open and nothing added to the history.
    void withoutBitmapLayer()
    {
        WarpTool tool;
        Scene scene(&tool, 40, 40, 0xff000000u);
        scene.project->setSelectedLayer(nullptr);
        scene.stroke(line(QPointF(10, 10), QPointF(20, 20), 4));
        QCOMPARE(scene.window.tip, QStringLiteral("Please select a Bitmap Layer to warp"));
        QVERIFY(!tool.isWarping());
        QCOMPARE(scene.history(), 0);
    }

    void radiusLimits()
    {
        WarpTool tool;
        tool.setRadius(5000.0f);
        QCOMPARE(tool.radius(), 2000.0f);
        QKeyEvent bracket(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier);
        tool.setRadius(100.0f);
        // The null arguments mean that resizing by key or wheel has to work without them.
        QVERIFY(tool.keyPress(nullptr, nullptr, &bracket));
        QCOMPARE(tool.radius(), 110.0f);
        // One wheel notch, 120 units, towards smaller multiplies the radius by 0.88: 110 becomes
        // 96.8.
        tool.onWheel(nullptr, nullptr, -120);
        QVERIFY(std::abs(tool.radius() - 110.0f * 0.88f) < 1e-3f);
    }
};

QTEST_MAIN(TestWarpTool)

} // namespace tst_warptool

#include "tst_warptool.moc"
