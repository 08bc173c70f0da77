// One 2000-pixel Pull stroke of the warp tool with a 200-pixel brush on a
// 24-megapixel image, as the window runs it on a view fitted to the window:
// press (the layer is copied), 2000 pixels of moves, release (the warp
// command warps the layer in strips). Reports the whole stroke and the time
// from the release until the layer holds the warp, in milliseconds.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "BitmapLayer.h"
#include "Command.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainView.h"
#include "MainWindow.h"
#include "Project.h"
#include "WarpCommand.h"
#include "WarpStroke.h"
#include "WarpTool.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

class WarpCommandWindow : public MainWindow {
public:
    explicit WarpCommandWindow(Project *p)
        : target(p)
    {
        appWindow = this;
    }
    ~WarpCommandWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &, bool) override { }

    Project *target;
};

void warpStroke(benchmark::State &state)
{
    constexpr int width = 6000;
    constexpr int height = 4000;
    constexpr float zoom = 0.2f;
    auto *project = new Project(width, height);
    auto *layer = new BitmapLayer(project, width, height);
    ImageSurfaceBase *surface = layer->surface();
    for (int y = 0; y < height; ++y) {
        unsigned int *row = surface->pixelPtr(0, y);
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | unsigned(x & 0xff) << 16 | unsigned(y & 0xff) << 8 | unsigned((x ^ y) & 0xff);
    }
    project->insertLayer(layer, nullptr);
    project->setIsActive(true);
    WarpCommandWindow window(project);
    WarpTool tool;
    tool.setRadius(100.0f);
    ImageCanvas canvas;
    TabletState pen;
    canvas.setSize(QSizeF(width * zoom, height * zoom));
    canvas.setProject(project);
    canvas.setZoom(zoom);
    canvas.setTabletState(&pen);
    canvas.setTool(&tool);
    project->setTool(&tool);

    // 2000 image pixels are 400 view pixels at this zoom.
    const int startX = int(2000 * zoom);
    const int y = int(2000 * zoom);
    const int moves = int(2000 * zoom);
    double afterRelease = 0;
    for (auto _ : state) {
        pen.pressure = 1.0f;
        canvas.onMouseMoved(startX, y, 0);
        canvas.onMousePressed(startX, y, Qt::LeftButton);
        for (int i = 1; i <= moves; ++i)
            canvas.onMouseMoved(startX + i, y, Qt::LeftButton);
        QElapsedTimer timer;
        timer.start();
        canvas.onMouseReleased(startX + moves, y, Qt::LeftButton);
        afterRelease += double(timer.nsecsElapsed()) * 1e-6;
        state.PauseTiming();
        project->undo();
        state.ResumeTiming();
    }
    state.counters["release to committed (ms)"] = afterRelease / double(state.iterations());

    canvas.setTool(nullptr);
    project->setTool(nullptr);
    canvas.setProject(nullptr);
    delete project;
}

// The commit alone: the warp command of the same gesture.
void warpCommand(benchmark::State &state)
{
    constexpr int width = 6000;
    constexpr int height = 4000;
    auto *project = new Project(width, height);
    auto *layer = new BitmapLayer(project, width, height);
    layer->surface()->fill(0xff806040u);
    project->insertLayer(layer, nullptr);
    project->setIsActive(true);
    for (auto _ : state) {
        auto gesture = std::make_unique<WarpStroke>();
        gesture->radius = 100.0f;
        gesture->centre[0] = gesture->current[0] = 2000.0f;
        gesture->centre[1] = gesture->current[1] = 2000.0f;
        const float to[2] = {4000.0f, 2000.0f};
        gesture->update(to, 1.0f);
        auto *command = new WarpCommand(std::move(gesture));
        if (Command::executeOn(command, project))
            delete command;
        state.PauseTiming();
        project->undo();
        state.ResumeTiming();
    }
    delete project;
}

} // namespace

BENCHMARK(warpCommand)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(warpStroke)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchmain::run(argc, argv);
}
