// One 2000-pixel stroke of a size-64 soft paintbrush, from the pointer path
// through the canvas to the layer's committed pixels, as the window runs it:
// press, 2000 one-pixel moves with pen pressure, release, and the stroke
// command done on the command thread. Reports the whole stroke and the time
// from the release until the layer holds the stroke, in milliseconds.
#include "BrushBench.h"

#include "BitmapLayer.h"
#include "BrushSettings.h"
#include "BrushTool.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainView.h"
#include "Project.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <memory>

namespace {

void strokeToCommittedPixels(benchmark::State &state)
{
    constexpr int length = 2000;
    auto *project = new Project(length + 200, 400);
    auto *layer = new BitmapLayer(project, length + 200, 400);
    layer->surface()->fill(0xff808080u);
    project->insertLayer(layer, nullptr);
    project->setIsActive(true);
    BenchWindow window(project);
    PaintBrush brush;
    BrushSettings *settings = brush.brushSettings();
    settings->setSize(64);
    settings->setHardness(0.5f);
    settings->setBaseCol(Qt::black);
    ImageCanvas canvas;
    TabletState pen;
    canvas.setSize(QSizeF(length + 200, 400));
    canvas.setProject(project);
    canvas.setZoom(1.0f);
    canvas.setTabletState(&pen);
    canvas.setTool(&brush);
    project->setTool(&brush);

    double afterRelease = 0;
    for (auto _ : state) {
        pen.pressure = 0.8f;
        canvas.onMouseMoved(100, 200, 0);
        canvas.onMousePressed(100, 200, Qt::LeftButton);
        for (int i = 1; i <= length; ++i) {
            pen.pressure = 0.8f;
            canvas.onMouseMoved(100 + i, 200, Qt::LeftButton);
        }
        QElapsedTimer timer;
        timer.start();
        canvas.onMouseReleased(100 + length, 200, Qt::LeftButton);
        {
            QMutexLocker locker(&project->projectMutex);
            project->commandThread.flush();
        }
        afterRelease += double(timer.nsecsElapsed()) * 1e-6;
    }
    state.counters["release to committed (ms)"] = afterRelease / double(state.iterations());

    canvas.setTool(nullptr);
    project->setTool(nullptr);
    canvas.setProject(nullptr);
    delete project;
}

} // namespace

BENCHMARK(strokeToCommittedPixels)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    return runBrushBenchmarks(argc, argv);
}
