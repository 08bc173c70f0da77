/*
 * Exercises the bulk pixel operations of ImageSurfaceBase: clipped and stepped copies, masked
 * mixing, turning and mirroring, channel access and PNG conversion. Tests typically fill a source
 * with coordinate tags or seeded noise, preset the destination to a constant, run an operation,
 * and compare the result with values worked out separately. Pixels outside the expected area must
 * still hold the constant, so a stray write fails just as a missing one does. Functions ending in
 * _data supply rows to the test of the same name, which fetches the columns by name. Surfaces have
 * an origin, so image coordinates and buffer positions differ.
 */
#include <QtTest>
#include "TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <climits>
#include <cmath>

#include "ImageSurface.h"

namespace tst_surfacecopies {

namespace {

// Both corners belong to the rectangle, so inclusive(0, 0, 15, 15) is 16 x 16, the same as
// QRect(0, 0, 16, 16).
QRect inclusive(int x0, int y0, int x1, int y1)
{
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// A distinct value for every image coordinate, so misplaced pixels show.
unsigned int tag(int x, int y)
{
    // The set top bit keeps a tag from equalling the small fill values 5 and 7. The masks let
    // negative coordinates fit: tag(-1, 2) is 0x8002ffff. Values repeat only after 65536 columns
    // or 32768 rows, far beyond the surfaces used here.
    return 0x80000000u | (unsigned(y & 0x7fff) << 16) | unsigned(x & 0xffff);
}

void fillTagged(ImageSurfaceBase &s)
{
    for (int y = s.bounds().top(); y <= s.bounds().bottom(); ++y)
        for (int x = s.bounds().left(); x <= s.bounds().right(); ++x)
            *s.pixelPtr(x, y) = tag(x, y);
}

void fillRandom(ImageSurfaceBase &s, quint32 seed)
{
    // A fixed seed yields the same pixels on each run, so a failure can be reproduced. Different
    // seeds give operands that are unrelated to each other.
    QRandomGenerator rng(seed);
    for (int y = s.bounds().top(); y <= s.bounds().bottom(); ++y)
        for (int x = s.bounds().left(); x <= s.bounds().right(); ++x)
            *s.pixelPtr(x, y) = rng.generate();
}

// The checksum of PNG chunks.
quint32 crc32(const QByteArray &bytes)
{
    // Bitwise CRC-32 with the lowest bit first: the register starts as all ones and is inverted at
    // the end. Leaving out either step would give a checksum that PNG readers reject.
    quint32 c = 0xffffffffu;
    for (const char ch : bytes) {
        // The cast stops a byte of 0x80 or more from being sign-extended and disturbing the upper
        // 24 bits.
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// Encodes through QImage alone, so loadPng can be tested on input that toPng did not produce.
QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a test with a _data partner runs
// once per row. As Q_OBJECT stands in a .cpp file, the .moc file has to be included at the end.
class TestSurfaceCopies : public QObject
{
    Q_OBJECT

private slots:
    void copyFromCopiesOverlapOnly();
    void copyFromRectVisitsGridCells();
    void copyDownsampled_data();
    void copyDownsampled();
    void greyConversions_data();
    void greyConversions();
    void copyAlphaAsGreyRectIsStepped();
    void fillStepGaps_data();
    void fillStepGaps();
    void mixMaskedMatchesExactRounding();
    void mixMaskedReadsOperandsThroughEdgeRule();
    void flipRotate_data();
    void flipRotate();
    void flipRotateRoundTrips_data();
    void flipRotateRoundTrips();
    void flipRotateKeepsBorrowedBuffer();
    void chunkRows_data();
    void chunkRows();
    void channelRoundTrip();
    void insertChannelIntoMonochrome();
    void channelArgumentsAreChecked_data();
    void channelArgumentsAreChecked();
    void pngRoundTrip();
    void loadPngRejectsBadData_data();
    void loadPngRejectsBadData();
};

void TestSurfaceCopies::copyFromCopiesOverlapOnly()
{
    // The source covers columns -3 to 2 and rows 2 to 6, the destination 0 to 4 both ways. They
    // share columns 0 to 2 and rows 2 to 4, so nine pixels change and the other sixteen stay 7.
    ImageSurfaceBase src(QRect(-3, 2, 6, 5));
    fillTagged(src);
    ImageSurfaceBase dst(QRect(0, 0, 5, 5));
    dst.fill(7);
    dst.copyFrom(&src);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(dst.pixelAt(x, y), src.bounds().contains(x, y) ? tag(x, y) : 7u);
    dst.copyFrom(&dst); // a no-op, not an overlapping memcpy
    dst.copyFrom(nullptr);
    QCOMPARE(dst.pixelAt(0, 2), tag(0, 2));
}

void TestSurfaceCopies::copyFromRectVisitsGridCells()
{
    ImageSurfaceBase src(QRect(-4, -4, 12, 12));
    fillTagged(src);
    ImageSurfaceBase dst(QRect(-2, -3, 9, 9));
    dst.fill(7);
    // The arguments are left, top, right, bottom and step, with the right and bottom edges
    // included. Row 3 is not visited because its cell would need rows 3 to 5, while the rectangle
    // ends at 3.
    const StepRect r(-3, -3, 6, 3, 3);
    dst.copyFromRect(&src, r);
    // Within the overlap (-2..6, -3..5) and r, aligned to 3: columns 0 and 3
    // (the cell at 6 would reach 8) and rows -3 and 0.
    for (int y = -3; y <= 5; ++y) {
        for (int x = -2; x <= 6; ++x) {
            // Only the pixel that starts a cell is copied. The rest of the cell, such as (1, 0),
            // keeps its old value; filling it is the job of fillStepGaps.
            const bool visited = (x == 0 || x == 3) && (y == -3 || y == 0);
            QCOMPARE(dst.pixelAt(x, y), visited ? tag(x, y) : 7u);
        }
    }
    // With step 1 each pixel is a whole cell, so nothing is cut at the edges and even the last
    // corner is copied.
    dst.copyFromRect(&src, StepRect(dst.bounds(), 1));
    QCOMPARE(dst.pixelAt(6, 5), tag(6, 5));
}

void TestSurfaceCopies::copyDownsampled_data()
{
    QTest::addColumn<QRect>("srcBounds");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("step");
    QTest::addColumn<QRect>("dstBounds");
    QTest::addColumn<QRect>("written"); // destination pixels expected to change

    QTest::newRow("whole") << QRect(0, 0, 16, 16) << inclusive(0, 0, 15, 15) << 4
                           << QRect(0, 0, 4, 4) << inclusive(0, 0, 3, 3);
    // The rectangle ends at column 14, so the cell 12 to 15 is incomplete and destination column 3
    // stays untouched. The rows reach 15 and all four are written.
    QTest::newRow("partial cell dropped") << QRect(0, 0, 16, 16) << inclusive(0, 0, 14, 15) << 4
                                          << QRect(0, 0, 4, 4) << inclusive(0, 0, 2, 3);
    QTest::newRow("rect beyond source") << QRect(0, 0, 16, 16) << inclusive(-20, -20, 40, 40) << 4
                                        << QRect(-5, -5, 12, 12) << inclusive(0, 0, 3, 3);
    // The destination is smaller than the sampled range: writes are clipped
    // to it while each one still samples (X n, Y n).
    QTest::newRow("destination clips") << QRect(0, 0, 32, 32) << inclusive(0, 0, 31, 31) << 4
                                       << QRect(2, 3, 3, 2) << inclusive(2, 3, 4, 4);
    // The source gives cells -16 / 2 = -8 to 14 / 2 = 7. The destination spans columns -9 to -6
    // and rows -2 to 17, which leaves columns -8 to -6 and rows -2 to 7.
    QTest::newRow("destination clips negative") << QRect(-16, -16, 32, 32) << inclusive(-16, -16, 15, 15) << 2
                                                << QRect(-9, -2, 4, 20) << inclusive(-8, -2, -6, 7);
    QTest::newRow("step 1") << QRect(0, 0, 8, 8) << inclusive(2, 2, 20, 5) << 1
                            << QRect(0, 0, 6, 6) << inclusive(2, 2, 5, 5);
    // A default QRect contains no point, so the test expects every destination pixel to stay 7.
    QTest::newRow("disjoint destination") << QRect(0, 0, 16, 16) << inclusive(0, 0, 15, 15) << 4
                                          << QRect(10, 10, 3, 3) << QRect();
}

void TestSurfaceCopies::copyDownsampled()
{
    QFETCH(QRect, srcBounds);
    QFETCH(QRect, rect);
    QFETCH(int, step);
    QFETCH(QRect, dstBounds);
    QFETCH(QRect, written);
    ImageSurfaceBase src(srcBounds);
    fillTagged(src);
    ImageSurfaceBase dst(dstBounds);
    dst.fill(7);
    dst.copyDownsampled(&src, StepRect(rect, step));
    // Destination (X, Y) takes the source pixel at (X * step, Y * step) in image coordinates,
    // wherever the destination begins. In the row "destination clips", pixel (2, 3) must hold
    // tag(8, 12), not the tag of the first sampled cell.
    for (int y = dstBounds.top(); y <= dstBounds.bottom(); ++y)
        for (int x = dstBounds.left(); x <= dstBounds.right(); ++x)
            QCOMPARE(dst.pixelAt(x, y), written.contains(x, y) ? tag(x * step, y * step) : 7u);
}

void TestSurfaceCopies::greyConversions_data()
{
    QTest::addColumn<unsigned int>("pixel");
    QTest::addColumn<unsigned int>("alphaGrey");
    QTest::addColumn<unsigned int>("onWhite");
    // The first result is the alpha repeated in the three colour bytes with full opacity. The
    // second is the pixel laid over white, so alpha 0 gives white whatever colour is stored.
    QTest::newRow("transparent") << 0x00123456u << 0xff000000u << 0xffffffffu;
    QTest::newRow("opaque black") << 0xff000000u << 0xffffffffu << 0xff000000u;
    QTest::newRow("opaque white") << 0xffffffffu << 0xffffffffu << 0xffffffffu;
    // 255 - floor(128 * 255 / 255) = 127; blue alone is read.
    QTest::newRow("half black") << 0x80ffff00u << 0xff808080u << 0xff7f7f7fu;
    // 255 - floor(200 * 155 / 255) = 255 - 121 = 134.
    QTest::newRow("rounding down") << 0xc8000064u << 0xffc8c8c8u << 0xff868686u;
}

void TestSurfaceCopies::greyConversions()
{
    QFETCH(unsigned int, pixel);
    QFETCH(unsigned int, alphaGrey);
    QFETCH(unsigned int, onWhite);
    // The source covers 1 to 2 and the destination 0 to 1 both ways, so they share (1, 1) alone.
    // The neighbours checked below must keep the 5.
    ImageSurfaceBase src(QRect(1, 1, 2, 2));
    src.fill(pixel);
    ImageSurfaceBase dst(QRect(0, 0, 2, 2));
    dst.fill(5);
    dst.copyAlphaAsGrey(&src);
    QCOMPARE(dst.pixelAt(1, 1), alphaGrey);
    QCOMPARE(dst.pixelAt(0, 1), 5u);
    dst.fill(5);
    dst.flattenOnWhiteToGrey(&src);
    QCOMPARE(dst.pixelAt(1, 1), onWhite);
    QCOMPARE(dst.pixelAt(1, 0), 5u);
}

void TestSurfaceCopies::copyAlphaAsGreyRectIsStepped()
{
    ImageSurfaceBase src(8, 8);
    src.fill(0x40000000u);
    ImageSurfaceBase dst(8, 8);
    // The left edge 1 is not a multiple of the step, so the first column visited is 2. Columns 2,
    // 4 and 6 and rows 0, 2, 4 and 6 are written; the cell at 6 just fits, as it ends at 7.
    dst.copyAlphaAsGreyRect(&src, StepRect(1, 0, 7, 7, 2));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(dst.pixelAt(x, y), x >= 2 && x % 2 == 0 && y % 2 == 0 ? 0xff404040u : 0u);
}

void TestSurfaceCopies::fillStepGaps_data()
{
    QTest::addColumn<QRect>("surface");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("step");
    QTest::newRow("aligned inside") << QRect(0, 0, 16, 16) << inclusive(4, 4, 11, 15) << 4;
    // Cells cut short by the rectangle are still filled, unlike in the stepped copies: columns 12
    // and 13 take column 12, rows 9 and 10 take row 9.
    QTest::newRow("ragged edges") << QRect(0, 0, 16, 16) << inclusive(0, 0, 13, 10) << 3;
    QTest::newRow("negative origin") << QRect(-9, -9, 16, 16) << inclusive(-8, -8, 5, 5) << 2;
    QTest::newRow("step 2, last cell cut short") << QRect(0, 0, 16, 16) << inclusive(1, 0, 11, 6) << 2;
    // Cells start at columns -3, -1, 1 and so on. Column 0 belongs to the cell at -1, which is off
    // the surface, so it keeps its own value.
    QTest::newRow("step 2, before left and top") << QRect(0, 0, 10, 10) << inclusive(-3, -1, 8, 9) << 2;
    QTest::newRow("step 1 does nothing") << QRect(0, 0, 8, 8) << inclusive(0, 0, 7, 7) << 1;
    // Rectangles reaching out of the surface: only the surface is written
    // and the cells keep their places on the rectangle's grid.
    QTest::newRow("past right and bottom") << QRect(0, 0, 10, 10) << inclusive(0, 0, 15, 15) << 4;
    QTest::newRow("before left and top") << QRect(0, 0, 10, 10) << inclusive(-6, -3, 9, 9) << 4;
    QTest::newRow("around the surface") << QRect(3, 3, 5, 5) << inclusive(0, 0, 11, 11) << 4;
    QTest::newRow("outside") << QRect(0, 0, 8, 8) << inclusive(20, 20, 40, 40) << 4;
}

void TestSurfaceCopies::fillStepGaps()
{
    QFETCH(QRect, surface);
    QFETCH(QRect, rect);
    QFETCH(int, step);
    ImageSurfaceBase s(surface);
    fillTagged(s);
    s.fillStepGaps(StepRect(rect, step));
    // Each pixel of the rectangle takes the pixel that starts its cell, when
    // that one lies in the surface; every other pixel keeps its value.
    for (int y = surface.top(); y <= surface.bottom(); ++y) {
        for (int x = surface.left(); x <= surface.right(); ++x) {
            unsigned int expected = tag(x, y);
            if (step > 1 && rect.contains(x, y)) {
                // The grid starts at the rectangle's corner, not at multiples of the step. For
                // "before left and top" the columns start at -6, -2, 2 and 6, so column 5 gives -6
                // + 11 / 4 * 4 = 2. The division never sees a negative number, because the
                // rectangle contains x.
                const int sx = rect.left() + (x - rect.left()) / step * step;
                const int sy = rect.top() + (y - rect.top()) / step * step;
                if (surface.contains(sx, sy))
                    expected = tag(sx, sy);
            }
            QCOMPARE(s.pixelAt(x, y), expected);
        }
    }
}

// Compares each channel, alpha included, with a floating-point blend weighted by the mask's low
// byte. Lower 10, upper 20 and mask 100 give 3550 / 255 = 13.92, so 14.
void TestSurfaceCopies::mixMaskedMatchesExactRounding()
{
    ImageSurfaceBase lower(64, 64);
    ImageSurfaceBase upper(64, 64);
    ImageSurfaceBase mask(64, 64);
    fillRandom(lower, 1);
    fillRandom(upper, 2);
    fillRandom(mask, 3);
    // Make sure the shortcut values occur.
    *mask.pixelPtr(0, 0) = 0xffffff00u;
    *mask.pixelPtr(1, 0) = 0x000000ffu;
    // A preset pattern instead of zeros makes a skipped pixel show up as a mismatch.
    ImageSurfaceBase dst(64, 64);
    dst.fill(0x5a5a5a5au);
    const StepRect r(0, 0, 63, 63, 1);
    dst.mixMasked(&lower, &upper, &mask, r);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const unsigned int l = lower.pixelAt(x, y);
            const unsigned int u = upper.pixelAt(x, y);
            const double m = (mask.pixelAt(x, y) & 0xff) / 255.0;
            unsigned int expected = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double v = ((l >> shift) & 0xff) * (1 - m) + ((u >> shift) & 0xff) * m;
                // Halves cannot occur, since the exact result is a whole number over 255, which is
                // odd. How nearbyint settles ties therefore does not matter.
                expected |= unsigned(std::nearbyint(v)) << shift;
            }
            QCOMPARE(dst.pixelAt(x, y), expected);
        }
    }
    // Mixing in place, the usual way a filter result goes back through the
    // selection, gives the same pixels.
    lower.mixMasked(&lower, &upper, &mask, r);
    QCOMPARE(std::memcmp(lower.constPixels(), dst.constPixels(), 64 * 64 * 4), 0);
}

// Operands smaller than the destination are read through their own edge setting: a default pixel
// for lower, wrapping for upper. A mask that ends early selects nothing beyond its edge.
void TestSurfaceCopies::mixMaskedReadsOperandsThroughEdgeRule()
{
    ImageSurfaceBase dst(QRect(0, 0, 6, 4));
    dst.fill(1);
    ImageSurfaceBase lower(QRect(0, 0, 3, 4)); // the right half reads its default
    lower.fill(0xff000000u);
    lower.setDefaultPixel(0x11223344u);
    ImageSurfaceBase upper(2, 2); // wraps
    upper.setWrapMode(1);
    *upper.pixelPtr(0, 0) = 0xa0000000u;
    *upper.pixelPtr(1, 0) = 0xa1000000u;
    *upper.pixelPtr(0, 1) = 0xa2000000u;
    *upper.pixelPtr(1, 1) = 0xa3000000u;
    ImageSurfaceBase mask(QRect(0, 0, 6, 3)); // row 3 lies outside it
    // The low byte is 0, so nothing is selected despite the full alpha. Row 1 then gets a low byte
    // of 255 in its even columns, which take the upper surface.
    mask.fill(0xff000000u);
    for (int x = 0; x < 6; x += 2)
        *mask.pixelPtr(x, 1) = 0xffffffffu;
    // The rectangle reaches past the destination on all sides, so this also checks that writes are
    // clipped.
    dst.mixMasked(&lower, &upper, &mask, StepRect(-5, -5, 50, 50, 1));
    for (int x = 0; x < 6; ++x) {
        const unsigned int l = x < 3 ? 0xff000000u : 0x11223344u;
        QCOMPARE(dst.pixelAt(x, 0), l);
        QCOMPARE(dst.pixelAt(x, 1), x % 2 == 0 ? upper.pixelAt(x, 1) : l);
        QCOMPARE(dst.pixelAt(x, 3), 1u);
    }
    // Without a mask everything is selected.
    dst.mixMasked(&lower, &upper, nullptr, StepRect(0, 3, 5, 3, 1));
    // Column 5 and row 3 wrap on the 2 x 2 surface to (1, 1), which holds this value.
    QCOMPARE(dst.pixelAt(5, 3), 0xa3000000u);
    dst.mixMasked(nullptr, &upper, &mask, StepRect(dst.bounds(), 1));
    QCOMPARE(dst.pixelAt(5, 3), 0xa3000000u);
}

// Origins follow from turning about the centre of the canvas, here (5, 4). The surface's centre
// (4.5, 2.5) goes clockwise to (6.5, 3.5), and the new 3 x 5 size puts its top-left at (5, 1). An
// unknown code changes nothing.
void TestSurfaceCopies::flipRotate_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QPoint>("origin");
    // A 5 x 3 surface at (2, 1) in a 10 x 8 canvas.
    QTest::newRow("clockwise") << 0 << QPoint(5, 1);
    QTest::newRow("half turn") << 1 << QPoint(3, 4);
    QTest::newRow("anticlockwise") << 2 << QPoint(2, 2);
    QTest::newRow("mirror left-right") << 3 << QPoint(3, 1);
    QTest::newRow("mirror top-bottom") << 4 << QPoint(2, 4);
    QTest::newRow("unknown code") << 5 << QPoint(2, 1);
}

void TestSurfaceCopies::flipRotate()
{
    QFETCH(int, code);
    QFETCH(QPoint, origin);
    const int w = 5, h = 3;
    ImageSurfaceBase s(QRect(2, 1, w, h));
    // Tags hold buffer positions rather than image coordinates, so the check of the pixels does
    // not depend on the new origin.
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
            s.pixels()[v * w + u] = tag(u, v);
    s.flipRotate(code, QRect(0, 0, 10, 8));
    QCOMPARE(s.origin(), origin);
    const bool turned = code == 0 || code == 2;
    QCOMPARE(s.size(), turned ? QSize(h, w) : QSize(w, h));
    for (int j = 0; j < s.height(); ++j) {
        for (int i = 0; i < s.width(); ++i) {
            // (i, j) in the new buffer came from old buffer position (u, v).
            int u = i, v = j;
            switch (code) {
            // Clockwise, the new top-left (0, 0) comes from (0, 2), the old bottom-left. Code 2
            // takes it from (4, 0), the old top-right.
            case 0: u = j; v = h - 1 - i; break;
            case 1: u = w - 1 - i; v = h - 1 - j; break;
            case 2: u = w - 1 - j; v = i; break;
            case 3: u = w - 1 - i; break;
            case 4: v = h - 1 - j; break;
            }
            QCOMPARE(s.pixels()[j * s.width() + i], tag(u, v));
        }
    }
}

void TestSurfaceCopies::flipRotateRoundTrips_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QSize>("size");
    QTest::newRow("mirror twice") << 3 << 3 << QSize(37, 21);
    QTest::newRow("flip twice") << 4 << 4 << QSize(37, 21);
    QTest::newRow("half turn twice") << 1 << 1 << QSize(37, 21);
    QTest::newRow("quarter turns") << 0 << 2 << QSize(37, 21);
    // This surface is wider than the 64-pixel canvas, so the canvas must act only as the centre of
    // the turn and not crop anything.
    QTest::newRow("quarter turns back") << 2 << 0 << QSize(70, 33);
    QTest::newRow("one column") << 0 << 2 << QSize(1, 9);
}

void TestSurfaceCopies::flipRotateRoundTrips()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QSize, size);
    ImageSurfaceBase s(QRect(QPoint(-3, 4), size));
    fillRandom(s, 7);
    ImageSurfaceBase original(s.bounds());
    original.copyFrom(&s);
    // Read after both surfaces exist, so the final comparison shows whether the two turns left the
    // allocation count as it was.
    const qint64 bytes = ImageSurfaceBase::allocatedBytes64();
    const QRect canvas(0, 0, 64, 40);
    s.flipRotate(first, canvas);
    s.flipRotate(second, canvas);
    QCOMPARE(s.bounds(), original.bounds());
    QCOMPARE(std::memcmp(s.constPixels(), original.constPixels(), size_t(size.width() * size.height()) * 4), 0);
    QCOMPARE(ImageSurfaceBase::allocatedBytes64(), bytes);
}

void TestSurfaceCopies::flipRotateKeepsBorrowedBuffer()
{
    // A 4 x 2 surface in a 4 x 2 canvas turns clockwise into a 2 x 4
    // surface at (1, -1) whose top-left is the old bottom-left, in place.
    alignas(16) unsigned int buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The surface works on the caller's array here. The result has to end up in that same array,
    // as the pointer and content checks below require.
    ImageSurfaceBase s(buffer, 4, 2);
    s.flipRotate(0, QRect(0, 0, 4, 2));
    QCOMPARE(s.constPixels(), static_cast<const unsigned int *>(buffer));
    QCOMPARE(s.bounds(), QRect(1, -1, 2, 4));
    const unsigned int expected[8] = {5, 1, 6, 2, 7, 3, 8, 4};
    QCOMPARE(std::memcmp(buffer, expected, sizeof buffer), 0);

    ImageSurfaceBase empty(0, 0);
    empty.flipRotate(0, QRect(0, 0, 4, 2));
    QCOMPARE(empty.size(), QSize(0, 0));
}

// The rows fit a limit of 2560 x 1024 = 2621440 pixels, with 1024 halved until the chunk fits. For
// width 4000, 1024 rows make 4096000 pixels and 512 make 2048000. A width beyond the limit still
// gets one row.
void TestSurfaceCopies::chunkRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << 0 << 1024;
    QTest::newRow("2560 wide") << 2560 << 1024;
    QTest::newRow("2561 wide") << 2561 << 512;
    QTest::newRow("4000 wide") << 4000 << 512;
    QTest::newRow("100000 wide") << 100000 << 16;
    QTest::newRow("3000000 wide") << 3000000 << 1;
}

void TestSurfaceCopies::chunkRows()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    // One row is enough, as only the width matters, and it holds the widest case to 12 million
    // bytes.
    ImageSurfaceBase s(width, width ? 1 : 0);
    QCOMPARE(s.width(), width);
    QCOMPARE(s.chunkRows(), QSize(width, rows));
}

void TestSurfaceCopies::channelRoundTrip()
{
    ImageSurfaceBase s(QRect(-50, 30, 7, 5)); // offsets are buffer offsets, not image coordinates
    fillRandom(s, 11);
    ImageSurfaceBase original(s.bounds());
    original.copyFrom(&s);
    // Channel n is the byte at bit 8 * n, so 2 is red and 3 is alpha. The 4 x 3 block comes back
    // packed row after row, 12 bytes with no padding.
    const QByteArray red = s.extractChannel(2, 1, 4, 3, 2);
    QCOMPARE(red.size(), 12);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            QCOMPARE(uchar(red[row * 4 + col]), uchar(s.pixels()[(1 + row) * 7 + 2 + col] >> 16));

    QSignalSpy changed(&s, &ImageSurfaceBase::dataChanged);
    // Writing each plane back over itself must not change a pixel, yet each insert still has to
    // send dataChanged once.
    for (int channel = 0; channel < 4; ++channel)
        s.insertChannel(0, 0, 7, 5, channel, s.extractChannel(0, 0, 7, 5, channel));
    QCOMPARE(changed.count(), 4);
    QCOMPARE(std::memcmp(s.constPixels(), original.constPixels(), 7 * 5 * 4), 0);

    // Writing one plane leaves the other three bytes alone.
    s.insertChannel(1, 2, 2, 1, 3, QByteArray("\x01\x02", 2));
    QCOMPARE(s.pixels()[2 * 7 + 1], (original.pixels()[2 * 7 + 1] & 0x00ffffffu) | 0x01000000u);
    QCOMPARE(s.pixels()[2 * 7 + 2], (original.pixels()[2 * 7 + 2] & 0x00ffffffu) | 0x02000000u);
    QCOMPARE(s.pixels()[2 * 7 + 3], original.pixels()[2 * 7 + 3]);
}

void TestSurfaceCopies::insertChannelIntoMonochrome()
{
    ImageSurfaceBase s(2, 1);
    s.setMonochrome(true);
    s.fill(0x12345678u);
    // On a monochrome surface the byte becomes an opaque grey instead of going into one plane: 40
    // is 0x28, hence 0xff282828, although channel 3 was named.
    s.insertChannel(0, 0, 1, 1, 3, QByteArray(1, char(40)));
    QCOMPARE(s.pixelAt(0, 0), 0xff282828u);
    QCOMPARE(s.pixelAt(1, 0), 0x12345678u);
}

void TestSurfaceCopies::channelArgumentsAreChecked_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("bytes");
    QTest::newRow("channel -1") << 0 << 0 << 2 << 2 << -1 << 4;
    QTest::newRow("channel 4") << 0 << 0 << 2 << 2 << 4 << 4;
    QTest::newRow("negative x") << -1 << 0 << 2 << 2 << 0 << 4;
    QTest::newRow("negative y") << 0 << -1 << 2 << 2 << 0 << 4;
    QTest::newRow("past right") << 3 << 0 << 2 << 2 << 0 << 4;
    QTest::newRow("past bottom") << 0 << 3 << 2 << 2 << 0 << 4;
    // Here x + w is 0, which looks in range, so the sign of w needs its own check. In the next row
    // -2 * -2 is 4, which even matches the number of bytes.
    QTest::newRow("negative width") << 2 << 0 << -2 << 2 << 0 << 4;
    QTest::newRow("negative both") << 0 << 0 << -2 << -2 << 0 << 4;
    // In 32-bit arithmetic 2 + INT_MAX turns negative and would slip under a test against the
    // width. Likewise 65536 * 65536 becomes 0, which four bytes would seem to satisfy.
    QTest::newRow("x + w wraps") << 2 << 0 << INT_MAX << 1 << 0 << 4;
    QTest::newRow("y + h wraps") << 0 << 2 << 1 << INT_MAX << 0 << 4;
    QTest::newRow("w x h wraps") << 0 << 0 << 65536 << 65536 << 0 << 4;
    QTest::newRow("too few bytes") << 0 << 0 << 2 << 2 << 0 << 3;
}

void TestSurfaceCopies::channelArgumentsAreChecked()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, channel);
    QFETCH(int, bytes);
    ImageSurfaceBase s(4, 4);
    s.fill(0x01020304u);
    QSignalSpy changed(&s, &ImageSurfaceBase::dataChanged);
    // The row with three bytes has a valid rectangle, from which extraction would rightly succeed.
    if (bytes == 4) // the rectangle or channel is at fault, not the data
        QVERIFY(s.extractChannel(x, y, w, h, channel).isEmpty());
    s.insertChannel(x, y, w, h, channel, QByteArray(bytes, char(0xee)));
    QCOMPARE(changed.count(), 0);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(s.pixels()[i], 0x01020304u);
}

void TestSurfaceCopies::pngRoundTrip()
{
    ImageSurfaceBase s(QRect(3, 4, 23, 9));
    fillRandom(s, 5);
    s.setAlpha(255, StepRect(0, 0, 100, 100));
    const QByteArray png = s.toPng();
    QVERIFY(png.startsWith("\x89PNG"));

    ImageSurfaceBase t(QRect(-7, 8, 2, 2));
    t.setMonochrome(true);
    QSignalSpy changed(&t, &ImageSurfaceBase::dataChanged);
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    t.loadPng(png);
    QCOMPARE(changed.count(), 1);
    // The size comes from the PNG while the origin stays that of the surface. The monochrome flag
    // is kept too.
    QCOMPARE(t.bounds(), QRect(-7, 8, 23, 9));
    QVERIFY(t.isMonochrome());
    // The old 2 x 2 buffer is given back, so the count grows by (207 - 4) * 4 = 812 bytes.
    QCOMPARE(ImageSurfaceBase::allocatedBytes64() - before, qint64(23 * 9 - 4) * 4);
    QVERIFY(quintptr(t.constPixels()) % 16 == 0);
    QCOMPARE(std::memcmp(t.constPixels(), s.constPixels(), 23 * 9 * 4), 0);

    // Straight alpha survives as well.
    fillRandom(s, 6);
    t.loadPng(s.toPng());
    QCOMPARE(std::memcmp(t.constPixels(), s.constPixels(), 23 * 9 * 4), 0);

    // Other PNG layouts arrive as 32-bit ARGB.
    QImage grey(3, 1, QImage::Format_Grayscale8);
    grey.fill(0x40);
    t.loadPng(pngOf(grey));
    QCOMPARE(t.size(), QSize(3, 1));
    // The origin is still (-7, 8), so column -5 is the last of the three pixels.
    QCOMPARE(t.pixelAt(-5, 8), 0xff404040u);

    ImageSurfaceBase empty(0, 0);
    QVERIFY(empty.toPng().isEmpty());
}

void TestSurfaceCopies::loadPngRejectsBadData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(0xff336699u);
    const QByteArray png = pngOf(img);

    // A well-formed header claiming 60000 x 60000 pixels, followed by a few
    // bytes of image data: the decoder must refuse rather than allocate.
    auto chunk = [](const QByteArray &typeAndData) {
        QByteArray out;
        // The PNG length field counts the data without the four type bytes, whereas the checksum
        // covers both. Both numbers are written with the highest byte first.
        const quint32 length = quint32(typeAndData.size() - 4);
        const quint32 crc = crc32(typeAndData);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(length >> shift));
        out.append(typeAndData);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(crc >> shift));
        return out;
    };
    // 0xea60 is 60000. At four bytes a pixel the claimed image would need 14.4 billion bytes.
    const char ihdr[17] = {'I', 'H', 'D', 'R', 0, 0, char(0xea), char(0x60), 0, 0, char(0xea), char(0x60),
                           8, 6, 0, 0, 0};
    // Explicit lengths are needed because the data contains zero bytes, and ihdr has no
    // terminator.
    const QByteArray huge = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk(QByteArray(ihdr, 17))
        + chunk(QByteArray("IDAT\x78\x9c\x63\x00\x00", 9));

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not an image") << QByteArray("hello, world");
    QTest::newRow("signature only") << png.left(8);
    QTest::newRow("truncated") << png.left(png.size() / 2);
    QTest::newRow("huge header") << huge;
}

// A failed load must leave the surface as it was: no signal, the same bounds and the same pixels.
// A loader that resized before decoding would fail here.
void TestSurfaceCopies::loadPngRejectsBadData()
{
    QFETCH(QByteArray, bytes);
    ImageSurfaceBase s(QRect(5, 6, 3, 2));
    fillRandom(s, 9);
    ImageSurfaceBase original(s.bounds());
    original.copyFrom(&s);
    QSignalSpy changed(&s, &ImageSurfaceBase::dataChanged);
    s.loadPng(bytes);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(s.bounds(), original.bounds());
    QCOMPARE(std::memcmp(s.constPixels(), original.constPixels(), 3 * 2 * 4), 0);
}

QTEST_GUILESS_MAIN(TestSurfaceCopies)

} // namespace tst_surfacecopies

#include "tst_surfacecopies.moc"
