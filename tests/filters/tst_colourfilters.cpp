/*
 * Checks the colour filters on single pixels, small surfaces and whole projects, mostly against
 * exact expected values. The helpers run one pass the way a filter requires: parameters first,
 * then beginPass to build that pass's tables, then runTile with those tables in the job. Tests
 * before the last section look at one filter or a few, with numbers that can be worked out by
 * hand. The last takes filters by class name through their defaults, a preset file and a saved
 * project, and depends on the registration done once in initTestCase.
 */
#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "ColourBalanceFilters.h"
#include "ColourPresetFilter.h"
#include "FilterFixtures.h"
#include "FilterPresets.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "KissRandom.h"
#include "LevelsFilter.h"
#include "ObjectModel.h"
#include "PointColourFilters.h"
#include "Project.h"
#include "ProjectFile.h"
#include "SelectColourFilters.h"
#include "TintFilters.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <FreeImage.h>
#include <cmath>
#include <memory>

namespace tst_colourfilters {

using Pixels = QList<unsigned int>;

namespace {

// Runs one prepared pass of filter over the whole of src into dst.
void runFilter(Filter *filter, ImageSurfaceBase *dst, const ImageSurfaceBase *src, int step = 1)
{
    // The tile covers all of dst, at its own origin, so a surface that does not start at 0, 0 is
    // handled too.
    const StepRect tile(alignToStep(StepRect(dst->bounds(), step), dst->bounds()), step);
    FilterProcess job(nullptr, filter, src, src, dst, tile, true, 0, dst->bounds());
    // Tables are built anew for every run. A parameter set between two runs therefore reaches the
    // second one.
    job.tables = filter->beginPass(0);
    filter->runTile(dst, src, &job);
}

// The pixel sits at 0, 0 of a 1 by 1 surface, which suits filters whose result does not depend on
// position. Where it does, as with a vignette, the tests switch that part off or use larger
// surfaces.
unsigned int runPixel(Filter *filter, unsigned int pixel)
{
    ImageSurfaceBase src(1, 1), dst(1, 1);
    src.fill(pixel);
    runFilter(filter, &dst, &src);
    return dst.pixelAt(0, 0);
}

// Alpha is random as well, and the row order together with the seed fixes the image.
void randomFill(ImageSurfaceBase *s, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int y = s->bounds().top(); y <= s->bounds().bottom(); ++y)
        for (int x = s->bounds().left(); x <= s->bounds().right(); ++x)
            *s->pixelPtr(x, y) = random.generate();
}

// Row by row within the surface's own bounds, so lists from two surfaces compare pixel for pixel
// when their sizes match. In a 4 pixel wide surface, index 5 is the second pixel of the second
// row.
Pixels pixelsOf(const ImageSurfaceBase &s)
{
    Pixels out;
    for (int y = s.bounds().top(); y <= s.bounds().bottom(); ++y)
        for (int x = s.bounds().left(); x <= s.bounds().right(); ++x)
            out.append(s.pixelAt(x, y));
    return out;
}

// Shift 0 is blue, 8 green, 16 red and 24 alpha. The result is an int, so that differences can go
// negative.
int channel(unsigned int p, int shift)
{
    return int((p >> shift) & 0xff);
}

// The fixture every filter's defaults are shown on: black, white, a grey, a
// half transparent orange and a saturated blue.
const Pixels fixture{0xff000000u, 0xffffffffu, 0xff808080u, 0x80e08020u, 0xff2040c0u};

// Lays the fixture out as a single row, so output i belongs to fixture pixel i.
Pixels runOnFixture(Filter *filter)
{
    ImageSurfaceBase src(int(fixture.size()), 1), dst(int(fixture.size()), 1);
    for (int i = 0; i < fixture.size(); ++i)
        *src.pixelPtr(i, 0) = fixture.at(i);
    runFilter(filter, &dst, &src);
    return pixelsOf(dst);
}

// everyFilter requires each of its data rows to be named here. A new filter needs an entry in this
// list as well as a row.
const QStringList colourFilterClasses{
    "LevelsFilter",      "SaturationFilter",    "TemperatureFilter",   "ColourBalanceFilter",
    "TintFilter",        "ColouriseFilter",     "SplitToneFilter",     "RotateHueFilter",
    "QuickColourFilter", "MonochromeFilter",    "SaturationLightnessFilter", "ReplaceColourFilter",
    "CrossProcessFilter", "ChannelMixFilter",   "PhotoFilter",         "SelectColourFilter",
    "SelectFromChannelFilter"};

// Compares settings that went through a preset file. Maps are compared key by key through
// recursion, pairs of floats with a tolerance, and everything else exactly, including a float
// against a double.
bool sameParameters(const QVariant &a, const QVariant &b)
{
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // Equal key lists are required first. Otherwise a key missing from b would be read as an
        // invalid value, and one missing from a would go unnoticed.
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.begin(); it != ma.end(); ++it)
            if (!sameParameters(it.value(), mb.value(it.key())))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::Float && b.typeId() == QMetaType::Float) {
        // The tolerance is 1e-6 up to a magnitude of 1 and grows with the value beyond that: 2e-4
        // for 200. NaN fails, even against NaN.
        if (std::abs(a.toFloat() - b.toFloat()) <= 1e-6f * std::max(1.0f, std::abs(a.toFloat())))
            return true;
        // The caller only sees false, so the differing values are printed here.
        qWarning("%.9g against %.9g", a.toFloat(), b.toFloat());
        return false;
    }
    if (a != b)
        qWarning() << a << "against" << b;
    return a == b;
}

// The directory is fixed when the test is built, through a macro that is joined to the literal.
QString curvePreset(const QString &name)
{
    return QStringLiteral(DAUBRICK_CURVE_PRESET_DIR "/Presets/Curves/%1.acp").arg(name);
}

} // namespace

class TestColourFilters : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots. createFilter and the reopening of a saved adjustment layer
    // both need the classes registered by then.
    void initTestCase()
    {
        FreeImage_Initialise();
        registerFilterClasses();
    }

    void cleanupTestCase()
    {
        // Filters go first, while FreeImage is still initialised.
        deleteAllFilters();
        FreeImage_DeInitialise();
    }

    // The tile generator's first draws from two tile corners, and the
    // brush engine's unchanged sequence from the default state.
    void kissFixedSeeds()
    {
        KissRandom a;
        // Seeding from the tile's corner makes the draws depend on the tile's position and not on
        // which tile or thread ran earlier. The two corners have to give different, fixed
        // sequences.
        a.seedTile(0, 0);
        for (quint32 v : {872717271u, 804666205u, 1612550815u, 2485918483u})
            QCOMPARE(a.nextInt(), v);
        KissRandom b;
        b.seedTile(512, 1024);
        for (quint32 v : {3472206980u, 65569416u, 1232703618u, 3139762919u})
            QCOMPARE(b.nextInt(), v);
        // No seedTile call here: the sequence starts from the state the constructor leaves.
        KissRandom brush;
        QCOMPARE(brush.nextInt(), 3574082814u);
        // The fraction reaches 1 at the top of the range and never passes it.
        KissRandom top;
        top.z = top.w = top.jsr = top.jcong = 0;
        QVERIFY(top.fraction() >= 0.0f && top.fraction() <= 1.0f);
        // The product is just below 1 in double, but closer to 1 than to the next lower float, so
        // narrowing yields exactly 1.0f. Code that uses fraction() has to allow for that value.
        QCOMPARE(float(double(0xffffffffu) * 2.3283064359965952e-10), 1.0f);
    }

    // ----- Levels -----------------------------------------------------------

    void levelMap_data()
    {
        QTest::addColumn<QList<int>>("levels"); // blackIn, whiteIn, blackOut, whiteOut
        QTest::addColumn<float>("midpoint");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        auto row = [](const char *name, QList<int> l, float m, int in, int out) {
            QTest::newRow(name) << l << m << in << out;
        };
        row("defaults", {0, 255, 0, 255}, 0, 100, 100);
        row("darker middle", {0, 255, 0, 255}, 0.5f, 51, 19);
        row("brighter middle", {0, 255, 0, 255}, -0.5f, 51, 109);
        // (110 - 20) / (200 - 20) * 255 is 127.5, and the expected 127 shows that the fraction is
        // dropped. The output range row does the same: 40 + 128 / 255 * 160 = 120.3 gives 120.
        row("stretched", {20, 200, 0, 255}, 0, 110, 127);
        row("at black in", {20, 200, 0, 255}, 0, 20, 0);
        row("at white in", {20, 200, 0, 255}, 0, 200, 255);
        row("output range", {0, 255, 40, 200}, 0, 128, 120);
        // Black out above white out inverts the channel: 255 - 64 = 191.
        row("inverted output", {0, 255, 255, 0}, 0, 64, 191);
        // Equal input points leave a range of zero to divide by. The map turns into a step
        // instead: the point itself gives black out, the next value white out.
        row("equal points, at them", {100, 100, 10, 240}, 0, 100, 10);
        row("equal points, above", {100, 100, 10, 240}, 0, 101, 240);
        row("midpoint limit +", {0, 255, 0, 255}, 0.99f, 128, 1);
        row("midpoint limit -", {0, 255, 0, 255}, -0.99f, 128, 253);
        row("out of range ends are bytes", {0, 255, -40, 400}, 0, 255, 255);
    }

    void levelMap()
    {
        QFETCH(QList<int>, levels);
        QFETCH(float, midpoint);
        QFETCH(int, in);
        QFETCH(int, out);
        LevelInfo info;
        info.store(levels[0], levels[1], levels[2], levels[3], midpoint);
        QCOMPARE(info.map(in), out);
    }

    void greyPointMidpoints_data()
    {
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("l");
        QTest::addColumn<float>("midpoint");
        // At both ends the result is -0.9, although channel and luma are equal. The 0 for equal
        // values holds for the middle row at 100.
        QTest::newRow("white") << 255 << 255 << -0.9f;
        QTest::newRow("black") << 0 << 0 << -0.9f;
        QTest::newRow("channel equals luma") << 100 << 100 << 0.0f;
        // A channel brighter than the luma gets a positive midpoint, which the level map rows show
        // to darken, and a darker one a negative midpoint. Each channel is thus pulled towards the
        // luma, which makes the picked colour grey.
        QTest::newRow("brighter channel") << 200 << 100 << 0.69863021f;
        QTest::newRow("darker channel") << 50 << 100 << -0.45132744f;
        QTest::newRow("full channel") << 255 << 128 << 0.9f;
        QTest::newRow("empty channel") << 0 << 128 << -0.9f;
    }

    void greyPointMidpoints()
    {
        QFETCH(int, c);
        QFETCH(int, l);
        QFETCH(float, midpoint);
        QCOMPARE(LevelInfo::midpointFor(c, l), midpoint);
    }

    void picks()
    {
        LevelsFilter f;
        QSignalSpy ui(&f, &LevelsFilter::updateUIChanged);
        QSignalSpy params(&f, &Filter::parameterChanged);
        // White is the end case of the midpoint table, so all three channels land on -0.9.
        f.pickGreyPoint(QColor(255, 255, 255));
        for (LevelInfo *l : {f.redLevels(), f.greenLevels(), f.blueLevels()})
            QCOMPARE(l->midpoint(), -0.9f);
        QCOMPARE(f.updateUI(), true);

        // A black pick resets earlier settings, here white out and the midpoints, before it stores
        // the picked channel values as black in.
        f.rgbLevels()->setWhiteOut(200);
        f.pickBlackPoint(QColor(10, 20, 30));
        QCOMPARE(f.rgbLevels()->whiteOut(), 255);
        QCOMPARE(f.redLevels()->midpoint(), 0.0f);
        QCOMPARE(f.redLevels()->blackIn(), 10);
        QCOMPARE(f.blueLevels()->blackIn(), 30);
        // The same pick again changes nothing that a setter would signal,
        // but its resets still reach the preview.
        f.greenLevels()->setMidpoint(0.5f);
        // Counted after setMidpoint, whose own signal must not be included. The repeated pick has
        // to add exactly one notification.
        const int before = params.count();
        f.pickBlackPoint(QColor(10, 20, 30));
        QCOMPARE(f.greenLevels()->midpoint(), 0.0f);
        QCOMPARE(params.count(), before + 1);
        f.pickWhitePoint(QColor(200, 210, 220));
        QCOMPARE(f.greenLevels()->whiteIn(), 210);
        // The white pick leaves the black point of the pick before it in place.
        QCOMPARE(f.greenLevels()->blackIn(), 20);
        // One update for each of the four picks: grey, black, black again and white.
        QCOMPARE(ui.count(), 4);
        QCOMPARE(f.cursorIndex(), 1);
        f.setMouseMode(LevelsFilter::SetMidpoint);
        QCOMPARE(f.cursorIndex(), 23);
        f.initForTarget(nullptr, nullptr);
        QCOMPARE(f.mouseMode(), LevelsFilter::None);
        QCOMPARE(f.greenLevels()->whiteIn(), 255);
    }

    // Defaults keep every value, but for the rare draw that rounds up to 1;
    // 255 is never dithered; the same tile gives the same pixels.
    void levelsDither()
    {
        LevelsFilter f;
        // The surface starts at 3, 5, so the dither is seeded from a corner other than the origin.
        ImageSurfaceBase src(QRect(3, 5, 64, 48)), dst(src.bounds()), again(src.bounds());
        randomFill(&src, 7);
        *src.pixelPtr(3, 5) = 0xffffffffu;
        runFilter(&f, &dst, &src);
        int raised = 0;
        for (int y = 5; y < 53; ++y)
            for (int x = 3; x < 67; ++x)
                for (int shift = 0; shift < 32; shift += 8) {
                    const int d = channel(dst.pixelAt(x, y), shift) - channel(src.pixelAt(x, y), shift);
                    QVERIFY(d == 0 || d == 1);
                    raised += d;
                }
        // At most 2 of the 64 * 48 * 4 = 12288 channel values may be raised. Alpha is among those
        // checked.
        QVERIFY(raised <= 2);
        QCOMPARE(dst.pixelAt(3, 5), 0xffffffffu);
        runFilter(&f, &again, &src);
        QCOMPARE(pixelsOf(again), pixelsOf(dst));

        // Stretched levels spread one input level over two outputs.
        f.redLevels()->setWhiteIn(127);
        ImageSurfaceBase flat(32, 32), out(32, 32);
        flat.fill(0xff404040u);
        runFilter(&f, &out, &flat);
        QSet<int> reds;
        for (unsigned int p : pixelsOf(out))
            reds.insert(channel(p, 16));
        // Input 64 maps to 64 / 127 * 255 = 128.5 and input 65 would map to 130.5. The dithered
        // reds fall on 128 and 129, while 130 is allowed but not required, because it depends on a
        // rare draw.
        QVERIFY(reds.contains(128) && reds.contains(129));
        QVERIFY(reds.size() == 2 || (reds.size() == 3 && reds.contains(130)));
    }

    void levelsParameters()
    {
        LevelsFilter f;
        // Set before the spies exist, so only the signals of setParameters are counted below.
        f.greenLevels()->setBlackOut(30);
        QSignalSpy levels(&f, &LevelsFilter::levelsChanged);
        QSignalSpy params(&f, &Filter::parameterChanged);

        // Nothing naming a set of levels touches them.
        for (const QVariant &v : {QVariant(), QVariant(QVariantMap()), QVariant(QVariantMap{{"threshold", 3}})})
            f.setParameters(v);
        QCOMPARE(f.greenLevels()->blackOut(), 30);
        QCOMPARE(params.count(), 0);

        // One set present: the absent green reads as zeros, once signalled;
        // values from a file are brought into the dialog's ranges.
        f.setParameters(QVariantMap{
            {"RGBLevels", QVariantMap{{"blackIn", 0}, {"whiteIn", 255}, {"blackOut", 0}, {"whiteOut", 255}, {"midpoint", 0.0}}},
            {"RLevels", QVariantMap{{"blackIn", -20}, {"whiteIn", 900}, {"blackOut", 0}, {"whiteOut", 255}, {"midpoint", 7.0}}},
            {"BLevels", QVariantMap{{"blackIn", 0}, {"whiteIn", 255}, {"blackOut", 0}, {"whiteOut", 255},
                                    {"midpoint", std::nan("")}}}});
        QCOMPARE(levels.count(), 1);
        QCOMPARE(params.count(), 1);
        // -20 is raised to 0, 900 lowered to 255 and a midpoint of 7 lowered to 0.99. A NaN
        // midpoint becomes 0.
        QCOMPARE(f.redLevels()->blackIn(), 0);
        QCOMPARE(f.redLevels()->whiteIn(), 255);
        QCOMPARE(f.redLevels()->midpoint(), 0.99f);
        QCOMPARE(f.blueLevels()->midpoint(), 0.0f);
        QCOMPARE(f.greenLevels()->whiteIn(), 0);
        const auto t = f.buildTables();
        // Table 1 belongs to green, whose levels all read as zero, so every entry is 0. Table 3
        // has to stay the identity whatever the levels are.
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(int(t->tables[1][i]), 0);
            QCOMPARE(int(t->tables[3][i]), i);
        }
        QCOMPARE(f.parameters().toMap().keys(), QStringList({"BLevels", "Base", "GLevels", "RGBLevels", "RLevels"}));
    }

    // ----- Vibrance, temperature, balance, colourise -----------------------

    void vibranceWorkedNumbers()
    {
        QRandomGenerator random(3);
        for (int i = 0; i < 2000; ++i) {
            const unsigned int p = random.generate();
            // An amount of 0 still converts the colour and back, which may move a channel by up to
            // 2. Alpha must come through exactly.
            const unsigned int same = SaturationFilter::vibrancePixel(p, 0.0f, true);
            for (int shift = 0; shift < 24; shift += 8)
                QVERIFY(std::abs(channel(same, shift) - channel(p, shift)) <= 2);
            QCOMPARE(same >> 24, p >> 24);
            const unsigned int grey = SaturationFilter::vibrancePixel(p, -1.0f, true);
            // Integer luma: the weights 77, 150 and 29 add up to 256, the 128 rounds, and the
            // shift divides. White gives (255 * 256 + 128) >> 8 = 255, so greys keep their value.
            const int y = (77 * channel(p, 16) + 150 * channel(p, 8) + 29 * channel(p, 0) + 128) >> 8;
            QCOMPARE(grey, (p & 0xff000000u) | unsigned(y) * 0x010101u);
        }
        for (int v : {0, 1, 77, 128, 254, 255})
            QCOMPARE(SaturationFilter::vibrancePixel(0xff000000u | unsigned(v) * 0x010101u, 0.0f, true),
                     0xff000000u | unsigned(v) * 0x010101u);
        // Without the limit a near-grey colour's chroma grows further.
        const unsigned int p = 0xff807870u;
        const int limited = channel(SaturationFilter::vibrancePixel(p, 1.0f, true), 16);
        const int free = channel(SaturationFilter::vibrancePixel(p, 1.0f, false), 16);
        QVERIFY(free > limited && limited > 0x80);
    }

    void temperatureAndBalanceTables()
    {
        // Neutral settings have to give exact identity tables, as any rounding here would alter
        // images whose sliders were not moved.
        const auto still = TemperatureFilter::buildTables(0.0f);
        const auto balanced = ColourBalanceFilter::buildTable(0, 0, 0);
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(int(still[c][i]), i);
            QCOMPARE(int(balanced[i]), i);
        }
        // Full warmth bends the middle of tables 0 and 2 in opposite directions by more than 40
        // levels and leaves table 1 alone at 128. The end points checked stay fixed, so black and
        // white are not tinted there.
        const auto warm = TemperatureFilter::buildTables(1.0f);
        QCOMPARE(int(warm[0][0]), 0);
        QCOMPARE(int(warm[0][255]), 255);
        QCOMPARE(int(warm[2][255]), 255);
        QVERIFY(warm[0][128] > 128 + 40);
        QVERIFY(warm[2][128] < 128 - 40);
        QCOMPARE(int(warm[1][128]), 128);
        // Shadows lifted move the low end more than the high end.
        const auto lifted = ColourBalanceFilter::buildTable(0, 1, 0);
        QVERIFY(lifted[64] - 64 > lifted[192] - 192);
        QCOMPARE(int(lifted[255]), 255);
    }

    void colouriseExtremes()
    {
        ColouriseFilter f;
        // Amount 0 has to return the source exactly, for transparent pixels as well.
        f.setAmount(0.0f);
        for (unsigned int p : fixture)
            QCOMPARE(runPixel(&f, p), p);
        f.setAmount(1.0f);
        // Lightness at either end overrides hue and saturation: all colours turn white or black,
        // with alpha kept.
        f.setLightness(1.0f);
        for (unsigned int p : fixture)
            QCOMPARE(runPixel(&f, p), (p & 0xff000000u) | 0xffffffu);
        f.setLightness(-1.0f);
        for (unsigned int p : fixture)
            QCOMPARE(runPixel(&f, p), p & 0xff000000u);
        // Full saturation and lightness 0 at amount 1: the luma's HSL colour.
        f.setLightness(0.0f);
        f.setHue(0.0f);
        f.setSaturation(1.0f);
        // Luma 128 is a lightness of 128 / 255, slightly above one half. At full saturation the
        // largest channel is then 255 and the others 2 * 128 - 255 = 1, hence the 01 bytes.
        QCOMPARE(runPixel(&f, 0xff808080u), 0xffff0101u);
        QVERIFY(!f.supportsMonochrome());
    }

    // ----- Split tone, tint, select by colour ------------------------------

    void splitToneAndTintLimits()
    {
        SplitToneFilter split;
        // Without saturation in highlights or shadows there is no tone to add, and the source
        // comes back unchanged.
        split.setHighlightSat(0.0f);
        split.setShadowSat(0.0f);
        for (unsigned int p : fixture)
            QCOMPARE(runPixel(&split, p), p);
        for (float y : {0.0f, 0.25f, 0.5f, 1.0f}) {
            // The balance is held to 0.01..0.99, so 0 and 1 act like those limits. At 0.5 the
            // weight is the luma itself, and a higher balance gives the highlights more weight.
            QCOMPARE(SplitToneFilter::highlightWeight(y, 0.0f), SplitToneFilter::highlightWeight(y, 0.01f));
            QCOMPARE(SplitToneFilter::highlightWeight(y, 1.0f), SplitToneFilter::highlightWeight(y, 0.99f));
            QCOMPARE(SplitToneFilter::highlightWeight(y, 0.5f), y);
        }
        QVERIFY(SplitToneFilter::highlightWeight(0.5f, 0.2f) < SplitToneFilter::highlightWeight(0.5f, 0.8f));

        TintFilter tint;
        tint.setAmount(0.0f);
        for (unsigned int p : fixture)
            QCOMPARE(runPixel(&tint, p), p);
        // At full amount the default colours give plain grey by the same integer luma, which
        // amounts to a ramp from black to white.
        tint.setAmount(1.0f);
        for (unsigned int p : fixture) {
            const unsigned int y = unsigned((77 * channel(p, 16) + 150 * channel(p, 8) + 29 * channel(p, 0) + 128) >> 8);
            QCOMPARE(runPixel(&tint, p), (p & 0xff000000u) | y * 0x010101u);
        }
        QSignalSpy shadow(&tint, &TintFilter::shadowColChanged);
        // Black is already the shadow colour, so this call emits nothing and the change to blue
        // accounts for the single signal. A black pixel has luma 0 and takes on the shadow colour
        // entirely.
        tint.setShadows(QColor(Qt::black));
        tint.setShadows(QColor(Qt::blue));
        QCOMPARE(shadow.count(), 1);
        QCOMPARE(runPixel(&tint, 0xff000000u), 0xff0000ffu);
    }

    void selectByColour_data()
    {
        QTest::addColumn<uint>("target");
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<float>("tolerance");
        QTest::addColumn<float>("softness");
        QTest::addColumn<uint>("mask");
        auto row = [](const char *name, uint t, uint p, float tol, float soft, uint m) {
            QTest::newRow(name) << t << p << tol << soft << m;
        };
        row("the target itself", 0xff336699u, 0xff336699u, 0, 0, 0xffffffffu);
        row("distance rounds to 0", 0xff000000u, 0xff010101u, 0, 0, 0xffffffffu);
        row("d = 2, hard", 0xff000000u, 0xff020202u, 0, 0, 0xff000000u);
        // This row and the next bracket the limit: a distance of 2 is rejected at tolerance 0.01
        // and accepted at 0.02.
        row("d = 2 outside tolerance 0.01", 0xff000000u, 0xff020202u, 0.01f, 0, 0xff000000u);
        row("d = 2 inside tolerance 0.02", 0xff000000u, 0xff020202u, 0.02f, 0, 0xffffffffu);
        row("soft edge", 0xff000000u, 0xff101010u, 0.1f, 0.25f, 0xfff3f3f3u);
        // The two colours differ in alpha alone, yet that is enough to fall outside tolerance and
        // soft edge together.
        row("alpha weighs most", 0xff000000u, 0x00000000u, 0.25f, 0.25f, 0xff000000u);
        // The pixel is as far from the target as bytes allow, with each channel off by 255. The
        // huge tolerance must still give plain white, without an overflow turning it around.
        row("hostile tolerance selects all", 0xff000000u, 0x00ffffffu, 1e30f, 0, 0xffffffffu);
        // NaN acts like softness 0. It must not reach the mask, where converting it to a byte
        // would be undefined.
        row("NaN softness is hard", 0xff000000u, 0xff101010u, 0, std::nanf(""), 0xff000000u);
    }

    void selectByColour()
    {
        QFETCH(uint, target);
        QFETCH(uint, pixel);
        QFETCH(float, tolerance);
        QFETCH(float, softness);
        QFETCH(uint, mask);
        QCOMPARE(SelectColourFilter::selectPixel(pixel, target, tolerance, softness), mask);
    }

    // A selection filter bound to a project reads the composite as it was
    // when bound, copied on this thread, never the project from a tile.
    void selectionsReadTheBoundComposite()
    {
        Project p(4, 2);
        auto *layer = new BitmapLayer(&p, 4, 2);
        layer->surface()->fill(0xff102030u);
        *layer->surface()->pixelPtr(1, 0) = 0xffc08040u;
        p.insertLayer(layer, nullptr);
        ImageSurfaceBase mask(4, 2), out(4, 2);
        mask.setMonochrome(true);
        mask.fill(0xff000000u);

        SelectColourFilter colour;
        QVERIFY(colour.isSelectionFilter());
        QCOMPARE(colour.cursorIndex(), 23);
        // Binding takes the copy here, while a single pixel at 1, 0 has the orange that is picked
        // afterwards.
        colour.setTarget(&p, &mask);
        colour.setTargetCol(QColor::fromRgba(0xffc08040u));
        colour.setTolerance(0.0f);
        colour.setSoftness(0.0f);
        // The whole layer now matches the target colour. A filter reading the project live would
        // select all pixels, whereas the expected list has just index 1 white.
        layer->surface()->fill(0xffc08040u);
        runFilter(&colour, &out, &mask);
        QCOMPARE(pixelsOf(out), Pixels({0xff000000u, 0xffffffffu, 0xff000000u, 0xff000000u, 0xff000000u,
                                        0xff000000u, 0xff000000u, 0xff000000u}));

        SelectFromChannelFilter channelFilter;
        channelFilter.setTarget(&p, &mask);
        channelFilter.setChannel(SelectFromChannelFilter::Blue);
        layer->surface()->fill(0xff000000u);
        runFilter(&channelFilter, &out, &mask);
        // 0x40 is the blue of 0xffc08040, the layer's content at this bind, although the layer has
        // been painted black since.
        QCOMPARE(out.pixelAt(0, 1), 0xff404040u);
        // Changing the channel needs no new bind: the next pass reads another channel of the same
        // copy. The composite is opaque, so all pixels are selected.
        channelFilter.setChannel(SelectFromChannelFilter::Alpha);
        runFilter(&channelFilter, &out, &mask);
        for (unsigned int v : pixelsOf(out))
            QCOMPARE(v, 0xffffffffu);
        // A channel number outside the known ones gives an opaque black mask, so nothing is
        // selected.
        QCOMPARE(SelectFromChannelFilter::channelPixel(0x80402010u, 7), 0xff000000u);
        QCOMPARE(SelectFromChannelFilter::channelPixel(0x80402010u, 1), 0xff202020u);
    }

    // Binding again copies the composite as it is then, into the last bind's
    // copy when nothing holds that any more; a pass prepared before keeps
    // reading the composite of its own bind.
    void selectionsBoundAgainReadTheNewComposite()
    {
        Project p(4, 2);
        auto *layer = new BitmapLayer(&p, 4, 2);
        layer->surface()->fill(0xffc08040u);
        p.insertLayer(layer, nullptr);
        ImageSurfaceBase mask(4, 2), out(4, 2);
        mask.setMonochrome(true);
        mask.fill(0xff000000u);
        SelectColourFilter colour;
        colour.setTargetCol(QColor::fromRgba(0xffc08040u));
        colour.setTolerance(0.0f);
        colour.setSoftness(0.0f);
        // Takes the tables as an argument instead of calling beginPass, so that a pass prepared
        // earlier can be run after a later bind. StepRect holds inclusive corners: 0, 0 to 3, 1 is
        // the whole 4 by 2 surface.
        const auto run = [&](const FilterPassTablesPtr &tables) {
            FilterProcess job(nullptr, &colour, &mask, &mask, &out, StepRect(0, 0, 3, 1), true, 0, mask.bounds());
            job.tables = tables;
            colour.runTile(&out, &mask, &job);
            return pixelsOf(out);
        };
        const Pixels all(8, 0xffffffffu), none(8, 0xff000000u);

        colour.setTarget(&p, &mask);
        // These tables hold the orange composite. They stay alive across the next bind, which
        // therefore must not write into their copy.
        FilterPassTablesPtr held = colour.beginPass(0);
        layer->surface()->fill(0xff102030u);
        colour.setTarget(&p, &mask);
        QCOMPARE(run(colour.beginPass(0)), none);
        // The held pass runs after the new bind and has to see the old colour still. Run before
        // it, this check would prove nothing.
        QCOMPARE(run(held), all);
        // Releasing the tables lets the following bind reuse a copy. The last comparison makes
        // sure that it holds the new pixels and not the old ones.
        held.reset();
        layer->surface()->fill(0xffc08040u);
        colour.setTarget(&p, &mask);
        QCOMPARE(run(colour.beginPass(0)), all);
    }

    // ----- Point colour adjustments -----------------------------------------

    void hueSaturationWorkedNumbers()
    {
        SaturationLightnessFilter f;
        QRandomGenerator random(9);
        ImageSurfaceBase src(40, 10), dst(40, 10);
        randomFill(&src, 9);
        *src.pixelPtr(0, 0) = 0x80404040u;
        runFilter(&f, &dst, &src);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x)
                for (int shift = 0; shift < 32; shift += 8)
                    QVERIFY(std::abs(channel(dst.pixelAt(x, y), shift) - channel(src.pixelAt(x, y), shift)) <= 2);
        QCOMPARE(dst.pixelAt(0, 0), 0x80404040u);

        f.setLightness(1.0f);
        QCOMPARE(runPixel(&f, 0x40123456u), 0x40ffffffu);
        f.setLightness(-1.0f);
        QCOMPARE(runPixel(&f, 0x40123456u), 0x40000000u);
        f.setLightness(0.0f);
        f.setSaturation(-1.0f);
        // Works out as (1386 + 7800 + 2494 + 128) >> 8 = 46, so the expected pixel is 0xff2e2e2e.
        const unsigned int y = unsigned((77 * 0x12 + 150 * 0x34 + 29 * 0x56 + 128) >> 8);
        QCOMPARE(runPixel(&f, 0xff123456u), 0xff000000u | y * 0x010101u);

        // Half a turn swaps the chroma's sign around the same luma.
        RotateHueFilter rotate;
        rotate.setHueShift(float(M_PI));
        // The red starts far above the blue. After half a turn it has to fall below 0x80 while
        // blue rises above 0x60; bounds are used here instead of exact bytes.
        const unsigned int turned = runPixel(&rotate, 0xffc04040u);
        QVERIFY(channel(turned, 16) < 0x80 && channel(turned, 0) > 0x60);
    }

    void pointAdjustmentCases()
    {
        ChannelMixFilter mix;
        // An offset of 1 is the full range, so green saturates at 0xff and the other channels
        // stay.
        mix.setGreenOffset(1.0f);
        QCOMPARE(runPixel(&mix, 0x80102030u), 0x8010ff30u);
        // Red times -1 is negative and clamps to 0 instead of wrapping. The green offset set
        // before is still in force.
        mix.setRedR(-1.0f);
        QCOMPARE(runPixel(&mix, 0x80102030u), 0x8000ff30u);

        RedEyeReduceFilter redEye;
        // In none of these does red exceed both green and blue, and yellow is the borderline case
        // with red equal to green. They have to pass unchanged.
        for (unsigned int p : {0xff808080u, 0xff40c040u, 0xff2020ffu, 0x40ffff00u})
            QCOMPARE(RedEyeReduceFilter::reducePixel(p, 0.8f), p);
        // At full strength the pixel becomes the mean of green and blue: (0x20 + 0x10) / 2 = 0x18
        // in all three channels.
        QCOMPARE(RedEyeReduceFilter::reducePixel(0xffff2010u, 1.0f), 0xff181810u);
        QVERIFY(redEye.controls().isEmpty());

        ReplaceColourFilter replace;
        // Without softness only the exact target grey is replaced. 0xff909090 stays as it is both
        // times, and 0xff808080 turns red once there is saturation, by the same arithmetic as in
        // colouriseExtremes.
        replace.setSoftness(0.0f);
        replace.setSaturation(0.0f);
        QCOMPARE(runPixel(&replace, 0xff909090u), 0xff909090u);
        QCOMPARE(runPixel(&replace, 0xff808080u), 0xff808080u);
        replace.setSaturation(1.0f);
        replace.setHue(0.0f);
        QCOMPARE(runPixel(&replace, 0xff808080u), 0xffff0101u);
        QCOMPARE(runPixel(&replace, 0xff909090u), 0xff909090u);

        PhotoFilter photo;
        photo.setPreserveLum(false);
        photo.setStrength(1.0f);
        photo.setColour(QColor(255, 128, 0, 128));
        // A plain multiply by the colour over 255, alpha included: green is 254 * 128 / 255 =
        // 127.5, stored as 0x7f, and alpha becomes 0x80. When luminance is preserved, the result
        // below keeps alpha at 0xff.
        QCOMPARE(runPixel(&photo, 0xfffefefeu), 0x80fe7f00u);
        photo.setPreserveLum(true);
        const unsigned int kept = runPixel(&photo, 0xff808080u);
        QCOMPARE(kept >> 24, 0xffu);
        QVERIFY(channel(kept, 16) > 0x80 && channel(kept, 0) < 0x80);

        // Cross-process tables follow the strength of each new pass.
        CrossProcessFilter cross;
        // The same object runs twice with different strengths, so tables kept from the first run
        // would show in the second. The last check confirms that the first run did change the
        // pixel.
        const unsigned int first = runPixel(&cross, 0xff404040u);
        cross.setStrength(0.0f);
        QCOMPARE(runPixel(&cross, 0xff404040u), 0xff404040u);
        QVERIFY(first != 0xff404040u);
    }

    // ----- Colour presets ---------------------------------------------------

    void presetCurves()
    {
        const QVariantMap abuja = readFilterPreset(curvePreset("Abuja")).toMap();
        QCOMPARE(abuja.value("Base").toMap().value("saturation").toFloat(), -0.769231f);
        QCOMPARE(abuja.value("BCurve").toList().value(1).toPointF(), QPointF(0.492188, 0.414062));
        QCOMPARE(abuja.value("RGBCurve").toList(), QVariantList({QPointF(0, 0), QPointF(1, 1)}));
        const QVariantMap prague = readFilterPreset(curvePreset("Prague")).toMap();
        QCOMPARE(prague.value("GCurve").toList(), QVariantList({QPointF(0, 0), QPointF(1, 0.992188)}));
        QVERIFY(QFile::exists(QStringLiteral(DAUBRICK_CURVE_PRESET_DIR "/Textures/Images/Filters/QuickColourPreview.png")));

        // Monochrome looks grey every pixel first.
        ColourPresetFilter look;
        look.setPresetFiles(QImage(4, 3, QImage::Format_ARGB32), {curvePreset("BW-1"), curvePreset("Miami")});
        QCOMPARE(qobject_cast<ObjectModel *>(look.presets())->count(), 2);
        // On a single pixel the vignette would have no effect anyway, but off it stays out of the
        // picture whatever size is run.
        look.setVignette(0.0f);
        look.initForTarget(nullptr, nullptr);
        QCOMPARE(look.presetIdx(), 0);
        QCOMPARE(look.saturation(), -1.0f);
        const unsigned int bw = runPixel(&look, 0xffc04020u);
        QCOMPARE(channel(bw, 16), channel(bw, 0));
        // An index past the end goes to the last preset and a negative one to the first. Loading a
        // preset also replaces the current saturation.
        look.setPresetIdx(100);
        QCOMPARE(look.presetIdx(), 1);
        QCOMPARE(look.saturation(), 0.123077f);
        // The same index again does not reload.
        look.setSaturation(0.5f);
        // A reload would bring the saturation back to 0.123077 and undo the change made by hand.
        look.setPresetIdx(1);
        QCOMPARE(look.saturation(), 0.5f);
        look.setPresetIdx(-5);
        QCOMPARE(look.presetIdx(), 0);
    }

    void presetBlendAndVignette()
    {
        ColourPresetFilter look;
        // The common curve inverts and the channel curves are the identity, so each colour byte v
        // becomes 255 - v: 0x10 gives 0xef. Alpha is not inverted.
        look.setParameters(QVariantMap{{"RGBCurve", QVariantList{QPointF(0, 1), QPointF(1, 0)}},
                                       {"RCurve", QVariantList{QPointF(0, 0), QPointF(1, 1)}},
                                       {"GCurve", QVariantList{QPointF(0, 0), QPointF(1, 1)}},
                                       {"BCurve", QVariantList{QPointF(0, 0), QPointF(1, 1)}}});
        look.setVignette(0.0f);
        QCOMPARE(runPixel(&look, 0x80102030u), 0x80efdfcfu);
        look.setBlendAmount(0.0f);
        QCOMPARE(runPixel(&look, 0x80102030u), 0x80102030u);

        // Full vignette over the source alone: the corners keep 0.51, the
        // middle region all of it.
        look.setVignette(1.0f);
        ImageSurfaceBase src(100, 60), dst(100, 60);
        src.fill(0xffc8c8c8u);
        runFilter(&look, &dst, &src);
        // 0xc8 is 200, and 200 * 0.51 = 102 is 0x66.
        QCOMPARE(dst.pixelAt(0, 0), 0xff666666u);
        QCOMPARE(dst.pixelAt(50, 30), 0xffc8c8c8u);
        QCOMPARE(dst.pixelAt(65, 39), 0xffc8c8c8u);
        // One pixel wide or high: that axis has no term.
        for (QSize size : {QSize(1, 1), QSize(1, 60), QSize(100, 1)}) {
            ImageSurfaceBase line(size.width(), size.height()), out(size.width(), size.height());
            line.fill(0xffc8c8c8u);
            runFilter(&look, &out, &line);
            // Each axis takes away half of the corner's 0.49. At the end of a line one axis
            // remains: 200 * (1 - 0.245) = 151, which is 0x97. A single pixel has neither term and
            // keeps its value.
            QCOMPARE(out.pixelAt(0, 0), size == QSize(1, 1) ? 0xffc8c8c8u : 0xff979797u);
        }
    }

    // ----- Every filter --------------------------------------------------------

    void everyFilter_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<Pixels>("defaults");
        const Pixels same = fixture;
        auto row = [](const QString &name, const Pixels &p) { QTest::newRow(qPrintable(name)) << name << p; };
        row("LevelsFilter", same);
        // Orange and blue are off by one in some channels even at the defaults, which comes from
        // converting to luma and chroma and back. The same values appear for hue rotation and for
        // saturation with lightness.
        row("SaturationFilter", {0xff000000u, 0xffffffffu, 0xff808080u, 0x80df8120u, 0xff1f41bfu});
        row("TemperatureFilter", same);
        row("ColourBalanceFilter", same);
        // The default amount is one half: orange has luma 146, so its red is (224 + 146) / 2 =
        // 185, or 0xb9.
        row("TintFilter", {0xff000000u, 0xffffffffu, 0xff808080u, 0x80b98959u, 0xff324283u});
        row("ColouriseFilter", {0xff000000u, 0xffffffffu, 0xffb39c4du, 0x80beaa66u, 0xff615429u});
        row("SplitToneFilter", {0xff000000u, 0xffffffffu, 0xff807c80u, 0x80d9832du, 0xff1d37b3u});
        row("RotateHueFilter", {0xff000000u, 0xffffffffu, 0xff808080u, 0x80df8120u, 0xff1f41bfu});
        row("QuickColourFilter", same);
        row("MonochromeFilter", same);
        row("SaturationLightnessFilter", {0xff000000u, 0xffffffffu, 0xff808080u, 0x80df8120u, 0xff1f41bfu});
        row("ReplaceColourFilter", {0xff000000u, 0xffffffffu, 0xffb39c4du, 0x80e08020u, 0xff2040c0u});
        row("CrossProcessFilter", {0xff00000cu, 0xffffffffu, 0xff808073u, 0x80ea8024u, 0xff1530b6u});
        row("ChannelMixFilter", same);
        row("PhotoFilter", {0xff000000u, 0xfffff8b6u, 0xff947d5bu, 0x80ec7927u, 0xff334574u});
        // The default target matches black, the first fixture pixel, and nothing else in the row.
        row("SelectColourFilter", {0xffffffffu, 0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u});
        // Red is the default channel. The mask is opaque even for the half transparent orange.
        row("SelectFromChannelFilter", {0xff000000u, 0xffffffffu, 0xff808080u, 0xffe0e0e0u, 0xff202020u});
    }

    // The defaults on the fixture; a parameter round trip through a preset
    // file; an adjustment layer saved and opened again shows the same
    // pixels with the same settings.
    void everyFilter()
    {
        QFETCH(QString, className);
        QFETCH(Pixels, defaults);
        QVERIFY(colourFilterClasses.contains(className));
        QVERIFY(registeredFilterClasses().contains(className));
        auto *filter = qobject_cast<PointFilter *>(createFilter(className));
        QVERIFY(filter);
        filter->setTarget(nullptr, nullptr);
        // These two have a vignette by default, which would darken fixture pixels by their place
        // in the row. It is set by property name, since the pointer is of the common base type.
        if (className == u"QuickColourFilter" || className == u"MonochromeFilter")
            filter->setProperty("vignette", 0.0f);
        const Pixels got = runOnFixture(filter);
        QCOMPARE(got, defaults);

        const QVariant changed = filterfixtures::perturbed(filter->parameters());
        filter->setParameters(changed);
        // Settings are read back from the filter, because setters may have brought the perturbed
        // values into range. The preset has to reproduce what was accepted, not what was asked
        // for.
        const QVariant settings = filter->parameters();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("look.preset"));
        QVERIFY(saveFilterPreset(filter, path));
        auto *fresh = createFilter(className);
        fresh->setTarget(nullptr, nullptr);
        QVERIFY(loadFilterPreset(fresh, path));
        // Preset files keep a float to six significant digits.
        QVERIFY(sameParameters(fresh->parameters(), settings));
        destroyFilter(fresh);
        destroyFilter(filter);

        Project project(21, 9);
        auto *base = new BitmapLayer(&project, 21, 9);
        randomFill(base->surface(), 11);
        project.insertLayer(base, nullptr);
        // The layer gets a filter of its own by class name. The same perturbed settings are
        // applied, so the saved project holds something other than defaults.
        auto *adjustment = new AdjustmentLayer(&project, qobject_cast<PointFilter *>(createFilter(className)));
        adjustment->filter()->setParameters(changed);
        project.insertLayer(adjustment, nullptr);
        // Composites the whole project at full resolution, so the comparison covers the adjustment
        // together with the layer below it.
        const auto shown = [](Project *p) {
            ImageSurfaceBase out(p->width, p->height);
            p->compositeVisibleLayers(&out, StepRect(out.bounds(), 1));
            return pixelsOf(out);
        };
        const Pixels before = shown(&project);
        QByteArray bytes;
        {
            // The buffer lives in an inner scope, so it is closed and done with bytes before the
            // second buffer reads them.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QCOMPARE(writeProjectToDevice(&buffer, &project), int(ProjectFileOk));
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Project *opened = nullptr;
        QCOMPARE(loadProjectFromDevice(&buffer, &opened), int(ProjectFileOk));
        // Takes ownership at once, so a failing check further down still deletes the reopened
        // project.
        std::unique_ptr<Project> reopened(opened);
        // The adjustment, inserted last, is expected at index 0. value() gives null for an empty
        // list and the cast gives null for another layer type, and both fail the check below
        // instead of crashing.
        auto *read = qobject_cast<AdjustmentLayer *>(reopened->layers.value(0));
        QVERIFY(read && read->filter());
        // Exact equality is asked for here, unlike after the preset file: the project file must
        // keep the settings in full.
        QCOMPARE(read->filter()->parameters(), adjustment->filter()->parameters());
        QCOMPARE(shown(reopened.get()), before);
    }
};

QTEST_MAIN(TestColourFilters)

} // namespace tst_colourfilters

#include "tst_colourfilters.moc"
