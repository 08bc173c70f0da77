// The flood fill and the magic wand on a 24-megapixel photo (a 1800 x 1200
// JPEG scaled to 6000 x 4000, one opaque bitmap layer), shown whole in a
// 1600 x 1000 view (fit zoom 0.25) or at 100 % (a 1600 x 1000 part):
// - first preview: what the press costs before the preview shows: the map
//   reset, the quick pass over the visible area at the view's step, and the
//   interactive compositing pass that shows it (the repaint timer's wait of
//   up to 100 ms comes on top);
// - full pass: the background pass over the whole image at step 1;
// - tolerance: one drag move: the interactive pass that shows the new
//   tolerance from the finished map;
// - fill: the flood fill command on the layer at full resolution (undone
//   between runs, outside the timing).
// Contiguous and global variants each. Times in milliseconds.
#include "BenchMain.h"
#include "BitmapLayer.h"
#include "Command.h"
#include "FloodFillCommand.h"
#include "ImageSurface.h"
#include "InteractiveFloodFillPreview.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Tool.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const int Width = 6000;
const int Height = 4000;
const float FitZoom = std::min(1600.0f / Width, 1000.0f / Height);
// On the sky of the photo.
const float Seed[2] = {3000.0f, 500.0f};
const float Tolerance = 0.2f;

// Shows the preview the way the flood fill tool does, without a canvas.
class PreviewTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Preview"); }
    bool hasPreview() override { return true; }
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *mask,
                                       const StepRect &rect) override
    {
        return preview.composite(dst, base, const_cast<Paint16Surface *>(stroke), mask, rect);
    }
    InteractiveFloodFillPreview preview;
};

QImage photo()
{
    QByteArray dir = qgetenv("DAUBRICK_TESTDATA");
    if (dir.isEmpty())
        dir = DAUBRICK_BENCH_TESTDATA;
    QImage img(QString::fromLocal8Bit(dir) + QStringLiteral("/orientation/Landscape_1.jpg"));
    if (img.isNull()) {
        std::fprintf(stderr, "cannot read the test photo from %s\n", dir.constData());
        std::exit(1);
    }
    return img.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

struct FillScene
{
    FillScene() : project(Width, Height)
    {
        // Passes run only when the benchmark asks for them.
        project.interactiveThread.stop();
        project.qualityThread.stop();
        layer = new BitmapLayer(&project, Width, Height);
        const QImage img = photo();
        for (int y = 0; y < Height; ++y)
            std::copy_n(reinterpret_cast<const unsigned int *>(img.constScanLine(y)), Width,
                        layer->surface()->pixelPtr(0, y));
        project.insertLayer(layer, nullptr);
        project.setSelectedLayer(layer);
        project.setIsActive(true);
        project.thumbnailDirty = false;
        project.setTool(&tool);
    }
    void view(bool fit)
    {
        if (fit)
            project.setView(QRect(0, 0, Width, Height), QPointF(), FitZoom);
        else
            project.setView(QRect(2000, 0, 1600, 1000), QPointF(), 1.0f);
    }
    QRect visible(bool fit) const { return fit ? QRect(0, 0, Width, Height) : QRect(2000, 0, 1600, 1000); }

    Project project;
    BitmapLayer *layer = nullptr;
    PreviewTool tool;
};

FillScene &scene()
{
    static FillScene *s = new FillScene;
    return *s;
}

void setUp(InteractiveFloodFillPreview::FloodComputeThread &worker, FillScene &s, bool contiguous, bool fit)
{
    worker.sample = s.layer->surface();
    worker.distanceMap = s.project.strokeBuffer->lowPlane();
    worker.seedX = int(Seed[0]);
    worker.seedY = int(Seed[1]);
    worker.contiguous = contiguous;
    const StepRect steps(s.visible(fit), s.project.viewStep);
    worker.visibleRect = StepRect(alignToStep(steps, steps.rect()), s.project.viewStep);
}

// Starts the preview and waits for the whole map, as a press followed by a
// pause leaves it.
void startPreview(FillScene &s, bool contiguous)
{
    s.tool.preview.start(nullptr, &s.project, Seed, s.project.strokeBuffer->lowPlane(), s.layer->surface(),
                         0xffe58b0au, 0, 0.75f, contiguous, false);
    s.tool.preview.waitForComputation();
    s.tool.preview.stop();
}

void BM_FirstPreview(benchmark::State &state)
{
    const bool contiguous = state.range(0);
    const bool fit = state.range(1);
    FillScene &s = scene();
    s.view(fit);
    startPreview(s, contiguous);
    InteractiveFloodFillPreview::FloodComputeThread worker;
    setUp(worker, s, contiguous, fit);
    ImageSurfaceBase *map = s.project.strokeBuffer->lowPlane();
    for (auto _ : state) {
        map->ImageSurfaceBase::fill(0xffffffffu);
        if (contiguous)
            worker.floodDistances(worker.visibleRect, true);
        else
            worker.globalDistances(worker.visibleRect);
        s.project.recomposite();
        s.project.composite(true);
    }
    state.counters["step"] = s.project.viewStep;
}

void BM_FullPass(benchmark::State &state)
{
    const bool contiguous = state.range(0);
    FillScene &s = scene();
    s.view(true);
    InteractiveFloodFillPreview::FloodComputeThread worker;
    setUp(worker, s, contiguous, true);
    ImageSurfaceBase *map = s.project.strokeBuffer->lowPlane();
    const StepRect whole(map->bounds(), 1);
    for (auto _ : state) {
        map->ImageSurfaceBase::fill(0xffffffffu);
        if (contiguous)
            worker.floodDistances(whole, false);
        else
            worker.globalDistances(whole);
    }
}

void BM_ToleranceChange(benchmark::State &state)
{
    const bool contiguous = state.range(0);
    const bool fit = state.range(1);
    FillScene &s = scene();
    s.view(fit);
    startPreview(s, contiguous);
    int i = 0;
    for (auto _ : state) {
        s.tool.preview.setTolerance(i++ % 2 ? 0.2f : 0.3f);
        s.project.recomposite();
        s.project.composite(true);
    }
    state.counters["step"] = s.project.viewStep;
}

void BM_FillCommand(benchmark::State &state)
{
    const bool contiguous = state.range(0);
    FillScene &s = scene();
    for (auto _ : state) {
        auto *command = new FloodFillCommand(s.layer->surface(), s.layer->surface(), QPoint(int(Seed[0]), int(Seed[1])));
        command->colour = QColor(200, 40, 40);
        command->tolerance = Tolerance;
        command->contiguous = contiguous;
        if (Command::executeOn(command, &s.project))
            delete command;
        state.PauseTiming();
        s.project.undo();
        state.ResumeTiming();
    }
}

} // namespace

// Arguments: contiguous, fit view.
BENCHMARK(BM_FirstPreview)->ArgsProduct({{1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToleranceChange)->ArgsProduct({{1, 0}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillCommand)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchmain::run(argc, argv);
}
