/*
 * Checks two free functions: one turns a rectangle and an angle into the four corners of a quad,
 * the other draws lifted pixels into such a quad and writes the selection that goes with them. The
 * corner tests compare against coordinates worked out by hand, then against properties that hold
 * at any angle. Each compositing test builds a fresh TransformScene, runs the function over it and
 * compares pixels with what the source and target rectangles call for. The last test passes null
 * operands to pin down what leaving each out means.
 */
#include <QtTest>
#include "TestMain.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ImageSurface.h"
#include "TransformGeometry.h"

namespace tst_transformgeometry {

using Quad = QList<QPointF>;

class TestTransformGeometry : public QObject
{
    Q_OBJECT

private slots:
    void rotatedRectCorners_data();
    void rotatedRectCorners();
    void rotationKeepsShape();
    void compositeTransformed_data();
    void compositeTransformed();
    void compositeTransformedWithoutOperands();
};

// Corners are listed as top left, top right, bottom right, bottom left of the unturned rectangle
// and keep that order when turned, so the right points in another order still fail.
void TestTransformGeometry::rotatedRectCorners_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Quad>("expected");

    const float pi = 3.14159265f;
    // A QRect made from two points includes both: r(2, 3, 5, 4) is 4 wide and 2 high, so its outer
    // edges lie at x = 6 and y = 5.
    auto r = [](int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); };

    QTest::newRow("unturned: right and bottom exclusive") << r(2, 3, 5, 4) << 0.0f
        << Quad{{2, 3}, {6, 3}, {6, 5}, {2, 5}};
    // Positive angles turn x toward y: clockwise on screen.
    QTest::newRow("quarter turn about (2, 1)") << r(0, 0, 3, 1) << pi / 2
        << Quad{{3, -1}, {3, 3}, {1, 3}, {1, -1}};
    QTest::newRow("half turn swaps opposite corners") << r(-4, -2, 3, 1) << pi
        << Quad{{4, 2}, {-4, 2}, {-4, -2}, {4, -2}};
    // The centre is (1.5, 0.5). Corner (0, 0) lies (-1.5, -0.5) from it, which a quarter turn back
    // makes (-0.5, 1.5), giving (1, 2).
    QTest::newRow("odd-sized centre is fractional") << r(0, 0, 2, 0) << -pi / 2
        << Quad{{1, 2}, {1, -1}, {2, -1}, {2, 2}};
    QTest::newRow("non-finite angle is no turn") << r(0, 0, 0, 0) << std::numeric_limits<float>::quiet_NaN()
        << Quad{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The right edge, INT_MAX + 1, does not fit an int, so it must not be formed in int
    // arithmetic; the expected values are doubles for the same reason.
    QTest::newRow("edge of the int range") << r(INT_MAX - 1, 0, INT_MAX, 0) << 0.0f
        << Quad{{INT_MAX - 1.0, 0}, {INT_MAX + 1.0, 0}, {INT_MAX + 1.0, 1}, {INT_MAX - 1.0, 1}};
}

void TestTransformGeometry::rotatedRectCorners()
{
    QFETCH(QRect, rect);
    QFETCH(float, angle);
    QFETCH(Quad, expected);

    // The call below needs its leading ::, since inside this class the bare name finds the test
    // slot, which takes no arguments.
    float quad[4][2];
    ::rotatedRectCorners(rect, angle, quad);
    for (int i = 0; i < 4; ++i) {
        // Floats just below 2^31 are 128 apart, so INT_MAX - 1 is stored as 2147483648. Scaling
        // the tolerance by x allows for that, while small coordinates keep 1e-5. Expected y values
        // are small in every row, so their bound stays fixed.
        const double tolerance = 1e-5 * std::max(1.0, std::abs(expected[i].x()));
        QVERIFY2(std::abs(quad[i][0] - expected[i].x()) <= tolerance && std::abs(quad[i][1] - expected[i].y()) <= 1e-5,
                 qPrintable(QString("corner %1: (%2, %3)").arg(i).arg(quad[i][0]).arg(quad[i][1])));
    }
}

void TestTransformGeometry::rotationKeepsShape()
{
    const QRect rect(QPoint(10, 20), QPoint(409, 319)); // 400 x 300
    // 10 radians is more than a full turn. atan2 answers between -pi and pi, about -2.57 here, and
    // the remainder in the last check removes the two full turns between that and 10.
    for (float angle : {0.1f, -0.7f, 2.5f, 10.0f}) {
        float quad[4][2];
        ::rotatedRectCorners(rect, angle, quad);
        // Corners 0 and 2 are opposite, so their midpoint is the centre of the turn, which must
        // not move: (10 + 410) / 2 = 210 and (20 + 320) / 2 = 170.
        const float mx = (quad[0][0] + quad[2][0]) / 2;
        const float my = (quad[0][1] + quad[2][1]) / 2;
        QVERIFY(std::abs(mx - 210.0f) < 1e-3f && std::abs(my - 170.0f) < 1e-3f);
        const float top = std::hypot(quad[1][0] - quad[0][0], quad[1][1] - quad[0][1]);
        const float side = std::hypot(quad[2][0] - quad[1][0], quad[2][1] - quad[1][1]);
        QVERIFY(std::abs(top - 400.0f) < 1e-2f && std::abs(side - 300.0f) < 1e-2f);
        // The direction of the top edge is the angle itself.
        QVERIFY(std::abs(std::remainder(std::atan2(quad[1][1] - quad[0][1], quad[1][0] - quad[0][0]) - angle, 2 * 3.14159265f)) < 1e-4f);
    }
}

namespace {

const unsigned int Red = 0xffff0000u;
const unsigned int Blue = 0xff0000ffu;
const unsigned int White = 0xffffffffu;
const unsigned int Black = 0xff000000u;
// Differs from every colour the function is expected to write, so a pixel still holding it was
// left untouched.
const unsigned int Sentinel = 0x12345678u;

// A 12 x 8 image whose red layer has its pixels (2..4, 2..3) selected and
// lifted (shown blue to tell them apart) and moved by (5, 3).
struct TransformScene
{
    // Members are initialised in the order they are declared, and the surfaces below are built
    // from these rectangles, so the rectangles must stay first.
    const QRect image{0, 0, 12, 8};
    const QRect source{2, 2, 3, 2};
    const QRect target{7, 5, 3, 2};
    ImageSurfaceBase layer{image};
    ImageSurfaceBase selection{image};
    // This surface and the next span only the source rectangle, so the function is also tested
    // with operands smaller than the area it composites.
    ImageSurfaceBase saved{source};
    ImageSurfaceBase floating{source};
    ImageSurfaceBase scratch{image};
    ImageSurfaceBase maskScratch{image};
    ImageSurfaceBase dst{image};
    float quad[4][2];

    TransformScene()
    {
        layer.fill(Red);
        selection.setDefaultPixel(Black);
        selection.fill(Black);
        selection.fillRect(White, StepRect(source));
        saved.fill(White);
        floating.fill(Blue);
        scratch.fill(Sentinel);
        maskScratch.fill(Sentinel);
        dst.fill(Sentinel);
        // right() and bottom() are the last pixels inside, hence the + 1: the target's columns
        // 7..9 and rows 5..6 become (7, 5), (10, 5), (10, 7), (7, 7), in the corner order of
        // rotatedRectCorners.
        const float x0 = target.left(), y0 = target.top();
        const float x1 = target.right() + 1, y1 = target.bottom() + 1;
        const float q[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        std::memcpy(quad, q, sizeof quad);
    }
};

} // namespace

void TestTransformGeometry::compositeTransformed_data()
{
    QTest::addColumn<bool>("wholeLayer");
    QTest::addColumn<bool>("inPlace"); // as the transform command: layer and mask are also the outputs
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("blocks");   // the rectangle cut into blocks x blocks jobs, as the compositor does

    QTest::newRow("selection") << false << false << 1 << 1;
    QTest::newRow("selection in place") << false << true << 1 << 1;
    QTest::newRow("selection in blocks") << false << false << 1 << 2;
    QTest::newRow("selection stepped") << false << false << 2 << 1;
    QTest::newRow("selection stepped in blocks") << false << false << 2 << 2;
    // Whole-layer rows must not be in place: the check expects an untouched mask to hold Sentinel,
    // which is true of maskScratch but not of the selection.
    QTest::newRow("whole layer") << true << false << 1 << 1;
    QTest::newRow("whole layer in blocks") << true << false << 1 << 2;
}

void TestTransformGeometry::compositeTransformed()
{
    QFETCH(bool, wholeLayer);
    QFETCH(bool, inPlace);
    QFETCH(int, step);
    QFETCH(int, blocks);

    TransformScene s;
    ImageSurfaceBase *dst = inPlace ? &s.layer : &s.dst;
    ImageSurfaceBase *maskOut = inPlace ? &s.selection : &s.maskScratch;
    // In place, the mask that says what to cut is the one being rewritten, so the cut must not
    // depend on values already replaced.
    const ImageSurfaceBase *savedMask = inPlace ? &s.selection : &s.saved;
    if (wholeLayer)
        s.floating.fill(Blue);

    // The divisions must be exact or a strip at the right and bottom is never composited. Two
    // blocks give 6 x 4 jobs, whose even origins also keep step 2 on the same sample grid.
    const int bw = s.image.width() / blocks;
    const int bh = s.image.height() / blocks;
    for (int by = 0; by < blocks; ++by)
        for (int bx = 0; bx < blocks; ++bx)
            ::compositeTransformed(dst, &s.layer, &s.floating, &s.scratch, maskOut, savedMask, s.quad, wholeLayer,
                                   StepRect(QRect(bx * bw, by * bh, bw, bh), step));

    for (int y = 0; y < s.image.height(); ++y) {
        for (int x = 0; x < s.image.width(); ++x) {
            const QString where = QString("(%1, %2)").arg(x).arg(y);
            if (x % step == 0 && y % step == 0) {
                unsigned int want = wholeLayer ? 0u : Red;
                if (s.target.contains(x, y))
                    want = Blue;
                else if (!wholeLayer && s.source.contains(x, y))
                    want = Red & 0x00ffffffu; // cut out: colour kept, alpha 0
                QVERIFY2(dst->pixelAt(x, y) == want, qPrintable(where + " " + QString::number(dst->pixelAt(x, y), 16)));
            }
            // The new selection fills whole cells from their sampled pixel.
            // Whole-layer transforms leave the selection alone.
            const bool selected = s.target.contains(x - x % step, y - y % step);
            // At step 2 the only sample inside the target is (8, 6). Its cell makes (9, 7)
            // selected although that lies outside the target, while (7, 5) belongs to the cell of
            // (6, 4) and stays black.
            const unsigned int mask = wholeLayer ? Sentinel : selected ? White : Black;
            QVERIFY2(maskOut->pixelAt(x, y) == mask, qPrintable(where));
        }
    }
}

void TestTransformGeometry::compositeTransformedWithoutOperands()
{
    TransformScene s;
    // Nothing to draw into: nothing happens.
    ::compositeTransformed(nullptr, &s.layer, &s.floating, &s.scratch, &s.maskScratch, &s.saved, s.quad, false, StepRect(s.image));
    ::compositeTransformed(&s.dst, &s.layer, &s.floating, nullptr, &s.maskScratch, &s.saved, s.quad, false, StepRect(s.image));
    // Checked after both calls, so a write by either one shows.
    QCOMPARE(s.dst.pixelAt(0, 0), Sentinel);
    QCOMPARE(s.maskScratch.pixelAt(0, 0), Sentinel);

    // No saved mask: nothing is cut; no lifted pixels: nothing lands, nothing is selected.
    ::compositeTransformed(&s.dst, &s.layer, nullptr, &s.scratch, &s.maskScratch, nullptr, s.quad, false, StepRect(s.image));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            QCOMPARE(s.dst.pixelAt(x, y), Red);
            QCOMPARE(s.maskScratch.pixelAt(x, y), Black);
        }

    // No layer: the vacated layer reads as transparent.
    ::compositeTransformed(&s.dst, nullptr, &s.floating, &s.scratch, nullptr, &s.saved, s.quad, false, StepRect(s.image));
    // The call before left this pixel red, so 0 proves it was written again; (8, 6) lies inside
    // the target.
    QCOMPARE(s.dst.pixelAt(0, 0), 0u);
    QCOMPARE(s.dst.pixelAt(8, 6), Blue);
}

QTEST_GUILESS_MAIN(TestTransformGeometry)

} // namespace tst_transformgeometry

#include "tst_transformgeometry.moc"
