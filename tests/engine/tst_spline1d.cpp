/*
 * Checks a one-dimensional spline curve: the values it interpolates, the signals its edits send,
 * its conversion to and from QVariant, the static path lookup pointAt(), and reading while another
 * thread edits. Tables of short point lists are loaded through fill() or path(), and the results
 * are compared with values worked out by hand. Edits by point and fromVariant() differ on purpose:
 * the former signal shapeChanged, the latter replaces the list silently.
 */
#include <QtTest>
#include "TestMain.h"

#include <QSignalSpy>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <limits>

#include "Spline1D.h"
#include "TsanAnnotations.h"

namespace tst_spline1d {

// A point list written as {x, y, smooth} triples in the tables below.
struct P
{
    float x;
    float y;
    // Lets table rows leave the flag out, so {x, y} is a smooth point and {x, y, false} a corner.
    bool smooth = true;
};
using Points = QList<P>;

namespace {

// Relies on addPoint() appending a smooth point, so the last index is the one just added and only
// corners need a second call. Points go in as listed, without sorting.
void fill(Spline1D &curve, const Points &points)
{
    for (const P &p : points) {
        curve.addPoint(p.x, p.y);
        if (!p.smooth)
            curve.setPointSmooth(curve.pointCount() - 1, false);
    }
}

// Spline1DPoint is filled y first, then x, so the coordinates of each QPointF are swapped here.
QList<Spline1DPoint> path(const QList<QPointF> &xy)
{
    QList<Spline1DPoint> out;
    for (const QPointF &p : xy)
        out.append(Spline1DPoint{float(p.y()), float(p.x()), true});
    return out;
}

} // namespace

// The slots ending in _data feed the tests of the same name; each row starts from a new curve or
// path.
class TestSpline1D : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void editsSignalAndStayInRange();
    void variantRoundTripIsSilentAndSmooth();
    void hostileVariants_data();
    void hostileVariants();
    void nullVariantEmptiesCurve();
    void pointAt_data();
    void pointAt();
    void readersNeverSeeAHalfEditedList();
};

// P1 and P2 are the y values at the ends of the segment holding x; P0 and P3 are outer values
// extrapolated from the neighbours' slopes. The cubic rows sample a Catmull-Rom segment half way,
// where it equals (-P0 + 9 P1 + 9 P2 - P3) / 16. For "first segment" that is (1.1 + 0 + 7.2 - 1.0)
// / 16 = 0.45625.
void TestSpline1D::evaluate_data()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<Points>("points");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("expected");

    const Points diagonal{{0, 0}, {1, 1}};
    const Points diagonalCorners{{0, 0, false}, {1, 1, false}};
    const Points bend{{0, 0}, {0.5f, 0.8f}, {1, 1}};
    const Points bendFirstCorner{{0, 0, false}, {0.5f, 0.8f}, {1, 1}};

    QTest::newRow("empty") << Points{} << 0.5f << 0.0f;
    // One point makes the curve constant, whatever x is.
    QTest::newRow("single point") << Points{{0.3f, 0.7f}} << 0.9f << 0.7f;
    QTest::newRow("two points are straight") << diagonal << 0.25f << 0.25f;
    QTest::newRow("two corners are straight") << diagonalCorners << 0.25f << 0.25f;
    // Outside the points the curve holds the end value; it does not extrapolate.
    QTest::newRow("below first") << bend << -3.0f << 0.0f;
    QTest::newRow("above last") << bend << 7.0f << 1.0f;
    QTest::newRow("NaN gives first y") << bend << nan << 0.0f;
    QTest::newRow("on a middle point") << bend << 0.5f << 0.8f;
    // t = 0.5, P3 = 0.8 + 0.2 * 0.5 / 0.5 = 1.0, P0 = -2 * 0.8 + 0.5 * 1.0 = -1.1.
    QTest::newRow("first segment") << bend << 0.25f << 0.45625f;
    // P0 = 0.8 - 0.8 * 0.5 / 0.5 = 0, P3 = 2.5 - 1.6 + 0 = 0.9.
    QTest::newRow("last segment") << bend << 0.75f << 0.95625f;
    // One corner end is enough to give the chord: half way from 0 to 0.8 is 0.4.
    QTest::newRow("corner makes its segment straight") << bendFirstCorner << 0.25f << 0.4f;
    // The same value as in "last segment": the corner still serves as a neighbour for the slope,
    // although its own segment is straight.
    QTest::newRow("corner leaves next segment cubic") << bendFirstCorner << 0.75f << 0.95625f;
    // Middle segment, neighbours 0.25 and 0.5 wide: P0 = 0, P3 = 0.8.
    QTest::newRow("middle segment") << Points{{0, 0}, {0.25f, 0.5f}, {0.5f, 0.6f}, {1, 1}}
                                    << 0.375f << 0.56875f;
    // Neighbours 0.05 wide count as 0.1 in a middle segment: P0 = -1.75, P3 = 2.4.
    QTest::newRow("middle slope floor")
        << Points{{0, 0}, {0.05f, 0.5f}, {0.5f, 0.6f}, {0.55f, 1}, {1, 1}} << 0.275f << 0.578125f;
    // ...but not at the ends: P3 = 0.5 + 0.5 * 0.5 / 0.05 = 5.5, P0 = 1.75.
    QTest::newRow("first segment close neighbour")
        << Points{{0, 0}, {0.5f, 0.5f}, {0.55f, 1}} << 0.25f << -0.171875f;
    // Points on top of each other at an end take the 0.1 floor instead of
    // dividing by zero: P3 = 3.0, P0 = 0.5.
    QTest::newRow("first segment doubled point")
        << Points{{0, 0}, {0.5f, 0.5f}, {0.5f, 1}} << 0.25f << 0.0625f;
    // P0 = 0.5 - 0.5 * 0.5 / 0.1 = -2, P3 = 0.5.
    QTest::newRow("last segment doubled point")
        << Points{{0.5f, 0}, {0.5f, 0.5f}, {1, 1}} << 0.75f << 0.9375f;
    // Neighbours a hair apart at an end overflow the cubic; the chord is used.
    QTest::newRow("overflowing slope gives chord")
        << Points{{0, 0}, {1e30f, 1e30f}, {1e30f * (1 + 1e-7f), -1e30f}} << 5e29f << 5e29f;
}

void TestSpline1D::evaluate()
{
    QFETCH(Points, points);
    QFETCH(float, x);
    QFETCH(float, expected);
    Spline1D curve;
    fill(curve, points);
    const float v = curve.evaluate(x);
    // The tolerance is absolute up to 1 and relative above it, since the row at 5e29 could not
    // meet a fixed one. A NaN result fails too, because comparing it yields false.
    QVERIFY2(std::fabs(v - expected) <= 1e-6f * qMax(1.0f, std::fabs(expected)),
             qPrintable(QString::number(v, 'g', 9)));
}

void TestSpline1D::editsSignalAndStayInRange()
{
    Spline1D curve;
    // Attached while the curve is empty, so the counts below are running totals over the whole
    // test.
    QSignalSpy spy(&curve, &Spline1D::shapeChanged);
    curve.addPoint(0.5f, 0.5f);
    curve.insertPoint(0, 0.0f, 0.1f);
    curve.insertPoint(99, 1.0f, 0.9f);  // past the end: appended
    curve.insertPoint(-5, -1.0f, 0.0f); // before the start: prepended
    QCOMPARE(spy.count(), 4);
    QCOMPARE(curve.pointCount(), 4);
    QCOMPARE(curve.point(0).x, -1.0f);
    QCOMPARE(curve.point(3).x, 1.0f);

    // Removing a point that does not exist changes nothing but still signals, which takes the
    // count from 4 to 6.
    curve.removePoint(-1);
    curve.removePoint(4);
    QCOMPARE(spy.count(), 6);
    QCOMPARE(curve.pointCount(), 4);
    curve.removePoint(0);
    QCOMPARE(spy.count(), 7);
    QCOMPARE(curve.pointCount(), 3);

    // Each setter signals once, and setPoint() leaves the number of points as it is.
    curve.setPoint(1, 0.4f, 0.6f);
    curve.setPointSmooth(1, false);
    QCOMPARE(spy.count(), 9);
    QCOMPARE(curve.point(1).x, 0.4f);
    QCOMPARE(curve.point(1).y, 0.6f);
    QVERIFY(!curve.point(1).smooth);

    // Three points are left, so index 3 is just past the end. Unlike removePoint(), the setters
    // stay silent for a bad index.
    curve.setPoint(3, 9.0f, 9.0f);
    curve.setPoint(-1, 9.0f, 9.0f);
    curve.setPointSmooth(3, false);
    QCOMPARE(spy.count(), 9);
    QCOMPARE(curve.pointCount(), 3);
}

void TestSpline1D::variantRoundTripIsSilentAndSmooth()
{
    Spline1D a;
    // The end points are corners, so the loop below can show that the flag is not carried: the
    // variant is a list of QPointF, which has no room for it.
    fill(a, {{0, 0.1f, false}, {0.3f, 0.7f}, {1, 0.2f, false}});
    const QVariant v = a.toVariant();
    QCOMPARE(v.typeId(), int(QMetaType::QVariantList));
    QCOMPARE(v.toList().at(1).typeId(), int(QMetaType::QPointF));

    Spline1D b;
    // A point that must be gone afterwards: fromVariant() replaces the list and does not add to
    // it.
    b.addPoint(5, 5);
    QSignalSpy spy(&b, &Spline1D::shapeChanged);
    QVERIFY(b.fromVariant(v));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(b.pointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(b.point(i).x, a.point(i).x);
        QCOMPARE(b.point(i).y, a.point(i).y);
        QVERIFY(b.point(i).smooth);
    }

    // Integer points read as real points.
    QVERIFY(b.fromVariant(QVariantList{QPoint(0, 0), QPoint(1, 1)}));
    // Half way between (0, 0) and (1, 1), which shows that the integer points were read and not
    // taken as zeros.
    QCOMPARE(b.evaluate(0.5f), 0.5f);
}

void TestSpline1D::hostileVariants_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QVariant>("value");
    QVariantList tooMany;
    // The loop includes maxPoints itself, so the list is exactly one point over the limit.
    for (int i = 0; i <= Spline1D::maxPoints; ++i)
        tooMany.append(QPointF(i, i));
    QTest::newRow("string") << QVariant(QStringLiteral("0 0 1 1"));
    QTest::newRow("number") << QVariant(3);
    QTest::newRow("map") << QVariant(QVariantMap{{"x", 1}});
    QTest::newRow("list of strings") << QVariant(QStringList{"0 0", "1 1"});
    // The first entry is valid on its own; one bad entry has to reject the whole list.
    QTest::newRow("string entry") << QVariant(QVariantList{QPointF(0, 0), QStringLiteral("1 1")});
    QTest::newRow("nested list") << QVariant(QVariantList{QVariantList{0.0, 0.0}});
    QTest::newRow("NaN") << QVariant(QVariantList{QPointF(0, 0), QPointF(nan, 1)});
    QTest::newRow("infinity") << QVariant(QVariantList{QPointF(0, inf)});
    // Finite as a double but above the largest float, about 3.4e38, so it would turn into infinity
    // when narrowed.
    QTest::newRow("beyond float") << QVariant(QVariantList{QPointF(1e300, 0)});
    QTest::newRow("too many points") << QVariant(tooMany);
}

void TestSpline1D::hostileVariants()
{
    QFETCH(QVariant, value);
    Spline1D curve;
    fill(curve, {{0, 0}, {1, 1}});
    // Refusal is all or nothing: the two points loaded before remain and still give the straight
    // line.
    QVERIFY(!curve.fromVariant(value));
    QCOMPARE(curve.pointCount(), 2);
    QCOMPARE(curve.evaluate(0.5f), 0.5f);
}

void TestSpline1D::nullVariantEmptiesCurve()
{
    Spline1D curve;
    fill(curve, {{0, 0}, {1, 1}});
    // A null variant is accepted as "no points", unlike a value of the wrong type, and the empty
    // curve evaluates to 0.
    QVERIFY(curve.fromVariant(QVariant()));
    QCOMPARE(curve.pointCount(), 0);
    QCOMPARE(curve.evaluate(0.5f), 0.0f);
}

// The first and last points only shape the path; t runs from the second point to the
// second-to-last. Five points therefore give two segments, which meet at t = 0.5 on the third
// point, (3, 15). Four points give one segment.
void TestSpline1D::pointAt_data()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<QList<QPointF>>("xy");
    QTest::addColumn<float>("t");
    QTest::addColumn<QPointF>("expected"); // (x, y)

    const QList<QPointF> five{{0, 10}, {1, 20}, {3, 15}, {4, 40}, {7, 0}};
    QTest::newRow("t 0 is second point") << five << 0.0f << QPointF(1, 20);
    QTest::newRow("t 1 is second-to-last") << five << 1.0f << QPointF(4, 40);
    QTest::newRow("t below 0 clamps") << five << -2.0f << QPointF(1, 20);
    QTest::newRow("t above 1 clamps") << five << 5.0f << QPointF(4, 40);
    QTest::newRow("NaN t is 0") << five << nan << QPointF(1, 20);
    QTest::newRow("t 0.5 on a point") << five << 0.5f << QPointF(3, 15);
    // Evenly spaced collinear points: the path is the line itself.
    QTest::newRow("line midway") << QList<QPointF>{{0, 0}, {1, 2}, {2, 4}, {3, 6}} << 0.5f
                                 << QPointF(1.5, 3);
    // Fewer than four points leave no inner segment, so the last point is returned whatever t is;
    // an empty list gives (0, 0).
    QTest::newRow("three points give last") << QList<QPointF>{{0, 1}, {2, 3}, {4, 5}} << 0.5f
                                            << QPointF(4, 5);
    QTest::newRow("one point") << QList<QPointF>{{2, 3}} << 0.0f << QPointF(2, 3);
    QTest::newRow("no points") << QList<QPointF>{} << 0.5f << QPointF(0, 0);
}

void TestSpline1D::pointAt()
{
    QFETCH(QList<QPointF>, xy);
    QFETCH(float, t);
    QFETCH(QPointF, expected);
    const QPair<float, float> p = Spline1D::pointAt(path(xy), t);
    // y first, then x.
    QCOMPARE(p.first, float(expected.y()));
    QCOMPARE(p.second, float(expected.x()));
}

void TestSpline1D::readersNeverSeeAHalfEditedList()
{
    // Replacing the list frees the old one under a reader that does not lock:
    // the sanitizer build catches that, and torn reads show as odd values.
    const QVariantList three{QPointF(0, 0), QPointF(0.5, 0.5), QPointF(1, 1)};
    // In both lists y equals x at each point, so whichever list a read sees, the curve gives back
    // about x and the reader needs no knowledge of the writer's progress.
    const QVariantList five{QPointF(0, 0), QPointF(0.2, 0.2), QPointF(0.5, 0.5),
                            QPointF(0.8, 0.8), QPointF(1, 1)};
    Spline1D curve;
    QVERIFY(curve.fromVariant(three));
    std::atomic<int> rounds{0};
    // Failures on the reader's thread are only counted; the test thread compares the total once
    // the reader has finished.
    std::atomic<int> bad{0};
    QFuture<void> reader = QtConcurrent::run(Tsan::job(&rounds, [&] {
        for (int n = 0; n < 2000; ++n) {
            for (int i = 0; i <= 16; ++i) {
                const float v = curve.evaluate(i / 16.0f);
                // Written as a negated range so that NaN, which fails both comparisons, counts as
                // bad.
                if (!(v >= -0.01f && v <= 1.01f))
                    bad.fetch_add(1);
            }
            // The list is replaced with three or five points and setPoint() never changes the
            // count, so any other size would be a half-made list.
            const qsizetype size = curve.toVariant().toList().size();
            if (size != 3 && size != 5)
                bad.fetch_add(1);
            rounds.fetch_add(1);
        }
    }));
    // Keeps writing for as long as the reader runs, so the two overlap throughout. Even rounds
    // load five points and odd rounds three.
    for (int n = 0; !reader.isFinished(); ++n) {
        QVERIFY(curve.fromVariant(n % 2 ? three : five));
        // Point 1 exists in both lists, and (0.25, 0.25) keeps y equal to x and the points in
        // order, so the reader's range check still holds.
        curve.setPoint(1, 0.25f, 0.25f);
    }
    reader.waitForFinished();
    Tsan::joined(&rounds);
    // Confirms that the reader went through all its rounds, without which a count of zero bad
    // values would mean little.
    QCOMPARE(rounds.load(), 2000);
    QCOMPARE(bad.load(), 0);
}

QTEST_GUILESS_MAIN(TestSpline1D)

} // namespace tst_spline1d

#include "tst_spline1d.moc"
