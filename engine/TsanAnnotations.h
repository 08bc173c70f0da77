#ifndef TSANANNOTATIONS_H
#define TSANANNOTATIONS_H

// The distribution's Qt is not built with ThreadSanitizer. QMutex annotates
// itself inline, but QRecursiveMutex, QWaitCondition::wait, QThread::wait and
// the thread pool's hand-over of QtConcurrent jobs synchronise inside the
// library, out of TSan's sight. The helpers here tell TSan about those edges
// where our code crosses them. Outside TSan builds they compile to nothing,
// and RecursiveMutex is plain QRecursiveMutex.

#include <QMutex>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QWaitCondition>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define DAUBRICK_TSAN_ANNOTATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DAUBRICK_TSAN_ANNOTATE 1
#endif
#endif

#ifdef DAUBRICK_TSAN_ANNOTATE
#include <sanitizer/tsan_interface.h>
#endif

namespace Tsan {

// Jobs acquire the token and release the byte after it, so that the waiter
// sees every job's work while the jobs stay unordered among themselves.
inline const void *doneAddress(const void *token) { return static_cast<const char *>(token) + 1; }

#ifdef DAUBRICK_TSAN_ANNOTATE

extern "C" void AnnotateIgnoreReadsBegin(const char *file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char *file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);

inline void acquire(const void *address) { __tsan_acquire(const_cast<void *>(address)); }
inline void release(const void *address) { __tsan_release(const_cast<void *>(address)); }

// A job handed to the thread pool. The pool stores a copy of it and calls it
// (and may copy it again) on a pool thread; the hand-over happens inside Qt.
// Every copy sees what the thread that made the copy before it did, and each
// call publishes its work to joined(token), so the waiter sees every job's
// work while the jobs stay unordered among themselves. The token is the one
// field read before the edge is taken; TSan is told not to count that read.
template <typename Fn>
class Job
{
public:
    Job(const void *token, Fn fn) : m_token(token), m_fn(std::move(fn)) { release(m_token); }
    Job(const Job &other) : m_token(handedOver(other)), m_fn(other.m_fn) { release(m_token); }
    Job(Job &&other) : m_token(handedOver(other)), m_fn(std::move(other.m_fn)) { release(m_token); }
    Job &operator=(const Job &) = delete;
    Job &operator=(Job &&) = delete;

    template <typename... Args>
    decltype(auto) operator()(Args &&...args) const
    {
        const void *token = handedOver(*this);
        struct Done
        {
            const void *token;
            ~Done() { release(doneAddress(token)); }
        } done{token};
        return m_fn(std::forward<Args>(args)...);
    }

private:
    static const void *handedOver(const Job &job)
    {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        const void *token = job.m_token;
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
        acquire(token);
        return token;
    }

    const void *m_token;
    Fn m_fn;
};

// Wraps a job handed to the thread pool (QtConcurrent map or run): it sees
// what this thread did before handing it out, and publishes its work to
// joined(token).
template <typename Fn>
Job<Fn> job(const void *token, Fn fn)
{
    return Job<Fn>(token, std::move(fn));
}

// Call after waiting for the jobs wrapped with the same token.
inline void joined(const void *token) { acquire(doneAddress(token)); }

// QWaitCondition::wait unlocks and relocks the (inline-annotated) QMutex
// inside the library; say so, or TSan takes the mutex as held throughout.
inline bool wait(QWaitCondition &condition, QMutex &mutex)
{
    __tsan_mutex_pre_unlock(&mutex, 0);
    __tsan_mutex_post_unlock(&mutex, 0);
    const bool woken = condition.wait(&mutex);
    __tsan_mutex_pre_lock(&mutex, 0);
    __tsan_mutex_post_lock(&mutex, 0, 0);
    return woken;
}

// QRecursiveMutex locks out of line; this one tells TSan about each level.
class RecursiveMutex : public QRecursiveMutex
{
public:
    RecursiveMutex() { __tsan_mutex_create(this, __tsan_mutex_write_reentrant); }
    ~RecursiveMutex() { __tsan_mutex_destroy(this, 0); }

    void lock()
    {
        __tsan_mutex_pre_lock(this, 0);
        QRecursiveMutex::lock();
        __tsan_mutex_post_lock(this, 0, 1);
    }
    bool tryLock(int timeout = 0)
    {
        __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
        const bool locked = QRecursiveMutex::tryLock(timeout);
        __tsan_mutex_post_lock(this, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, locked ? 1 : 0);
        return locked;
    }
    bool try_lock() { return tryLock(); }
    void unlock()
    {
        __tsan_mutex_pre_unlock(this, 0);
        QRecursiveMutex::unlock();
        __tsan_mutex_post_unlock(this, 0);
    }
};

// QReadWriteLock locks and unlocks out of line; this one tells TSan about
// each level. Lock it through ReadLocker and WriteLocker below (QReadLocker
// would reach the unannotated base functions).
class ReadWriteLock : public QReadWriteLock
{
public:
    explicit ReadWriteLock(RecursionMode mode = NonRecursive) : QReadWriteLock(mode)
    {
        __tsan_mutex_create(this, mode == Recursive ? __tsan_mutex_write_reentrant | __tsan_mutex_read_reentrant : 0);
    }
    ~ReadWriteLock() { __tsan_mutex_destroy(this, 0); }

    void lockForRead()
    {
        __tsan_mutex_pre_lock(this, __tsan_mutex_read_lock);
        QReadWriteLock::lockForRead();
        __tsan_mutex_post_lock(this, __tsan_mutex_read_lock, 1);
    }
    void lockForWrite()
    {
        __tsan_mutex_pre_lock(this, 0);
        QReadWriteLock::lockForWrite();
        __tsan_mutex_post_lock(this, 0, 1);
    }
    void unlockRead()
    {
        __tsan_mutex_pre_unlock(this, __tsan_mutex_read_lock);
        unlockInsideQt();
        __tsan_mutex_post_unlock(this, __tsan_mutex_read_lock);
    }
    void unlockWrite()
    {
        __tsan_mutex_pre_unlock(this, 0);
        unlockInsideQt();
        __tsan_mutex_post_unlock(this, 0);
    }

private:
    // The library's unlock ends in a tail call to pthread_mutex_unlock, which
    // TSan then takes for a call from here; scripts/tsan.supp names this
    // function for that one report.
    __attribute__((noinline)) void unlockInsideQt() { QReadWriteLock::unlock(); }
};

#else

inline void acquire(const void *) {}
inline void release(const void *) {}
template <typename Fn>
Fn job(const void *, Fn fn)
{
    return fn;
}
inline void joined(const void *) {}
inline bool wait(QWaitCondition &condition, QMutex &mutex) { return condition.wait(&mutex); }
using RecursiveMutex = QRecursiveMutex;

class ReadWriteLock : public QReadWriteLock
{
public:
    explicit ReadWriteLock(RecursionMode mode = NonRecursive) : QReadWriteLock(mode) {}
    void unlockRead() { unlock(); }
    void unlockWrite() { unlock(); }
};

#endif

class ReadLocker
{
public:
    explicit ReadLocker(ReadWriteLock *lock) : m_lock(lock) { m_lock->lockForRead(); }
    ~ReadLocker() { m_lock->unlockRead(); }
    ReadLocker(const ReadLocker &) = delete;
    ReadLocker &operator=(const ReadLocker &) = delete;

private:
    ReadWriteLock *m_lock;
};

class WriteLocker
{
public:
    explicit WriteLocker(ReadWriteLock *lock) : m_lock(lock) { m_lock->lockForWrite(); }
    ~WriteLocker() { m_lock->unlockWrite(); }
    WriteLocker(const WriteLocker &) = delete;
    WriteLocker &operator=(const WriteLocker &) = delete;

private:
    ReadWriteLock *m_lock;
};

// Marks the end of a thread's run(), which QThread::wait does not show TSan:
// construct at the top of run() with the thread, call joined(thread) after
// QThread::wait().
class ThreadExit
{
public:
    explicit ThreadExit(const void *thread) : m_thread(thread) {}
    ~ThreadExit() { release(doneAddress(m_thread)); }
    ThreadExit(const ThreadExit &) = delete;
    ThreadExit &operator=(const ThreadExit &) = delete;

private:
    const void *m_thread;
};

} // namespace Tsan

#ifdef DAUBRICK_TSAN_ANNOTATE

#include <QtConcurrent/qtconcurrentmapkernel.h>

#include <functional>
#include <iterator>
#include <optional>

namespace QtConcurrent {

// QtConcurrent's thread engine is template code, compiled into our binaries
// and instrumented, but its threads meet inside the library: the thread pool
// starts them and a barrier lets the last one out delete the engine. So
// ThreadSanitizer would take the engine's own bookkeeping (counters read by
// one thread while another frees the engine) for races, and only
// suppressions naming the engine's frames, which sit above every job, could
// silence it. The engine that maps a Tsan::Job says instead what the library
// does: every thread entering it sees its start, and the thread that
// finishes it sees every thread's pass through it. This is the library's map
// kernel with those edges added; the job's own edges are the Job's.
template <typename Iterator, typename Fn>
class MapKernel<Iterator, Tsan::Job<Fn>> : public IterateKernel<Iterator, void>
{
    using Base = IterateKernel<Iterator, void>;

public:
    typedef void ReturnType;

    template <typename F>
    MapKernel(QThreadPool *pool, Iterator begin, Iterator end, F &&map)
        : Base(pool, begin, end), m_map(std::in_place, std::forward<F>(map))
    {
    }

    bool runIteration(Iterator it, int, void *) override
    {
        std::invoke(*m_map, *it);
        return false;
    }

    bool runIterations(Iterator sequenceBegin, int beginIndex, int endIndex, void *) override
    {
        Iterator it = sequenceBegin;
        std::advance(it, beginIndex);
        for (int i = beginIndex; i < endIndex; ++i) {
            runIteration(it, i, nullptr);
            std::advance(it, 1);
        }
        return false;
    }

    // On the starting thread, before the pool is given the engine.
    void start() override
    {
        Base::start();
        Tsan::release(this);
    }

    // Called by the library on pool threads, first thing when they enter.
    bool shouldStartThread() override
    {
        Tsan::acquire(this);
        return Base::shouldStartThread();
    }
    bool shouldThrottleThread() override
    {
        Tsan::acquire(this);
        return Base::shouldThrottleThread();
    }
    ThreadFunctionResult threadFunction() override
    {
        Tsan::acquire(this);
        const ThreadFunctionResult result = Base::threadFunction();
        Tsan::release(Tsan::doneAddress(this));
        return result;
    }

    // On the last thread out, which then deletes the engine.
    void asynchronousFinish() override
    {
        Tsan::acquire(this);
        Tsan::acquire(Tsan::doneAddress(this));
        // The job goes first, in sight: its destructor is ours.
        m_map.reset();
        // The starting thread reads the engine once more inside
        // startAsynchronously, after start() and so after the last place we
        // can annotate; the library orders that read before the pool runs
        // the engine, which TSan cannot be told. So the rest of the engine's
        // teardown, its bases' destructors and its memory going back, is
        // not checked. Nothing of ours runs in it.
        Tsan::AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
        ThreadEngine<void>::asynchronousFinish();
        Tsan::AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    }

private:
    std::optional<Tsan::Job<Fn>> m_map;
};

} // namespace QtConcurrent

#endif

#endif
