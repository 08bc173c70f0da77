// What a filter dialog feels like on a 24-megapixel image (6000 x 4000, one
// opaque bitmap layer) shown whole in a 1600 x 1000 view (fit zoom 0.25):
// - preview: from a parameter change to the finished interactive
//   compositing pass that shows the filtered image, as the dialog's slider
//   causes it, for the Gaussian blur and for curves;
// - apply: the full-resolution result that Ok waits for (every pass at
//   step 1 on the global thread pool).
// Times in milliseconds.
#include "BenchMain.h"
#include "BitmapLayer.h"
#include "CurvesFilter.h"
#include "GaussianBlurFilter.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Spline1D.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const int Width = 6000;
const int Height = 4000;
const float FitZoom = std::min(1600.0f / Width, 1000.0f / Height);

struct PreviewScene
{
    PreviewScene() : project(Width, Height)
    {
        // Passes run only when the benchmark asks for them.
        project.interactiveThread.stop();
        project.qualityThread.stop();
        auto *layer = new BitmapLayer(&project, Width, Height);
        ImageSurfaceBase *s = layer->surface();
        for (int y = 0; y < Height; ++y) {
            unsigned int *row = s->pixelPtr(0, y);
            for (int x = 0; x < Width; ++x) {
                unsigned int h = unsigned(x * 2654435761u) ^ unsigned(y * 40503u);
                h ^= h >> 13;
                row[x] = 0xff000000u | (h & 0xffffffu);
            }
        }
        project.insertLayer(layer, nullptr);
        project.setSelectedLayer(layer);
        project.setIsActive(true);
        project.setView(QRect(0, 0, Width, Height), QPointF(), FitZoom);
        project.thumbnailDirty = false;
    }
    Project project;
};

PreviewScene &scene()
{
    static PreviewScene *s = new PreviewScene;
    return *s;
}

// One slider move: the change, then the interactive pass it schedules.
template<class Change>
void preview(benchmark::State &state, Filter &filter, Change change)
{
    Project &p = scene().project;
    ImageSurfaceBase *target = p.selectedLayer()->editSurface();
    filter.setTarget(&p, target);
    p.setActiveFilter(&filter);
    int i = 0;
    for (auto _ : state) {
        change(i++);
        p.composite(true);
    }
    p.setActiveFilter(nullptr);
    state.counters["step"] = p.viewStep;
}

void apply(benchmark::State &state, Filter &filter)
{
    Project &p = scene().project;
    ImageSurfaceBase *target = p.selectedLayer()->editSurface();
    filter.setTarget(&p, target);
    ImageSurfaceBase result(target->bounds());
    ImageSurfaceBase scratch(target->bounds());
    for (auto _ : state)
        Filter::runPasses(&filter, &p, &result, &scratch, target, StepRect(target->bounds(), 1), true, nullptr);
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

void BM_PreviewGaussianBlur(benchmark::State &state)
{
    GaussianBlurFilter filter;
    preview(state, filter, [&filter](int i) { filter.setRadius(i % 2 ? 20.0f : 21.0f); });
}

void BM_PreviewCurves(benchmark::State &state)
{
    CurvesFilter filter;
    Spline1D *curve = filter.getCurve(CurvesFilter::Rgb);
    curve->insertPoint(1, 0.5f, 0.5f);
    // The middle point of the master curve dragged up and down.
    preview(state, filter, [curve](int i) { curve->setPoint(1, 0.5f, i % 2 ? 0.6f : 0.4f); });
}

void BM_ApplyGaussianBlur(benchmark::State &state)
{
    GaussianBlurFilter filter;
    filter.setRadius(20.0f);
    apply(state, filter);
}

void BM_ApplyCurves(benchmark::State &state)
{
    CurvesFilter filter;
    filter.getCurve(CurvesFilter::Rgb)->insertPoint(1, 0.5f, 0.6f);
    apply(state, filter);
}

} // namespace

BENCHMARK(BM_PreviewGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewCurves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchmain::run(argc, argv);
}
