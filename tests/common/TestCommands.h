/*
 * Helpers for tests of the command history: a command that logs its calls, one that changes
 * pixels, and a timer that aborts a stuck process. The stroke command needs prepare() to pick the
 * layer, then apply() to keep the old pixels, before undo() or redo(). Both commands count their
 * living instances, so a test can tell whether they were deleted.
 */
#ifndef DAUBRICK_TESTCOMMANDS_H
#define DAUBRICK_TESTCOMMANDS_H

#include "BitmapLayer.h"
#include "Command.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "Project.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// A history command that only records what is done to it.
class LogCommand : public HistoryCommand
{
public:
    LogCommand(QStringList *log_, const QString &tag_, const char *key = nullptr, bool merges = false)
        : log(log_), tag(tag_), mergeable(merges)
    {
        setName(tag_);
        mergeKey = key;
        ++alive;
    }
    ~LogCommand() override { --alive; }
    void undo() override { log->append(QStringLiteral("undo ") + tag); }
    void redo() override { log->append(QStringLiteral("redo ") + tag); }
    // Gives the answer fixed at construction and combines nothing.
    bool mergeWith(HistoryCommand *) override { return mergeable; }

    // Not owned: the list has to outlive each undo and redo.
    QStringList *log;
    QString tag;
    bool mergeable;
    static inline std::atomic<int> alive{0};
};

// Stands in for the brush stroke: runs on the command thread, composites the
// stroke buffer's opaque pixels over its rectangle into the selected bitmap
// layer, clears the buffer there, and swaps the saved pixels on undo.
class TestStrokeCommand : public HistoryCommand
{
public:
    explicit TestStrokeCommand(const QRect &r, int delayMs = 0) : rect(r), delay(delayMs)
    {
        setName(QStringLiteral("Stroke"));
        ++alive;
    }
    ~TestStrokeCommand() override
    {
        --alive;
        delete saved;
    }
    bool runsOnCommandThread() override { return true; }
    void prepare(Project *p) override
    {
        layer = qobject_cast<BitmapLayer *>(p->selectedLayer());
        // apply() uses layer without a check, so a command that failed here must not be applied.
        failed = !layer;
    }
    void apply(Project *p) override
    {
        if (delay > 0)
            QThread::msleep(unsigned(delay));
        ranOn = QThread::currentThread();
        ImageSurfaceBase *surface = layer->surface();
        const QRect r = rect & surface->bounds() & QRect(0, 0, p->width, p->height);
        saved = new ImageSurfaceBase(r);
        saved->copyFromRect(surface, StepRect(r));
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const unsigned int s = p->strokeBuffer->pixelAt(x, y);
                // Any alpha above zero counts, and the pixel is written fully opaque: 0x40102030
                // lands as 0xff102030, while 0x00102030 leaves the layer as it was.
                if (s >> 24)
                    *surface->pixelPtr(x, y) = s | 0xff000000u;
            }
        }
        p->strokeBuffer->clearRect(StepRect(r));
    }
    void undo() override { swap(); }
    void redo() override { swap(); }
    // Exchanges the layer's pixels with the saved ones, so the same call serves both ways: after
    // an undo, saved holds the stroke's result for redo to bring back.
    void swap()
    {
        ImageSurfaceBase *surface = layer->surface();
        const QRect r = saved->bounds();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x)
                std::swap(*surface->pixelPtr(x, y), *saved->pixelPtr(x, y));
        }
    }

    QRect rect;
    int delay;
    BitmapLayer *layer = nullptr;
    ImageSurfaceBase *saved = nullptr;
    QThread *ranOn = nullptr;
    static inline std::atomic<int> alive{0};
};

// Ends the process when a test hangs (a deadlock), instead of leaving it to
// the CTest time-out.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!condition.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; }))
                  std::abort();
          })
    {
    }
    ~Watchdog()
    {
        {
            // Set under the lock, or the change could fall between the thread's check and its
            // sleep; the wake-up would be lost and join() could last the whole time-out.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        condition.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    // Declared last, since members are built in this order and the thread uses the ones above as
    // soon as it starts.
    std::thread thread;
};

#endif
