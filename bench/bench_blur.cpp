// Blur throughput on a 6000 x 4000 RGBA surface at step 1 on all cores of the
// global thread pool: the recursive Gaussian at three radii (its cost must
// not grow with the radius) and the tent blur at radius 20. Pixels are random
// colours with random alpha. Reports megapixels per second.

#include "BlurFilter.h"
#include "FilterBench.h"
#include "GaussianBlurFilter.h"

#include <QCoreApplication>

namespace {

using filterbench::run;

void BM_Gaussian(benchmark::State &state)
{
    GaussianBlurFilter filter;
    filter.setRadius(float(state.range(0)));
    run(state, filter);
}
BENCHMARK(BM_Gaussian)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tent(benchmark::State &state)
{
    BlurFilter filter;
    filter.setBlurSize(float(state.range(0)));
    run(state, filter);
}
BENCHMARK(BM_Tent)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
