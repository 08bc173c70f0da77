/*
 * Checks the drawing of a source surface into an arbitrary quadrilateral, from the matrix up to
 * whole images. quadTransform gives the map from destination points back to source points, and
 * warpQuad is tested as the step that samples the source and composites the result over the
 * destination. Small cases have pixels worked out by hand; larger ones compare strips with a whole
 * pass, stepped with single pixels, wide vector lanes with narrow ones, and results with stored
 * hashes. Quads list their corners in source order: left top, right top, right bottom, left
 * bottom. The wide-lane switch is shared state, so the tests that change it turn it on again at
 * their end.
 */
#include <QtTest>
#include "TestMain.h"

#include <QPolygonF>
#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <vector>

#include "BlendModes.h"
#include "ImageSurface.h"
#include "SurfacePatterns.h"
#include "QuadWarp.h"

namespace tst_quadwarp {

using Quad = QVector<QPointF>;

namespace {

// Converts a quad to the float array that quadTransform, quadBounds and warpQuad take, x before y.
// Four points are read without a check, so the quad must have them. A temporary may be passed as
// Corners(quad).c, since it lives until the call has returned.
struct Corners
{
    float c[4][2];
    explicit Corners(const Quad &q)
    {
        for (int k = 0; k < 4; ++k) {
            c[k][0] = float(q[k].x());
            c[k][1] = float(q[k].y());
        }
    }
};

// The corners of a pixel rectangle: (left, top), (right + 1, top),
// (right + 1, bottom + 1), (left, bottom + 1).
Quad cornersOf(const QRect &r)
{
    // QRect::right() and bottom() name the last pixel, hence the + 1 to reach the outer edge.
    // QRect(-3, 5, 10, 6) has right 6 and bottom 10, which gives (-3, 5), (7, 5), (7, 11) and (-3,
    // 11).
    return {QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.top()),
            QPointF(r.right() + 1, r.bottom() + 1), QPointF(r.left(), r.bottom() + 1)};
}

QPointF mapThrough(const QuadTransform &m, const QPointF &p)
{
    // The matrix is stored so that elements 0 to 2 multiply x, 3 to 5 multiply y and 6 to 8 are
    // the constants. Dividing by w makes the map projective; with elements 2 and 5 zero, w is
    // constant and the map is affine.
    const double w = m[2] * p.x() + m[5] * p.y() + m[8];
    return QPointF((m[0] * p.x() + m[3] * p.y() + m[6]) / w, (m[1] * p.x() + m[4] * p.y() + m[7]) / w);
}

void fillOpaqueNoise(ImageSurfaceBase &s, quint32 seed)
{
    QRandomGenerator rng(seed);
    // Full alpha makes a pixel that is moved whole replace what lies under it, so results can be
    // compared without any blending.
    for (qsizetype i = 0, n = qsizetype(s.width()) * s.height(); i < n; ++i)
        s.pixels()[i] = rng.generate() | 0xff000000u;
}

// Background for the destinations. Its alpha is 0x12, so no pixel of the opaque noise can be equal
// to it.
constexpr unsigned int untouched = 0x12345678u;

} // namespace

class TestQuadWarp : public QObject
{
    Q_OBJECT

private slots:
    void transform_data();
    void transform();
    void bounds();
    void copiesUnderIdentity();
    void halfPixelEdges();
    void negativeOriginNeighbours();
    void compositesOverDestination_data();
    void compositesOverDestination();
    void wholePixelTurnsAreExact_data();
    void wholePixelTurnsAreExact();
    void stripsAndStepsAgree();
    void foldedQuadDrawsOneSide();
    void hostileQuadsAreHarmless_data();
    void hostileQuadsAreHarmless();
    void outputsAreStable_data();
    void outputsAreStable();
    void wideLanesAgree();
};

void TestQuadWarp::transform_data()
{
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QString>("kind");
    // Neither edge starts at zero, so a transform that forgot the source's position would miss the
    // corners.
    const QRect src(-3, 5, 10, 6);
    QTest::newRow("own corners") << cornersOf(src) << src << "identity";
    // The exact fourth corner would be (0, 0) + (13, 12) - (10, 2) = (3, 10). Being off by 0.001
    // must still count as affine.
    QTest::newRow("parallelogram") << Quad{{0, 0}, {10, 2}, {13, 12}, {3, 10.001}} << src << "affine";
    QTest::newRow("perspective") << Quad{{1, 2}, {40, -3}, {35, 30}, {-2, 22}} << src << "projective";
    QTest::newRow("mirrored perspective") << Quad{{40, -3}, {1, 2}, {-2, 22}, {35, 30}} << src << "projective";
    // Corners 1, 2 and 3 share x = 10, so no invertible map exists and the identity is returned
    // instead.
    QTest::newRow("three corners collinear") << Quad{{0, 0}, {10, 0}, {10, 10}, {10, 20}} << src << "identity";
    QTest::newRow("empty source") << Quad{{1, 2}, {40, -3}, {35, 30}, {-2, 22}} << QRect(0, 0, 0, 5) << "identity";
    QTest::newRow("collapsed to a point") << Quad{{3, 3}, {3, 3}, {3, 3}, {3, 3}} << src << "identity";
}

void TestQuadWarp::transform()
{
    QFETCH(Quad, quad);
    QFETCH(QRect, source);
    QFETCH(QString, kind);
    const Corners q(quad);
    const QuadTransform m = quadTransform(q.c, source);
    if (kind == "identity") {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m, (QuadTransform{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        return;
    }
    if (kind == "affine") {
        // Exactly zero, not just small: elements 2 and 5 are what would make w vary across the
        // quad.
        QCOMPARE(m[2], 0.0f);
        QCOMPARE(m[5], 0.0f);
    }
    // Each corner of the quad goes back to its corner of the source.
    const Quad expected = cornersOf(source);
    // The matrix runs from the quad to the source, the direction needed to look up a source point
    // for each destination pixel. The tolerance leaves room for float rounding and for the 0.001
    // in the parallelogram row.
    for (int k = 0; k < 4; ++k) {
        const QPointF p = mapThrough(m, quad[k]);
        QVERIFY2(std::fabs(p.x() - expected[k].x()) < 2e-3 && std::fabs(p.y() - expected[k].y()) < 2e-3,
                 qPrintable(QString("corner %1 maps to (%2, %3)").arg(k).arg(p.x()).arg(p.y())));
    }
}

void TestQuadWarp::bounds()
{
    const Corners q(Quad{{1.5, 2}, {40, -3.25}, {35, 30}, {-2, 22}});
    // The extremes come from different corners: x runs from -2 to 40, y from -3.25 to 30, which
    // gives a size of 42 x 33.25.
    QCOMPARE(quadBounds(q.c), QRectF(-2, -3.25, 42, 33.25));
}

void TestQuadWarp::copiesUnderIdentity()
{
    ImageSurfaceBase src(QRect(-5, -3, 7, 6));
    fillOpaqueNoise(src, 1);
    ImageSurfaceBase dst(QRect(-10, -10, 20, 20));
    dst.fill(untouched);
    // The quad is the source's own outline, so each pixel centre falls on a pixel centre and must
    // be copied unchanged. The destination is larger on all sides to show that nothing is written
    // around the copy.
    warpQuad(&dst, &src, Corners(cornersOf(src.bounds())).c, StepRect(dst.bounds()));
    for (int y = -10; y < 10; ++y) {
        for (int x = -10; x < 10; ++x) {
            const unsigned int want = src.bounds().contains(x, y) ? src.pixelAt(x, y) : untouched;
            QCOMPARE(dst.pixelAt(x, y), want);
        }
    }
}

// Moved right by half a pixel, the edge columns take half the edge pixels'
// weight and the transparent rest: alpha 32768 x 255 / 65536 = 127.
void TestQuadWarp::halfPixelEdges()
{
    ImageSurfaceBase src(4, 3);
    src.fill(0xffff0000u);
    ImageSurfaceBase dst(8, 4);
    Quad quad = cornersOf(src.bounds());
    for (QPointF &p : quad)
        p.rx() += 0.5;
    warpQuad(&dst, &src, Corners(quad).c, StepRect(dst.bounds()));
    // Destination column 0 has its centre at 0.5, which goes back to source x = 0, the border
    // between the first pixel and the transparent outside. Columns 1 to 3 fall between two equal
    // pixels and stay opaque. The red stays at 0xff where the alpha halves, so outside taps do not
    // darken the colour.
    for (int y = 0; y < 3; ++y) {
        QCOMPARE(dst.pixelAt(0, y), 0x7fff0000u);
        for (int x = 1; x < 4; ++x)
            QCOMPARE(dst.pixelAt(x, y), 0xffff0000u);
        QCOMPARE(dst.pixelAt(4, y), 0x7fff0000u);
        QCOMPARE(dst.pixelAt(5, y), 0u);
    }
    // The quad was not moved vertically, so it ends exactly at y = 3 and row 3 gets no weight.
    QCOMPARE(dst.pixelAt(1, 3), 0u);
}

void TestQuadWarp::negativeOriginNeighbours()
{
    ImageSurfaceBase src(QRect(-1, 0, 2, 1));
    *src.pixelPtr(-1, 0) = 0xffff0000u;
    *src.pixelPtr(0, 0) = 0xff0000ffu;
    ImageSurfaceBase dst(QRect(-2, 0, 4, 1));
    Quad quad = cornersOf(src.bounds());
    for (QPointF &p : quad)
        p.rx() += 0.5;
    warpQuad(&dst, &src, Corners(quad).c, StepRect(dst.bounds()));
    // The centre 0.5 goes back to source x = 0, halfway between pixels -1 and 0. Each gives 255 /
    // 2, cut to 0x7f. In pixel-centred terms the position is -0.5, which must round down to -1;
    // truncation toward zero would pick pixel 0 as the left neighbour.
    QCOMPARE(dst.pixelAt(0, 0), 0xff7f007fu);
}

void TestQuadWarp::compositesOverDestination_data()
{
    QTest::addColumn<unsigned int>("source");
    QTest::addColumn<unsigned int>("under");
    QTest::addColumn<unsigned int>("result");
    QTest::newRow("opaque replaces opaque") << 0xff102030u << 0xffa0b0c0u << 0xff102030u;
    // Alpha 0x80 is 128 / 255: red becomes 128 = 0x80 and blue 255 - 128 = 127 = 0x7f.
    QTest::newRow("half red over opaque blue") << 0x80ff0000u << 0xff0000ffu << 0xff80007fu;
    QTest::newRow("half red over nothing") << 0x80ff0000u << 0x00000000u << 0x80ff0000u;
    // The source is white under zero alpha, so any use of its colour would change the result.
    QTest::newRow("transparent leaves the pixel") << 0x00ffffffu << 0x40102030u << 0x40102030u;
}

void TestQuadWarp::compositesOverDestination()
{
    QFETCH(unsigned int, source);
    QFETCH(unsigned int, under);
    QFETCH(unsigned int, result);
    ImageSurfaceBase src(2, 2);
    src.fill(source);
    ImageSurfaceBase dst(2, 2);
    dst.fill(under);
    warpQuad(&dst, &src, Corners(cornersOf(src.bounds())).c, StepRect(dst.bounds()));
    QCOMPARE(dst.pixelAt(1, 1), result);
}

void TestQuadWarp::wholePixelTurnsAreExact_data()
{
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<QString>("turn");
    // The selection (2, 1)-(6, 3): L 2, T 1, R 7, B 4, turned about the
    // whole-pixel middle (4, 2) as the rotate and flip commands do.
    QTest::newRow("flip horizontally") << Quad{{7, 1}, {2, 1}, {2, 4}, {7, 4}} << "flipX";
    QTest::newRow("flip vertically") << Quad{{2, 4}, {7, 4}, {7, 1}, {2, 1}} << "flipY";
    QTest::newRow("half turn") << Quad{{7, 4}, {2, 4}, {2, 1}, {7, 1}} << "half";
    // The 5 x 3 selection becomes 3 x 5, covering columns 2 to 4 and rows 0 to 4.
    QTest::newRow("quarter turn clockwise") << Quad{{5, 0}, {5, 5}, {2, 5}, {2, 0}} << "quarter";
}

// Mirrored quads have a negative denominator everywhere; flips and quarter
// turns must still move every pixel, whole, onto one destination pixel.
void TestQuadWarp::wholePixelTurnsAreExact()
{
    QFETCH(Quad, quad);
    QFETCH(QString, turn);
    ImageSurfaceBase src(QRect(2, 1, 5, 3));
    fillOpaqueNoise(src, 5);
    ImageSurfaceBase dst(QRect(-2, -2, 14, 12));
    dst.fill(untouched);
    warpQuad(&dst, &src, Corners(quad).c, StepRect(dst.bounds()));

    ImageSurfaceBase expected(QRect(-2, -2, 14, 12));
    expected.fill(untouched);
    for (int y = 1; y <= 3; ++y) {
        for (int x = 2; x <= 6; ++x) {
            // These formulas move pixel indices, not edges. Columns 2 to 6 mirror as 8 - x, rows 1
            // to 3 as 4 - y. For the quarter turn, pixel (2, 1) goes to (4, 0) and (6, 3) to (2,
            // 4).
            QPoint to;
            if (turn == "flipX")
                to = QPoint(8 - x, y);
            else if (turn == "flipY")
                to = QPoint(x, 4 - y);
            else if (turn == "half")
                to = QPoint(8 - x, 4 - y);
            else
                to = QPoint(5 - y, x - 2);
            *expected.pixelPtr(to.x(), to.y()) = src.pixelAt(x, y);
        }
    }
    // The whole destination is compared, so a stray write beside the turned pixels fails as well.
    for (int y = -2; y < 10; ++y)
        for (int x = -2; x < 12; ++x)
            QVERIFY2(dst.pixelAt(x, y) == expected.pixelAt(x, y), qPrintable(QString("at (%1, %2)").arg(x).arg(y)));
}

void TestQuadWarp::stripsAndStepsAgree()
{
    ImageSurfaceBase src(QRect(3, -2, 31, 23));
    QRandomGenerator rng(11);
    for (qsizetype i = 0; i < 31 * 23; ++i)
        src.pixels()[i] = rng.generate();
    const Corners q(Quad{{1.3, 2.7}, {40.2, -3.1}, {35.6, 30.9}, {-2.4, 22.2}});

    ImageSurfaceBase whole(QRect(-4, -4, 48, 40));
    whole.fill(0x80406080u);
    warpQuad(&whole, &src, q.c, StepRect(whole.bounds()));

    ImageSurfaceBase strips(QRect(-4, -4, 48, 40));
    strips.fill(0x80406080u);
    // The strips do not overlap, since a second pass over a partly transparent pixel would
    // composite it twice. They start at -4, 3, 10, 17, 24 and 31; the last reaches row 37 though
    // the surface ends at 35, so clipping is covered too.
    for (int y = -4; y < 36; y += 7)
        warpQuad(&strips, &src, q.c, StepRect(-4, y, 43, y + 6));
    QVERIFY(std::equal(whole.constPixels(), whole.constPixels() + 48 * 40, strips.constPixels()));

    ImageSurfaceBase stepped(QRect(-4, -4, 48, 40));
    stepped.fill(untouched);
    warpQuad(&stepped, &src, q.c, StepRect(-4, -4, 43, 35, 4));
    int drawn = 0;
    for (int y = -4; y < 36; ++y) {
        for (int x = -4; x < 44; ++x) {
            // The rectangle starts at -4 with step 4, so the visited pixels are the multiples of
            // 4. The test holds for negative coordinates because the remainder of -4 by 4 is 0.
            const bool onGrid = x % 4 == 0 && y % 4 == 0;
            const unsigned int p = stepped.pixelAt(x, y);
            if (!onGrid) {
                QCOMPARE(p, untouched);
            } else if (p != untouched) {
                ++drawn;
                // The same arithmetic at the same point; only the base differs.
                ImageSurfaceBase one(QRect(x, y, 1, 1));
                // The source has partly transparent pixels, so the background must match that of
                // the stepped surface for the blends to agree.
                one.fill(untouched);
                warpQuad(&one, &src, q.c, StepRect(one.bounds()));
                QCOMPARE(p, one.pixelAt(x, y));
            }
        }
    }
    // Keeps the loop from passing on an empty drawing. The grid has 12 x 10 = 120 points, of which
    // the quad covers a part.
    QVERIFY(drawn > 30);
}

// A quad with a corner pulled in past the diagonal is no projective image of
// a rectangle: part of the map passes through infinity and comes back as a
// huge mirrored copy. Only the side of the horizon that holds the quad's
// centre is drawn; here that is a small patch at corner 0.
void TestQuadWarp::foldedQuadDrawsOneSide()
{
    ImageSurfaceBase src(20, 20);
    src.fill(0xff00ff00u);
    ImageSurfaceBase dst(34, 34);
    dst.fill(untouched);
    // Corner 2 at (14, 14) lies just inside the line from (30, 0) to (0, 30), whose middle is (15,
    // 15).
    const Corners q(Quad{{0, 0}, {30, 0}, {14, 14}, {0, 30}});
    warpQuad(&dst, &src, q.c, StepRect(dst.bounds()));
    QVERIFY(dst.pixelAt(1, 1) != untouched);
    // This point and the next also map back into the source, (28, 28) to about (2.4, 2.4), but
    // with w of the opposite sign to that at the quad's centre. Testing source coordinates alone
    // would draw them.
    QCOMPARE(dst.pixelAt(28, 28), untouched);
    QCOMPARE(dst.pixelAt(20, 29), untouched);
}

void TestQuadWarp::hostileQuadsAreHarmless_data()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<bool>("drawsNothing");
    QTest::newRow("point") << Quad{{5, 5}, {5, 5}, {5, 5}, {5, 5}} << true;
    QTest::newRow("diagonal line") << Quad{{0, 0}, {10, 10}, {20, 20}, {10, 10}} << true;
    QTest::newRow("three corners collinear") << Quad{{0, 0}, {10, 0}, {10, 10}, {10, 20}} << true;
    QTest::newRow("NaN corner") << Quad{{0, 0}, {nan, 0}, {20, 20}, {0, 20}} << true;
    QTest::newRow("infinite corner") << Quad{{0, 0}, {inf, 0}, {20, 20}, {0, 20}} << true;
    // The coordinates are finite but far outside the destination, so clipping has to happen before
    // they are turned into integers.
    QTest::newRow("far away") << Quad{{1e30f, 1e30f}, {2e30f, 1e30f}, {2e30f, 2e30f}, {1e30f, 2e30f}} << true;
    // This quad covers the whole destination, so drawing is allowed. For the rows marked false,
    // only a normal return is checked.
    QTest::newRow("huge span") << Quad{{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}} << false;
    QTest::newRow("bow tie") << Quad{{0, 0}, {20, 0}, {0, 20}, {20, 20}} << false;
    QTest::newRow("near horizon") << Quad{{0, 0}, {20, 0}, {20.0001f, 20}, {-0.0001f, 20}} << false;
}

void TestQuadWarp::hostileQuadsAreHarmless()
{
    QFETCH(Quad, quad);
    QFETCH(bool, drawsNothing);
    ImageSurfaceBase src(QRect(-3, -3, 9, 7));
    fillOpaqueNoise(src, 3);
    ImageSurfaceBase dst(QRect(-8, -8, 40, 40));
    dst.fill(untouched);
    // About two million pixels each way, against a 40 x 40 destination: the rectangle has to be
    // clipped to the surface before any pixel is addressed.
    warpQuad(&dst, &src, Corners(quad).c, StepRect(-1000000, -1000000, 1000000, 1000000));
    if (drawsNothing) {
        for (qsizetype i = 0; i < 40 * 40; ++i)
            QCOMPARE(dst.constPixels()[i], untouched);
    }
}

namespace {

// Noise with plenty of transparent, opaque and part-covered pixels, so that
// every branch of the tap blend and of the compositing over the destination
// is taken.
void fillMixedNoise(ImageSurfaceBase &s, quint32 seed)
{
    QRandomGenerator rng(seed);
    for (qsizetype i = 0, n = qsizetype(s.width()) * s.height(); i < n; ++i) {
        unsigned int v = rng.generate();
        switch (v % 4) {
        // Only the alpha is cleared. The colour bits stay, so a blend that lets the colour of
        // transparent pixels through changes the result.
        case 0: v &= 0x00ffffffu; break;
        case 1: v |= 0xff000000u; break;
        default: break;
        }
        s.pixels()[i] = v;
    }
}

} // namespace

void TestQuadWarp::outputsAreStable_data()
{
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("opaque");
    QTest::addColumn<quint64>("hash");
    // An exact parallelogram, since 14.3 + 78.1 - 93.9 = -1.5 and -6.2 + 70.3 - 9.7 = 54.4; its
    // map is affine. The perspective quad below does not close this way.
    const Quad turned{{14.3, -6.2}, {93.9, 9.7}, {78.1, 70.3}, {-1.5, 54.4}};
    const Quad perspective{{3.2, 1.7}, {88.4, -4.1}, {101.6, 77.9}, {-6.3, 60.2}};
    // Reaches past the destination on all four sides, so each row is drawn from its first to its
    // last pixel.
    const Quad enlarged{{-20.25, -11.5}, {130.5, -11.5}, {130.5, 96.75}, {-20.25, 96.75}};
    // The turned quad with its left and right corners exchanged, which reverses the orientation.
    const Quad mirrored{{93.9, 9.7}, {14.3, -6.2}, {-1.5, 54.4}, {78.1, 70.3}};
    QTest::newRow("turned") << turned << 1 << false << Q_UINT64_C(0x95912ce701f0ef40);
    QTest::newRow("turned, opaque") << turned << 1 << true << Q_UINT64_C(0x793233d8dc0ec8a5);
    QTest::newRow("turned, step 2") << turned << 2 << false << Q_UINT64_C(0x676885b1f1e9499c);
    QTest::newRow("turned, step 3, opaque") << turned << 3 << true << Q_UINT64_C(0x1180d30f8c4ddd36);
    QTest::newRow("perspective") << perspective << 1 << false << Q_UINT64_C(0xed83827be7932ff9);
    QTest::newRow("perspective, step 2, opaque") << perspective << 2 << true << Q_UINT64_C(0x33ebffd65cb28009);
    QTest::newRow("enlarged past the destination") << enlarged << 1 << false << Q_UINT64_C(0xe068cab9a7a2742c);
    QTest::newRow("mirrored, step 4") << mirrored << 4 << false << Q_UINT64_C(0x10443b04dcf5b613);
}

// Exactly the pixels the warp has always produced over a part-covered
// destination: any change of vectorisation or evaluation order must keep
// them, whatever the step and wherever the taps reach past the source. Both
// with and without the wide lanes.
void TestQuadWarp::outputsAreStable()
{
    QFETCH(Quad, quad);
    QFETCH(int, step);
    QFETCH(bool, opaque);
    QFETCH(quint64, hash);
    ImageSurfaceBase src(QRect(-7, 4, 61, 43));
    fillMixedNoise(src, 17);
    if (opaque) {
        for (qsizetype i = 0; i < 61 * 43; ++i)
            src.pixels()[i] |= 0xff000000u;
    }
    for (const bool wide : {false, true}) {
        setBlendWideVectors(wide);
        // Made afresh for each pass, because the warp composites over it and both passes must
        // begin with the same pixels.
        ImageSurfaceBase dst(QRect(-9, -8, 117, 93));
        fillMixedNoise(dst, 23);
        warpQuad(&dst, &src, Corners(quad).c, StepRect(-9, -8, 107, 84, step));
        QCOMPARE(pixelHash(dst), hash);
    }
    // The setting outlasts the test, so the wide lanes are switched on again for whatever runs
    // next.
    setBlendWideVectors(true);
}

// Random quads, steps and coverage: the wide lanes write exactly the pixels
// the one-at-a-time path does.
void TestQuadWarp::wideLanesAgree()
{
    // A fixed seed makes the trial number in a failure message enough to find the same quad again.
    QRandomGenerator rng(2024);
    ImageSurfaceBase src(QRect(3, -5, 73, 51));
    fillMixedNoise(src, 31);
    for (int trial = 0; trial < 200; ++trial) {
        Quad quad;
        const double scale = 0.25 + rng.bounded(3.0);
        const double angle = rng.bounded(6.3);
        const double cx = rng.bounded(120.0) - 10.0;
        const double cy = rng.bounded(90.0) - 10.0;
        for (int k = 0; k < 4; ++k) {
            // The corner order is that of cornersOf: left top, right top, right bottom, left
            // bottom, here around the middle of a 73 x 51 source.
            const double u = (k == 1 || k == 2) ? 36.5 : -36.5;
            const double v = k >= 2 ? 25.5 : -25.5;
            // Each corner strays a little, for perspective.
            const double x = u * scale + rng.bounded(8.0) - 4.0;
            const double y = v * scale + rng.bounded(8.0) - 4.0;
            quad.append(QPointF(cx + x * std::cos(angle) - y * std::sin(angle),
                                cy + x * std::sin(angle) + y * std::cos(angle)));
        }
        // Exchanging only two neighbouring corners crosses the quad's sides, so 40 of the 200
        // trials are bow ties.
        if (trial % 5 == 0)
            std::swap(quad[0], quad[1]);
        const int step = 1 + int(rng.bounded(3));
        // The left edge varies from -6 to -3 while the right stays at 121. Rows thus have
        // different lengths, which leaves varying remainders after the last full vector.
        const StepRect rect(-6 + int(rng.bounded(4)), -4, 121, 93, step);
        ImageSurfaceBase narrow(QRect(-6, -4, 128, 98));
        fillMixedNoise(narrow, quint32(trial));
        ImageSurfaceBase wide(QRect(-6, -4, 128, 98));
        // Both runs need the same background, since the results are composited over it.
        std::copy(narrow.constPixels(), narrow.constPixels() + 128 * 98, wide.pixels());
        setBlendWideVectors(false);
        warpQuad(&narrow, &src, Corners(quad).c, rect);
        setBlendWideVectors(true);
        warpQuad(&wide, &src, Corners(quad).c, rect);
        for (qsizetype i = 0; i < 128 * 98; ++i) {
            if (wide.constPixels()[i] != narrow.constPixels()[i])
                QFAIL(qPrintable(QString("trial %1, pixel %2: %3, expected %4")
                                     .arg(trial).arg(i).arg(wide.constPixels()[i], 8, 16)
                                     .arg(narrow.constPixels()[i], 8, 16)));
        }
    }
}

QTEST_GUILESS_MAIN(TestQuadWarp)

} // namespace tst_quadwarp

#include "tst_quadwarp.moc"
