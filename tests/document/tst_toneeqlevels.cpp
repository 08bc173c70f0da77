/*
 * Checks the four tone bands of ToneEQLevels: how their values are limited and stored, and how
 * applyToSplines turns them into four curves. A value enters through a setter or fromVariant and
 * is then observed through the getters, the valueChanged count or the evaluated curves. Setters
 * signal a change while fromVariant stays silent. The curve array has its own order, 0 shadows, 1
 * lights, 2 darks, 3 highlights, which differs from the highlights, lights, darks, shadows order
 * of the expected lists.
 */
#include <QtTest>
#include "TestMain.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "Spline1D.h"
#include "ToneEQLevels.h"

namespace tst_toneeqlevels {

namespace {
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();
}

class TestToneEQLevels : public QObject
{
    Q_OBJECT

private slots:
    void bandCurves_data();
    void bandCurves();
    void curvesAreReplacedNotExtended();
    void setters_data();
    void setters();
    void fromVariant_data();
    void fromVariant();
    void roundTrip();
};

// Each row sets one band and checks one point of one curve. Shadows and highlights at +1 lift
// their point by 0.2. Lights lift 0.75 by 0.2 but 0.25 by only 0.1, and darks do the reverse. At
// -1 the shadows point is mirrored, with x and y swapped.
void TestToneEQLevels::bandCurves_data()
{
    QTest::addColumn<QString>("band");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("curve");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");

    QTest::newRow("shadows +1") << "shadows" << 1.0f << 0 << 0.025f << 0.225f;
    QTest::newRow("shadows -1") << "shadows" << -1.0f << 0 << 0.225f << 0.025f;
    QTest::newRow("lights +1 low") << "lights" << 1.0f << 1 << 0.25f << 0.35f;
    QTest::newRow("lights +1 high") << "lights" << 1.0f << 1 << 0.75f << 0.95f;
    QTest::newRow("darks +1 low") << "darks" << 1.0f << 2 << 0.25f << 0.45f;
    QTest::newRow("darks +1 high") << "darks" << 1.0f << 2 << 0.75f << 0.85f;
    QTest::newRow("highlights +1") << "highlights" << 1.0f << 3 << 0.775f << 0.975f;
    // Only its own curve moves.
    QTest::newRow("highlights leave shadows") << "highlights" << 1.0f << 0 << 0.3f << 0.3f;
}

void TestToneEQLevels::bandCurves()
{
    QFETCH(QString, band);
    QFETCH(float, value);
    QFETCH(int, curve);
    QFETCH(float, x);
    QFETCH(float, y);

    ToneEQLevels levels;
    Spline1D curves[4];
    // Neutral levels must give the identity on all four curves, so that an untouched adjustment
    // changes nothing. The sample steps of 1/64 are exact in float, which leaves the tolerance to
    // the spline alone.
    levels.applyToSplines(curves);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= 64; ++i)
            QVERIFY(qAbs(curves[c].evaluate(i / 64.0f) - i / 64.0f) < 1e-5f);

    // The band is set by property name, so the row text must match a declared property; for an
    // unknown name Qt would only store a dynamic property and the curve would not move.
    levels.setProperty(band.toLatin1(), value);
    levels.applyToSplines(curves);
    QVERIFY2(qAbs(curves[curve].evaluate(x) - y) < 1e-5f, qPrintable(QString::number(curves[curve].evaluate(x))));
}

void TestToneEQLevels::curvesAreReplacedNotExtended()
{
    ToneEQLevels levels;
    levels.setDarks(1.0f);
    Spline1D curves[4];
    levels.applyToSplines(curves);
    // The second call on the same array must leave four points rather than add to those of the
    // first, because callers may reuse their splines.
    levels.applyToSplines(curves);
    QCOMPARE(curves[2].toVariant().toList().size(), 4);
    QVERIFY(qAbs(curves[2].evaluate(0.25f) - 0.45f) < 1e-5f);
}

// Bands run from -1 to 1 and start at 0. Finite values beyond the range are clamped and signal
// once, while NaN and infinity leave the 0 in place without a signal, as does setting the value
// already held.
void TestToneEQLevels::setters_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("stored");
    QTest::addColumn<int>("emitted");

    QTest::newRow("change") << 0.5f << 0.5f << 1;
    QTest::newRow("same value") << 0.0f << 0.0f << 0;
    QTest::newRow("not a number") << NaN << 0.0f << 0;
    QTest::newRow("infinite") << -Inf << 0.0f << 0;
    QTest::newRow("above range") << 4.0f << 1.0f << 1;
    QTest::newRow("below range") << -3.75f << -1.0f << 1;
}

void TestToneEQLevels::setters()
{
    QFETCH(float, value);
    QFETCH(float, stored);
    QFETCH(int, emitted);

    for (const char *band : {"highlights", "lights", "darks", "shadows"}) {
        // A new object for each band makes the starting value 0 and keeps the signals of one band
        // out of the next count.
        ToneEQLevels levels;
        QSignalSpy changed(&levels, &ToneEQLevels::valueChanged);
        levels.setProperty(band, value);
        QCOMPARE(levels.property(band).toFloat(), stored);
        QCOMPARE(changed.count(), emitted);
    }
}

void TestToneEQLevels::fromVariant_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<float>>("expected"); // highlights, lights, darks, shadows

    QTest::newRow("empty map") << QVariant(QVariantMap()) << QList<float>{0, 0, 0, 0};
    QTest::newRow("not a map") << QVariant(3) << QList<float>{0, 0, 0, 0};
    // Stored data may carry the key spelled "highlghts", so that spelling has to stay readable. It
    // is used only when "highlights" is absent, as the next row shows.
    QTest::newRow("old highlights key") << QVariant(QVariantMap{{"highlghts", 0.5f}}) << QList<float>{0.5f, 0, 0, 0};
    QTest::newRow("both keys: the right one wins")
        << QVariant(QVariantMap{{"highlghts", 0.5f}, {"highlights", -0.25f}}) << QList<float>{-0.25f, 0, 0, 0};
    QTest::newRow("out of range clamped")
        << QVariant(QVariantMap{{"highlights", -1.25f}, {"lights", 7.0}, {"darks", -2}, {"shadows", -3.75f}})
        << QList<float>{-1, 1, -1, -1};
    QTest::newRow("non-finite and unreadable read as 0")
        << QVariant(QVariantMap{{"highlights", NaN}, {"lights", Inf}, {"darks", "dark"}, {"shadows", 0.25f}})
        << QList<float>{0, 0, 0, 0.25f};
}

void TestToneEQLevels::fromVariant()
{
    QFETCH(QVariant, stored);
    QFETCH(QList<float>, expected);

    ToneEQLevels levels;
    // A non-zero start shows that loading resets bands missing from the map to 0. The spy is
    // created afterwards so that this setter's signal is not counted.
    levels.setShadows(0.75f);
    QSignalSpy changed(&levels, &ToneEQLevels::valueChanged);
    levels.fromVariant(stored);
    QCOMPARE(changed.count(), 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE((QList<float>{levels.highlights(), levels.lights(), levels.darks(), levels.shadows()}), expected);

    // Whatever was stored, the curves stay finite and near the diagonal.
    Spline1D curves[4];
    levels.applyToSplines(curves);
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i <= 256; ++i) {
            const float y = curves[c].evaluate(i / 256.0f);
            QVERIFY(std::isfinite(y));
            QVERIFY(qAbs(y - i / 256.0f) < 0.5f);
        }
    }
}

void TestToneEQLevels::roundTrip()
{
    // The four values differ in size and sign, so two bands swapped while storing or loading would
    // show up.
    ToneEQLevels a;
    a.setHighlights(0.1f);
    a.setLights(-0.2f);
    a.setDarks(0.3f);
    a.setShadows(-0.4f);
    ToneEQLevels b;
    b.fromVariant(a.toVariant());
    QCOMPARE(b.highlights(), 0.1f);
    QCOMPARE(b.lights(), -0.2f);
    QCOMPARE(b.darks(), 0.3f);
    QCOMPARE(b.shadows(), -0.4f);
    // QVariantMap keeps its keys sorted, hence the alphabetical list. It also pins that only the
    // "highlights" spelling is written, never the other one.
    QCOMPARE(a.toVariant().toMap().keys(), (QStringList{"darks", "highlights", "lights", "shadows"}));
}

QTEST_GUILESS_MAIN(TestToneEQLevels)

} // namespace tst_toneeqlevels

#include "tst_toneeqlevels.moc"
