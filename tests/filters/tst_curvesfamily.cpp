/*
 * Checks the colour-table filters (curves, brightness/contrast, invert, threshold) at two levels.
 * First their lookup tables or per-pixel functions are compared with fixed expected numbers; then
 * the filter runs over a small surface and each result pixel is compared with what those same
 * tables or functions give. runFilter drives the second level, calling beginPass before runTile so
 * that the tile has its tables. Other tests cover parameter maps, change signals and building
 * tables on one thread while curves are edited on another. Each test makes its own filters and
 * surfaces, so the tests do not depend on their order.
 */
#include "TsanAnnotations.h"
#include "BlurFilter.h"
#include "BrightnessContrastFilter.h"
#include "CurvesFilter.h"
#include "ImageSurface.h"
#include "InvertFilter.h"
#include "ThresholdFilter.h"

#include <QPointF>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QThread>
#include <atomic>

namespace tst_curvesfamily {

using Table = std::array<unsigned char, 256>;
using IndexValues = QList<QPair<int, int>>;

namespace {

// Builds a curve in the form setParameters takes and toVariant gives back, a list of QPointF in a
// QVariant, so results can be compared with it directly.
QVariant curve(std::initializer_list<QPointF> points)
{
    QVariantList list;
    for (const QPointF &p : points)
        list.append(p);
    return list;
}

// Two end points and nothing between: input equals output. The tests also use it as the state a
// curve has after a reset.
const QVariant identity = curve({{0, 0}, {1, 1}});

// Runs one prepared pass of filter over the whole of src into dst.
void runFilter(Filter *filter, ImageSurfaceBase *dst, const ImageSurfaceBase *src, int step = 1)
{
    // The step goes into both the alignment and the tile. With step 2, only pixels on even
    // coordinates of a surface starting at 0,0 are written.
    const StepRect tile(alignToStep(StepRect(dst->bounds(), step), dst->bounds()), step);
    FilterProcess job(nullptr, filter, src, src, dst, tile, true, 0, dst->bounds());
    // The job carries the tables to the tile, so this has to come before runTile. A setter called
    // between the two would not be what this pass was prepared with.
    job.tables = filter->beginPass(0);
    filter->runTile(dst, src, &job);
}

// The fixed seed gives the same pixels on each run, so a mismatch can be reproduced. Alpha is
// random too, which lets the per-pixel checks catch a kernel that alters it.
void randomFill(ImageSurfaceBase *s, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int y = s->bounds().top(); y <= s->bounds().bottom(); ++y)
        for (int x = s->bounds().left(); x <= s->bounds().right(); ++x)
            *s->pixelPtr(x, y) = random.generate();
}

// Every pixel of dst against fn of the same pixel of src.
template<class Fn>
bool matchesPerPixel(const ImageSurfaceBase &dst, const ImageSurfaceBase &src, Fn fn)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
    // Starting from top() and left() keeps this right for surfaces that do not begin at 0,0.
    for (int y = dst.bounds().top(); y <= dst.bounds().bottom(); ++y)
        for (int x = dst.bounds().left(); x <= dst.bounds().right(); ++x)
            if (dst.pixelAt(x, y) != fn(src.pixelAt(x, y))) {
                // QVERIFY on the returned bool could only report false, so the position and the
                // three values are printed here.
                qWarning("pixel %d,%d: %08x from %08x, expected %08x", x, y, dst.pixelAt(x, y),
                         src.pixelAt(x, y), fn(src.pixelAt(x, y)));
                // Stops at the first mismatch, so a broken kernel prints one line and not one for
                // each pixel.
                return false;
            }
    return true;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each name with its _data slot, which supplies
// the rows. Because Q_OBJECT stands in a .cpp file, the generated .moc has to be included at the
// end.
class TestCurvesFamily : public QObject
{
    Q_OBJECT
private slots:
    void curveTables_data()
    {
        QTest::addColumn<QVariant>("master");
        QTest::addColumn<QVariant>("red");
        QTest::addColumn<IndexValues>("expected");
        // Includes both ends and their neighbours, where an error of one in scaling between 0..255
        // and 0..1 would show.
        const IndexValues ramp{{0, 0}, {1, 1}, {100, 100}, {128, 128}, {254, 254}, {255, 255}};
        QTest::newRow("identity") << identity << identity << ramp;
        // 1 - v lands a hair under a whole number at 100 and 254.
        QTest::newRow("inverting master")
            << curve({{0, 1}, {1, 0}}) << identity
            << IndexValues{{0, 255}, {1, 254}, {100, 154}, {128, 126}, {200, 54}, {254, 0}, {255, 0}};
        // The curve is smooth, not made of straight pieces: index 64 gives 116, while a straight
        // line from 0,0 to 0.5,0.8 would give 102. At the middle point, 0.8 * 255 = 204.
        QTest::newRow("smooth red")
            << identity << curve({{0, 0}, {0.5, 0.8}, {1, 1}})
            << IndexValues{{0, 0}, {32, 60}, {64, 116}, {100, 171}, {128, 204}, {192, 244}, {255, 255}};
        // Fixes the order: channel curve first, then master. Index 128 becomes about 0.25 through
        // red, and the master turns that into about 0.1, so 25. The other order would give about
        // 64. Results are cut, not rounded: 255 becomes 0.5 * 255 = 127.5, stored as 127.
        QTest::newRow("s-curve master after halving red")
            << curve({{0, 0}, {0.25, 0.1}, {0.75, 0.9}, {1, 1}}) << curve({{0, 0}, {1, 0.5}})
            << IndexValues{{0, 0}, {50, 3}, {128, 25}, {200, 76}, {255, 127}};
        QTest::newRow("overshoot clamps") << identity << curve({{0, -1}, {1, 2}})
                                          << IndexValues{{0, 0}, {84, 0}, {85, 0}, {86, 3}, {127, 126}, {169, 252}, {170, 255}, {255, 255}};
    }

    void curveTables()
    {
        QFETCH(QVariant, master);
        QFETCH(QVariant, red);
        QFETCH(IndexValues, expected);
        CurvesFilter f;
        f.setParameters(QVariantMap{{"RGBCurve", master}, {"RCurve", red}, {"GCurve", identity}, {"BCurve", identity}});
        const auto tables = f.buildTables();
        for (const auto &[index, value] : expected)
            QCOMPARE(int(tables->red[index]), value);
        // Green and blue see the master alone; alpha is never touched.
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(tables->green[i], tables->blue[i]);
            QCOMPARE(int(tables->alpha[i]), i);
        }
    }

    // Tables alone would not show a saturation step that changes pixels by default, so the whole
    // kernel is run on random pixels as well.
    void newCurvesFilterIsTheIdentity()
    {
        CurvesFilter f;
        const auto t = f.buildTables();
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(int(t->red[i]), i);
            QCOMPARE(int(t->green[i]), i);
            QCOMPARE(int(t->blue[i]), i);
        }
        ImageSurfaceBase src(16, 9), dst(16, 9);
        randomFill(&src, 1);
        runFilter(&f, &dst, &src);
        QVERIFY(matchesPerPixel(dst, src, [](unsigned int p) { return p; }));
    }

    // Saturation moves each colour channel away from or towards the pixel's grey, leaving alpha
    // alone. For 8040c0 the grey is 0x62, or 98. At -1 all three channels land on it; at -0.5 red
    // goes from 128 halfway to 113. Boosts are not the mirror image: at 0.5 red's distance from
    // grey grows from 30 to 52, giving 150, and blue is held at 255.
    void saturation_data()
    {
        QTest::addColumn<float>("saturation");
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<uint>("expected");
        QTest::newRow("-1 gives grey") << -1.0f << 0xff8040c0u << 0xff626262u;
        QTest::newRow("-1 keeps alpha") << -1.0f << 0x80ff0000u << 0x804d4d4du;
        QTest::newRow("-0.5") << -0.5f << 0xff8040c0u << 0xff715290u;
        QTest::newRow("-0.5 dark") << -0.5f << 0xff123456u << 0xff203241u;
        QTest::newRow("tiny boost") << 0.0001f << 0xff8040c0u << 0xff8041c0u;
        QTest::newRow("0.5 clamps") << 0.5f << 0xff8040c0u << 0xff9628ffu;
        QTest::newRow("0.5 of a saturated red") << 0.5f << 0x80ff0000u << 0x80ff0200u;
        QTest::newRow("1 dark") << 1.0f << 0xff123456u << 0xff003f90u;
        QTest::newRow("grey stays grey") << 1.0f << 0xff808080u << 0xff808080u;
    }

    void saturation()
    {
        QFETCH(float, saturation);
        QFETCH(uint, pixel);
        QFETCH(uint, expected);
        // The same expected value is asked of the bare function and of a filter whose curves are
        // untouched, so a failure here points at the function and one below at the kernel.
        QCOMPARE(saturatePixel(pixel, saturation), expected);
        CurvesFilter f;
        f.setSaturation(saturation);
        ImageSurfaceBase src(1, 1), dst(1, 1);
        src.fill(pixel);
        runFilter(&f, &dst, &src);
        QCOMPARE(dst.pixelAt(0, 0), expected);
    }

    void hostileSaturationStaysDefined()
    {
        // Values no dialog gives must not overflow the fixed-point products.
        for (float s : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()})
            for (unsigned int p : {0xffff0000u, 0xff00ffffu, 0xff000000u})
                QCOMPARE(saturatePixel(p, s) >> 24, 0xffu);
        // NaN is stored as 0, so the getter returns a value that compares equal to itself.
        CurvesFilter f;
        f.setSaturation(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(f.saturation(), 0.0f);
    }

    // Saturation has to come before the tables. Red is inverted and the master is bent here, so
    // swapping the two steps would change the result.
    void curveKernelIsTablesAfterSaturation()
    {
        CurvesFilter f;
        f.setSaturation(0.3f);
        f.setParameters(QVariantMap{{"RGBCurve", curve({{0, 0.1}, {0.5, 0.6}, {1, 0.9}})},
                                    {"RCurve", curve({{0, 1}, {1, 0}})},
                                    {"GCurve", curve({{0, 0}, {0.3, 0.5}, {1, 1}})},
                                    {"BCurve", identity}});
        const auto t = f.buildTables();
        // The bounds start at -3,5, so a kernel that took coordinates as offsets from 0,0 would
        // read or write the wrong pixels.
        ImageSurfaceBase src(QRect(-3, 5, 23, 7)), dst(QRect(-3, 5, 23, 7));
        randomFill(&src, 2);
        runFilter(&f, &dst, &src);
        QVERIFY(matchesPerPixel(dst, src, [&](unsigned int p) {
            const unsigned int s = saturatePixel(p, 0.3f);
            return unsigned(t->alpha[s >> 24]) << 24 | unsigned(t->red[(s >> 16) & 255]) << 16
                | unsigned(t->green[(s >> 8) & 255]) << 8 | t->blue[s & 255];
        }));
    }

    void setParametersCurveKeys()
    {
        CurvesFilter f;
        // Differs from the identity, so a curve that was wrongly reset would be noticed.
        const QVariant bent = curve({{0, 0}, {0.5, 0.75}, {1, 1}});
        f.setParameters(QVariantMap{{"RGBCurve", bent}, {"RCurve", bent}, {"GCurve", bent}, {"BCurve", bent}});
        // The spies are made after the curves are set, so that change is not in their counts.
        QSignalSpy curves(&f, &CurvesFilter::curveChanged);
        QSignalSpy params(&f, &Filter::parameterChanged);

        // Nothing that names no curve touches them: not a map, an empty
        // map, another filter's parameters.
        for (const QVariant &v : {QVariant(), QVariant(5), QVariant(QVariantMap()),
                                  QVariant(QVariantMap{{"threshold", 7}, {"radius", 2.0}})}) {
            f.setParameters(v);
            for (int c = 0; c < CurvesFilter::NumChannelTypes; ++c)
                QCOMPARE(f.getCurve(c)->toVariant(), bent);
        }
        QCOMPARE(curves.count(), 0);
        QCOMPARE(params.count(), 0);

        // A set of curves without green empties green: its table is zeros.
        f.setParameters(QVariantMap{{"RGBCurve", identity}, {"RCurve", identity}, {"BCurve", identity},
                                    {"Base", QVariantMap{{"saturation", -0.25}}}});
        // Once a map names some curve it describes the whole set: a missing key empties that curve
        // instead of keeping the old one.
        QCOMPARE(f.gCurve()->pointCount(), 0);
        QCOMPARE(f.rCurve()->toVariant(), identity);
        // Saturation travels in the nested Base map, not beside the curves.
        QCOMPARE(f.saturation(), -0.25f);
        // One signal for the whole map, although all four curves changed.
        QCOMPARE(curves.count(), 1);
        const auto t = f.buildTables();
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(t->green[i]), 0);
        QCOMPARE(int(t->red[200]), 200);
    }

    void parametersRoundTrip()
    {
        CurvesFilter f;
        f.setSaturation(0.5f);
        // Index 1 puts the new point between the two end points, which keeps the list in order of
        // x.
        f.rCurve()->insertPoint(1, 0.25f, 0.5f);
        const QVariantMap p = f.parameters().toMap();
        // QVariantMap sorts its keys by character code, so BCurve comes before Base: a capital C
        // sorts below a small a.
        QCOMPARE(p.keys(), QStringList({"BCurve", "Base", "GCurve", "RCurve", "RGBCurve"}));
        QCOMPARE(p.value("Base").toMap().keys(), QStringList({"saturation", "showPreview", "showSelectionMask"}));
        QCOMPARE(p.value("RCurve"), curve({{0, 0}, {0.25, 0.5}, {1, 1}}));
        CurvesFilter g;
        g.setParameters(p);
        QCOMPARE(g.parameters(), f.parameters());
    }

    void curveEditsAreParameterChanges()
    {
        CurvesFilter f;
        QSignalSpy params(&f, &Filter::parameterChanged);
        f.bCurve()->setPoint(1, 1.0f, 0.5f);
        // A point outside 0..1 still counts as one change.
        f.getCurve(CurvesFilter::Rgb)->addPoint(2.0f, 2.0f);
        QCOMPARE(params.count(), 2);
        // Indexes off either end give a null pointer, so callers with an unchecked index must test
        // the result.
        QVERIFY(!f.getCurve(-1));
        QVERIFY(!f.getCurve(4));

        f.setSaturation(0.75f);
        QSignalSpy saturation(&f, &CurvesFilter::saturationChanged);
        // The reset puts saturation and all curves back without sending saturationChanged.
        // Listeners hear of it through parameterChanged: the two edits and the saturation change
        // account for three signals, so a count above 3 needs one from the reset.
        f.initForTarget(nullptr, nullptr);
        QCOMPARE(f.saturation(), 0.0f);
        QCOMPARE(saturation.count(), 0);
        for (int c = 0; c < CurvesFilter::NumChannelTypes; ++c)
            QCOMPARE(f.getCurve(c)->toVariant(), identity);
        QVERIFY(params.count() > 3);
    }

    // The curve editor moves points on the GUI thread while previews and
    // background runs prepare passes; a pass must never see a list being
    // rebuilt.
    void tablesWhileCurvesAreEdited()
    {
        CurvesFilter f;
        std::atomic<bool> stop{false};
        std::atomic<int> passes{0};
        // The worker only sets a flag. QVERIFY returns from the function it stands in, so inside
        // the lambda it would leave the lambda and not the test.
        std::atomic<bool> wrong{false};
        QThread *preparer = QThread::create(Tsan::job(&stop, [&] {
            while (!stop.load()) {
                const auto t = std::static_pointer_cast<const CurveTables>(f.beginPass(0));
                // This holds at any moment between edits: the master stays the identity and red
                // only gains and loses a point at index 1, so its end point 1,1 remains. Any other
                // value means the tables were built from a list in the middle of a change.
                if (t->red[255] != 255)
                    wrong = true;
                ++passes;
            }
        }));
        preparer->start();
        // Goes on until there have been both 3000 rounds and 20 passes, so a worker that starts
        // late still overlaps with edits.
        for (int i = 0; i < 3000 || passes.load() < 20; ++i) {
            f.rCurve()->insertPoint(1, 0.5f, 0.5f + (i % 7) * 0.01f);
            for (int k = 0; k < 8; ++k)
                f.gCurve()->insertPoint(1, 0.1f * k, 0.3f);
            f.rCurve()->removePoint(1);
            for (int k = 0; k < 8; ++k)
                f.gCurve()->removePoint(1);
            // Also replaces the lists through setParameters now and then, a second way of writing
            // them besides the point edits.
            if (i % 500 == 0)
                f.setParameters(QVariantMap{{"RGBCurve", identity}, {"RCurve", identity},
                                            {"GCurve", identity}, {"BCurve", identity}});
        }
        // The flag must be set before wait(), or the worker's loop would never end. The thread
        // object is deleted only after it has finished.
        stop = true;
        preparer->wait();
        Tsan::joined(&stop);
        delete preparer;
        QVERIFY(!wrong.load());
    }

    void brightnessContrastTables_data()
    {
        QTest::addColumn<float>("contrast");
        QTest::addColumn<float>("brightness");
        QTest::addColumn<int>("range");
        QTest::addColumn<IndexValues>("expected");
        // The typed parameters turn literals such as 0 into the column's type. Streamed directly,
        // an int 0 would not match a float column.
        auto row = [](const char *name, float c, float b, int r, IndexValues v) {
            QTest::newRow(name) << c << b << r << v;
        };
        // Contrast turns about the middle: 128 stays, 64 falls to 48 and 192 rises to 207.
        row("contrast up", 0.5f, 0, 1, {{0, 0}, {16, 10}, {64, 48}, {128, 128}, {192, 207}, {240, 245}, {255, 255}});
        row("contrast down", -0.5f, 0, 1, {{16, 21}, {64, 79}, {128, 127}, {192, 176}, {240, 234}});
        row("midtones brighter", 0, 0.5f, 1, {{16, 22}, {64, 88}, {128, 163}, {192, 216}, {240, 246}});
        row("midtones darker", 0, -0.5f, 1, {{16, 9}, {64, 39}, {128, 92}, {192, 167}, {240, 233}});
        // Range 0 acts on the bright end: 0.5 lifts 192 to 201 and 240 to 255, but leaves 128
        // alone. Range 2 does the reverse, lifting 0 to 19 and leaving 192.
        row("highlights brighter", 0, 0.5f, 0, {{16, 16}, {64, 63}, {128, 128}, {192, 201}, {240, 255}, {255, 255}});
        row("highlights darker", 0, -0.5f, 0, {{64, 64}, {128, 127}, {192, 184}, {240, 223}, {255, 235}});
        row("shadows brighter", 0, 0.5f, 2, {{0, 19}, {16, 32}, {64, 71}, {128, 127}, {192, 192}});
        row("shadows darker", 0, -0.5f, 2, {{0, 0}, {16, 0}, {64, 54}, {128, 128}, {240, 240}});
        // The two settings can cancel: 16 stays 16, since contrast darkens it while brightness
        // lifts it.
        row("both", 0.3f, 0.4f, 1, {{16, 16}, {64, 71}, {128, 156}, {192, 218}, {240, 247}});
        // Expects the same 88 and 163 as the midtones row above.
        row("unknown range works as midtones", 0, 0.5f, 7, {{64, 88}, {128, 163}});
    }

    void brightnessContrastTables()
    {
        QFETCH(float, contrast);
        QFETCH(float, brightness);
        QFETCH(int, range);
        QFETCH(IndexValues, expected);
        const Table t = BrightnessContrastFilter::buildTable(contrast, brightness, range);
        for (const auto &[index, value] : expected)
            QCOMPARE(int(t[index]), value);
    }

    void brightnessContrastKernel()
    {
        BrightnessContrastFilter f;
        const Table same = BrightnessContrastFilter::buildTable(0, 0, BrightnessContrastFilter::Range_Midtones);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(same[i]), i);
        QSignalSpy range(&f, &BrightnessContrastFilter::rangeChanged);
        f.setParameters(QVariantMap{{"contrast", 0.2}, {"brightness", -0.3}, {"range", 2}});
        QCOMPARE(f.range(), BrightnessContrastFilter::Range_Shadows);
        QCOMPARE(range.count(), 1);
        // Built from floats, while the map above held doubles; the tables agree only if the filter
        // narrows its parameters to float.
        const Table t = BrightnessContrastFilter::buildTable(0.2f, -0.3f, 2);
        ImageSurfaceBase src(13, 4), dst(13, 4);
        randomFill(&src, 3);
        runFilter(&f, &dst, &src);
        // One table serves all three colour channels, and alpha is passed through by the mask.
        QVERIFY(matchesPerPixel(dst, src, [&](unsigned int p) {
            return (p & 0xff000000u) | unsigned(t[(p >> 16) & 255]) << 16 | unsigned(t[(p >> 8) & 255]) << 8 | t[p & 255];
        }));
    }

    void invert()
    {
        InvertFilter f;
        QVERIFY(f.controls().isEmpty());
        QVERIFY(!f.isSelectionFilter());
        QVERIFY(InvertSelectionFilter().isSelectionFilter());
        ImageSurfaceBase src(7, 5), once(7, 5), twice(7, 5);
        randomFill(&src, 4);
        *src.pixelPtr(0, 0) = 0x80102030u;
        runFilter(&f, &once, &src);
        // Each colour channel becomes 255 minus itself, so 0x10 gives 0xef, while alpha 0x80
        // stays.
        QCOMPARE(once.pixelAt(0, 0), 0x80efdfcfu);
        runFilter(&f, &twice, &once);
        QVERIFY(matchesPerPixel(twice, src, [](unsigned int p) { return p; }));
    }

    // Sampled tiles write only every step-th pixel of every step-th row, and
    // read the source's default pixel where the source ends.
    void sampledTileAndSourceEdge()
    {
        InvertFilter f;
        // The target reaches two pixels past the source on the right and at the bottom.
        ImageSurfaceBase src(QRect(0, 0, 4, 4)), dst(QRect(0, 0, 6, 6));
        src.fill(0xff000000u);
        src.setDefaultPixel(0x00ffffffu);
        dst.fill(0x12345678u);
        runFilter(&f, &dst, &src, 2);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // Three cases: 1,0 is off the grid and keeps the fill; 2,2 is black in the source
                // and turns white; 4,0 lies past the source, so the default 00ffffff is read and
                // inverted to 00000000.
                const unsigned int want = (x % 2 || y % 2) ? 0x12345678u : (x < 4 && y < 4 ? 0xffffffffu : 0x00000000u);
                QCOMPARE(dst.pixelAt(x, y), want);
            }
    }

    void thresholdPixels_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<float>("softness");
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<uint>("expected");
        auto row = [](const char *name, int t, float s, uint p, uint e) { QTest::newRow(name) << t << s << p << e; };
        // White needs a luminance strictly above the threshold: 128 is black and 129 is white.
        row("at the threshold is black", 128, 0, 0xff808080u, 0xff000000u);
        row("one above is white", 128, 0, 0xff818181u, 0xffffffffu);
        row("255: only luminance 255 is white", 255, 0, 0xfffefefeu, 0xff000000u);
        // No luminance is above 255, so at this threshold 255 itself counts as white. The pixel's
        // red is only fe, yet it already reaches that.
        row("255: white stays white", 255, 0, 0xfffeffffu, 0xffffffffu);
        // The soft band follows an S-shaped curve, t * t * (3 - 2t), from lo 96 to hi 161.
        // Luminance 128 gives t = 32/65, about 0.492, then 0.489 * 255 = 124.6, cut to 0x7c.
        // Luminance 112 gives t = 16/65 and ends at 0x26.
        row("soft middle keeps alpha", 128, 0.25f, 0x40808080u, 0x407c7c7cu);
        row("soft lower half", 128, 0.25f, 0xff707070u, 0xff262626u);
        row("soft at lo", 128, 0.25f, 0xff606060u, 0xff000000u);
        row("soft at hi", 128, 0.25f, 0xffa1a1a1u, 0xffffffffu);
        row("threshold 0", 0, 0, 0xff202020u, 0xffffffffu);
        row("threshold 0, black", 0, 0, 0xff000000u, 0xff000000u);
        // The band's lower end stops at 0, so luminance 10 sits just inside it and gives 1.
        row("band pinned at 0", 10, 2.0f, 0xff0a0a0au, 0xff010101u);
        // Thresholds far outside 0..255 act like the nearer end: white remains white here, and
        // black remains black in the next row.
        row("hostile threshold", INT_MAX, 1e30f, 0xffffffffu, 0xffffffffu);
        row("hostile negative", INT_MIN, 0, 0xff000000u, 0xff000000u);
    }

    void thresholdPixels()
    {
        QFETCH(int, threshold);
        QFETCH(float, softness);
        QFETCH(uint, pixel);
        QFETCH(uint, expected);
        QCOMPARE(thresholdPixel(pixel, thresholdBand(threshold, softness)), expected);
        ThresholdFilter f;
        f.setThreshold(threshold);
        f.setSoftness(softness);
        ImageSurfaceBase src(2, 1), dst(2, 1);
        src.fill(pixel);
        runFilter(&f, &dst, &src);
        // Looks at the second pixel, so a kernel that handled only the first would fail.
        QCOMPARE(dst.pixelAt(1, 0), expected);
    }

    // The pre-blur is a tent blur of the tile, thresholded afterwards; an
    // adjustment layer thresholds its input as it is.
    void thresholdPreBlur()
    {
        ImageSurfaceBase src(40, 30), blurred(40, 30), got(40, 30);
        randomFill(&src, 5);
        BlurFilter blur;
        blur.setBlurSize(3.0f);
        // The reference comes from BlurFilter itself, so the pre-blur must match that filter's
        // default blur at size 3 exactly, pixel for pixel.
        runFilter(&blur, &blurred, &src);

        ThresholdFilter f;
        f.setParameters(QVariantMap{{"preBlur", 3.0}, {"softness", 0.1}, {"threshold", 120}});
        const ThresholdBand band = thresholdBand(120, 0.1f);
        runFilter(&f, &got, &src);
        QVERIFY(matchesPerPixel(got, blurred, [&](unsigned int p) { return thresholdPixel(p, band); }));

        // preBlur is still 3 here; only the layer flag makes the filter skip it, so the result is
        // compared with src and not with blurred.
        f.setIsAdjustmentLayer(true);
        runFilter(&f, &got, &src);
        QVERIFY(matchesPerPixel(got, src, [&](unsigned int p) { return thresholdPixel(p, band); }));
    }

    void settersSignalOnlyOnChange()
    {
        ThresholdFilter f;
        QSignalSpy params(&f, &Filter::parameterChanged);
        // These three values are the defaults, so setting them again must stay silent. Changing a
        // default means changing this test.
        f.setThreshold(128);
        f.setSoftness(0);
        f.setPreBlur(0);
        QCOMPARE(params.count(), 0);
        f.setThreshold(3);
        f.setSoftness(0.5f);
        f.setPreBlur(2);
        // One signal for each real change, with none extra from setters calling one another.
        QCOMPARE(params.count(), 3);
        QCOMPARE(f.parameters().toMap().keys(),
                 QStringList({"preBlur", "showPreview", "showSelectionMask", "softness", "threshold"}));
    }
};

QTEST_GUILESS_MAIN(TestCurvesFamily)

} // namespace tst_curvesfamily

#include "tst_curvesfamily.moc"
