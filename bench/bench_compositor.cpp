// A full recomposite of a large project through the tile compositor: every
// tile dirty, all blocks on the global thread pool, at step 1 (level 0) and at
// step 4 (a view at 25 %).
#include "BenchMain.h"
#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "PageFaults.h"
#include "Project.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

const int Width = 6000;
const int Height = 4000;

struct Scene
{
    Scene() : project(Width, Height)
    {
        // Passes run only when the benchmark asks for them.
        project.interactiveThread.stop();
        project.qualityThread.stop();
        const Layer::BlendMode modes[10] = {
            Layer::BlendMode_Normal,   Layer::BlendMode_Multiply,   Layer::BlendMode_Screen,
            Layer::BlendMode_Overlay,  Layer::BlendMode_SoftLight,  Layer::BlendMode_Normal,
            Layer::BlendMode_Darken,   Layer::BlendMode_Difference, Layer::BlendMode_ColourDodge,
            Layer::BlendMode_Lighten};
        const float opacities[10] = {1.0f, 0.8f, 0.5f, 1.0f, 0.7f, 0.35f, 1.0f, 0.6f, 0.9f, 0.45f};
        for (int i = 0; i < 10; ++i) {
            auto *layer = new BitmapLayer(&project, Width, Height);
            ImageSurfaceBase *s = layer->surface();
            for (int y = 0; y < Height; ++y) {
                unsigned int *row = s->pixelPtr(0, y);
                for (int x = 0; x < Width; ++x) {
                    unsigned int h = unsigned(x * 2654435761u) ^ unsigned((y + 17 * i) * 40503u);
                    h ^= h >> 13;
                    // The bottom layer is opaque; the others mix opaque,
                    // translucent and empty pixels.
                    const unsigned int alpha = i == 0 ? 255u : ((h >> 24) < 40 ? 0u : (h >> 24) | 0x40u);
                    row[x] = (alpha << 24) | (h & 0xffffffu);
                }
            }
            layer->setBlendMode(modes[i]);
            layer->setOpacity(opacities[i]);
            project.insertLayer(layer, nullptr);
        }
        project.setIsActive(true);
        project.thumbnailDirty = false;
    }
    Project project;
};

// CPU time of all the process's threads: with other work on the machine the
// wall time of a parallel pass says little, the work it took says more.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3
        + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
}

Scene &scene()
{
    static Scene *s = new Scene;
    return *s;
}

void recomposite(benchmark::State &state, float zoom)
{
    Project &p = scene().project;
    p.setView(QRect(0, 0, Width, Height), QPointF(), zoom);
    const int step = p.viewStep;
    benchfaults::Counter faults(state);
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        p.markDirty(QRect(0, 0, Width, Height), true);
        p.thumbnailDirty = false;
        p.composite(true);
    }
    faults.report();
    state.counters["cpu_ms_per_iter"] = (processCpuMs() - cpuStart) / double(std::max<qint64>(state.iterations(), 1));
    const double imagePixels = double(Width) * Height * double(state.iterations());
    const double sampled = imagePixels / (double(step) * step);
    state.counters["step"] = step;
    state.counters["image_Mpx_per_s"] =
        benchmark::Counter(imagePixels / 1e6, benchmark::Counter::kIsRate);
    state.counters["rendered_Mpx_per_s"] = benchmark::Counter(sampled / 1e6, benchmark::Counter::kIsRate);
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

void BM_FullRecompositeStep1(benchmark::State &state) { recomposite(state, 1.0f); }
void BM_FullRecompositeStep4(benchmark::State &state) { recomposite(state, 0.25f); }

} // namespace

BENCHMARK(BM_FullRecompositeStep1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRecompositeStep4)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // DAUBRICK_BENCH_THREADS=1 shows the work of a pass apart from how it
    // spreads over the cores.
    const int threads = qEnvironmentVariableIntValue("DAUBRICK_BENCH_THREADS");
    if (threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    return benchmain::run(argc, argv);
}
