// Filter throughput (FilterBench.h): every filter with its default parameters
// at step 1 (the full-resolution result) and at step 4 (the live preview of a
// 24-megapixel image when zoomed out). The aim for the preview is 100 ms on
// 8 cores, that is 240 Mpx/s; point filters aim at 1,000 Mpx/s at step 1.

#include "BenchMain.h"
#include "BlurEffectFilters.h"
#include "ColourBalanceFilters.h"
#include "ColourPresetFilter.h"
#include "DenoiseFilter.h"
#include "DirectionalBlurFilter.h"
#include "DistortFilters.h"
#include "FilterBench.h"
#include "GeneratorFilters.h"
#include "LensFlareFilter.h"
#include "GradientFillFilter.h"
#include "LevelsFilter.h"
#include "MotionBlurFilter.h"
#include "NoiseFilters.h"
#include "PaintDropFilters.h"
#include "PointColourFilters.h"
#include "RankFilters.h"
#include "SelectColourFilters.h"
#include "SharpenFilters.h"
#include "StylizeFilters.h"
#include "SurfaceBlurFilter.h"
#include "TextureCache.h"
#include "TextureSplatFilters.h"
#include "TileFilter.h"
#include "TiltShiftFilter.h"
#include "TintFilters.h"
#include "VignetteBlurFilter.h"

#include <QCoreApplication>

#include <type_traits>

namespace {

// Bound to no project; filters with a centre have it in the middle of the
// image.
template<class F>
void BM_Filter(benchmark::State &state)
{
    F filter;
    filter.setTarget(nullptr, &filterbench::surfaces().source);
    if constexpr (std::is_base_of_v<DirectionalBlurFilter, F> || std::is_same_v<VignetteBlurFilter, F>)
        filter.setCentre(QPoint(filterbench::width / 2, filterbench::height / 2));
    filterbench::run(state, filter, int(state.range(0)));
}

#define FILTER_BENCHMARK(F) \
    BENCHMARK_TEMPLATE(BM_Filter, F)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()

FILTER_BENCHMARK(LevelsFilter);
FILTER_BENCHMARK(SaturationFilter);
FILTER_BENCHMARK(TemperatureFilter);
FILTER_BENCHMARK(ColourBalanceFilter);
FILTER_BENCHMARK(TintFilter);
FILTER_BENCHMARK(ColouriseFilter);
FILTER_BENCHMARK(SplitToneFilter);
FILTER_BENCHMARK(RotateHueFilter);
FILTER_BENCHMARK(QuickColourFilter);
FILTER_BENCHMARK(MonochromeFilter);
FILTER_BENCHMARK(SaturationLightnessFilter);
FILTER_BENCHMARK(ReplaceColourFilter);
FILTER_BENCHMARK(CrossProcessFilter);
FILTER_BENCHMARK(ChannelMixFilter);
FILTER_BENCHMARK(PhotoFilter);
FILTER_BENCHMARK(SelectColourFilter);
FILTER_BENCHMARK(SelectFromChannelFilter);
FILTER_BENCHMARK(RedEyeReduceFilter);

FILTER_BENCHMARK(UnsharpMaskFilter);
FILTER_BENCHMARK(LocalContrastFilter);
FILTER_BENCHMARK(SimpleSharpenFilter);
FILTER_BENCHMARK(VignetteBlurFilter);
FILTER_BENCHMARK(MotionBlurFilter);
FILTER_BENCHMARK(RadialBlurFilter);
FILTER_BENCHMARK(ZoomBlurFilter);
FILTER_BENCHMARK(SurfaceBlurFilter);
FILTER_BENCHMARK(BoostDetailFilter);
FILTER_BENCHMARK(HistogramFilter);
FILTER_BENCHMARK(DespeckleFilter);
FILTER_BENCHMARK(ExpandSelectionFilter);

FILTER_BENCHMARK(GenerateChecker);
FILTER_BENCHMARK(GenerateGrid);
FILTER_BENCHMARK(GenerateFill);
FILTER_BENCHMARK(FilmGrainFilter);
FILTER_BENCHMARK(HighPassFilter);
FILTER_BENCHMARK(ClarityFilter);
FILTER_BENCHMARK(SmoothSkinFilter);
FILTER_BENCHMARK(PhotocopyFilter);
FILTER_BENCHMARK(DropShadowFilter);
FILTER_BENCHMARK(TileFilter);
FILTER_BENCHMARK(TiltShiftFilter);
FILTER_BENCHMARK(DenoiseFilter);
FILTER_BENCHMARK(ReduceJpegArtifactsFilter);
FILTER_BENCHMARK(GenerateFractalNoise);
FILTER_BENCHMARK(WaveFilter);
FILTER_BENCHMARK(SketchFilter);
FILTER_BENCHMARK(CirclesFilter);
FILTER_BENCHMARK(SquaresFilter);
FILTER_BENCHMARK(PaintSplatterFilter);
FILTER_BENCHMARK(CharcoalChalkFilter);
FILTER_BENCHMARK(BrushStrokesFilter);
FILTER_BENCHMARK(PixelateFilter);
FILTER_BENCHMARK(HalftoneFilter);
FILTER_BENCHMARK(VignetteFilter);

FILTER_BENCHMARK(DisplaceFilter);
FILTER_BENCHMARK(FrostedGlassFilter);
FILTER_BENCHMARK(ScratchDistortFilter);
FILTER_BENCHMARK(SplashDistortFilter);
FILTER_BENCHMARK(SketchDistortFilter);
FILTER_BENCHMARK(CharcoalFilter);
FILTER_BENCHMARK(LightSpotsFilter);
FILTER_BENCHMARK(LightLeaksFilter);
FILTER_BENCHMARK(GrungifyFilter);
FILTER_BENCHMARK(TextureOverlayFilter);
FILTER_BENCHMARK(LensFlareFilter);
FILTER_BENCHMARK(LightGlowFilter);

// Gradient Fill (always dithered) across the image with three stops: linear
// corner to corner, radial from the middle; the aim is the Normal blend's
// rate (bench_blend).
void BM_GradientFill(benchmark::State &state)
{
    GenerateGradient filter;
    filter.setTarget(nullptr, &filterbench::surfaces().source);
    const auto stop = [](double pos, QColor col) { return QVariantMap{{"Pos", pos}, {"Col", col}, {"Alpha", 1.0}}; };
    filter.gradient()->fromVariant(
        QVariantList{stop(0.0, QColor(20, 40, 200)), stop(0.4, QColor(240, 200, 10)), stop(1.0, Qt::white)});
    const bool radial = state.range(0) == Gradient::Radial;
    filter.setType(Gradient::GradientType(state.range(0)));
    filter.setStartPos(radial ? QPoint(filterbench::width / 2, filterbench::height / 2) : QPoint(0, 0));
    filter.setEndPos(radial ? QPoint(filterbench::width, filterbench::height / 2)
                            : QPoint(filterbench::width, filterbench::height));
    filterbench::run(state, filter, 1);
}
BENCHMARK(BM_GradientFill)->Arg(Gradient::Linear)->Arg(Gradient::Radial)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The grain, pencil and tip textures come from the program's resources
    // where the benchmark carries them; without them those filters copy the
    // image.
    TextureCache::createInstance();
    // The random source is made before the first measurement.
    filterbench::surfaces();
    benchmain::run(argc, argv);
    TextureCache::destroyInstance();
    return 0;
}
