#include "Filter.h"
#include "FilterFuture.h"
#include "ImageSurface.h"
#include "TsanAnnotations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QTest>
#include "TestMain.h"
#include <QScopeGuard>
#include <QThreadPool>
#include <atomic>
#include <functional>

namespace tst_filterexecution {

namespace {

struct PassRecord
{
    int pass;
    const ImageSurfaceBase *src;
    const ImageSurfaceBase *dst;
    const ImageSurfaceBase *runSource;
};

// Writes pass + 1 into its tile and records where each pass read and wrote.
class RecordingFilter : public PointFilter
{
    Q_OBJECT
public:
    explicit RecordingFilter(int passes, int mode = 0)
        : PointFilter(QStringLiteral("Recording")), passes(passes), mode(mode) {}
    int passCount(bool) override { return passes; }
    int tileMode(int) override { return mode; }
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        {
            QMutexLocker locker(&lock);
            records.append({job->pass, src, dst, job->runSource});
        }
        const StepRect &t = job->tile;
        job->rowsDone = 0;
        job->rowsTotal = (t.y1 - t.y0 + 1) / t.step;
        for (int y = t.y0; y <= t.y1; y += t.step) {
            if (!job->nextUnit())
                return;
            for (int x = t.x0; x <= t.x1; x += t.step)
                *dst->pixelPtr(x, y) = unsigned(job->pass + 1);
        }
    }

    int passes;
    int mode;
    QMutex lock;
    QList<PassRecord> records;
};

// Snapshots its parameter per pass; a final render's tiles wait at a gate.
struct ValueTable : FilterPassTables
{
    unsigned int value;
};

class GatedFilter : public PointFilter
{
    Q_OBJECT
public:
    explicit GatedFilter(int passes) : PointFilter(QStringLiteral("Gated")), passes(passes) {}
    int passCount(bool) override { return passes; }
    FilterPassTablesPtr setupPass(int) override
    {
        auto t = std::make_shared<ValueTable>();
        t->value = value;
        return t;
    }
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *, FilterProcess *job) override
    {
        const StepRect &t = job->tile;
        const ValueTable *table = job->tablesAs<ValueTable>();
        job->rowsDone = 0;
        job->rowsTotal = t.y1 - t.y0 + 1;
        if (job->finalRender) {
            ++entered;
            while (gateClosed.load())
                QThread::yieldCurrentThread();
        }
        for (int y = t.y0; y <= t.y1; ++y) {
            if (!job->nextUnit())
                return;
            for (int x = t.x0; x <= t.x1; ++x)
                *dst->pixelPtr(x, y) = table ? table->value : 0xdeadu;
        }
        ++finished[job->pass];
    }

    int passes;
    unsigned int value = 1;
    std::atomic<bool> gateClosed{true};
    std::atomic<int> entered{0};
    std::atomic<int> finished[3] = {0, 0, 0};
};

// Polls a condition for at most ten seconds, so that a test whose premise
// never comes fails within seconds rather than when CTest gives up on it.
bool waitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Opens a gated filter's gate however the test ends. Declared after the run's
// FilterFuture, so that the gate is open before the future waits for its
// tiles on the way out of a failed check.
class GateOpener
{
public:
    explicit GateOpener(GatedFilter *filter) : m_filter(filter) {}
    ~GateOpener() { m_filter->gateClosed = false; }
    GateOpener(const GateOpener &) = delete;
    GateOpener &operator=(const GateOpener &) = delete;

private:
    GatedFilter *m_filter;
};

// The reports of a run's passes that its watcher has still to deliver (all
// posted by the time the run has finished), and whatever work they start.
void deliverLateReports()
{
    QCoreApplication::sendPostedEvents();
    filterRunPool()->waitForDone();
}

} // namespace

class TestFilterExecution : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The pools of a two-core machine: a gated run holds all of its own,
        // and nothing here may need a free thread beside it.
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        filterRunPool()->setMaxThreadCount(2);
    }

    void tiles_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<QRect>>("expected");
        QTest::newRow("tiles") << QRect(0, 0, 1000, 700) << 1 << 0
                               << QList<QRect>{QRect(QPoint(0, 0), QPoint(511, 511)), QRect(QPoint(512, 0), QPoint(999, 511)),
                                               QRect(QPoint(0, 512), QPoint(511, 699)), QRect(QPoint(512, 512), QPoint(999, 699))};
        QList<QRect> rows;
        for (int y = 0; y < 700; y += 128)
            rows.append(QRect(QPoint(0, y), QPoint(999, std::min(y + 127, 699))));
        QTest::newRow("rows") << QRect(0, 0, 1000, 700) << 1 << 1 << rows;
        QList<QRect> columns;
        for (int x = 0; x < 1000; x += 128)
            columns.append(QRect(QPoint(x, 0), QPoint(std::min(x + 127, 999), 699)));
        QTest::newRow("columns") << QRect(0, 0, 1000, 700) << 1 << 2 << columns;
        QTest::newRow("rows at step 4") << QRect(0, 0, 1002, 10) << 4 << 1
                                        << QList<QRect>{QRect(QPoint(0, 0), QPoint(999, 7))};
        QTest::newRow("unknown mode") << QRect(0, 0, 100, 100) << 1 << 3 << QList<QRect>{};
        QTest::newRow("narrower than a cell") << QRect(1, 1, 6, 6) << 8 << 0 << QList<QRect>{};
    }

    void tiles()
    {
        QFETCH(QRect, rect);
        QFETCH(int, step);
        QFETCH(int, mode);
        QFETCH(QList<QRect>, expected);
        QList<QRect> got;
        for (const StepRect &t : filterTiles(StepRect(rect, step), mode)) {
            QCOMPARE(t.step, step);
            got.append(t.rect());
        }
        QCOMPARE(got, expected);
    }

    // Every sampled pixel of the rectangle is computed by exactly one job,
    // whatever the mode, step and placement of the rectangle.
    void tilesCoverEachSampleOnce_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("step");
        for (int step : {1, 2, 4, 8}) {
            QTest::addRow("aligned, step %d", step) << QRect(0, 0, 1100, 600) << step;
            QTest::addRow("offset, step %d", step) << QRect(-37, 3, 1203, 517) << step;
        }
    }

    void tilesCoverEachSampleOnce()
    {
        QFETCH(QRect, rect);
        QFETCH(int, step);
        for (int mode = 0; mode < 3; ++mode) {
            std::vector<char> seen(size_t(rect.width()) * size_t(rect.height()), 0);
            qsizetype count = 0;
            for (const StepRect &t : filterTiles(StepRect(rect, step), mode)) {
                QVERIFY(rect.contains(t.rect()));
                QCOMPARE(floorDiv(t.x0, step) * step, t.x0);
                QCOMPARE(floorDiv(t.y0, step) * step, t.y0);
                for (int y = t.y0; y <= t.y1; y += step)
                    for (int x = t.x0; x <= t.x1; x += step) {
                        char &cell = seen[size_t(y - rect.top()) * size_t(rect.width()) + size_t(x - rect.left())];
                        QVERIFY2(!cell, "a sample is computed twice");
                        cell = 1;
                        ++count;
                    }
            }
            const QRect cells = alignToStep(StepRect(rect, step), rect);
            QCOMPARE(count, qsizetype(cells.width() / step) * (cells.height() / step));
        }
    }

    void passDestinationsAlternate_data()
    {
        QTest::addColumn<int>("passes");
        QTest::addColumn<QString>("order"); // r = result, s = scratch
        QTest::newRow("1") << 1 << "r";
        QTest::newRow("2") << 2 << "sr";
        QTest::newRow("3") << 3 << "rsr";
        QTest::newRow("4") << 4 << "srsr";
    }

    void passDestinationsAlternate()
    {
        QFETCH(int, passes);
        QFETCH(QString, order);
        ImageSurfaceBase source(600, 300), result(600, 300), scratch(600, 300);
        for (bool asynchronous : {false, true}) {
            RecordingFilter filter(passes);
            FilterFuture future;
            Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 599, 299), true,
                              asynchronous ? &future : nullptr);
            future.waitForFinished();
            QString got;
            const ImageSurfaceBase *previous = &source;
            for (int p = 0; p < passes; ++p) {
                const ImageSurfaceBase *dst = nullptr;
                for (const PassRecord &r : std::as_const(filter.records)) {
                    if (r.pass != p)
                        continue;
                    QCOMPARE(r.src, previous);
                    QCOMPARE(r.runSource, &source);
                    QVERIFY(!dst || dst == r.dst);
                    dst = r.dst;
                }
                QVERIFY(dst);
                got += dst == &result ? "r" : "s";
                previous = dst;
            }
            QCOMPARE(got, order);
            QCOMPARE(*result.pixelPtr(599, 299), unsigned(passes));
        }
    }

    void noPassesWriteNothing()
    {
        ImageSurfaceBase source(10, 10), result(10, 10), scratch(10, 10);
        RecordingFilter filter(0);
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 9, 9), true, nullptr);
        QVERIFY(filter.records.isEmpty());
        FilterFuture future;
        QCOMPARE(future.progress(), 0.0f);
        QVERIFY(!future.isRunning());
        QVERIFY(!future.isComplete());
    }

    void progressAndWaitWithoutEventLoop()
    {
        ImageSurfaceBase source(700, 300), result(700, 300), scratch(700, 300);
        RecordingFilter filter(2);
        FilterFuture future;
        QCOMPARE(future.progress(), 0.0f);
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 699, 299), true, &future);
        QVERIFY(future.isRunning());
        future.future().waitForFinished();
        QCOMPARE(future.currentPass(), 0);
        QCOMPARE(future.progress(), 0.5f);
        future.waitForFinished();
        QVERIFY(future.isComplete());
        QVERIFY(!future.isRunning());
        QVERIFY(!future.isStopped());
        QCOMPARE(future.progress(), 1.0f);
        QCOMPARE(*result.pixelPtr(350, 150), 2u);
        // The watcher's late reports of passes already advanced start nothing.
        const qsizetype jobs = filter.records.size();
        deliverLateReports();
        QCOMPARE(filter.records.size(), jobs);
        QCOMPARE(future.currentPass(), 2);
    }

    void eventLoopRunsThePasses()
    {
        ImageSurfaceBase source(300, 300), result(300, 300), scratch(300, 300);
        RecordingFilter filter(3, 1);
        FilterFuture future;
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 299, 299), false, &future);
        QTRY_VERIFY(future.isComplete());
        QCOMPARE(*result.pixelPtr(0, 0), 3u);
    }

    void cancelStopsBeforeTheNextPass()
    {
        ImageSurfaceBase source(1024, 1024), result(1024, 1024), scratch(1024, 1024);
        GatedFilter filter(2);
        FilterFuture future;
        GateOpener opener(&filter);
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 1023, 1023), true, &future);
        QVERIFY(waitFor([&] { return filter.entered.load() > 0; }));
        filter.cancelled = true;
        future.cancel();
        QVERIFY(future.isRunning());
        filter.gateClosed = false;
        // Without waiting: once the running tiles return the run is over.
        QTRY_VERIFY(!future.isRunning());
        QVERIFY(future.isComplete());
        QVERIFY(future.isStopped());
        future.waitForFinished();
        deliverLateReports();
        QCOMPARE(filter.finished[1].load(), 0);
        QVERIFY(filter.finished[0].load() < 4);
    }

    void waitReturnsAfterCancel()
    {
        ImageSurfaceBase source(1024, 1024), result(1024, 1024), scratch(1024, 1024);
        GatedFilter filter(2);
        FilterFuture future;
        GateOpener opener(&filter);
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 1023, 1023), true, &future);
        QVERIFY(waitFor([&] { return filter.entered.load() > 0; }));
        future.cancel();
        filter.gateClosed = false;
        future.waitForFinished();
        QVERIFY(!future.isRunning());
        QVERIFY(future.isComplete());
        QCOMPARE(filter.finished[1].load(), 0);
    }

    // While a run holds every thread of its pool for a pass, work the GUI
    // thread hands to the global pool (Qt splits painting and image
    // conversions so) still runs: the GUI thread stays free to cancel.
    void runLeavesTheGlobalPoolFree()
    {
        // Two threads, both idle when the run starts: a thread of the run
        // before may still be on its way back to the pool after that run
        // reported its end, and a run that starts beside it gets one thread
        // fewer. The run's four tiles then hold every thread of its pool.
        QThreadPool *pool = filterRunPool();
        const int threads = pool->maxThreadCount();
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        pool->setMaxThreadCount(2);
        pool->waitForDone();
        ImageSurfaceBase source(1024, 1024), result(1024, 1024), scratch(1024, 1024);
        GatedFilter filter(1);
        FilterFuture future;
        GateOpener opener(&filter);
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 1023, 1023), true, &future);
        QVERIFY(waitFor([&] { return filter.entered.load() == 2; }));
        std::atomic<bool> ran{false};
        QThreadPool::globalInstance()->start(Tsan::job(&ran, [&ran] { ran = true; }));
        const bool ranBesideTheRun = waitFor([&] { return ran.load(); });
        filter.gateClosed = false;
        future.waitForFinished();
        QThreadPool::globalInstance()->waitForDone();
        Tsan::joined(&ran);
        QVERIFY(ranBesideTheRun);
    }

    // A preview preparing the same filter with a new parameter while the
    // full-resolution run is under way must not change what that run reads.
    void previewSetupDoesNotReachARunningComputation()
    {
        ImageSurfaceBase source(1024, 1024), result(1024, 1024), scratch(1024, 1024);
        ImageSurfaceBase preview(1024, 1024);
        GatedFilter filter(2);
        filter.value = 1;
        FilterFuture future;
        GateOpener opener(&filter);
        Filter::runPasses(&filter, nullptr, &result, &scratch, &source, StepRect(0, 0, 1023, 1023), true, &future);
        QVERIFY(waitFor([&] { return filter.entered.load() > 0; }));
        filter.value = 2;
        // The preview as the compositor makes it, on this thread: the gated
        // run may hold every thread of the pool.
        for (int pass = 0; pass < 2; ++pass) {
            FilterProcess job(nullptr, &filter, &source, &source, &preview, StepRect(0, 0, 1023, 1023), false, pass,
                              QRect());
            job.tables = filter.beginPass(pass);
            filter.runTile(&preview, &source, &job);
        }
        filter.gateClosed = false;
        future.waitForFinished();
        QVERIFY(future.isComplete() && !future.isStopped());
        // Pass 1 started after the change, so it took the new value; pass 0
        // (in scratch) kept the value it was prepared with.
        for (int y = 0; y < 1024; y += 97)
            for (int x = 0; x < 1024; x += 89) {
                QCOMPARE(*scratch.pixelPtr(x, y), 1u);
                QCOMPARE(*preview.pixelPtr(x, y), 2u);
            }
    }
};

QTEST_MAIN(TestFilterExecution)

} // namespace tst_filterexecution

#include "tst_filterexecution.moc"
