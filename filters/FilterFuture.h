#ifndef DAUBRICK_FILTERFUTURE_H
#define DAUBRICK_FILTERFUTURE_H

#include "Filter.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QVector>
#include <vector>

class QThreadPool;

using FilterJobList = std::vector<FilterProcess>;

// The threads of background runs (FilterFuture). A run holds every thread of
// its pool for a whole pass; Qt's own painting and image conversions on the
// GUI thread are split over the global pool and waited for, and the GUI
// thread must stay free meanwhile to show the run's progress and cancel it.
QThreadPool *filterRunPool();

// The tiles or strips of a pass over rect in a filter's tile mode: 0 tiles
// of 512 x 512, 1 full-width strips of 128 rows, 2 full-height strips of 128
// columns; any other mode gives none. Every piece is aligned to rect's step
// and empty pieces are left out.
QVector<StepRect> filterTiles(const StepRect &rect, int mode);

// Runs the passes of one filter run on filterRunPool(), one pass after the
// other, with progress and cancellation. Used from the GUI thread only;
// the surfaces the jobs name belong to the caller and must outlive the run.
class FilterFuture : public QObject
{
    Q_OBJECT
public:
    explicit FilterFuture(QObject *parent = nullptr);
    // Stops the run and waits for its running tiles, which use the job lists.
    ~FilterFuture() override;

    // Takes the job lists of a new run (one list per pass) and starts pass 0.
    // A previous run still going is cancelled and waited for first.
    void run(Filter *filter, std::vector<FilterJobList> jobs);
    // Tiles not yet started are not started; running ones stop at their next
    // row of a final render. No later pass starts.
    void cancel();

    bool isRunning() const;
    bool isStopped() const;
    bool isComplete() const;
    float progress() const;
    // Returns once no pass remains, advancing the passes itself so that no
    // event loop is needed; after a cancel, once the running tiles are done.
    void waitForFinished();

    int passCount() const { return m_passCount; }
    int currentPass() const { return m_currentPass; }
    QFuture<void> future() const { return m_future; }

public slots:
    void kickNextPass();

private slots:
    void onPassFinished();

private:
    bool cancelRequested() const { return m_cancelled || m_future.isCanceled(); }

    std::vector<FilterJobList> m_jobs;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    Filter *m_filter = nullptr;
    int m_passCount = 0;
    int m_currentPass = -1;
    bool m_cancelled = false;
};

#endif
