/*
 * Checks what compositing passes write, which tiles they clean and which signals they send, on
 * projects whose two render threads are stopped so that passes run inside the test's own calls.
 * setView renders what is dirty in view, markDirty queues tiles, composite(true) runs the
 * interactive pass and composite(false) the quality pass, and compositeSurface returns the
 * flattened image without previews. Tests then look at the pixels in the levels, at tileStates and
 * at signal counts. A second group renders a fixed stack of layers from hashed pixels and compares
 * checksums with a stored table.
 */
#include "BitmapLayer.h"
#include "BlendOp.h"
#include "Dab.h"
#include "Filter.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "TestCommands.h"
#include "Tool.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <memory>

namespace tst_compositor {

namespace {

// A tool with pending work: its preview paints the block a flat colour, and
// it can mark a tile dirty from inside a block, as a tool reacting to input
// during a pass would.
class PreviewTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Preview"); }
    bool hasPreview() override { return preview; }
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *, const Paint16Surface *,
                                       const ImageSurfaceBase *, const StepRect &r) override
    {
        dst->fillRect(0xffff0000u, r);
        // exchange clears the flag as it reads it, so just one block marks the tile, even if
        // several blocks get here at the same time. Without that, each block of later passes would
        // dirty tile 0 again.
        if (markDuringPass.exchange(false))
            project->markDirty(QRect(0, 0, 1, 1), true);
        return dst;
    }
    bool preview = true;
    std::atomic<bool> markDuringPass{false};
};

// Inverts colour at every sampled pixel of the tile.
class InvertFilter : public PointFilter
{
public:
    InvertFilter() : PointFilter(QStringLiteral("Invert")) {}
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        // The tile's corners are inclusive, and only every step-th pixel is visited, as the pass
        // samples no others. The XOR leaves the alpha byte alone: 0xff102030 becomes 0xffefdfcf.
        const StepRect &t = job->tile;
        for (int y = t.y0; y <= t.y1; y += t.step)
            for (int x = t.x0; x <= t.x1; x += t.step)
                *dst->pixelPtr(x, y) = src->pixelAt(x, y) ^ 0x00ffffffu;
    }
};

// An active project whose passes run only where the test runs them.
struct Fixture
{
    Fixture(int w, int h, unsigned int colour = 0xff204060u) : p(w, h)
    {
        // Both threads stop before the project has a layer or becomes active, so no background
        // pass can clean a tile or emit a signal that a test is counting. The command thread is
        // left running, and strokes can still be queued.
        p.interactiveThread.stop();
        p.qualityThread.stop();
        layer = new BitmapLayer(&p, w, h);
        layer->surface()->fill(colour);
        p.insertLayer(layer, nullptr);
        p.setIsActive(true);
    }
    // Puts the whole image in view, which renders each dirty tile at the step the zoom asks for
    // before returning. At zoom 1 that leaves the dirty set empty.
    void cleanAll(float zoom = 1.0f) { p.setView(QRect(0, 0, p.width, p.height), QPointF(), zoom); }
    QList<int> dirty()
    {
        // The set is copied under its mutex and then sorted, so that tests can compare it with a
        // plain list whatever order the container yields.
        QMutexLocker locker(&p.dirtyMutex);
        QList<int> out = p.dirtyTiles.values();
        std::sort(out.begin(), out.end());
        return out;
    }

    Project p;
    BitmapLayer *layer;
};

// Seeded pixels: x, y and a seed hashed into colour and alpha. Layers other
// than an opaque one mix empty, translucent and opaque pixels.
unsigned int scenePixel(int x, int y, int seed, bool opaque)
{
    // Unsigned arithmetic wraps, so negative coordinates are fine. The seed only shifts the row:
    // seed 1 at row 0 hashes like seed 0 at row 131. Changing any constant here changes the pixels
    // and with them all the stored checksums.
    unsigned int h = unsigned(x) * 2654435761u ^ unsigned(y + 131 * seed) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    if (opaque)
        return 0xff000000u | (h & 0xffffffu);
    // The top hash byte becomes alpha with both ends widened: 0 to 47 give 0, 209 to 255 give 255,
    // and 48 to 208 stay as they are. Pixels with alpha 0 keep their colour bits, so a blend that
    // lets the colour of an empty pixel through changes the checksum.
    const unsigned int a = h >> 24;
    const unsigned int alpha = a < 48 ? 0u : (a > 208 ? 255u : a);
    return (alpha << 24) | (h & 0xffffffu);
}

void fillScene(ImageSurfaceBase *s, int seed, bool opaque)
{
    // Walks the surface's own bounds, and QRect's bottom() and right() are the last row and column
    // inside it, hence <=.
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) = scenePixel(x, y, seed, opaque);
}

// FNV-1a over a surface's pixels.
quint64 checksum(const ImageSurfaceBase *s)
{
    // Each step folds in a whole 32-bit pixel, not a byte, so the sums differ from those of a
    // bytewise FNV-1a over the same memory.
    quint64 h = 1469598103934665603ull;
    const qsizetype n = qsizetype(s->width()) * s->height();
    for (qsizetype i = 0; i < n; ++i) {
        h ^= s->constPixels()[i];
        h *= 1099511628211ull;
    }
    // Shifts bind tighter than ^, so the width goes into the upper half and the height into the
    // lower. Equal pixels in a 2 by 8 and a 4 by 4 surface therefore give different sums.
    return h ^ quint64(s->width()) << 32 ^ quint64(s->height());
}

// What the bottom of a layer stack is made of; the layers above are the same
// in every scene: many modes, opacities, a mask, an offset layer, hidden and
// empty ones.
enum class Bottom { OpaqueNormal, TranslucentNormal, MaskedNormal, OffsetNormal, Multiply, Hidden };

// Builds the stack from the bottom up: each add() puts its layer above the ones before. The choice
// of Bottom changes the first layer and, for Hidden, the opacity of the second. Order, seeds,
// opacities and rectangles all feed the stored checksums.
struct LayerStack
{
    LayerStack(int w, int h, Bottom bottom) : p(w, h)
    {
        p.interactiveThread.stop();
        p.qualityThread.stop();
        auto add = [this, w, h](Layer::BlendMode mode, float opacity, int seed, bool opaque) {
            auto *layer = new BitmapLayer(&p, w, h);
            fillScene(layer->surface(), seed, opaque);
            layer->setBlendMode(mode);
            layer->setOpacity(opacity);
            p.insertLayer(layer, nullptr);
            return layer;
        };
        // Gives a layer a grey mask that covers only the given bounds; outside them the mask reads
        // as its default pixel. Multiplying one byte by 0x010101 copies it into all three
        // channels, so 0x80 becomes 0x808080. The mask is deselected afterwards, leaving the layer
        // itself as the selected part.
        auto maskFor = [](BitmapLayer *layer, const QRect &bounds, unsigned int outside) {
            auto *mask = new ImageSurfaceBase(bounds);
            for (int y = bounds.top(); y <= bounds.bottom(); ++y)
                for (int x = bounds.left(); x <= bounds.right(); ++x)
                    *mask->pixelPtr(x, y) = 0xff000000u | (scenePixel(x, y, 99, true) & 0xff) * 0x010101u;
            mask->setDefaultPixel(outside);
            layer->setMask(mask);
            layer->setIsMaskSelected(false);
        };
        // The translucent bottom has both an opacity of 0.6 and pixels of mixed alpha; the other
        // bottoms start from an opaque scene at full opacity.
        const bool translucent = bottom == Bottom::TranslucentNormal;
        BitmapLayer *first = add(bottom == Bottom::Multiply ? Layer::BlendMode_Multiply : Layer::BlendMode_Normal,
                                 translucent ? 0.6f : 1.0f, 1, !translucent);
        if (bottom == Bottom::MaskedNormal)
            maskFor(first, QRect(17, 9, w / 2, h - 30), 0xffffffffu);
        if (bottom == Bottom::OffsetNormal) {
            // The origin (23, 11) is off the 64-pixel tile grid, so tiles at the upper left
            // straddle the layer's edge and take part of their pixels from the translucent
            // default.
            first->surface()->setBounds(QRect(23, 11, w - 60, h - 40));
            first->surface()->setDefaultPixel(0x80336699u);
        }
        if (bottom == Bottom::Hidden)
            first->setIsVisible(false);
        // At opacity 0 this layer must leave no trace, although its pixels are opaque. With the
        // first layer hidden it gets opacity 1 and becomes the lowest one drawn.
        add(Layer::BlendMode_Normal, 1.0f, 2, true)->setOpacity(bottom == Bottom::Hidden ? 1.0f : 0.0f);
        add(Layer::BlendMode_Multiply, 0.8f, 3, false);
        maskFor(add(Layer::BlendMode_Screen, 0.5f, 4, false), QRect(40, 20, w - 80, h / 2), 0xff000000u);
        add(Layer::BlendMode_SoftLight, 0.7f, 5, false);
        BitmapLayer *offset = add(Layer::BlendMode_ColourDodge, 0.9f, 6, false);
        // Starts seven rows above the image and a third of the way across, so blending has to
        // handle a negative origin as well as uncovered areas on the left, on the right and below.
        offset->surface()->setBounds(QRect(w / 3, -7, w / 2, h / 2));
        add(Layer::BlendMode_Difference, 1.0f, 7, false)->setIsVisible(false);
        add(Layer::BlendMode_Luminance, 0.45f, 8, false);
        add(Layer::BlendMode_Normal, 0.35f, 9, false);
        add(Layer::BlendMode_Colour, 1.0f, 10, false);
        p.setIsActive(true);
    }
    Project p;
};

// The stack's checksums per bottom, at steps 1, 2, 4 and 8, for the thumbnail
// and for the flat composite. Over nothing every mode gives the upper pixel
// alone, so a Multiply bottom gives what an opaque Normal one does.
const quint64 stackChecksums[6][6] = {
    {0x509bcad30fb48e94ull, 0x53296c507cf6da4aull, 0x657624f12930aad5ull, 0xe210516418478dacull, 0xdf781e5493ac7da9ull,
     0x509bcad30fb48e94ull}, // opaque
    {0x44748ad2ae9afc5aull, 0xafda6b53cde88192ull, 0xd7ea86f08b7c0637ull, 0x6965d4bec13fad74ull, 0xbc6b43ad7a7127feull,
     0x44748ad2ae9afc5aull}, // translucent
    {0x75533ee618a141d3ull, 0x95571dfe01efe41ull, 0xbfdd5d04844eabcdull, 0x45b8dfeb6f185f51ull, 0x7243b81c87f8edf6ull,
     0x75533ee618a141d3ull}, // masked
    {0xf96c356bfa196cc7ull, 0x592997690a1ba29full, 0xbfa2dda5fff32d1ull, 0xbf22e98f0eb2713full, 0xc9e0a366ddbff056ull,
     0xf96c356bfa196cc7ull}, // offset
    {0x509bcad30fb48e94ull, 0x53296c507cf6da4aull, 0x657624f12930aad5ull, 0xe210516418478dacull, 0xdf781e5493ac7da9ull,
     0x509bcad30fb48e94ull}, // multiply
    {0x5d67b073362f297full, 0x915ee3db49a2d9daull, 0xfee9f56dd2bc79e8ull, 0x596b7e65d7e8f4ceull, 0x4c967b7fd918a66bull,
     0x5d67b073362f297full}, // hidden
};
// Positions match the columns of the table above: positive values are view steps, 0 selects the
// thumbnail and -1 the flat composite of an inactive project. The first and last columns hold
// equal sums, since a full-size pass and a flat composite must agree to the pixel.
const int stackSteps[6] = {1, 2, 4, 8, 0, -1};

} // namespace

class TestCompositor : public QObject
{
    Q_OBJECT
private slots:
    void onePixelChangeRendersOneTile()
    {
        Fixture f(200, 100);
        f.cleanAll();
        QVERIFY(f.dirty().isEmpty());
        // Tiles are 64 pixels square and numbered row by row. Column 70 / 64 = 1 in row 0 gives
        // tile 1, whose rectangle starts at x = 64; the signal has to carry exactly that area.
        f.p.markDirty(QRect(70, 10, 1, 1), true);
        QCOMPARE(f.dirty(), QList<int>{1});
        QSignalSpy redraw(&f.p, &Project::redrawRequired);
        f.p.composite(true);
        QCOMPARE(redraw.count(), 1);
        QCOMPARE(redraw.first().first().toRectF(), QRectF(64, 0, 64, 64));
        QCOMPARE(f.p.tileStates[1].dirty, false);
        QCOMPARE(f.p.tileStates[1].step, 1);
    }

    void viewStep_data()
    {
        // The step is the largest power of two not above 1 / zoom: 0.3 gives 3.33 and so 2, 0.24
        // gives 4.17 and so 4. Zooms of zero or below, and those whose inverse does not fit an
        // int, fall back to 1. At 0.01 the inverse would allow 64, but an image of this size stops
        // at 16.
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("step");
        QTest::newRow("2") << 2.0f << 1;
        QTest::newRow("1") << 1.0f << 1;
        QTest::newRow("0.5") << 0.5f << 2;
        QTest::newRow("0.3") << 0.3f << 2;
        QTest::newRow("0.24") << 0.24f << 4;
        QTest::newRow("0") << 0.0f << 1;
        QTest::newRow("negative") << -1.0f << 1;
        QTest::newRow("inverse beyond int") << 1e-12f << 1;
        QTest::newRow("limited by levels") << 0.01f << 16;
    }
    void viewStep()
    {
        QFETCH(float, zoom);
        QFETCH(int, step);
        Fixture f(1000, 800);
        f.cleanAll(zoom);
        QCOMPARE(f.p.viewStep, step);
        // Steps are powers of two, so log2 gives a whole number; the result is capped at the last
        // level there is.
        QCOMPARE(f.p.levelIndex(step), std::min(int(std::log2(step)), int(f.p.levels.size()) - 1));
    }

    void zoomedOutPassRendersIntoItsLevel()
    {
        Fixture f(1000, 800);
        QSignalSpy redraw(&f.p, &Project::redrawRequired);
        f.cleanAll(0.5f);
        // Level 1 of a 1000 by 800 image is 500 by 400, so this is its last pixel. The redraw
        // rectangles below are in image coordinates and must start on even values, or they would
        // cut through a pixel of the half-size level.
        QCOMPARE(f.p.levels[1]->pixelAt(499, 399), 0xff204060u);
        QCOMPARE(f.p.levels[0]->pixelAt(10, 10), 0u); // level 0 not touched
        QVERIFY(redraw.count() > 0);
        for (const QList<QVariant> &args : redraw) {
            const QRectF r = args.first().toRectF();
            QCOMPARE(int(r.x()) % 2, 0);
            QCOMPARE(int(r.y()) % 2, 0);
        }
    }

    // A pass that computes a filter's preview inside its blocks cuts them 256
    // pixels of the level wide and 256 image rows high (less at the image's
    // edge): a filter tile reads around itself, and a long short block reads
    // far more around than it writes.
    void filterPreviewBlocksAreNoStrips_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::newRow("step 1") << 1.0f;
        QTest::newRow("step 4") << 0.25f;
    }

    void filterPreviewBlocksAreNoStrips()
    {
        QFETCH(float, zoom);
        Fixture f(2100, 1100);
        // Cleans the whole view first, so the blocks counted below come from switching the filter
        // on.
        f.cleanAll(zoom);
        InvertFilter filter;
        f.p.setActiveFilter(&filter);
        QSignalSpy redraw(&f.p, &Project::redrawRequired);
        f.p.composite(true);
        // The filter is a local declared after the fixture and is destroyed before it, so the
        // project has to let go of it here.
        f.p.setActiveFilter(nullptr);
        const int wide = 256 * f.p.viewStep;
        const int high = 256;
        // Rounds up in both directions. At step 1 blocks are 256 wide, giving 9 * 5 = 45; at step
        // 4 they are 1024 wide, giving 3 * 5 = 15. The last column at step 1 starts at 2048 and is
        // 52 pixels wide.
        QCOMPARE(redraw.count(), ((2100 + wide - 1) / wide) * ((1100 + high - 1) / high));
        for (const QList<QVariant> &args : redraw) {
            const QRect r = args.first().toRectF().toRect();
            QCOMPARE(r.x() % wide, 0);
            QCOMPARE(r.y() % high, 0);
            QCOMPARE(r.width(), std::min(wide, 2100 - r.x()));
            QCOMPARE(r.height(), std::min(high, 1100 - r.y()));
        }
    }

    void tileOutsideViewWaitsForTheView()
    {
        Fixture f(256, 256);
        // A view of 63 by 63 pixels touches tile 0 alone.
        f.p.setView(QRect(0, 0, 63, 63), QPointF(), 1.0f);
        f.layer->surface()->fill(0xff000080u);
        f.p.markDirty(QRect(200, 200, 1, 1), true);
        f.p.composite(true);
        // Pixel (200, 200) lies in column 3 and row 3 of a grid four tiles wide, which makes index
        // 15.
        const int far = 3 * 4 + 3;
        QVERIFY(f.p.tileStates[size_t(far)].dirty);
        QCOMPARE(f.p.levels[0]->pixelAt(200, 200), 0u);
        // Moving the view over the tile is enough: setView renders it before returning, without
        // another composite call.
        f.p.setView(QRect(128, 128, 128, 128), QPointF(), 1.0f);
        QVERIFY(!f.p.tileStates[size_t(far)].dirty);
        QCOMPARE(f.p.levels[0]->pixelAt(200, 200), 0xff000080u);
    }

    void passWithNothingInViewCompletesNothing()
    {
        Fixture f(128, 128);
        f.cleanAll();
        QSignalSpy started(&f.p, &Project::compStarted);
        QSignalSpy completed(&f.p, &Project::compCompleted);
        QSignalSpy thumbs(&f.p, &Project::thumbChanged);
        // Even with the thumbnail flagged as stale, a pass that finds no dirty tile in view
        // announces its start and nothing more.
        f.p.thumbnailDirty = true;
        f.p.composite(true);
        QCOMPARE(started.count(), 1);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(thumbs.count(), 0);
    }

    void qualityPassAndTileStates()
    {
        Fixture f(256, 256);
        f.cleanAll(0.5f);
        f.layer->surface()->fill(0xff0000ffu);
        f.p.markDirty(QRect(0, 0, 256, 256), true);
        f.p.composite(false); // zoomed out: level 0 only, states untouched
        QCOMPARE(f.p.levels[0]->pixelAt(255, 255), 0xff0000ffu);
        // tileStates describe the level being viewed, here level 1. The quality pass has filled
        // level 0 only, so clearing the flags would leave old pixels on screen.
        QVERIFY(f.p.tileStates[0].dirty);
        QCOMPARE(f.p.hqCompPending.load(), 0);
        f.cleanAll(1.0f);
        f.p.markDirty(QRect(0, 0, 256, 256), true);
        f.p.composite(false);
        // At zoom 1 the quality pass writes the very level in view, so now it does clean the
        // tiles. Tile 5 is column 1, row 1.
        QCOMPARE(f.p.tileStates[5].dirty, false);
        QCOMPARE(f.p.tileStates[5].step, 1);
    }

    void requestDuringQualityPassSurvivesIt()
    {
        Fixture f(64, 64);
        f.cleanAll();
        f.p.scheduleHqComposite();
        f.p.markDirty(QRect(0, 0, 64, 64), true);
        // The request arrives while the pass runs (from a block).
        auto *tool = new PreviewTool;
        tool->preview = false;
        f.p.setTool(tool);
        // The slot runs inside composite(), as the pass announces its start. If the pass reset the
        // pending count when it finished, rather than taking what it found at the beginning, this
        // second request would be lost.
        QObject::connect(&f.p, &Project::compStarted, &f.p, [&f] { f.p.scheduleHqComposite(); });
        f.p.composite(false);
        QVERIFY(f.p.hqCompPending.load() > 0);
        f.p.setTool(nullptr);
        delete tool;
    }

    void compositeSurfaceIncludesTheLatestCommand()
    {
        Fixture f(128, 128, 0xffffffffu);
        f.cleanAll(0.5f);
        f.p.queueDab([] {
            auto *dab = new Dab;
            dab->colour = QColor(0, 0, 255);
            dab->x = 40;
            dab->y = 40;
            dab->size = 9;
            dab->hardness = 1;
            return dab;
        }());
        auto *stroke = new TestStrokeCommand(QRect(0, 0, 128, 128));
        QVERIFY(!Command::executeOn(stroke, &f.p));
        // Queuing the stroke starts the quality timer. No events are processed in this test, so
        // the timer cannot fire by itself, and finding it stopped at the end is the work of
        // compositeSurface.
        QVERIFY(f.p.hqCompTimer.isActive());
        // At zoom 0.5 only level 1 has been rendered, so this call has to commit the queued
        // stroke, bring level 0 up to date and return that level itself.
        ImageSurfaceBase *level0 = f.p.compositeSurface();
        QCOMPARE(level0, f.p.levels[0]);
        QCOMPARE(level0->pixelAt(40, 40), 0xff0000ffu);
        QVERIFY(!f.p.hqCompTimer.isActive());
    }

    void compositeSurfaceNeverShowsPreviews()
    {
        Fixture f(128, 128);
        PreviewTool tool;
        f.p.setTool(&tool);
        f.cleanAll();
        QCOMPARE(f.p.levels[0]->pixelAt(5, 5), 0xffff0000u); // the canvas shows the preview
        ImageSurfaceBase *flat = f.p.compositeSurface();
        // While a tool preview is showing, level 0 holds the preview's pixels, so the flat image
        // has to come from a separate surface.
        QVERIFY(flat != f.p.levels[0]);
        QCOMPARE(flat->pixelAt(5, 5), 0xff204060u);
        // A quality pass now leaves the preview's tiles and flags alone.
        f.p.thumbnailDirty = true;
        f.p.markDirty(QRect(0, 0, 128, 128), true);
        f.p.composite(false);
        QVERIFY(f.p.thumbnailDirty);
        // Had the pass cleared these flags, the canvas and thumbnail would count as current
        // although the pass did not draw the preview.
        QVERIFY(f.p.tileStates[0].dirty);
        f.p.setTool(nullptr);
    }

    void compositeSurfaceOfInactiveProject()
    {
        // Never activated and given no view, so nothing has been rendered beforehand; the call has
        // to composite the layers by itself, up to the last pixel (39, 29).
        Project p(40, 30);
        auto *layer = new BitmapLayer(&p, 40, 30);
        layer->surface()->fill(0xff112233u);
        p.insertLayer(layer, nullptr);
        ImageSurfaceBase *flat = p.compositeSurface();
        QCOMPARE(flat->size(), QSize(40, 30));
        QCOMPARE(flat->pixelAt(39, 29), 0xff112233u);
    }

    void tileMarkedDuringPassStaysDirty()
    {
        Fixture f(128, 128);
        PreviewTool tool;
        f.p.setTool(&tool);
        f.p.setView(QRect(0, 0, 128, 128), QPointF(), 1.0f);
        // Set only after setView has run its own pass, so the mark falls into the pass below. That
        // pass has already taken tile 0 as work and must not clear the newer mark when it
        // finishes; tile 1, marked only beforehand, ends up clean.
        tool.markDuringPass = true;
        f.p.markDirty(QRect(0, 0, 128, 128), true);
        f.p.composite(true);
        QVERIFY(f.p.tileStates[0].dirty);
        QCOMPARE(f.dirty(), QList<int>{0});
        QVERIFY(!f.p.tileStates[1].dirty);
        f.p.setTool(nullptr);
    }

    void maskPreviewShowsMaskWhileThumbnailShowsLayers()
    {
        Fixture f(64, 64);
        auto *mask = new ImageSurfaceBase(64, 64);
        mask->fill(0xff808080u);
        mask->setDefaultPixel(0xffffffffu);
        f.layer->setMask(mask);
        f.layer->setIsMaskSelected(true);
        f.p.setPreviewLayerMasks(true);
        // The flag makes the same pass render the thumbnail too, so one pass has to give the mask
        // to the canvas and the blended layers to the thumbnail.
        f.p.thumbnailDirty = true;
        f.cleanAll();
        QCOMPARE(f.p.levels[0]->pixelAt(3, 3), 0xff808080u);
        QVERIFY((f.p.thumbnailSurface->pixelAt(3, 3) & 0xffffff) != 0x808080u);
        QVERIFY(f.p.compositeSurface()->pixelAt(3, 3) != 0xff808080u);
    }

    void filterPreviewFollowsShowPreviewAndSelection()
    {
        Fixture f(64, 64, 0xff102030u);
        InvertFilter filter;
        f.p.setActiveFilter(&filter);
        filter.setShowPreview(false);
        f.cleanAll();
        f.p.composite(true);
        QCOMPARE(f.p.levels[0]->pixelAt(5, 5), 0xff102030u);
        filter.setShowPreview(true);
        f.p.composite(true);
        QCOMPARE(f.p.levels[0]->pixelAt(5, 5), 0xffefdfcfu);

        // Half-selected pixels show an even mix, unselected ones the layer.
        f.p.selection->mask()->fill(0xff000000u);
        // The left half, columns 0 to 31, is selected at 0x80 and the rest not at all. Since the
        // mask is written directly, its bounds have to be recomputed before filterRect can be
        // copied from them.
        f.p.selection->mask()->fillRect(0xff808080u, StepRect(0, 0, 31, 63));
        f.p.selection->updateBounds();
        f.p.filterRect = f.p.selection->bounds();
        f.p.filterParamChanged();
        f.p.composite(true);
        QCOMPARE(f.p.levels[0]->pixelAt(50, 5), 0xff102030u);
        const unsigned int mixed = f.p.levels[0]->pixelAt(5, 5);
        // Red is 0x10 in the layer and 0xef inverted, so an even mix lies at about 0x80; the
        // tolerance of one allows for rounding.
        QVERIFY(qAbs(int((mixed >> 16) & 0xff) - 0x80) <= 1);
        f.p.setActiveFilter(nullptr);
    }

    void overlappingDabsAcrossQuadrantsMatchWholeDab()
    {
        Fixture f(64, 64);
        auto make = [](float x, float y, QColor c) {
            auto *dab = new Dab;
            dab->colour = c;
            dab->x = x;
            dab->y = y;
            dab->size = 20;
            dab->hardness = 0.5f;
            return dab;
        };
        Paint16Surface reference(64, 64);
        // Both dabs are translucent and overlap, so the order in which they are blended shows in
        // the result. They spread across the middle of the 64-pixel surface, where painting in
        // separate parts would leave a seam if the parts disagreed.
        const QList<Dab *> dabs = {make(30, 30, QColor(255, 0, 0, 200)), make(34, 32, QColor(0, 0, 255, 120))};
        // The reference is rendered before the dabs are queued, because queueDab takes the
        // pointers and paintPendingDabs may use them up.
        for (Dab *d : dabs)
            reference.renderDab(*d, StepRect(0, 0, 63, 63), reference.lowPlane());
        for (Dab *d : dabs)
            f.p.queueDab(d);
        f.p.paintPendingDabs();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                QCOMPARE(f.p.strokeBuffer->pixelAt(x, y), reference.pixelAt(x, y));
                QCOMPARE(f.p.strokeBuffer->lowPlane()->pixelAt(x, y), reference.lowPlane()->pixelAt(x, y));
            }
    }

    void singleColumnBatchPaints()
    {
        Fixture f(64, 64);
        auto *dab = new Dab;
        dab->colour = QColor(0, 255, 0);
        // Bounds one pixel wide give equal left and right edges once corners are inclusive, and
        // that must not be taken for an empty area.
        dab->bounds = QRect(10, 5, 1, 20);
        dab->x = 10.5f;
        dab->y = 15;
        dab->size = 1.5f;
        dab->hardness = 1;
        f.p.queueDab(dab);
        f.p.paintPendingDabs();
        QVERIFY(f.p.strokeBuffer->pixelAt(10, 15) >> 24);
    }

    // Every level of a stack of many modes, and the thumbnail and the flat
    // composite, give exactly the pixels they always have.
    void stackComposites_data()
    {
        // Makes 36 rows, one for each bottom and output. The bottom is passed as an int and cast
        // back, so names, table rows and the Bottom enumerators have to stay in the same order.
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("step");
        QTest::addColumn<quint64>("expected");
        const char *names[] = {"opaque", "translucent", "masked", "offset", "multiply", "hidden"};
        for (int b = 0; b < 6; ++b)
            for (int i = 0; i < 6; ++i)
                QTest::addRow("%s step %d", names[b], stackSteps[i]) << b << stackSteps[i] << stackChecksums[b][i];
    }
    void stackComposites()
    {
        QFETCH(int, bottom);
        QFETCH(int, step);
        QFETCH(quint64, expected);
        // Neither side is a multiple of 64: 1037 leaves 13 columns and 611 leaves 35 rows, so the
        // tiles at the right and bottom edges are partial at each step.
        LayerStack stack(1037, 611, Bottom(bottom));
        Project &p = stack.p;
        quint64 sum = 0;
        if (step > 0) {
            p.setView(QRect(0, 0, p.width, p.height), QPointF(), 1.0f / float(step));
            // Confirms the step before summing, so that a wrong view step is reported as such and
            // not as a checksum mismatch.
            QCOMPARE(p.viewStep, step);
            sum = checksum(p.levels[p.levelIndex(step)]);
        } else if (step == 0) {
            // The thumbnail renders at a step that is not a power of two.
            p.thumbnailDirty = true;
            p.setView(QRect(0, 0, p.width, p.height), QPointF(), 1.0f);
            sum = checksum(p.thumbnailSurface);
        } else {
            // An inactive project composites its layers flat.
            p.setIsActive(false);
            sum = checksum(p.compositeSurface());
        }
        QCOMPARE(sum, expected);
    }

    // The lowest layer drawn, in any mode and at any opacity, gives what its
    // operator gives over an empty pixel.
    void lowestLayerOfEachMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("opacity");
        for (int mode = 0; mode < 20; ++mode)
            for (float opacity : {1.0f, 0.55f})
                QTest::addRow("mode %d opacity %g", mode, double(opacity)) << mode << opacity;
    }
    void lowestLayerOfEachMode()
    {
        QFETCH(int, mode);
        QFETCH(float, opacity);
        Project p(67, 45);
        p.interactiveThread.stop();
        p.qualityThread.stop();
        auto *layer = new BitmapLayer(&p, 67, 45);
        // The mode doubles as the seed, so each mode gets its own pixels, with empty, translucent
        // and opaque ones among them.
        fillScene(layer->surface(), mode, false);
        layer->setBlendMode(Layer::BlendMode(mode));
        layer->setOpacity(opacity);
        p.insertLayer(layer, nullptr);
        p.setIsActive(true);
        p.setView(QRect(0, 0, 67, 45), QPointF(), 1.0f);
        std::unique_ptr<BlendOp> op(createBlendOp(mode));
        // Compares with the operator itself, blending over a lower pixel of 0. The image is 67
        // wide, so its last three columns fall into a second tile.
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 67; ++x)
                QCOMPARE(p.levels[0]->pixelAt(x, y), op->blendPixel(0, layer->surface()->pixelAt(x, y), opacity));
    }

    void sampleColour()
    {
        Fixture f(64, 64, 0xff336699u);
        const float at[2] = {10.0f, 10.0f};
        QCOMPARE(f.p.sampleColour(at, 0.0f, false), QColor::fromRgba(0xff336699u));
        f.layer->surface()->fill(0);
        const QColor none = f.p.sampleColour(at, 4.0f, false);
        // An empty layer gives a fully transparent colour, whereas having no selected layer, as
        // below, gives the user's current colour.
        QCOMPARE(none, QColor(0, 0, 0, 0));
        f.p.setSelectedLayer(nullptr);
        QCOMPARE(f.p.sampleColour(at, 4.0f, false), f.p.userColour());
    }
};

QTEST_MAIN(TestCompositor)

} // namespace tst_compositor

#include "tst_compositor.moc"
