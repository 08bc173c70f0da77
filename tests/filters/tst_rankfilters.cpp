/*
 * Checks the median, despeckle and expand-selection filters, which pick or keep existing levels,
 * so results are mostly compared exactly. The expected values come from small images whose ranks,
 * differences or mask edges can be counted by hand. Pixel tests run the filter with
 * runPassesInTiles from one surface into another; the tiling test does so twice with different
 * tile sizes and allows no difference. Each test makes its own filter and surfaces, so their order
 * doesn't matter.
 */
#include "RankFilters.h"
#include "SurfacePatterns.h"
#include "TilingFixtures.h"

#include <QTest>
#include "TestMain.h"
#include <limits>
#include <memory>

namespace tst_rankfilters {

using namespace tilingfixtures;

namespace {

// Multiplying by 0x010101 copies the level into all three colour bytes: 39 = 0x27 gives
// 0xff272727. The level must lie in 0..255, since a larger one would carry into the next byte.
unsigned int grey(int v)
{
    return 0xff000000u | unsigned(v) * 0x010101u;
}

// Any name other than "median" and "despeckle" gives the expand filter, so a typing error in a row
// doesn't show as a null pointer.
std::unique_ptr<Filter> makeFilter(const QString &kind)
{
    if (kind == "median")
        return std::make_unique<HistogramFilter>();
    if (kind == "despeckle")
        return std::make_unique<DespeckleFilter>();
    return std::make_unique<ExpandSelectionFilter>();
}

// A selection mask: black with white where select says.
template<class Select>
void fillMask(ImageSurfaceBase &s, Select select)
{
    // The coordinates passed to select count from 0, so the masks must be surfaces whose bounds
    // start at (0, 0).
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            *s.pixelPtr(x, y) = select(x, y) ? grey(255) : grey(0);
}

} // namespace

// The private slots are the tests, and a slot ending in _data supplies the rows for the one named
// without it.
class TestRankFilters : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        HistogramFilter median;
        DespeckleFilter despeckle;
        ExpandSelectionFilter expand;
        MinMaxFilter minMax;
        QCOMPARE(median.name(), QString("Median"));
        QCOMPARE(despeckle.name(), QString("Despeckle"));
        QCOMPARE(expand.name(), QString("Expand Selection"));
        QCOMPARE(median.controls(), QString("FilterDialogs/MedianControls.qml"));
        QCOMPARE(despeckle.controls(), QString("FilterDialogs/DotNoiseControls.qml"));
        QCOMPARE(expand.controls(), QString("FilterDialogs/ExpandSelectionControls.qml"));
        QCOMPARE(minMax.controls(), QString());
        QVERIFY(expand.isSelectionFilter() && !minMax.isSelectionFilter());
        // Radius 4 on each side: 10 - 4 = 6 and 5 + 2 x 4 = 13.
        QCOMPARE(median.affectedRect(QRect(10, 10, 5, 5)), QRect(6, 6, 13, 13));
        // Shrinking reads as far as growing does, so the rectangle must grow by the radius without
        // its sign: 10 - 3 = 7 and 5 + 2 x 3 = 11.
        expand.setRadius(-3);
        QCOMPARE(expand.affectedRect(QRect(10, 10, 5, 5)), QRect(7, 7, 11, 11));
        QCOMPARE(despeckle.affectedRect(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    }

    void parametersAreClamped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        // The columns are QVariant because radius and threshold are whole numbers and percentile
        // is a float.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("radius below") << "median" << "radius" << QVariant(0) << QVariant(1);
        QTest::newRow("radius above") << "median" << "radius" << QVariant(99) << QVariant(50);
        QTest::newRow("percentile above") << "median" << "percentile" << QVariant(2.0f) << QVariant(1.0f);
        // NaN fails every ordering comparison and can slip through a plain clamp, so it needs a
        // row of its own.
        QTest::newRow("percentile NaN") << "median" << "percentile"
                                        << QVariant(std::numeric_limits<float>::quiet_NaN()) << QVariant(0.0f);
        QTest::newRow("strength below") << "despeckle" << "threshold" << QVariant(-5) << QVariant(0);
        QTest::newRow("strength above") << "despeckle" << "threshold" << QVariant(500) << QVariant(100);
        QTest::newRow("expand above") << "expand" << "radius" << QVariant(999) << QVariant(250);
        // Expand is the one filter here whose radius has a sign, so its range is tested at both
        // ends.
        QTest::newRow("expand below") << "expand" << "radius" << QVariant(-999) << QVariant(-250);
    }

    void parametersAreClamped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setParameters(QVariantMap{{key, value}});
        QCOMPARE(f->property(key.toLatin1()), expected);
    }

    // Grey levels 0..80 in a 9 x 9 block: the window of radius 4 about the
    // middle holds all 81, the default rank is trunc(0.5 x 81) = 40, the
    // 40th smallest level is 39; percentile 1 is the largest and 0 (taken
    // as 0.01, rank 0, raised to 1) the smallest.
    void medianRanks_data()
    {
        QTest::addColumn<float>("percentile");
        QTest::addColumn<int>("level");
        QTest::newRow("median") << 0.5f << 39;
        QTest::newRow("largest") << 1.0f << 80;
        QTest::newRow("lowest") << 0.0f << 0;
        // trunc(0.1 x 81) = 8, and the 8th smallest level is 7 because levels start at 0.
        QTest::newRow("0.1") << 0.1f << 7;
    }

    void medianRanks()
    {
        QFETCH(float, percentile);
        QFETCH(int, level);
        const QRect image(0, 0, 9, 9);
        ImageSurfaceBase src(image), out(image);
        // Each level occurs once, so a rank that is off by one shows as a level that is off by
        // one.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                *src.pixelPtr(x, y) = grey(y * 9 + x);
        HistogramFilter f;
        f.setPercentile(percentile);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // (4, 4) is the only pixel whose window of radius 4 lies wholly inside the 9 x 9 image;
        // elsewhere the worked ranks don't apply.
        QCOMPARE(*out.pixelPtr(4, 4), grey(level));
    }

    void flatAreaStaysFlat_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        QTest::newRow("median") << "median" << 1;
        QTest::newRow("median step 2") << "median" << 2;
        QTest::newRow("despeckle") << "despeckle" << 1;
    }

    void flatAreaStaysFlat()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        const QRect image(0, 0, 32, 24);
        ImageSurfaceBase src(image), out(image);
        // Half-transparent, so that a change in alpha, or a rounding loss from scaling colour by
        // alpha, would break the exact comparison.
        src.fill(0x80a0b0c0u);
        std::unique_ptr<Filter> f = makeFilter(kind);
        runPassesInTiles(*f, &src, &out, StepRect(image, step), true);
        QCOMPARE(largestDifference(out, src, StepRect(image, step)), 0);
    }

    // A preview step above the radius shows the source.
    void medianCoarseStepShowsTheSource()
    {
        const QRect image(0, 0, 32, 24);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 1);
        HistogramFilter f;
        // The nearest sampled neighbour is 2 pixels away and so outside a window of radius 1,
        // which leaves only the pixel itself.
        f.setRadius(1);
        runPassesInTiles(f, &src, &out, StepRect(image, 2), false);
        QCOMPARE(largestDifference(out, src, StepRect(image, 2)), 0);
    }

    // A speckle must differ from every visible neighbour by 105 - strength.
    void despeckle_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("speckle");
        QTest::addColumn<bool>("replaced");
        // The difference 255 - 20 = 235 is well over the 105 - 50 = 55 needed.
        QTest::newRow("bright on dark") << 50 << 255 << true;
        // This row and the next pin the limit as inclusive: 124 - 20 = 104 stays, 125 - 20 = 105
        // goes. The two rows at strength 100 do the same about 5.
        QTest::newRow("strength 0, difference 104") << 0 << 124 << false;
        QTest::newRow("strength 0, difference 105") << 0 << 125 << true;
        QTest::newRow("strength 100, difference 5") << 100 << 25 << true;
        QTest::newRow("strength 100, difference 4") << 100 << 24 << false;
    }

    void despeckle()
    {
        QFETCH(int, strength);
        QFETCH(int, speckle);
        QFETCH(bool, replaced);
        const QRect image(0, 0, 7, 7);
        ImageSurfaceBase src(image), out(image);
        src.fill(grey(20));
        *src.pixelPtr(3, 3) = grey(speckle);
        DespeckleFilter f;
        f.setThreshold(strength);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(3, 3), replaced ? grey(20) : grey(speckle));
        // A neighbour of the speckle has other neighbours of its own level, so it is no speckle
        // itself and must stay as it was.
        QCOMPARE(*out.pixelPtr(2, 3), grey(20));
    }

    // +3 turns one selected pixel into a 7 x 7 square; -3 removes a bar 6
    // pixels wide and leaves the middle column of one 7 wide; 0 is the mask.
    void expandSelection_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<QRect>("expected");
        // The pixel (15, 10) spreads to columns 12..18 and rows 7..13.
        QTest::newRow("+3 of a pixel") << 3 << 15 << 1 << QRect(12, 7, 7, 7);
        // The bar covers columns 10..15. Taking 3 from each side would leave 13..12, which is
        // nothing, and the empty QRect contains no point, so all pixels must be black.
        QTest::newRow("-3 of 6 wide") << -3 << 10 << 6 << QRect();
        // The bar fills rows 0..20, yet only rows 3..17 remain: what lies outside the image counts
        // as not selected, so the selection shrinks from the image's edge too.
        QTest::newRow("-3 of 7 wide") << -3 << 10 << 7 << QRect(13, 3, 1, 15);
        QTest::newRow("0") << 0 << 10 << 7 << QRect(10, 10, 7, 1);
    }

    void expandSelection()
    {
        QFETCH(int, radius);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(QRect, expected);
        const QRect image(0, 0, 30, 21);
        ImageSurfaceBase mask(image), out(image);
        // A pixel for +3, bars (rows 0..20) for -3, a 7 x 1 line for 0.
        fillMask(mask, [&](int x, int y) {
            return x >= left && x < left + width && (radius < 0 || y == 10);
        });
        ExpandSelectionFilter f;
        f.setRadius(radius);
        runPassesInTiles(f, &mask, &out, StepRect(image), true);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 30; ++x)
                QCOMPARE(*out.pixelPtr(x, y), expected.contains(x, y) ? grey(255) : grey(0));
    }

    void tilingDoesNotShow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        for (const char *kind : {"median", "despeckle", "expand"})
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 step %2").arg(kind).arg(step))) << QString(kind) << step;
    }

    void tilingDoesNotShow()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        const QRect image(0, 0, 96, 72);
        ImageSurfaceBase src(image), whole(image), tiled(image);
        fillPattern(&src, 4);
        std::unique_ptr<Filter> f = makeFilter(kind);
        // A radius of 5 exceeds the largest step, 4, so the median still filters there instead of
        // showing the source. The negative value makes expand shrink the selection.
        f->setProperty("radius", kind == "expand" ? -5 : 5);
        // At 100 a difference of 5 already makes a speckle, which gives despeckle the most pixels
        // to replace. Filters without this property just gain an unused dynamic one.
        f->setProperty("threshold", 100);
        const StepRect rect(image, step);
        runPassesInTiles(*f, &src, &whole, rect, false);
        // Windows cross the edges of 24 x 16 tiles, so a tile that read only its own pixels would
        // differ from the first run along its border.
        runPassesInTiles(*f, &src, &tiled, rect, false, 24, 16);
        QCOMPARE(largestDifference(whole, tiled, rect), 0);
    }
};

QTEST_GUILESS_MAIN(TestRankFilters)

} // namespace tst_rankfilters

#include "tst_rankfilters.moc"
