#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <vector>

#include "ImageSurface.h"
#include "QuadWarp.h"

namespace {

std::unique_ptr<ImageSurfaceBase> noiseSurface(int w, int h)
{
    auto s = std::make_unique<ImageSurfaceBase>(w, h);
    QRandomGenerator rng(1234);
    unsigned int *p = s->pixels();
    for (qsizetype i = 0, n = qsizetype(w) * h; i < n; ++i)
        p[i] = rng.generate() | 0x80000000u;
    return s;
}

// Destination megapixels per second.
void setRate(benchmark::State &state, qint64 pixels)
{
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void rescaleTo(benchmark::State &state, int w, int h)
{
    const auto source = noiseSurface(6000, 4000);
    for (auto _ : state) {
        state.PauseTiming();
        ImageSurfaceBase s(6000, 4000);
        std::copy(source->constPixels(), source->constPixels() + qsizetype(6000) * 4000, s.pixels());
        state.ResumeTiming();
        s.rescale(QRect(0, 0, w, h));
        benchmark::DoNotOptimize(s.constPixels());
    }
    setRate(state, qint64(w) * h);
}

void BM_RescaleDown_6000x4000_to_1500x1000(benchmark::State &state)
{
    rescaleTo(state, 1500, 1000);
}
BENCHMARK(BM_RescaleDown_6000x4000_to_1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescaleUp_6000x4000_to_9000x6000(benchmark::State &state)
{
    rescaleTo(state, 9000, 6000);
}
BENCHMARK(BM_RescaleUp_6000x4000_to_9000x6000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A perspective quad about the size of the source, slightly tilted.
constexpr float perspective[4][2] = {{150.0f, 80.0f}, {3900.0f, 300.0f}, {3700.0f, 2900.0f}, {60.0f, 2700.0f}};

void BM_WarpQuad_4000x3000_perspective_oneThread(benchmark::State &state)
{
    const auto source = noiseSurface(4000, 3000);
    ImageSurfaceBase dst(4000, 3000);
    const QRect area = quadBounds(perspective).toAlignedRect() & dst.bounds();
    for (auto _ : state) {
        warpQuad(&dst, source.get(), perspective, StepRect(dst.bounds()));
        benchmark::DoNotOptimize(dst.constPixels());
    }
    setRate(state, qint64(area.width()) * area.height());
}
BENCHMARK(BM_WarpQuad_4000x3000_perspective_oneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the transform commands run it: 256-row strips on the global pool.
void BM_WarpQuad_4000x3000_perspective_strips(benchmark::State &state)
{
    const auto source = noiseSurface(4000, 3000);
    ImageSurfaceBase dst(4000, 3000);
    const QRect area = quadBounds(perspective).toAlignedRect() & dst.bounds();
    std::vector<StepRect> strips;
    for (int y = 0; y < dst.height(); y += 256)
        strips.emplace_back(0, y, dst.width() - 1, std::min(y + 255, dst.height() - 1));
    for (auto _ : state) {
        QtConcurrent::blockingMap(strips, [&](const StepRect &r) { warpQuad(&dst, source.get(), perspective, r); });
        benchmark::DoNotOptimize(dst.constPixels());
    }
    setRate(state, qint64(area.width()) * area.height());
}
BENCHMARK(BM_WarpQuad_4000x3000_perspective_strips)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
