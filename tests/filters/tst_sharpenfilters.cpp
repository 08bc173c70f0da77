/*
 * Runs three sharpening filters and a vignette blur over small images in memory and checks the
 * pixels that come out. The pixel tests share one path: fill a source surface, set up a filter,
 * send its passes over the image with runPassesInTiles, then compare the output with the source, a
 * computed pixel or a second output. Parameter limits and pushLuminance are checked without a
 * surface. Filters and surfaces are local to the test that uses them, so the tests do not depend
 * on their order.
 */
#include "LumaChroma.h"
#include "SharpenFilters.h"
#include "SurfacePatterns.h"
#include "TilingFixtures.h"
#include "VignetteBlurFilter.h"

#include <QTest>
#include "TestMain.h"
#include <limits>
#include <memory>

namespace tst_sharpenfilters {

using namespace tilingfixtures;

namespace {

// Builds an opaque pixel: the multiplication copies v into the three colour bytes, so grey(100) is
// 0xff646464. v must lie in 0..255, since a larger value would carry into the neighbouring bytes.
unsigned int grey(int v)
{
    return 0xff000000u | unsigned(v) * 0x010101u;
}

// A kind that matches none of the names falls through to the vignette blur, so a misspelt name in
// a data row tests that filter instead of failing.
std::unique_ptr<Filter> makeFilter(const QString &kind)
{
    if (kind == "unsharp")
        return std::make_unique<UnsharpMaskFilter>();
    if (kind == "local")
        return std::make_unique<LocalContrastFilter>();
    if (kind == "simple")
        return std::make_unique<SimpleSharpenFilter>();
    return std::make_unique<VignetteBlurFilter>();
}

} // namespace

// Qt Test runs the private slots, and a slot whose name ends in _data fills the table for the slot
// of the same name, which then runs once per row. Column names and types must match the QFETCH
// lines. Because the class is defined in a .cpp file, the .moc include has to follow it.
class TestSharpenFilters : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        UnsharpMaskFilter unsharp;
        LocalContrastFilter local;
        SimpleSharpenFilter simple;
        VignetteBlurFilter vignette;
        QCOMPARE(unsharp.name(), QString("Sharpen"));
        QCOMPARE(unsharp.radius(), 3.0f);
        QCOMPARE(unsharp.amount(), 1.5f);
        QCOMPARE(local.name(), QString("Local Contrast"));
        QCOMPARE(local.radius(), 40.0f);
        QCOMPARE(local.amount(), 0.4f);
        QCOMPARE(simple.name(), QString("Sharpen"));
        QCOMPARE(simple.blurX(), 2.0f);
        QCOMPARE(simple.amount(), 0.25f);
        QCOMPARE(vignette.name(), QString("Vignette Blur"));
        QCOMPARE(vignette.radius(), 20.0f);
        QCOMPARE(unsharp.controls(), QString("FilterDialogs/UnsharpMaskControls.qml"));
        QCOMPARE(local.controls(), QString("FilterDialogs/LocalContrastControls.qml"));
        QCOMPARE(simple.controls(), QString("FilterDialogs/BlurControls.qml"));
        QCOMPARE(vignette.controls(), QString("FilterDialogs/VignetteBlurControls.qml"));
        QCOMPARE(unsharp.passCount(false), 2);
        QCOMPARE(simple.passCount(true), 1);
    }

    // Values from presets and project files go through the setters.
    void parametersAreClamped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // Ordered comparisons with NaN are false, so a clamp built on them can let it through. The
        // row that uses it expects 0, the same value an amount below the range gives.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("amount below") << "unsharp" << "amount" << QVariant(-1.0f) << QVariant(0.0f);
        QTest::newRow("amount above") << "unsharp" << "amount" << QVariant(9.0f) << QVariant(5.0f);
        QTest::newRow("amount NaN") << "local" << "amount" << QVariant(nan) << QVariant(0.0f);
        QTest::newRow("threshold below") << "unsharp" << "threshold" << QVariant(-3) << QVariant(0);
        QTest::newRow("threshold above") << "unsharp" << "threshold" << QVariant(300) << QVariant(255);
        QTest::newRow("simple amount") << "simple" << "amount" << QVariant(7.0f) << QVariant(5.0f);
        QTest::newRow("vignette radius") << "vignette" << "radius" << QVariant(1e9f) << QVariant(1000.0f);
    }

    void parametersAreClamped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setParameters(QVariantMap{{key, value}});
        // The property is read back by name through the meta-object, so the key has to be a
        // declared property as well as a parameter name; an unknown name gives an invalid
        // QVariant.
        QCOMPARE(f->property(key.toLatin1()), expected);
    }

    // Grey 100 against a blurred grey 98: a difference of 8 quarter steps.
    void luminancePush_data()
    {
        QTest::addColumn<unsigned int>("original");
        QTest::addColumn<unsigned int>("blurred");
        QTest::addColumn<float>("amount");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<unsigned int>("expected");
        QTest::newRow("full push") << grey(100) << grey(98) << 1.0f << 0 << grey(102);
        // The grey difference is 2 as in the row above, but threshold 10 lets through a push of 1
        // instead of 2. The threshold weakens small differences by degrees; at 255, two rows down,
        // nothing of the push is left.
        QTest::newRow("ramped push") << grey(100) << grey(98) << 1.0f << 10 << grey(101);
        QTest::newRow("equal luminance") << grey(100) << grey(100) << 1.0f << 10 << grey(100);
        QTest::newRow("below 255") << grey(100) << grey(98) << 1.0f << 255 << grey(100);
        // The difference is 250 and the amount 5, a push of 1250 that has to stop at 255 rather
        // than wrap. The next row does the same downwards: (3 - 250) * 5 is -1235, which ends at
        // 0.
        QTest::newRow("clamped white") << grey(250) << grey(0) << 5.0f << 0 << grey(255);
        QTest::newRow("clamped black") << grey(3) << grey(250) << 5.0f << 0 << grey(0);
        // Colour rises from 0x64 to 0x66, 100 to 102, while alpha stays 0x40. The colour bytes
        // exceed alpha, so these are not premultiplied values.
        QTest::newRow("alpha kept") << 0x40646464u << grey(98) << 1.0f << 0 << 0x40666666u;
    }

    void luminancePush()
    {
        QFETCH(unsigned int, original);
        QFETCH(unsigned int, blurred);
        QFETCH(float, amount);
        QFETCH(int, threshold);
        QFETCH(unsigned int, expected);
        QCOMPARE(pushLuminance(original, blurred, amount, threshold), expected);
    }

    // Amount 0 rebuilds each pixel from its own luminance and chroma, so it
    // stays within a step of the source.
    void zeroAmountRebuildsTheSource_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unsharp") << "unsharp";
        QTest::newRow("simple") << "simple";
    }

    void zeroAmountRebuildsTheSource()
    {
        QFETCH(QString, kind);
        const QRect image(0, 0, 40, 30);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 3);
        std::unique_ptr<Filter> f = makeFilter(kind);
        // Set by name because the pointer is to the base class. A misspelt name would create a
        // dynamic property and leave the real amount at its default.
        f->setProperty("amount", 0.0f);
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const unsigned int o = *src.pixelPtr(x, y);
                // The exact comparison ties the filter to the LumaChroma functions, but an error
                // inside those would appear on both sides. The bound against the source pixel on
                // the next line catches that case.
                QCOMPARE(*out.pixelPtr(x, y), withQuarterLuma(o, quarterLuma(o)));
                QVERIFY(channelDifference(*out.pixelPtr(x, y), o) <= 2);
            }
    }

    void flatAreaStaysFlat_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unsharp") << "unsharp";
        QTest::newRow("local contrast") << "local";
        QTest::newRow("vignette") << "vignette";
    }

    void flatAreaStaysFlat()
    {
        QFETCH(QString, kind);
        const QRect image(0, 0, 64, 48);
        ImageSurfaceBase src(image), out(image);
        // Averaging equal pixels must give the same grey, with 1 left for rounding. The loops
        // include the border, where a blur that mixed in black from outside the image would darken
        // the result. Local contrast keeps its default radius of 40 here, and in 48 rows no pixel
        // is 40 rows away from both top and bottom.
        src.fill(grey(90));
        std::unique_ptr<Filter> f = makeFilter(kind);
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                QVERIFY(channelDifference(*out.pixelPtr(x, y), grey(90)) <= 1);
    }

    // Row and column strips of any height or width give the image of one
    // tile: every line is filtered whole.
    void tilingDoesNotShow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        for (const char *kind : {"unsharp", "vignette"})
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 step %2").arg(kind).arg(step))) << QString(kind) << step;
    }

    void tilingDoesNotShow()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        const QRect image(0, 0, 96, 72);
        ImageSurfaceBase src(image), whole(image), tiled(image);
        fillPattern(&src, 5);
        std::unique_ptr<Filter> f = makeFilter(kind);
        // Runs for both kinds, since setProperty on a name the class does not declare merely adds
        // a dynamic property. For the vignette, (30, 20) is off the middle of the image, so the
        // blur is not symmetric.
        f->setProperty("centre", QPoint(30, 20));
        const StepRect rect(image, step);
        runPassesInTiles(*f, &src, &whole, rect, false);
        // The same filter object runs again, so anything kept from the first run that altered the
        // result would show up too.
        runPassesInTiles(*f, &src, &tiled, rect, false, 24, 16);
        QCOMPARE(largestDifference(whole, tiled, rect), 0);
    }

    // Sigma 0 at the centre, near radius at the corners; the centre is
    // placed by a press or a drag, not by a move with the button up.
    void vignetteSharpAtTheCentre()
    {
        const QRect image(0, 0, 80, 60);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 9);
        VignetteBlurFilter f;
        // The fractions are cut off, not rounded: 25.7 becomes 25.
        const float press[2] = {25.7f, 33.2f};
        f.mousePress(nullptr, nullptr, press, 1.0f);
        QCOMPARE(f.centre(), QPoint(25, 33));
        const float hover[2] = {70.0f, 10.0f};
        f.mouseMove(nullptr, nullptr, hover, 0.0f);
        QCOMPARE(f.centre(), QPoint(25, 33));
        f.setRadius(8.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QVERIFY(channelDifference(*out.pixelPtr(25, 33), *src.pixelPtr(25, 33)) <= 1);
        // (79, 0) is the corner farthest from the centre, 54 columns and 33 rows away, or about 63
        // pixels, so the blur should be plainly visible there.
        QVERIFY(channelDifference(*out.pixelPtr(79, 0), *src.pixelPtr(79, 0)) > 8);
    }

    // A centre read from a file may lie anywhere, and a one-pixel image has
    // no half size: the table index stays inside the table.
    void vignetteCentreAnywhere_data()
    {
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("image");
        // Both coordinates fit in an int, but the square of 2000000000 is 4e18, so a distance
        // computed in 32 bits would overflow.
        QTest::newRow("far away") << QPoint(2000000000, -2000000000) << QRect(0, 0, 32, 24);
        QTest::newRow("one pixel") << QPoint(0, 0) << QRect(0, 0, 1, 1);
    }

    void vignetteCentreAnywhere()
    {
        QFETCH(QPoint, centre);
        QFETCH(QRect, image);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 2);
        VignetteBlurFilter f;
        f.setCentre(centre);
        for (int step : {1, 4})
            runPassesInTiles(f, &src, &out, StepRect(image, step), false);
        // The one-pixel image has no pixel (10, 10); for that row, finishing both runs is the
        // test. With the far centre, the pixel must show some blur.
        if (image.width() > 1)
            QVERIFY(channelDifference(*out.pixelPtr(10, 10), *src.pixelPtr(10, 10)) > 0);
    }

    void vignetteZeroRadiusIsTheSource()
    {
        const QRect image(0, 0, 30, 20);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 4);
        VignetteBlurFilter f;
        f.setRadius(0.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // Compared exactly, without an allowance for rounding: at radius 0 the source pixels must
        // come through unchanged.
        QCOMPARE(pixels(&out), pixels(&src));
    }
};

QTEST_GUILESS_MAIN(TestSharpenFilters)

} // namespace tst_sharpenfilters

#include "tst_sharpenfilters.moc"
