/*
 * Keeps a process-wide table from class name to factory function, and a list of the filters those
 * factories have produced. registerFilterClasses fills the table and has to run before
 * createFilter can find any of its names. createFilter looks up a factory, runs it and records the
 * result; destroyFilter and deleteAllFilters take filters off that list and then delete them. The
 * mutex guards only the containers: factories and destructors run with it released.
 */
#include "FilterRegistry.h"

#include "BlurEffectFilters.h"
#include "BlurFilter.h"
#include "BrightnessContrastFilter.h"
#include "ColourBalanceFilters.h"
#include "ColourPresetFilter.h"
#include "CurvesFilter.h"
#include "DenoiseFilter.h"
#include "DirectionalBlurFilter.h"
#include "DistortFilters.h"
#include "Filter.h"
#include "GaussianBlurFilter.h"
#include "GeneratorFilters.h"
#include "GradientFillFilter.h"
#include "InvertFilter.h"
#include "LensFlareFilter.h"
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
#include "TextureSplatFilters.h"
#include "ThresholdFilter.h"
#include "TileFilter.h"
#include "TiltShiftFilter.h"
#include "TintFilters.h"
#include "VignetteBlurFilter.h"

#include <QHash>
#include <QList>
#include <QMutex>

namespace {

// Adjustment layers are made and destroyed by commands, which may run off the
// GUI thread, so the two containers share a lock.
struct Registry
{
    QMutex lock;
    // Holds one factory per name; the hash has no useful order, so order keeps the names in
    // sequence beside it.
    QHash<QString, FilterFactory> factories;
    QStringList order;
    // Owns the filters in it. Only destroyFilter and deleteAllFilters take entries out, so a
    // filter deleted directly would leave a dangling pointer here that deleteAllFilters would
    // delete again.
    QList<Filter *> created;
};

Registry &registry()
{
    // Built on first use, which the language makes thread-safe, so registration works even from
    // another file's static initialiser.
    static Registry instance;
    return instance;
}

} // namespace

void registerFilterClass(const QString &className, FilterFactory factory)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    // Must be tested before the insert below, which makes the name present. Registering A, B, then
    // A again leaves the order A, B, but A now uses the newer factory.
    if (!r.factories.contains(className))
        r.order.append(className);
    r.factories.insert(className, factory);
}

namespace {

// Registered under the name moc gives the class, so a class and its entry
// can never disagree.
template<class T>
void registerClass()
{
    // T needs its own Q_OBJECT: without it staticMetaObject is the base's, and T would replace the
    // base's factory under the base's name. The lambda captures nothing, so it converts to the
    // plain function pointer FilterFactory.
    registerFilterClass(QString::fromLatin1(T::staticMetaObject.className()), []() -> Filter * { return new T; });
}

} // namespace

// In the order the menus and stored projects have always listed them.
void registerFilterClasses()
{
    // registeredFilterClasses reports this sequence, so a line put in the middle shifts every name
    // after it. Running the function again changes neither the order nor the number of names.
    registerClass<BlurFilter>();
    registerClass<GaussianBlurFilter>();
    registerClass<MotionBlurFilter>();
    registerClass<RadialBlurFilter>();
    registerClass<ZoomBlurFilter>();
    registerClass<VignetteBlurFilter>();
    registerClass<SurfaceBlurFilter>();
    registerClass<BrightnessContrastFilter>();
    registerClass<CurvesFilter>();
    registerClass<LevelsFilter>();
    registerClass<SaturationFilter>();
    registerClass<InvertFilter>();
    registerClass<TemperatureFilter>();
    registerClass<ColourBalanceFilter>();
    registerClass<ThresholdFilter>();
    registerClass<GenerateChecker>();
    registerClass<GenerateGrid>();
    registerClass<HistogramFilter>();
    registerClass<BoostDetailFilter>();
    registerClass<UnsharpMaskFilter>();
    registerClass<DespeckleFilter>();
    registerClass<BrushStrokesFilter>();
    registerClass<FilmGrainFilter>();
    registerClass<LensFlareFilter>();
    registerClass<TintFilter>();
    registerClass<ColouriseFilter>();
    registerClass<PixelateFilter>();
    registerClass<GenerateFill>();
    registerClass<HalftoneFilter>();
    registerClass<LocalContrastFilter>();
    registerClass<SplitToneFilter>();
    registerClass<VignetteFilter>();
    registerClass<SketchFilter>();
    registerClass<RotateHueFilter>();
    registerClass<GenerateFractalNoise>();
    registerClass<QuickColourFilter>();
    registerClass<MonochromeFilter>();
    registerClass<LightSpotsFilter>();
    registerClass<PhotocopyFilter>();
    registerClass<DisplaceFilter>();
    registerClass<FrostedGlassFilter>();
    registerClass<ScratchDistortFilter>();
    registerClass<SplashDistortFilter>();
    registerClass<SketchDistortFilter>();
    registerClass<PaintSplatterFilter>();
    registerClass<SquaresFilter>();
    registerClass<CirclesFilter>();
    registerClass<TileFilter>();
    registerClass<CharcoalFilter>();
    registerClass<TiltShiftFilter>();
    registerClass<LightLeaksFilter>();
    registerClass<GrungifyFilter>();
    registerClass<GenerateGradient>();
    registerClass<CharcoalChalkFilter>();
    registerClass<DropShadowFilter>();
    registerClass<WaveFilter>();
    registerClass<DenoiseFilter>();
    registerClass<ReduceJpegArtifactsFilter>();
    registerClass<LightGlowFilter>();
    registerClass<HighPassFilter>();
    registerClass<SaturationLightnessFilter>();
    registerClass<ReplaceColourFilter>();
    registerClass<ClarityFilter>();
    registerClass<SmoothSkinFilter>();
    registerClass<CrossProcessFilter>();
    registerClass<ChannelMixFilter>();
    registerClass<PhotoFilter>();
    registerClass<TextureOverlayFilter>();
    registerClass<FeatherSelectionFilter>();
    registerClass<InvertSelectionFilter>();
    registerClass<SelectColourFilter>();
    registerClass<SelectFromChannelFilter>();
    registerClass<ExpandSelectionFilter>();
}

QStringList registeredFilterClasses()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    // The copy is made before the locker unlocks, so the caller can walk it while other threads
    // register.
    return r.order;
}

int createdFilterCount()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    return int(r.created.size());
}

Filter *createFilter(const QString &className)
{
    Registry &r = registry();
    FilterFactory factory;
    {
        // Held for the lookup alone. QMutex is not recursive by default, so a filter whose
        // constructor used the registry would deadlock if the factory ran under it.
        QMutexLocker locker(&r.lock);
        factory = r.factories.value(className, nullptr);
    }
    if (!factory)
        return nullptr;
    Filter *filter = factory();
    // A factory may return null; that is passed on to the caller and never recorded.
    if (filter) {
        QMutexLocker locker(&r.lock);
        r.created.append(filter);
    }
    return filter;
}

void destroyFilter(Filter *filter)
{
    if (!filter)
        return;
    Registry &r = registry();
    {
        QMutexLocker locker(&r.lock);
        // Taken off the list before the delete, so a deleteAllFilters on another thread cannot
        // pick up the same pointer afterwards.
        r.created.removeAll(filter);
    }
    delete filter;
}

void deleteAllFilters()
{
    Registry &r = registry();
    QList<Filter *> all;
    {
        QMutexLocker locker(&r.lock);
        // Empties the shared list in one step, so the destructors run unlocked. A filter created
        // after the swap goes into the new list and survives this call.
        all.swap(r.created);
    }
    qDeleteAll(all);
}
