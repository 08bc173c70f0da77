// What a filter dialog feels like on a 24-megapixel image (6000 x 4000, one
// opaque bitmap layer) shown whole in a 1600 x 1000 view (fit zoom 0.25):
// - preview: from a parameter change to the finished interactive
//   compositing pass that shows the filtered image, as the dialog's slider
//   causes it, for the Gaussian blur and for curves;
// - apply: the full-resolution result that Ok waits for (every pass at
//   step 1 on the global thread pool);
// - for every registered filter (PreviewFirst/<class>, PreviewNext/<class>):
//   the first preview after its dialog opens again (binding the filter to
//   its target, making it the active filter, the pass), and a later one after a
//   parameter change (its first numeric or boolean parameter, nudged back
//   and forth; the label names it). The same filter object serves every
//   opening, as a menu entry's does.
// Times in milliseconds.
#include "BenchMain.h"
#include "BitmapLayer.h"
#include "CurvesFilter.h"
#include "FilterRegistry.h"
#include "GaussianBlurFilter.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "Spline1D.h"
#include "TextureCache.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <QMetaProperty>
#include <algorithm>
#include <cmath>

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

// Every page of the work buffers is touched and the layer composited once
// before the first measurement, as in a window that has shown the image.
void warmUp()
{
    Project &p = scene().project;
    for (ImageSurfaceBase *s : {p.compositeBuffer, p.scratchSurface, p.filterSurface})
        s->fill(0);
    p.strokeBuffer->clear();
    p.composite(true);
    p.composite(false);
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

// The parameter a slider of the filter's dialog would move: the first
// numeric one that takes a nudged value, else the first boolean. Returns its
// name and the two values to alternate; an empty name when none changes.
struct Nudge
{
    QByteArray name;
    QVariant a, b;
};

Nudge findNudge(Filter &filter)
{
    const QMetaObject *meta = filter.metaObject();
    QByteArray boolean;
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Showing the preview or the selection is no change of the result.
        const QByteArray name = property.name();
        if (!property.isWritable() || !filter.isParameter(property.name()) || name == "showPreview"
            || name == "showSelectionMask")
            continue;
        const QVariant original = property.read(&filter);
        const int type = original.typeId();
        if (type == QMetaType::Bool) {
            if (boolean.isEmpty())
                boolean = property.name();
            continue;
        }
        if (type != QMetaType::Int && type != QMetaType::Float && type != QMetaType::Double)
            continue;
        const double v = original.toDouble();
        const double nudges[] = {type == QMetaType::Int ? 1.0 : std::max(0.05, std::abs(v) * 0.1),
                                 type == QMetaType::Int ? -1.0 : -std::max(0.05, std::abs(v) * 0.1)};
        for (double d : nudges) {
            QVariant candidate(v + d);
            candidate.convert(QMetaType(type));
            property.write(&filter, candidate);
            const QVariant written = property.read(&filter);
            property.write(&filter, original);
            if (written != original)
                return Nudge{property.name(), original, written};
        }
    }
    if (!boolean.isEmpty()) {
        const bool v = filter.property(boolean.constData()).toBool();
        return Nudge{boolean, v, !v};
    }
    return Nudge{};
}

// What the window binds a filter to: the selection mask for a selection
// filter, else the selected layer.
ImageSurfaceBase *targetOf(Project &p, Filter *filter)
{
    return filter->isSelectionFilter() ? p.selection->mask() : p.selectedLayer()->editSurface();
}

void previewFirst(benchmark::State &state, const QString &className)
{
    Project &p = scene().project;
    Filter *filter = createFilter(className);
    // What the program does once for all dialogs (loading textures) is done
    // before the measurement.
    const auto open = [&p, filter] {
        filter->setTarget(&p, targetOf(p, filter));
        p.setActiveFilter(filter);
        p.composite(true);
    };
    // Closing the dialog: the image is shown again, and the quality pass
    // that follows while the window is idle brings full resolution up to
    // date.
    const auto close = [&p] {
        p.setActiveFilter(nullptr);
        p.composite(true);
        p.composite(false);
    };
    open();
    close();
    for (auto _ : state) {
        open();
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    state.counters["step"] = p.viewStep;
    destroyFilter(filter);
}

void previewNext(benchmark::State &state, const QString &className)
{
    Project &p = scene().project;
    Filter *filter = createFilter(className);
    const Nudge nudge = findNudge(*filter);
    state.SetLabel(nudge.name.isEmpty() ? "no parameter" : nudge.name.toStdString());
    filter->setTarget(&p, targetOf(p, filter));
    p.setActiveFilter(filter);
    p.composite(true);
    int i = 0;
    for (auto _ : state) {
        if (nudge.name.isEmpty())
            p.filterParamChanged();
        else
            filter->setProperty(nudge.name.constData(), i++ % 2 ? nudge.a : nudge.b);
        p.composite(true);
    }
    p.setActiveFilter(nullptr);
    p.composite(true);
    destroyFilter(filter);
}

void registerEveryFilter()
{
    registerFilterClasses();
    for (const QString &name : registeredFilterClasses()) {
        const std::string n = name.toStdString();
        benchmark::RegisterBenchmark(("BM_PreviewFirst/" + n).c_str(),
                                     [name](benchmark::State &s) { previewFirst(s, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_PreviewNext/" + n).c_str(),
                                     [name](benchmark::State &s) { previewNext(s, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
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
    // The grain, pencil and tip textures come from the program's resources.
    TextureCache::createInstance();
    registerEveryFilter();
    warmUp();
    benchmain::run(argc, argv);
    deleteAllFilters();
    TextureCache::destroyInstance();
    return 0;
}
