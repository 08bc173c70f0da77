// Filter throughput on a 6000 x 4000 RGBA surface on all cores of the global
// thread pool, at step 1 (the full-resolution result) and step 4 (a preview
// zoomed out: every fourth pixel of every fourth row). Pixels are random
// colours with random alpha. Reports megapixels of the image per second.

#include <benchmark/benchmark.h>

#include "ColourBalanceFilters.h"
#include "ColourPresetFilter.h"
#include "ImageSurface.h"
#include "LevelsFilter.h"
#include "PointColourFilters.h"
#include "SelectColourFilters.h"
#include "TintFilters.h"

#include <QCoreApplication>
#include <random>

namespace {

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
    }
    ImageSurfaceBase source;
    ImageSurfaceBase result;
    ImageSurfaceBase scratch;
};

Surfaces &surfaces()
{
    static Surfaces s;
    return s;
}

void run(benchmark::State &state, Filter &filter)
{
    Surfaces &s = surfaces();
    const int step = int(state.range(0));
    for (auto _ : state)
        Filter::runPasses(&filter, nullptr, &s.result, &s.scratch, &s.source,
                          StepRect(0, 0, width - 1, height - 1, step), true, nullptr);
    state.counters["MPix/s"] = benchmark::Counter(double(width) * height * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// Every colour filter with its default parameters, bound to no project.
template<class T>
void BM_Colour(benchmark::State &state)
{
    T filter;
    filter.setTarget(nullptr, nullptr);
    run(state, filter);
}
#define DAUBRICK_COLOUR_BENCHMARK(T) \
    BENCHMARK_TEMPLATE(BM_Colour, T)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()
DAUBRICK_COLOUR_BENCHMARK(LevelsFilter);
DAUBRICK_COLOUR_BENCHMARK(SaturationFilter);
DAUBRICK_COLOUR_BENCHMARK(TemperatureFilter);
DAUBRICK_COLOUR_BENCHMARK(ColourBalanceFilter);
DAUBRICK_COLOUR_BENCHMARK(TintFilter);
DAUBRICK_COLOUR_BENCHMARK(ColouriseFilter);
DAUBRICK_COLOUR_BENCHMARK(SplitToneFilter);
DAUBRICK_COLOUR_BENCHMARK(RotateHueFilter);
DAUBRICK_COLOUR_BENCHMARK(QuickColourFilter);
DAUBRICK_COLOUR_BENCHMARK(MonochromeFilter);
DAUBRICK_COLOUR_BENCHMARK(SaturationLightnessFilter);
DAUBRICK_COLOUR_BENCHMARK(ReplaceColourFilter);
DAUBRICK_COLOUR_BENCHMARK(CrossProcessFilter);
DAUBRICK_COLOUR_BENCHMARK(ChannelMixFilter);
DAUBRICK_COLOUR_BENCHMARK(PhotoFilter);
DAUBRICK_COLOUR_BENCHMARK(SelectColourFilter);
DAUBRICK_COLOUR_BENCHMARK(SelectFromChannelFilter);
DAUBRICK_COLOUR_BENCHMARK(RedEyeReduceFilter);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The random source and the first touch of every page are paid before
    // the first measurement.
    surfaces().result.fill(0);
    surfaces().scratch.fill(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
