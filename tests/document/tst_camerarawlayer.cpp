/*
 * Tests a layer that keeps a 16-bit RGB picture, a chain of halved levels and the develop settings
 * that turn its samples into 32-bit pixels. Most pictures are synthetic: uniform ones give a
 * predictable developed colour, and coded ones hold their own coordinates, so a sample read after
 * a turn or a copy tells where it came from. The tests cover geometry, developing by tile and by
 * pixel, raw channel access, thumbnails, property signals, duplication, metadata and automatic
 * exposure. Where developPixel or developTile is called directly, prepareForComposite comes first.
 * Undo is checked through a window that logs the commands and still applies them.
 */
#include <QMutexLocker>
#include <QtTest>
#include "TestMain.h"

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

#include <FreeImage.h>

#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "FreeImageHandles.h"
#include "ImageSurface.h"
#include "MainWindow.h"
#include "Project.h"
#include "TestData.h"

namespace tst_camerarawlayer {

namespace {

using SampleFn = std::function<FIRGB16(int x, int y)>;

// A 16-bit RGB bitmap whose scanline 0 is the top row.
FIBITMAP *makeRaw(int w, int h, const SampleFn &sample)
{
    // The caller owns the result, which is null if the allocation fails. FreeImage's own
    // convention puts the bottom row at scanline 0, so its idea of up and down is mirrored against
    // the one used here.
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGB16, w, h, 48);
    if (!bitmap)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<FIRGB16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < w; ++x)
            row[x] = sample(x, y);
    }
    return bitmap;
}

FIBITMAP *makeUniform(int w, int h, WORD v)
{
    return makeRaw(w, h, [v](int, int) { return FIRGB16{v, v, v}; });
}

// Each sample names its place: red = x, green = y.
FIBITMAP *makeCoded(int w, int h)
{
    // The constant blue shows whether the third channel comes through an operation unharmed.
    // Coordinates are exact up to 65535, the range of a WORD.
    return makeRaw(w, h, [](int x, int y) { return FIRGB16{WORD(x), WORD(y), 7}; });
}

FIRGB16 sampleAt(FIBITMAP *bitmap, int x, int y)
{
    // The cast holds for FIT_RGB16 bitmaps alone and nothing is bounds-checked, so callers check
    // the type where it is in doubt and keep x and y inside the bitmap.
    return reinterpret_cast<const FIRGB16 *>(FreeImage_GetScanLine(bitmap, y))[x];
}

QSize sizeOf(FIBITMAP *bitmap)
{
    // A null bitmap gives the invalid size (-1, -1), so a missing level fails a size comparison
    // instead of crashing the test.
    return bitmap ? QSize(int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap))) : QSize();
}

// Type, count and length go in before the value, because FreeImage checks them against each other
// and uses the length to copy the data. One rational is two DWORDs, 8 bytes. FreeImage_SetMetadata
// stores a copy of the tag, so the one made here must still be deleted.
void setRational(FIBITMAP *bitmap, const char *key, DWORD num, DWORD den)
{
    FITAG *tag = FreeImage_CreateTag();
    const DWORD value[2] = {num, den};
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, FIDT_RATIONAL);
    FreeImage_SetTagCount(tag, 1);
    FreeImage_SetTagLength(tag, sizeof value);
    FreeImage_SetTagValue(tag, value);
    FreeImage_SetMetadata(FIMD_EXIF_EXIF, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
}

// Follows the same order as setRational, with one 2-byte value.
void setShort(FIBITMAP *bitmap, const char *key, WORD v)
{
    FITAG *tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, FIDT_SHORT);
    FreeImage_SetTagCount(tag, 1);
    FreeImage_SetTagLength(tag, sizeof v);
    FreeImage_SetTagValue(tag, &v);
    FreeImage_SetMetadata(FIMD_EXIF_EXIF, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
}

// Records the undo operations a layer drives.
class RecordingWindow : public MainWindow
{
public:
    // The order of the calls, with the name of the command or property; values holds the last
    // value set for each property.
    QStringList calls;
    QVariantMap values;
    void startCompositeCommand(const QString &name) override { calls << QStringLiteral("start ") + name; }
    void setUndoCommand(QObject *target, const QString &property, const QVariant &value) override
    {
        calls << QStringLiteral("set ") + property;
        values.insert(property, value);
        // Applying the value at once lets a test read the result back from the layer, as it could
        // after a real command.
        target->setProperty(property.toLatin1(), value);
    }
    void endCommand() override { calls << QStringLiteral("end"); }
};

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once for each row. initTestCase
// runs before them and cleanupTestCase after them, so FreeImage is ready throughout.
class TestCameraRawLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void freeImageTurnsSixteenBitRgb();
    void levelForScale_data();
    void levelForScale();
    void mipLevelSizes_data();
    void mipLevelSizes();
    void rotateFlip_data();
    void rotateFlip();
    void rotationPlacesLikeABitmapLayer();
    void resizeImage();
    void canvasMoves();
    void projectFromSixteenBitBitmap();
    void otherBitmapKinds();
    void developTileAtStep();
    void developPixelLevels();
    void tileChannelData();
    void thumbnail_data();
    void thumbnail();
    void setters();
    void levelsSignal();
    void duplicate();
    void setRawBitmap();
    void shotInformationFromMetadata();
    void rawFileDecodes();
    void percentile();
    void autoExposureValues_data();
    void autoExposureValues();
    void autoExposeIsOneUndoStep();
};

void TestCameraRawLayer::freeImageTurnsSixteenBitRgb()
{
    // The layer relies on FreeImage keeping 16-bit RGB through these, with
    // our top-first rows: 90 degrees turns clockwise as seen.
    const BitmapHandle source(makeCoded(3, 2));
    struct Case
    {
        BitmapHandle bitmap;
        QSize size;
        int corner[2]; // the source pixel now at the top-left
    };
    // The flips work in place and so need copies, while FreeImage_Rotate returns a new bitmap and
    // leaves the source alone.
    BitmapHandle h(FreeImage_Clone(source));
    BitmapHandle v(FreeImage_Clone(source));
    QVERIFY(FreeImage_FlipHorizontal(h));
    QVERIFY(FreeImage_FlipVertical(v));
    // The corners follow from the 3 x 2 source. A clockwise quarter turn brings the bottom-left
    // pixel (0, 1) to the top-left, a half turn brings (2, 1), and three quarters bring the
    // top-right pixel (2, 0). The flipped handles are moved in, so h and v are empty afterwards.
    const Case cases[] = {
        {BitmapHandle(FreeImage_Rotate(source, 90, nullptr)), QSize(2, 3), {0, 1}},
        {BitmapHandle(FreeImage_Rotate(source, 180, nullptr)), QSize(3, 2), {2, 1}},
        {BitmapHandle(FreeImage_Rotate(source, 270, nullptr)), QSize(2, 3), {2, 0}},
        {std::move(h), QSize(3, 2), {2, 0}},
        {std::move(v), QSize(3, 2), {0, 1}},
    };
    for (const Case &c : cases) {
        QVERIFY(c.bitmap);
        // Checked before sampleAt, whose cast would misread any other type.
        QCOMPARE(FreeImage_GetImageType(c.bitmap), FIT_RGB16);
        QCOMPARE(sizeOf(c.bitmap), c.size);
        QCOMPARE(int(sampleAt(c.bitmap, 0, 0).red), c.corner[0]);
        QCOMPARE(int(sampleAt(c.bitmap, 0, 0).green), c.corner[1]);
        QCOMPARE(int(sampleAt(c.bitmap, 0, 0).blue), 7);
    }
    // What matters here is the type: rescaling must not fall back to 8 bits a channel.
    const BitmapHandle half(FreeImage_Rescale(source, 1, 1, FILTER_BICUBIC));
    QVERIFY(half);
    QCOMPARE(FreeImage_GetImageType(half), FIT_RGB16);
}

void TestCameraRawLayer::levelForScale_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("level");
    // The level is the whole part of the base-2 logarithm of the step, held between 0 and 4. Step
    // 7 lies between 4 and 8 and gives 2; step 64 would give 6 but stops at 4; zero and negative
    // steps give 0.
    for (auto [step, level] : {std::pair{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {16, 4}, {64, 4}})
        QTest::addRow("%d", step) << step << level;
}

void TestCameraRawLayer::levelForScale()
{
    QFETCH(int, step);
    QFETCH(int, level);
    QCOMPARE(CameraRawLayer::levelForScale(step), level);
}

void TestCameraRawLayer::mipLevelSizes_data()
{
    QTest::addColumn<QSize>("raw");
    QTest::addColumn<QList<QSize>>("levels");
    // Each side is halved and rounded down from the level before: 2999 gives 1499, 749, 374 and
    // 187.
    QTest::newRow("4001 x 2999") << QSize(4001, 2999)
                                 << QList<QSize>{{2000, 1499}, {1000, 749}, {500, 374}, {250, 187}};
    // Halving 2 x 1 gives 1 x 0, and the zero is raised to 1, so the chain keeps its full number
    // of levels even for tiny pictures.
    QTest::newRow("never below 1 x 1") << QSize(5, 3) << QList<QSize>{{2, 1}, {1, 1}, {1, 1}, {1, 1}};
    QTest::newRow("one pixel") << QSize(1, 1) << QList<QSize>{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
}

void TestCameraRawLayer::mipLevelSizes()
{
    QFETCH(QSize, raw);
    QFETCH(QList<QSize>, levels);
    // The layer takes the bitmap over, which is why nothing here unloads it.
    CameraRawLayer layer(nullptr, makeUniform(raw.width(), raw.height(), 1000));
    QCOMPARE(sizeOf(layer.levelBitmap(0)), raw);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sizeOf(layer.levelBitmap(i + 1)), levels[i]);
    // The same pointer is expected, not just an equal size: a level past the last is clamped to 4.
    QCOMPARE(layer.levelBitmap(9), layer.levelBitmap(4));
    // A uniform image stays uniform all the way down.
    QCOMPARE(int(sampleAt(layer.levelBitmap(4), 0, 0).green), 1000);
}

// The turns go about the centre of the project, here (10, 5). The layer's centre (6, 4) lies at
// (-4, -1) from it; a clockwise quarter turn takes that to (1, -4), so the new centre is (11, 1).
// A 4 x 6 picture around it starts at (9, -2).
void TestCameraRawLayer::rotateFlip_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QPoint>("topLeftFrom"); // the old raw pixel now at the top-left

    // A 6 x 4 raw image at (3, 2) in a 20 x 10 project.
    QTest::newRow("90 clockwise") << 0 << QRect(9, -2, 4, 6) << QPoint(0, 3);
    QTest::newRow("180") << 1 << QRect(11, 4, 6, 4) << QPoint(5, 3);
    QTest::newRow("90 anticlockwise") << 2 << QRect(7, 6, 4, 6) << QPoint(5, 0);
    // A flip mirrors the place as well as the pixels: the new left edge is 20 - 3 - 6 = 11.
    // Vertically, the new top is 10 - 2 - 4 = 4.
    QTest::newRow("flip horizontally") << 3 << QRect(11, 2, 6, 4) << QPoint(5, 0);
    QTest::newRow("flip vertically") << 4 << QRect(3, 4, 6, 4) << QPoint(0, 3);
    // A code outside 0 to 4 must leave both the place and the pixels untouched.
    QTest::newRow("unknown code") << 5 << QRect(3, 2, 6, 4) << QPoint(0, 0);
}

void TestCameraRawLayer::rotateFlip()
{
    QFETCH(int, code);
    QFETCH(QRect, bounds);
    QFETCH(QPoint, topLeftFrom);

    Project project(20, 10);
    auto *layer = new CameraRawLayer(&project, makeCoded(6, 4));
    project.insertLayer(layer, nullptr);
    layer->translate(QPoint(3, 2));
    // Fetched before the turn, so that the last check can show that the provider object stays the
    // same and pointers to it remain good.
    ImageProvider *thumbnail = layer->layerThumbnail();
    layer->rotateFlip(code);
    QCOMPARE(layer->bounds(), bounds);
    QCOMPARE(layer->rawSize(), bounds.size());
    QCOMPARE(sizeOf(layer->rawBitmap()), bounds.size());
    const FIRGB16 corner = sampleAt(layer->rawBitmap(), 0, 0);
    QCOMPARE(QPoint(corner.red, corner.green), topLeftFrom);
    // The levels follow the new picture.
    QCOMPARE(sizeOf(layer->levelBitmap(1)), bounds.size() / 2);
    // Compares the address of the provider, not its picture.
    QCOMPARE(layer->layerThumbnail(), thumbnail);
}

void TestCameraRawLayer::rotationPlacesLikeABitmapLayer()
{
    // 6000 x 4000 scaled down a hundredfold: a 60 x 40 raw layer in a
    // 60 x 40 project turns to 40 x 60 at (10, -10), as a bitmap layer does.
    for (int code = 0; code < 5; ++code) {
        Project project(60, 40);
        auto *raw = new CameraRawLayer(&project, makeCoded(60, 40));
        auto *bitmap = new BitmapLayer(&project, 60, 40);
        // Codes the bitmap layer like the raw one, with x in green and y in blue. Both stay below
        // 256, so 8 bits hold them exactly and the two layers can be compared sample by sample.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                *bitmap->surface()->pixelPtr(x, y) = 0xff000000u | unsigned(x) << 8 | unsigned(y);
        project.insertLayer(raw, nullptr);
        project.insertLayer(bitmap, nullptr);
        raw->rotateFlip(code);
        bitmap->rotateFlip(code);
        QCOMPARE(raw->bounds(), bitmap->bounds());
        if (code == 0)
            QCOMPARE(raw->bounds(), QRect(10, -10, 40, 60));
        // The raw bitmap is read from its own corner, but the surface is read in project
        // coordinates, hence the offset by b. The strides of 7 and 5 check a scattering of pixels
        // to keep the test quick.
        const QRect b = raw->bounds();
        for (int y = 0; y < b.height(); y += 7) {
            for (int x = 0; x < b.width(); x += 5) {
                const FIRGB16 s = sampleAt(raw->rawBitmap(), x, y);
                const unsigned int p = bitmap->surface()->pixelAt(b.left() + x, b.top() + y);
                QCOMPARE(int(s.red), int(p >> 8 & 0xff));
                QCOMPARE(int(s.green), int(p & 0xff));
            }
        }
    }
}

void TestCameraRawLayer::resizeImage()
{
    Project project(40, 20);
    auto *layer = new CameraRawLayer(&project, makeUniform(40, 20, 20000));
    project.insertLayer(layer, nullptr);
    layer->translate(QPoint(4, 2));
    // The two rectangles give the scale, a half across and a quarter down. The place (4, 2)
    // becomes (2, 0.5), and the half is dropped; the size 40 x 20 becomes 20 x 5.
    layer->resizeImage(QRect(0, 0, 40, 20), QRect(0, 0, 20, 5));
    QCOMPARE(layer->bounds(), QRect(2, 0, 20, 5));
    QCOMPARE(sizeOf(layer->rawBitmap()), QSize(20, 5));
    // Level 2 is a quarter of the new picture: 20 x 5 becomes 5 x 1, so the levels are rebuilt
    // after a resize.
    QCOMPARE(sizeOf(layer->levelBitmap(2)), QSize(5, 1));
    // Never below one pixel.
    layer->resizeImage(QRect(0, 0, 40, 20), QRect(0, 0, 1, 1));
    // The layer is 20 x 5 by now, so a fortieth and a twentieth of it would be 0.5 x 0.25 pixels;
    // both sides are raised to 1.
    QCOMPARE(layer->rawSize(), QSize(1, 1));
    QCOMPARE(sizeOf(layer->rawBitmap()), QSize(1, 1));
}

void TestCameraRawLayer::canvasMoves()
{
    Project project(30, 30);
    auto *layer = new CameraRawLayer(&project, makeUniform(10, 10, 100));
    project.insertLayer(layer, nullptr);
    layer->translate(QPoint(5, -3));
    QCOMPARE(layer->bounds(), QRect(5, -3, 10, 10));
    // Just the origin of the new canvas counts: (5, -3) less (2, 2) is (3, -5). The raw picture
    // keeps its full size although part of it lies above the canvas.
    layer->resizeCanvas(QRect(2, 2, 10, 10), true);
    QCOMPARE(layer->bounds(), QRect(3, -5, 10, 10));
    QCOMPARE(layer->rawSize(), QSize(10, 10));
}

void TestCameraRawLayer::projectFromSixteenBitBitmap()
{
    FIBITMAP *bitmap = makeUniform(24, 16, 32768);
    // 2835 dots a metre times 0.0254 is 72.009, which the project rounds to 72 dpi.
    FreeImage_SetDotsPerMeterX(bitmap, 2835);
    // The project takes the bitmap over and, because it is 16-bit RGB, wraps it in a raw layer
    // instead of a bitmap layer.
    Project project(bitmap);
    QVERIFY(project.isValid());
    QCOMPARE(project.dpi, 72);
    QCOMPARE(project.layers.size(), 1);
    auto *layer = qobject_cast<CameraRawLayer *>(project.layers.first());
    QVERIFY(layer);
    QCOMPARE(layer->name(), QStringLiteral("Camera Raw"));
    QCOMPARE(project.selectedLayer(), layer);
    QCOMPARE(layer->bounds(), QRect(0, 0, 24, 16));

    // Every parameter at its default: half the range is the grey 187.
    ImageSurfaceBase *pixels = layer->rasterise();
    QCOMPARE(pixels->bounds(), QRect(0, 0, 24, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            QCOMPARE(pixels->pixelAt(x, y), 0xffbbbbbbu);
    // rasterise hands over a new surface, which the caller must delete.
    delete pixels;

    // Clarity is stored only.
    layer->setClarity(0.8f);
    pixels = layer->rasterise();
    QCOMPARE(pixels->pixelAt(3, 3), 0xffbbbbbbu);
    delete pixels;

    // The compositor prepares the tables at the start of each pass, so a
    // slider change shows in the next one.
    project.setIsActive(true);
    // Gives a reference pass with the default settings before the exposure is changed.
    project.composite(true);
    QCOMPARE(project.compositeSurface()->pixelAt(23, 15), 0xffbbbbbbu);
    layer->setExposure(-1.0f);
    project.composite(true);
    const unsigned int darker = project.compositeSurface()->pixelAt(23, 15);
    QVERIFY(qRed(darker) < 0xbb);
    // The render thread may be preparing the layer's curves meanwhile.
    QMutexLocker locker(&project.projectMutex);
    // The composited pixel must equal the one developed directly at full resolution. The locker is
    // declared after the project, so it unlocks before the project and its mutex are destroyed.
    QCOMPARE(darker, layer->developPixel(23, 15, 0));
}

void TestCameraRawLayer::otherBitmapKinds()
{
    // Anything else handed over is converted to 16-bit RGB.
    FIBITMAP *rgb = FreeImage_Allocate(4, 2, 24);
    for (int y = 0; y < 2; ++y) {
        BYTE *row = FreeImage_GetScanLine(rgb, y);
        for (int x = 0; x < 4; ++x) {
            // The FI_RGBA constants give the byte order of the platform, which is blue first on
            // little-endian machines.
            row[x * 3 + FI_RGBA_RED] = 0xff;
            row[x * 3 + FI_RGBA_GREEN] = 0x80;
            row[x * 3 + FI_RGBA_BLUE] = 0;
        }
    }
    CameraRawLayer layer(nullptr, rgb);
    QCOMPARE(layer.rawSize(), QSize(4, 2));
    QCOMPARE(FreeImage_GetImageType(layer.rawBitmap()), FIT_RGB16);
    QCOMPARE(int(sampleAt(layer.rawBitmap(), 3, 1).red), 0xff00); // FreeImage widens by a shift

    // One that cannot be converted leaves the layer as it was.
    FIBITMAP *complex = FreeImage_AllocateT(FIT_COMPLEX, 3, 3);
    QVERIFY(complex);
    // setRawBitmap leaves its argument with the caller, so the same bitmap can be passed on to
    // setSourceBitmap below. That call takes it over, and it must not be touched afterwards.
    layer.setRawBitmap(complex, QRect(7, 7, 3, 3));
    QCOMPARE(layer.bounds(), QRect(0, 0, 4, 2));
    QCOMPARE(sizeOf(layer.rawBitmap()), QSize(4, 2));
    layer.setSourceBitmap(complex); // taken over, and released as useless
    QCOMPARE(layer.bounds(), QRect(0, 0, 4, 2));
    // With no earlier picture to fall back on, the layer stays without one, and its thumbnail and
    // source surface are null.
    CameraRawLayer none(nullptr, FreeImage_AllocateT(FIT_COMPLEX, 3, 3));
    QVERIFY(!none.rawBitmap());
    QVERIFY(none.bounds().isEmpty());
    QVERIFY(!none.layerThumbnail());
    ImageSurfaceBase scratch(4, 4);
    QVERIFY(!none.sourceSurface(&scratch, nullptr, StepRect(0, 0, 3, 3)));
}

void TestCameraRawLayer::developTileAtStep()
{
    CameraRawLayer layer(nullptr, makeCoded(16, 16));
    layer.translate(QPoint(8, 8));
    // Builds the tables that developTile and developPixel read, so it has to come before them.
    layer.prepareForComposite();
    // Half of the rectangle lies left of the raw image.
    ImageSurfaceBase surface(QRect(0, 0, 32, 32));
    // The two colours tell apart what developTile does: green remains where it wrote nothing, and
    // the default pixel shows where it visited a point outside the raw picture.
    surface.fill(0xff00ff00u);
    surface.setDefaultPixel(0x12345678u);
    const StepRect r(0, 8, 15, 23, 4);
    // Step 4 goes with level 2. Of the columns visited, 0 and 4 lie left of the layer, which
    // starts at 8, while 8 and 12 lie on it.
    layer.developTile(layer.levelBitmap(2), &surface, r);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const unsigned int p = surface.pixelAt(x, y);
            const bool visited = r.rect().contains(x, y) && x % 4 == 0 && y % 4 == 0;
            if (!visited) {
                QCOMPARE(p, 0xff00ff00u);
            } else if (x >= 8) {
                QCOMPARE(p, layer.developPixel(x, y, 2));
                QCOMPARE(p >> 24, 0xffu);
            } else {
                QCOMPARE(p, 0x12345678u);
            }
        }
    }
}

void TestCameraRawLayer::developPixelLevels()
{
    CameraRawLayer layer(nullptr, makeRaw(64, 48, [](int x, int y) {
        // The factors keep the largest samples within 16 bits: 63 * 1000 is 63000 and 47 * 1300 is
        // 61100.
        return FIRGB16{WORD(x * 1000), WORD(y * 1300), WORD((x + y) * 500)};
    }));
    layer.translate(QPoint(-5, 3));
    layer.prepareForComposite();
    const RawDevelopSettings &settings = layer.developSettings();
    // The points are the first and last raw pixels, one inside, and one far outside that must be
    // clamped to the edge.
    for (auto [x, y] : {std::pair{-5, 3}, {20, 17}, {58, 50}, {-100, 200}}) {
        QCOMPARE(layer.developPixel(x, y, 7), layer.developPixel(x, y, 4));
        QCOMPARE(layer.developPixel(x, y, -1), layer.developPixel(x, y, 0));
        for (int level = 0; level <= 4; ++level) {
            FIBITMAP *bitmap = layer.levelBitmap(level);
            const QSize size = sizeOf(bitmap);
            // Takes the layer's place (-5, 3) off and shifts by the level, then clamps. Point (20,
            // 17) is raw pixel (25, 14), which at level 2 is column 6, row 3. For x = -100 the
            // shifted column is negative and becomes 0.
            const int column = qBound(0, (x + 5) >> level, size.width() - 1);
            const int row = qBound(0, (y - 3) >> level, size.height() - 1);
            const FIRGB16 s = sampleAt(bitmap, column, row);
            QCOMPARE(layer.developPixel(x, y, level), settings.developSample(s.red, s.green, s.blue));
        }
    }
    // The levels differ, so the level read matters.
    QVERIFY(layer.developPixel(20, 17, 0) != layer.developPixel(20, 17, 4));
}

void TestCameraRawLayer::tileChannelData()
{
    CameraRawLayer layer(nullptr, makeRaw(4, 3, [](int x, int y) { return FIRGB16{0x1235, WORD(x), WORD(y)}; }));
    const QByteArray red = layer.tileChannelData(1, 1, 2, 2, 0);
    // Samples come out as two bytes, high byte first, row by row. The low digit 5 is binary 0101,
    // and the mask clears both its bits, so 0x1235 reads as 0x1230.
    QCOMPARE(red, QByteArray::fromHex("1230123012301230"));
    // The mask keeps no bit 0 or 2: 3 reads as 2, 7 as 2.
    QCOMPARE(layer.tileChannelData(2, 0, 2, 3, 1), QByteArray::fromHex("000200020002000200020002"));

    // Writing applies no mask: 0xabcd has bits 0 and 2 set and is stored whole.
    QVERIFY(layer.setTileChannelData(0, 2, 2, 1, 2, QByteArray::fromHex("abcd0102")));
    QCOMPARE(int(sampleAt(layer.rawBitmap(), 0, 2).blue), 0xabcd);
    QCOMPARE(int(sampleAt(layer.rawBitmap(), 1, 2).blue), 0x0102);
    // The other channels stay as they were, including the low bits that reading hides.
    QCOMPARE(int(sampleAt(layer.rawBitmap(), 1, 2).red), 0x1235);

    // Outside the bitmap, a bad channel or too few bytes: nothing.
    QVERIFY(layer.tileChannelData(3, 0, 2, 1, 0).isEmpty());
    QVERIFY(layer.tileChannelData(0, 0, 1, 1, 3).isEmpty());
    QVERIFY(layer.tileChannelData(-1, 0, 1, 1, 0).isEmpty());
    // Four samples need 8 bytes, so 7 are refused.
    QVERIFY(!layer.setTileChannelData(0, 0, 2, 2, 0, QByteArray(7, 0)));
    // The byte count must not be worked out in 32 bits: 0x7fffffff squared and doubled wraps round
    // to 2, and the 8 bytes given would then seem enough.
    QVERIFY(!layer.setTileChannelData(0, 0, 0x7fffffff, 0x7fffffff, 0, QByteArray(8, 0)));
    CameraRawLayer empty(nullptr, nullptr);
    QVERIFY(empty.tileChannelData(0, 0, 1, 1, 0).isEmpty());
    QVERIFY(!empty.setTileChannelData(0, 0, 1, 1, 0, QByteArray(2, 0)));
}

void TestCameraRawLayer::thumbnail_data()
{
    QTest::addColumn<QSize>("raw");
    QTest::addColumn<QSize>("thumbnail");
    // Level 4 of these is 60 x 40 and 40 x 60, the aspect of 6000 x 4000.
    QTest::newRow("landscape") << QSize(960, 640) << QSize(160, 106);
    // The longer side becomes 160 and the other follows from level 4, rounded down: 40 * 160 / 60
    // is 106.67, so 106.
    QTest::newRow("portrait") << QSize(640, 960) << QSize(106, 160);
    // Level 4 is 187 x 1, and 160 / 187 would round down to 0, so the height is raised to 1.
    QTest::newRow("a sliver") << QSize(3000, 16) << QSize(160, 1);
}

void TestCameraRawLayer::thumbnail()
{
    QFETCH(QSize, raw);
    QFETCH(QSize, thumbnail);
    Project project(raw.width(), raw.height());
    auto *layer = new CameraRawLayer(&project, makeUniform(raw.width(), raw.height(), 32768));
    project.insertLayer(layer, nullptr);
    ImageProvider *provider = layer->layerThumbnail();
    QVERIFY(provider);
    const QImage image = provider->image();
    QCOMPARE(image.size(), thumbnail);
    // The badge over the top-left corner, the developed picture elsewhere.
    QCOMPARE(image.pixel(0, 0), 0xffff0000u);
    QCOMPARE(image.pixel(thumbnail.width() - 1, thumbnail.height() - 1), 0xffbbbbbbu);

    layer->translate(QPoint(30, 30));
    layer->setClarity(1.0f);
    QCOMPARE(layer->layerThumbnail(), provider);
    // Neither the layer's place nor clarity affects the picture, so rendering it afresh gives the
    // same image.
    QCOMPARE(layer->renderThumbnail(160), image);
}

void TestCameraRawLayer::setters()
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    CameraRawLayer layer(nullptr, nullptr);
    QCOMPARE(layer.blackLevel(), 0.06f);
    QVERIFY(layer.bounds().isEmpty());
    const char *names[] = {"exposure", "blackLevel", "fillLight", "recovery", "temperatureAdjust",
                           "vibrance", "contrast", "clarity", "crossProcess"};
    for (const char *name : names) {
        const QMetaProperty property = layer.metaObject()->property(layer.metaObject()->indexOfProperty(name));
        // The spies are made anew for each property, so their counts start at zero.
        QSignalSpy own(&layer, property.notifySignal());
        QSignalSpy param(&layer, &Layer::layerParamChanged);
        QVERIFY(layer.setProperty(name, 9.5f));
        QCOMPARE(layer.property(name).toFloat(), 9.5f);
        layer.setProperty(name, 9.5f);
        // NaN is unequal even to itself, so a plain check for a changed value would let it
        // through; it has to be refused explicitly. Of the three calls, just the first may signal.
        layer.setProperty(name, NaN);
        QCOMPARE(layer.property(name).toFloat(), 9.5f);
        QCOMPARE(own.count(), 1);
        QCOMPARE(param.count(), 1);
    }
}

void TestCameraRawLayer::levelsSignal()
{
    CameraRawLayer layer(nullptr, nullptr);
    QSignalSpy levels(&layer, &CameraRawLayer::levelsChanged);
    QSignalSpy param(&layer, &Layer::layerParamChanged);
    // A change inside any of the levels objects must reach the layer's own signals: two changes on
    // two objects make two of each.
    layer.rgbLevels()->setLights(0.5f);
    layer.blueLevels()->setShadows(-0.5f);
    QCOMPARE(levels.count(), 2);
    QCOMPARE(param.count(), 2);
    QVERIFY(layer.redLevels() != layer.greenLevels());
}

void TestCameraRawLayer::duplicate()
{
    Project project(30, 20);
    auto *layer = new CameraRawLayer(&project, makeCoded(30, 20));
    project.insertLayer(layer, nullptr);
    layer->translate(QPoint(2, 3));
    layer->setShotInformation(2.8f, 35.0f, 0.004f, 400.0f);
    layer->setExposure(1.5f);
    layer->setVibrance(-0.25f);
    layer->setClarity(0.3f);
    layer->greenLevels()->setHighlights(0.5f);
    layer->setName(QStringLiteral("Shot"));

    auto *copy = qobject_cast<CameraRawLayer *>(layer->duplicate());
    QVERIFY(copy);
    // The copy must have its own bitmap, or editing or deleting one layer would harm the other.
    QVERIFY(copy->rawBitmap() != layer->rawBitmap());
    QCOMPARE(copy->bounds(), layer->bounds());
    QCOMPARE(copy->aperture(), 2.8f);
    QCOMPARE(copy->iso(), 400.0f);
    QCOMPARE(copy->exposure(), 1.5f);
    QCOMPARE(copy->vibrance(), -0.25f);
    QCOMPARE(copy->clarity(), 0.3f);
    // Left unset on the original, so the copy must show the default.
    QCOMPARE(copy->blackLevel(), 0.06f);
    QCOMPARE(copy->greenLevels()->highlights(), 0.5f);
    QCOMPARE(copy->name(), QStringLiteral("Shot(Copy)"));
    QVERIFY(copy->levelBitmap(4));
    // Both layers need their tables before their pixels can be compared.
    layer->prepareForComposite();
    copy->prepareForComposite();
    QCOMPARE(copy->developPixel(9, 9, 0), layer->developPixel(9, 9, 0));
    // The copy was not inserted into the project, so the test deletes it.
    delete copy;
}

void TestCameraRawLayer::setRawBitmap()
{
    Project project(30, 20);
    auto *layer = new CameraRawLayer(&project, makeCoded(30, 20));
    project.insertLayer(layer, nullptr);
    FIBITMAP *old = layer->rawBitmap();

    // A null bitmap changes nothing, not even the place, although a new rectangle comes with it.
    layer->setRawBitmap(nullptr, QRect(5, 5, 2, 2));
    QCOMPARE(layer->rawBitmap(), old);
    QCOMPARE(layer->bounds(), QRect(0, 0, 30, 20));

    const BitmapHandle kept(layer->cloneRawBitmap());
    QVERIFY(kept);
    const BitmapHandle replacement(makeCoded(10, 6));
    layer->setRawBitmap(replacement, QRect(4, -2, 10, 6));
    // The layer stores a copy, so the handle still owns the replacement and releases it.
    QVERIFY(layer->rawBitmap() != replacement);
    QCOMPARE(layer->bounds(), QRect(4, -2, 10, 6));
    QCOMPARE(sizeOf(layer->levelBitmap(1)), QSize(5, 3));
    // The size is the bitmap's own, whatever the rectangle says.
    layer->setRawBitmap(kept, QRect(1, 1, 3, 3));
    QCOMPARE(layer->bounds(), QRect(1, 1, 30, 20));
    // The last pixel still names its place, so the picture was put back whole and not scaled or
    // cut to 3 x 3.
    QCOMPARE(int(sampleAt(layer->rawBitmap(), 29, 19).red), 29);
}

void TestCameraRawLayer::shotInformationFromMetadata()
{
    FIBITMAP *bitmap = makeUniform(8, 8, 100);
    // The tags must be in place before the layer is made, because it reads them as it takes the
    // bitmap over. 28/10 gives aperture 2.8, and 1/250 gives 0.004 seconds.
    setRational(bitmap, "FNumber", 28, 10);
    setRational(bitmap, "FocalLength", 50, 1);
    setRational(bitmap, "ExposureTime", 1, 250);
    setShort(bitmap, "ISOSpeedRatings", 800);
    CameraRawLayer layer(nullptr, bitmap);
    QCOMPARE(layer.aperture(), 2.8f);
    QCOMPARE(layer.focalLength(), 50.0f);
    QCOMPARE(layer.shutterSpeed(), 0.004f);
    QCOMPARE(layer.iso(), 800.0f);

    // Each layer keeps the information of its own picture.
    CameraRawLayer other(nullptr, makeUniform(8, 8, 100));
    QCOMPARE(other.aperture(), 0.0f);
    QCOMPARE(other.iso(), 0.0f);
    QCOMPARE(layer.iso(), 800.0f);

    // A zero denominator says nothing.
    FIBITMAP *broken = makeUniform(2, 2, 1);
    // Dividing would give infinity; the aperture must stay at 0 as if the tag were absent.
    setRational(broken, "FNumber", 28, 0);
    CameraRawLayer brokenLayer(nullptr, broken);
    QCOMPARE(brokenLayer.aperture(), 0.0f);
}

void TestCameraRawLayer::rawFileDecodes()
{
    const QString path = testDataPath(QStringLiteral("raw/LG-H815_sample_1mp.dng"));
    BitmapHandle bitmap(FreeImage_Load(FIF_RAW, QFile::encodeName(path).constData(), RAW_DEFAULT));
    QVERIFY(bitmap);
    QCOMPARE(FreeImage_GetImageType(bitmap), FIT_RGB16);
    // release gives up the handle's ownership, since the project takes the bitmap over; without it
    // the bitmap would be freed twice.
    Project project(bitmap.release());
    QVERIFY(project.isValid());
    // value(0) gives null for an empty list where first() would assert, so a missing layer fails
    // the check below.
    auto *layer = qobject_cast<CameraRawLayer *>(project.layers.value(0));
    QVERIFY(layer);
    QCOMPARE(layer->bounds(), QRect(0, 0, 600, 338));
    // The values come from the file's metadata as fractions, so they are compared within a
    // tolerance.
    QVERIFY(qAbs(layer->aperture() - 1.8f) < 1e-4f);
    QVERIFY2(qAbs(layer->focalLength() - 4.42f) < 1e-4f, qPrintable(QString::number(layer->focalLength())));
    QVERIFY(qAbs(layer->shutterSpeed() - 0.0005f) < 1e-7f);
    QCOMPARE(layer->iso(), 50.0f);
    QVERIFY(layer->layerThumbnail());
    QCOMPARE(layer->layerThumbnail()->image().width(), 160);
}

void TestCameraRawLayer::percentile()
{
    int bins[64] = {};
    // With all samples in bin 10, the fraction f falls f of the way through that bin, at (10 + f)
    // / 64. The median is 10.5 / 64, about 0.164.
    bins[10] = 1000;
    for (float f : {0.02f, 0.1f, 0.5f, 0.9f, 1.0f})
        QVERIFY(qAbs(histogramPercentile64(bins, f) - (f + 10.0f) / 64.0f) < 1e-6f);
    const int empty[64] = {};
    // With no samples, or a fraction above 1, the sum never reaches its target and the result is
    // the top of the range.
    QCOMPARE(histogramPercentile64(empty, 0.5f), 1.0f);
    QCOMPARE(histogramPercentile64(bins, 2.0f), 1.0f);
    // The empty bins before it are skipped, so a fraction of 0 gives the lower edge of bin 10 and
    // not 0.
    QCOMPARE(histogramPercentile64(bins, 0.0f), 10.0f / 64.0f);
}

void TestCameraRawLayer::autoExposureValues_data()
{
    QTest::addColumn<QList<int>>("filled"); // bins holding an equal share
    QTest::addColumn<float>("exposure");
    QTest::addColumn<float>("recovery");
    QTest::addColumn<float>("fillLight");
    QTest::addColumn<float>("blackLevel");

    // Percentiles P(0.1) and P(0.9) averaging 0.25, 0.0625 and about 1.
    QTest::newRow("middle at 0.25") << QList<int>{15, 16} << 0.0f << 0.0f << 0.0f << 0.18f;
    // P(0.1) is 3.2 / 64 and P(0.9) is 4.8 / 64, so the middle m is 0.0625. The exposure is
    // log2((0.75 * (0.25 - m) + m) / m) = log2(3.25), about 1.70. Recovery is a tenth of that and
    // fill light a twentieth. The black level, from sqrt(10 * P(0.02)), would be about 0.69 and
    // stops at 0.18.
    QTest::newRow("middle at 0.0625") << QList<int>{3, 4} << std::log2(3.25f) << 0.17f
                                      << 0.05f * std::log2(3.25f) << 0.18f;
    // The middle is 63.5 / 64, above 0.25, so the exposure is negative and recovery is 0. The fill
    // light is then 0.03 times the size of the exposure: 0.03 * 1.188 is 0.0356.
    QTest::newRow("white") << QList<int>{63} << -1.188f << 0.0f << 0.0356f << 0.18f;
    // The middle is 0.5 / 64, which would give log2(24.25), about 4.6; exposure stops at 4 and
    // recovery at 0.35. P(0.02) is 0.02 / 64, so the black level is about 0.056, below its limit.
    QTest::newRow("black") << QList<int>{0} << 4.0f << 0.35f << 0.2f << std::sqrt(10.0f * 0.02f / 64.0f);
}

void TestCameraRawLayer::autoExposureValues()
{
    QFETCH(QList<int>, filled);
    QFETCH(float, exposure);
    QFETCH(float, recovery);
    QFETCH(float, fillLight);
    QFETCH(float, blackLevel);
    int bins[64] = {};
    for (int bin : filled)
        bins[bin] = 5000;
    const AutoExposureSettings s = autoExposureFromHistogram(bins);
    QVERIFY2(qAbs(s.exposure - exposure) < 1e-3f, qPrintable(QString::number(s.exposure)));
    QVERIFY2(qAbs(s.recovery - recovery) < 1e-3f, qPrintable(QString::number(s.recovery)));
    QVERIFY2(qAbs(s.fillLight - fillLight) < 1e-3f, qPrintable(QString::number(s.fillLight)));
    QVERIFY2(qAbs(s.blackLevel - blackLevel) < 1e-3f, qPrintable(QString::number(s.blackLevel)));
}

void TestCameraRawLayer::autoExposeIsOneUndoStep()
{
    RecordingWindow window;
    appWindow = &window;
    // Mid-bin 3 in every sample of the central half.
    CameraRawLayer layer(nullptr, makeUniform(512, 256, WORD(3.5 * 1024)));
    // Set away from zero so that the reset by autoExpose can be seen.
    layer.setTemperatureAdjust(0.4f);
    layer.autoExpose();
    // Cleared before the checks, because a failing check returns at once and would leave the
    // global pointing at a destroyed window.
    appWindow = nullptr;

    // Everything lies between one start and one end, so a single undo takes back the whole
    // adjustment.
    QCOMPARE(window.calls, (QStringList{"start Auto Expose", "set exposure", "set blackLevel", "set recovery",
                                        "set fillLight", "set temperatureAdjust", "end"}));
    // A bin spans 1024 of the 65536 values, so the samples, 3584, fall in bin 3. The percentiles
    // are 3.1 / 64 and 3.9 / 64, with their middle at 3.5 / 64; the exposure comes to about 1.88.
    const float middle = 3.5f / 64.0f;
    const float exposure = std::log2((0.75f * (0.25f - middle) + middle) / middle);
    QVERIFY(qAbs(window.values.value("exposure").toFloat() - exposure) < 1e-4f);
    // The properties are floats, so the undo value must be a float too and not a double.
    QCOMPARE(window.values.value("exposure").typeId(), QMetaType::Float);
    QVERIFY(qAbs(layer.recovery() - 0.1f * exposure) < 1e-4f);
    QVERIFY(qAbs(layer.fillLight() - 0.05f * exposure) < 1e-4f);
    QCOMPARE(layer.temperatureAdjust(), 0.0f);

    // A layer without pixels has nothing to measure.
    CameraRawLayer empty(nullptr, nullptr);
    appWindow = &window;
    window.calls.clear();
    empty.autoExpose();
    appWindow = nullptr;
    // Not even an empty command may be started, or the user would get an undo step that does
    // nothing.
    QVERIFY(window.calls.isEmpty());
}

QTEST_MAIN(TestCameraRawLayer)

} // namespace tst_camerarawlayer

#include "tst_camerarawlayer.moc"
