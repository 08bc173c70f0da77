// A counter of what one iteration of a benchmark's loop costs beside its
// time: construct it before the loop with what to measure; the destructor
// (or report) sets the named counter to how much the measure grew, per
// iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace benchcount {

class IterationCounter
{
public:
    using Measure = double (*)();

    IterationCounter(benchmark::State &state, std::string name, Measure measure, double scale = 1.0)
        : m_state(state), m_name(std::move(name)), m_measure(measure), m_scale(scale), m_start(measure())
    {
    }
    ~IterationCounter() { report(); }
    IterationCounter(const IterationCounter &) = delete;
    IterationCounter &operator=(const IterationCounter &) = delete;

    void report()
    {
        if (m_done)
            return;
        m_done = true;
        const double iterations = m_state.iterations() > 0 ? double(m_state.iterations()) : 1.0;
        m_state.counters[m_name] = (m_measure() - m_start) * m_scale / iterations;
    }

private:
    benchmark::State &m_state;
    std::string m_name;
    Measure m_measure;
    double m_scale;
    double m_start;
    bool m_done = false;
};

} // namespace benchcount
