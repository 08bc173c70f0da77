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
// the memcpy's pixel rate (memcpy = 1). Where pixman is installed, its
// premultiplied OVER on the same pixels (the upper colours premultiplied, the
// mask's grey as its alpha, read as 32-bit pixels like the mask here) is the
// reference for Normal at opacity 1: those rows also report vs_pixman. The
// other modes report vs_normal, their rate as a fraction of Normal at
// opacity 1. The "Step4" rows blend every fourth pixel of every fourth row,
// as a preview recomposite does; their rates count the pixels visited.

#include <benchmark/benchmark.h>

#ifdef DAUBRICK_BENCH_PIXMAN
#include <pixman.h>
#endif

#include "BlendModes.h"
#include "ImageSurface.h"
#include "PageFaults.h"

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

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

// Pixels per second of the reference rows, set as they run: the memcpy
// first, pixman's OVER (plain and masked) and Normal at opacity 1 before the
// rows compared with them.
double memcpyRate = 0.0;
double pixmanRate = 0.0;
double pixmanMaskedRate = 0.0;
double normalRate = 0.0;

enum class Reference { None, Pixman, PixmanMasked, Normal };

using Clock = std::chrono::steady_clock;

double reportRates(benchmark::State &state, Clock::time_point start, Reference reference = Reference::None,
                   double pixels = pixelCount)
{
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const double rate = double(state.iterations()) * pixels / elapsed.count();
    state.SetItemsProcessed(qint64(double(state.iterations()) * pixels));
    state.counters["Mpx_per_s"] = rate / 1e6;
    if (memcpyRate > 0.0)
        state.counters["vs_memcpy"] = rate / memcpyRate;
    const double referenceRate = reference == Reference::Pixman         ? pixmanRate
                                 : reference == Reference::PixmanMasked ? pixmanMaskedRate
                                 : reference == Reference::Normal       ? normalRate
                                                                        : 0.0;
    if (referenceRate > 0.0)
        state.counters[reference == Reference::Normal ? "vs_normal" : "vs_pixman"] = rate / referenceRate;
    return rate;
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

#ifdef DAUBRICK_BENCH_PIXMAN
// pixman's operands over the same pixels: its own copy of the opaque lower
// surface (blended in place, like the lower surface below), the upper
// surface premultiplied and the mask with its grey as its alpha.
struct PixmanImages
{
    std::vector<quint32> lower;
    std::vector<quint32> upper;
    std::vector<quint32> mask;
    pixman_image_t *lowerImage = nullptr;
    pixman_image_t *upperImage = nullptr;
    pixman_image_t *maskImage = nullptr;

    explicit PixmanImages(const Surfaces &s)
    {
        const qsizetype n = qsizetype(width) * height;
        lower.assign(s.lower.constPixels(), s.lower.constPixels() + n);
        upper.resize(size_t(n));
        mask.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const quint32 p = s.upper.constPixels()[i];
            const quint32 a = p >> 24;
            quint32 premultiplied = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                premultiplied |= (((p >> shift) & 0xff) * a + 127) / 255 << shift;
            upper[size_t(i)] = premultiplied;
            const quint32 g = s.mask.constPixels()[i] & 0xff;
            mask[size_t(i)] = g << 24 | g * 0x010101u;
        }
        lowerImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, lower.data(), width * 4);
        upperImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, upper.data(), width * 4);
        maskImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, mask.data(), width * 4);
    }
    ~PixmanImages()
    {
        pixman_image_unref(lowerImage);
        pixman_image_unref(upperImage);
        pixman_image_unref(maskImage);
    }
};

void pixmanOver(benchmark::State &state, bool masked)
{
    static PixmanImages images(surfaces());
    pixman_image_t *mask = masked ? images.maskImage : nullptr;
    const auto start = Clock::now();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, images.upperImage, mask, images.lowerImage, 0, 0, 0, 0, 0, 0,
                                 width, height);
        benchmark::ClobberMemory();
    }
    (masked ? pixmanMaskedRate : pixmanRate) = reportRates(state, start);
}

void BM_PixmanOver(benchmark::State &state) { pixmanOver(state, false); }
void BM_PixmanOverMasked(benchmark::State &state) { pixmanOver(state, true); }
#endif

template <class Op>
double blendInPlace(benchmark::State &state, float opacity, bool masked, Reference reference = Reference::Normal,
                  ImageSurfaceBase Surfaces::*upper = &Surfaces::upper, int step = 1)
{
    Surfaces &s = surfaces();
    const Op op;
    const StepRect rect(s.lower.bounds(), step);
    const double visited = double((width + step - 1) / step) * double((height + step - 1) / step);
    benchfaults::Counter faults(state);
    const auto start = Clock::now();
    for (auto _ : state) {
        if (masked)
            op.blendMasked(&s.lower, &s.lower, &(s.*upper), &s.mask, rect, opacity);
        else
            op.blend(&s.lower, &s.lower, &(s.*upper), rect, opacity);
        benchmark::ClobberMemory();
    }
    return reportRates(state, start, reference, visited);
}

void BM_NormalOpacity1(benchmark::State &state)
{
    normalRate = blendInPlace<BlendNormal>(state, 1.0f, false, Reference::Pixman);
}
void BM_NormalOpacityHalf(benchmark::State &state) { blendInPlace<BlendNormal>(state, 0.5f, false); }
void BM_NormalMasked(benchmark::State &state)
{
    blendInPlace<BlendNormal>(state, 1.0f, true, Reference::PixmanMasked);
}
void BM_Multiply(benchmark::State &state) { blendInPlace<BlendMultiply>(state, 1.0f, false); }
void BM_Colour(benchmark::State &state) { blendInPlace<BlendColour>(state, 1.0f, false); }
void BM_Luminance(benchmark::State &state) { blendInPlace<BlendLuminance>(state, 1.0f, false); }
void BM_SoftLight(benchmark::State &state) { blendInPlace<BlendSoftLight>(state, 1.0f, false); }
void BM_ColourDodge(benchmark::State &state) { blendInPlace<BlendColourDodge>(state, 1.0f, false); }
void BM_ColourBurn(benchmark::State &state) { blendInPlace<BlendColourBurn>(state, 1.0f, false); }
void BM_VividLight(benchmark::State &state) { blendInPlace<BlendVividLight>(state, 1.0f, false); }
void BM_NormalStep4(benchmark::State &state)
{
    blendInPlace<BlendNormal>(state, 1.0f, false, Reference::Normal, &Surfaces::upper, 4);
}
void BM_NormalMaskedStep4(benchmark::State &state)
{
    blendInPlace<BlendNormal>(state, 1.0f, true, Reference::Normal, &Surfaces::upper, 4);
}
void BM_SoftLightStep4(benchmark::State &state)
{
    blendInPlace<BlendSoftLight>(state, 1.0f, false, Reference::Normal, &Surfaces::upper, 4);
}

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
    blendInPlace<BlendNormal>(state, 1.0f, false, Reference::Pixman, &Surfaces::paintedLayer);
}

} // namespace

// The memcpy runs first and the references before the rows compared with
// them.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef DAUBRICK_BENCH_PIXMAN
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanOverMasked)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_NormalOpacity1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacityHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalMasked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Colour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Luminance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftLight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourDodge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourBurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VividLight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalStep4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalMaskedStep4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftLightStep4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacity1TranslucentLower)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormalOpacity1PaintedLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
