// The live preview of a rotate-and-scale transform of a 4000 x 3000
// selection while the user drags, on a 1920 x 1080 view at fit zoom and at
// 100 %: each frame is one drag step (the quad turns a little), the
// interactive compositing pass it wakes (the tiles of the view at its level,
// through the tool's preview) and the canvas repaint.
#include "BasicTransformTool.h"
#include "BenchMain.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "PageFaults.h"
#include "Project.h"
#include "Selection.h"

#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

const int ViewWidth = 1920;
const int ViewHeight = 1080;
const int ImageWidth = 4000;
const int ImageHeight = 3000;

QImage photoLike(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    uint32_t seed = 4321;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 28) & 7);
            row[x] = qRgb((x * 255 / w + noise) & 0xff, (y * 255 / h + noise) & 0xff, ((x + y) * 255 / (w + h)) & 0xff);
        }
    }
    return image;
}

void dragPreview(benchmark::State &state, bool fit)
{
    Project project(photoLike(ImageWidth, ImageHeight));
    // Passes run when the benchmark asks for them.
    project.interactiveThread.stop();
    project.qualityThread.stop();
    project.setIsActive(true);
    {
        QMutexLocker locker(&project.projectMutex);
        project.selection->selectAll();
        project.selection->updateBounds();
    }
    ImageCanvas canvas;
    canvas.setSize(QSizeF(ViewWidth, ViewHeight));
    canvas.setProject(&project);
    canvas.setZoom(fit ? canvas.fitScreenZoom() : 1.0f);
    canvas.setPan(0.0f, 0.0f);
    QImage target(ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied);
    BasicTransformTool tool;
    canvas.setTool(&tool);
    {
        QPainter painter(&target);
        canvas.paint(&painter);
    }
    project.composite(true);

    // A press outside the quad turns it about its centre.
    const float press[2] = {ImageWidth + 100.0f, ImageHeight / 2.0f};
    tool.mouseMove(&canvas, &project, press, 0.0f);
    tool.mousePress(&canvas, &project, press, 1.0f);
    int frame = 0;
    benchfaults::Counter faults(state);
    for (auto _ : state) {
        ++frame;
        const float pos[2] = {press[0], press[1] + float((frame % 40) * 10)};
        tool.mouseMove(&canvas, &project, pos, 1.0f);
        project.composite(true);
        QPainter painter(&target);
        canvas.paint(&painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    faults.report();
    const float release[2] = {press[0], press[1]};
    tool.mouseMove(&canvas, &project, release, 0.0f);
    state.counters["zoom"] = canvas.zoom();
    canvas.setTool(nullptr);
    project.setTool(nullptr);
    canvas.setProject(nullptr);
}

void BM_TransformDragFit(benchmark::State &state)
{
    dragPreview(state, true);
}
void BM_TransformDrag100(benchmark::State &state)
{
    dragPreview(state, false);
}

} // namespace

BENCHMARK(BM_TransformDragFit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformDrag100)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchmain::run(argc, argv);
}
