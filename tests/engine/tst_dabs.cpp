/*
 * Checks how single brush dabs, round or from an image tip, are composited onto surfaces whose
 * 16-bit channels are split over a high and a low 8-bit plane. Each test builds a Dab, draws it
 * through renderDab with a clip, and reads the joined channels back or compares whole surfaces.
 * Expected results come from fixed values, plain scalar reference functions, a second drawing done
 * another way, or pinned checksums. Tests that choose a vector path through the global switch
 * setDabWideVectors turn it back on before they compare.
 */
#include <QtTest>
#include "TestMain.h"

#include <QImage>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "Dab.h"
#include "DabRenderer.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"

namespace tst_dabs {

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One pixel with its two planes joined, each channel in the range 0 to 65535.
struct Pixel16
{
    int a, r, g, b;
};

// The surface itself is the high plane and lowPlane() the other half. Each channel takes its high
// byte from one and its low byte from the other, so alpha bytes 0x12 and 0x9a read as 0x129a.
// Coordinates are image coordinates and include the surface's origin.
Pixel16 at(const Paint16Surface &s, int x, int y)
{
    const unsigned int h = s.pixelAt(x, y);
    const unsigned int l = s.lowPlane()->pixelAt(x, y);
    auto c = [&](int shift) { return int(((h >> shift) & 0xff) << 8 | ((l >> shift) & 0xff)); };
    return Pixel16{c(24), c(16), c(8), c(0)};
}

// A tip whose every pixel has the given low byte (0 = full paint).
ImageSurfaceBase *uniformTip(int width, int height, int value)
{
    // The caller owns the returned tip. Multiplying by 0x010101 copies the value into red, green
    // and blue, so 0x40 becomes 0xff404040; a value above 255 would spill into the neighbouring
    // bytes.
    auto *tip = new ImageSurfaceBase(width, height);
    tip->fill(0xff000000u | unsigned(value) * 0x010101u);
    return tip;
}

// Neither tip nor bounds is set here, so both keep Dab's defaults. A test that wants an image tip
// assigns it afterwards.
Dab roundDab(float x, float y, float size, float hardness, const QColor &colour = QColor(255, 255, 255))
{
    Dab d;
    d.x = x;
    d.y = y;
    d.size = size;
    d.hardness = hardness;
    d.colour = colour;
    return d;
}

// A tip drawn at its own size and angle 0 lands on whole tip pixels, so the
// coverage is exactly 65535 - 257 x the tip value.
Dab tipDab(const ImageSurfaceBase *tip, const QRect &bounds, const QColor &colour)
{
    Dab d;
    d.tip = tip;
    // Size equal to the tip's width gives a scale of 1. Tests that need another scale overwrite
    // size after this call.
    d.size = float(tip->width());
    d.x = float(bounds.center().x());
    d.y = float(bounds.center().y());
    d.bounds = bounds;
    d.colour = colour;
    return d;
}

bool planesEqual(const ImageSurfaceBase &a, const ImageSurfaceBase &b)
{
    // Equal bounds mean equal origin and equal size. The size has to match before the loop below,
    // which reads as many pixels from b as a holds.
    if (a.bounds() != b.bounds())
        return false;
    const qsizetype n = qsizetype(a.width()) * a.height();
    return std::equal(a.constPixels(), a.constPixels() + n, b.constPixels());
}

bool paintEqual(const Paint16Surface &a, const Paint16Surface &b)
{
    // A Paint16Surface passed as an ImageSurfaceBase stands for its high plane, so the first call
    // compares the high bytes and the second the low ones.
    return planesEqual(a, b) && planesEqual(*a.lowPlane(), *b.lowPlane());
}

// Compares with a fresh surface, so it suits only surfaces that began blank. The origin is copied
// because planesEqual compares bounds as well as pixels.
bool untouched(const Paint16Surface &s)
{
    Paint16Surface blank(s.width(), s.height());
    blank.setOrigin(s.origin());
    return paintEqual(s, blank);
}

// Draws into both planes with the whole surface as the clip. A step above 1 restricts drawing to
// the pixels of a coarser grid.
void render(Paint16Surface &s, const Dab &dab, int step = 1)
{
    s.renderDab(dab, StepRect(s.bounds(), step), s.lowPlane());
}

} // namespace

class TestDabs : public QObject
{
    Q_OBJECT

private slots:
    void roundCoverage_data();
    void roundCoverage();
    void roundFullCoverageWritesColourExactly();
    void roundCoverageMatchesScalarReference();
    void compositing_data();
    void compositing();
    void compositingMatchesReferenceOnRandomPixels();
    void fourWideRoundMatchesScalar_data();
    void fourWideRoundMatchesScalar();
    void roundDabsKeepTheirPixels_data();
    void roundDabsKeepTheirPixels();
    void singlePlaneReadsAndWritesHighBytes();
    void imageTipScalesAndTurns();
    void imageTipSamplesBilinearly_data();
    void imageTipSamplesBilinearly();
    void nonSquareTipReadsOnlyItsSquare_data();
    void nonSquareTipReadsOnlyItsSquare();
    void unusableDabsDrawNothing_data();
    void unusableDabsDrawNothing();
    void extremeScaleAndBoundsStayExact();
    void hugeRoundDabsStayFinite_data();
    void hugeRoundDabsStayFinite();
    void texture_data();
    void texture();
    void textureIsReadAtImageCoordinates();
    void steppedClipVisitsOnlyGridPixels();
    void quadrantsMatchWholeDab();
    void roundBrushTip();
    void roundBrushTipSurvivesAnyHardness_data();
    void roundBrushTipSurvivesAnyHardness();
};

// ---------------------------------------------------------------------------
// Round tip

void TestDabs::roundCoverage_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<float>("hardness");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<double>("coverage"); // -1: untouched

    QTest::newRow("hard centre") << 10.f << 1.f << QPoint(50, 50) << 1.0;
    // Radius 5 limits the hardness to 0.8, which puts the edge of the full core at 0.5 of the
    // radius. The pixel lies at 0.6, so t = 0.1 / 0.5 = 0.2 and the coverage is 1 - 0.04 x 2.6 =
    // 0.896.
    QTest::newRow("hard falloff t=0.2") << 10.f << 1.f << QPoint(53, 50) << 0.896;
    // At exactly one radius the falloff has reached zero, so even the pixel on the rim stays
    // blank.
    QTest::newRow("hard rim") << 10.f << 1.f << QPoint(55, 50) << -1.0;
    QTest::newRow("hard outside") << 10.f << 1.f << QPoint(56, 50) << -1.0;
    // Hardness 0 puts the core's edge at -0.5, so the centre is already a third of the way down
    // the falloff: 1 - (1/9) x (7/3) = 20/27.
    QTest::newRow("soft centre never full") << 10.f << 0.f << QPoint(50, 50) << 20.0 / 27.0;
    QTest::newRow("soft, any size") << 120.f << 0.f << QPoint(50, 50) << 20.0 / 27.0;
    // A 200-pixel dab at hardness 1 has its core at 0.970297 of the radius.
    QTest::newRow("large core") << 200.f << 1.f << QPoint(146, 50) << 1.0;
    // The distance is 0.98 of the radius, so t = (0.98 - 0.970297) / 0.029703 = 0.3267, which
    // gives 0.7496.
    QTest::newRow("large falloff") << 200.f << 1.f << QPoint(148, 50) << 0.749586;
    QTest::newRow("hardness NaN is softest") << 10.f << kNaN << QPoint(50, 50) << 20.0 / 27.0;
    // Hardness 2 and more leave no falloff: a hard disc.
    QTest::newRow("hardness 3 centre") << 10.f << 3.f << QPoint(50, 50) << 1.0;
    // The distance is sqrt(16 + 4) / 5 = 0.894 of the radius, which would be falloff at hardness 1
    // but is full paint on a hard disc.
    QTest::newRow("hardness 3 inside rim") << 10.f << 3.f << QPoint(54, 52) << 1.0;
    QTest::newRow("hardness 3 rim") << 10.f << 3.f << QPoint(55, 50) << -1.0;
}

void TestDabs::roundCoverage()
{
    QFETCH(float, size);
    QFETCH(float, hardness);
    QFETCH(QPoint, pixel);
    QFETCH(double, coverage);

    Paint16Surface s(200, 100);
    render(s, roundDab(50, 50, size, hardness));
    const Pixel16 p = at(s, pixel.x(), pixel.y());
    // A negative coverage marks a pixel that must not be written at all, so the whole high word is
    // checked besides the joined alpha.
    if (coverage < 0) {
        QCOMPARE(p.a, 0);
        QCOMPARE(s.pixelAt(pixel.x(), pixel.y()), 0u);
        return;
    }
    // Over a transparent pixel the destination has no weight: the colour is
    // exactly the dab's and the alpha is the coverage.
    QVERIFY2(std::abs(p.a - int(coverage * 65535)) <= 1, qPrintable(QString::number(p.a)));
    QCOMPARE(p.r, 65535);
    QCOMPARE(p.g, 65535);
    QCOMPARE(p.b, 65535);
}

void TestDabs::roundFullCoverageWritesColourExactly()
{
    Paint16Surface s(100, 100);
    // Filling a Paint16Surface puts the same word into both planes, so a byte v stands for v x
    // 257: alpha 0x80 reads as 0x8080.
    s.fill(0x80102030u);
    render(s, roundDab(50, 50, 10, 1, QColor(0x12, 0x34, 0x56)));
    // An 8-bit colour widens in the same way, 0x12 to 0x1212, so both planes must hold the same
    // word, with nothing left of the old pixel.
    QCOMPARE(s.pixelAt(50, 50), 0xff123456u);
    QCOMPARE(s.lowPlane()->pixelAt(50, 50), 0xff123456u);
    QCOMPARE(s.pixelAt(56, 50), 0x80102030u);
    QCOMPARE(s.lowPlane()->pixelAt(56, 50), 0x80102030u);
}

// The round tip's coverage, one pixel at a time in single precision.
static int referenceRoundCoverage(const Dab &dab, int px, int py)
{
    const float r = 0.5f * dab.size;
    const float h0 = dab.hardness;
    const float f1 = (2.0f - h0) / r;
    // The hardness is capped so that small dabs keep a falloff. The cap is 1 - 1/r at hardness 1,
    // but no lower than 0.5: radius 5 gives 0.8 and radius 100 gives 0.99.
    const float cap = 1.0f - std::min(0.5f, f1);
    const float h = std::min(cap, h0);
    // f is the edge of the full core as a share of the radius. h = 0.8 gives 0.5, h = 0 gives
    // -0.5, meaning no core, and h = 1 gives 1.
    float f = ((1.0f / (2.0f - h) - 1.0f) * 2.0f + 1.0f) * 1.5f - 0.5f;
    // The negated comparison also catches a NaN. A core that fills the radius leaves no falloff,
    // and treating it as hard avoids dividing by 1 - f = 0 further down.
    const bool hard = !(f < 1.0f);
    if (hard)
        f = 1.0f;
    const float dx = (float(px) - dab.x) / r;
    const float dy = (float(py) - dab.y) / r;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < f)
        return 65535;
    if (d > 1.0f || hard)
        return 0;
    // Multiplying by the reciprocal can round differently from dividing by 1 - f. The result is
    // compared bit for bit, so the operations and their float precision matter here.
    const float t = (d - f) * (1.0f / (1.0f - f));
    const float c = (1.0f - t * t * (3.0f - 2.0f * t)) * 65535.0f;
    // Rounding near the rim could leave c slightly below zero, which is held at 0. Otherwise the
    // fraction is cut, not rounded.
    return c > 0.0f ? int(c) : 0;
}

void TestDabs::roundCoverageMatchesScalarReference()
{
    // Over transparent pixels an opaque colour's alpha is the coverage, so
    // the renderer's packed arithmetic can be compared bit for bit.
    QRandomGenerator random(77031);
    Paint16Surface s(48, 40);
    // A negative origin makes image coordinates differ from buffer positions, so confusing the two
    // would show up as shifted coverage.
    s.setOrigin(-7, -5);
    for (int round = 0; round < 300; ++round) {
        // Centres range from -12 to 48 and -10 to 40, so some dabs hang over an edge of the
        // surface. Diameters start at 0.3, where a dab may cover no pixel at all.
        Dab d = roundDab(float(random.bounded(60.0)) - 12.0f, float(random.bounded(50.0)) - 10.0f,
                         0.3f + float(random.bounded(60.0)), float(random.bounded(1.3)));
        // The alpha equals the coverage only over transparent pixels, so the last round's paint
        // has to go first.
        s.clear();
        render(s, d);
        for (int y = -5; y < 35; ++y) {
            for (int x = -7; x < 41; ++x) {
                if (at(s, x, y).a != referenceRoundCoverage(d, x, y))
                    QFAIL(qPrintable(QStringLiteral("round %1 at %2, %3").arg(round).arg(x).arg(y)));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Compositing, with exact coverages from a uniform tip

void TestDabs::compositing_data()
{
    QTest::addColumn<unsigned int>("dstHigh");
    QTest::addColumn<unsigned int>("dstLow");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tipValue");
    QTest::addColumn<unsigned int>("outHigh");
    QTest::addColumn<unsigned int>("outLow");

    // Alpha 255 widens to 65535 and is lifted to 65536, so 65536 x 65535 >> 16 is exactly 65535
    // and the colour replaces the pixel.
    QTest::newRow("full coverage, opaque") << 0x12345678u << 0x9abcdef0u << QColor(1, 2, 3) << 0
                                           << 0xff010203u << 0xff010203u;
    QTest::newRow("alpha 0 changes nothing") << 0x12345678u << 0x9abcdef0u << QColor(9, 9, 9, 0) << 0
                                             << 0x12345678u << 0x9abcdef0u;
    QTest::newRow("tip 255 changes nothing") << 0x12345678u << 0x9abcdef0u << QColor(9, 9, 9) << 255
                                             << 0x12345678u << 0x9abcdef0u;
    // coverage 32639 of opaque white over transparent: alpha a, colour white.
    QTest::newRow("half over transparent") << 0u << 0u << QColor(255, 255, 255) << 128
                                           << 0x7fffffffu << 0x7fffffffu;
    // a = 257 over opaque white: (65535 - a) x dA is past INT_MAX.
    QTest::newRow("faint over opaque") << 0xffffffffu << 0xffffffffu << QColor(0, 0, 0) << 254
                                       << 0xfffefefeu << 0xfefdfdfdu;
    // A = 65278 lifted to 65279; the channel sums reach 65535 x 65534.
    QTest::newRow("near full over opaque white") << 0xffffffffu << 0xffffffffu << QColor(255, 255, 255, 254) << 1
                                                 << 0xffffffffu << 0xfeffffffu;
    // A = 39321 is lifted to 39322 and the coverage is 49087, so a = 29452. The destination weighs
    // 36083 x 4660 >> 16 = 2565, which makes alpha 32017 = 0x7d11. Red is (2565 x 43981 + 4626 x
    // 29452) / 32017 = 7778 = 0x1e62.
    QTest::newRow("mixed sixteen-bit") << 0x12ab00ffu << 0x34cd01feu << QColor(0x12, 0x80, 0xfe, 0x99) << 0x40
                                       << 0x7d1e76ffu << 0x11623412u;
}

void TestDabs::compositing()
{
    QFETCH(unsigned int, dstHigh);
    QFETCH(unsigned int, dstLow);
    QFETCH(QColor, colour);
    QFETCH(int, tipValue);
    QFETCH(unsigned int, outHigh);
    QFETCH(unsigned int, outLow);

    Paint16Surface s(8, 8);
    // The qualified call fills the high plane alone, so that the two planes can start with
    // different bytes.
    s.ImageSurfaceBase::fill(dstHigh);
    s.lowPlane()->fill(dstLow);
    QScopedPointer<ImageSurfaceBase> tip(uniformTip(4, 4, tipValue));
    render(s, tipDab(tip.data(), QRect(2, 2, 4, 4), colour));
    QCOMPARE(s.pixelAt(3, 3), outHigh);
    QCOMPARE(s.lowPlane()->pixelAt(3, 3), outLow);
    // The dab's bounds cover 2 to 5 in both directions. One pixel on either side of them shows
    // that neither plane is written outside.
    QCOMPARE(s.pixelAt(1, 1), dstHigh);
    QCOMPARE(s.lowPlane()->pixelAt(6, 6), dstLow);
}

// The 16-bit "over" written out plainly, with 64-bit integers throughout.
static void referenceOver(quint64 px[4], const QColor &c, quint64 coverage)
{
    const quint64 A = quint64(c.alpha()) * 257;
    // Alpha above one half is raised by one because the shift divides by 65536, not 65535. Without
    // that an opaque colour at full coverage would give 65535 x 65535 >> 16 = 65534 and never
    // count as full.
    const quint64 a = ((A > 32767 ? A + 1 : A) * coverage) >> 16;
    // Leaving early keeps the pixel exact. The general path would shrink a destination alpha by
    // one through the shift, and would divide by zero over a transparent pixel.
    if (a == 0)
        return;
    const quint64 colour[3] = {quint64(c.red()) * 257, quint64(c.green()) * 257, quint64(c.blue()) * 257};
    if (a == 65535) {
        px[0] = 65535;
        for (int i = 0; i < 3; ++i)
            px[i + 1] = colour[i];
        return;
    }
    // w is what remains of the destination's alpha under the new paint. The channels are averages
    // weighted by w and a, so colour is stored unpremultiplied, and the division cuts the
    // fraction.
    const quint64 w = ((65535 - a) * px[0]) >> 16;
    for (int i = 0; i < 3; ++i)
        px[i + 1] = (w * px[i + 1] + colour[i] * a) / (a + w);
    // Alpha is updated last; the sum cannot pass 65535, since w is at most 65535 - a.
    px[0] = a + w;
}

void TestDabs::compositingMatchesReferenceOnRandomPixels()
{
    // Random 16-bit destinations under random colours and exact coverages
    // (a uniform tip at its own size), with extreme values mixed in.
    QRandomGenerator random(20240611);
    const int extremes[] = {0, 1, 254, 255};
    // About one draw in five takes a value at the ends of the byte range. Fully opaque, fully
    // transparent and off-by-one cases thus turn up far more often than uniform draws would give.
    auto byte = [&]() { return random.bounded(5) == 0 ? extremes[random.bounded(4)] : random.bounded(256); };
    Paint16Surface s(16, 16);
    ImageSurfaceBase tip(16, 16);
    for (int round = 0; round < 4000; ++round) {
        unsigned int hi[256], lo[256];
        for (int i = 0; i < 256; ++i) {
            hi[i] = unsigned(byte()) << 24 | unsigned(byte()) << 16 | unsigned(byte()) << 8 | unsigned(byte());
            lo[i] = unsigned(byte()) << 24 | unsigned(byte()) << 16 | unsigned(byte()) << 8 | unsigned(byte());
            // Rendering overwrites the surface, so hi and lo keep the old pixels for the reference
            // to start from.
            s.pixels()[i] = hi[i];
            s.lowPlane()->pixels()[i] = lo[i];
        }
        const QColor colour(byte(), byte(), byte(), byte());
        const int tipValue = byte();
        tip.fill(0xff000000u | unsigned(tipValue) * 0x010101u);
        render(s, tipDab(&tip, QRect(0, 0, 16, 16), colour));
        for (int i = 0; i < 256; ++i) {
            quint64 px[4];
            for (int c = 0; c < 4; ++c) {
                // Shifts 24, 16, 8, 0 fill px in the order alpha, red, green, blue that
                // referenceOver expects.
                const int shift = 24 - 8 * c;
                px[c] = ((hi[i] >> shift) & 0xff) << 8 | ((lo[i] >> shift) & 0xff);
            }
            referenceOver(px, colour, quint64(65535 - 257 * tipValue));
            const Pixel16 got = at(s, i % 16, i / 16);
            if (quint64(got.a) != px[0] || quint64(got.r) != px[1] || quint64(got.g) != px[2] || quint64(got.b) != px[3])
                QFAIL(qPrintable(QStringLiteral("round %1 pixel %2").arg(round).arg(i)));
        }
    }
}

void TestDabs::fourWideRoundMatchesScalar_data()
{
    QTest::addColumn<bool>("wide");
    QTest::newRow("SSE2") << false;
    QTest::newRow("AVX2") << true;
}

void TestDabs::fourWideRoundMatchesScalar()
{
    // Round dabs into both planes at step 1 take four columns at a time, or
    // eight with AVX2; a clip one column wide on the four-wide path takes
    // them one by one. Both must agree bit for bit on random destinations,
    // with and without a random paper.
    QFETCH(bool, wide);
    QRandomGenerator random(20261215);
    const int extremes[] = {0, 1, 254, 255};
    auto byte = [&]() { return random.bounded(5) == 0 ? extremes[random.bounded(4)] : random.bounded(256); };
    auto between = [&](double lo, double hi) { return float(lo + random.bounded(hi - lo)); };
    ImageSurfaceBase paper(8, 8);
    paper.setWrapMode(1);
    // 37 is no multiple of 4 or 8, so rows that reach the right edge can end in a group that is
    // not full.
    Paint16Surface fast(37, 29);
    Paint16Surface scalar(37, 29);
    for (int round = 0; round < 1500; ++round) {
        for (int i = 0; i < 37 * 29; ++i) {
            auto word = [&]() {
                return unsigned(byte()) << 24 | unsigned(byte()) << 16 | unsigned(byte()) << 8 | unsigned(byte());
            };
            // Both surfaces receive the same word; any difference after drawing then comes from
            // the renderer.
            fast.pixels()[i] = scalar.pixels()[i] = word();
            fast.lowPlane()->pixels()[i] = scalar.lowPlane()->pixels()[i] = word();
        }
        for (int i = 0; i < 64; ++i)
            paper.pixels()[i] = 0xff000000u | unsigned(byte()) * 0x010101u;
        // Every seventh round uses hardness exactly 1, which the half-open random range cannot
        // return.
        const float hardness = round % 7 == 0 ? 1.0f : between(0.0, 1.0);
        Dab dab = roundDab(between(-10.0, 47.0), between(-10.0, 39.0), between(0.3, 60.0), hardness,
                           QColor(byte(), byte(), byte(), byte()));
        if (round % 2) {
            dab.texture = &paper;
            // Depths run past 1 so that the limit on the depth is exercised on both paths.
            dab.textureDepth = between(0.0, 1.2);
        }
        // The clip may reach outside the 37 x 29 surface, and x0 can exceed x1, for example 19
        // against 15, so empty clips are covered too.
        const StepRect clip(random.bounded(-3, 20), random.bounded(-3, 15), random.bounded(15, 40),
                            random.bounded(10, 32));
        setDabWideVectors(wide);
        fast.renderDab(dab, clip, fast.lowPlane());
        // The one-column clips must take the four-wide code, so the switch goes off whatever the
        // row asked for.
        setDabWideVectors(false);
        // Adjacent columns neither overlap nor leave gaps. A column drawn twice would be
        // composited twice and differ.
        for (int x = clip.x0; x <= clip.x1; ++x)
            scalar.renderDab(dab, StepRect(x, clip.y0, x, clip.y1), scalar.lowPlane());
        // The switch outlives this function and QFAIL returns at once, so it is set back before
        // the comparison.
        setDabWideVectors(true);
        for (int i = 0; i < 37 * 29; ++i) {
            if (fast.pixels()[i] != scalar.pixels()[i]
                || fast.lowPlane()->pixels()[i] != scalar.lowPlane()->pixels()[i])
                QFAIL(qPrintable(QStringLiteral("round %1 pixel %2").arg(round).arg(i)));
        }
    }
}

// Folds each 32-bit pixel in by xor and multiplication, wrapping modulo 2^64. The result depends
// on order: the high plane first, then the low, each row by row. Changing the order or the
// constants invalidates the pinned sums.
static quint64 checksumOf(const Paint16Surface &s)
{
    quint64 h = 14695981039346656037ull;
    for (const ImageSurfaceBase *plane : {static_cast<const ImageSurfaceBase *>(&s), s.lowPlane()}) {
        const qsizetype n = qsizetype(plane->width()) * plane->height();
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ plane->constPixels()[i]) * 1099511628211ull;
    }
    return h;
}

// A dozen dabs of one kind at sub-pixel positions, some past the surface's
// edges or the clip's, over random 16-bit pixels and, when textured, a
// random paper.
static quint64 paintedChecksum(float size, float hardness, int alpha, bool textured, bool bothPlanes, int step)
{
    // Seeding afresh in each call gives both vector paths the same pixels, paper and colours.
    QRandomGenerator random(4242);
    Paint16Surface s(70, 52);
    s.setOrigin(-9, -6);
    for (int i = 0; i < 70 * 52; ++i) {
        s.pixels()[i] = random.generate();
        s.lowPlane()->pixels()[i] = random.generate();
    }
    ImageSurfaceBase paper(5, 7);
    paper.setWrapMode(1);
    // The paper is drawn even when the dabs are untextured, so the generator stands at the same
    // point and the dab colours match those of the textured rows.
    for (int i = 0; i < 35; ++i)
        paper.pixels()[i] = 0xff000000u | (random.generate() & 0xffu) * 0x010101u;
    for (int i = 0; i < 12; ++i) {
        // x advances from -15 to 66 while (i x 5) % 9 scatters y between -12 and 53. The surface
        // covers -9 to 60 by -6 to 45, so dabs cross its edges.
        Dab d = roundDab(-15.0f + float(i) * 7.37f, -12.0f + float((i * 5) % 9) * 8.13f, size, hardness,
                         QColor(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), alpha));
        if (textured) {
            d.texture = &paper;
            d.textureDepth = 0.8f;
        }
        // The clip stops short of each edge of the surface. With a null low plane only high bytes
        // are drawn, yet the checksum still covers the low plane and so shows that it was left
        // alone.
        s.renderDab(d, StepRect(-8, -5, 58, 44, step), bothPlanes ? s.lowPlane() : nullptr);
    }
    return checksumOf(s);
}

// The round tip's pixels pinned by checksums, on both vector paths: each row
// varies one parameter of the grid, and a change of any output byte fails it.
void TestDabs::roundDabsKeepTheirPixels_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<float>("hardness");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("textured");
    QTest::addColumn<bool>("bothPlanes");
    QTest::addColumn<int>("step");
    QTest::addColumn<quint64>("expected");

    // Entries follow the order of the add calls below. The second and third lines are equal
    // because at size 0.7 the hardness cap is 0.5, so hardness 0.5 and 1 draw the same dab.
    static const quint64 expected[] = {
        0x56ba08332ed34ed6ull, 0xfbcb239354263ad1ull, 0x5b4fd53e5d8b1b96ull,
        0xbf55cfc0146254d2ull, 0x2cf6b8c49a02e8e3ull, 0xf3b1abd75bd7534cull,
        0xbf55cfc0146254d2ull, 0x2cf6b8c49a02e8e3ull, 0xf3b1abd75bd7534cull,
        0x2d676f2e355535daull, 0xe630185ef2f3f522ull, 0x9b638592fbe39019ull,
        0x70f88590ee18cff3ull, 0x448a1372b5d37262ull, 0x3fcd280f978715bcull,
        0x0db152b183d1dab4ull, 0xce1a3f6ec5caf104ull, 0xa24d9659efa861e2ull,
        0x6cbdc079b247a4bcull, 0xc7674fc1737ead58ull, 0x4c764f3cd3b712e6ull,
        0x5d5dabe64f335a22ull, 0x025d571d07e669d8ull, 0x88576b1dbd35b963ull,
        0x35a8de930f9b2ad4ull, 0xf6170b67231662f8ull, 0xef235127e5164bebull,
        0x974adaed4b2623a8ull, 0x83b3c9eff181b6bcull, 0x9e0b0f2ee11745eaull,
        0x2a3c1b0a62dd5544ull, 0xec5e8da16cc6a7d1ull, 0x302380d1aafcda5eull,
        0xbfbe1ea42d0cdc78ull, 0xfd73dfe3ed5890b0ull, 0x40d2196873d67883ull,
        0x0397b7e842df5695ull, 0xf0f2e64e9bb52203ull, 0xb121eb2222f7587aull,
        0xfbacb291a8699cb2ull, 0x32a2c3afd34053d8ull, 0xfae55fdd73808cdeull,
        0xf7eeb3615fa6bef5ull, 0xa9d54ab477394e99ull, 0x68e9edad588abaffull,
        0x668e79bff3da30ddull, 0x5511feaa1a8e3312ull, 0x73b7cc84d77e0a93ull,
        0x3010db2cf3edac66ull, 0x49f503839aae937bull, 0x06fa70b48ac0bcedull,
        0x3524b569b2f26e72ull, 0x54654d362a17cf12ull,
    };
    int row = 0;
    auto add = [&](float size, float hardness, int alpha, bool textured, bool bothPlanes, int step) {
        // A row added beyond the end of the table expects 0, so it fails and reports its checksum.
        // Reordering the loops pairs rows with the wrong sums.
        const quint64 sum = row < int(std::size(expected)) ? expected[row] : 0;
        QTest::addRow("%d: size %g hardness %g alpha %d%s%s step %d", row, double(size), double(hardness), alpha,
                      textured ? " textured" : "", bothPlanes ? "" : " one plane", step)
            << size << hardness << alpha << textured << bothPlanes << step << sum;
        ++row;
    };
    for (float size : {0.7f, 5.0f, 13.3f, 64.0f, 181.0f})
        for (float hardness : {0.0f, 0.5f, 1.0f})
            for (int alpha : {255, 128, 3})
                add(size, hardness, alpha, false, true, 1);
    // Each of these rows changes one aspect of a half-hard, half-transparent dab: paper, a missing
    // low plane or a step of 3. The last uses hardness 3, which has no falloff.
    for (float size : {13.3f, 64.0f}) {
        add(size, 0.5f, 128, true, true, 1);
        add(size, 0.5f, 128, false, false, 1);
        add(size, 0.5f, 128, false, true, 3);
        add(size, 3.0f, 200, false, true, 1);
    }
}

void TestDabs::roundDabsKeepTheirPixels()
{
    QFETCH(float, size);
    QFETCH(float, hardness);
    QFETCH(int, alpha);
    QFETCH(bool, textured);
    QFETCH(bool, bothPlanes);
    QFETCH(int, step);
    QFETCH(quint64, expected);

    // One expected sum serves both paths, so the two have to agree with each other as well as with
    // the pinned value.
    for (bool wide : {false, true}) {
        setDabWideVectors(wide);
        const quint64 sum = paintedChecksum(size, hardness, alpha, textured, bothPlanes, step);
        // Restored before the check, because QFAIL would leave the function with the switch still
        // off.
        setDabWideVectors(true);
        if (sum != expected)
            QFAIL(qPrintable(QStringLiteral("%1: checksum 0x%2")
                                 .arg(wide ? "AVX2" : "SSE2")
                                 .arg(sum, 16, 16, QLatin1Char('0'))));
    }
}

void TestDabs::singlePlaneReadsAndWritesHighBytes()
{
    // Without a low plane the 8-bit channels stand for v x 257 and only the
    // high bytes of the result are kept.
    ImageSurfaceBase s(8, 8);
    s.fill(0x12ab00ffu);
    QScopedPointer<ImageSurfaceBase> tip(uniformTip(4, 4, 0x40));
    s.renderDab(tipDab(tip.data(), QRect(2, 2, 4, 4), QColor(0x12, 0x80, 0xfe, 0x99)), StepRect(s.bounds()), nullptr);
    // The same colour and tip as the mixed sixteen-bit row, but the old alpha now reads as 0x1212
    // instead of 0x1234. It weighs 2546 rather than 2565, the sum is 31998 = 0x7cfe, and the high
    // byte kept is 7c, not 7d.
    QCOMPARE(s.pixelAt(3, 3), 0x7c1e76ffu);
    QCOMPARE(s.pixelAt(1, 1), 0x12ab00ffu);

    // A low plane of another size cannot be addressed: nothing is drawn.
    ImageSurfaceBase small(3, 3);
    s.renderDab(tipDab(tip.data(), QRect(2, 2, 4, 4), QColor(0, 0, 0)), StepRect(s.bounds()), &small);
    QCOMPARE(s.pixelAt(3, 3), 0x7c1e76ffu);
}

// ---------------------------------------------------------------------------
// Image tip

void TestDabs::imageTipScalesAndTurns()
{
    // A tip of 64 whose columns darken from left to right, drawn at size 32:
    // every second tip column, centred on the dab.
    ImageSurfaceBase ramp(64, 64);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            *ramp.pixelPtr(i, j) = 0xff000000u | unsigned(i * 4) * 0x010101u;
    Dab d = tipDab(&ramp, QRect(), QColor(255, 255, 255));
    d.x = 100;
    d.y = 100;
    d.size = 32;
    Paint16Surface s(200, 200);
    render(s, d);
    for (int px = 84; px <= 115; ++px) {
        // The scale is 64 / 32 = 2 and tip column 32 lies on the dab's centre. Pixel 84 reads
        // column 0 and pixel 115 reads column 62; pixels 83 and 116 would need columns -2 and 64,
        // which do not exist.
        const int column = 32 + 2 * (px - 100);
        QCOMPARE(at(s, px, 100).a, 65535 - 257 * 4 * column);
    }
    QCOMPARE(at(s, 83, 100).a, 0);
    QCOMPARE(at(s, 116, 100).a, 0);

    // One dark tip pixel at column 40, row 10 of a tip drawn at its own size:
    // 8 right of and 22 above the centre, and after a quarter turn 22 left of
    // and 8 above it.
    ImageSurfaceBase dot(64, 64);
    dot.fill(0xffffffffu);
    *dot.pixelPtr(40, 10) = 0xff000000u;
    for (float angle : {0.0f, float(M_PI / 2)}) {
        Paint16Surface t(200, 200);
        // These bounds run from 68 to 132 in both directions, with 100, 100 in the middle.
        Dab e = tipDab(&dot, QRect(68, 68, 65, 65), QColor(255, 255, 255));
        e.angle = angle;
        render(t, e);
        // The offset (8, -22) becomes (-22, -8). With y pointing down, a positive angle therefore
        // turns the tip counter-clockwise.
        const QPoint expected = angle == 0.0f ? QPoint(108, 78) : QPoint(78, 92);
        QCOMPARE(at(t, expected.x(), expected.y()).a, 65535);
        // Erasing the one expected pixel from both planes lets untouched() prove that no other
        // pixel received paint.
        t.ImageSurfaceBase::fillRect(0, StepRect(expected.x(), expected.y(), expected.x(), expected.y()));
        t.lowPlane()->fillRect(0, StepRect(expected.x(), expected.y(), expected.x(), expected.y()));
        QVERIFY(untouched(t));
    }
}

void TestDabs::imageTipSamplesBilinearly_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("coverage");
    // A 2 x 2 tip (full paint, none / half paint, none) at twice its size:
    // positions fall on tip pixels and half-way between them. The weights
    // of a pair add up to 65535, so half-way is a shade under the mean.
    QTest::newRow("on the paint") << QPoint(0, 0) << 65535;
    // The plain mean of 65535 and 0 is 32767.5. Tip values are darkness, so one that comes out
    // slightly low leaves the coverage slightly high, at 32769.
    QTest::newRow("half-way across") << QPoint(1, 0) << 32769;
    QTest::newRow("on the blank") << QPoint(2, 0) << 0;
    QTest::newRow("past the last column") << QPoint(3, 0) << 0;
    // The mean of 65535 and 32639 is 49087; the expected value is one higher for the same reason.
    QTest::newRow("half-way down") << QPoint(0, 1) << 49088;
    QTest::newRow("half-way both ways") << QPoint(1, 1) << 24545;
    QTest::newRow("second row") << QPoint(0, 2) << 32639;
    // Past the last tip row nothing is blended or repeated: the coverage drops straight to 0.
    QTest::newRow("past the last row") << QPoint(0, 3) << 0;
}

void TestDabs::imageTipSamplesBilinearly()
{
    QFETCH(QPoint, pixel);
    QFETCH(int, coverage);
    ImageSurfaceBase tip(2, 2);
    tip.fill(0xffffffffu);
    *tip.pixelPtr(0, 0) = 0xff000000u;
    *tip.pixelPtr(0, 1) = 0xff808080u;
    Dab d = tipDab(&tip, QRect(0, 0, 4, 4), QColor(255, 255, 255));
    // tipDab chose size 2 for this tip. Size 4 halves the scale, so each image pixel advances half
    // a tip pixel.
    d.size = 4;
    Paint16Surface s(4, 4);
    render(s, d);
    QCOMPARE(at(s, pixel.x(), pixel.y()).a, coverage);
}

void TestDabs::nonSquareTipReadsOnlyItsSquare_data()
{
    QTest::addColumn<QSize>("tipSize");
    QTest::addColumn<float>("angle");
    QTest::newRow("wide") << QSize(64, 8) << 0.0f;
    QTest::newRow("tall") << QSize(8, 64) << 0.0f;
    QTest::newRow("wide, turned") << QSize(64, 8) << 0.7f;
    QTest::newRow("tall, turned") << QSize(8, 64) << 2.3f;
}

void TestDabs::nonSquareTipReadsOnlyItsSquare()
{
    QFETCH(QSize, tipSize);
    QFETCH(float, angle);
    // The buffer is exactly the tip's size, so a row read past it is an
    // AddressSanitizer report. The tip is drawn as its 8 x 8 square.
    QScopedPointer<ImageSurfaceBase> tip(uniformTip(tipSize.width(), tipSize.height(), 0));
    Dab d = tipDab(tip.data(), QRect(), QColor(255, 255, 255));
    d.x = 50;
    d.y = 50;
    // The square's side of 8 counts, not the width of 64: each image pixel advances 8 / 40 = 0.2
    // tip pixels.
    d.size = 40;
    d.angle = angle;
    Paint16Surface s(100, 100);
    render(s, d);
    // Seven tip pixels span 35 image pixels: columns 30 to 65 at angle 0.
    QCOMPARE(at(s, 50, 50).a, 65535);
    if (angle == 0.0f) {
        // Column 65 reads tip position 4 + 15 x 0.2 = 7, the last column of the square. Column 66
        // would read 7.2, which needs column 8, so it stays blank even where the tip is wider than
        // 8.
        QCOMPARE(at(s, 65, 50).a, 65535);
        QCOMPARE(at(s, 66, 50).a, 0);
    }
    // 29 pixels are 5.8 tip pixels from the centre, more than the square's half diagonal of 5.66.
    // The pixel is therefore blank at any angle.
    QCOMPARE(at(s, 50 + 29, 50).a, 0);
}

void TestDabs::unusableDabsDrawNothing_data()
{
    QTest::addColumn<bool>("imageTip");
    QTest::addColumn<float>("size");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("angle");

    for (bool image : {false, true}) {
        const QByteArray kind = image ? "image " : "round ";
        QTest::newRow(kind + "size 0") << image << 0.0f << 10.f << 10.f << 0.0f;
        QTest::newRow(kind + "size negative") << image << -4.0f << 10.f << 10.f << 0.0f;
        QTest::newRow(kind + "size NaN") << image << kNaN << 10.f << 10.f << 0.0f;
        QTest::newRow(kind + "size infinite") << image << kInf << 10.f << 10.f << 0.0f;
        QTest::newRow(kind + "x NaN") << image << 8.0f << kNaN << 10.f << 0.0f;
        QTest::newRow(kind + "y infinite") << image << 8.0f << 10.f << -kInf << 0.0f;
        // A radius of 5e11 takes the dab's edges beyond an int although size and centre are
        // finite.
        QTest::newRow(kind + "bounds past int") << image << 1e12f << 10.f << 10.f << 0.0f;
        QTest::newRow(kind + "centre past int") << image << 8.0f << 3e9f << 10.f << 0.0f;
    }
    // (64 / size) x 65536 does not fit an int.
    QTest::newRow("image scale 2^31") << true << 1.0f / 512 << 10.f << 10.f << 0.0f;
    QTest::newRow("image scale far past int") << true << 1e-30f << 10.f << 10.f << 0.0f;
    QTest::newRow("image angle NaN") << true << 8.0f << 10.f << 10.f << kNaN;
    QTest::newRow("image angle infinite") << true << 8.0f << 10.f << 10.f << kInf;
}

void TestDabs::unusableDabsDrawNothing()
{
    QFETCH(bool, imageTip);
    QFETCH(float, size);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, angle);
    QScopedPointer<ImageSurfaceBase> tip(uniformTip(64, 64, 0));
    Dab d = roundDab(x, y, size, 1.0f);
    d.angle = angle;
    // With a tip assigned the same dab is drawn from the image, and the angle begins to matter.
    if (imageTip)
        d.tip = tip.data();
    Paint16Surface s(20, 20);
    render(s, d);
    QVERIFY(untouched(s));

    // An empty tip draws nothing either.
    ImageSurfaceBase empty(0, 0);
    Dab e = roundDab(10, 10, 8, 1);
    e.tip = &empty;
    render(s, e);
    QVERIFY(untouched(s));
}

void TestDabs::extremeScaleAndBoundsStayExact()
{
    // A scale just inside an int, with bounds spanning every int: the tip
    // positions run far past 32 bits, yet only the centre pixel lands on the
    // tip. The same with a step of INT_MAX.
    QScopedPointer<ImageSurfaceBase> tip(uniformTip(64, 64, 0));
    Dab d = tipDab(tip.data(), QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)), QColor(255, 255, 255));
    // The scale is 64 / 0.002 = 32000 tip pixels per image pixel, so a neighbour of the centre
    // already lands far outside the 64-pixel tip.
    d.size = 0.002f; // scale 2.097e9
    for (int step : {1, 3}) {
        Paint16Surface s(8, 8);
        s.setOrigin(-4, -4);
        render(s, d, step);
        QCOMPARE(at(s, 0, 0).a, 65535);
        // Clearing the centre in both planes leaves a blank surface only if nothing else was
        // painted.
        s.ImageSurfaceBase::fillRect(0, StepRect(0, 0, 0, 0));
        s.lowPlane()->fillRect(0, StepRect(0, 0, 0, 0));
        QVERIFY(untouched(s));
    }
    // A step of INT_MAX has no whole cell inside the surface.
    {
        Paint16Surface s(8, 8);
        s.setOrigin(-4, -4);
        s.renderDab(d, StepRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX), s.lowPlane());
        QVERIFY(untouched(s));
    }

    // A one-pixel tip at the smallest size whose scale fits still draws.
    QScopedPointer<ImageSurfaceBase> one(uniformTip(1, 1, 0));
    Dab e = tipDab(one.data(), QRect(), QColor(255, 255, 255));
    e.x = 3.5f;
    e.y = 2.25f;
    // The scale is 16384 x 65536 = 2^30, which fits an int. The centre (3.5, 2.25) belongs to
    // pixel (3, 2).
    e.size = 1.0f / 16384;
    Paint16Surface s(8, 8);
    render(s, e);
    QCOMPARE(at(s, 3, 2).a, 65535);
}

void TestDabs::hugeRoundDabsStayFinite_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<float>("hardness");
    QTest::addColumn<int>("centreCoverage");
    // At a radius of 5e8 the core's share of the radius rounds to 1 in
    // single precision: the dab is drawn as a hard disc, not as NaN.
    QTest::newRow("1e9, hardness 1") << 1e9f << 1.0f << 65535;
    // 20/27 of 65535, the softest centre. The surface is tiny against the radius, so all of its
    // pixels share this value.
    QTest::newRow("1e9, hardness 0") << 1e9f << 0.0f << 48544;
    QTest::newRow("1e6, hardness 1") << 1e6f << 1.0f << 65535;
}

void TestDabs::hugeRoundDabsStayFinite()
{
    QFETCH(float, size);
    QFETCH(float, hardness);
    QFETCH(int, centreCoverage);
    Paint16Surface s(16, 16);
    render(s, roundDab(8, 8, size, hardness));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QVERIFY(std::abs(at(s, x, y).a - centreCoverage) <= 1);
}

// ---------------------------------------------------------------------------
// Texture

void TestDabs::texture_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<float>("depth");
    QTest::addColumn<bool>("imageTip");
    QTest::addColumn<int>("referencePaper"); // -1: as without texture
    QTest::addColumn<float>("referenceDepth");

    for (bool image : {false, true}) {
        const QByteArray kind = image ? "image: " : "round: ";
        // White is T = 255, so the divisor ((255 + 1) / 256 - 1) x depth + 1 is 1 and the coverage
        // passes through unchanged. Depth 0 gives the same divisor for any paper.
        QTest::newRow(kind + "white leaves coverage") << 255 << 1.0f << image << -1 << 0.0f;
        QTest::newRow(kind + "depth 0 is no texture") << 0 << 0.0f << image << -1 << 0.0f;
        QTest::newRow(kind + "depth NaN is no texture") << 0 << kNaN << image << -1 << 0.0f;
        QTest::newRow(kind + "depth 3 acts as 1") << 60 << 3.0f << image << 60 << 1.0f;
        QTest::newRow(kind + "depth kInf acts as 1") << 60 << kInf << image << 60 << 1.0f;
    }
}

void TestDabs::texture()
{
    QFETCH(int, paper);
    QFETCH(float, depth);
    QFETCH(bool, imageTip);
    QFETCH(int, referencePaper);
    QFETCH(float, referenceDepth);

    ImageSurfaceBase tip(32, 32);
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            *tip.pixelPtr(i, j) = 0xff000000u | unsigned((i * 7 + j * 3) % 256) * 0x010101u;

    auto draw = [&](int texValue, float texDepth) {
        // The caller owns the returned surface. The paper lives only until this lambda returns,
        // which is long enough because the dab is drawn inside it.
        auto *s = new Paint16Surface(40, 40);
        ImageSurfaceBase tex(3, 3);
        tex.fill(0xff000000u | unsigned(texValue < 0 ? 0 : texValue) * 0x010101u);
        // Wrapping repeats the 3 x 3 paper over the whole 40 x 40 surface.
        tex.setWrapMode(1);
        // A soft dab, since paper cannot change full coverage and a hard core would hide an error
        // in the depth.
        Dab d = roundDab(20.3f, 19.6f, 27.0f, 0.4f, QColor(40, 90, 200, 230));
        if (imageTip) {
            d.tip = &tip;
            d.angle = 0.3f;
        }
        if (texValue >= 0) {
            d.texture = &tex;
            d.textureDepth = texDepth;
        }
        render(*s, d);
        return s;
    };
    QScopedPointer<Paint16Surface> withTexture(draw(paper, depth));
    QScopedPointer<Paint16Surface> reference(draw(referencePaper, referenceDepth));
    // Two blank surfaces would compare equal, so the reference must first show that it was
    // painted.
    QVERIFY(!untouched(*reference));
    QVERIFY(paintEqual(*withTexture, *reference));
}

void TestDabs::textureIsReadAtImageCoordinates()
{
    // A 2 x 1 wrapping texture, white then black, at depth 1 under a soft
    // dab: even columns keep the coverage, odd ones lose all of it.
    ImageSurfaceBase tex(2, 1);
    *tex.pixelPtr(0, 0) = 0xffffffffu;
    *tex.pixelPtr(1, 0) = 0xff000000u;
    tex.setWrapMode(1);
    Dab d = roundDab(4, 4, 100, 0);
    Paint16Surface plain(8, 8);
    // The odd horizontal origin matters: reading the paper from the surface's own corner instead
    // of the image's would swap the white and black columns.
    plain.setOrigin(-3, 2);
    render(plain, d);
    d.texture = &tex;
    d.textureDepth = 1.0f;
    Paint16Surface s(8, 8);
    s.setOrigin(-3, 2);
    render(s, d);
    for (int y = 2; y < 10; ++y) {
        for (int x = -3; x < 5; ++x) {
            // Confirms that the untextured dab has real coverage here, so a result of 0 on odd
            // columns can only come from the paper.
            QVERIFY(at(plain, x, y).a > 30000);
            // On black paper the divisor at depth 1 is 1/256, which drives any coverage well below
            // 1 under zero, where it is held. x & 1 is also right for negative x: -3 & 1 is 1.
            QCOMPARE(at(s, x, y).a, (x & 1) ? 0 : at(plain, x, y).a);
        }
    }
    // Full coverage has nothing the paper could take away.
    Dab h = roundDab(4, 4, 100, 1);
    h.texture = &tex;
    h.textureDepth = 1.0f;
    Paint16Surface hard(8, 8);
    render(hard, h);
    // Column 1 falls on black paper, yet v - 1 is 0 at full coverage, so no divisor can change it.
    QCOMPARE(at(hard, 1, 1).a, 65535);

    // Grey paper at half depth: v' = (v - 1) / (((T + 1) / 256 - 1) x depth + 1) + 1.
    tex.fill(0xff3f3f3fu); // T = 63: divisor 0.625
    d = roundDab(50, 50, 10, 1);
    d.texture = &tex;
    d.textureDepth = 0.5f;
    Paint16Surface t(100, 100);
    render(t, d);
    QCOMPARE(at(t, 50, 50).a, 65535);
    // Three pixels from the centre the bare coverage is 0.896. Its shortfall of 0.104 divided by
    // 0.625 becomes 0.1664, so 0.8336 remains.
    QVERIFY(std::abs(at(t, 53, 50).a - int((1.0 - 0.104 / 0.625) * 65535)) <= 1);
}

// ---------------------------------------------------------------------------
// Clipping

void TestDabs::steppedClipVisitsOnlyGridPixels()
{
    Dab d = roundDab(21.4f, 18.7f, 30, 0.3f, QColor(200, 100, 50, 180));
    Paint16Surface whole(48, 40);
    whole.setOrigin(-5, -3);
    whole.fill(0x40206080u);
    Paint16Surface stepped(48, 40);
    stepped.setOrigin(-5, -3);
    stepped.fill(0x40206080u);
    render(whole, d);
    const StepRect clip(-3, 2, 33, 30, 4);
    stepped.renderDab(d, clip, stepped.lowPlane());

    for (int y = -3; y < 37; ++y) {
        for (int x = -5; x < 43; ++x) {
            // The clip within the dab's bounds (6, 3)-(36, 33) is
            // (6, 3)-(33, 30); its whole 4 x 4 cells start at 8..28, 4..24.
            const bool visited = x % 4 == 0 && y % 4 == 0 && x >= 8 && x <= 28 && y >= 4 && y <= 24;
            // A visited pixel gets the coverage of its own position, as in the full drawing, not
            // an average over its cell. The other pixels of a cell keep the background, which fill
            // put into both planes.
            const unsigned int hi = visited ? whole.pixelAt(x, y) : 0x40206080u;
            const unsigned int lo = visited ? whole.lowPlane()->pixelAt(x, y) : 0x40206080u;
            if (stepped.pixelAt(x, y) != hi || stepped.lowPlane()->pixelAt(x, y) != lo)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
        }
    }
}

void TestDabs::quadrantsMatchWholeDab()
{
    // Dabs drawn in four quadrant clips, as the project paints a batch, look
    // exactly as when drawn whole.
    ImageSurfaceBase tip(20, 20);
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            *tip.pixelPtr(i, j) = 0xff000000u | unsigned(std::min(255, 2 * ((i - 10) * (i - 10) + (j - 10) * (j - 10)))) * 0x010101u;
    std::vector<Dab> dabs;
    dabs.push_back(roundDab(30.2f, 29.9f, 25, 0.6f, QColor(255, 0, 0, 120)));
    dabs.push_back(roundDab(35.5f, 31.0f, 18, 0.1f, QColor(0, 0, 255, 200)));
    Dab turned = tipDab(&tip, QRect(), QColor(0, 200, 0, 160));
    turned.x = 28.7f;
    turned.y = 33.1f;
    turned.size = 27;
    turned.angle = -1.1f;
    dabs.push_back(turned);

    Paint16Surface whole(64, 64);
    Paint16Surface parts(64, 64);
    for (const Dab &d : dabs)
        render(whole, d);
    // The split falls at 31 and 30, neither a multiple of four, so groups of columns begin
    // elsewhere than in the whole drawing.
    const int mx = 31, my = 30;
    // Corners given as two points are inclusive. Ending at mx - 1 and starting at mx leaves no gap
    // and no shared pixel, which would be painted twice.
    const QRect quadrants[] = {QRect(QPoint(0, 0), QPoint(mx - 1, my - 1)), QRect(QPoint(mx, 0), QPoint(63, my - 1)),
                               QRect(QPoint(0, my), QPoint(mx - 1, 63)), QRect(QPoint(mx, my), QPoint(63, 63))};
    // Within each quadrant the dabs keep their order. They overlap and are translucent, so another
    // order would give other colours.
    for (const QRect &q : quadrants)
        for (const Dab &d : dabs)
            parts.renderDab(d, StepRect(q), parts.lowPlane());
    QVERIFY(!untouched(whole));
    QVERIFY(paintEqual(whole, parts));
}

// ---------------------------------------------------------------------------
// Round brush-tip image

void TestDabs::roundBrushTip()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    // Starts from a colour that is neither grey nor opaque, so a pixel the function skips is
    // noticed.
    image.fill(0x12345678u);
    renderRoundBrushTip(image, 1.0f);
    // Black is full paint and white is none, the same sense in which image tips are read.
    QCOMPARE(image.pixel(32, 32), 0xff000000u);
    for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
        QCOMPARE(image.pixel(corner), 0xffffffffu);
    // Lighter from the centre outwards, opaque grey everywhere.
    int previous = 0;
    for (int x = 32; x < 64; ++x) {
        const QRgb p = image.pixel(x, 32);
        QCOMPARE(qAlpha(p), 255);
        QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        QVERIFY(qRed(p) >= previous);
        previous = qRed(p);
    }
    // A grey strictly between black and white shows that the tip has a soft edge even at hardness
    // 1.
    QVERIFY(qRed(image.pixel(56, 32)) > 0 && qRed(image.pixel(56, 32)) < 255);

    // Other formats receive the same picture.
    QImage grey(64, 64, QImage::Format_Grayscale8);
    renderRoundBrushTip(grey, 1.0f);
    QCOMPARE(grey.convertToFormat(QImage::Format_ARGB32), image);
}

void TestDabs::roundBrushTipSurvivesAnyHardness_data()
{
    QTest::addColumn<float>("hardness");
    QTest::addColumn<bool>("likeZero");
    QTest::newRow("NaN") << kNaN << true;
    QTest::newRow("negative") << -1.0f << true;
    QTest::newRow("-kInf") << -kInf << true;
    QTest::newRow("above 1") << 5.0f << false;
    QTest::newRow("huge") << 1e30f << false;
    QTest::newRow("inf") << kInf << false;
}

void TestDabs::roundBrushTipSurvivesAnyHardness()
{
    QFETCH(float, hardness);
    QFETCH(bool, likeZero);
    // Unequal, partly odd sides check that the tip does not rely on a square image.
    QImage image(48, 31, QImage::Format_ARGB32_Premultiplied);
    renderRoundBrushTip(image, hardness);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            QVERIFY(qAlpha(p) == 255 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        }
    }
    // Hardness that is NaN or below zero must give the softest tip. Rows above 1 are held only to
    // opaque grey in every pixel.
    if (likeZero) {
        QImage soft(48, 31, QImage::Format_ARGB32_Premultiplied);
        renderRoundBrushTip(soft, 0.0f);
        QCOMPARE(image, soft);
    }
}

QTEST_GUILESS_MAIN(TestDabs)

} // namespace tst_dabs

#include "tst_dabs.moc"
