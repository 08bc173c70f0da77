// Filter throughput (FilterBench.h) at step 1, the full-resolution result,
// and step 4, a preview zoomed out.

#include "ColourBalanceFilters.h"
#include "ColourPresetFilter.h"
#include "FilterBench.h"
#include "LevelsFilter.h"
#include "PointColourFilters.h"
#include "SelectColourFilters.h"
#include "TintFilters.h"

#include <QCoreApplication>

namespace {

// Every colour filter with its default parameters, bound to no project.
template<class T>
void BM_Colour(benchmark::State &state)
{
    T filter;
    filter.setTarget(nullptr, nullptr);
    filterbench::run(state, filter, int(state.range(0)));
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
    // The random source is made before the first measurement.
    filterbench::surfaces();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
