#ifndef TSANREADWRITELOCK_H
#define TSANREADWRITELOCK_H

// QReadWriteLock locks inside the distribution's Qt, which is not built
// with ThreadSanitizer, so TSan sees no order between a writer and a later
// reader and reports every guarded access as a race. ReadWriteLock tells
// TSan about each lock and unlock when the lockers below are used; outside
// TSan builds all three are Qt's own.

#include <QReadWriteLock>

#if defined(__SANITIZE_THREAD__)
#define DAUBRICK_TSAN_RWLOCK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DAUBRICK_TSAN_RWLOCK 1
#endif
#endif

#ifdef DAUBRICK_TSAN_RWLOCK
#include <sanitizer/tsan_interface.h>
#endif

namespace Tsan {

#ifdef DAUBRICK_TSAN_RWLOCK

class ReadWriteLock : public QReadWriteLock
{
public:
    explicit ReadWriteLock(RecursionMode mode = NonRecursive)
        : QReadWriteLock(mode)
    {
        __tsan_mutex_create(this, mode == Recursive
                                      ? (__tsan_mutex_write_reentrant | __tsan_mutex_read_reentrant)
                                      : 0);
    }
    ~ReadWriteLock() { __tsan_mutex_destroy(this, 0); }

    void lockForRead()
    {
        __tsan_mutex_pre_lock(this, __tsan_mutex_read_lock);
        QReadWriteLock::lockForRead();
        __tsan_mutex_post_lock(this, __tsan_mutex_read_lock, 0);
    }
    void lockForWrite()
    {
        __tsan_mutex_pre_lock(this, 0);
        QReadWriteLock::lockForWrite();
        __tsan_mutex_post_lock(this, 0, 0);
    }
    void unlockRead()
    {
        __tsan_mutex_pre_unlock(this, __tsan_mutex_read_lock);
        QReadWriteLock::unlock();
        __tsan_mutex_post_unlock(this, __tsan_mutex_read_lock);
    }
    void unlockWrite()
    {
        __tsan_mutex_pre_unlock(this, 0);
        QReadWriteLock::unlock();
        __tsan_mutex_post_unlock(this, 0);
    }
};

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

#else

using ReadWriteLock = QReadWriteLock;
using ReadLocker = QReadLocker;
using WriteLocker = QWriteLocker;

#endif

} // namespace Tsan

#endif
