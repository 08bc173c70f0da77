/*
 * Checks that warping a raw layer straight from its pyramid gives the same pixels as developing
 * one level into a surface and warping that surface. Each data row pairs a quad with a step, and
 * both warps draw onto surfaces filled with one marker colour before they are compared. A second
 * test hands the pyramid warp sources it has nothing to draw from and expects the marker to
 * survive.
 */
#include <QtTest>
#include "TestMain.h"

#include <FreeImage.h>

#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "ImageSurface.h"
#include "PyramidWarp.h"
#include "QuadWarp.h"

namespace tst_pyramidwarp {

namespace {

constexpr unsigned int untouched = 0x40102030u;

// Wraps the corners because a bare array cannot be copied into a test data column.
struct Quad
{
    float c[4][2];
};

// A raw image with colour everywhere, so that a wrong tap shows.
FIBITMAP *makeColourful(int w, int h)
{
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGB16, w, h, 48);
    for (int y = 0; y < h; ++y) {
        // Red wraps at x = 35, where 66500 becomes 964, so the picture has hard edges as well as
        // slopes.
        auto *row = reinterpret_cast<FIRGB16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < w; ++x)
            row[x] = FIRGB16{WORD(x * 1900 % 65536), WORD(y * 2300 % 65536), WORD((x * y * 97) % 65536)};
    }
    return bitmap;
}

// The developed pixels of one level, as a surface over the layer's bounds.
ImageSurfaceBase *developedAtLevel(const CameraRawLayer &layer, int level)
{
    // The caller deletes this surface.
    auto *surface = new ImageSurfaceBase(layer.rawBounds());
    const QRect b = layer.rawBounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *surface->pixelPtr(x, y) = layer.developPixel(x, y, level);
    return surface;
}

} // namespace

class TestPyramidWarp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void matchesSurfaceWarp_data();
    void matchesSurfaceWarp();
    void otherLayersDrawNothing();
};

void TestPyramidWarp::matchesSurfaceWarp_data()
{
    QTest::addColumn<Quad>("quad");
    QTest::addColumn<int>("step");

    // The layer covers (3, -2) to (50, 29).
    const Quad same{{{3, -2}, {51, -2}, {51, 30}, {3, 30}}};
    // The edges (20, 30) and (-30, 20) are perpendicular and equally long, so the 48 by 32 layer
    // is also squeezed into a square.
    const Quad turned{{{40, 0}, {60, 30}, {30, 50}, {10, 20}}};
    const Quad perspective{{{0, 0}, {63, 5}, {50, 40}, {8, 60}}};
    for (int step : {1, 2, 4, 16}) {
        QTest::addRow("same place, step %d", step) << same << step;
        QTest::addRow("turned, step %d", step) << turned << step;
        QTest::addRow("perspective, step %d", step) << perspective << step;
    }
}

void TestPyramidWarp::matchesSurfaceWarp()
{
    QFETCH(Quad, quad);
    QFETCH(int, step);

    CameraRawLayer layer(nullptr, makeColourful(48, 32));
    layer.translate(QPoint(3, -2));
    layer.setExposure(0.5f);
    layer.prepareForComposite();

    // The pyramid warp must sample exactly what a warp of the developed
    // level would: same taps, same weights, same compositing.
    ImageSurfaceBase *source = developedAtLevel(layer, CameraRawLayer::levelForScale(step));
    ImageSurfaceBase expected(QRect(-4, -4, 72, 72));
    ImageSurfaceBase actual(QRect(-4, -4, 72, 72));
    expected.fill(untouched);
    actual.fill(untouched);
    // The last coordinates are inclusive: -4 + 72 - 1 = 67.
    const StepRect rect(-4, -4, 67, 67, step);
    warpQuad(&expected, source, quad.c, rect);
    warpQuadFromPyramid(&actual, &layer, quad.c, rect);
    delete source;

    int written = 0;
    for (int y = -4; y < 68; ++y) {
        for (int x = -4; x < 68; ++x) {
            // Looks at each pixel, not just those on the step grid, so a block filled to the wrong
            // size fails too.
            QCOMPARE(actual.pixelAt(x, y), expected.pixelAt(x, y));
            written += actual.pixelAt(x, y) != untouched;
        }
    }
    // Two warps that both drew nothing would agree as well.
    QVERIFY(written > 0);
}

void TestPyramidWarp::otherLayersDrawNothing()
{
    BitmapLayer bitmap(nullptr, 8, 8);
    // Opaque white differs from the marker, so a bitmap drawn by mistake would show.
    bitmap.surface()->fill(0xffffffffu);
    CameraRawLayer empty(nullptr, nullptr);
    ImageSurfaceBase dst(16, 16);
    dst.fill(untouched);
    const Quad quad{{{0, 0}, {8, 0}, {8, 8}, {0, 8}}};
    warpQuadFromPyramid(&dst, &bitmap, quad.c, StepRect(0, 0, 15, 15));
    warpQuadFromPyramid(&dst, &empty, quad.c, StepRect(0, 0, 15, 15));
    warpQuadFromPyramid(&dst, nullptr, quad.c, StepRect(0, 0, 15, 15));
    for (int i = 0; i < 256; ++i)
        QCOMPARE(dst.pixels()[i], untouched);
}

QTEST_GUILESS_MAIN(TestPyramidWarp)

} // namespace tst_pyramidwarp

#include "tst_pyramidwarp.moc"
