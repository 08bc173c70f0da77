// Counts the minor page faults a benchmark's loop takes: fresh memory is
// dear on the machines we measure on, so every benchmark that allocates
// shows how many pages it touched for the first time per iteration.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace benchfaults {

inline long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Construct before the loop; the destructor (or report) sets the counter.
class Counter
{
public:
    explicit Counter(benchmark::State &state) : m_state(state), m_start(minorFaults()) { }
    ~Counter() { report(); }
    void report()
    {
        if (m_done)
            return;
        m_done = true;
        const long faults = minorFaults() - m_start;
        const double iterations = m_state.iterations() > 0 ? double(m_state.iterations()) : 1.0;
        m_state.counters["faults_per_iter"] = double(faults) / iterations;
    }

private:
    benchmark::State &m_state;
    long m_start;
    bool m_done = false;
};

} // namespace benchfaults
