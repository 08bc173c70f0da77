// A spot heal on a 24-megapixel photo: a blemish of the size given (8 is 64
// pixels, 64 is 64 pixels across) painted over with the spot heal brush and
// healed on release, as the window runs it, in a window-sized view. Reports
// the time from the release until the layer is healed, in milliseconds.
#include "BrushBench.h"

#include "BitmapLayer.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainView.h"
#include "Project.h"
#include "SpotHealTool.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

namespace {

void spotHealOnPhoto(benchmark::State &state)
{
    constexpr int width = 6000;
    constexpr int height = 4000;
    const int blemish = int(state.range(0));
    auto *project = new Project(width, height);
    auto *layer = new BitmapLayer(project, width, height);
    // Skin-like texture: a gentle ramp with fine grain.
    ImageSurfaceBase *surface = layer->surface();
    for (int y = 0; y < height; ++y) {
        unsigned int *p = surface->pixelPtr(0, y);
        for (int x = 0; x < width; ++x) {
            const unsigned int grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 29;
            p[x] = 0xff000000u | (150u + (x >> 6) % 40u + grain) << 16 | (110u + (y >> 6) % 40u + grain) << 8
                | (90u + grain);
        }
    }
    const int cx = width / 2;
    const int cy = height / 2;
    for (int y = cy - blemish / 2; y < cy + (blemish + 1) / 2; ++y)
        for (int x = cx - blemish / 2; x < cx + (blemish + 1) / 2; ++x)
            *surface->pixelPtr(x, y) = 0xff402020u;
    project->insertLayer(layer, nullptr);
    project->setIsActive(true);
    BenchWindow window(project);
    SpotHealTool tool;
    tool.brushSettings()->setSize(float(blemish + 16));
    ImageCanvas canvas;
    TabletState pen;
    // A window's view of the photo, as the heal is seen in use.
    canvas.setSize(QSizeF(1600, 1000));
    canvas.setProject(project);
    canvas.setZoom(1.0f);
    canvas.setTabletState(&pen);
    canvas.setTool(&tool);
    project->setTool(&tool);

    double afterRelease = 0;
    for (auto _ : state) {
        pen.pressure = 1.0f;
        canvas.onMouseMoved(cx - 2, cy, 0);
        canvas.onMousePressed(cx - 2, cy, Qt::LeftButton);
        for (int i = -2; i <= 2; ++i)
            canvas.onMouseMoved(cx + i, cy, Qt::LeftButton);
        QElapsedTimer timer;
        timer.start();
        canvas.onMouseReleased(cx + 2, cy, Qt::LeftButton);
        {
            QMutexLocker locker(&project->projectMutex);
            project->commandThread.flush();
        }
        afterRelease += double(timer.nsecsElapsed()) * 1e-6;
        state.PauseTiming();
        project->undo();
        // The view redrawn after the undo is not part of the next heal.
        QThread::msleep(300);
        state.ResumeTiming();
    }
    state.counters["release to healed (ms)"] = afterRelease / double(state.iterations());

    canvas.setTool(nullptr);
    project->setTool(nullptr);
    canvas.setProject(nullptr);
    delete project;
}

} // namespace

BENCHMARK(spotHealOnPhoto)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    return runBrushBenchmarks(argc, argv);
}
