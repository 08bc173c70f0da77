/*
 * Checks the blend operators, twenty layer modes and seven stencils, in two stages. Tables of
 * fixed numbers pin blendPixel, the reciprocal table, the opacity conversion and the factory;
 * blendPixel then serves as the reference for blend and blendMasked over whole surfaces. For that,
 * maskedReference turns a mask into an equal upper alpha and visitedCell says which pixels a
 * stepped blend may write. An operator is known by its id, which ties operatorNames, operatorId
 * and makeOperator together. Random pixels come from generators with fixed seeds, so that a
 * failure repeats. The larger comparisons switch the wide vectors on or off first, a setting that
 * outlives the test and that cleanup turns back on.
 */
#include <QtTest>
#include "TestMain.h"

#include <QRandomGenerator>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>

#include "BlendModes.h"
#include "ImageSurface.h"
#include "StencilOps.h"

namespace tst_blendop {

namespace {

// Packs alpha, red, green and blue from the high byte down. Nothing is masked, so each argument
// must lie in 0..255: a blue of 256 would spill into green.
constexpr quint32 argb(quint32 a, quint32 r, quint32 g, quint32 b)
{
    return a << 24 | r << 16 | g << 8 | b;
}
constexpr quint32 grey(quint32 v, quint32 a = 255)
{
    return argb(a, v, v, v);
}

// Prints alpha, red, green and blue in decimal. Comparing px strings instead of integers makes a
// failing QCOMPARE show the channels, and it loses nothing, since all 32 bits appear.
QString px(quint32 p)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(p >> 24).arg((p >> 16) & 0xff).arg((p >> 8) & 0xff).arg(p & 0xff);
}

// Operators by id: 0..19 are the layer modes by mode number, 20..26 the stencils.
constexpr int layerModeCount = 20;
// Ids from 20 up have a meaning only in these tests and only through makeOperator; createBlendOp
// itself is expected to treat 20 as an unknown mode.
constexpr int operatorCount = 27;

// An entry's index is its id, so the first twenty must keep the order of createBlendOp's mode
// numbers and the last seven the order of the cases in makeOperator. The same strings tag test
// rows, and modeFunctions turns the tag back into an id.
const char *const operatorNames[operatorCount] = {
    "Normal", "Multiply", "Screen", "Overlay", "SoftLight", "HardLight", "ColourBurn",
    "ColourDodge", "LinearBurn", "Add", "Subtract", "Difference", "Lighten", "Darken",
    "Luminance", "Colour", "LinearLight", "PinLight", "VividLight", "Exclusion",
    "StencilAlpha", "StencilInvAlpha", "StencilBlue", "StencilLuma", "StencilInvLuma",
    "StencilStepLuma", "StencilInvStepLuma",
};

// Ids 20..26 become cases 0..6, for example 23 - 20 = 3 for StencilLuma. Ids below 20 come out
// negative and fall to the default, which passes the id on unchanged as a mode number. The
// unique_ptr takes over the raw pointer from createBlendOp, so the caller owns the operator either
// way.
std::unique_ptr<BlendOp> makeOperator(int id)
{
    switch (id - layerModeCount) {
    case 0: return std::make_unique<BlendStencilAlpha>();
    case 1: return std::make_unique<BlendStencilInvAlpha>();
    case 2: return std::make_unique<BlendStencilBlue>();
    case 3: return std::make_unique<BlendStencilLuma>();
    case 4: return std::make_unique<BlendStencilInvLuma>();
    case 5: return std::make_unique<BlendStencilStepLuma>();
    case 6: return std::make_unique<BlendStencilInvStepLuma>();
    default: return std::unique_ptr<BlendOp>(createBlendOp(id));
    }
}

int operatorId(const char *name)
{
    for (int i = 0; i < operatorCount; ++i)
        if (qstrcmp(operatorNames[i], name) == 0)
            return i;
    // makeOperator hands -1 on to createBlendOp, which is expected to answer with mode 0. A
    // misspelt name in a row would therefore run as Normal.
    return -1;
}

// The modes with a path of their own for AVX2, whose SSE2 path the tests
// also run by turning AVX2 off.
const char *const wideModes[] = {"Normal", "SoftLight", "ColourBurn", "ColourDodge", "Luminance", "Colour",
                                 "VividLight"};

// Bytes that favour the values where integer blending goes wrong.
quint32 edgyByte(QRandomGenerator &rng, int edgeOdds)
{
    static const quint32 edges[] = {0, 1, 2, 127, 128, 129, 254, 255};
    // One call in edgeOdds picks an edge on purpose; the others are uniform over 0..255 and can
    // still hit one. With edgeOdds 1, bounded gives 0 each time, so only edges come out.
    if (int(rng.bounded(edgeOdds)) == 0)
        return edges[rng.bounded(8)];
    return rng.bounded(256);
}
quint32 edgyPixel(QRandomGenerator &rng)
{
    // Alphas are forced to an edge half of the time, colours a quarter of the time, so pixels that
    // are empty or opaque turn up often next to ordinary ones.
    return argb(edgyByte(rng, 2), edgyByte(rng, 4), edgyByte(rng, 4), edgyByte(rng, 4));
}
void fillEdgy(ImageSurfaceBase &s, QRandomGenerator &rng)
{
    // Takes the surface as width * height pixels in one run, with no padding between rows; copyOf
    // relies on the same layout. The cast comes before the multiplication so that the product is
    // not formed in int.
    for (qsizetype i = 0; i < qsizetype(s.width()) * s.height(); ++i)
        s.pixels()[i] = edgyPixel(rng);
}

// Takes a snapshot for use as a reference after the source has been blended into. The default
// pixel and wrap mode go along with the pixels, because reads outside the bounds depend on them
// and would otherwise give different expected values.
std::unique_ptr<ImageSurfaceBase> copyOf(const ImageSurfaceBase &s)
{
    auto c = std::make_unique<ImageSurfaceBase>(s.bounds());
    std::memcpy(c->pixels(), s.constPixels(), size_t(s.width()) * size_t(s.height()) * 4);
    c->setDefaultPixel(s.defaultPixel());
    c->setWrapMode(s.wrapMode());
    return c;
}

// What the masked operation must give: the mask scales the upper pixel's
// effect, which is the same as an upper alpha of that effect at opacity 1.
quint32 maskedReference(const BlendOp &op, quint32 lower, quint32 upper, quint32 maskPixel, float opacity)
{
    const quint32 m = maskPixel & 0xff;
    // The upper alpha is scaled by the opacity in 0..256 first, then by the mask, with * 258 >> 16
    // standing for a division by 255. Alpha 255, opacity 1 and mask 255 give 255 * 255 * 258 >> 16
    // = 255. Alpha 128 under mask 1 gives 128 * 258 >> 16 = 0, no effect at all: the product has
    // to reach 255 to count, as 254 * 258 is still below 65536. Both shifts truncate, so their
    // order matters to the last bit.
    const quint32 e = (m * (((upper >> 24) * quint32(blendOpacity(opacity))) >> 8) * 258) >> 16;
    // The opacity is already part of e, so 1 is passed here; passing the real opacity again would
    // apply it twice.
    return op.blendPixel(lower, (upper & 0x00ffffff) | e << 24, 1.0f);
}

// Whether a stepped blend over rect visits (x, y): the top left of a whole
// step x step cell inside rect clipped to dst.
bool visitedCell(const QRect &clipped, int step, int x, int y)
{
    // The grid is anchored at coordinate 0, not at the corner of the rectangle. With step 4 and x
    // clipped to 1..40, the visited columns are 4, 8 and so on to 36: 0 lies left of the
    // rectangle, and the cell at 40 would need pixels up to 43. QRect's right() and bottom() are
    // the last pixels inside, hence the - 1.
    return x % step == 0 && y % step == 0 && x >= clipped.left() && y >= clipped.top()
        && x + step - 1 <= clipped.right() && y + step - 1 <= clipped.bottom();
}

} // namespace

// Qt Test runs the private slots as tests, once for each row that the slot of the same name with
// _data supplies, and calls cleanup after each run. Because Q_OBJECT stands in a source file, the
// moc output has to be included at the end of it.
class TestBlendOp : public QObject
{
    Q_OBJECT

private slots:
    void reciprocalTableDividesWithinOne();
    void opacityConversion_data();
    void opacityConversion();
    void createBlendOp_data();
    void createBlendOp();
    void modeFunctions_data();
    void modeFunctions();
    void wholePixels_data();
    void wholePixels();
    void stencils_data();
    void stencils();
    void noEffectLeavesLowerBitForBit_data();
    void noEffectLeavesLowerBitForBit();
    void steppedRegionWritesOnlyGridCells();
    void blendMatchesBlendPixel_data();
    void blendMatchesBlendPixel();
    void steppedRowsMatchScalar_data();
    void steppedRowsMatchScalar();
    void vectorPathMatchesScalarOverAllAlphaPairs_data();
    void vectorPathMatchesScalarOverAllAlphaPairs();
    void vectorPathMatchesScalarOverAllChannelPairs_data();
    void vectorPathMatchesScalarOverAllChannelPairs();
    void lumaModesMatchScalarInRunsAndTails_data();
    void lumaModesMatchScalarInRunsAndTails();
    void cleanup();
};

// The entries checked one by one equal 65536 / a + 1 in integer division: 65536 / 255 = 257 gives
// 258. Entry 0 is 0, so a division by alpha 0 yields 0.
void TestBlendOp::reciprocalTableDividesWithinOne()
{
    QCOMPARE(reciprocalTable[0], 0u);
    QCOMPARE(reciprocalTable[1], 65537u);
    QCOMPARE(reciprocalTable[2], 32769u);
    QCOMPARE(reciprocalTable[128], 513u);
    QCOMPARE(reciprocalTable[255], 258u);
    for (quint32 a = 1; a < 256; ++a) {
        // The sums go up to 255 * a, the most that channel values weighted by a total of a can
        // reach. The result may be one above the truncated quotient: 65024 / 255 is 254, but 65024
        // * 258 >> 16 = 255. It may not pass 255, which would spill into the next channel when the
        // pixel is packed.
        for (quint32 s = 0; s <= 255 * a; ++s) {
            const quint32 q = (s * reciprocalTable[a]) >> 16;
            if ((q != s / a && q != s / a + 1) || q > 255)
                QFAIL(qPrintable(QStringLiteral("%1 / %2 gave %3").arg(s).arg(a).arg(q)));
        }
    }
}

void TestBlendOp::opacityConversion_data()
{
    QTest::addColumn<float>("opacity");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("0.003 below 1/256") << 0.003f << 0;
    QTest::newRow("0.004") << 0.004f << 1;
    QTest::newRow("0.5") << 0.5f << 128;
    QTest::newRow("just below 1 truncates") << 0.999f << 255;
    QTest::newRow("1") << 1.0f << 256;
    QTest::newRow("1.5 acts as 1") << 1.5f << 256;
    QTest::newRow("negative") << -0.5f << 0;
    QTest::newRow("huge") << 1e30f << 256;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 256;
    QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestBlendOp::opacityConversion()
{
    QFETCH(float, opacity);
    QFETCH(int, expected);
    QCOMPARE(blendOpacity(opacity), expected);
}

void TestBlendOp::createBlendOp_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    for (int m = 0; m < layerModeCount; ++m)
        QTest::newRow(operatorNames[m]) << m << m;
    // Unknown modes, just outside the range and at the limits of int, must give the operator of
    // mode 0 and not a null pointer.
    QTest::newRow("20") << 20 << 0;
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("INT_MIN") << INT_MIN << 0;
    QTest::newRow("INT_MAX") << INT_MAX << 0;
}

void TestBlendOp::createBlendOp()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    // The leading :: is needed because the test slot of the same name hides the free function. The
    // mode goes there directly and not through makeOperator, whose subtraction of 20 would
    // overflow for INT_MIN.
    const std::unique_ptr<BlendOp> made(::createBlendOp(mode));
    QVERIFY(made);
    const std::unique_ptr<BlendOp> reference = makeOperator(expected);
    // typeid gives the dynamic type here because BlendOp is polymorphic, and QCOMPARE compares the
    // characters of the two names, not their addresses.
    QCOMPARE(typeid(*made).name(), typeid(*reference).name());
    QVERIFY(!made->isStencil());
}

// B(L, U) shows directly when an opaque upper pixel lies fully over an opaque
// lower one: ((255 - 255) L + 255 B) * 258 >> 16 = B.
void TestBlendOp::modeFunctions_data()
{
    // The eight results stand in the order of the pairs array in modeFunctions, so the two must
    // change together. Luminance and Colour have no row, since they work on the pixel's luma and
    // one number per channel pair cannot describe them.
    QTest::addColumn<QList<int>>("values");
    // For (L, U) = (0, 0), (255, 255), (128, 128), (64, 200), (200, 64), (255, 0), (0, 255), (100, 100).
    QTest::newRow("Multiply") << QList<int>{0, 255, 64, 50, 50, 0, 0, 40};
    QTest::newRow("Screen") << QList<int>{0, 255, 191, 213, 213, 255, 255, 161};
    // Overlay is HardLight with the operands swapped: for (64, 200) Overlay gives 100 and
    // HardLight 172, and for (200, 64) it is the other way round.
    QTest::newRow("Overlay") << QList<int>{0, 255, 128, 100, 172, 255, 0, 79};
    QTest::newRow("SoftLight") << QList<int>{0, 255, 128, 91, 178, 254, 0, 86};
    QTest::newRow("HardLight") << QList<int>{0, 255, 128, 172, 100, 0, 255, 79};
    // The burn and dodge rows include the pairs with a zero divisor, U = 0 for ColourBurn and U =
    // 255 for ColourDodge. Elsewhere quotients round up: ColourBurn of (64, 200) has 191 * 255 /
    // 200 = 243.5, taken as 244, and 255 - 244 = 11.
    QTest::newRow("ColourBurn") << QList<int>{0, 255, 1, 11, 35, 0, 0, 0};
    QTest::newRow("ColourDodge") << QList<int>{0, 255, 255, 255, 255, 255, 255, 165};
    QTest::newRow("LinearBurn") << QList<int>{0, 255, 1, 9, 9, 0, 0, 0};
    QTest::newRow("Add") << QList<int>{0, 255, 255, 255, 255, 255, 255, 200};
    // L - U, held at 0: 200 - 64 = 136, while 64 - 200 gives 0. Swapping the operands would
    // exchange these two values.
    QTest::newRow("Subtract") << QList<int>{0, 0, 0, 0, 136, 255, 0, 0};
    QTest::newRow("Difference") << QList<int>{0, 0, 0, 136, 136, 255, 255, 0};
    QTest::newRow("Lighten") << QList<int>{0, 255, 128, 200, 200, 255, 255, 100};
    QTest::newRow("Darken") << QList<int>{0, 255, 128, 64, 64, 0, 0, 100};
    // The two halves of U differ by one. From 128 up the result is L + 2U - 256, so (64, 200)
    // gives 208; below 128 it is L + 2U - 255, so (200, 64) gives 73. For (0, 255) this leaves
    // 254, not 255.
    QTest::newRow("LinearLight") << QList<int>{0, 255, 128, 208, 73, 0, 254, 45};
    QTest::newRow("PinLight") << QList<int>{0, 255, 128, 144, 128, 0, 254, 100};
    // Burns with 2U below 128 and dodges with 2U - 256 from there up. For (64, 200) the dodge
    // value is 144, and 64 * 255 / 111 gives 147. At U = 255 it is 254, so the divisor is 1 and a
    // lower value of 0 stays 0, unlike in ColourDodge.
    QTest::newRow("VividLight") << QList<int>{0, 255, 129, 147, 145, 0, 0, 57};
    // Two full values give 1 here and not 0, because the doubled product is rounded before it is
    // taken from the sum: 510 - 509 = 1.
    QTest::newRow("Exclusion") << QList<int>{0, 1, 128, 164, 164, 255, 255, 121};
}

void TestBlendOp::modeFunctions()
{
    QFETCH(QList<int>, values);
    static const int pairs[8][2] = {{0, 0}, {255, 255}, {128, 128}, {64, 200},
                                    {200, 64}, {255, 0}, {0, 255}, {100, 100}};
    const auto op = makeOperator(operatorId(QTest::currentDataTag()));
    for (int i = 0; i < 8; ++i) {
        const quint32 got = op->blendPixel(grey(pairs[i][0]), grey(pairs[i][1]), 1.0f);
        QCOMPARE(px(got), px(grey(values[i])));
    }
}

void TestBlendOp::wholePixels_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<quint32>("lower");
    QTest::addColumn<quint32>("upper");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<quint32>("expected");

    // The expected pixels at opacity 1 and at 0.5. The half is not quite a half: 255 * 128 >> 8 =
    // 127, so Multiply's red of 48 over a lower 64 becomes (128 * 64 + 127 * 48) * 258 >> 16 = 56.
    struct ModeRow { const char *mode; quint32 full, half; };
    const ModeRow modes[] = {
        {"Normal", argb(255, 192, 128, 64), argb(255, 128, 128, 128)},
        {"Multiply", argb(255, 48, 64, 48), argb(255, 56, 96, 120)},
        {"Screen", argb(255, 207, 191, 207), argb(255, 135, 159, 200)},
        {"Overlay", argb(255, 96, 128, 160), argb(255, 80, 128, 176)},
        {"SoftLight", argb(255, 88, 128, 168), argb(255, 76, 128, 180)},
        {"HardLight", argb(255, 160, 128, 96), argb(255, 112, 128, 144)},
        {"ColourBurn", argb(255, 0, 1, 3), argb(255, 32, 64, 98)},
        {"ColourDodge", argb(255, 255, 255, 255), argb(255, 159, 191, 224)},
        {"LinearBurn", argb(255, 1, 1, 1), argb(255, 32, 64, 97)},
        {"Add", argb(255, 255, 255, 255), argb(255, 159, 191, 224)},
        {"Subtract", argb(255, 0, 0, 128), argb(255, 32, 64, 160)},
        {"Difference", argb(255, 128, 0, 128), argb(255, 96, 64, 160)},
        {"Lighten", argb(255, 192, 128, 192), argb(255, 128, 128, 192)},
        {"Darken", argb(255, 64, 128, 64), argb(255, 64, 128, 128)},
        {"Luminance", argb(255, 97, 150, 203), argb(255, 80, 139, 198)},
        {"Colour", argb(255, 159, 106, 53), argb(255, 111, 117, 123)},
        {"LinearLight", argb(255, 192, 128, 65), argb(255, 128, 128, 129)},
        {"PinLight", argb(255, 128, 128, 128), argb(255, 96, 128, 160)},
        {"VividLight", argb(255, 129, 129, 129), argb(255, 96, 128, 161)},
        {"Exclusion", argb(255, 160, 128, 160), argb(255, 112, 128, 176)},
    };
    // Red and blue are swapped between the two pixels, which gives lumas of 116 and 140. Luminance
    // has to raise the lower colour to 140 and does so by shrinking the distance to white: red is
    // 255 - 191 * 115 / 139 = 97. Colour has to bring the upper colour down to 116 and scales
    // towards black: red is 192 * 116 / 140 = 159. One pair of pixels thus covers both directions.
    const quint32 lower = argb(255, 64, 128, 192);
    const quint32 upper = argb(255, 192, 128, 64);
    for (const ModeRow &m : modes) {
        QTest::addRow("%s at 1", m.mode) << operatorId(m.mode) << lower << upper << 1.0f << m.full;
        QTest::addRow("%s at 0.5", m.mode) << operatorId(m.mode) << lower << upper << 0.5f << m.half;
    }

    const int normal = operatorId("Normal");
    const int colour = operatorId("Colour");
    const int luminance = operatorId("Luminance");
    // The smallest effect above zero must still move the pixel: (254 * 18 + 1 * 255) * 258 >> 16 =
    // 19.
    QTest::newRow("Normal: alpha 2 at 0.5 gives e = 1") << normal << argb(255, 18, 52, 86)
                                                        << grey(255, 2) << 0.5f << argb(255, 19, 53, 86);
    QTest::newRow("Normal: white half over black") << normal << grey(0) << grey(255) << 0.5f << grey(127);
    // With nothing below, the result is the upper pixel itself, alpha included, and not a darker
    // colour mixed with the lower pixel's zeros.
    QTest::newRow("Normal: over transparent") << normal << 0u << argb(128, 255, 0, 0) << 1.0f
                                              << argb(128, 255, 0, 0);
    QTest::newRow("Normal: translucent over translucent")
        << normal << argb(128, 255, 0, 0) << argb(128, 0, 0, 255) << 1.0f << argb(191, 85, 0, 169);
    // Where the lower alpha is 0 the mode has no colour to work on. Multiplying by the stored
    // zeros would turn the pixel black.
    QTest::newRow("Multiply: over transparent keeps upper colour")
        << operatorId("Multiply") << 0u << argb(77, 10, 200, 30) << 1.0f << argb(77, 10, 200, 30);
    // Pure red has luma 77 * 255 >> 8 = 76. Raising it to 128 keeps red at 255 and lifts the other
    // channels to about 255 - 255 * 127 / 179 = 74. Colour gives 73 here and Luminance 74 further
    // down, so the rows pin the rounding of each mode separately.
    QTest::newRow("Colour: red on grey") << colour << grey(128) << argb(255, 255, 0, 0) << 1.0f
                                         << argb(255, 255, 73, 73);
    QTest::newRow("Colour: red on white") << colour << grey(255) << argb(255, 255, 0, 0) << 1.0f
                                          << argb(255, 255, 254, 254);
    QTest::newRow("Colour: red on black") << colour << grey(0) << argb(255, 255, 0, 0) << 1.0f << grey(0);
    // The darkening case: pure green has luma 149, and 255 * 32 / 149 = 54.8 is truncated to 54.
    QTest::newRow("Colour: green on dark grey") << colour << grey(32) << argb(255, 0, 255, 0) << 1.0f
                                                << argb(255, 0, 54, 0);
    // Colour loses one level here, while Luminance keeps 128 for the same pixels in the last row.
    QTest::newRow("Colour: grey on grey") << colour << grey(128) << grey(128) << 1.0f << grey(127);
    QTest::newRow("Luminance: grey over red") << luminance << argb(255, 255, 0, 0) << grey(128) << 1.0f
                                              << argb(255, 255, 74, 74);
    QTest::newRow("Luminance: white over red") << luminance << argb(255, 255, 0, 0) << grey(255) << 1.0f
                                               << grey(255);
    QTest::newRow("Luminance: grey on grey") << luminance << grey(128) << grey(128) << 1.0f << grey(128);
}

// Through blendPixel and through blend over a row long enough for any
// vectorised path and its tail.
void TestBlendOp::wholePixels()
{
    QFETCH(int, op);
    QFETCH(quint32, lower);
    QFETCH(quint32, upper);
    QFETCH(float, opacity);
    QFETCH(quint32, expected);
    const auto blender = makeOperator(op);
    QCOMPARE(px(blender->blendPixel(lower, upper, opacity)), px(expected));

    // The destination is the lower surface as well, so blending in place is covered. All seven
    // pixels are alike, so if only some of them fail, the vector path and the tail disagree.
    ImageSurfaceBase dst(7, 1);
    ImageSurfaceBase upperSurface(7, 1);
    dst.fill(lower);
    upperSurface.fill(upper);
    blender->blend(&dst, &dst, &upperSurface, StepRect(dst.bounds()), opacity);
    for (int x = 0; x < 7; ++x)
        QCOMPARE(px(dst.pixelAt(x, 0)), px(expected));
}

void TestBlendOp::stencils_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<quint32>("lower");
    QTest::addColumn<quint32>("upper");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<quint32>("expected");

    // Upper luma (77 * 160 + 150 * 176 + 29 * 192) >> 8 = 173.
    const quint32 lower = argb(192, 51, 102, 153);
    const quint32 upper = argb(128, 160, 176, 192);
    struct Row { const char *op; quint32 full, half; };
    // Only the lower alpha changes, and only the first two stencils follow the opacity at 0.5. For
    // them e is 128, or 64 at half, so 192 * 64 / 255 gives 48 and the inverse 144. StencilBlue
    // scales 192 by the blue of 192 to 144, and StencilLuma by 173 to 130. The step stencils do
    // not multiply: 173 is the smaller of 192 and 173, and 19 is 192 - 173.
    const Row rows[] = {
        {"StencilAlpha", 96, 48},      {"StencilInvAlpha", 96, 144}, {"StencilBlue", 144, 144},
        {"StencilLuma", 130, 130},     {"StencilInvLuma", 62, 62},   {"StencilStepLuma", 173, 173},
        {"StencilInvStepLuma", 19, 19},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s at 1", r.op) << operatorId(r.op) << lower << upper << 1.0f
                                       << ((lower & 0x00ffffff) | r.full << 24);
        QTest::addRow("%s at 0.5", r.op) << operatorId(r.op) << lower << upper << 0.5f
                                         << ((lower & 0x00ffffff) | r.half << 24);
    }
    const int alpha = operatorId("StencilAlpha");
    const int step = operatorId("StencilStepLuma");
    const int invStep = operatorId("StencilInvStepLuma");
    // 1 * 1 / 255 must come out as 1. Truncating it to 0 would make a faint pixel vanish.
    QTest::newRow("Alpha: smallest product rounds up") << alpha << argb(1, 9, 8, 7) << grey(0, 1) << 1.0f
                                                       << argb(1, 9, 8, 7);
    QTest::newRow("Alpha: half") << alpha << grey(40) << grey(0, 128) << 1.0f << grey(40, 128);
    QTest::newRow("StepLuma: white keeps") << step << argb(200, 1, 2, 3) << grey(255) << 1.0f
                                           << argb(200, 1, 2, 3);
    QTest::newRow("StepLuma: black clears") << step << argb(200, 1, 2, 3) << grey(0) << 1.0f
                                            << argb(0, 1, 2, 3);
    QTest::newRow("InvStepLuma: white clears") << invStep << argb(200, 1, 2, 3) << grey(255) << 1.0f
                                               << argb(0, 1, 2, 3);
    QTest::newRow("InvStepLuma: black keeps") << invStep << argb(200, 1, 2, 3) << grey(0) << 1.0f
                                              << argb(200, 1, 2, 3);
    // Red, green and alpha of the upper pixel are full, so reading a wrong byte would leave the
    // pixel opaque. The colour of 99 stays although the alpha drops to 0.
    QTest::newRow("Blue: reads only the low byte") << operatorId("StencilBlue") << grey(99)
                                                   << argb(255, 255, 255, 0) << 1.0f << grey(99, 0);
    // The upper pixel is opaque white, the strongest input for these stencils, and still neither
    // the alpha nor the colour stored under alpha 0 may change.
    for (int s = layerModeCount; s < operatorCount; ++s)
        QTest::addRow("%s: transparent stays transparent", operatorNames[s])
            << s << argb(0, 10, 20, 30) << argb(255, 255, 255, 255) << 1.0f << argb(0, 10, 20, 30);
}

void TestBlendOp::stencils()
{
    QFETCH(int, op);
    QFETCH(quint32, lower);
    QFETCH(quint32, upper);
    QFETCH(float, opacity);
    QFETCH(quint32, expected);
    const auto blender = makeOperator(op);
    QVERIFY(blender->isStencil());
    QCOMPARE(px(blender->blendPixel(lower, upper, opacity)), px(expected));

    ImageSurfaceBase dst(1, 1);
    ImageSurfaceBase lowerSurface(1, 1);
    ImageSurfaceBase upperSurface(1, 1);
    lowerSurface.fill(lower);
    upperSurface.fill(upper);
    // Right and bottom of StepRect are inclusive, so four zeros mean one pixel. Here dst is a
    // surface of its own, which shows that the lower colour is carried over and not merely left in
    // place.
    blender->blend(&dst, &lowerSurface, &upperSurface, StepRect(0, 0, 0, 0), opacity);
    QCOMPARE(px(dst.pixelAt(0, 0)), px(expected));
}

void TestBlendOp::noEffectLeavesLowerBitForBit_data()
{
    QTest::addColumn<quint32>("upperAlpha");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<quint32>("maskValue");
    // Each row makes the effect 0 by another route: the opacity converts to 0, alpha times opacity
    // is lost in the shift (255 * 1 >> 8 and 1 * 128 >> 8 are both 0), or the mask product stays
    // too small (1 * 128 * 258 >> 16 = 0).
    QTest::newRow("opacity 0") << 255u << 0.0f << 255u;
    QTest::newRow("opacity below 1/256") << 255u << 0.003f << 255u;
    QTest::newRow("opacity 1/256, alpha 255") << 255u << 0.004f << 255u;
    QTest::newRow("upper alpha 0") << 0u << 1.0f << 255u;
    QTest::newRow("alpha 1 at 0.5") << 1u << 0.5f << 255u;
    QTest::newRow("mask 0") << 255u << 1.0f << 0u;
    QTest::newRow("mask 1 over alpha 128") << 128u << 1.0f << 1u;
}

// Covers the vectorised path too: the row holds many odd lower pixels, which
// must come through untouched even where dst is not the lower surface.
void TestBlendOp::noEffectLeavesLowerBitForBit()
{
    QFETCH(quint32, upperAlpha);
    QFETCH(float, opacity);
    QFETCH(quint32, maskValue);
    QRandomGenerator rng(7);
    ImageSurfaceBase lower(13, 2);
    ImageSurfaceBase upper(13, 2);
    ImageSurfaceBase mask(13, 2);
    fillEdgy(lower, rng);
    for (int i = 0; i < 26; ++i)
        upper.pixels()[i] = (rng.generate() & 0x00ffffff) | upperAlpha << 24;
    mask.fill(grey(maskValue));
    // A mask value of 255 stands for no mask, and those rows go through blend. The scalar check
    // below is limited to them because blendPixel takes no mask.
    const bool withMask = maskValue != 255;
    // Stencils are included, so an upper alpha of 0 must leave the lower pixel as it is even for
    // StencilAlpha, and not clear it.
    for (int id = 0; id < operatorCount; ++id) {
        const auto op = makeOperator(id);
        ImageSurfaceBase dst(13, 2);
        // A fill that differs from the lower pixels shows up where an operator skips pixels
        // without effect and does not copy the lower pixel into dst.
        dst.fill(0x12345678);
        if (withMask)
            op->blendMasked(&dst, &lower, &upper, &mask, StepRect(dst.bounds()), opacity);
        else
            op->blend(&dst, &lower, &upper, StepRect(dst.bounds()), opacity);
        for (int i = 0; i < 26; ++i) {
            QVERIFY2(dst.pixels()[i] == lower.pixels()[i], operatorNames[id]);
            if (!withMask)
                QVERIFY2(op->blendPixel(lower.pixels()[i], upper.pixels()[i], opacity) == lower.pixels()[i],
                         operatorNames[id]);
        }
    }
}

void TestBlendOp::steppedRegionWritesOnlyGridCells()
{
    ImageSurfaceBase dst(4, 4);
    ImageSurfaceBase upper(4, 4);
    dst.fill(grey(10));
    upper.fill(grey(200));
    // Of the sixteen pixels only (0, 0), (2, 0), (0, 2) and (2, 2) may change. The blend does not
    // spread a cell's result over its other three pixels.
    BlendNormal().blend(&dst, &dst, &upper, StepRect(0, 0, 3, 3, 2), 1.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(dst.pixelAt(x, y), (x % 2 == 0 && y % 2 == 0) ? grey(200) : grey(10));
}

void TestBlendOp::blendMatchesBlendPixel_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("wide");
    for (int id = 0; id < operatorCount; ++id)
        QTest::newRow(operatorNames[id]) << id << true;
    for (const char *name : wideModes)
        QTest::addRow("%s without AVX2", name) << operatorId(name) << false;
}

// Random, edge-heavy pixels at every step, with and without a mask, with dst
// separate, dst the lower and dst the upper surface. The operands lie off
// dst's bounds, so that rows run in and out of them, and carry default pixels
// of their own; one layout wraps the upper surface. Each visited pixel must
// equal blendPixel of what pixelAt gave before the blend; every other pixel
// must be untouched.
void TestBlendOp::blendMatchesBlendPixel()
{
    QFETCH(int, op);
    QFETCH(bool, wide);
    // Has to be set before the first blend and stays set after the test; cleanup undoes it.
    setBlendWideVectors(wide);
    const auto blender = makeOperator(op);
    // The seed depends on the operator alone, so the rows with and without AVX2 blend the same
    // pixels and a failure in one can be compared with the other.
    QRandomGenerator rng(1000 + op);
    enum Alias { Separate, DstIsLower, DstIsUpper };
    const float opacities[] = {1.0f, 0.5f, 0.73f, 0.004f};

    for (int step = 1; step <= 4; ++step) {
        for (Alias alias : {Separate, DstIsLower, DstIsUpper}) {
            for (bool masked : {false, true}) {
                for (float opacity : opacities) {
                    ImageSurfaceBase dst(QRect(0, 0, 41, 13));
                    // The operands miss dst on different sides: lower has no row 0 and ends at x =
                    // 34, upper starts at x = 3, and the mask leaves out column 0 and column 40.
                    // Row 12 lies outside all three, so it is made of default pixels only, unless
                    // dst is an operand itself.
                    ImageSurfaceBase lowerOwn(QRect(-5, 1, 40, 11));
                    ImageSurfaceBase upperOwn(QRect(3, -2, 33, 14));
                    ImageSurfaceBase mask(QRect(1, 0, 39, 12));
                    for (ImageSurfaceBase *s : {&dst, &lowerOwn, &upperOwn, &mask}) {
                        fillEdgy(*s, rng);
                        s->setDefaultPixel(rng.bounded(2) ? 0u : edgyPixel(rng));
                    }
                    upperOwn.setWrapMode(step == 3 ? 1 : 0);
                    ImageSurfaceBase *lower = alias == DstIsLower ? &dst : &lowerOwn;
                    ImageSurfaceBase *upper = alias == DstIsUpper ? &dst : &upperOwn;
                    // Where dst is also an operand, the blend overwrites its own input. The
                    // expected values must therefore come from this copy, taken after the fill and
                    // before the blend.
                    const auto before = copyOf(dst);
                    const ImageSurfaceBase *lowerBefore = alias == DstIsLower ? before.get() : &lowerOwn;
                    const ImageSurfaceBase *upperBefore = alias == DstIsUpper ? before.get() : &upperOwn;

                    // The rectangle reaches beyond dst on the top, right and bottom and has to be
                    // clipped. Its left edge moves from -2 to 1 with the step, so at step 4 it
                    // starts inside dst and column 0 is not visited.
                    const StepRect rect(-3 + step, -1, 44, 15, step);
                    // The opacities 0.5 and 0.004 reach the unmasked case through blendMasked with
                    // a null mask, which must act exactly like blend. At 0.004 the effect is 0
                    // throughout, so visited pixels must simply become the lower ones.
                    if (masked)
                        blender->blendMasked(&dst, lower, upper, &mask, rect, opacity);
                    else if (opacity < 0.6f)
                        blender->blendMasked(&dst, lower, upper, nullptr, rect, opacity);
                    else
                        blender->blend(&dst, lower, upper, rect, opacity);

                    // Whole step x step cells inside the clipped rectangle.
                    const QRect clipped = rect.rect() & dst.bounds();
                    for (int y = 0; y < dst.height(); ++y) {
                        for (int x = 0; x < dst.width(); ++x) {
                            const bool visited = visitedCell(clipped, step, x, y);
                            const quint32 l = lowerBefore->pixelAt(x, y);
                            const quint32 u = upperBefore->pixelAt(x, y);
                            quint32 expected = before->pixelAt(x, y);
                            if (visited) {
                                expected = masked ? maskedReference(*blender, l, u, mask.pixelAt(x, y), opacity)
                                                  : blender->blendPixel(l, u, opacity);
                            }
                            const quint32 got = dst.pixelAt(x, y);
                            if (got != expected) {
                                // The message is built only on a mismatch, as formatting it for
                                // each pixel would dominate the run time. The single arg calls
                                // fill %1 to %6 and the last call the four places left.
                                QFAIL(qPrintable(QStringLiteral("step %1 alias %2 masked %3 opacity %4 at (%5, %6): "
                                                                "lower %7 upper %8 gave %9, expected %10")
                                                     .arg(step).arg(int(alias)).arg(masked).arg(opacity)
                                                     .arg(x).arg(y).arg(px(l), px(u), px(got), px(expected))));
                            }
                        }
                    }
                }
            }
        }
    }
}

void TestBlendOp::steppedRowsMatchScalar_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("wide");
    for (int id = 0; id < operatorCount; ++id) {
        for (int step : {1, 2, 4, 8})
            QTest::addRow("%s step %d", operatorNames[id], step) << id << step << true;
    }
    // Steps 1 and 4 are enough to cover adjacent pixels and gathered ones on the narrower path.
    for (const char *name : wideModes) {
        for (int step : {1, 4})
            QTest::addRow("%s without AVX2 step %d", name, step) << operatorId(name) << step << false;
    }
}

// Rows long enough at every step for whole blocks of sixteen visited pixels,
// groups of four, tails and more than one buffer's worth of gathered pixels,
// from an odd origin. Visited upper and mask pixels come in blocks of sixteen
// that are empty, solid or mixed; the upper surface ends inside the rows and
// the mask starts inside them, so that runs of default pixels occur too. The
// destination is the lower surface. Each visited pixel must equal the scalar
// result, every other pixel must be untouched.
void TestBlendOp::steppedRowsMatchScalar()
{
    QFETCH(int, op);
    QFETCH(int, step);
    QFETCH(bool, wide);
    setBlendWideVectors(wide);
    const auto blender = makeOperator(op);
    // Steps stay below 10, so each pair of operator and step has a seed of its own.
    QRandomGenerator rng(4000 + 10 * op + step);
    // Keeps more than 256 visited pixels in a row at each step. At step 8 the width is 2093 and
    // the rectangle ends at 2091, so cells start at 8, 16 and so on to 2080, which makes 260.
    ImageSurfaceBase lower(QRect(0, 0, 256 * step + 45, 19));
    ImageSurfaceBase upper(QRect(-7, -3, lower.width() - 40, 22));
    ImageSurfaceBase mask(QRect(13, 1, lower.width(), 20));
    upper.setDefaultPixel(argb(200, 1, 128, 255));
    mask.setDefaultPixel(grey(77));
    fillEdgy(lower, rng);
    for (ImageSurfaceBase *s : {&upper, &mask}) {
        for (int y = s->bounds().top(); y <= s->bounds().bottom(); ++y) {
            for (int x = s->bounds().left(); x <= s->bounds().right(); ++x) {
                // The last two kinds are drawn anew for each pixel, so blocks of those kinds are
                // mixed, while 0 and 255 make uniform ones.
                const quint32 kinds[] = {0, 255, edgyByte(rng, 2), edgyByte(rng, 2)};
                // Dividing by step first makes a block sixteen visited pixels long, not sixteen
                // source pixels: at step 4 it spans 64 columns. Adding the row shifts the
                // sequence, so each kind meets different neighbours from row to row.
                const quint32 v = kinds[((x - s->bounds().left()) / step / 16 + y - s->bounds().top()) % 4];
                *s->pixelPtr(x, y) =
                    s == &mask ? grey(v) : (edgyPixel(rng) & 0x00ffffff) | v << 24;
            }
        }
    }
    const StepRect rect(3, 1, lower.width() - 2, 18, step);
    for (const bool masked : {false, true}) {
        for (const float opacity : {1.0f, 0.73f}) {
            // A fresh copy for each case keeps lower itself unblended, so it can serve as both the
            // input and the record of untouched pixels.
            const auto dst = copyOf(lower);
            if (masked)
                blender->blendMasked(dst.get(), dst.get(), &upper, &mask, rect, opacity);
            else
                blender->blend(dst.get(), dst.get(), &upper, rect, opacity);
            const QRect clipped = rect.rect() & dst->bounds();
            for (int y = 0; y < dst->height(); ++y) {
                for (int x = 0; x < dst->width(); ++x) {
                    const quint32 l = lower.pixelAt(x, y);
                    const quint32 u = upper.pixelAt(x, y);
                    quint32 expected = l;
                    if (visitedCell(clipped, step, x, y)) {
                        expected = masked ? maskedReference(*blender, l, u, mask.pixelAt(x, y), opacity)
                                          : blender->blendPixel(l, u, opacity);
                    }
                    const quint32 got = dst->pixelAt(x, y);
                    if (got != expected) {
                        QFAIL(qPrintable(QStringLiteral("masked %1 opacity %2 at (%3, %4): lower %5 upper %6 "
                                                        "gave %7, expected %8")
                                             .arg(masked).arg(opacity).arg(x).arg(y)
                                             .arg(px(l), px(u), px(got), px(expected))));
                    }
                }
            }
        }
    }
}

void TestBlendOp::vectorPathMatchesScalarOverAllAlphaPairs_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("wide");
    for (int id = 0; id < operatorCount; ++id)
        QTest::newRow(operatorNames[id]) << id << true;
    for (const char *name : wideModes)
        QTest::addRow("%s without AVX2", name) << operatorId(name) << false;
}

// Even rows hold every pair of lower and upper alpha, four pixels alike so
// that whole vector groups fall on one pair (opaque, empty and fully covering
// groups included). Odd rows hold blocks of sixteen empty, solid or mixed
// upper pixels through empty, full or mixed mask blocks, for the tests of
// whole blocks. Colours are random. The destination is the lower surface,
// the upper one or neither.
void TestBlendOp::vectorPathMatchesScalarOverAllAlphaPairs()
{
    QFETCH(int, op);
    QFETCH(bool, wide);
    setBlendWideVectors(wide);
    const auto blender = makeOperator(op);
    QRandomGenerator rng(2000 + op);
    // 1024 columns hold 256 upper alphas four pixels wide, and 512 rows hold 256 lower alphas two
    // rows high. At x = 514, y = 300 the upper alpha is 128 and the lower one 150.
    ImageSurfaceBase lower(1024, 512);
    ImageSurfaceBase upper(1024, 512);
    ImageSurfaceBase mask(1024, 512);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const int block = x / 16;
            quint32 upperAlpha = x / 4;
            quint32 maskValue = edgyByte(rng, 2);
            if (y % 2) {
                // The alpha kind changes with every block and the mask kind with every fourth, so
                // twelve blocks go through all pairings. The mask's own alpha flips after each
                // such round. Block 13, for example, has solid upper pixels under a zero mask
                // whose alpha is 0 too.
                const quint32 blockAlphas[] = {0, 255, edgyByte(rng, 2), upperAlpha};
                const quint32 blockMasks[] = {0, 255, maskValue};
                upperAlpha = blockAlphas[block % 4];
                maskValue = blockMasks[(block / 4) % 3];
            }
            *lower.pixelPtr(x, y) = (rng.generate() & 0x00ffffff) | quint32(y / 2) << 24;
            *upper.pixelPtr(x, y) = (rng.generate() & 0x00ffffff) | upperAlpha << 24;
            // Only the mask's low byte counts, whatever its alpha.
            *mask.pixelPtr(x, y) = grey(maskValue, (block / 12) % 2 ? 0 : 255);
        }
    }
    enum Target { IntoLower, IntoUpper, Separate };
    struct Case { float opacity; bool masked; Target target; };
    for (const Case c : {Case{1.0f, false, IntoLower}, Case{0.5f, false, Separate}, Case{1.0f, true, IntoUpper},
                         Case{0.73f, true, Separate}}) {
        // dst starts as a copy of the surface it stands in for, so lower and upper stay unblended
        // and the expected values below can be worked out from them.
        const auto dst = copyOf(c.target == IntoUpper ? upper : lower);
        const ImageSurfaceBase *below = c.target == IntoLower ? dst.get() : &lower;
        const ImageSurfaceBase *above = c.target == IntoUpper ? dst.get() : &upper;
        // Without this fill dst would still hold the lower pixels, and a pixel that was never
        // written could pass wherever the effect is 0.
        if (c.target == Separate)
            dst->fill(0x12345678);
        if (c.masked)
            blender->blendMasked(dst.get(), below, above, &mask, StepRect(dst->bounds()), c.opacity);
        else
            blender->blend(dst.get(), below, above, StepRect(dst->bounds()), c.opacity);
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const quint32 l = lower.pixelAt(x, y);
                const quint32 u = upper.pixelAt(x, y);
                const quint32 expected = c.masked ? maskedReference(*blender, l, u, mask.pixelAt(x, y), c.opacity)
                                                  : blender->blendPixel(l, u, c.opacity);
                const quint32 got = dst->pixelAt(x, y);
                if (got != expected) {
                    QFAIL(qPrintable(QStringLiteral("opacity %1 masked %2: lower %3 upper %4 gave %5, expected %6")
                                         .arg(c.opacity).arg(c.masked)
                                         .arg(px(l), px(u), px(got), px(expected))));
                }
            }
        }
    }
}

void TestBlendOp::vectorPathMatchesScalarOverAllChannelPairs_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("wide");
    // Stops at the layer modes: the stencils keep the lower colour, so pairs of channel values
    // tell nothing more about them.
    for (int id = 0; id < layerModeCount; ++id)
        QTest::newRow(operatorNames[id]) << id << true;
    for (const char *name : wideModes)
        QTest::addRow("%s without AVX2", name) << operatorId(name) << false;
}

// Every pair of lower and upper channel values, each pixel carrying one pair
// in its three channels in different arrangements: opaque over opaque at
// opacity 1, where the mode's colour shows unmixed, then at random alphas
// through a random mask at a partial opacity.
void TestBlendOp::vectorPathMatchesScalarOverAllChannelPairs()
{
    QFETCH(int, op);
    QFETCH(bool, wide);
    setBlendWideVectors(wide);
    const auto blender = makeOperator(op);
    QRandomGenerator rng(3000 + op);
    ImageSurfaceBase lower(256, 256);
    ImageSurfaceBase upper(256, 256);
    ImageSurfaceBase mask(256, 256);
    // The row is the lower value and the column the upper one. The pixel for l = 64, u = 200
    // carries the pairs (64, 200), (191, 200) and (64, 55), so a vector path that mixes up
    // channels gives a different pixel.
    for (quint32 l = 0; l < 256; ++l) {
        for (quint32 u = 0; u < 256; ++u) {
            *lower.pixelPtr(int(u), int(l)) = argb(255, l, 255 - l, l);
            *upper.pixelPtr(int(u), int(l)) = argb(255, u, u, 255 - u);
            *mask.pixelPtr(int(u), int(l)) = grey(edgyByte(rng, 4));
        }
    }
    // The opaque pass has to come first, because the second one overwrites the alphas of lower and
    // upper in place. The colours stay, so both passes cover the same channel pairs.
    for (const bool opaque : {true, false}) {
        if (!opaque) {
            for (ImageSurfaceBase *s : {&lower, &upper}) {
                for (int i = 0; i < 256 * 256; ++i)
                    s->pixels()[i] = (s->pixels()[i] & 0x00ffffff) | edgyByte(rng, 4) << 24;
            }
        }
        const float opacity = opaque ? 1.0f : 0.73f;
        ImageSurfaceBase dst(256, 256);
        if (opaque)
            blender->blend(&dst, &lower, &upper, StepRect(dst.bounds()), opacity);
        else
            blender->blendMasked(&dst, &lower, &upper, &mask, StepRect(dst.bounds()), opacity);
        for (int i = 0; i < 256 * 256; ++i) {
            const quint32 l = lower.pixels()[i];
            const quint32 u = upper.pixels()[i];
            const quint32 expected = opaque ? blender->blendPixel(l, u, opacity)
                                            : maskedReference(*blender, l, u, mask.pixels()[i], opacity);
            if (dst.pixels()[i] != expected) {
                QFAIL(qPrintable(QStringLiteral("lower %1 upper %2 gave %3, expected %4")
                                     .arg(px(l), px(u), px(dst.pixels()[i]), px(expected))));
            }
        }
    }
}

void TestBlendOp::lumaModesMatchScalarInRunsAndTails_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("wide");
    for (const char *name : {"Colour", "Luminance"}) {
        for (const bool wide : {true, false}) {
            const char *path = wide ? "" : " without AVX2";
            QTest::addRow("%s%s", name, path) << operatorId(name) << 1.0f << false << wide;
            QTest::addRow("%s masked, partial opacity%s", name, path) << operatorId(name) << 0.73f << true << wide;
        }
    }
}

// Colour and Luminance take eight pixels at a time, or sixteen with AVX2.
// Half of the pixels are greys of random level, so that every luma both
// above and below the other pixel's occurs; the rest are random colours.
// Runs of eight have lower alphas all opaque or mixed, and upper alphas all
// 0, all 255, mixed or random, alike over runs of sixteen on even rows; rows
// end after whole runs and a tail of 0 to 15 pixels. Each row is blended in
// place and into a separate destination.
void TestBlendOp::lumaModesMatchScalarInRunsAndTails()
{
    QFETCH(int, op);
    QFETCH(float, opacity);
    QFETCH(bool, masked);
    QFETCH(bool, wide);
    setBlendWideVectors(wide);
    const auto blender = makeOperator(op);
    QRandomGenerator rng(5000 + op);
    constexpr int width = 512;
    constexpr int height = 64;
    ImageSurfaceBase lower(width, height);
    ImageSurfaceBase upper(width, height);
    ImageSurfaceBase mask(width, height);
    // Returns a colour with alpha 0 in either case, so that an alpha can be combined with it by |.
    // The & belongs to the random colour only; grey already gets alpha 0.
    const auto colour = [&] {
        return rng.bounded(2) ? grey(quint32(rng.bounded(256)), 0) : edgyPixel(rng) & 0x00ffffff;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Two of the four kinds are opaque, so half of the runs of eight have solid lower
            // pixels. edgyByte with odds of 1 gives edges only. The row number in the index moves
            // the pattern along by one run per row.
            const quint32 lowerAlphas[] = {255, 255, edgyByte(rng, 2), edgyByte(rng, 1)};
            const quint32 upperAlphas[] = {0, 255, edgyByte(rng, 2), quint32(rng.bounded(256))};
            *lower.pixelPtr(x, y) = colour() | lowerAlphas[(x / 8 + y) % 4] << 24;
            // Odd rows change the upper kind every eight pixels, so a group of sixteen can be half
            // empty or half solid there, while on even rows it is of one kind. Stepping by 3
            // modulo 4 still passes through all four kinds.
            const int run = y % 2 ? x / 8 : x / 16;
            *upper.pixelPtr(x, y) = colour() | upperAlphas[(run * 3 + y / 4) % 4] << 24;
            *mask.pixelPtr(x, y) = grey(edgyByte(rng, 2));
        }
    }
    const quint32 untouched = 0x12345678;
    const auto inPlace = copyOf(lower);
    ImageSurfaceBase separate(width, height);
    separate.fill(untouched);
    for (int y = 0; y < height; ++y) {
        // The length goes from 497 to 512 over sixteen rows. Since 496 is a multiple of sixteen,
        // the tails are 1 to 15 pixels and then 0.
        const int length = width - 15 + y % 16;
        const StepRect rect(QRect(0, y, length, 1));
        for (ImageSurfaceBase *dst : {inPlace.get(), &separate}) {
            // In place, dst is its own lower surface. The separate one reads from lower, which is
            // never blended into and so also supplies the values for the comparison.
            const ImageSurfaceBase *below = dst == inPlace.get() ? dst : &lower;
            if (masked)
                blender->blendMasked(dst, below, &upper, &mask, rect, opacity);
            else
                blender->blend(dst, below, &upper, rect, opacity);
        }
        for (int x = 0; x < width; ++x) {
            const quint32 l = lower.pixelAt(x, y);
            const quint32 u = upper.pixelAt(x, y);
            const quint32 expected = masked ? maskedReference(*blender, l, u, mask.pixelAt(x, y), opacity)
                                            : blender->blendPixel(l, u, opacity);
            const bool inside = x < length;
            for (const ImageSurfaceBase *dst : {inPlace.get(), &separate}) {
                // Pixels past the end of the row must keep what they held before: the fill value
                // in the separate surface, the original lower pixel in the other. This catches a
                // vector path that writes a whole group where only a tail is left.
                const quint32 want = inside ? expected : dst == &separate ? untouched : l;
                if (dst->pixelAt(x, y) != want) {
                    QFAIL(qPrintable(QStringLiteral("at (%1, %2) of %3: lower %4 upper %5 gave %6, expected %7")
                                         .arg(x).arg(y).arg(length)
                                         .arg(px(l), px(u), px(dst->pixelAt(x, y)), px(want))));
                }
            }
        }
    }
}

void TestBlendOp::cleanup()
{
    // Qt Test calls this after every test row, even a failed one, where QFAIL has already left the
    // test function. Tests that do not choose a path themselves, such as wholePixels, rely on
    // finding the wide vectors switched on.
    setBlendWideVectors(true);
}

QTEST_GUILESS_MAIN(TestBlendOp)

} // namespace tst_blendop

#include "tst_blendop.moc"
