#ifndef DAUBRICK_FILTERBENCH_H
#define DAUBRICK_FILTERBENCH_H

// The harness of the filter benchmarks: a 6000 x 4000 RGBA surface of random
// colours with random alpha, run through every pass of a filter on all cores
// of the global thread pool. Reports megapixels of the image per second.

#include <benchmark/benchmark.h>

#include "Filter.h"
#include "ImageSurface.h"

#include <random>

namespace filterbench {

constexpr int width = 6000;
constexpr int height = 4000;

struct Surfaces
{
    Surfaces() : source(width, height), result(width, height), scratch(width, height)
    {
        std::mt19937 rng(5);
        unsigned int *p = source.pixels();
        for (qsizetype i = 0; i < qsizetype(width) * height; ++i)
            p[i] = rng();
        // Every page is touched before the first measurement.
        result.fill(0);
        scratch.fill(0);
    }
    ImageSurfaceBase source;
    ImageSurfaceBase result;
    ImageSurfaceBase scratch;
};

inline Surfaces &surfaces()
{
    static Surfaces s;
    return s;
}

// step 1 is the full-resolution result; a larger step a zoomed-out preview
// (every step-th pixel of every step-th row).
inline void run(benchmark::State &state, Filter &filter, int step = 1)
{
    Surfaces &s = surfaces();
    for (auto _ : state)
        Filter::runPasses(&filter, nullptr, &s.result, &s.scratch, &s.source,
                          StepRect(0, 0, width - 1, height - 1, step), step == 1, nullptr);
    state.counters["MPix/s"] = benchmark::Counter(double(width) * height * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

} // namespace filterbench

#endif
