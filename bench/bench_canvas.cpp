// The canvas on a 1920 x 1080 view:
// - a full repaint of a 6000 x 4000 project at fit zoom (25 %), 100 % and
//   800 %, with the grid and the marching ants of an elliptical selection on:
//   "Steady" repaints an unchanged view, "AntsStep" is the repaint of each
//   step of the ants (4 a second), "NewView" one after a change of view or
//   selection, which finds the selection's edge again;
// - opening a 24-megapixel JPEG until its first frame can be painted: decode,
//   project, work buffers, the first pass of the visible tiles at the view's
//   level and the paint (first_frame_ms, from the start); then until full
//   resolution (level 0) is composited (full_res_ms), without the idle second
//   the quality pass waits for.
#include "BenchMain.h"
#include "ImageCanvas.h"
#include "ImageImport.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"

#include <FreeImage.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

const int ViewWidth = 1920;
const int ViewHeight = 1080;
const int ImageWidth = 6000;
const int ImageHeight = 4000;

// Smooth gradients with a little noise, like a photograph.
QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 28) & 7);
            row[x] = qRgb((x * 255 / w + noise) & 0xff, (y * 255 / h + noise) & 0xff,
                          ((x + y) * 255 / (w + h)) & 0xff);
        }
    }
    return image;
}

struct PaintScene
{
    PaintScene() : project(photo(ImageWidth, ImageHeight))
    {
        // Passes run only when the view changes.
        project.interactiveThread.stop();
        project.qualityThread.stop();
        project.setIsActive(true);
        // An elliptical selection: ants on curved and straight runs.
        ImageSurfaceBase *mask = project.selection->mask();
        QImage view(reinterpret_cast<uchar *>(mask->pixels()), mask->width(), mask->height(),
                    qsizetype(mask->width()) * 4, QImage::Format_ARGB32);
        QPainter painter(&view);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRect(1000, 800, 4000, 2400));
        painter.end();
        project.selection->updateBounds();

        canvas.setSize(QSizeF(ViewWidth, ViewHeight));
        canvas.setProject(&project);
        canvas.setShowGrid(true);
        canvas.setGridSizeX(64);
        canvas.setGridSizeY(64);
    }
    Project project;
    ImageCanvas canvas;
    QImage target{ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied};
};

PaintScene &paintScene()
{
    static PaintScene *scene = new PaintScene;
    return *scene;
}

enum class Change { None, AntsStep, NewView };

void repaint(benchmark::State &state, float zoom, Change change)
{
    PaintScene &scene = paintScene();
    ImageCanvas &canvas = scene.canvas;
    canvas.setZoom(zoom < 0 ? canvas.fitScreenZoom() : zoom);
    canvas.setPan(0.0f, 0.0f);
    for (auto _ : state) {
        if (change == Change::AntsStep)
            canvas.advanceAnts();
        else if (change == Change::NewView)
            canvas.recalcSelectionBoundary();
        QPainter painter(&scene.target);
        canvas.paint(&painter);
        painter.end();
        benchmark::DoNotOptimize(scene.target.constBits());
    }
    state.counters["zoom"] = canvas.zoom();
    // Stays 0 when the ants could not march (no focus).
    state.counters["ants_phase"] = canvas.antsPhase();
}

void BM_RepaintFitSteady(benchmark::State &state) { repaint(state, -1.0f, Change::None); }
void BM_RepaintFitAntsStep(benchmark::State &state) { repaint(state, -1.0f, Change::AntsStep); }
void BM_RepaintFitNewView(benchmark::State &state) { repaint(state, -1.0f, Change::NewView); }
void BM_Repaint100Steady(benchmark::State &state) { repaint(state, 1.0f, Change::None); }
void BM_Repaint100AntsStep(benchmark::State &state) { repaint(state, 1.0f, Change::AntsStep); }
void BM_Repaint100NewView(benchmark::State &state) { repaint(state, 1.0f, Change::NewView); }
void BM_Repaint800Steady(benchmark::State &state) { repaint(state, 8.0f, Change::None); }
void BM_Repaint800AntsStep(benchmark::State &state) { repaint(state, 8.0f, Change::AntsStep); }
void BM_Repaint800NewView(benchmark::State &state) { repaint(state, 8.0f, Change::NewView); }

QString jpegPath()
{
    static QTemporaryDir *dir = new QTemporaryDir;
    static const QString path = [] {
        const QString p = dir->filePath(QStringLiteral("photo.jpg"));
        photo(ImageWidth, ImageHeight).convertToFormat(QImage::Format_RGB32).save(p, "JPG", 90);
        return p;
    }();
    return path;
}

void BM_OpenJpegToFirstFrame(benchmark::State &state)
{
    const QString path = jpegPath();
    ImageCanvas canvas;
    canvas.setSize(QSizeF(ViewWidth, ViewHeight));
    QImage target(ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied);
    double decode = 0, build = 0, activate = 0, show = 0, firstFrame = 0, fullResolution = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FIBITMAP *bitmap = loadImageFile(path);
        if (!bitmap) {
            state.SkipWithError("the JPEG could not be read");
            return;
        }
        const double decoded = double(clock.nsecsElapsed()) / 1e6;
        auto project = std::make_unique<Project>(bitmap);
        const double built = double(clock.nsecsElapsed()) / 1e6;
        project->setIsActive(true);
        const double activated = double(clock.nsecsElapsed()) / 1e6;
        // Showing it composites the visible tiles at the view's level.
        canvas.setProject(project.get());
        const double shown = double(clock.nsecsElapsed()) / 1e6;
        QPainter painter(&target);
        canvas.paint(&painter);
        painter.end();
        const double painted = double(clock.nsecsElapsed()) / 1e6;
        // The quality pass that the idle timer would start.
        project->composite(false);
        fullResolution += double(clock.nsecsElapsed()) / 1e6;
        decode += decoded;
        build += built - decoded;
        activate += activated - built;
        show += shown - activated;
        firstFrame += painted;
        canvas.setProject(nullptr);
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decode / n;
    state.counters["project_ms"] = build / n;
    state.counters["activate_ms"] = activate / n;
    state.counters["show_ms"] = show / n;
    state.counters["first_frame_ms"] = firstFrame / n;
    state.counters["full_res_ms"] = fullResolution / n;
}

} // namespace

BENCHMARK(BM_RepaintFitSteady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintFitAntsStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintFitNewView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint100Steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint100AntsStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint100NewView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint800Steady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint800AntsStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint800NewView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpegToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The ants march only while the application has the focus.
    QWindow window;
    window.show();
    window.requestActivate();
    QElapsedTimer wait;
    wait.start();
    while (QGuiApplication::focusWindow() != &window && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return benchmain::runWithFreeImage(argc, argv);
}
