#include "BitmapLayer.h"
#include "Dab.h"
#include "Filter.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "TestCommands.h"
#include "Tool.h"

#include <QSignalSpy>
#include <QTest>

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
        p.interactiveThread.stop();
        p.qualityThread.stop();
        layer = new BitmapLayer(&p, w, h);
        layer->surface()->fill(colour);
        p.insertLayer(layer, nullptr);
        p.setIsActive(true);
    }
    void cleanAll(float zoom = 1.0f) { p.setView(QRect(0, 0, p.width, p.height), QPointF(), zoom); }
    QList<int> dirty()
    {
        QMutexLocker locker(&p.dirtyMutex);
        QList<int> out = p.dirtyTiles.values();
        std::sort(out.begin(), out.end());
        return out;
    }

    Project p;
    BitmapLayer *layer;
};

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
        QCOMPARE(f.p.levelIndex(step), std::min(int(std::log2(step)), int(f.p.levels.size()) - 1));
    }

    void zoomedOutPassRendersIntoItsLevel()
    {
        Fixture f(1000, 800);
        QSignalSpy redraw(&f.p, &Project::redrawRequired);
        f.cleanAll(0.5f);
        QCOMPARE(f.p.levels[1]->pixelAt(499, 399), 0xff204060u);
        QCOMPARE(f.p.levels[0]->pixelAt(10, 10), 0u); // level 0 not touched
        QVERIFY(redraw.count() > 0);
        for (const QList<QVariant> &args : redraw) {
            const QRectF r = args.first().toRectF();
            QCOMPARE(int(r.x()) % 2, 0);
            QCOMPARE(int(r.y()) % 2, 0);
        }
    }

    void tileOutsideViewWaitsForTheView()
    {
        Fixture f(256, 256);
        f.p.setView(QRect(0, 0, 63, 63), QPointF(), 1.0f);
        f.layer->surface()->fill(0xff000080u);
        f.p.markDirty(QRect(200, 200, 1, 1), true);
        f.p.composite(true);
        const int far = 3 * 4 + 3;
        QVERIFY(f.p.tileStates[size_t(far)].dirty);
        QCOMPARE(f.p.levels[0]->pixelAt(200, 200), 0u);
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
        QVERIFY(f.p.tileStates[0].dirty);
        QCOMPARE(f.p.hqCompPending.load(), 0);
        f.cleanAll(1.0f);
        f.p.markDirty(QRect(0, 0, 256, 256), true);
        f.p.composite(false);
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
        QVERIFY(f.p.hqCompTimer.isActive());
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
        QVERIFY(flat != f.p.levels[0]);
        QCOMPARE(flat->pixelAt(5, 5), 0xff204060u);
        // A quality pass now leaves the preview's tiles and flags alone.
        f.p.thumbnailDirty = true;
        f.p.markDirty(QRect(0, 0, 128, 128), true);
        f.p.composite(false);
        QVERIFY(f.p.thumbnailDirty);
        QVERIFY(f.p.tileStates[0].dirty);
        f.p.setTool(nullptr);
    }

    void compositeSurfaceOfInactiveProject()
    {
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
        f.p.selection->mask()->fillRect(0xff808080u, StepRect(0, 0, 31, 63));
        f.p.selection->updateBounds();
        f.p.filterRect = f.p.selection->bounds();
        f.p.filterParamChanged();
        f.p.composite(true);
        QCOMPARE(f.p.levels[0]->pixelAt(50, 5), 0xff102030u);
        const unsigned int mixed = f.p.levels[0]->pixelAt(5, 5);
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
        const QList<Dab *> dabs = {make(30, 30, QColor(255, 0, 0, 200)), make(34, 32, QColor(0, 0, 255, 120))};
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
        dab->bounds = QRect(10, 5, 1, 20);
        dab->x = 10.5f;
        dab->y = 15;
        dab->size = 1.5f;
        dab->hardness = 1;
        f.p.queueDab(dab);
        f.p.paintPendingDabs();
        QVERIFY(f.p.strokeBuffer->pixelAt(10, 15) >> 24);
    }

    void sampleColour()
    {
        Fixture f(64, 64, 0xff336699u);
        const float at[2] = {10.0f, 10.0f};
        QCOMPARE(f.p.sampleColour(at, 0.0f, false), QColor::fromRgba(0xff336699u));
        f.layer->surface()->fill(0);
        const QColor none = f.p.sampleColour(at, 4.0f, false);
        QCOMPARE(none, QColor(0, 0, 0, 0));
        f.p.setSelectedLayer(nullptr);
        QCOMPARE(f.p.sampleColour(at, 4.0f, false), f.p.userColour());
    }
};

QTEST_MAIN(TestCompositor)
#include "tst_compositor.moc"
