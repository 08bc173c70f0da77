// Counts the minor page faults a benchmark's loop takes: fresh memory is
// dear on the machines we measure on, so every benchmark that allocates
// shows how many pages it touched for the first time per iteration.
#pragma once

#include "IterationCounter.h"

#include <sys/resource.h>

namespace benchfaults {

inline double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// Construct before the loop; the destructor (or report) sets the counter.
class Counter : public benchcount::IterationCounter
{
public:
    explicit Counter(benchmark::State &state) : IterationCounter(state, "faults_per_iter", minorFaults) { }
};

} // namespace benchfaults
