/*
 * Checks how layers are named, copied, moved, masked, resized, rotated and composited, partly
 * through a small filter registered for these tests. Most tests build a Project with one or two
 * layers, change a layer directly and read pixels, origins or signal counts back. The compositing
 * tests pass a destination surface and an inclusive StepRect and compare single pixels with
 * hand-computed colours. Two tests also touch the project mutex: a blend mode change must wait for
 * it, and compositing by hand must hold it once layers are in an active project. The filter has to
 * be registered before a test can create it by name.
 */
#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "BlockedThreads.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "GroupLayer.h"
#include "ImageSurface.h"
#include "LayerThumbnail.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "TsanAnnotations.h"
#include "VectorLayer.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

// Filters are saved and registered under their class names: this one's
// stays outside this test's namespace.

// Inverts the colour channels: small enough to check by eye.
class InvertTestFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(int amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    InvertTestFilter() : PointFilter(QStringLiteral("Invert Test")) {}
    int amount() const { return m_amount; }
    // Setting the current value again is silent. A real change raises both the property's own
    // signal and parameterChanged.
    void setAmount(int a)
    {
        if (a == m_amount)
            return;
        m_amount = a;
        emit amountChanged();
        emit parameterChanged();
    }
    // Both ends of the tile are inclusive, and with a step above 1 only every step-th pixel in
    // each direction is written. The XOR flips the three colour bytes and keeps alpha, so
    // 0xff102030 becomes 0xffefdfcf.
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        const StepRect &t = job->tile;
        for (int y = t.y0; y <= t.y1; y += t.step)
            for (int x = t.x0; x <= t.x1; x += t.step)
                *dst->pixelPtr(x, y) = src->pixelAt(x, y) ^ 0x00ffffffu;
    }
signals:
    void amountChanged();

private:
    // The pixels do not depend on it. The duplicate test sets it to 7, away from this default, so
    // that a copy which merely kept the default would show.
    int m_amount = 3;
};

namespace tst_layers {

class TestLayers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before the test functions, so createFilter can find the class by its name
    // in all of them.
    void initTestCase()
    {
        registerFilterClass(QStringLiteral("InvertTestFilter"), [] { return static_cast<Filter *>(new InvertTestFilter); });
    }

    void newLayersAreNamedByCount()
    {
        Project p(10, 10);
        for (int i = 0; i < 3; ++i)
            p.insertLayer(new BitmapLayer(&p, 10, 10), nullptr);
        // The name takes the number of layers already in the project, and this layer is not
        // inserted: with three present it is "Layer 3". Each insert with a null second argument
        // goes on top, which leaves "Layer 0" last in the list.
        BitmapLayer fourth(&p, 10, 10);
        QCOMPARE(fourth.name(), QStringLiteral("Layer 3"));
        QCOMPARE(p.layers.last()->name(), QStringLiteral("Layer 0"));
    }

    void duplicatesAppendCopy()
    {
        Project p(8, 8);
        auto *layer = new BitmapLayer(&p, 8, 8);
        layer->setName(QStringLiteral("Background"));
        layer->surface()->fill(0xff123456);
        layer->setOpacity(0.5f);
        layer->setBlendMode(Layer::BlendMode_Screen);
        p.insertLayer(layer, nullptr);

        // A duplicate is not put into the project, so the test owns it and has to free it. Copying
        // the copy shows that the suffix is added again and that opacity, blend mode and pixels
        // survive two generations.
        std::unique_ptr<Layer> copy(layer->duplicate());
        std::unique_ptr<Layer> copy2(copy->duplicate());
        QCOMPARE(copy->name(), QStringLiteral("Background(Copy)"));
        QCOMPARE(copy2->name(), QStringLiteral("Background(Copy)(Copy)"));
        QCOMPARE(copy2->opacity(), 0.5f);
        QCOMPARE(copy2->blendMode(), Layer::BlendMode_Screen);
        QCOMPARE(copy2->bitmapSurface()->pixelAt(7, 7), 0xff123456u);

        VectorLayer vector(&p);
        GroupLayer group(&p);
        // These two layer types give null instead of a copy, so a caller of duplicate() has to
        // check the result.
        QVERIFY(!vector.duplicate());
        QVERIFY(!group.duplicate());
    }

    void translate_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("maskSelected");
        QTest::addColumn<QPoint>("surfaceOrigin");
        QTest::addColumn<QPoint>("maskOrigin");
        QTest::addColumn<bool>("returnsMask");
        const QPoint moved(10, -5);
        // When linked, both surfaces move but only one can be returned, and the mask is the one
        // expected. When unlinked, only the selected surface moves and is returned, and the other
        // keeps its origin.
        QTest::newRow("linked moves both") << true << true << moved << moved << true;
        QTest::newRow("unlinked, mask selected") << false << true << QPoint(0, 0) << moved << true;
        QTest::newRow("unlinked, pixels selected") << false << false << moved << QPoint(0, 0) << false;
    }
    void translate()
    {
        QFETCH(bool, linked);
        QFETCH(bool, maskSelected);
        QFETCH(QPoint, surfaceOrigin);
        QFETCH(QPoint, maskOrigin);
        QFETCH(bool, returnsMask);
        Project p(20, 20);
        BitmapLayer layer(&p, 20, 20);
        auto *mask = new ImageSurfaceBase(20, 20);
        layer.setMask(mask);
        // Attaching a mask to a fresh layer also selects it, so the rows that want the pixels
        // selected must deselect it afterwards.
        QVERIFY(layer.isMaskSelected());
        layer.setIsMaskLinked(linked);
        layer.setIsMaskSelected(maskSelected);
        ImageSurfaceBase *moved = layer.translate(QPoint(10, -5));
        QCOMPARE(layer.surface()->origin(), surfaceOrigin);
        QCOMPARE(mask->origin(), maskOrigin);
        QCOMPARE(moved, returnsMask ? mask : layer.surface());
    }

    void maskFlags()
    {
        Project p(4, 4);
        BitmapLayer layer(&p, 4, 4);
        QSignalSpy selected(&layer, &Layer::isMaskSelectedChanged);
        // Without a mask there is nothing to select, so the request below must leave the flag
        // false and raise no signal.
        layer.setIsMaskEnabled(false);
        layer.setIsMaskSelected(true);
        QCOMPARE(selected.count(), 0);
        QVERIFY(!layer.isMaskSelected());

        // The new mask comes up enabled in spite of the earlier setIsMaskEnabled(false), but it is
        // not selected, unlike one attached to a fresh layer.
        layer.setMask(new ImageSurfaceBase(4, 4));
        QVERIFY(layer.isMaskEnabled());
        QVERIFY(!layer.isMaskSelected());
        layer.setIsMaskSelected(true);
        // Disabling a selected mask must also deselect it.
        layer.setIsMaskEnabled(false);
        QVERIFY(!layer.isMaskSelected());

        // The pointer is fetched first because setMask(nullptr) only detaches the mask: the caller
        // then has to delete it. Detaching also puts the enabled flag back to true.
        ImageSurfaceBase *mask = layer.mask();
        layer.setMask(nullptr);
        delete mask;
        QVERIFY(!layer.hasMask());
        QVERIFY(layer.isMaskEnabled());
    }

    void disabledMaskCompositesWithout()
    {
        Project p(2, 1);
        BitmapLayer layer(&p, 2, 1);
        layer.surface()->fill(0xffffffff);
        auto *mask = new ImageSurfaceBase(2, 1);
        mask->fill(0xff000000); // hides everything
        layer.setMask(mask);
        ImageSurfaceBase dst(2, 1), scratch(2, 1);
        // The last two numbers are inclusive, so this covers both pixels of the 2x1 surface.
        const StepRect r(0, 0, 1, 0);
        dst.fill(0xff000000);
        layer.composite(&dst, &scratch, r);
        QCOMPARE(dst.pixelAt(0, 0), 0xff000000u);
        // The destination is still black from the first pass, so white can only come from the
        // layer's pixels once the mask is ignored.
        layer.setIsMaskEnabled(false);
        layer.composite(&dst, &scratch, r);
        QCOMPARE(dst.pixelAt(0, 0), 0xffffffffu);
    }

    void resizeImageRounding_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<QSize>("mask");
        QTest::newRow("exact product") << QSize(1000, 1000) << QSize(333, 333) << QSize(333, 333) << QSize(333, 333);
        // Scaling 457 by 123/457 ends just above 123. The bitmap is expected to round that up to
        // 124, while the mask comes out at 123, so the two can differ by a pixel after a resize.
        QTest::newRow("product just above") << QSize(457, 10) << QSize(123, 10) << QSize(124, 10) << QSize(123, 10);
    }
    void resizeImageRounding()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(QSize, bitmap);
        QFETCH(QSize, mask);
        Project p(from.width(), from.height());
        BitmapLayer layer(&p, from.width(), from.height());
        layer.setMask(new ImageSurfaceBase(from.width(), from.height()));
        layer.resizeImage(QRect(QPoint(0, 0), from), QRect(QPoint(0, 0), to));
        QCOMPARE(layer.surface()->size(), bitmap);
        QCOMPARE(layer.mask()->size(), mask);
        // A resize may replace the mask surface, so the thumbnail must refer to the one the layer
        // holds now.
        QCOMPARE(static_cast<LayerThumbnail *>(layer.maskThumbnail())->surface(), layer.mask());
    }

    void resizeCanvasClipsAndMoves()
    {
        Project p(100, 100);
        BitmapLayer layer(&p, 100, 100);
        layer.setMask(new ImageSurfaceBase(100, 100));
        QSignalSpy thumbs(&layer, &Layer::thumbnailChanged);
        // The rectangle is the new canvas in old coordinates. With clipping, pixels and mask are
        // cut to it and start at its corner, which becomes (0, 0).
        layer.resizeCanvas(QRect(10, 20, 50, 50), true);
        QCOMPARE(layer.surface()->bounds(), QRect(0, 0, 50, 50));
        QCOMPARE(layer.mask()->bounds(), QRect(0, 0, 50, 50));
        QCOMPARE(thumbs.count(), 2);
        BitmapLayer unclipped(&p, 100, 100);
        // The new canvas begins 10 pixels up and left of the old one, so the untouched 100x100
        // layer now lies at (10, 10).
        unclipped.resizeCanvas(QRect(-10, -10, 200, 200), false);
        QCOMPARE(unclipped.surface()->bounds(), QRect(10, 10, 100, 100));
    }

    void rotateFlipTurnsPixelsAndMask()
    {
        Project p(4, 2);
        BitmapLayer layer(&p, 4, 2);
        *layer.surface()->pixelPtr(0, 1) = 0xff0000ff;
        auto *mask = new ImageSurfaceBase(4, 2);
        mask->setMonochrome(true);
        mask->fill(0xff000000);
        layer.setMask(mask);
        auto *maskThumb = static_cast<LayerThumbnail *>(layer.maskThumbnail());
        QSignalSpy maskRedrawn(maskThumb, &ImageProvider::imageChanged);
        // Argument 0 is a quarter turn clockwise: the marked pixel at the bottom left of 4x2 ends
        // at the top left of 2x4. The origin is read back below, since pixelAt counts from the
        // canvas and not from the surface's corner.
        layer.rotateFlip(0);
        QCOMPARE(layer.surface()->size(), QSize(2, 4));
        QCOMPARE(layer.mask()->bounds(), layer.surface()->bounds());
        const QPoint o = layer.surface()->origin();
        QCOMPARE(layer.surface()->pixelAt(o.x(), o.y()), 0xff0000ffu);
        QCOMPARE(maskRedrawn.count(), 1);
    }

    void blendModeSwapWaitsForPass()
    {
        Project p(4, 4);
        auto *layer = new BitmapLayer(&p, 4, 4);
        p.insertLayer(layer, nullptr);
        std::atomic<bool> swapped{false};
        std::atomic<pid_t> worker{0};
        // Held here as a running pass would hold it, so the worker's setBlendMode has to block.
        p.projectMutex.lock();
        QFuture<void> f = QtConcurrent::run(Tsan::job(&swapped, [&] {
            worker = fixture::currentThreadId();
            layer->setBlendMode(Layer::BlendMode_Multiply);
            swapped = true;
        }));
        // The swap waits on the project's mutex; one that went ahead
        // without it ends the wait at once.
        QVERIFY(fixture::waitUntil([&] { return worker && fixture::isBlockedOn(worker.load(), p.projectMutex); },
                                   [&] { return swapped.load(); }));
        // Read before the unlock: once the mutex is free the worker may finish at any moment. The
        // unlock must also come before waitForFinished, or both threads would wait for each other.
        QVERIFY(!swapped);
        p.projectMutex.unlock();
        f.waitForFinished();
        Tsan::joined(&swapped);
        QVERIFY(swapped);
        QCOMPARE(layer->blendMode(), Layer::BlendMode_Multiply);
    }

    void adjustmentLayerAppliesFilterToBelow()
    {
        Project p(2, 2);
        p.setIsActive(true);
        auto *base = new BitmapLayer(&p, 2, 2);
        base->surface()->fill(0xff102030);
        p.insertLayer(base, nullptr);
        auto *filter = static_cast<PointFilter *>(createFilter(QStringLiteral("InvertTestFilter")));
        auto *adjustment = new AdjustmentLayer(&p, filter);
        // Handing the filter to an AdjustmentLayer marks it as belonging to one.
        QVERIFY(filter->isAdjustmentLayer());
        p.insertLayer(adjustment, nullptr);
        ImageSurfaceBase out(2, 2);
        p.compositeVisibleLayers(&out, StepRect(0, 0, 1, 1));
        QCOMPARE(out.pixelAt(1, 1), 0xffefdfcfu);

        filter->setProperty("amount", 7);
        std::unique_ptr<Layer> copy(adjustment->duplicate());
        auto *copied = static_cast<AdjustmentLayer *>(copy.get())->filter();
        // The copy needs a filter object of its own, otherwise changing one layer's parameters
        // would change the other's.
        QVERIFY(copied && copied != filter);
        QCOMPARE(copied->property("amount").toInt(), 7);
        // The adjustment layer flag is not a parameter and must stay out of the parameter map.
        QVERIFY(!copied->parameters().toMap().contains(QStringLiteral("isAdjustmentLayer")));
    }

    void maskPreviewLeavesStrokeBufferAlone()
    {
        Project p(4, 4);
        p.setIsActive(true);
        auto *below = new BitmapLayer(&p, 4, 4);
        below->surface()->fill(0xff000000);
        p.insertLayer(below, nullptr);
        auto *adjustment = new AdjustmentLayer(&p, static_cast<PointFilter *>(createFilter(QStringLiteral("InvertTestFilter"))));
        adjustment->setMask(new ImageSurfaceBase(4, 4));
        QVERIFY(adjustment->isMaskSelected());
        p.insertLayer(adjustment, nullptr);

        // The render threads composite the same layers: a pass's work is done
        // here under the project mutex, as a pass does it.
        QMutexLocker locker(&p.projectMutex);
        ImageSurfaceBase *low = p.strokeBuffer->lowPlane();
        // A marker value: if the preview used this plane as scratch space, the last comparison
        // would no longer find it.
        low->fill(0x12345678);
        ImageSurfaceBase previewMask(4, 4);
        previewMask.fill(0xffffffff);
        ImageSurfaceBase dst(4, 4);
        dst.fill(0xff000000);
        // The preview mask is used in place of the layer's own. Being white it lets the filter
        // through in full, so black below turns into white.
        adjustment->compositePreview(&dst, &previewMask, StepRect(0, 0, 3, 3));
        QCOMPARE(dst.pixelAt(2, 2), 0xffffffffu);
        QCOMPARE(low->pixelAt(2, 2), 0x12345678u);
    }
};

QTEST_MAIN(TestLayers)

} // namespace tst_layers

#include "tst_layers.moc"
