// Saving and opening a full-size layered project (.dkw), and a PNG export of
// its composite through FreeImage, in one run so the figures share the same
// machine load. Saving should take at most a third of the export, and
// opening less than saving. The layers hold gradients with noise: uniform
// content would let deflate finish in no time and say nothing about real
// pictures. The save on one thread shows what the workers gain.
#include "BenchMain.h"
#include "BitmapLayer.h"
#include "ImageExport.h"
#include "ImageSurface.h"
#include "Project.h"
#include "ProjectFile.h"
#include "ProjectFileChunks.h"
#include "SaveSettings.h"

#include <FreeImage.h>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

const int Width = 6000;
const int Height = 4000;
const int LayerCount = 5;

void fillLayer(ImageSurfaceBase *s, int index)
{
    uint32_t seed = 0x9e3779b9u * unsigned(index + 1);
    for (int y = 0; y < Height; ++y) {
        unsigned int *row = s->pixelPtr(0, y);
        for (int x = 0; x < Width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned noise = seed >> 27; // 0..31
            // Each layer runs its gradients in another direction.
            const unsigned r = unsigned((x * 255 / Width + index * 40 + noise) & 0xff);
            const unsigned g = unsigned(((Height - y) * 255 / Height + noise / 2) & 0xff);
            const unsigned b = unsigned((((x + index * 997) ^ y) >> 4 & 0xff) ^ (noise & 3));
            // The bottom layer is opaque; the upper ones fade in across the
            // picture, with some fully transparent bands.
            unsigned a = 255;
            if (index > 0) {
                a = unsigned((y * 255 / Height + x * 255 / Width) / 2);
                if (((x + 300 * index) / 500) % 4 == 0)
                    a = 0;
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

struct Scene
{
    Scene() : project(Width, Height)
    {
        // No render passes in the background: only the timed work runs.
        project.interactiveThread.stop();
        project.qualityThread.stop();
        for (int i = 0; i < LayerCount; ++i) {
            auto *layer = new BitmapLayer(&project, Width, Height);
            fillLayer(layer->surface(), i);
            if (i == 2)
                layer->setBlendMode(Layer::BlendMode_Multiply);
            if (i == 3)
                layer->setOpacity(0.6f);
            project.insertLayer(layer, nullptr);
        }
        path = dir.filePath(QStringLiteral("bench.dkw"));
    }
    QTemporaryDir dir;
    QString path;
    Project project;
};

Scene &scene()
{
    static Scene *s = new Scene;
    return *s;
}

const double RawBytes = double(Width) * Height * 4 * LayerCount;

void setRates(benchmark::State &state, double fileBytes, double rawBytes)
{
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["file_MB_per_s"] = benchmark::Counter(fileBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["raw_MB_per_s"] = benchmark::Counter(rawBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SaveProject(benchmark::State &state)
{
    Scene &s = scene();
    for (auto _ : state) {
        if (saveProjectFile(s.path, &s.project) != ProjectFileOk)
            state.SkipWithError("save failed");
    }
    setRates(state, double(QFileInfo(s.path).size()), RawBytes);
}

void BM_SaveProjectOneThread(benchmark::State &state)
{
    Scene &s = scene();
    const QString path = s.dir.filePath(QStringLiteral("serial.dkw"));
    ProjectFileChunks::setThreadCount(1);
    for (auto _ : state) {
        if (saveProjectFile(path, &s.project) != ProjectFileOk)
            state.SkipWithError("save failed");
    }
    ProjectFileChunks::setThreadCount(0);
    setRates(state, double(QFileInfo(path).size()), RawBytes);
}

void BM_LoadProject(benchmark::State &state)
{
    Scene &s = scene();
    if (!QFileInfo::exists(s.path) && saveProjectFile(s.path, &s.project) != ProjectFileOk) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        Project *loaded = nullptr;
        if (loadProjectFile(s.path, &loaded) != ProjectFileOk || loaded->layers.size() != LayerCount)
            state.SkipWithError("load failed");
        state.PauseTiming();
        delete loaded;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    setRates(state, double(QFileInfo(s.path).size()), RawBytes);
}

void BM_PngExportComposite(benchmark::State &state)
{
    Scene &s = scene();
    const ImageSurfaceBase *composite = s.project.compositeSurface();
    if (!composite || composite->width() != Width || composite->height() != Height) {
        state.SkipWithError("no composite");
        return;
    }
    const QString path = s.dir.filePath(QStringLiteral("composite.png"));
    SaveSettings settings;
    settings.format = SaveSettings::Png;
    for (auto _ : state) {
        if (!exportImage(path, composite->constPixels(), Width, Height, 72, settings, nullptr))
            state.SkipWithError("export failed");
    }
    setRates(state, double(QFileInfo(path).size()), double(Width) * Height * 4);
}

} // namespace

BENCHMARK(BM_SaveProject)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadProject)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PngExportComposite)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveProjectOneThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchmain::runWithFreeImage(argc, argv);
}
