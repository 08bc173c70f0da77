/*
 * Pins down the tone maths of raw development: white balance gains, the exposure table, the
 * channel curves and the pixel that comes out for a 16-bit sample. A test sets fields on its own
 * RawDevelopSettings, calls prepare() to turn them into a snapshot, then reads the snapshot's
 * tables or calls developSample(). That order matters, because a field changed after prepare() has
 * no effect until the next call. The last test feeds in absurd parameters to see that the
 * conversions stay defined.
 */
#include <QtTest>
#include "TestMain.h"

#include <cmath>
#include <limits>

#include "ColourTables.h"
#include "RawDevelopSettings.h"
#include "ToneEQLevels.h"

namespace tst_rawdevelop {

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Copies one value into red, green and blue by multiplication, so 254 gives 0xfffefefe. The value
// must lie in 0 to 255, or it would carry into the next channel.
unsigned int grey(int v)
{
    return 0xff000000u | unsigned(v) * 0x010101u;
}

} // namespace

class TestRawDevelop : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void conversionsClampFirst_data();
    void conversionsClampFirst();
    void whiteBalance_data();
    void whiteBalance();
    void exposureTable_data();
    void exposureTable();
    void recovery();
    void vibrance();
    void crossProcess();
    void levelsShapeTheirChannels();
    void passReadsItsSnapshot();
    void extremeParametersStayDefined_data();
    void extremeParametersStayDefined();
};

void TestRawDevelop::defaults()
{
    RawDevelopSettings settings;
    settings.prepare();
    const RawDevelopSnapshot &s = settings.snapshot();
    QCOMPARE(s.redGain, 1.0f);
    QCOMPARE(s.greenGain, 1.0f);
    QCOMPARE(s.blueGain, 1.0f);
    QVERIFY(qAbs(s.blackPoint - 0.00036f) < 1e-9f);
    for (float e : s.exposureTable)
        QCOMPARE(e, 1.0f);
    // The black point times 4096 is about 1.47, so entries 0 and 1 lie below it. Entry 2 is just
    // above and still comes out as 0.
    const unsigned char first[] = {0, 0, 0, 1, 2, 2, 3, 4};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(int(s.redCurve[i]), int(first[i]));
        QCOMPARE(int(s.greenCurve[i]), int(first[i]));
        QCOMPARE(int(s.blueCurve[i]), int(first[i]));
    }
    // A sample of 32768 is half of 65536 and lands on entry 2048 of the curves, which holds 0xbb,
    // or 187.
    QCOMPARE(settings.developSample(32768, 32768, 32768), 0xffbbbbbbu);
    // The curve's last entry, not full white.
    QCOMPARE(settings.developSample(65535, 65535, 65535), grey(254));
    QCOMPARE(settings.developSample(0, 0, 0), grey(0));
}

void TestRawDevelop::conversionsClampFirst_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("byte");

    // The expected numbers are the value times 4096 and times 255, cut off rather than rounded:
    // 0.5 gives 2048 and 127.5, so 127. At 1.0 the index would be 4096, one past the table, and is
    // held at 4095.
    QTest::newRow("zero") << 0.0f << 0 << 0;
    QTest::newRow("half") << 0.5f << 2048 << 127;
    QTest::newRow("just below one") << 0.9999f << 4095 << 254;
    QTest::newRow("one") << 1.0f << 4095 << 255;
    QTest::newRow("above range") << 3.0f << 4095 << 255;
    QTest::newRow("negative") << -0.25f << 0 << 0;
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so the clamp
    // has to settle these rows before the cast.
    QTest::newRow("not a number") << NaN << 0 << 0;
    QTest::newRow("infinite") << Inf << 4095 << 255;
    QTest::newRow("minus infinite") << -Inf << 0 << 0;
    QTest::newRow("huge") << 1e30f << 4095 << 255;
}

void TestRawDevelop::conversionsClampFirst()
{
    QFETCH(float, value);
    QFETCH(int, index);
    QFETCH(int, byte);
    QCOMPARE(RawDevelopSettings::tableIndex(value), index);
    QCOMPARE(RawDevelopSettings::curveByte(value), byte);
}

void TestRawDevelop::whiteBalance_data()
{
    QTest::addColumn<float>("camera");
    QTest::addColumn<float>("adjust");
    QTest::addColumn<float>("target"); // 0: the camera's own temperature

    QTest::newRow("middle keeps the camera's") << 5200.0f << 0.0f << 0.0f;
    QTest::newRow("middle, warm camera") << 3100.0f << 0.0f << 0.0f;
    QTest::newRow("middle, cool camera") << 8000.0f << 0.0f << 0.0f;
    QTest::newRow("-1 reaches 2400 K") << 5200.0f << -1.0f << 2400.0f;
    QTest::newRow("+1 reaches 40000 K") << 5200.0f << 1.0f << 40000.0f;
    // Past the end of the slider the adjustment acts like -1.
    QTest::newRow("beyond the slider") << 5200.0f << -7.0f << 2400.0f;
}

void TestRawDevelop::whiteBalance()
{
    QFETCH(float, camera);
    QFETCH(float, adjust);
    QFETCH(float, target);

    RawDevelopSettings settings;
    settings.cameraTemperature = camera;
    settings.temperatureAdjust = adjust;
    settings.prepare();
    const RawDevelopSnapshot &s = settings.snapshot();
    // A zero target marks the rows where the adjustment is 0. The gains must then be 1 whatever
    // temperature the camera reported.
    if (target == 0.0f) {
        QCOMPARE(s.redGain, 1.0f);
        QCOMPARE(s.greenGain, 1.0f);
        QCOMPARE(s.blueGain, 1.0f);
        return;
    }
    float r0, g0, b0, r1, g1, b1;
    kelvinToRgbGains(camera, &r0, &g0, &b0);
    kelvinToRgbGains(target, &r1, &g1, &b1);
    // The expected gain is the camera's gain divided by the target's. The tolerance is relative,
    // because the gains can differ widely in size between channels.
    QVERIFY(qAbs(s.redGain - r0 / r1) < 1e-4f * r0 / r1);
    QVERIFY(qAbs(s.greenGain - g0 / g1) < 1e-4f * g0 / g1);
    QVERIFY(qAbs(s.blueGain - b0 / b1) < 1e-4f * b0 / b1);
    if (adjust < 0.0f)
        QVERIFY(s.blueGain > 2.0f * s.redGain); // a warm light is corrected towards blue
    else
        QVERIFY(s.redGain > s.blueGain);
}

void TestRawDevelop::exposureTable_data()
{
    QTest::addColumn<float>("exposure");
    QTest::addColumn<float>("low");    // the gain below a luminance of 0.9
    QTest::addColumn<float>("top");    // the last entry
    QTest::addColumn<float>("black");  // the black point

    QTest::newRow("+1 doubles") << 1.0f << 2.0f << 2.0f << 0.00036f;
    // The last entry stands for a luminance of 4095 / 4096, which is 0.99756 of the way from 0.9
    // to 1. That fraction squared moves the gain from 0.5 towards 1, ending near 0.9976.
    QTest::newRow("-1 halves, then fades to 1") << -1.0f << 0.5f << 0.5f + 0.99756f * 0.99756f * 0.5f << 0.00036f;
    // A very bright exposure pulls the black point down with it.
    QTest::newRow("+14") << 14.0f << 16384.0f << 16384.0f << 0.95f / 16384.0f;
}

void TestRawDevelop::exposureTable()
{
    QFETCH(float, exposure);
    QFETCH(float, low);
    QFETCH(float, top);
    QFETCH(float, black);

    RawDevelopSettings settings;
    settings.exposure = exposure;
    settings.prepare();
    const RawDevelopSnapshot &s = settings.snapshot();
    // 0.9 times 4096 is 3686.4, so entry 3686 is the last one below the start of the fade.
    for (int i = 0; i <= 3686; ++i)
        QCOMPARE(s.exposureTable[i], low);
    QVERIFY(qAbs(s.exposureTable[4095] - top) < 1e-4f);
    // A brightening gain stays flat to the end, while a darkening one may not fall again once it
    // starts to rise.
    for (int i = 3687; i < 4096; ++i)
        QVERIFY(exposure > 0 ? s.exposureTable[i] == low : s.exposureTable[i] >= s.exposureTable[i - 1]);
    // At +14 the limit 0.95 / 16384 is about 0.000058 and undercuts the usual 0.00036. At +1 it
    // would be 0.475, so the usual value stands.
    QVERIFY(qAbs(s.blackPoint - black) < 1e-9f);

    // The gain applies before the curves: a doubled quarter grey is a half grey.
    if (exposure == 1.0f) {
        RawDevelopSettings plain;
        plain.prepare();
        QCOMPARE(settings.developSample(16384, 16384, 16384), plain.developSample(32768, 32768, 32768));
    }
}

// Full recovery sends a value c through 1 - exp(-c). The brightest sample gives about 0.632, and
// times 4096 that is entry 2589, well below the 254 that the defaults give for white.
void TestRawDevelop::recovery()
{
    RawDevelopSettings settings;
    settings.recovery = 1.0f;
    settings.prepare();
    const RawDevelopSnapshot &s = settings.snapshot();
    const float c = 65535.0f / 65536.0f;
    const int index = RawDevelopSettings::tableIndex(1.0f - float(std::exp(-double(c))));
    QCOMPARE(index, 2589); // 1 - 1/e
    QCOMPARE(settings.developSample(65535, 65535, 65535), grey(s.redCurve[index]));
    QVERIFY(s.redCurve[index] < 254);
}

void TestRawDevelop::vibrance()
{
    const quint16 R = 40000, G = 20000, B = 10000;
    // The weighted sum is 24840 / 65536, or about 0.379, which falls on entry 1552.
    const float y = 0.299f * (R / 65536.0f) + 0.587f * (G / 65536.0f) + 0.114f * (B / 65536.0f);

    RawDevelopSettings settings;
    settings.vibrance = -1.0f;
    settings.prepare();
    // Vibrance -1 pulls the three channels onto their luminance, so the pixel must be grey. The
    // red curve can stand for the others because no levels are set.
    const int v = settings.snapshot().redCurve[RawDevelopSettings::tableIndex(y)];
    QCOMPARE(settings.developSample(R, G, B), grey(v));

    // A positive vibrance spreads the channels further apart.
    settings.vibrance = 0.0f;
    settings.prepare();
    const unsigned int plain = settings.developSample(R, G, B);
    settings.vibrance = 1.0f;
    settings.prepare();
    const unsigned int vivid = settings.developSample(R, G, B);
    QVERIFY(qRed(vivid) > qRed(plain));
    QVERIFY(qBlue(vivid) < qBlue(plain));
}

// Compares the curves with and without the effect at entries found by searching the plain curve,
// so the test does not depend on where a given grey sits in the table.
void TestRawDevelop::crossProcess()
{
    RawDevelopSettings plain;
    plain.prepare();
    RawDevelopSettings crossed;
    crossed.crossProcess = 1.0f;
    crossed.prepare();
    const RawDevelopSnapshot &p = plain.snapshot();
    const RawDevelopSnapshot &c = crossed.snapshot();
    // 0.1 times 255 is 25.5, cut off to 25.
    QCOMPARE(int(c.blueCurve[0]), 25); // black lifted to 0.1
    QCOMPARE(int(c.redCurve[0]), 0);
    // Where the plain curve gives a middle grey, crossed blue gives about 0.4.
    int middle = 0;
    // The searches need no bounds check, since the plain curves end at 254, above each value
    // looked for.
    while (p.blueCurve[middle] < 127)
        ++middle;
    // 0.4 times 255 is 102. The slack of 2 allows for the found entry not being exactly the
    // middle.
    QVERIFY(qAbs(int(c.blueCurve[middle]) - 102) <= 2);
    // Red and green get an S-curve: darker below the middle, lighter above.
    int quarter = 0;
    while (p.redCurve[quarter] < 64)
        ++quarter;
    int threeQuarters = 0;
    while (p.redCurve[threeQuarters] < 191)
        ++threeQuarters;
    QVERIFY(c.redCurve[quarter] < p.redCurve[quarter]);
    QVERIFY(c.greenCurve[threeQuarters] > p.greenCurve[threeQuarters]);
}

void TestRawDevelop::levelsShapeTheirChannels()
{
    RawDevelopSettings settings;
    settings.redLevels->setShadows(1.0f);
    settings.prepare();
    const RawDevelopSnapshot &s = settings.snapshot();
    QVERIFY(s.redCurve[64] > s.greenCurve[64]);
    // Comparing the whole tables shows that the red levels leak into neither of the other
    // channels.
    QCOMPARE(QByteArray((const char *)s.greenCurve, 4096), QByteArray((const char *)s.blueCurve, 4096));

    // The rgb levels move every channel.
    settings.redLevels->setShadows(0.0f);
    settings.rgbLevels->setDarks(1.0f);
    // The loop below reads through s, so this call has to refill the snapshot that s refers to.
    settings.prepare();
    RawDevelopSettings plain;
    plain.prepare();
    for (const unsigned char *curve : {s.redCurve, s.greenCurve, s.blueCurve})
        QVERIFY(curve[1024] > plain.snapshot().redCurve[1024]);
}

void TestRawDevelop::passReadsItsSnapshot()
{
    RawDevelopSettings settings;
    settings.prepare();
    const unsigned int before = settings.developSample(40000, 20000, 10000);
    // Changed after the pass was prepared: the pass does not see it yet.
    settings.vibrance = -1.0f;
    settings.recovery = 1.0f;
    settings.exposure = 2.0f;
    QCOMPARE(settings.developSample(40000, 20000, 10000), before);
    // A new prepare() takes over the three changed fields together.
    settings.prepare();
    QVERIFY(settings.developSample(40000, 20000, 10000) != before);
}

void TestRawDevelop::extremeParametersStayDefined_data()
{
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<float>("value");

    QTest::newRow("exposure +200") << QByteArray("exposure") << 200.0f;
    QTest::newRow("exposure -200") << QByteArray("exposure") << -200.0f;
    QTest::newRow("exposure inf") << QByteArray("exposure") << Inf;
    QTest::newRow("black level 1e20") << QByteArray("blackLevel") << 1e20f;
    QTest::newRow("fill light inf") << QByteArray("fillLight") << Inf;
    QTest::newRow("recovery -inf") << QByteArray("recovery") << -Inf;
    QTest::newRow("vibrance 1e30") << QByteArray("vibrance") << 1e30f;
    QTest::newRow("contrast nan") << QByteArray("contrast") << NaN;
    QTest::newRow("temperature nan") << QByteArray("temperatureAdjust") << NaN;
    // A temperature of 0 is no usable divisor or logarithm argument, so it must be dealt with
    // before any such step.
    QTest::newRow("camera temperature 0") << QByteArray("cameraTemperature") << 0.0f;
    QTest::newRow("cross process -1e30") << QByteArray("crossProcess") << -1e30f;
}

void TestRawDevelop::extremeParametersStayDefined()
{
    QFETCH(QByteArray, parameter);
    QFETCH(float, value);

    // The undefined-behaviour sanitiser watches every conversion here.
    RawDevelopSettings settings;
    // The two arrays are paired by index and must keep the same order. A new field needs an entry
    // in both, a larger loop count and a row that spells its name the same way.
    std::atomic<float> *fields[] = {&settings.exposure, &settings.blackLevel, &settings.fillLight,
                                    &settings.recovery, &settings.vibrance, &settings.contrast,
                                    &settings.temperatureAdjust, &settings.cameraTemperature,
                                    &settings.crossProcess};
    const char *names[] = {"exposure", "blackLevel", "fillLight", "recovery", "vibrance", "contrast",
                           "temperatureAdjust", "cameraTemperature", "crossProcess"};
    for (int i = 0; i < 9; ++i)
        if (parameter == names[i])
            fields[i]->store(value);
    settings.prepare();
    for (quint16 v : {quint16(0), quint16(1), quint16(30000), quint16(65535)}) {
        // Mixes the ends of the range within one pixel: for v = 0 the sample is (0, 65535, 0), and
        // for 65535 it is (65535, 0, 32767).
        const unsigned int pixel = settings.developSample(v, quint16(65535 - v), quint16(v / 2));
        // No particular colour is expected for such settings; the pixel just has to be opaque.
        QCOMPARE(pixel >> 24, 0xffu);
    }
}

QTEST_GUILESS_MAIN(TestRawDevelop)

} // namespace tst_rawdevelop

#include "tst_rawdevelop.moc"
