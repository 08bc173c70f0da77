/*
 * Checks how a pixel rectangle turned about its centre becomes four corner points. A table
 * compares them with worked values, including a non-finite angle and the top of the int range. A
 * second test checks centre, side lengths and direction at angles without round results. Corners
 * come in the order top-left, top-right, bottom-right, bottom-left of the unturned rectangle.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "TransformGeometry.h"

using Quad = QList<QPointF>;

class TestTransformGeometry : public QObject
{
    Q_OBJECT

private slots:
    void rotatedRectCorners_data();
    void rotatedRectCorners();
    void rotationKeepsShape();
};

void TestTransformGeometry::rotatedRectCorners_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Quad>("expected");

    const float pi = 3.14159265f;
    // Both points are inclusive, as in QRect: x from 2 to 5 is four pixels, with the right edge at
    // 6.
    auto r = [](int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); };

    QTest::newRow("unturned: right and bottom exclusive") << r(2, 3, 5, 4) << 0.0f
        << Quad{{2, 3}, {6, 3}, {6, 5}, {2, 5}};
    // Positive angles turn x toward y: clockwise on screen.
    QTest::newRow("quarter turn about (2, 1)") << r(0, 0, 3, 1) << pi / 2
        << Quad{{3, -1}, {3, 3}, {1, 3}, {1, -1}};
    // The edges are -4 to 4 and -2 to 2, so the centre is the origin and a half turn negates the
    // corners.
    QTest::newRow("half turn swaps opposite corners") << r(-4, -2, 3, 1) << pi
        << Quad{{4, 2}, {-4, 2}, {-4, -2}, {4, -2}};
    // The centre is (1.5, 0.5). The top-left offset (-1.5, -0.5) turns to (-0.5, 1.5) and lands on
    // (1, 2).
    QTest::newRow("odd-sized centre is fractional") << r(0, 0, 2, 0) << -pi / 2
        << Quad{{1, 2}, {1, -1}, {2, -1}, {2, 2}};
    QTest::newRow("non-finite angle is no turn") << r(0, 0, 0, 0) << std::numeric_limits<float>::quiet_NaN()
        << Quad{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The exclusive right edge, INT_MAX + 1, does not fit an int, so it must not be computed as
    // one.
    QTest::newRow("edge of the int range") << r(INT_MAX - 1, 0, INT_MAX, 0) << 0.0f
        << Quad{{INT_MAX - 1.0, 0}, {INT_MAX + 1.0, 0}, {INT_MAX + 1.0, 1}, {INT_MAX - 1.0, 1}};
}

void TestTransformGeometry::rotatedRectCorners()
{
    QFETCH(QRect, rect);
    QFETCH(float, angle);
    QFETCH(Quad, expected);

    // The call below needs its leading ::, as the slot of the same name hides the free function.
    float quad[4][2];
    ::rotatedRectCorners(rect, angle, quad);
    for (int i = 0; i < 4; ++i) {
        // Floats just below 2^31 are 128 apart, so the tolerance for x grows with its size; y
        // stays small here and keeps a fixed one.
        const double tolerance = 1e-5 * std::max(1.0, std::abs(expected[i].x()));
        QVERIFY2(std::abs(quad[i][0] - expected[i].x()) <= tolerance && std::abs(quad[i][1] - expected[i].y()) <= 1e-5,
                 qPrintable(QString("corner %1: (%2, %3)").arg(i).arg(quad[i][0]).arg(quad[i][1])));
    }
}

void TestTransformGeometry::rotationKeepsShape()
{
    const QRect rect(QPoint(10, 20), QPoint(409, 319)); // 400 x 300
    // 10 radians is more than a full turn, which is why the direction below is compared through
    // remainder.
    for (float angle : {0.1f, -0.7f, 2.5f, 10.0f}) {
        float quad[4][2];
        ::rotatedRectCorners(rect, angle, quad);
        // Opposite corners average to the centre at any angle: 10 + 200 and 20 + 150 give (210,
        // 170).
        const float mx = (quad[0][0] + quad[2][0]) / 2;
        const float my = (quad[0][1] + quad[2][1]) / 2;
        QVERIFY(std::abs(mx - 210.0f) < 1e-3f && std::abs(my - 170.0f) < 1e-3f);
        const float top = std::hypot(quad[1][0] - quad[0][0], quad[1][1] - quad[0][1]);
        const float side = std::hypot(quad[2][0] - quad[1][0], quad[2][1] - quad[1][1]);
        QVERIFY(std::abs(top - 400.0f) < 1e-2f && std::abs(side - 300.0f) < 1e-2f);
        // The direction of the top edge is the angle itself.
        QVERIFY(std::abs(std::remainder(std::atan2(quad[1][1] - quad[0][1], quad[1][0] - quad[0][0]) - angle, 2 * 3.14159265f)) < 1e-4f);
    }
}

QTEST_GUILESS_MAIN(TestTransformGeometry)
#include "tst_transformgeometry.moc"
