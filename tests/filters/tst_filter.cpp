/*
 * Exercises the parts of a filter that need no pixel computation: its parameters as a variant map,
 * its change signals, the surface kind it takes from a target, and the edge-clamped pixel lookup
 * of area filters. Stub filters with empty processTile bodies stand for the point, generator and
 * area kinds, and one of them adds a parameter of its own. Each test builds fresh filters on the
 * stack, so no state passes between tests.
 */
#include "Filter.h"
#include "ImageSurface.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_filter {

namespace {

class PlainFilter : public PointFilter
{
    Q_OBJECT
public:
    PlainFilter() : PointFilter(QStringLiteral("Plain")) {}
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

class PatternFilter : public GeneratorFilter
{
    Q_OBJECT
public:
    PatternFilter() : GeneratorFilter(QStringLiteral("Pattern")) {}
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

// The amount property is what parameters() and setParameters() carry beyond the two flags of the
// base.
class AmountFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(int amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    AmountFilter() : AreaFilter(QStringLiteral("Amount")) {}
    int amount() const { return m_amount; }
    void setAmount(int a)
    {
        // Without this return, writing the current value would emit both signals, which
        // unchangedValueEmitsNothing forbids.
        if (a == m_amount)
            return;
        m_amount = a;
        emit amountChanged();
        emit parameterChanged();
    }
    QRect affectedRect(const QRect &r) override { return r; }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
signals:
    void amountChanged();

private:
    int m_amount = 1;
};

} // namespace

class TestFilter : public QObject
{
    Q_OBJECT
private slots:
    void parametersOfAFilterWithoutOwnAreTheTwoFlags()
    {
        PlainFilter f;
        // A QVariantMap keeps its keys sorted, so the expected list is in alphabetical order, not
        // in order of declaration.
        const QVariantMap map = f.parameters().toMap();
        QCOMPARE(map.keys(), QStringList({"showPreview", "showSelectionMask"}));
        QCOMPARE(map.value("showPreview").toBool(), true);
    }

    void setParametersWritesOnlyParameters()
    {
        PlainFilter f;
        QSignalSpy adjustment(&f, &PointFilter::isAdjustmentLayerChanged);
        QVariantMap map;
        map.insert("objectName", "renamed");
        map.insert("isAdjustmentLayer", true);
        map.insert("name", "Other");
        map.insert("controls", "x.qml");
        map.insert("isMonochromeSurface", true);
        map.insert("showSelectionMask", true);
        map.insert("noSuchThing", 5);
        // Of these keys only showSelectionMask may take effect. The others name properties that
        // are not parameters, or nothing at all, and must be ignored without a signal.
        f.setParameters(map);
        QCOMPARE(f.objectName(), QString());
        QVERIFY(!f.isAdjustmentLayer());
        QCOMPARE(adjustment.count(), 0);
        QCOMPARE(f.name(), QString("Plain"));
        QVERIFY(!f.isMonochromeSurface());
        QVERIFY(f.showSelectionMask());
        // A variant that holds no map converts to an empty one, and the flag set before has to
        // survive it.
        f.setParameters(QVariant(42));
        QVERIFY(f.showSelectionMask());
    }

    void parametersRoundTrip()
    {
        AmountFilter a, b;
        // Both values differ from the defaults (1 and true), so the copy cannot match by accident.
        a.setAmount(7);
        a.setShowPreview(false);
        b.setParameters(a.parameters());
        QCOMPARE(b.amount(), 7);
        QVERIFY(!b.showPreview());
        QCOMPARE(b.parameters(), a.parameters());
    }

    void unchangedValueEmitsNothing()
    {
        AmountFilter f;
        QSignalSpy own(&f, &AmountFilter::amountChanged);
        QSignalSpy any(&f, &Filter::parameterChanged);
        // 1 is the initial amount, so neither the direct setter nor the map may announce anything.
        f.setAmount(1);
        f.setParameters(QVariantMap{{"amount", 1}});
        QCOMPARE(own.count(), 0);
        QCOMPARE(any.count(), 0);
        f.setAmount(2);
        QCOMPARE(own.count(), 1);
        QCOMPARE(any.count(), 1);
    }

    void changesWhileHiddenAreAnnouncedOnce()
    {
        AmountFilter f;
        f.setShowPreview(false);
        QSignalSpy any(&f, &Filter::parameterChanged);
        f.setAmount(2);
        f.setAmount(3);
        f.setAmount(4);
        QCOMPARE(any.count(), 3);
        // Each of the three changes was announced while hidden. Showing the preview adds one
        // announcement for all of them, giving 4; hiding and showing again with no change between
        // adds none.
        f.setShowPreview(true);
        QCOMPARE(any.count(), 4);
        f.setShowPreview(false);
        f.setShowPreview(true);
        QCOMPARE(any.count(), 4);
    }

    void setTargetAlwaysAnnouncesTheSurfaceKind()
    {
        PlainFilter f;
        QSignalSpy spy(&f, &Filter::isMonochromeSurfaceChanged);
        ImageSurfaceBase mask(4, 4);
        mask.setMonochrome(true);
        f.setTarget(nullptr, &mask);
        QVERIFY(f.isMonochromeSurface());
        f.setTarget(nullptr, &mask);
        // The second call passes the same mask and changes nothing, yet it is announced too.
        QCOMPARE(spy.count(), 2);
        f.setTarget(nullptr, nullptr);
        QVERIFY(!f.isMonochromeSurface());
    }

    void kindsReportThemselves()
    {
        PlainFilter point;
        AmountFilter area;
        QVERIFY(!point.isAreaFilter());
        QVERIFY(area.isAreaFilter());
        QVERIFY(!point.coversWholeImage());
        PatternFilter generator;
        QVERIFY(generator.coversWholeImage());
        QVERIFY(qobject_cast<PointFilter *>(&generator));
        QCOMPARE(point.affectedRect(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    }

    void pixelAtEdgeClamped_data()
    {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("expected"); // (-1, -1): the default pixel
        // The layer is 50 by 50 in a 400 by 300 image. Clamping applies only where the layer's
        // edge is also the image's: a layer at (350, 250) ends at x = 399, so x = 420 reads 399,
        // while x = 99 beside a layer at 100 gives the default pixel.
        QTest::newRow("inner layer, left of it") << QPoint(100, 100) << QPoint(99, 120) << QPoint(-1, -1);
        QTest::newRow("inner layer, inside") << QPoint(100, 100) << QPoint(120, 130) << QPoint(120, 130);
        QTest::newRow("inner layer, below it") << QPoint(100, 100) << QPoint(120, 150) << QPoint(-1, -1);
        QTest::newRow("layer at 0, left of image") << QPoint(0, 0) << QPoint(-3, 10) << QPoint(0, 10);
        QTest::newRow("layer at 0, above-left") << QPoint(0, 0) << QPoint(-3, -7) << QPoint(0, 0);
        QTest::newRow("layer at 0, right of it inside image") << QPoint(0, 0) << QPoint(50, 10) << QPoint(-1, -1);
        QTest::newRow("layer at image's right edge") << QPoint(350, 250) << QPoint(420, 260) << QPoint(399, 260);
        QTest::newRow("layer at image's bottom edge") << QPoint(350, 250) << QPoint(360, 500) << QPoint(360, 299);
    }

    void pixelAtEdgeClamped()
    {
        QFETCH(QPoint, origin);
        QFETCH(QPoint, at);
        QFETCH(QPoint, expected);
        ImageSurfaceBase src(QRect(origin, QSize(50, 50)));
        src.setDefaultPixel(0x12345678u);
        // Each pixel encodes its own position, so a wrong lookup shows which pixel was read. No y
        // reaches 4096, so the two parts never overlap: (399, 260) becomes 0xff18f104.
        for (int y = origin.y(); y < origin.y() + 50; ++y)
            for (int x = origin.x(); x < origin.x() + 50; ++x)
                *src.pixelPtr(x, y) = 0xff000000u | unsigned(x << 12) | unsigned(y);
        const unsigned int want = expected == QPoint(-1, -1)
            ? 0x12345678u
            : 0xff000000u | unsigned(expected.x() << 12) | unsigned(expected.y());
        QCOMPARE(AreaFilter::pixelAtEdgeClamped(&src, at.x(), at.y(), 400, 300), want);
    }

    void pixelAtEdgeClampedOfEmptyAndWrappingSources()
    {
        ImageSurfaceBase empty(0, 0);
        empty.setDefaultPixel(0xffffffffu);
        // An empty source gives 0, not its default pixel.
        QCOMPARE(AreaFilter::pixelAtEdgeClamped(&empty, 1, 1, 10, 10), 0u);
        ImageSurfaceBase tile(2, 2);
        tile.setWrapMode(1);
        *tile.pixelPtr(1, 0) = 0xff00ff00u;
        // With wrapping on, coordinates repeat every 2 pixels: x = -1 lands on 1 and y = 4 on 0.
        // Clamping to the image first would turn x into 0 and miss the green pixel.
        QCOMPARE(AreaFilter::pixelAtEdgeClamped(&tile, -1, 4, 10, 10), 0xff00ff00u);
    }
};

QTEST_GUILESS_MAIN(TestFilter)

} // namespace tst_filter

#include "tst_filter.moc"
