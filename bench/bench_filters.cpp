// Filter throughput on a 6000 x 4000 RGBA surface on all cores of the global
// thread pool: every filter at step 1 (the full-resolution result) and at
// step 4 (the live preview of a 24-megapixel image when zoomed out). Pixels
// are random colours with random alpha. Reports megapixels of the image per
// second; the aim is every step-4 preview within 100 ms on 8 cores, that is
// 240 Mpx/s.

#include <benchmark/benchmark.h>

#include "BlurEffectFilters.h"
#include "DenoiseFilter.h"
#include "DirectionalBlurFilter.h"
#include "GeneratorFilters.h"
#include "ImageSurface.h"
#include "MotionBlurFilter.h"
#include "RankFilters.h"
#include "SharpenFilters.h"
#include "SurfaceBlurFilter.h"
#include "TextureCache.h"
#include "TileFilter.h"
#include "TiltShiftFilter.h"
#include "VignetteBlurFilter.h"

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

// Step 1 computes the final result, any other step a preview.
void run(benchmark::State &state, Filter &filter)
{
    Surfaces &s = surfaces();
    const int step = int(state.range(0));
    for (auto _ : state)
        Filter::runPasses(&filter, nullptr, &s.result, &s.scratch, &s.source,
                          StepRect(0, 0, width - 1, height - 1, step), step == 1, nullptr);
    state.counters["MPix/s"] = benchmark::Counter(double(width) * height * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// Each filter with its default parameters; filters with a centre have it in
// the middle of the image.
template<class F>
void BM_Filter(benchmark::State &state)
{
    F filter;
    // Filters that follow the image's size (clarity's blur, tilt shift's
    // image rectangle) are bound to the source.
    filter.setTarget(nullptr, &surfaces().source);
    if constexpr (std::is_base_of_v<DirectionalBlurFilter, F> || std::is_same_v<VignetteBlurFilter, F>)
        filter.setCentre(QPoint(width / 2, height / 2));
    run(state, filter);
}

#define FILTER_BENCHMARK(F) \
    BENCHMARK_TEMPLATE(BM_Filter, F)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()

FILTER_BENCHMARK(UnsharpMaskFilter);
FILTER_BENCHMARK(LocalContrastFilter);
FILTER_BENCHMARK(SimpleSharpenFilter);
FILTER_BENCHMARK(VignetteBlurFilter);
FILTER_BENCHMARK(MotionBlurFilter);
FILTER_BENCHMARK(RadialBlurFilter);
FILTER_BENCHMARK(ZoomBlurFilter);
FILTER_BENCHMARK(SurfaceBlurFilter);
FILTER_BENCHMARK(BoostDetailFilter);
FILTER_BENCHMARK(HistogramFilter);
FILTER_BENCHMARK(DespeckleFilter);
FILTER_BENCHMARK(ExpandSelectionFilter);
FILTER_BENCHMARK(GenerateChecker);
FILTER_BENCHMARK(GenerateGrid);
FILTER_BENCHMARK(GenerateFill);
FILTER_BENCHMARK(FilmGrainFilter);
FILTER_BENCHMARK(HighPassFilter);
FILTER_BENCHMARK(ClarityFilter);
FILTER_BENCHMARK(SmoothSkinFilter);
FILTER_BENCHMARK(PhotocopyFilter);
FILTER_BENCHMARK(DropShadowFilter);
FILTER_BENCHMARK(TileFilter);
FILTER_BENCHMARK(TiltShiftFilter);
FILTER_BENCHMARK(DenoiseFilter);
FILTER_BENCHMARK(ReduceJpegArtifactsFilter);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The grain texture comes from the program's resources where the
    // benchmark carries them; without it film grain copies the image.
    TextureCache::createInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TextureCache::destroyInstance();
    return 0;
}
