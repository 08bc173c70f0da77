// Blend throughput on a 4000 x 3000 surface, single-threaded, against a
// plain memcpy of the same surface measured in the same run.
//
// The lower surface is opaque with random colours (a layer composited onto
// an opaque stack, in place as the compositor does it); the upper surface
// has random colours and alpha uniform over 0..255, so that every pixel takes
// the full arithmetic and no shortcut for empty or solid blocks applies: the
// worst case. The mask is random grey. "TranslucentLower" blends a lower
// surface of random alpha into a separate destination, so that its alpha
// does not drift to opaque between iterations. "PaintedLayer" is a layer as
// it usually is: along every row 160 empty pixels, a 40-pixel ramp, 160 solid
// pixels and a 40-pixel ramp down, repeated.
//
// Each benchmark reports megapixels per second and its rate as a fraction of
// the memcpy's pixel rate (memcpy = 1).

#include <benchmark/benchmark.h>

#include "BlendModes.h"
#include "ImageSurface.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr int width = 4000;
constexpr int height = 3000;
constexpr double pixelCount = double(width) * height;

struct Surfaces
{
    ImageSurfaceBase lower{width, height};
    ImageSurfaceBase translucentLower{width, height};
    ImageSurfaceBase upper{width, height};
    ImageSurfaceBase paintedLayer{width, height};
    ImageSurfaceBase mask{width, height};
    ImageSurfaceBase target{width, height};

    Surfaces()
    {
        std::mt19937 rng(12345);
        const qsizetype n = qsizetype(width) * height;
        for (qsizetype i = 0; i < n; ++i) {
            lower.pixels()[i] = rng() | 0xff000000u;
            translucentLower.pixels()[i] = rng();
            upper.pixels()[i] = rng();
            const quint32 g = rng() & 0xff;
            mask.pixels()[i] = 0xff000000u | g * 0x010101u;
            const int x = int(i % width) % 400;
            const quint32 a = x < 160 ? 0 : x < 200 ? (x - 160) * 255 / 40 : x < 360 ? 255 : (400 - x) * 255 / 40;
            paintedLayer.pixels()[i] = (upper.pixels()[i] & 0x00ffffffu) | a << 24;
        }
    }
};

Surfaces &surfaces()
{
    static Surfaces s;
    return s;
}

// Pixels per second of the memcpy, set by the first benchmark.
double memcpyRate = 0.0;

using Clock = std::chrono::steady_clock;

void reportRates(benchmark::State &state, Clock::time_point start)
{
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const double rate = double(state.iterations()) * pixelCount / elapsed.count();
    state.SetItemsProcessed(qint64(double(state.iterations()) * pixelCount));
    state.counters["Mpx_per_s"] = rate / 1e6;
    if (memcpyRate > 0.0)
        state.counters["vs_memcpy"] = rate / memcpyRate;
}

void BM_Memcpy(benchmark::State &state)
{
    Surfaces &s = surfaces();
    const size_t bytes = size_t(width) * height * 4;
    const auto start = Clock::now();
    for (auto _ : state) {
        std::memcpy(s.target.pixels(), s.lower.constPixels(), bytes);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    memcpyRate = double(state.iterations()) * pixelCount / elapsed.count();
    reportRates(state, start);
}

template <class Op>
void blendInPlace(benchmark::State &state, float opacity, bool masked,
                  ImageSurfaceBase Surfaces::*upper = &Surfaces::upper)
{
    Surfaces &s = surfaces();
    const Op op;
    const StepRect rect(s.lower.bounds());
    const auto start = Clock::now();
    for (auto _ : state) {
        if (masked)
            op.blendMasked(&s.lower, &s.lower, &(s.*upper), &s.mask, rect, opacity);
        else
            op.blend(&s.lower, &s.lower, &(s.*upper), rect, opacity);
        benchmark::ClobberMemory();
    }
    reportRates(state, start);
}

void BM_NormalOpacity1(benchmark::State &state) { blendInPlace<BlendNormal>(state, 1.0f, false); }
void BM_NormalOpacityHalf(benchmark::State &state) { blendInPlace<BlendNormal>(state, 0.5f, false); }
void BM_NormalMasked(benchmark::State &state) { blendInPlace<BlendNormal>(state, 1.0f, true); }
void BM_Multiply(benchmark::State &state) { blendInPlace<BlendMultiply>(state, 1.0f, false); }
void BM_Colour(benchmark::State &state) { blendInPlace<BlendColour>(state, 1.0f, false); }
void BM_Luminance(benchmark::State &state) { blendInPlace<BlendLuminance>(state, 1.0f, false); }

// Into a separate destination, so that the lower alpha stays as it is.
void BM_NormalOpacity1TranslucentLower(benchmark::State &state)
{
    Surfaces &s = surfaces();
    const BlendNormal op;
    const StepRect rect(s.target.bounds());
    const auto start = Clock::now();
    for (auto _ : state) {
        op.blend(&s.target, &s.translucentLower, &s.upper, rect, 1.0f);
        benchmark::ClobberMemory();
    }
    reportRates(state, start);
}

void BM_NormalOpacity1PaintedLayer(benchmark::State &state)
{
    blendInPlace<BlendNormal>(state, 1.0f, false, &Surfaces::paintedLayer);
}

} // namespace

// The memcpy runs first: the others report their rate relative to it.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacity1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacityHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalMasked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Colour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Luminance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacity1TranslucentLower)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacity1PaintedLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
