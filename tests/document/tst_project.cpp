/*
 * Checks the Project object as a whole: its tile grid and display levels, the layer list and
 * selection, saving state, tool and filter hand-over, work buffers, resizing, opening images and
 * compositing. Small helpers count tool activations and record messages in place of dialogs. Work
 * buffers exist only after setIsActive(true), so the tests that use them activate the project
 * first. Code that touches pixels while the render threads may run holds projectMutex, or stops
 * those threads beforehand. Out of memory messages must be shown only while that mutex is free.
 */
#include "BitmapLayer.h"
#include "Filter.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "RecordingServices.h"
#include "TsanAnnotations.h"
#include "Selection.h"
#include "Tool.h"

#include <FreeImage.h>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QtConcurrent/QtConcurrentRun>

namespace tst_project {

// Counts how often the project hands control to the tool and takes it away.
class CountingTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Counting"); }
    void onActivate(Project *) override { ++activations; }
    void onDeactivate(Project *) override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

// Leaves every pixel alone, so only the effects of installing and withdrawing a filter are seen.
class NullFilter : public PointFilter
{
public:
    NullFilter() : PointFilter(QStringLiteral("Null")) {}
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

// Records messages instead of showing a dialog, and whether the project
// mutex was free while each was shown.
struct MessageRecorder
{
    explicit MessageRecorder(Project *watched = nullptr)
        : services([this, watched](const QString &title, const QString &) {
            titles.append(title);
            if (watched) {
                bool free = false;
                // The lock is tried from another thread, where it fails if anyone holds the mutex,
                // including the thread that shows the message. Waiting for the job keeps the
                // captured local valid, and the mutex is released again at once.
                QtConcurrent::run(Tsan::job(this, [watched, &free] {
                    free = watched->projectMutex.tryLock();
                    if (free)
                        watched->projectMutex.unlock();
                })).waitForFinished();
                Tsan::joined(this);
                mutexFree = free;
            }
        })
    {
    }
    QStringList titles;
    bool mutexFree = false;
    // Declared last, so the two members its callback writes are constructed before it and
    // destroyed after it.
    RecordingServices services;
};

class TestProject : public QObject
{
    Q_OBJECT

    static QList<Layer *> stack(Project &p, int n)
    {
        // A layer inserted "above itself" goes to the bottom.
        for (int i = 0; i < n; ++i) {
            auto *layer = new BitmapLayer(&p, 1, 1);
            p.insertLayer(layer, layer);
        }
        // Names are given by row once all layers are in, so A is the top layer and the letters
        // read downwards.
        for (int i = 0; i < n; ++i)
            p.layers.at(i)->setName(QString(QChar('A' + i)));
        return p.layers;
    }
    static QString names(const Project &p)
    {
        QString s;
        for (Layer *l : p.layers)
            s += l->name();
        return s;
    }

private slots:
    // Brackets all the tests here, since some of them build FreeImage bitmaps.
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void gridAndLevels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("tiles");
        QTest::addColumn<QList<QSize>>("levels");
        QTest::newRow("64") << QSize(64, 64) << QSize(1, 1) << QList<QSize>{QSize(64, 64)};
        QTest::newRow("65x33") << QSize(65, 33) << QSize(2, 1) << QList<QSize>{QSize(65, 33)};
        QTest::newRow("100") << QSize(100, 100) << QSize(2, 2) << QList<QSize>{QSize(100, 100), QSize(50, 50)};
        // Tiles are 64 pixels wide and high, and a partial one counts: 4000 / 64 = 62.5 gives 63
        // columns, 3000 / 64 = 46.9 gives 47 rows. Each level halves the last one, rounding down,
        // as in 375, 187, 93, 46. The 65x33 image above gets no second level, although it needs
        // two columns, because its short side fits in one tile.
        QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(63, 47)
                                   << QList<QSize>{QSize(4000, 3000), QSize(2000, 1500), QSize(1000, 750),
                                                   QSize(500, 375), QSize(250, 187), QSize(125, 93), QSize(62, 46)};
    }
    void gridAndLevels()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, tiles);
        QFETCH(QList<QSize>, levels);
        Project p(size.width(), size.height());
        QCOMPARE(QSize(p.tileColumns, p.tileRows), tiles);
        QCOMPARE(int(p.tileStates.size()), tiles.width() * tiles.height());
        QList<QSize> got;
        for (ImageSurfaceBase *l : p.levels)
            got.append(l->size());
        QCOMPARE(got, levels);
        QCOMPARE(p.selection->mask()->size(), size);
    }

    void moveLayer_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("result");
        // The target row names the layer, counted before the move, that the moved one goes above:
        // 0 to 2 puts A above C, giving BACD, and 3 to 1 puts D above B.
        QTest::newRow("0 to 2") << 0 << 2 << "BACD";
        QTest::newRow("3 to 1") << 3 << 1 << "ADBC";
        // No layer has row 7, so the moved one goes to the bottom. Row -1 and the layer's own row
        // end the same way, so moving 1 to 1 is not a no-op.
        QTest::newRow("1 to 7") << 1 << 7 << "ACDB";
        QTest::newRow("1 to 1") << 1 << 1 << "ACDB";
        QTest::newRow("1 to -1") << 1 << -1 << "ACDB";
        // A source row outside the list leaves the order alone.
        QTest::newRow("from past the end") << 4 << 0 << "ABCD";
        QTest::newRow("from negative") << -1 << 0 << "ABCD";
    }
    void moveLayer()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, result);
        Project p(1, 1);
        stack(p, 4);
        QCOMPARE(names(p), QStringLiteral("ABCD"));
        p.moveLayer(from, to);
        QCOMPARE(names(p), result);
        // The model must follow the move without gaining or losing a row.
        QCOMPARE(p.layerModel.count(), 4);
        QCOMPARE(p.layerModel.get(0).value<QObject *>(), p.layers.first());
    }

    void insertAndRemoveSelect()
    {
        Project p(1, 1);
        stack(p, 3); // A B C
        Layer *a = p.layers[0], *b = p.layers[1], *c = p.layers[2];
        auto *top = new BitmapLayer(&p, 1, 1);
        p.insertLayer(top, nullptr);
        QCOMPARE(p.layers.first(), top);
        QCOMPARE(p.selectedLayer(), top);
        QVERIFY(top->isSelected());

        p.removeLayer(top);
        delete top;
        // Removing the selected layer passes the selection to the one below it. For the bottom
        // layer c there is none, so the selection becomes null further down.
        QCOMPARE(p.selectedLayer(), a); // the layer that was below
        p.setCloneSourceLayer(c);
        p.setSelectedLayer(c);
        QVERIFY(!a->isSelected());
        p.removeLayer(c);
        QCOMPARE(p.selectedLayer(), nullptr);
        QVERIFY(!c->isSelected());
        // Removal must also drop the clone source, because the caller deletes the layer next and
        // the project would be left with a dangling pointer.
        QCOMPARE(p.cloneSourceLayer(), nullptr);
        delete c;
        QCOMPARE(p.getLayerIndex(b), 1);
        QCOMPARE(p.getLayer(2), nullptr);
        QCOMPARE(p.getLayer(-1), nullptr);
    }

    void setSaved_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("layerCount");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("afterOpen");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("native, two layers") << 0 << 2 << "" << false << true;
        QTest::newRow("flat, one plain layer") << 2 << 1 << "" << false << true;
        // A flat image cannot hold this state, so such a save does not count as saving the
        // project: no file name is kept and the title still shows the star.
        QTest::newRow("flat, two layers") << 2 << 2 << "" << false << false;
        QTest::newRow("flat, with mask") << 2 << 1 << "mask" << false << false;
        QTest::newRow("flat, half opacity") << 2 << 1 << "opacity" << false << false;
        QTest::newRow("flat, multiply") << 2 << 1 << "blend" << false << false;
        QTest::newRow("flat, hidden") << 2 << 1 << "hidden" << false << false;
        // Shifted by 3, the 8 pixel wide layer covers columns 3 to 10 and leaves the first three
        // columns of the canvas bare.
        QTest::newRow("flat, moved off canvas") << 2 << 1 << "moved" << false << false;
        // The same mask would block recording after a save, but when the call follows opening the
        // file the name is recorded anyway.
        QTest::newRow("opened flat") << 2 << 1 << "mask" << true << true;
    }
    void setSaved()
    {
        QFETCH(int, format);
        QFETCH(int, layerCount);
        QFETCH(QString, change);
        QFETCH(bool, afterOpen);
        QFETCH(bool, recorded);
        Project p(8, 8);
        for (int i = 0; i < layerCount; ++i)
            p.insertLayer(new BitmapLayer(&p, 8, 8), nullptr);
        Layer *layer = p.layers.first();
        if (change == "mask")
            layer->setMask(new ImageSurfaceBase(8, 8));
        else if (change == "opacity")
            layer->setOpacity(0.5f);
        else if (change == "blend")
            layer->setBlendMode(Layer::BlendMode_Multiply);
        else if (change == "hidden")
            layer->setIsVisible(false);
        else if (change == "moved")
            layer->translate(QPoint(3, 0));
        QSignalSpy clean(&p, &Project::undoCleanStateChanged);
        SaveSettings settings;
        settings.format = format;
        // Differs from the 80 a project starts with, so the last comparison tells whether the
        // settings were taken over.
        settings.quality = 55;
        p.setSaved(QStringLiteral("/tmp/out.png"), settings, afterOpen);
        QCOMPARE(p.filename().isEmpty(), !recorded);
        QCOMPARE(p.name(), recorded ? QStringLiteral("out.png") : QStringLiteral("Untitled*"));
        QCOMPARE(clean.count(), recorded ? 1 : 0);
        QCOMPARE(p.saveSettings.quality, recorded ? 55 : 80);
    }

    void toolAndFilterHandOver()
    {
        Project p(4, 4);
        p.setIsActive(true);
        CountingTool tool;
        p.setTool(&tool);
        // Setting the current tool again must not activate it a second time.
        p.setTool(&tool);
        QCOMPARE(tool.activations, 1);
        QVERIFY(tool.isActive());

        NullFilter filter;
        QSignalSpy filterSignal(&p, &Project::hasActiveFilterChanged);
        // Filled beforehand, so that the zeros read below prove that installing a filter clears
        // both planes of the stroke buffer.
        p.strokeBuffer->fill(0xffffffff);
        // A filter suspends the tool while it is active: the tool is deactivated here and
        // activated again when the filter is withdrawn.
        p.setActiveFilter(&filter);
        p.setActiveFilter(&filter);
        QCOMPARE(filterSignal.count(), 1);
        QVERIFY(p.hasActiveFilter());
        QCOMPARE(tool.deactivations, 1);
        QCOMPARE(p.strokeBuffer->pixelAt(1, 1), 0u);
        QCOMPARE(p.strokeBuffer->lowPlane()->pixelAt(1, 1), 0u);
        p.setActiveFilter(nullptr);
        QCOMPARE(tool.activations, 2);
        QCOMPARE(filterSignal.count(), 2);
        // The tool is declared after the project and is destroyed before it, so the project has to
        // let go of it first. The filter was withdrawn above for the same reason.
        p.setTool(nullptr);
        QCOMPARE(tool.deactivations, 2);
    }

    void activationAllocatesAndFreesWorkBuffers()
    {
        Project p(30, 20);
        // An inactive project holds no work buffers; they come with activation and go with
        // deactivation.
        QVERIFY(!p.compositeBuffer);
        QSignalSpy active(&p, &Project::isActiveChanged);
        p.setIsActive(true);
        p.setIsActive(true);
        QCOMPARE(active.count(), 1);
        for (ImageSurfaceBase *s : {p.compositeBuffer, p.scratchSurface, p.filterSurface,
                                    static_cast<ImageSurfaceBase *>(p.strokeBuffer), p.previewScratchSurface})
            QCOMPARE(s->size(), QSize(30, 20));
        // The filter surface shows the stroke buffer's high plane.
        p.filterSurface->fill(0xff00ff00);
        // Writing through one surface and reading through the other shows that they share memory.
        QCOMPARE(p.strokeBuffer->pixelAt(0, 0), 0xff00ff00u);
        p.setIsActive(false);
        QVERIFY(!p.compositeBuffer && !p.strokeBuffer && !p.filterSurface);
    }

    void activationOutOfMemory()
    {
        // Past what a surface may hold; 64 rows keep the display pyramid at
        // its one (failing) level, so nothing large is ever allocated.
        Project p(9000000, 64);
        MessageRecorder recorder(&p);
        QSignalSpy active(&p, &Project::isActiveChanged);
        p.setIsActive(true);
        QCOMPARE(recorder.titles, QStringList{QStringLiteral("Out Of Memory")});
        // A dialog shown with the mutex held would stall any thread that needs it.
        QVERIFY(recorder.mutexFree);
        // A failed activation leaves the project inactive and, since nothing changed, without a
        // signal.
        QVERIFY(!p.isActive());
        QCOMPARE(active.count(), 0);
        // The pointers are set even so, each to an empty surface, so null is not the test for a
        // failed allocation.
        QVERIFY(p.compositeBuffer && p.compositeBuffer->isEmpty());
        QVERIFY(p.strokeBuffer && p.strokeBuffer->isEmpty());
        QVERIFY(p.filterSurface && p.scratchSurface && p.previewScratchSurface);
        p.composite(true); // inactive: must not touch the placeholders
    }

    void resizeOutOfMemory()
    {
        Project p(10, 10);
        p.setIsActive(true);
        MessageRecorder recorder(&p);
        QSignalSpy active(&p, &Project::isActiveChanged);
        {
            QMutexLocker outer(&p.projectMutex); // as a command would
            // 576 million pixels at 4 bytes each, about 2.3 GB, so the work buffers cannot be made
            // again at the new size.
            p.resizeCanvas(QRect(0, 0, 9000000, 64), false);
            // The caller still holds the mutex, so the message has to be put off; it appears once
            // the lock is released and the event loop runs.
            QVERIFY(recorder.titles.isEmpty());
        }
        QTRY_COMPARE(recorder.titles.size(), 1);
        QVERIFY(recorder.mutexFree);
        QVERIFY(!p.isActive());
        // This project was active before, so losing that state is a real change and is signalled
        // once.
        QCOMPARE(active.count(), 1);
        QVERIFY(p.compositeBuffer->isEmpty());
    }

    void resizeCanvas()
    {
        Project p(100, 50);
        auto *layer = new BitmapLayer(&p, 100, 50);
        p.insertLayer(layer, nullptr);
        QSignalSpy size(&p, &Project::sizeChanged);
        p.resizeCanvas(QRect(0, 0, 100, 50), true);
        // Resizing to the size it already has does nothing and stays silent.
        QCOMPARE(size.count(), 0);
        p.resizeCanvas(QRect(-10, 0, 120, 50), false);
        QCOMPARE(size.count(), 1);
        QCOMPARE(QSize(p.width, p.height), QSize(120, 50));
        // The canvas now starts at x = -10, so the layer, kept whole, lies 10 pixels in from the
        // new left edge. The mask and the tile grid are rebuilt to match: 120 pixels need two
        // columns of 64.
        QCOMPARE(layer->surface()->bounds(), QRect(10, 0, 100, 50));
        QCOMPARE(p.selection->mask()->size(), QSize(120, 50));
        QCOMPARE(p.tileColumns, 2);

        p.resizeImage(QRect(0, 0, 60, 25));
        QCOMPARE(size.count(), 2);
        // Going from 120x50 to 60x25 halves everything, the layer's offset included: 10 becomes 5,
        // and 100x50 becomes 50x25.
        QCOMPARE(layer->surface()->bounds(), QRect(5, 0, 50, 25));
        QCOMPARE(p.levels.first()->size(), QSize(60, 25));
    }

    void fromBitmap_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("bpp");
        QTest::addColumn<bool>("valid");
        QTest::newRow("32-bit") << int(FIT_BITMAP) << 32 << true;
        QTest::newRow("24-bit is converted") << int(FIT_BITMAP) << 24 << true;
        QTest::newRow("16-bit RGB") << int(FIT_RGB16) << 48 << true;
    }
    void fromBitmap()
    {
        QFETCH(int, type);
        QFETCH(int, bpp);
        QFETCH(bool, valid);
        FIBITMAP *bitmap = FreeImage_AllocateT(FREE_IMAGE_TYPE(type), 5, 3, bpp);
        QVERIFY(bitmap);
        // 2835 dots per metre times 0.0254 is 72.01, which the project holds as 72 dots per inch.
        FreeImage_SetDotsPerMeterX(bitmap, 2835);
        if (type == FIT_BITMAP) {
            for (int y = 0; y < 3; ++y) {
                BYTE *row = FreeImage_GetScanLine(bitmap, y);
                for (int x = 0; x < 5; ++x) {
                    BYTE *px = row + x * (bpp / 8);
                    // Each pixel carries its own position: blue holds the scan line and green the
                    // column, so a swapped channel or a shifted row would show in the comparison
                    // at the end.
                    px[FI_RGBA_BLUE] = BYTE(y);
                    px[FI_RGBA_GREEN] = BYTE(x);
                    px[FI_RGBA_RED] = 0x80;
                    // A 24-bit pixel has no fourth byte; writing one would hit the next pixel or
                    // run past the row.
                    if (bpp == 32)
                        px[FI_RGBA_ALPHA] = 0xff;
                }
            }
        }
        Project p(bitmap);
        QCOMPARE(p.isValid(), valid);
        QCOMPARE(p.dpi, 72);
        QCOMPARE(QSize(p.width, p.height), QSize(5, 3));
        QVERIFY(p.metadata);
        if (!valid) {
            QVERIFY(p.layers.isEmpty());
            return;
        }
        QCOMPARE(p.layers.size(), 1);
        QCOMPARE(p.selectedLayer(), p.layers.first());
        // A bitmap with 16 bits per channel opens as a Camera Raw layer instead of a plain
        // background, so the 8-bit pixel check does not apply.
        if (type == FIT_RGB16) {
            QCOMPARE(p.layers.first()->layerType(), Layer::LayerType_CameraRaw);
            QCOMPARE(p.layers.first()->name(), QStringLiteral("Camera Raw"));
            return;
        }
        QCOMPARE(p.layers.first()->name(), QStringLiteral("Background"));
        QCOMPARE(p.layers.first()->bitmapSurface()->pixelAt(4, 2), 0xff800402u);
    }

    // An opened image's selection is empty, and its canvas-sized mask is
    // made only when something first asks for it.
    void openedImageMakesItsSelectionMaskWhenAsked()
    {
        FIBITMAP *bitmap = FreeImage_Allocate(40, 30, 32);
        QVERIFY(bitmap);
        Project p(bitmap);
        QVERIFY(p.isValid());
        QVERIFY(!p.hasSelection());
        QVERIFY(p.selection->isUniform(0xff000000u));
        // Taken after the queries above, so the increase of 40 * 30 * 4 = 4800 bytes can only come
        // from the first mask() call. Both queries therefore have to answer without making the
        // mask.
        const qint64 before = ImageSurfaceBase::allocatedBytes64();
        QCOMPARE(p.selection->mask()->size(), QSize(40, 30));
        QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before + 40 * 30 * 4);
        // The newly made mask must hold the same empty selection that was reported before it
        // existed.
        QVERIFY(p.selection->isUniform(0xff000000u));
        p.selection->selectAll();
        QVERIFY(p.hasSelection());
        QCOMPARE(p.selection->bounds(), QRect(0, 0, 40, 30));
    }

    void fromImage()
    {
        QImage image(7, 5, QImage::Format_ARGB32);
        image.fill(0xff010203);
        Project p(image);
        QVERIFY(p.isValid());
        QCOMPARE(p.layers.size(), 1);
        QCOMPARE(p.layers.first()->name(), QStringLiteral("Background"));
        // Nothing saved yet: no position of the history matches a file.
        QCOMPARE(p.name(), QStringLiteral("Untitled*"));
    }

    void compositeFillsLevels()
    {
        Project p(80, 80);
        // Passes run only where the test runs them.
        p.interactiveThread.stop();
        p.qualityThread.stop();
        auto *layer = new BitmapLayer(&p, 80, 80);
        layer->surface()->fill(0xff204060);
        p.insertLayer(layer, nullptr);
        p.setIsActive(true);
        QSignalSpy done(&p, &Project::compCompleted);
        // With both threads stopped, the pass runs here and is finished on return, so exactly one
        // completion can be counted.
        p.composite(true);
        QCOMPARE(done.count(), 1);
        QCOMPARE(p.levels.size(), 2);
        QCOMPARE(p.levels[0]->pixelAt(79, 79), 0xff204060u);
        // Level 1 is what a view at half size shows.
        p.setView(QRect(0, 0, 80, 80), QPointF(), 0.5f);
        // Level 1 is 40x40, so this is its last pixel. It is checked only after setView asks for
        // half size, since the pass above is checked on level 0 alone.
        QCOMPARE(p.levels[1]->pixelAt(39, 39), 0xff204060u);
        QCOMPARE(p.compositeSurface()->pixelAt(79, 79), 0xff204060u);
        // The middle of pixel (5, 5): positions are given as fractions, with a pixel's centre at
        // one half.
        const float at[2] = {5.5f, 5.5f};
        QCOMPARE(p.compositeColourAt(at), QColor::fromRgba(0xff204060));
    }

    // The colour under the pointer is read on this thread, without waiting,
    // while the render thread stores the level it comes from.
    void compositeColourAtFollowsTheRenderThread()
    {
        Project p(256, 256);
        auto *layer = new BitmapLayer(&p, 256, 256);
        layer->surface()->fill(0xff204060);
        p.insertLayer(layer, nullptr);
        p.setIsActive(true);
        p.setView(QRect(0, 0, 256, 256), QPointF(), 1.0f);
        const float at[2] = {200.5f, 100.5f};
        QTRY_COMPARE(p.compositeColourAt(at), QColor::fromRgba(0xff204060));
        {
            // The render threads read this surface during a pass, so the fill must not overlap
            // one.
            QMutexLocker locker(&p.projectMutex);
            layer->surface()->fill(0xff604020);
        }
        // Asks for a new pass. Until the render thread has stored its result the old colour may
        // still be read, so the comparison is retried.
        p.recomposite();
        QTRY_COMPARE(p.compositeColourAt(at), QColor::fromRgba(0xff604020));
    }
};

QTEST_MAIN(TestProject)

} // namespace tst_project

#include "tst_project.moc"
