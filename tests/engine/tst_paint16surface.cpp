/*
 * Checks a surface that keeps 16 bits per channel as two planes of 8 bits: the surface itself
 * holds the high bytes, the plane behind lowPlane() the low bytes at the same coordinates. The
 * tests act on the surface directly or through ImageSurfaceBase, then read both planes back. For
 * the region operations, two plain surfaces with the same starting contents supply the expected
 * result. The memory tests compare a shared byte counter around the surface's lifetime.
 */
#include <QtTest>
#include "TestMain.h"

#include <climits>
#include <functional>

#include "ImageSurface.h"
#include "Paint16Surface.h"

namespace tst_paint16surface {

namespace {

// The 16-bit value of one channel (0 blue, 1 green, 2 red, 3 alpha).
int channel16(const Paint16Surface &s, int x, int y, int channel)
{
    // Both planes use the same shift. With 0x80402010 in each, channel 3 shifts by 24 and gives
    // 0x80 << 8 | 0x80 = 0x8080.
    const int shift = channel * 8;
    return int(((s.pixelAt(x, y) >> shift) & 0xff) << 8 | ((s.lowPlane()->pixelAt(x, y) >> shift) & 0xff));
}

using Operation = std::function<void(ImageSurfaceBase &)>;

} // namespace

class TestPaint16Surface : public QObject
{
    Q_OBJECT

private slots:
    void constructionGivesTwoEqualPlanes();
    void impossibleSizeGivesTwoEmptyPlanes();
    void fillWritesSixteenBitEquivalent();
    void regionOperationsReachBothPlanes_data();
    void regionOperationsReachBothPlanes();
    void clearGivesEachPlaneItsOwnDefault();
    void keepsItsSize();
    void originMovesBothPlanes();
};

void TestPaint16Surface::constructionGivesTwoEqualPlanes()
{
    // The inner block ends the surface's life before the last comparison, so a plane that stayed
    // allocated would show in the counter.
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    {
        Paint16Surface s(7, 5);
        QCOMPARE(s.bounds(), QRect(0, 0, 7, 5));
        QCOMPARE(s.lowPlane()->bounds(), QRect(0, 0, 7, 5));
        // Two planes of 7 x 5 pixels at 4 bytes each add 280 bytes.
        QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before + 2 * 7 * 5 * 4);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                QVERIFY(s.pixelAt(x, y) == 0 && s.lowPlane()->pixelAt(x, y) == 0);
    }
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);
}

void TestPaint16Surface::impossibleSizeGivesTwoEmptyPlanes()
{
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    {
        // INT_MAX x 2 pixels at 4 bytes would need about 17 GB. Both planes must come out empty
        // together, with nothing left on the counter.
        Paint16Surface s(INT_MAX, 2);
        QVERIFY(s.isEmpty());
        QVERIFY(s.lowPlane()->isEmpty());
        QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);
        s.fill(0xffffffffu); // harmless on empty planes
    }
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);
}

void TestPaint16Surface::fillWritesSixteenBitEquivalent()
{
    Paint16Surface s(3, 3);
    // The same byte in both planes is the 8-bit value times 257, which takes 0xff to 0xffff and so
    // keeps full scale at full scale.
    s.fill(0x80402010u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(channel16(s, x, y, 3), 0x8080);
            QCOMPARE(channel16(s, x, y, 2), 0x4040);
            QCOMPARE(channel16(s, x, y, 1), 0x2020);
            QCOMPARE(channel16(s, x, y, 0), 0x1010);
        }
    }
}

// Every region operation, called through the base class, must leave the low
// plane exactly as the same operation leaves a plain surface.
void TestPaint16Surface::regionOperationsReachBothPlanes_data()
{
    QTest::addColumn<Operation>("op");
    // Static because the operations stored in the table use the mask after this function has
    // returned.
    static ImageSurfaceBase mask(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            *mask.pixelPtr(x, y) = unsigned(x * 36) * 0x010101u | 0xff000000u;
    const StepRect r(1, 2, 6, 6, 2);

    QTest::newRow("fillRect") << Operation([=](ImageSurfaceBase &s) { s.fillRect(0xff123456u, r); });
    QTest::newRow("fillMasked") << Operation([=](ImageSurfaceBase &s) { s.fillMasked(0xc0a08060u, &mask, r); });
    QTest::newRow("fillMasked null mask") << Operation([=](ImageSurfaceBase &s) { s.fillMasked(0xc0a08060u, nullptr, r); });
    QTest::newRow("setAlpha") << Operation([=](ImageSurfaceBase &s) { s.setAlpha(77, r); });
    QTest::newRow("setAlphaMasked") << Operation([=](ImageSurfaceBase &s) { s.setAlphaMasked(3, &mask, r); });
    QTest::newRow("setAlphaMasked null mask") << Operation([=](ImageSurfaceBase &s) { s.setAlphaMasked(3, nullptr, r); });
    QTest::newRow("clearRect") << Operation([=](ImageSurfaceBase &s) { s.clearRect(r); });
    QTest::newRow("clear") << Operation([](ImageSurfaceBase &s) { s.clear(); });
    QTest::newRow("fill") << Operation([](ImageSurfaceBase &s) { s.fill(0x01020304u); });
}

void TestPaint16Surface::regionOperationsReachBothPlanes()
{
    QFETCH(Operation, op);
    Paint16Surface paint(8, 8);
    ImageSurfaceBase plainHigh(8, 8);
    ImageSurfaceBase plainLow(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The two planes start with unrelated contents, so an operation that copied one
            // plane's result into the other would be noticed.
            const unsigned int hi = 0x80000000u + unsigned(y * 8 + x) * 0x01030507u;
            const unsigned int lo = 0x11111111u * unsigned((x + y) % 16);
            *paint.pixelPtr(x, y) = *plainHigh.pixelPtr(x, y) = hi;
            *paint.lowPlane()->pixelPtr(x, y) = *plainLow.pixelPtr(x, y) = lo;
        }
    }
    // The paired surface is reached only as its base type, so the low plane follows only if the
    // call is dispatched to the derived class.
    ImageSurfaceBase &asBase = paint;
    op(asBase);
    op(plainHigh);
    op(plainLow);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            QCOMPARE(paint.pixelAt(x, y), plainHigh.pixelAt(x, y));
            QCOMPARE(paint.lowPlane()->pixelAt(x, y), plainLow.pixelAt(x, y));
        }
    }
}

void TestPaint16Surface::clearGivesEachPlaneItsOwnDefault()
{
    Paint16Surface s(4, 4);
    s.fill(0xffffffffu);
    s.setDefaultPixel(0x11223344u);
    s.lowPlane()->setDefaultPixel(0x55667788u);
    // The rectangle includes its right and bottom edge: (1, 1) is cleared to each plane's own
    // default while (2, 2) keeps the fill.
    s.clearRect(StepRect(0, 0, 1, 1));
    QCOMPARE(s.pixelAt(1, 1), 0x11223344u);
    QCOMPARE(s.lowPlane()->pixelAt(1, 1), 0x55667788u);
    QCOMPARE(s.pixelAt(2, 2), 0xffffffffu);
    s.clear();
    QCOMPARE(s.pixelAt(3, 3), 0x11223344u);
    QCOMPARE(s.lowPlane()->pixelAt(3, 3), 0x55667788u);
}

void TestPaint16Surface::keepsItsSize()
{
    Paint16Surface s(6, 4);
    s.fill(0xff808080u);
    ImageSurfaceBase &base = s;
    // The three resizing calls must do nothing here, or the planes could end up with different
    // sizes. The last pixel, (5, 3), would be lost if any of them took effect.
    base.setBounds(QRect(-2, -2, 20, 20));
    base.cropToContent();
    base.rescale(QRect(0, 0, 3, 2));
    QCOMPARE(s.bounds(), QRect(0, 0, 6, 4));
    QCOMPARE(s.lowPlane()->bounds(), QRect(0, 0, 6, 4));
    QCOMPARE(s.pixelAt(5, 3), 0xff808080u);
}

void TestPaint16Surface::originMovesBothPlanes()
{
    Paint16Surface s(4, 4);
    s.setOrigin(10, -3);
    QCOMPARE(s.lowPlane()->origin(), QPoint(10, -3));
    // Coordinates are absolute, so after the move (10, -3) is the top left pixel of both planes.
    s.fillRect(0xff0000ffu, StepRect(10, -3, 10, -3));
    QCOMPARE(s.pixelAt(10, -3), 0xff0000ffu);
    QCOMPARE(s.lowPlane()->pixelAt(10, -3), 0xff0000ffu);
    QCOMPARE(s.lowPlane()->pixelAt(11, -3), 0u);
}

QTEST_GUILESS_MAIN(TestPaint16Surface)

} // namespace tst_paint16surface

#include "tst_paint16surface.moc"
