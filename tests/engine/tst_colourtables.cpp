/*
 * Checks the lookup tables and SIMD constants that convert colours between bytes, floats and
 * packed vectors, and the function that turns a colour temperature into RGB gains. The tables are
 * global state, built by initColourTables and dropped by freeColourTables. The lifecycle test has
 * to start with them unbuilt, so it is declared first, as QtTest runs slots in declaration order,
 * and init leaves the tables alone for it. The other tests index tables that init has built. A
 * slot ending in _data supplies the rows that its namesake fetches.
 */
#include <QtTest>
#include "TestMain.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstdint>
#include <limits>

#include "ColourTables.h"

namespace tst_colourtables {

class TestColourTables : public QObject
{
    Q_OBJECT

private slots:
    void lifecycle();
    void init()
    {
        // QtTest calls init before each test function and each data row. Building the tables for
        // lifecycle too would break its opening checks that both pointers are null.
        if (QByteArray(QTest::currentTestFunction()) != "lifecycle")
            QVERIFY(initColourTables());
    }
    void cleanupTestCase() { freeColourTables(); }

    void byteToFloatEnds();
    void tenBitToByte_data();
    void tenBitToByte();
    void floatToColourClamps_data();
    void floatToColourClamps();
    void everyByteSurvivesTheRoundTrip();
    void kelvin_data();
    void kelvin();
    void gainsStayInRange();
    void simdConstantLanes();
    void pixelVectorRoundTrip();
    void vectorToPixelClampsAndRounds_data();
    void vectorToPixelClampsAndRounds();
};

void TestColourTables::lifecycle()
{
    QVERIFY(!byteToFloatTable);
    QVERIFY(!tenBitToByteTable);

    // The converters must not depend on start-up having run.
    const float in[4] = {0.3f, 0.7f, 0.5f, 0.25f};
    const QColor without = floatToColour(in);
    float outWithout[4];
    colourToFloat(QColor(12, 200, 77, 130), outWithout);

    QVERIFY(initColourTables());
    const float *first = byteToFloatTable;
    QVERIFY(first);
    QVERIFY(tenBitToByteTable);
    // init repeats this call before later tests, so a second build must succeed and keep the byte
    // table where it is.
    QVERIFY(initColourTables());
    QCOMPARE(byteToFloatTable, first);

    QCOMPARE(floatToColour(in), without);
    float outWith[4];
    colourToFloat(QColor(12, 200, 77, 130), outWith);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(outWith[i], outWithout[i]);

    freeColourTables();
    QVERIFY(!byteToFloatTable);
    QVERIFY(!tenBitToByteTable);
    // Freeing must tolerate tables that are already gone: cleanupTestCase frees once more, even if
    // lifecycle was the last test to build them.
    freeColourTables();
}

void TestColourTables::byteToFloatEnds()
{
    QCOMPARE(byteToFloatTable[0], 0.0f);
    QCOMPARE(byteToFloatTable[255], 1.0f);
    // Strict growth gives each byte its own float, without which the byte could not be recovered
    // from it.
    for (int i = 1; i < 256; ++i)
        QVERIFY(byteToFloatTable[i] > byteToFloatTable[i - 1]);
}

void TestColourTables::tenBitToByte_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("byte");
    QTest::newRow("0") << 0 << 0;
    // 2 x 255 / 1023 is 0.4985 and 3 x 255 / 1023 is 0.7478, so this row and the next lie on
    // either side of the first rounding step.
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("3") << 3 << 1;
    QTest::newRow("512") << 512 << 128;
    QTest::newRow("1023") << 1023 << 255;
}

void TestColourTables::tenBitToByte()
{
    QFETCH(int, index);
    QFETCH(int, byte);
    QCOMPARE(int(tenBitToByteTable[index]), byte);
    // The rows name a few landmarks; this loop holds all 1024 entries to the rounded quotient,
    // whichever row is running.
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(int(tenBitToByteTable[i]), int(std::lround(i * 255.0 / 1023.0)));
}

void TestColourTables::floatToColourClamps_data()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("g");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("a");
    QTest::addColumn<QColor>("expected");
    // 0.5 x 255 is 127.5 and is expected as 128, so a half rounds up rather than being cut to 127.
    QTest::newRow("out of range clamps") << 1.2f << -0.1f << 0.5f << 0.5f << QColor(255, 0, 128, 128);
    // 1e30 is finite but far beyond an int, so limiting the value has to come before the
    // conversion to an integer.
    QTest::newRow("infinities") << inf << -inf << 1e30f << -1e30f << QColor(255, 0, 255, 0);
    // NaN compares false with both limits, so a clamp gives 0 here only if its comparisons are
    // ordered for that.
    QTest::newRow("NaN is zero") << nan << 1.0f << nan << nan << QColor(0, 255, 0, 0);
}

void TestColourTables::floatToColourClamps()
{
    QFETCH(float, r);
    QFETCH(float, g);
    QFETCH(float, b);
    QFETCH(float, a);
    QFETCH(QColor, expected);
    const float rgba[4] = {r, g, b, a};
    // QColor compares 16-bit components, so equality on the objects could fail on detail finer
    // than a byte. The packed rgba() values compare the four bytes alone.
    QCOMPARE(::floatToColour(rgba).rgba(), expected.rgba());
}

void TestColourTables::everyByteSurvivesTheRoundTrip()
{
    for (int v = 0; v < 256; ++v) {
        // 7 and 13 are odd, so multiplying by them modulo 256 only reorders the bytes. Each
        // channel therefore passes through all 256 values in one loop, for example v = 37 gives
        // blue 259 & 255 = 3.
        const QColor c(v, 255 - v, (v * 7) & 255, (v * 13) & 255);
        float f[4];
        colourToFloat(c, f);
        QCOMPARE(f[0], byteToFloatTable[v]);
        QCOMPARE(::floatToColour(f).rgba(), c.rgba());
    }
}

void TestColourTables::kelvin_data()
{
    QTest::addColumn<float>("kelvin");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::newRow("2400") << 2400.0f << 1.0 << 0.3426 << 0.0521;
    QTest::newRow("6500") << 6500.0f << 1.0 << 0.9340 << 0.9847;
    QTest::newRow("6600 red clamped") << 6600.0f << 1.0 << 0.9522 << 1.0;
    QTest::newRow("10000") << 10000.0f << 0.6372 << 0.7178 << 1.0;
    QTest::newRow("40000") << 40000.0f << 0.3179 << 0.4873 << 1.0;
    // Below 2000 K the fit is undefined; such temperatures read as 2000 K,
    // whose blue gain is at the floor.
    QTest::newRow("2000") << 2000.0f << 1.0 << 0.2343 << 0.0001;
    QTest::newRow("1000 as 2000") << 1000.0f << 1.0 << 0.2343 << 0.0001;
    QTest::newRow("negative as 2000") << -300.0f << 1.0 << 0.2343 << 0.0001;
    QTest::newRow("NaN as 2000") << std::numeric_limits<float>::quiet_NaN() << 1.0 << 0.2343 << 0.0001;
    // At the hot end red and green sink to the floor of 0.0001 while blue stays at 1; no gain may
    // reach 0 or turn into NaN.
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 0.0001 << 0.0001 << 1.0;
}

void TestColourTables::kelvin()
{
    QFETCH(float, kelvin);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    // -1 is no valid gain, so an output that the function leaves unwritten fails the comparison.
    float r = -1;
    float g = -1;
    float b = -1;
    kelvinToRgbGains(kelvin, &r, &g, &b);
    // Half a unit in the fourth decimal, the precision of the expected values. A NaN gain fails
    // too, since its comparison is false.
    QVERIFY2(std::fabs(r - red) < 0.00005, qPrintable(QString::number(r)));
    QVERIFY2(std::fabs(g - green) < 0.00005, qPrintable(QString::number(g)));
    QVERIFY2(std::fabs(b - blue) < 0.00005, qPrintable(QString::number(b)));
}

void TestColourTables::gainsStayInRange()
{
    for (int k = 0; k <= 100000; k += 25) {
        float g[3];
        kelvinToRgbGains(float(k), &g[0], &g[1], &g[2]);
        for (float v : g) {
            // Written as two positive comparisons so that NaN, which satisfies neither, is
            // rejected as well.
            QVERIFY2(v >= 0.0001f && v <= 1.0f, qPrintable(QString::number(k)));
        }
    }
}

void TestColourTables::simdConstantLanes()
{
    // The low four address bits are zero exactly when the address is a multiple of 16, as aligned
    // SSE loads require.
    const auto aligned = [](const void *p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; };
    QVERIFY(aligned(&simdConstants.firstLaneMask));
    QVERIFY(aligned(&simdConstants.reciprocal255));
    QVERIFY(aligned(&simdConstants.v255));
    QVERIFY(aligned(&simdConstants.one));
    QVERIFY(aligned(&simdConstants.zero));

    alignas(16) quint32 mask[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(mask), simdConstants.firstLaneMask);
    // Lane 0 holds alpha in the order that pixelToVector produces, so this mask picks alpha and
    // clears the colours.
    QCOMPARE(mask[0], 0xffffffffu);
    QCOMPARE(mask[1], 0u);
    QCOMPARE(mask[2], 0u);
    QCOMPARE(mask[3], 0u);

    alignas(16) float lanes[4];
    const struct { __m128 v; float expected; } rows[] = {
        {simdConstants.reciprocal255, 1.0f / 255.0f},
        {simdConstants.v255, 255.0f},
        {simdConstants.one, 1.0f},
        {simdConstants.zero, 0.0f},
    };
    for (const auto &row : rows) {
        _mm_store_ps(lanes, row.v);
        for (float lane : lanes)
            QCOMPARE(lane, row.expected);
    }
    QCOMPARE(1.0f / 255.0f, 0.003921569f);
}

void TestColourTables::pixelVectorRoundTrip()
{
    QRandomGenerator rng(1234);
    alignas(16) float lanes[4];
    for (int n = 0; n < 20000; ++n) {
        // All 32 bits are random, so alpha varies independently of the colours and the colours may
        // exceed it.
        const unsigned int p = rng.generate();
        const __m128 v = pixelToVector(p);
        _mm_store_ps(lanes, v);
        // Lanes alpha, blue, green, red, each scaled like the byte table.
        QCOMPARE(lanes[0], byteToFloatTable[qAlpha(p)]);
        QCOMPARE(lanes[1], byteToFloatTable[qBlue(p)]);
        QCOMPARE(lanes[2], byteToFloatTable[qGreen(p)]);
        QCOMPARE(lanes[3], byteToFloatTable[qRed(p)]);
        QCOMPARE(vectorToPixel(v), p);

        // The mask keeps alpha alone.
        _mm_store_ps(lanes, _mm_and_ps(v, _mm_castsi128_ps(simdConstants.firstLaneMask)));
        QCOMPARE(lanes[0], byteToFloatTable[qAlpha(p)]);
        // The lanes hold no negative values that could cancel, so a zero sum means that all three
        // are zero.
        QCOMPARE(lanes[1] + lanes[2] + lanes[3], 0.0f);
    }
}

void TestColourTables::vectorToPixelClampsAndRounds_data()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("g");
    QTest::addColumn<float>("r");
    QTest::addColumn<uint>("pixel");
    // The arguments run a, b, g, r while the word is packed as alpha, red, green, blue: 2.0 gives
    // ff, -0.001 gives 00, 1.5 gives ff and -1.0 gives 00.
    QTest::newRow("clamped") << 2.0f << -1.0f << 1.5f << -0.001f << 0xff00ff00u;
    // 127.4 goes down to 7f, 127.6 up to 80, 1.2 down to 01 and 0.6 up to 01; truncation would
    // fail on blue and red.
    QTest::newRow("nearest") << (127.4f / 255) << (127.6f / 255) << (1.2f / 255) << (0.6f / 255) << 0x7f010180u;
    QTest::newRow("NaN is zero") << nan << 1.0f << nan << 1.0f << 0x00ff00ffu;
}

void TestColourTables::vectorToPixelClampsAndRounds()
{
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(float, g);
    QFETCH(float, r);
    QFETCH(uint, pixel);
    // _mm_setr_ps puts its first argument in lane 0, matching the lane order checked in
    // pixelVectorRoundTrip.
    QCOMPARE(vectorToPixel(_mm_setr_ps(a, b, g, r)), pixel);
}

QTEST_GUILESS_MAIN(TestColourTables)

} // namespace tst_colourtables

#include "tst_colourtables.moc"
