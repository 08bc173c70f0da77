// Counts the CPU time a benchmark's loop takes in this process and in every
// process under it (the decoder program's launcher and the decoders it
// starts): opening an image costs what all of them spend, not only what
// the calling thread waits for. Where DAUBRICK_BENCH_CPU_GROUP names the
// usage file of a control group the benchmark runs alone in (cgroup v1's
// cpuacct.usage, in nanoseconds, or v2's cpu.stat), the group's count is
// read instead of walking /proc: it holds every process of the tree,
// whoever reaps them, and those that ended unreaped too.
#pragma once

#include "IterationCounter.h"
#include "ProcessTable.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#include <sys/resource.h>
#include <unistd.h>

namespace benchcpu {

// The seconds of CPU the group named by DAUBRICK_BENCH_CPU_GROUP has
// spent, or -1 where none is named or it cannot be read.
inline double groupSeconds()
{
    const QString path = qEnvironmentVariable("DAUBRICK_BENCH_CPU_GROUP");
    if (path.isEmpty())
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    bool number = false;
    if (path.endsWith(QLatin1String("cpu.stat"))) {
        for (const QByteArray &line : text.split('\n')) {
            if (line.startsWith("usage_usec ")) {
                const double usec = line.mid(11).trimmed().toDouble(&number);
                return number ? usec / 1e6 : -1;
            }
        }
        return -1;
    }
    const double nsec = text.trimmed().toDouble(&number);
    return number ? nsec / 1e9 : -1;
}

// This process (to the microsecond) and every process under it.
inline double treeSeconds()
{
    if (const double group = groupSeconds(); group >= 0)
        return group;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    double seconds = double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
                     + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    getrusage(RUSAGE_CHILDREN, &self);
    seconds += double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
               + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    const QList<ProcessEntry> all = processTable();
    QList<pid_t> parents{getpid()};
    for (qsizetype i = 0; i < parents.size(); ++i) {
        for (const ProcessEntry &process : all) {
            if (process.parent == parents[i]) {
                seconds += process.cpuSeconds;
                parents.append(process.pid);
            }
        }
    }
    return seconds;
}

// Construct before the loop; the destructor (or report) sets the counter:
// milliseconds of CPU of the whole tree an iteration.
class Counter : public benchcount::IterationCounter
{
public:
    explicit Counter(benchmark::State &state) : IterationCounter(state, "tree_cpu_ms", treeSeconds, 1000.0) { }
};

} // namespace benchcpu
