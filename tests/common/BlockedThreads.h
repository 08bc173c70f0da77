#ifndef DAUBRICK_TESTS_BLOCKEDTHREADS_H
#define DAUBRICK_TESTS_BLOCKEDTHREADS_H

// Whether a thread is held up, read from what Linux says it is doing: a
// thread asleep on a Qt mutex sits in the futex call on a word of that
// mutex, one polling for something sleeps between looks. Tests that check
// "this waits for that" wait for exactly that, rather than hoping a pause
// was long enough for it to happen.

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

// The system call the thread of this process is in, and its first
// argument; -1 when it is in none (it runs, or Linux does not say).
inline long currentCall(pid_t thread, std::uintptr_t *firstArgument = nullptr)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "number arg1 ... arg6 sp pc" while in a call; "running" or "-1 ..." otherwise.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    bool ok = false;
    const long number = fields.value(0).toLong(&ok);
    if (!ok || fields.size() < 2)
        return -1;
    if (firstArgument)
        *firstArgument = std::uintptr_t(fields[1].toULongLong(&ok, 16));
    return ok ? number : -1;
}

// Whether the thread sleeps in a futex wait on a word of the object (a
// mutex, or anything holding one).
inline bool isBlockedOn(pid_t thread, const void *object, std::size_t size)
{
    std::uintptr_t word = 0;
    const auto first = reinterpret_cast<std::uintptr_t>(object);
    return currentCall(thread, &word) == SYS_futex && word >= first && word < first + size;
}

// Whether the thread sleeps for a time (QThread::msleep and the like), as
// a loop polling for something does between looks.
inline bool isPausing(pid_t thread)
{
    const long call = currentCall(thread);
    return call == SYS_nanosleep || call == SYS_clock_nanosleep;
}

template<typename Lock>
bool isBlockedOn(pid_t thread, const Lock &lock)
{
    return isBlockedOn(thread, &lock, sizeof(lock));
}

// Polls until the condition holds, or `stop` (when given) does, or the
// time is up; whether the condition held.
inline bool waitUntil(const std::function<bool()> &condition, const std::function<bool()> &stop = {},
                      int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        if (stop && stop())
            return false;
        QThread::usleep(200);
    }
    return false;
}

// Polls until the thread is blocked on the lock (or as waitUntil).
template<typename Lock>
bool waitUntilBlockedOn(pid_t thread, const Lock &lock, const std::function<bool()> &stop = {},
                        int timeoutMs = 30000)
{
    return waitUntil([thread, &lock] { return isBlockedOn(thread, lock); }, stop, timeoutMs);
}

} // namespace fixture

#endif
