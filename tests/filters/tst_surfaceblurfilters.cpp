/*
 * Checks the surface blur and the detail boost built on it, from parameter limits to exact output
 * pixels. Most pixel tests fill a source with a flat colour, an edge or a pattern, run the filter
 * with runPassesInTiles and compare surfaces within a tolerance or exactly. The last test instead
 * reduces the output to a 64-bit digest and compares it with stored numbers, so even a one-bit
 * change in the result shows. Tests build their own filters and surfaces and can run in any order.
 */
#include "LumaChroma.h"
#include "SurfaceBlurFilter.h"
#include "SurfacePatterns.h"
#include "TilingFixtures.h"

#include <QTest>
#include "TestMain.h"
#include <limits>
#include <memory>

namespace tst_surfaceblurfilters {

using namespace tilingfixtures;

namespace {

// Returns the base type, which lets the tests call setRadius and setThreshold directly on either
// kind. Names other than "boost" give the plain surface blur.
std::unique_ptr<SurfaceBlurFilter> makeFilter(const QString &kind)
{
    if (kind == "boost")
        return std::make_unique<BoostDetailFilter>();
    return std::make_unique<SurfaceBlurFilter>();
}

// Black on the left half, white on the right.
void fillEdge(ImageSurfaceBase &s)
{
    // For a width of 40, columns 0 to 19 are black and 20 to 39 white; edgeSensitivity reads the
    // two columns that meet there.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            *s.pixelPtr(x, y) = x < s.width() / 2 ? 0xff000000u : 0xffffffffu;
}

// FNV-1a over the pixels, row by row.
quint64 digest(const ImageSurfaceBase &s)
{
    // The hash relies on unsigned multiplication wrapping modulo 2 to the 64th, so h must stay an
    // unsigned 64-bit value.
    quint64 h = 14695981039346656037ull;
    for (unsigned int p : pixels(&s))
        for (int k = 0; k < 4; ++k) {
            // Bytes are taken by shifting, lowest first, so the digest does not depend on the byte
            // order of the machine. The multiplication after each byte makes the order of pixels
            // count as well as their values.
            h ^= (p >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    return h;
}

} // namespace

class TestSurfaceBlurFilters : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        SurfaceBlurFilter surface;
        BoostDetailFilter boost;
        QCOMPARE(surface.name(), QString("Surface Blur"));
        QCOMPARE(boost.name(), QString("Boost Detail"));
        QCOMPARE(surface.radius(), 8.0f);
        QCOMPARE(boost.radius(), 8.0f);
        QCOMPARE(boost.threshold(), 0.4f);
        QCOMPARE(boost.boost(), 1.0f);
        QCOMPARE(surface.controls(), QString("FilterDialogs/SurfaceBlurControls.qml"));
        QCOMPARE(boost.controls(), QString("FilterDialogs/BoostDetailControls.qml"));
        // The affected rectangle comes back as given, not grown by the radius of 8.
        QCOMPARE(surface.affectedRect(QRect(3, 4, 5, 6)), QRect(3, 4, 5, 6));
        QCOMPARE(boost.passCount(true), 1);
    }

    void parametersAreClamped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("expected");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("radius above") << "surface" << "radius" << 500.0f << 100.0f;
        QTest::newRow("radius NaN") << "surface" << "radius" << nan << 0.0f;
        // Boost detail has a narrower radius range than surface blur: 50 would be accepted there,
        // where the limit is 100, but is cut to 10 here. The lower end differs too, 0.1 instead of
        // 0.
        QTest::newRow("boost radius above") << "boost" << "radius" << 50.0f << 10.0f;
        QTest::newRow("boost radius below") << "boost" << "radius" << 0.0f << 0.1f;
        QTest::newRow("threshold above") << "surface" << "threshold" << 2.0f << 1.0f;
        QTest::newRow("threshold below") << "boost" << "threshold" << -1.0f << 0.0f;
        QTest::newRow("boost above") << "boost" << "boost" << 9.0f << 4.0f;
        QTest::newRow("boost below") << "boost" << "boost" << -1.0f << 0.0f;
    }

    void parametersAreClamped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(float, value);
        QFETCH(float, expected);
        std::unique_ptr<SurfaceBlurFilter> f = makeFilter(kind);
        f->setParameters(QVariantMap{{key, value}});
        // QCOMPARE allows floats a small relative error, which suits limits such as 0.1, but an
        // expected 0 is matched by zero alone.
        QCOMPARE(f->property(key.toLatin1()).toFloat(), expected);
    }

    // The covariance of a flat area is zero, so the mean comes back, up to
    // the image's border (edge clamping).
    void flatAreaStaysFlat_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        QTest::newRow("surface") << "surface" << 1;
        QTest::newRow("surface step 4") << "surface" << 4;
        QTest::newRow("boost") << "boost" << 1;
    }

    void flatAreaStaysFlat()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        const QRect image(0, 0, 48, 32);
        ImageSurfaceBase src(image), out(image);
        // The three colour bytes differ, so channels mixed up on the way would show as more than
        // the allowed 1.
        src.fill(0xc05a80a0u);
        std::unique_ptr<SurfaceBlurFilter> f = makeFilter(kind);
        runPassesInTiles(*f, &src, &out, StepRect(image, step), true);
        QVERIFY(largestDifference(out, src, StepRect(image, step)) <= 1);
    }

    void neutralSettings()
    {
        const QRect image(0, 0, 40, 30);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 2);
        SurfaceBlurFilter surface;
        surface.setRadius(0.0f);
        runPassesInTiles(surface, &src, &out, StepRect(image), true);
        QCOMPARE(pixels(&out), pixels(&src));
        BoostDetailFilter boost;
        // Unlike radius 0 above, boost 0 still takes the pixel through luminance and back. The
        // expected value is therefore the source pixel rebuilt from its own quarter luma, which
        // rounding may leave slightly off the source.
        boost.setBoost(0.0f);
        runPassesInTiles(boost, &src, &out, StepRect(image), true);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const unsigned int o = *src.pixelPtr(x, y);
                QCOMPARE(*out.pixelPtr(x, y), withQuarterLuma(o, quarterLuma(o)));
            }
    }

    // A small threshold keeps an edge where it is; a large one blurs it.
    void edgeSensitivity()
    {
        const QRect image(0, 0, 40, 10);
        ImageSurfaceBase src(image), sharp(image), soft(image);
        fillEdge(src);
        SurfaceBlurFilter f;
        // The radius stays at its default of 8, so the window around columns 19 and 20 covers both
        // sides of the edge and the threshold alone decides whether they mix.
        f.setThreshold(0.0f);
        runPassesInTiles(f, &src, &sharp, StepRect(image), true);
        f.setThreshold(1.0f);
        runPassesInTiles(f, &src, &soft, StepRect(image), true);
        QVERIFY(channelDifference(*sharp.pixelPtr(19, 5), 0xff000000u) <= 2);
        QVERIFY(channelDifference(*sharp.pixelPtr(20, 5), 0xffffffffu) <= 2);
        // Column 19 is the last black one; at threshold 1 it must have taken in enough white to
        // move by more than 20.
        QVERIFY(channelDifference(*soft.pixelPtr(19, 5), 0xff000000u) > 20);
    }

    void tilingDoesNotShow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        for (int step : {1, 2, 4}) {
            QTest::newRow(qPrintable(QString("surface step %1").arg(step))) << "surface" << step;
            QTest::newRow(qPrintable(QString("boost step %1").arg(step))) << "boost" << step;
        }
    }

    void tilingDoesNotShow()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        const QRect image(0, 0, 96, 72);
        ImageSurfaceBase src(image), whole(image), tiled(image);
        fillPattern(&src, 7);
        std::unique_ptr<SurfaceBlurFilter> f = makeFilter(kind);
        // 5 lies inside the radius range of both kinds, so neither clamps it.
        f->setRadius(5.0f);
        const StepRect rect(image, step);
        runPassesInTiles(*f, &src, &whole, rect, false);
        runPassesInTiles(*f, &src, &tiled, rect, false, 24, 16);
        // No tolerance: a pixel must not depend on which tile it was computed in, or seams would
        // appear in the image.
        QCOMPARE(largestDifference(whole, tiled, rect), 0);
    }

    // The filtered pixels to the bit, in tiles of two sizes one after the
    // other, so that what one tile leaves behind cannot reach the next.
    void filteredPixelsAreFixed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<float>("radius");
        QTest::addColumn<int>("step");
        QTest::addColumn<quint64>("expected");
        // The digests hold for this exact setup: the 90 by 70 image, pattern argument 11,
        // threshold 0.3 and the row's radius and step. A deliberate change to the filter's
        // arithmetic, rounding included, or to fillPattern needs new numbers.
        QTest::newRow("surface r3") << "surface" << 3.0f << 1 << Q_UINT64_C(2075167576302960849);
        QTest::newRow("surface r9 step 2") << "surface" << 9.0f << 2 << Q_UINT64_C(13013927463680917008);
        QTest::newRow("boost r4") << "boost" << 4.0f << 1 << Q_UINT64_C(2662391844629734188);
    }
    void filteredPixelsAreFixed()
    {
        QFETCH(QString, kind);
        QFETCH(float, radius);
        QFETCH(int, step);
        QFETCH(quint64, expected);
        const QRect image(0, 0, 90, 70);
        ImageSurfaceBase src(image), large(image), small(image);
        fillPattern(&src, 11);
        std::unique_ptr<SurfaceBlurFilter> f = makeFilter(kind);
        f->setRadius(radius);
        f->setThreshold(0.3f);
        const StepRect rect(image, step);
        // Neither 90 nor 70 is a multiple of 64, 48, 20 or 12, so both runs include tiles of
        // uneven size. The larger tiles come first, so any buffer kept from them would be bigger
        // than the small tiles need and could expose old contents.
        runPassesInTiles(*f, &src, &large, rect, true, 64, 48);
        runPassesInTiles(*f, &src, &small, rect, true, 20, 12);
        // Checking both outputs against one number also proves that the tile size does not alter
        // the result. If the first check passes and the second fails, suspect tiling or leftover
        // state rather than the arithmetic.
        QCOMPARE(digest(large), expected);
        QCOMPARE(digest(small), expected);
    }
};

QTEST_GUILESS_MAIN(TestSurfaceBlurFilters)

} // namespace tst_surfaceblurfilters

#include "tst_surfaceblurfilters.moc"
