/*
 * Tests that a filter computed in the background gives the same pixels as one run synchronously,
 * and that it is cancelled, restarted, applied or dropped at the right moments. A scripted filter
 * counts its runs and the tiles at work, and can hold final-render tiles at a gate, so that a test
 * can act while a run is surely in progress. The tests play the part of the application: they emit
 * the compositing signals, execute commands and replace the progress dialog with a presenter
 * function. Restarts and completion are waited for with a helper that keeps the event loop
 * turning. The last test covers the small preview image, which is rendered without a project.
 */
#include "BitmapLayer.h"
#include "BlockedThreads.h"
#include "DialogView.h"
#include "Filter.h"
#include "FilterCompute.h"
#include "FilterFuture.h"
#include "FilterPreviewProvider.h"
#include "ImageSurface.h"
#include "LayerCommands.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "Project.h"
#include "QmlTypes.h"
#include "Selection.h"
#include "SelectionCommands.h"
#include "SurfacePatterns.h"
#include "TestCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QElapsedTimer>
#include <QTest>
#include "TestMain.h"
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

namespace tst_filtercompute {

namespace {

// Reads the pixel `reach` columns to the left (edge-clamped) and inverts its
// colour, pass after pass. Final-render tiles can be held at a gate, which a
// cancel or abort opens for them.
class ReachFilter : public AreaFilter
{
    Q_OBJECT
public:
    // The arguments are kept as they are and returned by the overrides below, so each test decides
    // how far the filter reaches, how many passes it makes and how its run area is chosen.
    ReachFilter(int reach_, int passes_ = 1, bool covers_ = false, bool selectionFilter_ = false)
        : AreaFilter(QStringLiteral("Reach")), reach(reach_), passes(passes_), covers(covers_),
          selectionFilter(selectionFilter_)
    {
    }
    // Grows by the reach on all four sides although pixels are read from the left only. With a
    // reach of 10, a layer at (50, 50) sized 100 x 100 gives (40, 40) sized 120 x 120, which is
    // what the runRect() rows expect.
    QRect affectedRect(const QRect &input) override { return input.adjusted(-reach, -reach, reach, reach); }
    int passCount(bool) override { return passes; }
    bool coversWholeImage() override { return covers; }
    bool isSelectionFilter() override { return selectionFilter; }
    // Counts at pass 0 only, so `runs` is the number of runs started, whatever the pass count. The
    // hook is called after the increment and before any tile of that run.
    FilterPassTablesPtr setupPass(int pass) override
    {
        if (pass == 0) {
            ++runs;
            if (onRunStart)
                onRunStart();
        }
        return nullptr;
    }
    // `running` is raised on entry and lowered on the single way out, so zero means that no tile
    // is inside this method and the source surface is not being read here.
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        ++running;
        const StepRect &t = job->tile;
        // The bounds hold the last column and row, hence the added one to get a width and height
        // for the clamped read.
        const int w = job->imageBounds[2] + 1;
        const int h = job->imageBounds[3] + 1;
        // The tile's ends are inclusive: rows 0 to 511 count as 512 at step 1, and as 511 / 4 + 1
        // = 128 at step 4.
        job->rowsDone = 0;
        job->rowsTotal = (t.y1 - t.y0) / t.step + 1;
        for (int y = t.y0; y <= t.y1; y += t.step) {
            // Asked before each row, so a cancelled tile stops at a row boundary and leaves its
            // remaining rows unwritten. It breaks out instead of returning so that `running` is
            // still lowered.
            if (!job->nextUnit())
                break;
            if (job->finalRender) {
                // Yields instead of blocking, because nothing signals the gate: the loop has to
                // look again both for an opened gate and for a stop request. Without the second
                // check a cancelled run would never end while the gate is closed.
                while (gateClosed.load() && !job->stopRequested())
                    QThread::yieldCurrentThread();
            }
            // Inverts the colour bits and forces full alpha: 0x80102030 becomes 0xffefdfcf. A
            // second pass inverts the colour back, so an even number of passes shows only as a
            // shift to the right by reach times passes.
            for (int x = t.x0; x <= t.x1; x += t.step)
                *dst->pixelPtr(x, y) = (pixelAtEdgeClamped(src, x - reach, y, w, h) ^ 0x00ffffffu) | 0xff000000u;
        }
        --running;
    }

    int reach;
    int passes;
    bool covers;
    bool selectionFilter;
    // Atomic because tiles read it on worker threads while the test changes it on the GUI thread.
    // The two counters below are shared the other way round.
    std::atomic<bool> gateClosed{false};
    std::atomic<int> running{0};
    std::atomic<int> runs{0};
    // Not guarded by a lock, so set it only while no run is under way.
    std::function<void()> onRunStart;
};

// Stands in for a brush stroke: runs on the command thread (which holds the
// project mutex meanwhile) until the GUI thread waits for that mutex, or
// `enough` holds.
class SlowStrokeCommand : public HistoryCommand
{
public:
    // Must be constructed on the GUI thread, since the id taken here is the thread that apply()
    // later watches. `done_` has to outlive the command's execution.
    SlowStrokeCommand(std::atomic<bool> *done_, std::function<bool()> enough_)
        : done(done_), gui(fixture::currentThreadId()), enough(std::move(enough_))
    {
        setName(QStringLiteral("Stroke"));
    }
    bool runsOnCommandThread() override { return true; }
    void apply(Project *project) override
    {
        // On the GUI thread itself the wait is skipped, as a thread cannot wait for its own block.
        // `done` is set last, so it tells that the stroke has ended and not merely begun.
        if (fixture::currentThreadId() != gui)
            fixture::waitUntilBlockedOn(gui, project->projectMutex, enough);
        *done = true;
    }
    // Nothing was painted, so there is nothing to take back or repeat.
    void undo() override {}
    void redo() override {}
    std::atomic<bool> *done;
    pid_t gui;
    std::function<bool()> enough;
};

// A project with one bitmap layer at the given place, left inactive so that
// the test sends the compositing signals itself.
struct Scene
{
    // The layer goes in directly and not through a command, so the undo stack starts empty and a
    // later count of 1 is the applied filter alone.
    Scene(const QSize &image, const QRect &layerRect)
        : project(image.width(), image.height())
    {
        layer = new BitmapLayer(&project, layerRect.width(), layerRect.height());
        layer->surface()->setOrigin(layerRect.topLeft());
        fillPattern(layer->surface(), 7);
        project.insertLayer(layer, nullptr);
        project.setSelectedLayer(layer);
    }
    // Adds to the mask without clearing it; a test that wants another selection clears the old one
    // first. The bounds are refreshed afterwards because filling the mask is a separate step from
    // updating them.
    void select(const QRect &r)
    {
        project.selection->mask()->fillRect(0xffffffffu, StepRect(r, 1));
        project.selection->updateBounds();
    }
    ImageSurfaceBase *surface() const { return layer->surface(); }

    Project project;
    BitmapLayer *layer;
};

// What a finished run must hold: the same passes run synchronously.
std::unique_ptr<ImageSurfaceBase> reference(Filter *filter, Project *project, const ImageSurfaceBase *source,
                                            const QRect &r)
{
    // Runs in the calling thread, so the filter's gate must be open. The source must still hold
    // the unfiltered pixels, which is why the tests call this before finish() applies the result.
    auto result = std::make_unique<ImageSurfaceBase>(r);
    ImageSurfaceBase scratch(r);
    Filter::runPasses(filter, project, result.get(), &scratch, source, StepRect(r, 1), true, nullptr);
    return result;
}

// Timers and queued signals are delivered only while events are processed, so a plain sleep would
// never see a restart. The condition is tested first: if it already holds, no event is handled at
// all. Returns false after `ms` milliseconds.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs commands the way the application window does.
class ExecutingWindow : public MainWindow
{
public:
    explicit ExecutingWindow(Project *p) : project(p) {}
    void executeCommand(Command *command, Tool *) override
    {
        // A true result leaves the command with the caller, which deletes it. On false the
        // project's history has kept it, and deleting it here would leave a dangling pointer
        // there.
        if (command && Command::executeOn(command, project))
            delete command;
    }
    Project *project;
};

// Hidden dialogs are passed over, so a null result means that no dialog is on screen, even if one
// still exists.
QDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// What the scripted presenter in finish() does: let the run end, cancel it and then wait, or
// return false at once with the tiles still held.
enum ProgressAction { WaitForResult, CancelRun, RejectDialog };

} // namespace

class TestFilterCompute : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerQmlTypes();
        // A one-core machine's pool: a gated run must not keep the progress
        // dialog from painting, which Qt splits over this pool.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    void init()
    {
        m_presenterCalls = 0;
        // The default presenter counts and reports success without waiting. Tests that expect no
        // progress display check that the count stayed 0.
        FilterCompute::setProgressPresenter([this](FilterCompute *) {
            ++m_presenterCalls;
            return true;
        });
    }
    // Besides bringing back the built-in dialog, this drops presenters that captured a test's
    // local variables by reference, which are gone by now.
    void cleanup() { FilterCompute::setProgressPresenter(nullptr); }

    void runRect_data()
    {
        // The expected area is the layer grown by the reach and cut to the image, joined with the
        // layer itself, then limited to the selection if there is one. A covering filter starts
        // from the whole image instead.
        QTest::addColumn<QRect>("layer");
        QTest::addColumn<int>("reach");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<bool>("selectionFilter");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("laterSelection");
        QTest::addColumn<QRect>("expected");
        const QRect none;
        // Image 400 x 300 throughout.
        QTest::newRow("generator over a small layer")
            << QRect(50, 50, 100, 100) << 0 << true << false << none << none << QRect(0, 0, 400, 300);
        QTest::newRow("blur over the whole image")
            << QRect(0, 0, 400, 300) << 10 << false << false << none << none << QRect(0, 0, 400, 300);
        QTest::newRow("blur over a small layer")
            << QRect(50, 50, 100, 100) << 10 << false << false << none << none << QRect(40, 40, 120, 120);
        // The layer spans columns -20 to 429. Cutting at the image alone would lose what lies
        // outside 0 to 399, so the layer's own bounds are kept.
        QTest::newRow("layer past every edge keeps its edges")
            << QRect(-20, -30, 450, 400) << 10 << false << false << none << none << QRect(-20, -30, 450, 400);
        QTest::newRow("layer on the right edge")
            << QRect(350, 0, 50, 300) << 10 << false << false << none << none << QRect(340, 0, 60, 300);
        // Columns 5 to 14 grow to -5 to 24 and are cut to 0 to 24, 25 wide. Rows 290 to 294 grow
        // to 280 to 304 and are cut to 280 to 299, 20 high.
        QTest::newRow("reach cut at the image border")
            << QRect(5, 290, 10, 5) << 10 << false << false << none << none << QRect(0, 280, 25, 20);
        QTest::newRow("selection limits a blur")
            << QRect(0, 0, 400, 300) << 5 << false << false << QRect(10, 10, 40, 40) << none
            << QRect(10, 10, 40, 40);
        // The grown layer begins at 45 and the selection ends at 99, so the overlap runs from 45
        // to 99 both ways.
        QTest::newRow("selection partly over the layer")
            << QRect(50, 50, 100, 100) << 5 << false << false << QRect(0, 0, 100, 100) << none
            << QRect(QPoint(45, 45), QPoint(99, 99));
        QTest::newRow("selection outside the layer")
            << QRect(0, 0, 100, 100) << 5 << false << false << QRect(300, 200, 50, 50) << none << QRect();
        QTest::newRow("generator fills the selection")
            << QRect(50, 50, 10, 10) << 0 << true << false << QRect(200, 100, 30, 20) << none
            << QRect(200, 100, 30, 20);
        // The second selection is made after the filter became active, and the first one still
        // counts.
        QTest::newRow("selection remembered when the filter opened")
            << QRect(0, 0, 400, 300) << 5 << false << false << QRect(10, 10, 40, 40) << QRect(100, 100, 20, 20)
            << QRect(10, 10, 40, 40);
        QTest::newRow("selection filter ignores the selection bounds")
            << QRect() << 3 << false << true << QRect(10, 10, 40, 40) << none << QRect(0, 0, 400, 300);
    }
    void runRect()
    {
        QFETCH(QRect, layer);
        QFETCH(int, reach);
        QFETCH(bool, covers);
        QFETCH(bool, selectionFilter);
        QFETCH(QRect, selection);
        QFETCH(QRect, laterSelection);
        QFETCH(QRect, expected);
        // An empty layer rectangle gets a one-pixel layer, since the selection filter's row does
        // not use the layer as its target.
        Scene scene(QSize(400, 300), layer.isEmpty() ? QRect(0, 0, 1, 1) : layer);
        ReachFilter filter(reach, 1, covers, selectionFilter);
        if (!selection.isEmpty())
            scene.select(selection);
        ImageSurfaceBase *target = selectionFilter ? scene.project.selection->mask() : scene.surface();
        if (!laterSelection.isEmpty()) {
            // The order matters: the filter becomes active while the first selection stands, and
            // only then is the selection replaced.
            scene.project.setActiveFilter(&filter);
            scene.project.selection->clear();
            scene.select(laterSelection);
        }
        FilterCompute compute(&filter, target, &scene.project);
        QCOMPARE(compute.runRect(), expected);
        // Aborting first keeps finish() from computing and applying a result that this test has no
        // use for.
        compute.abort();
        compute.finish();
        // The filter is destroyed before the scene, so the project must let go of it here.
        scene.project.setActiveFilter(nullptr);
    }

    // The background result equals a synchronous run; Ok with nothing
    // pending applies it at once, and undo gives the layer back.
    void computesAndApplies_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<QRect>("layer");
        // With a reach of 4 the area is 608 x 538, more than 512 both ways, so tile seams occur
        // across and down.
        QTest::newRow("one pass, tiles of 512") << 1 << QRect(30, 20, 600, 530);
        QTest::newRow("two passes") << 2 << QRect(0, 0, 700, 600);
        QTest::newRow("three passes") << 3 << QRect(-5, 10, 100, 80);
    }
    void computesAndApplies()
    {
        QFETCH(int, passes);
        QFETCH(QRect, layer);
        Watchdog watchdog(60);
        Scene scene(QSize(640, 560), layer);
        ReachFilter filter(4, passes);
        const QList<unsigned int> before = pixels(scene.surface());
        const QRect beforeBounds = scene.surface()->bounds();
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        const QRect r = compute.runRect();
        // Taken before the run is applied, while the surface still holds its original pixels.
        const auto expected = reference(&filter, &scene.project, scene.surface(), r);

        QVERIFY(compute.isPending());
        compute.start();
        QVERIFY(!compute.isPending());
        QVERIFY(waitFor([&] { return compute.isComplete(); }));
        QCOMPARE(compute.progress(), 1.0f);
        QCOMPARE(pixels(compute.result()), pixels(expected.get()));

        compute.finish();
        QCOMPARE(m_presenterCalls, 0);
        QCOMPARE(scene.project.undoStack.count(), 1);
        // Applying may enlarge the layer: here its bounds become the old ones joined with the run
        // area.
        QCOMPARE(scene.surface()->bounds(), beforeBounds | r);
        // A sample is enough here, as the whole result was compared above.
        for (int y = r.top(); y <= r.bottom(); y += 7)
            for (int x = r.left(); x <= r.right(); x += 5)
                QCOMPARE(scene.surface()->pixelAt(x, y), expected->pixelAt(x, y));
        scene.project.undo();
        QCOMPARE(scene.surface()->bounds(), beforeBounds);
        QCOMPARE(pixels(scene.surface()), before);
    }

    // A compositing pass cancels a running computation (its tiles stop at
    // the next row); a completed pass starts the timer, whose expiry starts
    // the run afresh.
    void parameterChangeCancelsAndRestarts()
    {
        Watchdog watchdog(60);
        Scene scene(QSize(300, 200), QRect(0, 0, 300, 200));
        ReachFilter filter(2);
        filter.gateClosed = true;
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        compute.start();
        QVERIFY(waitFor([&] { return filter.running > 0; }));
        QCOMPARE(filter.runs.load(), 1);

        emit scene.project.compStarted();
        QVERIFY(compute.isPending());
        QVERIFY(filter.isCancelled());
        // The gate is still closed, so the tiles can have left only through the stop request.
        // isComplete() holds for a cancelled run too, which is why the tests check isCancelled()
        // separately.
        QVERIFY(waitFor([&] { return filter.running == 0 && compute.isComplete(); }));
        QVERIFY(!compute.isTimerActive());

        emit scene.project.compCompleted();
        QVERIFY(compute.isTimerActive());
        // Opened before events are processed again, so the restarted run is not held.
        filter.gateClosed = false;
        QVERIFY(waitFor([&] { return filter.runs == 2 && compute.isComplete(); }));
        QVERIFY(!filter.isCancelled());
        QCOMPARE(pixels(compute.result()),
                 pixels(reference(&filter, &scene.project, scene.surface(), compute.runRect()).get()));
        compute.finish();
        QCOMPARE(scene.project.undoStack.count(), 1);
    }

    void finish_data()
    {
        QTest::addColumn<bool>("pendingAtFinish");
        QTest::addColumn<bool>("abortFirst");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("presenterCalls");
        QTest::addColumn<bool>("applied");
        QTest::newRow("Ok with the result ready") << false << false << int(WaitForResult) << 0 << true;
        QTest::newRow("Ok right after a change") << true << false << int(WaitForResult) << 1 << true;
        QTest::newRow("progress cancelled") << true << false << int(CancelRun) << 1 << false;
        QTest::newRow("progress rejected") << true << false << int(RejectDialog) << 1 << false;
        QTest::newRow("dialog cancelled") << true << true << int(WaitForResult) << 0 << false;
    }
    void finish()
    {
        QFETCH(bool, pendingAtFinish);
        QFETCH(bool, abortFirst);
        QFETCH(int, action);
        QFETCH(int, presenterCalls);
        QFETCH(bool, applied);
        Watchdog watchdog(60);
        Scene scene(QSize(300, 200), QRect(0, 0, 300, 200));
        const QList<unsigned int> before = pixels(scene.surface());
        // Two inversions cancel out, so an applied result differs from the original by a shift of
        // two columns and full alpha.
        ReachFilter filter(1, 2);
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        if (!pendingAtFinish) {
            compute.start();
            QVERIFY(waitFor([&] { return compute.isComplete(); }));
        }
        // Closed only now, so a result computed above stays ready, while a run started by finish()
        // is held long enough for the presenter to see it running.
        filter.gateClosed = true;
        if (abortFirst)
            compute.abort();
        int calls = 0;
        bool sawRunning = false;
        FilterCompute::setProgressPresenter([&](FilterCompute *c) {
            ++calls;
            sawRunning = c->future().isRunning();
            // Leaves the gate closed: finish() has to stop the tiles itself, which the check for
            // zero running tiles confirms.
            if (action == RejectDialog)
                return false;
            // The wait below still returns true after a cancel, so finish() must also heed the
            // cancellation and not only the presenter's answer.
            if (action == CancelRun)
                c->cancel();
            filter.gateClosed = false;
            return waitFor([c] { return c->isComplete(); });
        });
        compute.finish();
        QCOMPARE(calls, presenterCalls);
        if (calls)
            QVERIFY(sawRunning);
        QVERIFY(compute.isFinishing());
        QCOMPARE(filter.running.load(), 0);
        QCOMPARE(scene.project.undoStack.count(), applied ? 1 : 0);
        QCOMPARE(pixels(scene.surface()) != before, applied);
        // Changes after Ok are ignored.
        emit scene.project.compStarted();
        QVERIFY(!compute.isPending());
    }

    // Without a presenter a modal dialog shows the progress: it appears
    // when the run is still going after 500 ms, closes itself once the run is complete, and its Cancel
    // stops the run so that nothing is applied.
    void defaultProgressDialog_data()
    {
        QTest::addColumn<bool>("clickCancel");
        QTest::newRow("run completes") << false;
        QTest::newRow("Cancel clicked") << true;
    }
    void defaultProgressDialog()
    {
        QFETCH(bool, clickCancel);
        Watchdog watchdog(60);
        Scene scene(QSize(300, 200), QRect(0, 0, 300, 200));
        const QList<unsigned int> before = pixels(scene.surface());
        ExecutingWindow window(&scene.project);
        appWindow = &window;
        FilterCompute::setProgressPresenter(nullptr);
        ReachFilter filter(1);
        filter.gateClosed = true;
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        // The starting values are the failing ones, so a timer that never fires cannot pass the
        // test.
        bool earlyDialog = true;
        bool lateDialog = false;
        // Both timers are set before finish(), which does not return until the run ends, and they
        // fire inside its event loop: 300 ms is before the dialog is due and 800 ms after.
        QTimer::singleShot(300, [&] { earlyDialog = openDialog() != nullptr; });
        QTimer::singleShot(800, [&] {
            QDialog *d = openDialog();
            lateDialog = d != nullptr;
            // The QML dialog's Cancel, once its body has loaded.
            auto *view = d ? d->findChild<DialogView *>() : nullptr;
            QQuickItem *root = view ? view->rootObject() : nullptr;
            auto *cancel = root ? root->findChild<QQuickItem *>(QStringLiteral("cancelButton")) : nullptr;
            lateDialog = lateDialog && cancel;
            // If the button was not found the gate is opened anyway, so finish() returns and the
            // test fails on `lateDialog` instead of hanging.
            if (clickCancel && cancel)
                QMetaObject::invokeMethod(cancel, "clicked");
            else
                filter.gateClosed = false;
        });
        compute.finish();
        // The global pointer must not outlast the local window.
        appWindow = nullptr;
        QVERIFY(!earlyDialog);
        QVERIFY(lateDialog);
        QVERIFY(!openDialog());
        QCOMPARE(filter.isCancelled(), clickCancel);
        QCOMPARE(scene.project.undoStack.count(), clickCancel ? 0 : 1);
        QCOMPARE(pixels(scene.surface()) != before, !clickCancel);
    }

    // A command must not run while tiles read the surface it may change: it
    // cancels the run and waits for the tiles; the run starts again later.
    void commandDuringARunCancelsAndRestarts()
    {
        Watchdog watchdog(60);
        Scene scene(QSize(1100, 600), QRect(0, 0, 1100, 600));
        ReachFilter filter(3);
        filter.gateClosed = true;
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        QStringList log;
        compute.start();
        QVERIFY(waitFor([&] { return filter.running > 0; }));

        auto *command = new LogCommand(&log, QStringLiteral("A"));
        // False means the project took the command over, so the test does not delete it.
        QVERIFY(!Command::executeOn(command, &scene.project));
        QCOMPARE(log, QStringList{QStringLiteral("redo A")});
        // The gate is still closed, so the tiles ended by cancellation, and they had ended by the
        // time executeOn() returned.
        QCOMPARE(filter.running.load(), 0);
        QVERIFY(!compute.future().isRunning());
        QVERIFY(compute.isPending());
        QVERIFY(compute.isTimerActive());

        // The timer restarts it; an undo stops it the same way.
        QVERIFY(waitFor([&] { return filter.runs == 2 && filter.running > 0; }));
        scene.project.undo();
        QCOMPARE(log.last(), QStringLiteral("undo A"));
        QCOMPARE(filter.running.load(), 0);
        QVERIFY(!compute.future().isRunning());
        QVERIFY(compute.isPending());

        filter.gateClosed = false;
        QVERIFY(waitFor([&] { return filter.runs == 3 && compute.isComplete(); }));
        QCOMPARE(pixels(compute.result()),
                 pixels(reference(&filter, &scene.project, scene.surface(), compute.runRect()).get()));
        compute.finish();
        QCOMPARE(m_presenterCalls, 0);
        // Command A was undone, so applying the filter replaces it in the history and one entry
        // remains.
        QCOMPARE(scene.project.undoStack.count(), 1);
        QCOMPARE(scene.project.undoStack.commandToUndo()->name(), QStringLiteral("Reach"));
    }

    // A stroke still on the command thread when the run is due again is
    // committed first: the run never reads the layer while it changes.
    void queuedStrokeRunsBeforeTheRestart()
    {
        Watchdog watchdog(60);
        Scene scene(QSize(300, 200), QRect(0, 0, 300, 200));
        ReachFilter filter(1);
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        compute.start();
        QVERIFY(waitFor([&] { return compute.isComplete(); }));
        std::atomic<bool> strokeDone{false};
        bool strokeDoneAtRestart = false;
        // Set after the first run has completed, so it records the stroke's state at the restart
        // alone.
        filter.onRunStart = [&] { strokeDoneAtRestart = strokeDone; };
        // The stroke lasts until the restart waits for it, or a run starts
        // beside it.
        QVERIFY(!Command::executeOn(new SlowStrokeCommand(&strokeDone, [&] { return filter.runs >= 2; }),
                                    &scene.project));
        QVERIFY(compute.isPending());
        QVERIFY(waitFor([&] { return filter.runs == 2 && compute.isComplete(); }));
        QVERIFY(strokeDoneAtRestart);
        compute.abort();
        compute.finish();
    }

    // Commands during the computation may take the target's layer out of
    // the project (an undo) and free it (a new command drops the undone
    // one): no run starts on it, and finish() applies and reports nothing.
    void targetLayerGoneDuringTheComputation_data()
    {
        QTest::addColumn<bool>("freed");
        QTest::newRow("layer undone") << false;
        QTest::newRow("layer freed") << true;
    }
    void targetLayerGoneDuringTheComputation()
    {
        QFETCH(bool, freed);
        Watchdog watchdog(60);
        Scene scene(QSize(300, 200), QRect(0, 0, 300, 200));
        // Added through a command, unlike the scene's own layer, so that undo can take it out
        // again.
        QVERIFY(!Command::executeOn(new NewLayerCommand, &scene.project));
        QPointer<Layer> layer = scene.project.selectedLayer();
        QVERIFY(layer && layer != scene.layer);
        // A plain pointer that dangles once the layer is freed, so from then on the computation
        // must find out that its target is gone without reading through it.
        ImageSurfaceBase *target = layer->editSurface();
        target->setBounds(QRect(20, 10, 200, 150));
        fillPattern(target, 3);
        ReachFilter filter(4, 2);
        FilterCompute compute(&filter, target, &scene.project);
        compute.start();
        QVERIFY(compute.hasTarget());

        scene.project.undo();
        if (freed)
            QVERIFY(!Command::executeOn(new SelectAllCommand, &scene.project));
        QCOMPARE(layer.isNull(), freed);
        QVERIFY(!compute.hasTarget());
        QCOMPARE(compute.runRect(), QRect());
        // Read after the undo and the optional new command, both of which change the history, so
        // that only finish() is measured.
        const int historyBefore = scene.project.undoStack.count();
        compute.finish();
        QVERIFY(filter.isCancelled());
        QCOMPARE(filter.running.load(), 0);
        QCOMPARE(m_presenterCalls, 0);
        QCOMPARE(scene.project.undoStack.count(), historyBefore);
    }

    // A selection outside the layer gives an empty run: Ok changes nothing.
    void emptyRunRectChangesNothing()
    {
        Scene scene(QSize(400, 300), QRect(0, 0, 100, 100));
        scene.select(QRect(300, 200, 50, 50));
        ReachFilter filter(5);
        const QList<unsigned int> before = pixels(scene.surface());
        FilterCompute compute(&filter, scene.surface(), &scene.project);
        // The grown layer ends at column 104 and the selection begins at 300. The run was never
        // started, so finish() meets the empty area by itself.
        compute.finish();
        QCOMPARE(pixels(scene.surface()), before);
        QCOMPARE(scene.surface()->bounds(), QRect(0, 0, 100, 100));
    }

    void previewImageOutlivesProvider()
    {
        ImageSurfaceBase source(QRect(3, 2, 17, 9));
        fillPattern(&source, 99);
        ReachFilter filter(2, 3);
        auto expected = std::make_unique<ImageSurfaceBase>(source.bounds());
        {
            ImageSurfaceBase scratch(source.bounds());
            // No project is passed, which this filter allows because it reads nothing but its tile
            // job and the source.
            Filter::runPasses(&filter, nullptr, expected.get(), &scratch, &source, StepRect(source.bounds(), 1),
                              false, nullptr);
        }
        auto *provider = new FilterPreviewProvider;
        provider->renderFilter(&filter, &source);
        QImage image = provider->image();
        // A QImage copy shares its pixels until one side is written to, so both are still one
        // buffer when the provider is deleted.
        QImage copy = image;
        delete provider;
        QCOMPARE(image.size(), QSize(17, 9));
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        // The image starts at (0, 0) while the source starts at (3, 2), hence the offsets.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x)
                QCOMPARE(image.pixel(x, y), expected->pixelAt(x + 3, y + 2));
        // Writing to one copy leaves the other as rendered.
        image.setPixel(0, 0, 0xff123456u);
        QCOMPARE(copy.pixel(0, 0), expected->pixelAt(3, 2));
    }

private:
    int m_presenterCalls = 0;
};

QTEST_MAIN(TestFilterCompute)

} // namespace tst_filtercompute

#include "tst_filtercompute.moc"
