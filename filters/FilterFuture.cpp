#include "FilterFuture.h"

#include "TsanAnnotations.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace {

// Pieces of 512 or 128 pixels, rounded down to whole cells of the step so
// that no sampled row or column falls between two pieces.
int pieceLength(int length, int step)
{
    return std::max(step, length / step * step);
}

} // namespace

QThreadPool *filterRunPool()
{
    static QThreadPool pool;
    return &pool;
}

QVector<StepRect> filterTiles(const StepRect &rect, int mode)
{
    QVector<StepRect> tiles;
    const int step = rect.step < 1 ? 1 : rect.step;
    const QRect r = alignToStep(rect, rect.rect());
    if (r.isEmpty() || mode < 0 || mode > 2)
        return tiles;
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    auto add = [&](int left, int top, int right, int bottom) {
        const QRect piece = alignToStep(rect, QRect(QPoint(left, top), QPoint(right, bottom)));
        if (!piece.isEmpty())
            tiles.append(StepRect(piece, step));
    };
    // 64-bit ends: a rectangle near INT_MAX must not wrap around.
    auto end = [](int start, int length, int last) {
        return int(std::min<qint64>(qint64(start) + length - 1, last));
    };
    if (mode == 0) {
        const int n = pieceLength(512, step);
        for (qint64 top = y0; top <= y1; top += n)
            for (qint64 left = x0; left <= x1; left += n)
                add(int(left), int(top), end(int(left), n, x1), end(int(top), n, y1));
    } else if (mode == 1) {
        const int n = pieceLength(128, step);
        for (qint64 top = y0; top <= y1; top += n)
            add(x0, int(top), x1, end(int(top), n, y1));
    } else {
        const int n = pieceLength(128, step);
        for (qint64 left = x0; left <= x1; left += n)
            add(int(left), y0, end(int(left), n, x1), y1);
    }
    return tiles;
}

void Filter::runPasses(Filter *filter, Project *project, ImageSurfaceBase *result,
                       ImageSurfaceBase *scratch, const ImageSurfaceBase *source,
                       const StepRect &rect, bool finalRender, FilterFuture *future)
{
    if (!filter)
        return;
    const int n = filter->passCount(finalRender);
    if (n <= 0)
        return;
    // The first destination is chosen so that the last pass writes result.
    ImageSurfaceBase *buffers[2] = {result, scratch};
    int destination = (n & 1) ^ 1;
    const ImageSurfaceBase *passSource = source;
    std::vector<FilterJobList> jobs(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        ImageSurfaceBase *passDestination = buffers[destination];
        const QVector<StepRect> tiles = filterTiles(rect, filter->tileMode(p));
        jobs[size_t(p)].reserve(size_t(tiles.size()));
        for (const StepRect &tile : tiles)
            jobs[size_t(p)].emplace_back(project, filter, source, passSource, passDestination, tile,
                                         finalRender, p, rect.rect());
        passSource = passDestination;
        destination ^= 1;
    }
    if (future) {
        future->run(filter, std::move(jobs));
        return;
    }
    for (int p = 0; p < n; ++p) {
        FilterJobList &list = jobs[size_t(p)];
        const FilterPassTablesPtr tables = filter->beginPass(p);
        for (FilterProcess &job : list)
            job.tables = tables;
        QtConcurrent::blockingMap(list, Tsan::job(&list, runFilterProcess));
        Tsan::joined(&list);
    }
}

FilterFuture::FilterFuture(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &FilterFuture::onPassFinished);
}

FilterFuture::~FilterFuture()
{
    m_watcher.disconnect(this);
    m_cancelled = true;
    m_future.cancel();
    m_future.waitForFinished();
    Tsan::joined(this);
}

void FilterFuture::run(Filter *filter, std::vector<FilterJobList> jobs)
{
    if (!m_future.isFinished())
        m_future.cancel();
    // Waited for even when it has ended: the wait is what orders the tiles'
    // last reads of the old lists and tables before they are freed here.
    m_future.waitForFinished();
    Tsan::joined(this);
    m_jobs = std::move(jobs);
    m_filter = filter;
    m_passCount = int(m_jobs.size());
    m_currentPass = -1;
    m_cancelled = false;
    kickNextPass();
}

void FilterFuture::cancel()
{
    m_cancelled = true;
    m_future.cancel();
}

void FilterFuture::kickNextPass()
{
    if (m_currentPass >= m_passCount)
        return;
    ++m_currentPass;
    if (m_currentPass >= m_passCount)
        return;
    if (m_currentPass > 0 && cancelRequested())
        return;
    FilterJobList &list = m_jobs[size_t(m_currentPass)];
    const FilterPassTablesPtr tables = m_filter->beginPass(m_currentPass);
    for (FilterProcess &job : list)
        job.tables = tables;
    m_future = QtConcurrent::map(filterRunPool(), list, Tsan::job(this, runFilterProcess));
    m_watcher.setFuture(m_future);
}

// The watcher may report a pass that waitForFinished() has already advanced
// past; only a finished current pass of a run still going moves the run on.
void FilterFuture::onPassFinished()
{
    if (m_currentPass < 0 || m_currentPass >= m_passCount || cancelRequested())
        return;
    if (!m_future.isFinished())
        return;
    Tsan::joined(this);
    kickNextPass();
}

bool FilterFuture::isRunning() const
{
    if (m_future.isRunning())
        return true;
    // The pass has ended, so this wait returns at once; it orders the pass's
    // tiles before what the caller does next on the strength of the answer
    // (freeing the run's buffers, changing its target).
    QFuture<void> ended = m_future;
    ended.waitForFinished();
    Tsan::joined(this);
    return !cancelRequested() && m_currentPass >= 0 && m_currentPass < m_passCount;
}

bool FilterFuture::isStopped() const
{
    return cancelRequested() && m_currentPass >= 0 && m_future.isFinished();
}

bool FilterFuture::isComplete() const
{
    return (m_passCount > 0 && m_currentPass == m_passCount) || isStopped();
}

float FilterFuture::progress() const
{
    if (m_currentPass < 0)
        return 0.0f;
    if (m_currentPass >= m_passCount)
        return 1.0f;
    double done = 0.0;
    for (const FilterProcess &job : m_jobs[size_t(m_currentPass)]) {
        const int total = job.rowsTotal;
        const double fraction = total <= 0 ? 1.0 : std::min(1.0, double(job.rowsDone) / total);
        done += fraction * job.weight;
    }
    return float((m_currentPass + done) / m_passCount);
}

void FilterFuture::waitForFinished()
{
    for (;;) {
        if (cancelRequested() || m_currentPass < 0 || m_currentPass >= m_passCount) {
            m_future.waitForFinished();
            Tsan::joined(this);
            return;
        }
        m_future.waitForFinished();
        Tsan::joined(this);
        if (cancelRequested())
            continue;
        kickNextPass();
    }
}
