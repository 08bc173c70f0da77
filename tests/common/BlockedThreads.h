#ifndef DAUBRICK_TESTS_BLOCKEDTHREADS_H
#define DAUBRICK_TESTS_BLOCKEDTHREADS_H

// Whether a thread is held up by a lock, read from what Linux says it is
// doing: a thread asleep on a Qt mutex sits in the futex call on a word of
// that mutex. Tests that check "this waits for that lock" wait for exactly
// that, rather than hoping a pause was long enough for it to happen.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <cstdint>
#include <functional>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace fixture {

// The calling thread's id, for isBlockedOn on another thread.
inline pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

// Whether the thread of this process sleeps in a futex wait on a word of
// the object (a mutex, or anything holding one).
inline bool isBlockedOn(pid_t thread, const void *object, std::size_t size)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // "number arg1 ... arg6 sp pc" while in a call; "running" or "-1 ..." otherwise.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return false;
    bool ok = false;
    if (fields[0].toLong(&ok) != SYS_futex || !ok)
        return false;
    const auto word = std::uintptr_t(fields[1].toULongLong(&ok, 16));
    const auto first = reinterpret_cast<std::uintptr_t>(object);
    return ok && word >= first && word < first + size;
}

template<typename Lock>
bool isBlockedOn(pid_t thread, const Lock &lock)
{
    return isBlockedOn(thread, &lock, sizeof(lock));
}

// Polls until the thread is blocked on the lock, or `stop` (when given)
// holds, or the time is up; whether it was found blocked.
template<typename Lock>
bool waitUntilBlockedOn(pid_t thread, const Lock &lock, const std::function<bool()> &stop = {},
                        int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (isBlockedOn(thread, lock))
            return true;
        if (stop && stop())
            return false;
        QThread::usleep(200);
    }
    return false;
}

} // namespace fixture

#endif
