/*
 * Draws rectangles, polygons and ellipses into small mask surfaces and checks the resulting
 * pixels. Hard-edged shapes run from a table: each row is drawn on a 5 x 5 surface filled with a
 * marker value, turned into text by picture() and compared with the drawing in the row. The
 * ellipse has soft edges, so it is checked by properties instead: containment, symmetry and partly
 * covered pixels. The last case passes empty, null and huge input.
 */
#include <QtTest>
#include "TestMain.h"

#include <cmath>
#include <limits>

#include "ImageSurface.h"
#include "SelectionRasterisers.h"

namespace tst_selectionrasterisers {

namespace {

// Its alpha is 0x12, so it can never equal a result of opaqueGrey(), whose alpha is 0xff.
const unsigned int Untouched = 0x12345678u;

// One character per pixel: '#' the opaque grey, '.' untouched.
QStringList picture(const ImageSurfaceBase &s, unsigned int grey)
{
    QStringList rows;
    // Walks the surface in its own coordinates: with the origin at (10, 20) the rows are y = 20 to
    // 24, and the first character of each stands for x = 10.
    for (int y = s.origin().y(); y < s.origin().y() + s.height(); ++y) {
        QString row;
        for (int x = s.origin().x(); x < s.origin().x() + s.width(); ++x) {
            const unsigned int p = s.pixelAt(x, y);
            // A '?' marks a pixel that was changed to something other than the grey, such as a
            // blended edge. No expected picture contains one, so soft edges fail.
            row += p == grey ? '#' : p == Untouched ? '.' : '?';
        }
        rows << row;
    }
    return rows;
}

// Clamps the level to 0..255 before spreading it over the three colour bytes: 128 gives 0xff808080
// and 300 gives 0xffffffff. Without the clamp a large level would spill into the neighbouring
// bytes.
unsigned int opaqueGrey(int level)
{
    const unsigned int g = unsigned(qBound(0, level, 255));
    return 0xff000000u | (g << 16) | (g << 8) | g;
}

} // namespace

using Points = QVector<QPointF>;

// The hard-edged slot runs once for each row of its _data slot; the other two run once.
class TestSelectionRasterisers : public QObject
{
    Q_OBJECT

private slots:
    void hardEdgedShapes_data();
    void hardEdgedShapes();
    void ellipseIsAntialiasedInsideItsRectangle();
    void hostileInputDrawsNothingOrClips();
};

// The rect column matters only to "rect" rows and the points column only to "polygon" rows; the
// unused one is left empty. Expected pictures are relative to the surface's origin.
void TestSelectionRasterisers::hardEdgedShapes_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("expected");

    // Takes both corners as inclusive pixels, so r(1, 1, 3, 2) is 3 wide and 2 high.
    auto r = [](int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); };

    QTest::newRow("rect inclusive edges") << "rect" << r(1, 1, 3, 2) << Points{} << QPoint(0, 0) << 255
        << QStringList{".....", ".###.", ".###.", ".....", "....."};
    // Level 0 writes opaque black instead of skipping the pixels, which is what lets a shape take
    // area away from a mask.
    QTest::newRow("rect subtract level") << "rect" << r(0, 0, 1, 1) << Points{} << QPoint(0, 0) << 0
        << QStringList{"##...", "##...", ".....", ".....", "....."};
    QTest::newRow("rect single pixel") << "rect" << r(4, 4, 4, 4) << Points{} << QPoint(0, 0) << 128
        << QStringList{".....", ".....", ".....", ".....", "....#"};
    // Columns -3 to 9 are cut to 0 to 4, and rows 3 to 9 to rows 3 and 4.
    QTest::newRow("rect clipped to surface") << "rect" << r(-3, 3, 9, 9) << Points{} << QPoint(0, 0) << 255
        << QStringList{".....", ".....", ".....", "#####", "#####"};
    // The right edge lies one left of the left edge, so the width is 1 - 2 + 1 = 0.
    QTest::newRow("rect empty (click without drag)") << "rect" << r(2, 2, 1, 1) << Points{} << QPoint(0, 0) << 255
        << QStringList{".....", ".....", ".....", ".....", "....."};
    // Pixel (11, 21) less the origin (10, 20) is column 1, row 1.
    QTest::newRow("rect in image coordinates") << "rect" << r(11, 21, 12, 21) << Points{} << QPoint(10, 20) << 255
        << QStringList{".....", ".##..", ".....", ".....", "....."};
    QTest::newRow("level clamped") << "rect" << r(0, 0, 0, 0) << Points{} << QPoint(0, 0) << 300
        << QStringList{"#....", ".....", ".....", ".....", "....."};

    // Polygon points lie on pixel corners, not on pixels: edges at x = 1 and x = 4 fill columns 1
    // to 3, whereas a rect ending at 4 would include column 4.
    QTest::newRow("polygon square") << "polygon" << QRect() << Points{{1, 1}, {4, 1}, {4, 3}, {1, 3}}
        << QPoint(0, 0) << 255 << QStringList{".....", ".###.", ".###.", ".....", "....."};
    // Two passes round the same square: odd-even leaves the doubled area empty.
    QTest::newRow("polygon odd-even hole") << "polygon" << QRect()
        << Points{{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}, {1, 1}, {4, 1}, {4, 4}, {1, 4}, {1, 1}}
        << QPoint(0, 0) << 255 << QStringList{"#####", "#...#", "#...#", "#...#", "#####"};
    // Two points enclose no area, so nothing is drawn, not even a line.
    QTest::newRow("polygon two points") << "polygon" << QRect() << Points{{0, 0}, {5, 5}}
        << QPoint(0, 0) << 255 << QStringList{".....", ".....", ".....", ".....", "....."};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Without the NaN and infinite points, the same four corners as in the square above remain, so
    // the picture is the same.
    QTest::newRow("polygon drops non-finite points") << "polygon" << QRect()
        << Points{{1, 1}, {nan, 2}, {4, 1}, {4, 3}, {std::numeric_limits<double>::infinity(), 0}, {1, 3}}
        << QPoint(0, 0) << 255 << QStringList{".....", ".###.", ".###.", ".....", "....."};
    // The square spans x = -3 to -1 and covers pixels -3 and -2, which are columns 1 and 2 from an
    // origin of -4.
    QTest::newRow("polygon in image coordinates") << "polygon" << QRect() << Points{{-3, -3}, {-1, -3}, {-1, -1}, {-3, -1}}
        << QPoint(-4, -4) << 255 << QStringList{".....", ".##..", ".##..", ".....", "....."};
}

void TestSelectionRasterisers::hardEdgedShapes()
{
    QFETCH(QString, shape);
    QFETCH(QRect, rect);
    QFETCH(Points, points);
    QFETCH(QPoint, origin);
    QFETCH(int, level);
    QFETCH(QStringList, expected);

    ImageSurfaceBase surface(QRect(origin, QSize(5, 5)));
    surface.fill(Untouched);
    if (shape == "rect")
        drawMaskRect(&surface, rect, level);
    else
        drawMaskPolygon(&surface, points, level);
    // opaqueGrey() clamps the level as the drawing is expected to, so the row with level 300 looks
    // for 255.
    QCOMPARE(picture(surface, opaqueGrey(level)), expected);
}

void TestSelectionRasterisers::ellipseIsAntialiasedInsideItsRectangle()
{
    // The scratch surface starts transparent, as the selection commands use it.
    const QRect rect(QPoint(2, 3), QPoint(17, 12)); // 16 x 10
    ImageSurfaceBase surface(20, 16);
    drawMaskEllipse(&surface, rect, 255);

    int partial = 0;
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const unsigned int p = surface.pixelAt(x, y);
            // Soft edges may not bleed outside the rectangle: pixels there must be exactly zero,
            // not merely faint.
            if (!rect.contains(x, y)) {
                QCOMPARE(p, 0u);
                continue;
            }
            const unsigned int alpha = p >> 24;
            if (alpha > 0 && alpha < 255)
                ++partial;
            // Mirror symmetry about the rectangle's centre lines, up to the
            // rasteriser's own rounding.
            const int mirrorX = int(surface.pixelAt(rect.left() + rect.right() - x, y) >> 24);
            const int mirrorY = int(surface.pixelAt(x, rect.top() + rect.bottom() - y) >> 24);
            // The mirrored column is 19 - x and the mirrored row 15 - y, so column 2 pairs with 17
            // and row 3 with 12. Alpha is cast to int because an unsigned difference would wrap
            // when it is the smaller one.
            QVERIFY(qAbs(int(alpha) - mirrorX) <= 2);
            QVERIFY(qAbs(int(alpha) - mirrorY) <= 2);
        }
    }
    // A pixel beside the centre, so it is fully covered.
    QCOMPARE(surface.pixelAt(9, 7), 0xffffffffu);
    QCOMPARE(surface.pixelAt(2, 3), 0u);   // the rectangle's corners lie outside
    QCOMPARE(surface.pixelAt(17, 12), 0u);
    // A hard-edged ellipse would have no partly covered pixels at all.
    QVERIFY(partial > 8);

    ImageSurfaceBase untouched(8, 8);
    untouched.fill(Untouched);
    // The corners are crossed, which makes the rectangle 0 x 0; the pixel at its top left must
    // keep its value.
    drawMaskEllipse(&untouched, QRect(QPoint(3, 3), QPoint(2, 2)), 255);
    QCOMPARE(untouched.pixelAt(3, 3), Untouched);
}

void TestSelectionRasterisers::hostileInputDrawsNothingOrClips()
{
    // There is no pixel to compare for an empty or null surface; these calls pass by returning.
    ImageSurfaceBase empty(0, 0);
    drawMaskRect(&empty, QRect(0, 0, 4, 4), 255);
    drawMaskEllipse(&empty, QRect(0, 0, 4, 4), 255);
    drawMaskPolygon(&empty, Points{{0, 0}, {4, 0}, {0, 4}}, 255);
    drawMaskRect(nullptr, QRect(0, 0, 4, 4), 255);

    // Far-away coordinates clip to the surface without wrapping round.
    ImageSurfaceBase surface(6, 6);
    surface.fill(Untouched);
    drawMaskPolygon(&surface, Points{{-1e9, -1e9}, {1e9, -1e9}, {1e9, 1e9}, {-1e9, 1e9}}, 255);
    // The ellipse is centred near (0, 0) with a radius of 1,000,000,000, so the whole surface lies
    // deep inside it.
    drawMaskEllipse(&surface, QRect(-1000000000, -1000000000, 2000000000, 2000000000), 255);
    // From -1073741824 to 1073741823 is 2147483648 columns, one more than an int can hold, so
    // clipping has to work from the corners and not from width() or height().
    drawMaskRect(&surface, QRect(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2)), 255);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(surface.pixelAt(x, y), 0xffffffffu);
}

QTEST_GUILESS_MAIN(TestSelectionRasterisers)

} // namespace tst_selectionrasterisers

#include "tst_selectionrasterisers.moc"
