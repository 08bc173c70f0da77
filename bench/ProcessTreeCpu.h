// Counts the CPU time a benchmark's loop takes in this process and in every
// process under it (the decoder program's launcher and the decoders it
// starts): opening an image costs what all of them spend, not only what
// the calling thread waits for.
#pragma once

#include "IterationCounter.h"
#include "ProcessTable.h"

#include <QList>

#include <sys/resource.h>
#include <unistd.h>

namespace benchcpu {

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
