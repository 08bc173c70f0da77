/*
 * Checks how a surface is resampled to a new size, from the kernels, windows and tiles up to
 * finished images. A slow per-pixel version in double precision supplies expected pixels for small
 * sources, and stored hashes pin the exact output for larger ones. Other tests check properties
 * that any size should keep: symmetry under mirroring, flat colours, and no colour taken from
 * transparent pixels. The rest cover the surface's own bookkeeping: bounds, buffer ownership and
 * the allocated byte count. Since rescale replaces a surface's pixels, the tests take expected
 * values or copies before calling it.
 */
#include <QtTest>
#include "TestMain.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BlendModes.h"
#include "ImageSurface.h"
#include "SurfacePatterns.h"
#include "SurfaceRescale.h"

namespace tst_rescale {

namespace {

void fillRandom(ImageSurfaceBase &s, quint32 seed)
{
    QRandomGenerator rng(seed);
    unsigned int *p = s.pixels();
    for (qsizetype i = 0, n = qsizetype(s.width()) * s.height(); i < n; ++i) {
        unsigned int v = rng.generate();
        // Plenty of fully transparent and fully opaque pixels as well.
        switch (v % 5) {
        // The colour bits survive under zero alpha, so a resampler that averages colour without
        // weighting it by alpha gives wrong pixels.
        case 0: v &= 0x00ffffffu; break;
        case 1: v |= 0xff000000u; break;
        default: break;
        }
        p[i] = v;
    }
}

// A plain per-pixel transcription of the resampling rule in double
// precision: premultiplied sums over pixel-centred windows with the kernel's
// inner lobe, normalised by the weight sums.
std::vector<unsigned int> referenceRescale(const ImageSurfaceBase &src, int dw, int dh)
{
    const int sw = src.width();
    const int sh = src.height();
    // One kernel serves both axes, chosen by area and computed in 64 bits. Equal areas count as
    // enlarging: 10 x 5 to 5 x 10 is 50 against 50 and takes the second polynomial.
    const bool shrinking = qint64(dw) * dh < qint64(sw) * sh;
    auto kernel = [shrinking](double x) {
        // Distances arrive divided by the support, so the window's edge is at 1 and only the inner
        // piece of each cubic is needed. There the reducing kernel still has 7/6 - 2 + 8/9 = 1/18,
        // while the enlarging one is 0.
        const double t = std::min(std::fabs(x), 1.0);
        return shrinking ? 7.0 / 6.0 * t * t * t - 2.0 * t * t + 8.0 / 9.0 : 1.5 * t * t * t - 2.5 * t * t + 1.0;
    };
    auto support = [](int s, int d) {
        const double scale = double(d) / s;
        // Half the window's width in source pixels: 2 when enlarging, otherwise the reduction
        // ratio up to 4. For example, 100 to 50 gives 2, 100 to 10 would give 10 and is capped at
        // 4, and an unchanged size gives 1.
        return scale > 1.0 ? 2.0 : std::min(1.0 / scale, 4.0);
    };
    const double sx = support(sw, dw);
    const double sy = support(sh, dh);
    std::vector<unsigned int> out(size_t(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        // Maps the centre of a destination pixel to source coordinates. Working with centres
        // rather than left edges keeps the image from drifting by part of a pixel.
        const double cy = (y + 0.5) * sh / dh;
        for (int x = 0; x < dw; ++x) {
            const double cx = (x + 0.5) * sw / dw;
            double sum[4] = {0, 0, 0, 0};
            double weights = 0;
            // Takes the source pixels whose centres are within the support, clipped to the image.
            // Near a border some taps are lost, and the later division by the sum of the weights
            // makes up for them.
            for (int j = std::max(0, int(std::ceil(cy - 0.5 - sy))); j <= std::min(sh - 1, int(std::floor(cy - 0.5 + sy))); ++j) {
                for (int i = std::max(0, int(std::ceil(cx - 0.5 - sx))); i <= std::min(sw - 1, int(std::floor(cx - 0.5 + sx))); ++i) {
                    const double w = kernel((i + 0.5 - cx) / sx) * kernel((j + 0.5 - cy) / sy);
                    const unsigned int p = src.constPixels()[size_t(j) * sw + i];
                    const double a = (p >> 24) / 255.0;
                    // Colour is multiplied by alpha before summing, so a fully transparent pixel
                    // adds nothing to the colour whatever its bits say.
                    for (int c = 0; c < 3; ++c)
                        sum[c] += ((p >> (8 * c)) & 0xff) / 255.0 * a * w;
                    sum[3] += a * w;
                    weights += w;
                }
            }
            const double alpha = sum[3] / weights;
            unsigned int pixel = 0;
            // Rounds to the nearest byte. An alpha of 0.001 gives 0.755, cut to 0, and the pixel
            // then becomes zero altogether instead of keeping a colour nobody can see.
            const int ab = int(std::min(alpha * 255.0 + 0.5, 255.0));
            if (alpha > 0 && ab > 0) {
                pixel = unsigned(ab) << 24;
                for (int c = 0; c < 3; ++c) {
                    // Dividing by alpha undoes the premultiplication; the clamp catches sums that
                    // rounding has pushed just past 1.
                    const double v = std::clamp(sum[c] / weights / alpha, 0.0, 1.0);
                    pixel |= unsigned(std::lround(v * 255.0)) << (8 * c);
                }
            }
            out[size_t(y) * dw + x] = pixel;
        }
    }
    return out;
}

// Largest difference of any channel.
int channelDistance(unsigned int a, unsigned int b)
{
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return d;
}

// Shared by the reference and the mirror test, so a size added here is checked by both.
void sizePairs()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("enlarge 2x2 to 4x4") << QSize(2, 2) << QSize(4, 4);
    QTest::newRow("enlarge odd factors") << QSize(7, 5) << QSize(13, 11);
    QTest::newRow("halve") << QSize(20, 20) << QSize(10, 10);
    // The ratios are about 11 and 12, far beyond the support limit of 4.
    QTest::newRow("shrink past support cap") << QSize(45, 37) << QSize(4, 3);
    QTest::newRow("equal areas, stretch and squash") << QSize(10, 5) << QSize(5, 10);
    QTest::newRow("single pixel to many") << QSize(1, 1) << QSize(3, 2);
    QTest::newRow("row to single pixel") << QSize(5, 1) << QSize(1, 1);
    // Tiles are at most 512 wide, so 1100 splits into 512, 512 and 76. The next row does the same
    // vertically, where seams between bands could show.
    QTest::newRow("three tiles across") << QSize(600, 3) << QSize(1100, 2);
    QTest::newRow("three tiles down") << QSize(3, 700) << QSize(2, 1100);
    // With a ratio of 200 and a support of 4, each destination pixel reads only about 8 of its 200
    // columns.
    QTest::newRow("sparse columns") << QSize(2000, 3) << QSize(10, 2);
}

} // namespace

class TestRescale : public QObject
{
    Q_OBJECT

private slots:
    void kernels_data();
    void kernels();
    void tiles_data();
    void tiles();
    void windows_data();
    void windows();
    void matchesReference_data();
    void matchesReference();
    void outputsAreStable_data();
    void outputsAreStable();
    void mirrorCommutes_data();
    void mirrorCommutes();
    void flatColourStaysExact_data();
    void flatColourStaysExact();
    void colourBesideTransparencyKeepsValue();
    void transparentSourceGivesZeroPixels();
    void boundsOnlyChanges();
    void emptySourceOrDestination();
    void impossibleSizeLeavesSurface_data();
    void impossibleSizeLeavesSurface();
    void borrowedBufferIsLeftAlone();
};

void TestRescale::kernels_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("catmullRom");
    QTest::addColumn<float>("mitchell");
    QTest::newRow("0") << 0.0f << 1.0f << 0.88888896f;
    // The first cubic gives 1.5 / 8 - 2.5 / 4 + 1 = 0.5625, the second 7 / 48 - 1 / 2 + 8 / 9 =
    // 0.5347.
    QTest::newRow("0.5") << 0.5f << 0.5625f << 0.5347222f;
    QTest::newRow("-0.5 mirrors") << -0.5f << 0.5625f << 0.5347222f;
    QTest::newRow("1") << 1.0f << 0.0f << 0.0555556f;
    // Beyond 1 both kernels go negative. The windows scale their distances to at most 1, so this
    // outer part matters only when the kernels are called directly.
    QTest::newRow("1.5") << 1.5f << -0.0625f << -0.0347222f;
    QTest::newRow("2 and beyond") << 2.0f << 0.0f << 0.0f;
    QTest::newRow("far") << -7.0f << 0.0f << 0.0f;
}

void TestRescale::kernels()
{
    QFETCH(float, x);
    QFETCH(float, catmullRom);
    QFETCH(float, mitchell);
    QVERIFY2(std::fabs(catmullRomKernel(x) - catmullRom) < 1e-5f, qPrintable(QString::number(catmullRomKernel(x))));
    QVERIFY2(std::fabs(mitchellKernel(x) - mitchell) < 1e-5f, qPrintable(QString::number(mitchellKernel(x))));
}

void TestRescale::tiles_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("last");
    QTest::newRow("3 wide: 2 then 1") << QSize(3, 1) << 2 << QRect(0, 0, 2, 1) << QRect(2, 0, 1, 1);
    QTest::newRow("1 x 1") << QSize(1, 1) << 1 << QRect(0, 0, 1, 1) << QRect(0, 0, 1, 1);
    QTest::newRow("4 x 4 quarters") << QSize(4, 4) << 4 << QRect(0, 0, 2, 2) << QRect(2, 2, 2, 2);
    // 9000 needs 18 columns and 6000 needs 12 rows, which makes 216 tiles. The last starts at 17 x
    // 512 = 8704 and 11 x 512 = 5632 and takes what is left.
    QTest::newRow("capped at 512") << QSize(9000, 6000) << 216 << QRect(0, 0, 512, 512) << QRect(8704, 5632, 296, 368);
    // Three columns and 22 bands of 47 rows make 66 tiles; the last band starts at 21 x 47 = 987
    // and has 38 rows.
    QTest::newRow("bands to keep threads busy") << QSize(1100, 1025) << 66 << QRect(0, 0, 512, 47) << QRect(1024, 987, 76, 38);
    // Six columns and seven bands make 42 tiles. The minimum of 16 does not apply to the last
    // band, which gets the 4 rows left after 6 x 16.
    QTest::newRow("bands no shorter than 16") << QSize(3000, 100) << 42 << QRect(0, 0, 512, 16) << QRect(2560, 96, 440, 4);
    QTest::newRow("empty") << QSize(0, 5) << 0 << QRect() << QRect();
}

void TestRescale::tiles()
{
    QFETCH(QSize, size);
    QFETCH(int, count);
    QFETCH(QRect, first);
    QFETCH(QRect, last);
    const QVector<QRect> tiles = rescaleTiles(size);
    QCOMPARE(tiles.size(), count);
    // An empty size gives no tiles, and first() and last() require a list with at least one entry.
    if (count == 0)
        return;
    QCOMPARE(tiles.first(), first);
    QCOMPARE(tiles.last(), last);
    // Tiles that lie inside the image, do not overlap and add up to its area must cover each pixel
    // exactly once. None of the three checks would prove that alone.
    qint64 area = 0;
    for (int i = 0; i < tiles.size(); ++i) {
        area += qint64(tiles[i].width()) * tiles[i].height();
        QVERIFY(QRect(QPoint(0, 0), size).contains(tiles[i]));
        for (int j = 0; j < i; ++j)
            QVERIFY(!tiles[i].intersects(tiles[j]));
    }
    QCOMPARE(area, qint64(size.width()) * size.height());
}

void TestRescale::windows_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");
    QTest::addColumn<double>("support");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Centres at (index + 0.5) x ratio; source centres at i + 0.5.
    QTest::newRow("2 to 4: clipped at the left") << 2 << 4 << 2.0 << 0 << 0 << 1;
    // The centre is 9.5 x 0.5 = 4.75. The window runs from ceil(4.75 - 0.5 - 2) = 3 to floor(4.75
    // - 0.5 + 2) = 6.
    QTest::newRow("10 to 20: interior") << 10 << 20 << 2.0 << 9 << 3 << 6;
    QTest::newRow("100 to 50: support 2") << 100 << 50 << 2.0 << 10 << 19 << 22;
    // The centre is 55, so the window is ceil(50.5) = 51 to floor(58.5) = 58. These are 8 of the
    // 10 source pixels per step; the cap leaves the other two out.
    QTest::newRow("100 to 10: support capped at 4") << 100 << 10 << 4.0 << 5 << 51 << 58;
    // The centre is 4.5 and both ends fall exactly on whole numbers, 3 and 5. Pixels right at the
    // edge of the support belong to the window.
    QTest::newRow("same size: support 1") << 9 << 9 << 1.0 << 4 << 3 << 5;
    // The centre 9.75 would reach floor(11.25) = 11, but the source ends at 9.
    QTest::newRow("clipped at the right") << 10 << 20 << 2.0 << 19 << 8 << 9;
}

void TestRescale::windows()
{
    QFETCH(int, source);
    QFETCH(int, destination);
    QFETCH(double, support);
    QFETCH(int, index);
    QFETCH(int, first);
    QFETCH(int, last);
    QCOMPARE(rescaleSupport(source, destination), support);
    const RescaleWindow w = rescaleWindow(index, source, destination);
    QCOMPARE(w.first, first);
    QCOMPARE(w.last, last);
}

void TestRescale::matchesReference_data()
{
    sizePairs();
}

// The tiled, vectorised resampler against the plain per-pixel rule.
void TestRescale::matchesReference()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    ImageSurfaceBase s(from.width(), from.height());
    fillRandom(s, quint32(from.width() * 7919 + to.height()));
    // Computed first, because the rescale below overwrites the only copy of the source.
    const std::vector<unsigned int> expected = referenceRescale(s, to.width(), to.height());
    // The offset (-3, 4) should move the bounds only and leave the resampled pixels as they are.
    s.rescale(QRect(QPoint(-3, 4), to));
    QCOMPARE(s.bounds(), QRect(QPoint(-3, 4), to));
    for (int y = 0; y < to.height(); ++y) {
        for (int x = 0; x < to.width(); ++x) {
            const unsigned int got = s.constPixels()[size_t(y) * to.width() + x];
            const unsigned int want = expected[size_t(y) * to.width() + x];
            // One step per channel is allowed, since the two computations may round a borderline
            // value differently.
            if (channelDistance(got, want) > 1)
                QFAIL(qPrintable(QString("(%1, %2): %3, expected %4").arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
        }
    }
}

void TestRescale::outputsAreStable_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<quint64>("hash");
    QTest::newRow("quarter") << QSize(1024, 768) << QSize(256, 192) << Q_UINT64_C(0xd3fb781a053c4749);
    QTest::newRow("quarter, odd sizes") << QSize(1001, 603) << QSize(250, 151) << Q_UINT64_C(0x486e0e3af7db9440);
    QTest::newRow("half") << QSize(300, 200) << QSize(150, 100) << Q_UINT64_C(0x8a844568e22dccbe);
    QTest::newRow("one third, uneven") << QSize(257, 131) << QSize(86, 43) << Q_UINT64_C(0x2c7da90669807722);
    QTest::newRow("past the support cap") << QSize(900, 500) << QSize(41, 19) << Q_UINT64_C(0x91e67e68db898d7a);
    QTest::newRow("slight reduction") << QSize(333, 222) << QSize(301, 200) << Q_UINT64_C(0x1a90f9660ea86602);
    QTest::newRow("1.5x") << QSize(402, 268) << QSize(603, 402) << Q_UINT64_C(0x940ad8f2c76a5cb7);
    QTest::newRow("2x") << QSize(99, 61) << QSize(198, 122) << Q_UINT64_C(0xddffab9aa457b78e);
    QTest::newRow("3.7x") << QSize(37, 23) << QSize(137, 85) << Q_UINT64_C(0xc5db0114b75aebfa);
    // The area drops from 27000 to 17500, so this counts as a reduction although the width grows.
    // The next row has the same areas with the axes exchanged.
    QTest::newRow("wider, shorter") << QSize(90, 300) << QSize(250, 70) << Q_UINT64_C(0x039455c04abd8e76);
    QTest::newRow("narrower, taller") << QSize(300, 90) << QSize(70, 250) << Q_UINT64_C(0x27812d1d398c8b06);
    QTest::newRow("large result") << QSize(1024, 700) << QSize(1701, 1299) << Q_UINT64_C(0x01315fac3d5300f0);
    QTest::newRow("many tiles both ways") << QSize(1300, 900) << QSize(1211, 1103) << Q_UINT64_C(0x9cc75b07575d44bf);
    QTest::newRow("one column up") << QSize(1, 50) << QSize(7, 131) << Q_UINT64_C(0xfef990a2b10c29b1);
    QTest::newRow("one row down") << QSize(500, 1) << QSize(77, 1) << Q_UINT64_C(0x40df55b416864fe5);
    QTest::newRow("to one column") << QSize(40, 30) << QSize(1, 45) << Q_UINT64_C(0x7a3ef93797cd2263);
    QTest::newRow("to one pixel") << QSize(9, 9) << QSize(1, 1) << Q_UINT64_C(0x749b4ce85c02c124);
    QTest::newRow("from one pixel") << QSize(1, 1) << QSize(5, 4) << Q_UINT64_C(0x85aaa8387d68dd6d);
}

// Exactly the pixels the resampler has always produced on these sources: any
// change of tiling, vectorisation or evaluation order must keep them, with
// the wide lanes and without.
void TestRescale::outputsAreStable()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(quint64, hash);
    for (const bool wide : {false, true}) {
        setBlendWideVectors(wide);
        // Built again for each pass, as the previous rescale has replaced the pixels. The seed
        // depends only on the source size, so both passes start alike.
        ImageSurfaceBase s(from.width(), from.height());
        fillRandom(s, quint32(from.width() * 31 + from.height()));
        s.rescale(QRect(QPoint(0, 0), to));
        QCOMPARE(s.size(), to);
        // Both settings are held to one hash, which also proves that they agree with each other.
        QCOMPARE(pixelHash(s), hash);
    }
    setBlendWideVectors(true);
}

void TestRescale::mirrorCommutes_data()
{
    sizePairs();
}

// A resampler that drifts by part of a pixel does not commute with mirroring.
void TestRescale::mirrorCommutes()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    ImageSurfaceBase s(from.width(), from.height());
    fillRandom(s, 99);
    ImageSurfaceBase m(from.width(), from.height());
    // Reverses both axes at once, so the copy is the source turned by 180 degrees. A shift along
    // either axis then shows up in a single comparison.
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            *m.pixelPtr(from.width() - 1 - x, from.height() - 1 - y) = *s.constPixelPtr(x, y);
    s.rescale(QRect(QPoint(0, 0), to));
    m.rescale(QRect(QPoint(0, 0), to));
    for (int y = 0; y < to.height(); ++y) {
        for (int x = 0; x < to.width(); ++x) {
            const unsigned int a = *s.constPixelPtr(x, y);
            const unsigned int b = *m.constPixelPtr(to.width() - 1 - x, to.height() - 1 - y);
            // Mirroring also reverses the order in which weights are summed, so a difference of
            // one step is tolerated.
            if (channelDistance(a, b) > 1)
                QFAIL(qPrintable(QString("(%1, %2): %3 against %4").arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16)));
        }
    }
}

void TestRescale::flatColourStaysExact_data()
{
    QTest::addColumn<unsigned int>("colour");
    QTest::addColumn<QSize>("to");
    QTest::newRow("opaque, enlarged") << 0xff336699u << QSize(23, 17);
    QTest::newRow("opaque, reduced") << 0xff336699u << QSize(3, 2);
    QTest::newRow("half alpha, enlarged") << 0x80c01040u << QSize(23, 17);
    QTest::newRow("half alpha, reduced") << 0x80c01040u << QSize(3, 2);
}

void TestRescale::flatColourStaysExact()
{
    QFETCH(unsigned int, colour);
    QFETCH(QSize, to);
    ImageSurfaceBase s(11, 7);
    s.fill(colour);
    s.rescale(QRect(QPoint(0, 0), to));
    // Normalised weights average equal values to the same value, so no tolerance is given. With
    // alpha 0x80 this also shows that multiplying by alpha and dividing it out again loses
    // nothing.
    for (qsizetype i = 0; i < qsizetype(to.width()) * to.height(); ++i)
        QCOMPARE(s.constPixels()[i], colour);
}

void TestRescale::colourBesideTransparencyKeepsValue()
{
    // One opaque red pixel between two transparent black ones, enlarged by area to 27 and 4 pixels
    // and reduced to 2, so both kernels are used.
    for (const QSize to : {QSize(9, 3), QSize(2, 1), QSize(4, 1)}) {
        ImageSurfaceBase s(3, 1);
        s.fill(0x00000000u);
        *s.pixelPtr(1, 0) = 0xffff0000u;
        s.rescale(QRect(QPoint(0, 0), to));
        bool sawColour = false;
        for (qsizetype i = 0; i < qsizetype(to.width()) * to.height(); ++i) {
            const unsigned int p = s.constPixels()[i];
            // Alpha may take any value near the red pixel, but the colour must stay pure red.
            // Averaging without alpha weights would mix in the black and darken it.
            if (p >> 24) {
                sawColour = true;
                QCOMPARE(p & 0x00ffffffu, 0x00ff0000u);
            } else {
                QCOMPARE(p, 0u);
            }
        }
        // Without this, a result that was transparent throughout would pass.
        QVERIFY(sawColour);
    }
}

void TestRescale::transparentSourceGivesZeroPixels()
{
    ImageSurfaceBase s(13, 9);
    // White under zero alpha: the result must be 0, not the 0x00ffffff that copying the colour
    // would give.
    s.fill(0x00ffffffu);
    s.rescale(QRect(0, 0, 31, 4));
    QCOMPARE(s.size(), QSize(31, 4));
    for (qsizetype i = 0; i < 31 * 4; ++i)
        QCOMPARE(s.constPixels()[i], 0u);
}

void TestRescale::boundsOnlyChanges()
{
    ImageSurfaceBase s(QRect(2, 3, 5, 4));
    fillRandom(s, 7);
    const std::vector<unsigned int> before(s.constPixels(), s.constPixels() + 20);
    // The address is kept to show that an unchanged size reuses the buffer, whether the bounds
    // stay the same or only move.
    const unsigned int *buffer = s.constPixels();
    const qint64 bytes = ImageSurfaceBase::allocatedBytes64();

    s.rescale(QRect(2, 3, 5, 4));
    QCOMPARE(s.constPixels(), buffer);

    s.rescale(QRect(-40, 17, 5, 4));
    QCOMPARE(s.bounds(), QRect(-40, 17, 5, 4));
    QCOMPARE(s.constPixels(), buffer);
    QVERIFY(std::equal(before.begin(), before.end(), s.constPixels()));
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), bytes);

    s.rescale(QRect(1, 1, 10, 12));
    // The new buffer has 120 pixels and the old 20 are released, so the count grows by 100 x 4 =
    // 400 bytes.
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), bytes + (10 * 12 - 20) * 4);
}

void TestRescale::emptySourceOrDestination()
{
    // Without source pixels there is nothing to sample, yet the surface must still take the
    // requested bounds, with its 24 pixels zero.
    ImageSurfaceBase empty(QRect(5, 5, 0, 3));
    empty.rescale(QRect(1, 2, 6, 4));
    QCOMPARE(empty.bounds(), QRect(1, 2, 6, 4));
    for (qsizetype i = 0; i < 24; ++i)
        QCOMPARE(empty.constPixels()[i], 0u);

    // Read before the second surface exists. Once that is rescaled to zero width, its 256 bytes
    // must be gone from the count again.
    const qint64 bytes = ImageSurfaceBase::allocatedBytes64();
    ImageSurfaceBase s(8, 8);
    s.fill(0xffffffffu);
    s.rescale(QRect(3, 4, 0, 6));
    QVERIFY(s.isEmpty());
    QCOMPARE(s.origin(), QPoint(3, 4));
    // An empty surface still returns a pointer that is not null.
    QVERIFY(s.constPixels() != nullptr);
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), bytes);
}

void TestRescale::impossibleSizeLeavesSurface_data()
{
    QTest::addColumn<QRect>("to");
    // 40000 x 40000 pixels at 4 bytes are 6.4 billion bytes, about three times INT_MAX.
    QTest::newRow("over INT_MAX bytes") << QRect(0, 0, 40000, 40000);
    // 65536 x 16384 x 4 is exactly 2^32, which becomes 0 in 32 bits. A size check done in that
    // width would let it through.
    QTest::newRow("32-bit product wraps") << QRect(0, 0, 65536, 16384);
    QTest::newRow("negative width") << QRect(0, 0, -4, 10);
}

void TestRescale::impossibleSizeLeavesSurface()
{
    QFETCH(QRect, to);
    ImageSurfaceBase s(QRect(1, 2, 6, 5));
    fillRandom(s, 3);
    const std::vector<unsigned int> before(s.constPixels(), s.constPixels() + 30);
    const qint64 bytes = ImageSurfaceBase::allocatedBytes64();
    // The request has to be refused before anything changes: bounds, all 30 pixels and the byte
    // count stay as they were.
    s.rescale(to);
    QCOMPARE(s.bounds(), QRect(1, 2, 6, 5));
    QVERIFY(std::equal(before.begin(), before.end(), s.constPixels()));
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), bytes);
}

void TestRescale::borrowedBufferIsLeftAlone()
{
    alignas(16) unsigned int buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xff204060u);
    {
        // The surface works directly on the caller's array and does not own it. Rescaling must
        // move it to a buffer of its own, which ownsData() confirms.
        ImageSurfaceBase s(buffer, 4, 4);
        s.rescale(QRect(0, 0, 8, 2));
        QVERIFY(s.ownsData());
        QCOMPARE(s.size(), QSize(8, 2));
        QCOMPARE(s.pixelAt(7, 1), 0xff204060u);
    }
    // Read after the surface is destroyed, so neither the rescale nor the destructor may have
    // touched the caller's array.
    QCOMPARE(buffer[15], 0xff204060u);
}

QTEST_GUILESS_MAIN(TestRescale)

} // namespace tst_rescale

#include "tst_rescale.moc"
