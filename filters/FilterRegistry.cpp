#include "FilterRegistry.h"

#include "BlurEffectFilters.h"
#include "BlurFilter.h"
#include "BrightnessContrastFilter.h"
#include "CurvesFilter.h"
#include "DenoiseFilter.h"
#include "DirectionalBlurFilter.h"
#include "Filter.h"
#include "GaussianBlurFilter.h"
#include "GeneratorFilters.h"
#include "InvertFilter.h"
#include "MotionBlurFilter.h"
#include "RankFilters.h"
#include "SharpenFilters.h"
#include "SurfaceBlurFilter.h"
#include "ThresholdFilter.h"
#include "TileFilter.h"
#include "TiltShiftFilter.h"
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
    QHash<QString, FilterFactory> factories;
    QStringList order;
    QList<Filter *> created;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void registerFilterClass(const QString &className, FilterFactory factory)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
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
    registerFilterClass(QString::fromLatin1(T::staticMetaObject.className()), []() -> Filter * { return new T; });
}

} // namespace

// In the order the menus and stored projects have always listed them.
void registerFilterClasses()
{
    registerClass<BlurFilter>();
    registerClass<GaussianBlurFilter>();
    registerClass<BrightnessContrastFilter>();
    registerClass<CurvesFilter>();
    registerClass<InvertFilter>();
    registerClass<ThresholdFilter>();
    registerClass<FeatherSelectionFilter>();
    registerClass<InvertSelectionFilter>();
    registerClass<UnsharpMaskFilter>();
    registerClass<LocalContrastFilter>();
    registerClass<VignetteBlurFilter>();
    registerClass<MotionBlurFilter>();
    registerClass<RadialBlurFilter>();
    registerClass<ZoomBlurFilter>();
    registerClass<SurfaceBlurFilter>();
    registerClass<BoostDetailFilter>();
    registerClass<HistogramFilter>();
    registerClass<DespeckleFilter>();
    registerClass<ExpandSelectionFilter>();
    registerClass<GenerateChecker>();
    registerClass<GenerateGrid>();
    registerClass<GenerateFill>();
    registerClass<FilmGrainFilter>();
    registerClass<HighPassFilter>();
    registerClass<ClarityFilter>();
    registerClass<SmoothSkinFilter>();
    registerClass<PhotocopyFilter>();
    registerClass<DropShadowFilter>();
    registerClass<TileFilter>();
    registerClass<TiltShiftFilter>();
    registerClass<DenoiseFilter>();
    registerClass<ReduceJpegArtifactsFilter>();
}

QStringList registeredFilterClasses()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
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
        QMutexLocker locker(&r.lock);
        factory = r.factories.value(className, nullptr);
    }
    if (!factory)
        return nullptr;
    Filter *filter = factory();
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
        all.swap(r.created);
    }
    qDeleteAll(all);
}
