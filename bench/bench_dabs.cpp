// Round dabs into a 16-bit paint surface: the stroke buffer's hot path.
//
// The reference row, plainStamp, draws the same stroke by stamping a
// precomputed 8-bit coverage mask of the same size and falloff into the same
// surface, four pixels at a time with SSE2: per pixel one mask byte, the
// 16-bit alpha it gives, and an "over" that moves each channel towards the
// colour by that alpha, without the division of the renderer's exact
// weighted mean. It is what a renderer that works nothing out per dab would
// cost. roundDabs reports its rate as a
// fraction of that (vs_stamp); roundDabsNarrow is the same stroke with the
// eight-wide path turned off.
#include <benchmark/benchmark.h>

#include <QColor>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <ctime>
#include <vector>

#include "Dab.h"
#include "DabRenderer.h"
#include "Paint16Surface.h"

namespace {

constexpr int dabCount = 1000;
constexpr float dabSize = 64.0f;
constexpr float dabHardness = 0.5f;
const QColor dabColour(200, 90, 40, 128); // partial flow: the full "over" path

// A serpentine stroke spaced a quarter of the dab size, its rows closer than
// a dab: most pixels receive several dabs.
QPointF dabCentre(int i)
{
    const int along = i * 16;
    return QPointF(40.0 + double(along % 944) + 0.37, 40.0 + double(along / 944) * 48.0 + 0.61);
}

// Dabs per second of plainStamp, set as it runs (it is registered first).
double stampRate = 0.0;

// The thread's processor time: on a loaded machine the wall clock also
// counts the time other programs hold the core.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Reports the dab rate (and its fraction of the stamp's) and returns it.
double reportRates(benchmark::State &state, double start)
{
    const double rate = double(dabCount) * double(state.iterations()) / std::max(1e-9, threadSeconds() - start);
    state.counters["dabs/s"] = rate;
    if (stampRate > 0.0)
        state.counters["vs_stamp"] = rate / stampRate;
    return rate;
}

// The coverage mask of the round tip, 0..255, on the dab's square of pixels.
struct Mask
{
    int side = 0;
    int half = 0;
    int stride = 0; // rows padded with zeros to whole groups of four
    std::vector<unsigned char> coverage;

    Mask()
    {
        const float r = 0.5f * dabSize;
        half = int(std::ceil(r));
        side = 2 * half + 1;
        stride = (side + 3) / 4 * 4;
        const float f1 = (2.0f - dabHardness) / r;
        const float h = std::min(1.0f - std::min(0.5f, f1), dabHardness);
        const float f = ((1.0f / (2.0f - h) - 1.0f) * 2.0f + 1.0f) * 1.5f - 0.5f;
        coverage.assign(size_t(side) * size_t(stride), 0);
        for (int j = 0; j < side; ++j) {
            for (int i = 0; i < side; ++i) {
                const float dx = float(i - half) / r;
                const float dy = float(j - half) / r;
                const float d = std::sqrt(dx * dx + dy * dy);
                float v = 0.0f;
                if (d < f) {
                    v = 1.0f;
                } else if (d <= 1.0f) {
                    const float t = (d - f) / (1.0f - f);
                    v = 1.0f - t * t * (3.0f - 2.0f * t);
                }
                coverage[size_t(j) * size_t(stride) + size_t(i)] = (unsigned char)(v * 255.0f);
            }
        }
    }
};

// Four pixels at a time with SSE2, as 16-bit channels: each channel moves
// towards its target (the colour, or opaque for alpha) by the mask's alpha.
// Every stamp of the stroke, padded rows included, lies inside the surface,
// so none is clipped.
void stamp(Paint16Surface &surface, const Mask &mask, int cx, int cy)
{
    const __m128i alpha = _mm_set1_epi16(short(dabColour.alpha() * 257));
    const __m128i target = _mm_setr_epi16(short(dabColour.blue() * 257), short(dabColour.green() * 257),
                                          short(dabColour.red() * 257), -1, short(dabColour.blue() * 257),
                                          short(dabColour.green() * 257), short(dabColour.red() * 257), -1);
    const __m128i byte = _mm_set1_epi16(0xff);
    const int width = surface.width();
    const int left = cx - mask.half;
    for (int j = 0; j < mask.side; ++j) {
        const int y = cy - mask.half + j;
        unsigned int *hiRow = surface.pixels() + qsizetype(y) * width + left;
        unsigned int *loRow = surface.lowPlane()->pixels() + qsizetype(y) * width + left;
        const unsigned char *m = mask.coverage.data() + size_t(j) * size_t(mask.stride);
        for (int i = 0; i < mask.side; i += 4) {
            int bytes;
            std::memcpy(&bytes, m + i, 4);
            if (bytes == 0)
                continue;
            const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_cvtsi32_si128(bytes));
            const __m128i a = _mm_mulhi_epu16(m16, alpha);
            const __m128i a32 = _mm_unpacklo_epi16(a, a);
            const __m128i weights[2] = {_mm_unpacklo_epi32(a32, a32), _mm_unpackhi_epi32(a32, a32)};
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hiRow + i));
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(loRow + i));
            const __m128i channels[2] = {_mm_unpacklo_epi8(lo, hi), _mm_unpackhi_epi8(lo, hi)};
            __m128i out[2];
            for (int k = 0; k < 2; ++k) {
                const __m128i d = channels[k];
                const __m128i up = _mm_mulhi_epu16(_mm_subs_epu16(target, d), weights[k]);
                const __m128i down = _mm_mulhi_epu16(_mm_subs_epu16(d, target), weights[k]);
                out[k] = _mm_sub_epi16(_mm_add_epi16(d, up), down);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(hiRow + i),
                             _mm_packus_epi16(_mm_srli_epi16(out[0], 8), _mm_srli_epi16(out[1], 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(loRow + i),
                             _mm_packus_epi16(_mm_and_si128(out[0], byte), _mm_and_si128(out[1], byte)));
        }
    }
}

void plainStamp(benchmark::State &state)
{
    Paint16Surface surface(1024, 1024);
    const Mask mask;
    const double start = threadSeconds();
    for (auto _ : state) {
        surface.clear();
        for (int i = 0; i < dabCount; ++i) {
            const QPointF c = dabCentre(i);
            stamp(surface, mask, int(c.x()), int(c.y()));
        }
        benchmark::DoNotOptimize(surface.pixels());
        benchmark::ClobberMemory();
    }
    stampRate = reportRates(state, start);
}

void renderStroke(benchmark::State &state, bool wide)
{
    setDabWideVectors(wide);
    Paint16Surface surface(1024, 1024);
    const StepRect clip(surface.bounds());
    Dab dab;
    dab.size = dabSize;
    dab.hardness = dabHardness;
    dab.colour = dabColour;

    const double start = threadSeconds();
    for (auto _ : state) {
        surface.clear();
        for (int i = 0; i < dabCount; ++i) {
            const QPointF c = dabCentre(i);
            dab.x = float(c.x());
            dab.y = float(c.y());
            surface.renderDab(dab, clip, surface.lowPlane());
        }
        benchmark::DoNotOptimize(surface.pixels());
        benchmark::ClobberMemory();
    }
    reportRates(state, start);
    setDabWideVectors(true);
}

void roundDabs(benchmark::State &state)
{
    renderStroke(state, true);
}

void roundDabsNarrow(benchmark::State &state)
{
    renderStroke(state, false);
}

} // namespace

BENCHMARK(plainStamp)->Unit(benchmark::kMillisecond);
BENCHMARK(roundDabs)->Unit(benchmark::kMillisecond);
BENCHMARK(roundDabsNarrow)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
