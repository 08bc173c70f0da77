/*
 * Checks the tile, tilt shift and denoise filters against pixels and numbers that can be worked
 * out by hand, and against their own output in other tilings. Most tests fill a small surface, set
 * up a filter and run its passes through runPassesInTiles, then compare pixels. For the tile
 * filter the source pixels carry their own coordinates, so an output pixel tells where it came
 * from. Two tests go without rendering: the tilt shift index is computed directly, and its mouse
 * handling is driven with made-up positions.
 */
#include "DenoiseFilter.h"
#include "SurfacePatterns.h"
#include "TileFilter.h"
#include "TiltShiftFilter.h"
#include "TilingFixtures.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <memory>

namespace tst_tiledenoisefilters {

using namespace tilingfixtures;

namespace {

// A layer's surface whose every pixel tells where it is: (u, v) in the
// layer as red and green.
void fillCoordinates(ImageSurfaceBase &s)
{
    // Red and green hold 8 bits each, so the layer may be at most 256 pixels wide and high; a
    // larger u would run into the alpha bits. The position is counted from the layer's origin and
    // not from the image's.
    for (int v = 0; v < s.height(); ++v)
        for (int u = 0; u < s.width(); ++u)
            *s.pixelPtr(s.origin().x() + u, s.origin().y() + v) = 0xff000000u | unsigned(u) << 16 | unsigned(v) << 8;
}

// The value fillCoordinates gives to layer pixel (u, v). For (99, 59) it is 0xff633b00.
unsigned int coordinates(int u, int v)
{
    return 0xff000000u | unsigned(u) << 16 | unsigned(v) << 8;
}

std::unique_ptr<Filter> makeFilter(const QString &kind)
{
    if (kind == "tile")
        return std::make_unique<TileFilter>();
    if (kind == "tilt shift")
        return std::make_unique<TiltShiftFilter>();
    // Any other name ends here, so a misspelt kind in the data would test the denoise filter
    // without a warning.
    return std::make_unique<DenoiseFilter>();
}

} // namespace

class TestTileDenoiseFilters : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndClamps()
    {
        TileFilter tile;
        TiltShiftFilter tilt;
        DenoiseFilter denoise;
        ReduceJpegArtifactsFilter jpeg;
        QCOMPARE(tile.name(), QString("Tile"));
        QCOMPARE(tilt.name(), QString("Tilt Shift"));
        QCOMPARE(denoise.name(), QString("Reduce Noise"));
        QCOMPARE(jpeg.name(), QString("Reduce Jpeg Artifacts"));
        QCOMPARE(jpeg.controls(), QString("FilterDialogs/ReduceJpegArtifactsControls.qml"));
        QVERIFY(tile.coversWholeImage());
        QCOMPARE(tile.affectedRect(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
        QCOMPARE(tilt.radius(), 20.0f);
        // The blur reaches 80 pixels to each side, four times the radius of 20: 100 - 80 = 20, and
        // 80 + 1 + 80 = 161.
        QCOMPARE(tilt.affectedRect(QRect(100, 100, 1, 1)), QRect(20, 20, 161, 161));
        QCOMPARE(denoise.strength(), 0.35f);
        tile.setXOffset(-1 << 30);
        QCOMPARE(tile.xOffset(), -10000);
        tilt.setFalloff(9.0f);
        QCOMPARE(tilt.falloff(), 2.0f);
        tilt.setFocusHeight(-1.0f);
        QCOMPARE(tilt.focusHeight(), 0.0f);
        denoise.setStrength(5.0f);
        QCOMPARE(denoise.strength(), 1.0f);
        jpeg.setStrength(5.0f);
        // The JPEG variant stops at 0.75, while the plain denoise filter above goes up to 1.
        QCOMPARE(jpeg.strength(), 0.75f);
    }

    // Copies of a 100 x 60 layer, as (layer origin, offset) -> the layer
    // pixel shown at an image point.
    void tileCopies_data()
    {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("shows");
        // In these rows the pixel shown is (at - origin - offset) modulo the layer's size, here
        // 100 x 60.
        QTest::newRow("first copy") << QPoint(0, 0) << QPoint(0, 0) << QPoint(10, 5) << QPoint(10, 5);
        QTest::newRow("copy to the right") << QPoint(0, 0) << QPoint(0, 0) << QPoint(210, 5) << QPoint(10, 5);
        QTest::newRow("copy below") << QPoint(0, 0) << QPoint(0, 0) << QPoint(10, 125) << QPoint(10, 5);
        QTest::newRow("offset right") << QPoint(0, 0) << QPoint(50, 0) << QPoint(50, 0) << QPoint(0, 0);
        QTest::newRow("offset left") << QPoint(0, 0) << QPoint(-50, 0) << QPoint(50, 0) << QPoint(0, 0);
        QTest::newRow("offset up") << QPoint(0, 0) << QPoint(0, -7) << QPoint(3, 0) << QPoint(3, 7);
        // 10000 is a multiple of 100, so u is 0; 10000 = 166 * 60 + 40, so v is 40.
        QTest::newRow("large negative") << QPoint(0, 0) << QPoint(-10000, -10000) << QPoint(0, 0) << QPoint(0, 40);
        QTest::newRow("layer origin is the phase") << QPoint(30, 40) << QPoint(0, 0) << QPoint(30, 40) << QPoint(0, 0);
        // 29 - 30 and 39 - 40 are both -1 and must wrap to 99 and 59. The % operator of C++ leaves
        // -1 there, so the size has to be added for negative results.
        QTest::newRow("left of the layer") << QPoint(30, 40) << QPoint(0, 0) << QPoint(29, 39) << QPoint(99, 59);
    }

    void tileCopies()
    {
        QFETCH(QPoint, origin);
        QFETCH(QPoint, offset);
        QFETCH(QPoint, at);
        QFETCH(QPoint, shows);
        const QRect image(0, 0, 300, 200);
        ImageSurfaceBase layer(QRect(origin, QSize(100, 60))), out(image);
        fillCoordinates(layer);
        TileFilter f;
        f.setXOffset(offset.x());
        f.setYOffset(offset.y());
        // Uses 64 x 64 tiles, so points such as (210, 5) fall in a later tile. A copy pattern that
        // began anew in each tile would fail.
        runPassesInTiles(f, &layer, &out, StepRect(image), true, 64, 64);
        QCOMPARE(*out.pixelPtr(at.x(), at.y()), coordinates(shows.x(), shows.y()));
    }

    void tileOfEmptyLayerIsTransparent()
    {
        const QRect image(0, 0, 20, 20);
        ImageSurfaceBase layer(0, 0), out(image);
        // Filled with opaque white first, so a filter that returned without writing would not
        // pass. An empty layer has no pixel to repeat, and the output must be cleared instead.
        out.fill(0xffffffffu);
        TileFilter f;
        runPassesInTiles(f, &layer, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(7, 7), 0u);
    }

    // The row's sigma index: 0 on the focus line, growing with the squared
    // distance, capped at the last entry of the step, and safe far away.
    void tiltShiftIndex_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<float>("falloff");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        // Height 400, focus 0.5: the line is row 200; falloff 1 reaches full
        // blur 200 rows away: index 4096 d^2 / 40000.
        QTest::newRow("focus line") << 200 << 1.0f << 1 << 0;
        // 4096 * 100 / 40000 = 10.24, cut to 10.
        QTest::newRow("10 rows") << 210 << 1.0f << 1 << 10;
        QTest::newRow("100 rows") << 100 << 1.0f << 1 << 1024;
        // At 200 rows the formula gives 4096, one past the last entry, so the cap brings it to
        // 4095.
        QTest::newRow("at the falloff") << 0 << 1.0f << 1 << 4095;
        QTest::newRow("step 4 capped") << 0 << 1.0f << 4 << 1023;
        // A step of 4 has a quarter of the entries: 100 rows away gives 1024 / 4 = 256.
        QTest::newRow("step 4 scaled") << 300 << 1.0f << 4 << 256;
        // Falloff 0.05 is full blur 10 rows away: 4096 * 25 / 100.
        QTest::newRow("falloff below 0.05") << 205 << 0.0f << 1 << 1024;
        // The squared distance is about 4 * 10^18, and 4096 times that no longer fits in 64 bits,
        // so integer arithmetic would overflow before the cap could act.
        QTest::newRow("far outside") << 2000000000 << 1.0f << 1 << 4095;
        QTest::newRow("far above") << -2000000000 << 1.0f << 2 << 2047;
    }

    void tiltShiftIndex()
    {
        QFETCH(int, y);
        QFETCH(float, falloff);
        QFETCH(int, step);
        QFETCH(int, expected);
        QCOMPARE(TiltShiftFilter::sigmaIndex(y, 400, 0.5f, falloff, step), expected);
    }

    void tiltShiftKeepsTheFocusRow()
    {
        const QRect image(0, 0, 50, 40);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 7);
        for (int x = 0; x < 50; ++x)
            *src.pixelPtr(x, 20) |= 0xff000000u;
        TiltShiftFilter f;
        f.setTarget(nullptr, &src);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // Row 20 is the focus line of a 40 row image, where the index is 0, so it may differ from
        // the source by one level of rounding at most.
        for (int x = 0; x < 50; ++x)
            QVERIFY(channelDifference(*out.pixelPtr(x, 20), *src.pixelPtr(x, 20)) <= 1);
        // Far from the line the image is blurred.
        QVERIFY(largestDifference(out, src, StepRect(0, 0, 49, 2, 1)) > 10);
    }

    void tiltShiftFocusFollowsTheMouse()
    {
        TiltShiftFilter f;
        ImageSurfaceBase target(QRect(0, 0, 100, 200));
        f.setTarget(nullptr, &target);
        QSignalSpy changed(&f, &TiltShiftFilter::focusHeightChanged);
        const float top[2] = {10.0f, -30.0f};
        f.mousePress(nullptr, nullptr, top, 1.0f);
        QCOMPARE(f.focusHeight(), 0.0f);
        const float middle[2] = {10.0f, 50.0f};
        // A move whose last argument is 0 must change nothing; the same move with 0.5 sets the
        // focus to 50 / 200 = 0.25.
        f.mouseMove(nullptr, nullptr, middle, 0.0f);
        QCOMPARE(f.focusHeight(), 0.0f);
        f.mouseMove(nullptr, nullptr, middle, 0.5f);
        QCOMPARE(f.focusHeight(), 0.25f);
        const float below[2] = {10.0f, 900.0f};
        f.mousePress(nullptr, nullptr, below, 1.0f);
        QCOMPARE(f.focusHeight(), 1.0f);
        // The press above the image, the second move and the press below it each change the value.
        // The ignored move must not emit the signal.
        QCOMPARE(changed.count(), 3);
    }

    // Transparent stays transparent with colour 0; flat stays flat. Where
    // tilt shift's sigma changes from row to row the recursion does not
    // settle exactly, so the alpha of a flat area may drift a few levels.
    void flatAreas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("colour");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("tilt shift flat") << "tilt shift" << 0xff4080c0u << 3;
        QTest::newRow("tilt shift transparent") << "tilt shift" << 0u << 0;
        QTest::newRow("denoise flat") << "denoise" << 0xff4080c0u << 0;
        QTest::newRow("denoise half transparent") << "denoise" << 0x80ffffffu << 0;
    }

    void flatAreas()
    {
        QFETCH(QString, kind);
        QFETCH(uint, colour);
        QFETCH(int, tolerance);
        const QRect image(0, 0, 40, 400);
        ImageSurfaceBase src(image), out(image);
        src.fill(colour);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setTarget(nullptr, &src);
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        QVERIFY(largestDifference(out, src, StepRect(image)) <= tolerance);
        // The tolerance above is for the alpha drift. The colour bits are compared exactly, down
        // one column through all 400 rows and so through the whole range of blur.
        for (int y = 0; y < 400; ++y)
            QCOMPARE(*out.pixelPtr(20, y) & 0xffffffu, colour & 0xffffffu);
    }

    // Strength 0 keeps every coefficient; a dark flat colour loses its
    // only coefficient at strength 1; previews at step 2 or more show the
    // source; alpha is never filtered.
    void denoiseStrengths()
    {
        const QRect image(0, 0, 37, 29);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 11);
        DenoiseFilter f;
        f.setStrength(0.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QVERIFY(largestDifference(out, src, StepRect(image)) <= 1);
        f.setStrength(1.0f);
        runPassesInTiles(f, &src, &out, StepRect(image, 2), false);
        // At step 2 just the aligned positions are computed, so the comparison has to sample the
        // same grid.
        const StepRect sampled(alignToStep(StepRect(image, 2), image), 2);
        QCOMPARE(largestDifference(out, src, sampled), 0);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                QCOMPARE(*out.pixelPtr(x, y) >> 24, *src.pixelPtr(x, y) >> 24);
        // In a flat area each channel has a single coefficient. Red is 0x0c = 12, small enough to
        // be dropped at strength 1, which leaves 0; green at 0x80 and blue at 0xff are kept.
        src.fill(0xff0c80ffu);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(20, 15), 0xff0080ffu);
    }

    // In an adjustment layer a tile reads nothing outside itself: the
    // pixels around it may be changing in the composite.
    void denoiseInAdjustmentLayerStaysInsideItsBlock()
    {
        const QRect image(0, 0, 64, 64);
        // Lies 16 pixels inside the image on all sides, so src has neighbours in every direction
        // while alone ends at the block. A read outside the block would therefore make the two
        // results differ.
        const QRect block(16, 16, 32, 32);
        ImageSurfaceBase src(image), alone(block), out(image), outAlone(block);
        fillPattern(&src, 12);
        alone.copyFromRect(&src, StepRect(block));
        DenoiseFilter f;
        f.setIsAdjustmentLayer(true);
        f.setStrength(0.8f);
        runPassesInTiles(f, &src, &out, StepRect(block), true);
        runPassesInTiles(f, &alone, &outAlone, StepRect(block), true);
        QCOMPARE(largestDifference(out, outAlone, StepRect(block)), 0);
    }

    void denoiseFollowsTheZoom()
    {
        DenoiseFilter f;
        QVERIFY(f.isViewZoomedIn());
        QSignalSpy spy(&f, &DenoiseFilter::isViewZoomedInChanged);
        // Must accept null for both arguments, leave the zoom state as it is and emit no signal.
        f.paintOverlay(nullptr, nullptr);
        QCOMPARE(spy.count(), 0);
    }

    // One tile or many, at any step, give the same image.
    void tilingAgrees_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        for (const char *kind : {"tile", "tilt shift", "denoise"})
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 step %2").arg(kind).arg(step))) << QString(kind) << step;
    }

    void tilingAgrees()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        const QRect image(0, 0, 61, 43);
        ImageSurfaceBase src(image), whole(image), tiled(image);
        fillPattern(&src, 6);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setTarget(nullptr, &src);
        // Shifts the tile filter's copies off the 16 pixel tile grid. On a class that does not
        // declare xOffset this adds a dynamic property that changes no pixels, so the test needs
        // no special case.
        f->setProperty("xOffset", -13);
        runPassesInTiles(*f, &src, &whole, StepRect(image, step), step == 1);
        // 16 and 12 are multiples of 4, so tiles begin on the grid at all three steps, while 61 x
        // 43 leaves a partial tile of 13 x 7 at the far corner.
        runPassesInTiles(*f, &src, &tiled, StepRect(image, step), step == 1, 16, 12);
        const StepRect sampled(alignToStep(StepRect(image, step), image), step);
        QCOMPARE(largestDifference(whole, tiled, sampled), 0);
    }
};

QTEST_GUILESS_MAIN(TestTileDenoiseFilters)

} // namespace tst_tiledenoisefilters

#include "tst_tiledenoisefilters.moc"
