// Counts the CPU time a benchmark's loop takes in this process and in every
// process under it (the decoder program's launcher and the decoders it
// starts): opening an image costs what all of them spend, not only what
// the calling thread waits for.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

namespace benchcpu {

// Seconds of CPU of the process as /proc tells them: its own, and that of
// the children it has reaped; with its pid's parent, for the walk.
struct ProcessCpu
{
    pid_t pid = 0;
    pid_t parent = 0;
    double seconds = 0;
};

inline QList<ProcessCpu> processes()
{
    QList<ProcessCpu> found;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ... utime stime cutime cstime ...", where
        // the name may hold anything.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 15)
            continue;
        const double ticks = fields[11].toDouble() + fields[12].toDouble() + fields[13].toDouble() + fields[14].toDouble();
        found.append({pid_t(pid), pid_t(fields[1].toInt()), ticks / tick});
    }
    return found;
}

// This process (to the microsecond) and every process under it.
inline double treeSeconds()
{
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    double seconds = double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
                     + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    getrusage(RUSAGE_CHILDREN, &self);
    seconds += double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
               + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    const QList<ProcessCpu> all = processes();
    QList<pid_t> parents{getpid()};
    for (qsizetype i = 0; i < parents.size(); ++i) {
        for (const ProcessCpu &process : all) {
            if (process.parent == parents[i]) {
                seconds += process.seconds;
                parents.append(process.pid);
            }
        }
    }
    return seconds;
}

// Construct before the loop; the destructor (or report) sets the counter:
// milliseconds of CPU of the whole tree an iteration.
class Counter
{
public:
    explicit Counter(benchmark::State &state) : m_state(state), m_start(treeSeconds()) { }
    ~Counter() { report(); }
    void report()
    {
        if (m_done)
            return;
        m_done = true;
        const double iterations = m_state.iterations() > 0 ? double(m_state.iterations()) : 1.0;
        m_state.counters["tree_cpu_ms"] = (treeSeconds() - m_start) * 1000.0 / iterations;
    }

private:
    benchmark::State &m_state;
    double m_start;
    bool m_done = false;
};

} // namespace benchcpu
