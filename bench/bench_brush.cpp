// Brush strokes into a 16-bit paint surface, dabs placed by the brush engine
// and drawn at once: round tips of three sizes, soft and hard, with and
// without paper texture and smudging.
#include <benchmark/benchmark.h>

#include "BrushPresets.h"
#include "BrushSettings.h"
#include "BrushStroke.h"
#include "BrushSurface.h"
#include "Dab.h"
#include "Paint16Surface.h"

#include <memory>

namespace {

// Draws every dab as it arrives, as the brush preview does.
struct ImmediateSurface : BrushSurface {
    QColor sampleColour(const float *, float, bool) override { return Qt::white; }
    void submitDab(Dab *dab) override
    {
        std::unique_ptr<Dab> owned(dab);
        if (texture) {
            dab->texture = texture;
            dab->textureDepth = 1.0f;
        }
        target->renderDab(*dab, clip, target->lowPlane());
        ++count;
    }
    QRect bounds() override { return target->bounds(); }

    Paint16Surface *target = nullptr;
    StepRect clip;
    const ImageSurfaceBase *texture = nullptr;
    qint64 count = 0;
};

// A grey noise paper that wraps, like the paper textures.
std::unique_ptr<ImageSurfaceBase> makePaper()
{
    auto paper = std::make_unique<ImageSurfaceBase>(256, 256);
    quint32 state = 12345;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            state = state * 1664525u + 1013904223u;
            const unsigned int g = 128 + ((state >> 24) & 0x7f);
            *paper->pixelPtr(x, y) = 0xff000000u | g * 0x010101u;
        }
    }
    paper->setWrapMode(1);
    return paper;
}

// Arguments: size, hardness in percent, paper (0/1), smudge (0/1).
void brushStroke(benchmark::State &state)
{
    BrushPresetManager::createInstance();
    const float size = float(state.range(0));
    const float hardness = float(state.range(1)) / 100.0f;
    const bool paper = state.range(2) != 0;
    const bool smudge = state.range(3) != 0;

    Paint16Surface target(1024, 1024);
    ImageSurfaceBase sample(1024, 1024);
    sample.fill(0xff80a0c0u);
    const std::unique_ptr<ImageSurfaceBase> texture = makePaper();
    {
        BrushSettings settings;
        settings.setSize(size);
        settings.setHardness(hardness);
        settings.setSmudge(smudge ? 0.5f : 0.0f);
        settings.setBaseCol(QColor(200, 90, 40));
        settings.setFlowControl(BrushSettings::Pressure); // partial flow: the full "over" path

        ImmediateSurface surface;
        surface.target = &target;
        surface.clip = StepRect(target.bounds());
        surface.texture = paper ? texture.get() : nullptr;

        // Rows closer than a dab, so most pixels receive several dabs. The
        // buffer is not cleared between runs: painting over paint takes the
        // same path.
        const float rowStep = std::max(2.0f, size * 0.75f);
        const qint64 perRun = size >= 300.0f ? 300 : 3000;
        for (auto _ : state) {
            const qint64 first = surface.count;
            BrushStroke stroke;
            const float start[2] = {40.0f, 40.0f};
            stroke.begin(&settings, &surface, smudge ? &sample : nullptr, start, 0.6f);
            bool right = true;
            for (float y = 40.0f; surface.count - first < perRun; y += rowStep) {
                if (y > 984.0f)
                    y = 40.0f;
                const float end[2] = {right ? 984.0f : 40.0f, y};
                stroke.addPoint(&settings, &surface, end, 0.6f);
                right = !right;
            }
            benchmark::DoNotOptimize(target.pixels());
            benchmark::ClobberMemory();
        }
        state.counters["dabs/s"] = benchmark::Counter(double(surface.count), benchmark::Counter::kIsRate);
        state.counters["dabs"] = double(surface.count) / double(state.iterations());
    }
    BrushPresetManager::destroyInstance();
}

} // namespace

BENCHMARK(brushStroke)
    ->ArgNames({"size", "hard%", "paper", "smudge"})
    ->ArgsProduct({{10, 64, 300}, {50, 100}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
