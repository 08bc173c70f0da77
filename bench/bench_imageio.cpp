// PNG export of a full-size composite through FreeImage: the time a user
// waits for "Save As" of a 24-megapixel picture.
#include "ImageExport.h"
#include "SaveSettings.h"

#include <FreeImage.h>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// A photograph-like composite: smooth gradients with a little noise, so that
// the encoder's filters and deflate see realistic work.
std::vector<unsigned int> composite(int w, int h)
{
    std::vector<unsigned int> pixels(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned noise = (seed >> 28) & 7;
            const unsigned r = (x * 255 / w + noise) & 0xff;
            const unsigned g = (y * 255 / h + noise) & 0xff;
            const unsigned b = ((x + y) * 255 / (w + h)) & 0xff;
            pixels[size_t(y) * w + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

void BM_PngExport(benchmark::State &state)
{
    FreeImage_Initialise();
    const int w = 6000, h = 4000;
    const std::vector<unsigned int> pixels = composite(w, h);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("composite.png"));
    SaveSettings settings;
    settings.format = SaveSettings::Png;
    for (auto _ : state) {
        if (!exportImage(path, pixels.data(), w, h, 72, settings, nullptr))
            state.SkipWithError("export failed");
    }
    const double bytes = double(w) * h * 4;
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    FreeImage_DeInitialise();
}

} // namespace

BENCHMARK(BM_PngExport)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
