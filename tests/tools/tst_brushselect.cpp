/*
 * Checks the edge-aware brush at three depths: the pure coverage formula, the limits of its
 * settings, and whole strokes on a two-coloured picture. The limits matter to the strokes, because
 * the row "smallest" relies on size 0 and tolerance 0 being raised before the first dab. The
 * stroke test drives the tool through a scene and reads the result from the project's selection
 * mask, not from the layer.
 */
#include "EdgeAwareBrushTool.h"
#include "Selection.h"
#include "ToolScene.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_brushselect {

using namespace toolscene;

class TestBrushSelect : public QObject {
    Q_OBJECT
private slots:
    // Coverage against the squared colour distance (channels 0..1).
    void coverage_data()
    {
        QTest::addColumn<float>("d2");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<int>("expected");
        QTest::newRow("same colour") << 0.0f << 30 << 255;
        // n = trunc(d2 x 32512.5) / 900: 0.25 at d2 = 225 / 32512.5.
        QTest::newRow("edge of full") << 225.0f / 32512.5f + 1e-7f << 30 << 255;
        // 1012.5 is the midpoint of 225 (still full) and 1800 (gone), so about half of 255 is
        // left.
        QTest::newRow("half way") << 1012.5f / 32512.5f << 30 << 127;
        QTest::newRow("gone") << 1800.0f / 32512.5f << 30 << 0;
        QTest::newRow("far") << 4.0f << 30 << 0;
        QTest::newRow("tolerance 1, same") << 0.0f << 1 << 255;
        // 900 is 30 squared, so tolerance 1 divides by 1 and n = 3 lies beyond the end of the ramp
        // at 2.
        QTest::newRow("tolerance 1, a few steps") << 3.0f / 32512.5f << 1 << 0;
    }
    void coverage()
    {
        QFETCH(float, d2);
        QFETCH(int, tolerance);
        QFETCH(int, expected);
        QVERIFY(qAbs(EdgeAwareBrushTool::coverage(d2, tolerance) - expected) <= 1);
    }

    // Size stays at least 2 and tolerance at least 1, whatever sets them,
    // so dab spacing advances and coverage never divides by zero.
    void lowerLimits()
    {
        EdgeAwareBrushTool tool;
        QSignalSpy sizes(&tool, &EdgeAwareBrushTool::sizeChanged);
        tool.setSize(0);
        QCOMPARE(tool.size(), 2);
        QCOMPARE(tool.cursorRadius(), QSize(1, 1));
        QKeyEvent shrink(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::NoModifier);
        // The key counts as handled even though the size is already at its limit.
        QVERIFY(tool.keyPress(nullptr, nullptr, &shrink));
        QCOMPARE(tool.size(), 2);
        tool.onWheel(nullptr, nullptr, -2000);
        QCOMPARE(tool.size(), 2);
        // Only setSize(0) changed the size; the key and the wheel ended at the same 2 and must not
        // signal again.
        QCOMPARE(sizes.count(), 1);
        tool.setTolerance(-5);
        QCOMPARE(tool.tolerance(), 1);
        tool.setTolerance(0);
        QCOMPARE(tool.tolerance(), 1);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QVERIFY(!tool.keyPress(nullptr, nullptr, &other));
    }

    // A stroke selects the pixels of the colour under the brush and stops
    // at the colour edge; at the smallest size the stroke still ends.
    void strokeStopsAtEdges_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("wide") << 40 << 30;
        QTest::newRow("smallest") << 0 << 0;
    }
    void strokeStopsAtEdges()
    {
        QFETCH(int, size);
        QFETCH(int, tolerance);
        EdgeAwareBrushTool tool;
        tool.setSize(size);
        tool.setTolerance(tolerance);
        Scene scene(&tool, 80, 60, 0xff2040c0u);
        // The right half is yellow from column 40 on. The wide brush has radius 20 and ends at x =
        // 34, so it reaches over the edge to 54 and only the colour can stop it.
        scene.layer->surface()->fillRect(0xffe0e020u, StepRect(QRect(40, 0, 40, 60)));
        scene.project->recomposite();
        scene.project->scheduleHqComposite();
        scene.stroke(line(QPointF(20, 30), QPointF(34, 30), 6));
        Selection *selection = scene.project->selection;
        const QImage mask = scene.pixels(selection->mask());
        QCOMPARE(qBlue(mask.pixel(30, 30)), 255);
        // Column 45 is inside the wide brush but on the other colour.
        QCOMPARE(qBlue(mask.pixel(45, 30)), 0);
        QVERIFY(!selection->isClear());
        QVERIFY(selection->bounds().right() < 40);
    }
};

QTEST_MAIN(TestBrushSelect)

} // namespace tst_brushselect

#include "tst_brushselect.moc"
