#ifndef TSANANNOTATIONS_H
#define TSANANNOTATIONS_H

// The distribution's Qt is not built with ThreadSanitizer. QMutex annotates
// itself inline, but QRecursiveMutex, QWaitCondition::wait, QThread::wait and
// the thread pool's hand-over of QtConcurrent jobs synchronise inside the
// library, out of TSan's sight. The helpers here tell TSan about those edges
// where our code crosses them. Outside TSan builds they compile to nothing,
// and RecursiveMutex is plain QRecursiveMutex.

#include <QMutex>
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

inline void acquire(const void *address) { __tsan_acquire(const_cast<void *>(address)); }
inline void release(const void *address) { __tsan_release(const_cast<void *>(address)); }

// Wraps a job handed to the thread pool: it sees what this thread did before
// handing it out, and publishes its work to joined(token).
template <typename Fn>
auto job(const void *token, Fn fn)
{
    release(token);
    return [token, fn](auto &&...args) {
        acquire(token);
        fn(std::forward<decltype(args)>(args)...);
        release(doneAddress(token));
    };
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

#endif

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

#endif
