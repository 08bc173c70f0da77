// Blur throughput on a 6000 x 4000 RGBA surface at step 1 on all cores of the
// global thread pool: the recursive Gaussian at three radii (its cost must
// not grow with the radius) and the tent blur at radius 20. Pixels are random
// colours with random alpha. Reports megapixels per second.

#include <benchmark/benchmark.h>

#include "BlurFilter.h"
#include "GaussianBlurFilter.h"
#include "ImageSurface.h"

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
    for (auto _ : state)
        Filter::runPasses(&filter, nullptr, &s.result, &s.scratch, &s.source,
                          StepRect(0, 0, width - 1, height - 1, 1), true, nullptr);
    state.counters["MPix/s"] = benchmark::Counter(double(width) * height * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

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
