/*
 * Checks brushes that paint by running a filter along a stroke. The first tests ask a bare tool
 * for its current filter and compare the filter's class and parameters with a table of rows. The
 * later ones attach a tool to a scene, paint by press, drag and release, and commit before reading
 * pixels or history. Undo and redo are then compared by whole images, and brightness only by
 * direction.
 */
#include "BlockedThreads.h"
#include "BlurEffectFilters.h"
#include "BlurFilter.h"
#include "BrightnessContrastFilter.h"
#include "ColourBalanceFilters.h"
#include "FilterBrushTool.h"
#include "SharpenFilters.h"
#include "SurfaceBlurFilter.h"
#include "ToolScene.h"

#include <QKeyEvent>
#include <QSemaphore>
#include <QTest>
#include "TestMain.h"

#include <atomic>
#include <memory>
#include <thread>

namespace tst_filterbrushtools {

using namespace toolscene;

namespace {

// Travels through the data table as an int and is cast back before makeTool.
enum class Kind { Dodge, Burn, RedEye, Fx };

// The caller owns the tool. fxMode is read for Fx alone and cast unchecked, so a number outside
// the list, such as 42, still gives a tool, one without a filter.
std::unique_ptr<FilterBrushTool> makeTool(Kind kind, int fxMode = 0)
{
    switch (kind) {
    case Kind::Dodge:
        return std::make_unique<DodgeBurnTool>();
    case Kind::Burn: {
        auto tool = std::make_unique<DodgeBurnTool>();
        tool->setIsDodgeMode(false);
        return tool;
    }
    case Kind::RedEye:
        return std::make_unique<RedEyeReduceTool>();
    case Kind::Fx: {
        auto tool = std::make_unique<FxBrushTool>();
        tool->setMode(FxBrushTool::FilterType(fxMode));
        return tool;
    }
    }
    return nullptr;
}

// Unweighted channel sum from 0 to 765, alpha left out: 0xff707070 gives 3 * 112 = 336. It serves
// to tell lighter from darker, not to measure by how much.
int luma(QRgb p)
{
    return qRed(p) + qGreen(p) + qBlue(p);
}

} // namespace

// Tests share no members: each builds its own tool and, where needed, its own scene. A slot ending
// in _data supplies the rows for the slot of the same name.
class TestFilterBrushTools : public QObject {
    Q_OBJECT
private slots:
    // What the dodge and burn brush gives its filter, and Z's toggle.
    void dodgeBurnFilter_data()
    {
        QTest::addColumn<bool>("dodge");
        QTest::addColumn<float>("amount");
        QTest::addColumn<int>("range");
        QTest::addColumn<float>("brightness");
        QTest::newRow("dodge midtones") << true << 0.5f << 1 << 0.5f;
        // Burning is the same amount with its sign turned, so 0.5 becomes a brightness of -0.5.
        QTest::newRow("burn midtones") << false << 0.5f << 1 << -0.5f;
        QTest::newRow("dodge highlights") << true << 0.25f << 0 << 0.25f;
        QTest::newRow("burn shadows") << false << 0.8f << 2 << -0.8f;
    }
    void dodgeBurnFilter()
    {
        QFETCH(bool, dodge);
        QFETCH(float, amount);
        QFETCH(int, range);
        QFETCH(float, brightness);
        DodgeBurnTool tool;
        tool.setIsDodgeMode(dodge);
        tool.setAmount(amount);
        tool.setRange(DodgeBurnTool::Range(range));
        // The cast gives null for a filter of another class, which the next check catches. The
        // pointer is kept and read again after the key press below.
        auto *filter = qobject_cast<BrightnessContrastFilter *>(tool.currentFilter());
        QVERIFY(filter);
        QCOMPARE(filter->brightness(), brightness);
        QCOMPARE(int(filter->range()), range);

        QKeyEvent withCtrl(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        // False means the key was not taken, so Ctrl+Z stays free for others and the mode must not
        // move. Null canvas and project are enough for this key.
        QVERIFY(!tool.keyPress(nullptr, nullptr, &withCtrl));
        QCOMPARE(tool.isDodgeMode(), dodge);
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
        QVERIFY(tool.keyPress(nullptr, nullptr, &plain));
        QCOMPARE(tool.isDodgeMode(), !dodge);
        // Read through the pointer fetched before the toggle: the filter already handed out must
        // follow the mode, without another call to currentFilter.
        QCOMPARE(filter->brightness(), -brightness);
    }

    // Each effect brush mode runs its own filter with the tool's amount,
    // radius and colour; a mode past the list runs none.
    void fxModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("filterClass");
        QTest::addColumn<QString>("property");
        QTest::addColumn<float>("value");
        QTest::newRow("saturate") << 0 << "SaturationFilter"
                                  << "saturation" << 0.6f;
        QTest::newRow("desaturate") << 1 << "SaturationFilter"
                                    << "saturation" << -0.6f;
        // Colourising takes its saturation from the colour: (200 - 20) / 200 = 0.9 here.
        QTest::newRow("colourise") << 2 << "ColouriseFilter"
                                   << "saturation" << float(QColor(200, 120, 20).hsvSaturationF());
        QTest::newRow("blur") << 3 << "BlurFilter"
                              << "blurX" << 10.0f;
        QTest::newRow("sharpen") << 4 << "SimpleSharpenFilter"
                                 << "amount" << 0.6f;
        QTest::newRow("surface blur") << 5 << "SurfaceBlurFilter"
                                      << "radius" << 10.0f;
        QTest::newRow("boost detail") << 6 << "BoostDetailFilter"
                                      << "boost" << 1.8f;
        QTest::newRow("clarity") << 7 << "ClarityFilter"
                                 << "amount" << 0.6f;
        QTest::newRow("smooth skin") << 8 << "SmoothSkinFilter"
                                     << "strength" << 0.6f;
        // Modes 0 to 8 have filters, so 9 is the first without one. The empty class name tells the
        // test to expect null.
        QTest::newRow("past the list") << 9 << ""
                                       << "" << 0.0f;
    }
    void fxModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, filterClass);
        QFETCH(QString, property);
        QFETCH(float, value);
        // Nothing but the mode is set, so the expected values in the rows also pin down the tool's
        // default amount, radius and colour.
        FxBrushTool tool;
        tool.setMode(FxBrushTool::FilterType(mode));
        Filter *filter = tool.currentFilter();
        if (filterClass.isEmpty()) {
            QVERIFY(!filter);
            return;
        }
        QVERIFY(filter);
        QCOMPARE(QString::fromLatin1(filter->metaObject()->className()), filterClass);
        // An unknown property name reads as 0, which fails here because each row with a filter
        // expects a value other than 0.
        QVERIFY(qAbs(filter->property(property.toLatin1()).toFloat() - value) < 1e-4f);
    }

    // Each stroke is one history entry that undo takes back exactly; the
    // effect stays within reach of the path, and a mode without a filter
    // leaves the pixels alone.
    void strokeIsOneUndoEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fxMode");
        QTest::addColumn<unsigned int>("fill");
        // 1 means lighter, -1 darker, 0 untouched, and 2 that blue and red move closer together.
        QTest::addColumn<int>("lumaChange");
        QTest::newRow("dodge") << int(Kind::Dodge) << 0 << 0xff707070u << 1;
        QTest::newRow("burn") << int(Kind::Burn) << 0 << 0xff707070u << -1;
        QTest::newRow("red eye") << int(Kind::RedEye) << 0 << 0xffe01010u << -1;
        QTest::newRow("desaturate") << int(Kind::Fx) << 1 << 0xff3060c0u << 2;
        QTest::newRow("unknown effect") << int(Kind::Fx) << 42 << 0xff3060c0u << 0;
    }
    void strokeIsOneUndoEntry()
    {
        QFETCH(int, kind);
        QFETCH(int, fxMode);
        QFETCH(unsigned int, fill);
        QFETCH(int, lumaChange);
        // Declared before the scene, which is given the bare pointer, so the scene is destroyed
        // first.
        const std::unique_ptr<FilterBrushTool> tool = makeTool(Kind(kind), fxMode);
        tool->brushSettings()->setSize(20.0f);
        Scene scene(tool.get(), 300, 160, fill);
        const QImage before = scene.pixels();
        scene.stroke(line(QPointF(20, 80), QPointF(280, 80)), 1.0f);
        scene.commit();
        QCOMPARE(scene.history(), 1);
        const QImage after = scene.pixels();
        // The tiles along the path, across several tile columns.
        QVERIFY(tool->tileCount() >= 3);
        const QRgb was = before.pixel(150, 80);
        const QRgb now = after.pixel(150, 80);
        if (lumaChange == 0) {
            QCOMPARE(after, before);
        } else if (lumaChange == 2) {
            // Desaturated: the channels draw together.
            QVERIFY(qBlue(now) - qRed(now) < qBlue(was) - qRed(was));
        } else {
            // The sign folds both directions into one check: for burn, -1 times a negative change
            // is positive. An unchanged pixel gives 0 and fails.
            QVERIFY(lumaChange * (luma(now) - luma(was)) > 0);
        }
        // Far from the path nothing changes.
        QCOMPARE(after.pixel(150, 10), before.pixel(150, 10));
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
        scene.project->redo();
        QCOMPARE(scene.pixels(), after);
    }

    // A second stroke pressed while the first is still queued on the
    // command thread waits for it: both keep their own effect and undo
    // apart, as if drawn slowly.
    void quickStrokesStayApart()
    {
        // Paints the same two crossing strokes with or without the hold, and returns the image
        // with both strokes, then the one with the second undone.
        const auto paint = [](bool quick) {
            DodgeBurnTool tool;
            tool.brushSettings()->setSize(24.0f);
            Scene scene(&tool, 200, 200, 0xff606060u);
            const Path first = line(QPointF(10, 100), QPointF(190, 100));
            scene.press(first.first(), 1.0f);
            QSemaphore held;
            QSemaphore secondStroke;
            std::atomic<bool> secondDrawn{false};
            std::thread blocker;
            if (quick) {
                // Set before the blocker takes projectMutex, which stays held while this thread
                // submits the first stroke.
                scene.window.lockFreeSubmit = true;
                // Keeps the command thread from laying the first stroke down
                // until the second press has had to wait for it, polling for
                // the queue to empty (a second stroke drawn without waiting
                // ends the hold at once).
                const pid_t painter = fixture::currentThreadId();
                blocker = std::thread([&, painter] {
                    QMutexLocker locker(&scene.project->projectMutex);
                    held.release();
                    secondStroke.acquire();
                    fixture::waitUntil([painter] { return fixture::isPausing(painter); },
                                       [&] { return secondDrawn.load(); });
                });
                // Waits until the blocker really has the mutex; otherwise the first stroke could
                // be laid down before the hold begins.
                held.acquire();
            }
            scene.drag(first);
            scene.release(first.last());
            if (quick) {
                // QCOMPARE returns without a value on failure, which a lambda returning a list
                // can't do, so it sits in a void one. Painting goes on after a failure, and the
                // caller checks currentTestFailed.
                [&] { QCOMPARE(scene.project->commandThread.queuedCount(), 1); }();
                // Released once the first stroke is queued, so the blocker starts watching for a
                // pause only from here.
                secondStroke.release();
            } else {
                scene.commit();
            }
            // Changed while the first stroke may still be queued: that stroke must stay a dodge.
            tool.setIsDodgeMode(false);
            scene.stroke(line(QPointF(100, 10), QPointF(100, 190)), 1.0f);
            secondDrawn = true;
            // Without the hold no thread was started and there is nothing to join. With it, the
            // join ensures the mutex is free before the commit and that the locals the thread
            // refers to outlive it.
            if (blocker.joinable())
                blocker.join();
            scene.commit();
            [&] { QCOMPARE(scene.history(), 2); }();
            const QImage both = scene.pixels();
            scene.project->undo();
            const QImage afterFirst = scene.pixels();
            scene.project->undo();
            // The strokes cross at (100, 100), so the fill colour returns there only if both were
            // undone.
            [&] { QCOMPARE(scene.pixels().pixel(100, 100), 0xff606060u); }();
            return QList<QImage> {both, afterFirst};
        };
        const QList<QImage> quick = paint(true);
        QVERIFY(!QTest::currentTestFailed());
        const QList<QImage> slow = paint(false);
        QCOMPARE(quick, slow);
        // The first stroke dodged, the second burned.
        QVERIFY(luma(quick[1].pixel(40, 100)) > luma(0xff606060u));
        // This point is 60 pixels from the crossing, far beyond a brush of size 24, so it shows
        // the burn alone.
        QVERIFY(luma(quick[0].pixel(100, 40)) < luma(0xff606060u));
    }

    // Tiles filtered after a parameter change use the new value; tiles
    // already under way keep what they started with.
    void tilesKeepTheirParameters()
    {
        DodgeBurnTool tool;
        tool.brushSettings()->setSize(20.0f);
        tool.setAmount(0.6f);
        Scene scene(&tool, 300, 100, 0xff707070u);
        scene.press(QPointF(20, 50), 1.0f);
        scene.drag(line(QPointF(20, 50), QPointF(60, 50), 8));
        // Z mid-stroke: later tiles burn.
        QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
        // Sent between two drags of one press, so both modes fall within a single stroke.
        tool.keyPress(&scene.canvas, scene.project, &z);
        scene.drag(line(QPointF(60, 50), QPointF(280, 50), 30));
        scene.release(QPointF(280, 50));
        scene.commit();
        const QImage after = scene.pixels();
        // Column 40 was passed before the key and column 270 long after it. Nothing is checked
        // near column 60, where the mode changes.
        QVERIFY(luma(after.pixel(40, 50)) > luma(0xff707070u));
        QVERIFY(luma(after.pixel(270, 50)) < luma(0xff707070u));
    }
};

QTEST_MAIN(TestFilterBrushTools)

} // namespace tst_filterbrushtools

#include "tst_filterbrushtools.moc"
