/*
 * Colours an image with curves loaded from a chosen preset file, mixes the result with the source
 * and darkens it away from the centre. setPresetFiles has to run first, since it fills the list
 * that setPresetIdx picks from and draws the thumbnails. Choosing an index loads that file into
 * the inherited curves; makeTables then copies curves, blend and vignette into one object, and
 * processTile works from that copy. The two filters at the end supply only a name, a preview image
 * and a list of presets.
 */
#include "ColourPresetFilter.h"

#include "ColourMath.h"
#include "FilterPreviewProvider.h"
#include "ObjectModel.h"
#include "PointKernel.h"

namespace {

struct ColourPresetTables : FilterPassTables
{
    std::shared_ptr<const CurveTables> curves;
    float blend;
    float vignette;
};

// Keeps the order of the names, so a name's position is also its preset index: "Miami" at 0
// becomes :/Presets/Curves/Miami.acp.
QStringList curvePresetPaths(const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(QStringLiteral(":/Presets/Curves/%1.acp").arg(name));
    return paths;
}

// How far past 30 % of the half size a coordinate lies from the centre; 0
// along an axis of one pixel, which has no centre to measure from.
inline float vignetteTerm(int centre, int v)
{
    if (centre <= 0)
        return 0.0f;
    // With centre 100, positions 70 to 130 give 0 and position 0 gives 1 - 0.3 = 0.7.
    return std::max(0.0f, std::abs(float(centre - v) / float(centre)) - 0.3f);
}

} // namespace

ColourPresetFilter::ColourPresetFilter()
    : CurvesFilter(tr("Curves Adjustment")), m_presets(new ObjectModel)
{
}

ColourPresetFilter::~ColourPresetFilter()
{
    m_thumbnailSource.reset();
    delete m_presets;
    m_presets = nullptr;
    for (FilterPreviewProvider *provider : m_providers)
        delete provider;
    m_providers.clear();
}

void ColourPresetFilter::setPresetFiles(const QImage &preview, const QStringList &files)
{
    m_files = files;
    m_thumbnailSource = std::make_unique<ImageSurfaceBase>(preview);
    for (const QString &file : files) {
        auto *provider = new FilterPreviewProvider;
        m_providers.push_back(provider);
        // A plain ColourPresetFilter, because constructing one of the subclasses here would call
        // setPresetFiles again without end.
        ColourPresetFilter look;
        look.loadPreset(file);
        provider->renderFilter(&look, m_thumbnailSource.get());
        m_presets->append(provider);
    }
}

void ColourPresetFilter::setPresetIdx(int index)
{
    // With 27 files, 40 becomes 26 and -3 becomes 0. An empty list also gives 0, which is why it
    // is tested for before at() is reached.
    index = std::max(std::min(index, int(m_files.size()) - 1), 0);
    if (index == m_presetIdx || m_files.isEmpty())
        return;
    // Stored first: the preset's own parameters may name an index again.
    m_presetIdx = index;
    loadPreset(m_files.at(index));
    emit presetIdxChanged();
}

void ColourPresetFilter::setBlendAmount(float v)
{
    if (!storeIfChanged(m_blendAmount, v))
        return;
    emit blendAmountChanged();
    emit parameterChanged();
}

void ColourPresetFilter::setVignette(float v)
{
    if (!storeIfChanged(m_vignette, v))
        return;
    emit vignetteChanged();
    emit parameterChanged();
}

QObject *ColourPresetFilter::presets() const
{
    return m_presets;
}

QString ColourPresetFilter::controls()
{
    return QStringLiteral("FilterDialogs/ColourPresetControls.qml");
}

void ColourPresetFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    CurvesFilter::initForTarget(project, target);
    // The base call has just reset the curves to the identity. Without the -1, a filter already at
    // preset 0 would return early from setPresetIdx and keep them.
    m_presetIdx = -1;
    setPresetIdx(0);
}

FilterPassTablesPtr ColourPresetFilter::makeTables() const
{
    auto t = std::make_shared<ColourPresetTables>();
    t->curves = buildTables();
    t->blend = finiteOr(m_blendAmount, 1.0f);
    t->vignette = finiteOr(m_vignette, 0.0f);
    return t;
}

FilterPassTablesPtr ColourPresetFilter::setupPass(int)
{
    return makeTables();
}

void ColourPresetFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables =
        passTables<ColourPresetTables>(job, [this] { return std::static_pointer_cast<const ColourPresetTables>(makeTables()); });
    const CurveTables &curves = *tables->curves;
    const float blend = tables->blend;
    const float vignette = tables->vignette;
    // At full blend without a vignette the mix below would come out as the curve result itself, so
    // the shorter loop does.
    if (!(vignette > 0.0f) && !(blend < 1.0f)) {
        mapTilePixels(dst, src, job, [&curves](unsigned int p) { return curvesPixel(p, curves); });
        return;
    }
    const int cx = (job->imageBounds[2] - job->imageBounds[0] + 1) / 2;
    const int cy = (job->imageBounds[3] - job->imageBounds[1] + 1) / 2;
    const float source = (1.0f - blend) / 255.0f;
    const float look = blend / 255.0f;
    mapTilePixelsAt(dst, src, job, [&](unsigned int p, int x, int y) {
        const unsigned int c = curvesPixel(p, curves);
        const float a = vignetteTerm(cy, y);
        const float b = vignetteTerm(cx, x);
        // At x = 0, y = 0 both terms are 0.7 and their squares add up to 0.98, so a vignette of
        // 0.5 leaves 1 - 0.25 * 0.98 = 0.755 of the brightness.
        const float v = 1.0f - 0.5f * vignette * (a * a + b * b);
        // Alpha comes straight from the source and is neither mixed nor darkened.
        unsigned int out = p & 0xff000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            // A blend of 0.25 with source 100 and curve result 200 gives 75 + 50 = 125 on the byte
            // scale, before v darkens it.
            const float w = (source * float((p >> shift) & 0xff) + look * float((c >> shift) & 0xff)) * v;
            out |= unsigned(roundToByte(w * 255.0f)) << shift;
        }
        return out;
    });
}

// ---------------------------------------------------------------------------

QuickColourFilter::QuickColourFilter()
{
    setName(tr("Quick Color"));
    setPresetFiles(QImage(QStringLiteral(":/Textures/Images/Filters/QuickColourPreview.png")),
                   curvePresetPaths(presetNames()));
}

QStringList QuickColourFilter::presetNames()
{
    // The order matters: initForTarget starts with the first entry, and moving a name changes
    // which look an index selects.
    return {QStringLiteral("Miami"),     QStringLiteral("Helsinki"),   QStringLiteral("Torquay"),
            QStringLiteral("Bern"),      QStringLiteral("Dakar"),      QStringLiteral("London"),
            QStringLiteral("Madrid"),    QStringLiteral("Riga"),       QStringLiteral("Palma"),
            QStringLiteral("Panama"),    QStringLiteral("Bucharest"),  QStringLiteral("Oban"),
            QStringLiteral("Bristol"),   QStringLiteral("Casablanca"), QStringLiteral("Minsk"),
            QStringLiteral("SanJose"),   QStringLiteral("Gaborone"),   QStringLiteral("Sofia"),
            QStringLiteral("Dublin"),    QStringLiteral("Kampala"),    QStringLiteral("Freetown"),
            QStringLiteral("Scarborough"), QStringLiteral("Warsaw"),   QStringLiteral("Abuja"),
            QStringLiteral("Kiev"),      QStringLiteral("Lisbon"),     QStringLiteral("Prague")};
}

MonochromeFilter::MonochromeFilter()
{
    setName(tr("Monochrome"));
    setPresetFiles(QImage(QStringLiteral(":/Textures/Images/Filters/MonochromePreview.png")),
                   curvePresetPaths(presetNames()));
}

QStringList MonochromeFilter::presetNames()
{
    QStringList names;
    for (int i = 1; i <= 9; ++i)
        names.append(QStringLiteral("BW-%1").arg(i));
    return names;
}
