/*
 * Checks the ImageSurfaceBase pixel container and the alignToStep helper: reading, filling,
 * masking, content bounds, resizing and memory accounting. QtTest runs the private slots of one
 * test object, and a slot with a matching _data function runs once per row that function adds.
 * Tests build their own surfaces, so the pixel state of one does not reach the next. The byte
 * counter is static and shared, so accounting tests compare it with a value taken at their start
 * rather than with zero.
 */
#include <QtTest>
#include "TestMain.h"

#include <QImage>
#include <QThread>

#include <climits>
#include <vector>

#include "ImageSurface.h"

namespace tst_imagesurface {

class TestImageSurface : public QObject
{
    Q_OBJECT

private slots:
    void alignToStep_data();
    void alignToStep();
    void pixelAtWrapsAndDefaults();
    void readsOfEmptySurfaceGiveDefault();
    void steppedFillVisitsOnlyGridCells();
    void fillMasked_data();
    void fillMasked();
    void setAlphaMaskedKeepsColour();
    void paintSurfaceStyleCallsGoThroughVirtuals();
    void contentBounds_data();
    void contentBounds();
    void setBounds();
    void cropToContentOfBlankSurfaceIsEmpty();
    void impossibleSizesGiveEmptySurface_data();
    void impossibleSizesGiveEmptySurface();
    void borrowedBufferIsNotCounted();
    void accountingIsThreadSafe();
    void constructFromQImage();
};

void TestImageSurface::alignToStep_data()
{
    QTest::addColumn<QRect>("in");
    QTest::addColumn<int>("step");
    QTest::addColumn<QRect>("out");
    auto r = [](int x0, int y0, int x1, int y1) { return QRect(QPoint(x0, y0), QPoint(x1, y1)); };
    // Rectangles are given by inclusive corners. With step 4, the range 1..13 holds grid points 4,
    // 8 and 12, but the cell at 12 would cover 12..15 and pass 13, so the result ends at 11.
    QTest::newRow("step 1 unchanged") << r(1, 1, 13, 13) << 1 << r(1, 1, 13, 13);
    QTest::newRow("cell past edge dropped") << r(1, 1, 13, 13) << 4 << r(4, 4, 11, 11);
    // In -5..-2 the only multiple of 4 is -4, and its cell -4..-1 does not fit. The empty result
    // has its right edge one less than its left, hence -4 to -5.
    QTest::newRow("negative empty") << r(-5, -5, -2, -2) << 4 << r(-4, -4, -5, -5);
    QTest::newRow("negative whole cells") << r(-8, -8, -1, -1) << 4 << r(-8, -8, -1, -1);
    QTest::newRow("exact") << r(0, 0, 15, 15) << 4 << r(0, 0, 15, 15);
}

void TestImageSurface::alignToStep()
{
    QFETCH(QRect, in);
    QFETCH(int, step);
    QFETCH(QRect, out);
    // The leading :: is needed because the test slot of the same name hides the global function
    // inside this class.
    QCOMPARE(::alignToStep(StepRect(in, step), in), out);
}

void TestImageSurface::pixelAtWrapsAndDefaults()
{
    ImageSurfaceBase s(10, 10);
    // Each pixel holds its own position as y * 10 + x, so a wrong coordinate shows up as a wrong
    // value.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            *s.pixelPtr(x, y) = unsigned(y * 10 + x) | 0xff000000u;
    s.setDefaultPixel(0x12345678);
    // Without wrapping, a coordinate outside the surface reads as the default pixel.
    QCOMPARE(s.pixelAt(-1, 10), 0x12345678u);
    s.setWrapMode(1);
    QCOMPARE(s.pixelAt(-1, 10), *s.pixelPtr(9, 0));
    // Wrapping must be a true modulo for negatives: -11 becomes 9, where the C++ remainder would
    // give -1.
    QCOMPARE(s.pixelAt(-11, -1), *s.pixelPtr(9, 9));

    s.setWrapMode(0);
    s.setOrigin(5, 5);
    // Moving the origin renames coordinates without moving pixels, so (5, 5) is now the first
    // stored pixel and x runs 5..14.
    QCOMPARE(s.pixelAt(5, 5), 0xff000000u);
    QCOMPARE(s.pixelAt(4, 5), 0x12345678u);
    // Clamping gives (5, 14), which is stored column 0 of row 9, hence 90. The opposite corner
    // gives column 9 of row 0, hence 9.
    QCOMPARE(s.pixelClamped(-100, 100), 0xff000000u | 90u);
    QCOMPARE(s.pixelClamped(100, -100), 0xff000000u | 9u);
}

void TestImageSurface::readsOfEmptySurfaceGiveDefault()
{
    ImageSurfaceBase s(0, 0);
    QVERIFY(s.constPixels() != nullptr);
    s.setDefaultPixel(0xabcdef01);
    // Wrapping by a width of 0 has no answer, so an empty surface must return the default pixel in
    // this mode too.
    s.setWrapMode(1);
    QCOMPARE(s.pixelAt(3, 4), 0xabcdef01u);
    QCOMPARE(s.pixelClamped(3, 4), 0xabcdef01u);
    s.setWrapMode(0);
    QCOMPARE(s.pixelAt(0, 0), 0xabcdef01u);
}

void TestImageSurface::steppedFillVisitsOnlyGridCells()
{
    ImageSurfaceBase s(QRect(-3, -3, 8, 8));
    // The last StepRect argument is the step. Only the top left pixel of each 2x2 cell is written;
    // the others keep the zero of a new surface.
    s.fillRect(0xffffffff, StepRect(-3, -3, 4, 4, 2));
    int written = 0;
    for (int y = -3; y <= 4; ++y) {
        for (int x = -3; x <= 4; ++x) {
            // Even coordinates in -3..4 are -2, 0, 2 and 4, but the cell at 4 would reach 5 and is
            // dropped. That leaves 3 x 3 = 9 pixels.
            const bool onGrid = x % 2 == 0 && y % 2 == 0 && x <= 3 && y <= 3 && x >= -2 && y >= -2;
            QCOMPARE(s.pixelAt(x, y), onGrid ? 0xffffffffu : 0u);
            written += onGrid;
        }
    }
    QCOMPARE(written, 9);
}

void TestImageSurface::fillMasked_data()
{
    QTest::addColumn<unsigned int>("pixel");
    QTest::addColumn<unsigned int>("colour");
    QTest::addColumn<unsigned int>("mask");
    QTest::addColumn<unsigned int>("expected");
    QTest::newRow("mask 0 leaves pixel") << 0x01234567u << 0xffffffffu << 0u << 0x01234567u;
    QTest::newRow("mask 255 writes colour") << 0x01234567u << 0x80402010u << 255u << 0x80402010u;
    // 255 * 128/255 = 128 into every channel from 0.
    QTest::newRow("mask 128 from zero") << 0x00000000u << 0xffffffffu << 128u << 0x80808080u;
    // 255 * (1 - 128/255) = 127 left of a full channel.
    QTest::newRow("mask 128 to zero") << 0xffffffffu << 0x00000000u << 128u << 0x7f7f7f7fu;
    QTest::newRow("mask 1") << 0x00000000u << 0xff000000u << 1u << 0x01000000u;
}

void TestImageSurface::fillMasked()
{
    QFETCH(unsigned int, pixel);
    QFETCH(unsigned int, colour);
    QFETCH(unsigned int, mask);
    QFETCH(unsigned int, expected);
    ImageSurfaceBase s(QRect(2, 2, 3, 3));
    s.fill(pixel);
    ImageSurfaceBase m(QRect(3, 3, 1, 1));
    // Copies the mask level into all three colour channels, giving an opaque grey.
    m.fill(0xff000000u | mask * 0x010101u);
    // The rectangle is larger than both surfaces, so the fill must be clipped to the surface and
    // to the single pixel the mask covers.
    s.fillMasked(colour, &m, StepRect(0, 0, 10, 10));
    QCOMPARE(s.pixelAt(3, 3), expected);
    QCOMPARE(s.pixelAt(2, 2), pixel); // outside the mask: untouched
    // A null mask means a plain fill of the rectangle.
    s.fillMasked(0x11111111u, nullptr, StepRect(2, 2, 2, 2));
    QCOMPARE(s.pixelAt(2, 2), 0x11111111u);
}

void TestImageSurface::setAlphaMaskedKeepsColour()
{
    ImageSurfaceBase s(2, 1);
    s.fill(0xff804020u);
    ImageSurfaceBase m(2, 1);
    *m.pixelPtr(0, 0) = 0xffffffffu;
    *m.pixelPtr(1, 0) = 0xff000000u;
    // A white mask pixel takes the new alpha in full and a black one keeps the old alpha. Colour
    // bits stay as they were in both cases.
    s.setAlphaMasked(0, &m, StepRect(0, 0, 1, 0));
    QCOMPARE(s.pixelAt(0, 0), 0x00804020u);
    QCOMPARE(s.pixelAt(1, 0), 0xff804020u);
    // Alpha above 255 is clamped. Keeping just the low byte of 300 would give 44 instead of 0xff.
    s.setAlpha(300, StepRect(0, 0, 0, 0));
    QCOMPARE(s.pixelAt(0, 0), 0xff804020u);
}

namespace {
// Records which operations reach the virtual table, as a paint surface would.
class CountingSurface : public ImageSurfaceBase
{
public:
    using ImageSurfaceBase::ImageSurfaceBase;
    int fillRects = 0;
    // Counts the call, then forwards it so that the pixels still change.
    void fillRect(unsigned int colour, const StepRect &r) override
    {
        ++fillRects;
        ImageSurfaceBase::fillRect(colour, r);
    }
};
} // namespace

void TestImageSurface::paintSurfaceStyleCallsGoThroughVirtuals()
{
    CountingSurface s(4, 4);
    s.setDefaultPixel(7);
    s.fill(1);
    s.clear();
    s.clearRect(StepRect(0, 0, 1, 1));
    // fill, clear and clearRect must each arrive at the overridden fillRect exactly once, so a
    // subclass can intercept them all in one place.
    QCOMPARE(s.fillRects, 3);
    // This pixel lies outside the cleared 2x2 corner, so its 7 comes from clear() writing the
    // default pixel over the earlier 1.
    QCOMPARE(s.pixelAt(3, 3), 7u);
}

void TestImageSurface::contentBounds_data()
{
    QTest::addColumn<unsigned int>("background");
    QTest::addColumn<unsigned int>("fillValue");
    QTest::addColumn<QList<QPoint>>("marks");
    QTest::addColumn<QRect>("expected");
    // Width and height are both 0 here, the form in which a surface without content reports its
    // bounds.
    const QRect none(QPoint(0, 0), QPoint(-1, -1));
    // Pixels with zero alpha count as blank against a transparent background, whatever their
    // colour bits.
    QTest::newRow("coloured but transparent") << 0u << 0x00ff00ffu << QList<QPoint>{} << none;
    // With an opaque background, content is whatever differs from that background, so opaque black
    // is blank here.
    QTest::newRow("one pixel on black") << 0xff000000u << 0xff000000u << QList<QPoint>{{3, 7}}
                                        << QRect(3, 7, 1, 1);
    // Each edge is set by a different mark: top by (5, 1), left by (1, 4), right and bottom by (8,
    // 9).
    QTest::newRow("spread") << 0u << 0u << QList<QPoint>{{5, 1}, {1, 4}, {8, 9}, {2, 2}}
                            << QRect(QPoint(1, 1), QPoint(8, 9));
    QTest::newRow("corners") << 0u << 0u << QList<QPoint>{{0, 0}, {9, 11}} << QRect(0, 0, 10, 12);
    // The leftmost column is met in the first marked row, yet later rows must still extend the
    // right and bottom edges.
    QTest::newRow("left edge first") << 0u << 0u << QList<QPoint>{{0, 3}, {4, 6}}
                                     << QRect(QPoint(0, 3), QPoint(4, 6));
    QTest::newRow("right edge at bottom") << 0u << 0u << QList<QPoint>{{4, 2}, {9, 11}}
                                          << QRect(QPoint(4, 2), QPoint(9, 11));
}

void TestImageSurface::contentBounds()
{
    QFETCH(unsigned int, background);
    QFETCH(unsigned int, fillValue);
    QFETCH(QList<QPoint>, marks);
    QFETCH(QRect, expected);
    ImageSurfaceBase s(10, 12);
    s.setDefaultPixel(background);
    s.fill(fillValue);
    for (const QPoint &p : marks)
        *s.pixelPtr(p.x(), p.y()) = 0xff123456u;
    QCOMPARE(s.contentBounds(), expected);
    // Bounds are reported in surface coordinates, so they must follow the origin.
    s.setOrigin(100, -50);
    if (!expected.isEmpty())
        QCOMPARE(s.contentBounds(), expected.translated(100, -50));
}

void TestImageSurface::setBounds()
{
    const int before = ImageSurfaceBase::allocatedBytes();
    {
        ImageSurfaceBase s(QRect(10, 10, 4, 4));
        s.setDefaultPixel(0xff00ff00u);
        s.fill(0xffff0000u);
        // 4 x 4 pixels at 4 bytes each make 64; the resized 6 x 4 surface below makes 96.
        QCOMPARE(ImageSurfaceBase::allocatedBytes() - before, 64);
        s.setBounds(QRect(12, 8, 6, 4));
        QCOMPARE(s.bounds(), QRect(12, 8, 6, 4));
        QCOMPARE(ImageSurfaceBase::allocatedBytes() - before, 96);
        // Old and new bounds overlap in x 12..13 and y 10..11. Those pixels keep their place in
        // surface coordinates, and the newly exposed ones take the default.
        QCOMPARE(s.pixelAt(12, 10), 0xffff0000u);
        QCOMPARE(s.pixelAt(13, 11), 0xffff0000u);
        QCOMPARE(s.pixelAt(14, 10), 0xff00ff00u);
        QCOMPARE(s.pixelAt(12, 9), 0xff00ff00u);

        s.setResizable(false);
        // A surface marked as not resizable ignores the request.
        s.setBounds(QRect(0, 0, 1, 1));
        QCOMPARE(s.bounds(), QRect(12, 8, 6, 4));
        s.setResizable(true);

        // An impossible size leaves the surface as it was.
        s.setBounds(QRect(0, 0, 100000, 100000));
        QCOMPARE(s.bounds(), QRect(12, 8, 6, 4));
        QCOMPARE(s.pixelAt(12, 10), 0xffff0000u);
    }
    QCOMPARE(ImageSurfaceBase::allocatedBytes(), before);
}

void TestImageSurface::cropToContentOfBlankSurfaceIsEmpty()
{
    ImageSurfaceBase s(QRect(5, 5, 8, 8));
    s.cropToContent();
    QCOMPARE(s.bounds(), QRect(0, 0, 0, 0));

    ImageSurfaceBase t(QRect(5, 5, 8, 8));
    *t.pixelPtr(7, 9) = 0x01000000u;
    t.cropToContent();
    QCOMPARE(t.bounds(), QRect(7, 9, 1, 1));
    QCOMPARE(t.pixelAt(7, 9), 0x01000000u);
}

void TestImageSurface::impossibleSizesGiveEmptySurface_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("negative width") << -1 << 10;
    QTest::newRow("negative height") << 10 << -5;
    // 40000 x 40000 pixels still fits an int, but at 4 bytes each it is 6.4 billion bytes.
    QTest::newRow("over INT_MAX bytes") << 40000 << 40000;
    // 2^30 pixels of 4 bytes are 2^32 bytes, which wraps to 0 in 32-bit arithmetic and would slip
    // past a check made after the multiplication.
    QTest::newRow("32-bit wrap") << 65536 << 16384;
}

void TestImageSurface::impossibleSizesGiveEmptySurface()
{
    QFETCH(int, w);
    QFETCH(int, h);
    const int before = ImageSurfaceBase::allocatedBytes();
    {
        ImageSurfaceBase s(w, h);
        QCOMPARE(s.size(), QSize(0, 0));
        QVERIFY(s.constPixels() != nullptr);
        QCOMPARE(ImageSurfaceBase::allocatedBytes(), before);
        // Writing to the empty surface must do nothing.
        s.fill(0xffffffffu);
        s.clearRect(StepRect(0, 0, 100, 100));
    }
    QCOMPARE(ImageSurfaceBase::allocatedBytes(), before);
}

void TestImageSurface::borrowedBufferIsNotCounted()
{
    alignas(16) unsigned int buffer[16] = {};
    const int before = ImageSurfaceBase::allocatedBytes();
    {
        // Pixels live in the caller's array, which is declared outside the inner scope so that it
        // can be inspected after the surface is gone.
        ImageSurfaceBase s(buffer, 4, 4);
        QVERIFY(!s.isResizable());
        QCOMPARE(ImageSurfaceBase::allocatedBytes(), before);
        s.fill(0xdeadbeefu);
    }
    QCOMPARE(buffer[15], 0xdeadbeefu);
    QCOMPARE(ImageSurfaceBase::allocatedBytes(), before);
}

void TestImageSurface::accountingIsThreadSafe()
{
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    std::vector<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([] {
            for (int i = 0; i < 2000; ++i) {
                // Widths run 7..11, so allocations vary from 84 to 132 bytes before the resize to
                // 64. Every pass adds, adjusts and subtracts, and one lost update would leave the
                // final total off.
                ImageSurfaceBase s(7 + i % 5, 3);
                s.setBounds(QRect(0, 0, 4, 4));
            }
        }));
        threads.back()->start();
    }
    for (QThread *t : threads) {
        // A thread has to finish before its QThread is deleted, and the total is meaningful only
        // after all have stopped.
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before);
}

void TestImageSurface::constructFromQImage()
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    img.setPixel(2, 1, qRgb(1, 2, 3));
    ImageSurfaceBase s(img);
    QCOMPARE(s.size(), QSize(3, 2));
    // 10, 20, 30 are 0a, 14, 1e in hex, and the RGB32 source yields full alpha.
    QCOMPARE(s.pixelAt(0, 0), 0xff0a141eu);
    QCOMPARE(s.pixelAt(2, 1), 0xff010203u);
    // Unlike a surface over a borrowed buffer, one built from an image can be resized.
    QVERIFY(s.isResizable());
    QVERIFY(quintptr(s.constPixels()) % 16 == 0);
}

QTEST_GUILESS_MAIN(TestImageSurface)

} // namespace tst_imagesurface

#include "tst_imagesurface.moc"
