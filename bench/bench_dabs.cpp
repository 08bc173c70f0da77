// Round dabs into a 16-bit paint surface: the stroke buffer's hot path.
#include <benchmark/benchmark.h>

#include <QColor>

#include "Dab.h"
#include "Paint16Surface.h"

namespace {

constexpr int dabCount = 1000;

void roundDabs(benchmark::State &state)
{
    Paint16Surface surface(1024, 1024);
    const StepRect clip(surface.bounds());
    Dab dab;
    dab.size = 64.0f;
    dab.hardness = 0.5f;
    dab.colour = QColor(200, 90, 40, 128); // partial flow: the full "over" path

    for (auto _ : state) {
        surface.clear();
        for (int i = 0; i < dabCount; ++i) {
            // A serpentine stroke spaced a quarter of the dab size, its
            // rows closer than a dab: most pixels receive several dabs.
            const int along = i * 16;
            dab.x = 40.0f + float(along % 944) + 0.37f;
            dab.y = 40.0f + float(along / 944) * 48.0f + 0.61f;
            surface.renderDab(dab, clip, surface.lowPlane());
        }
        benchmark::DoNotOptimize(surface.pixels());
        benchmark::ClobberMemory();
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabCount), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(roundDabs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
