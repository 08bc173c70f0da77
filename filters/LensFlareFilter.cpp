/*
 * Renders a light source over an image in two passes. Pass 0 draws a chain of irises on a black
 * layer; pass 1 adds glow, sparkle and streak to the source pixels and then screens the iris layer
 * over the result. Both work from a LensFlareTables snapshot made by setupPass. Sizes are
 * fractions of a reference width, so a look keeps its proportions from a thumbnail to a full
 * image. Random values come from fixed or position-based seeds, which lets tiles be rendered
 * separately and still meet without seams.
 */
#include "LensFlareFilter.h"

#include "CanvasView.h"
#include "Dab.h"
#include "FilterPreviewProvider.h"
#include "KissRandom.h"
#include "ObjectModel.h"
#include "ParameterRange.h"
#include "Project.h"
#include "TextureCache.h"

#include <cmath>
#include <numbers>

// The settings of one pass, copied so that processTile need not read members that may change
// meanwhile. The sparkle density has no field because setupPass has already worked it into the
// sparkle table.
struct LensFlareTables : FilterPassTables
{
    // Ray brightness by direction around the light, 1024 entries to a full turn; the last entry is
    // followed by the first.
    std::array<float, 1024> sparkle {};
    QPoint light;
    // The width that sizes are scaled by. Zero or less makes processTile use the width of the
    // image bounds.
    int width = 0;
    bool glowOn = false, sparkleOn = false, streakOn = false, irisOn = false;
    float glowStrength = 0, glowSize = 0, sparkleStrength = 0, sparkleSize = 0;
    float streakStrength = 0, streakSize = 0, streakHeight = 0;
    float irisStrength = 0, irisSize = 0, irisDensity = 0, irisSizeVariation = 0;
    float globalOpacity = 0;
    QColor glowCol, sparkleCol, streakCol, irisCol;
    int irisSeed = 0;
};

namespace {

constexpr float flareTwoPi = float(2.0 * std::numbers::pi);

const char *const shapeNames[] = {"Circle.png", "CircleSoft.png", "CircleRing.png", "Hex1.png",    "Hex1Soft.png",
                                  "Hex2.png",   "Nontagon.png",   "Ring.png",       "RingSoft.png"};

const char *const lookNames[] = {"Basic", "StarBurst", "HeadLight", "SciFi", "Sunny", "Alien", "Fat", "Beam", "Cool"};

// The value noise of the sparkle table at u: the random table at floor(u)
// and the next entry, blended smoothly.
float smoothNoise(const std::array<float, 256> &table, float u)
{
    // floor rather than a cast keeps the fraction in 0 to 1 for negative u as well, which
    // setupPass needs. At u = -0.25 the cell is -1 and the fraction 0.75, and the mask turns -1
    // into entry 255 with entry 0 after it.
    const float fl = std::floor(u);
    const float f = u - fl;
    const int i = int(fl);
    const float a = table[size_t(i & 255)];
    const float b = table[size_t((i + 1) & 255)];
    const float w = (3.0f - 2.0f * f) * f * f;
    return a + (b - a) * w;
}

// The dither of pass 1 at one pixel: a draw in [0, 2) per channel, fixed by
// the pixel's position so that every tiling and step agree.
struct PixelDither
{
    explicit PixelDither(int x, int y)
    {
        random.z = random.jsr = 0x434257a6u ^ (quint32(x) * 0x9e3779b1u) ^ (quint32(y) * 0x85ebca77u);
        random.w = random.jcong = 0x93a8f767u ^ (quint32(y) * 0x9e3779b1u) ^ (quint32(x) * 0xc2b2ae3du);
        // A shift register that holds zero stays at zero, so that one seed is replaced.
        if (random.jsr == 0)
            random.jsr = random.z = 0x434257a6u;
    }
    float next() { return float(double(random.nextInt()) * 4.6566128719931904e-10); }
    KissRandom random;
};

} // namespace

LensFlareFilter::LensFlareFilter()
    : GeneratorFilter(tr("Light Effects"))
    , m_presets(new ObjectModel)
{
    // The seeds are constants, so each filter object gets the same noise table and a given density
    // draws the same rays every time.
    KissRandom random;
    random.z = random.jsr = 0xb610de45u;
    random.w = random.jcong = 0xf4cd7653u;
    for (float &v : m_randomTable)
        v = random.next();
    TextureCache *cache = TextureCache::instance();
    for (const char *name : shapeNames) {
        ImageSurfaceBase *shape =
            cache ? cache->acquire(QStringLiteral(":/Textures/Images/Filters/") + QLatin1String(name)) : nullptr;
        // A null is stored too when there is no cache, which keeps the indices in step with
        // shapeNames; renderIrises checks for it.
        m_shapes.push_back(shape);
    }
}

LensFlareFilter::~LensFlareFilter()
{
    if (TextureCache *cache = TextureCache::instance())
        for (ImageSurfaceBase *shape : m_shapes)
            cache->release(shape);
    // The model lists the providers, so it is deleted before them.
    delete m_presets;
    m_presets = nullptr;
    for (FilterPreviewProvider *provider : m_providers)
        delete provider;
    m_providers.clear();
}

QStringList LensFlareFilter::presetPaths()
{
    QStringList paths;
    for (const char *name : lookNames)
        paths << QStringLiteral(":/Presets/LensFlare/%1.plf").arg(QLatin1String(name));
    return paths;
}

// Common path of the float setters: the value is limited to 0 to 1 before it is stored, and the
// rendering formulas rely on that range. changed is the signal that belongs to the member.
void LensFlareFilter::setUnit(float &member, float value, void (LensFlareFilter::*changed)())
{
    storeParameter(member, clampParameter(value, 0.0f, 1.0f), changed);
}

void LensFlareFilter::setColour(QColor &member, const QColor &value, void (LensFlareFilter::*changed)())
{
    storeParameter(member, value, changed);
}

void LensFlareFilter::setLightPos(const QPoint &pos)
{
    storeParameter(m_lightPos, pos, &LensFlareFilter::lightPosChanged);
}

void LensFlareFilter::setGlowStrength(float v)
{
    setUnit(m_glowStrength, v, &LensFlareFilter::glowStrengthChanged);
}
void LensFlareFilter::setGlowSize(float v)
{
    setUnit(m_glowSize, v, &LensFlareFilter::glowSizeChanged);
}
void LensFlareFilter::setGlowCol(const QColor &c)
{
    setColour(m_glowCol, c, &LensFlareFilter::glowColChanged);
}
void LensFlareFilter::setSparkleStrength(float v)
{
    setUnit(m_sparkleStrength, v, &LensFlareFilter::sparkleStrengthChanged);
}
void LensFlareFilter::setSparkleSize(float v)
{
    setUnit(m_sparkleSize, v, &LensFlareFilter::sparkleSizeChanged);
}
void LensFlareFilter::setSparkleDensity(float v)
{
    setUnit(m_sparkleDensity, v, &LensFlareFilter::sparkleDensityChanged);
}
void LensFlareFilter::setSparkleCol(const QColor &c)
{
    setColour(m_sparkleCol, c, &LensFlareFilter::sparkleColChanged);
}
void LensFlareFilter::setStreakStrength(float v)
{
    setUnit(m_streakStrength, v, &LensFlareFilter::streakStrengthChanged);
}
void LensFlareFilter::setStreakSize(float v)
{
    setUnit(m_streakSize, v, &LensFlareFilter::streakSizeChanged);
}
void LensFlareFilter::setStreakHeight(float v)
{
    setUnit(m_streakHeight, v, &LensFlareFilter::streakHeightChanged);
}
void LensFlareFilter::setStreakCol(const QColor &c)
{
    setColour(m_streakCol, c, &LensFlareFilter::streakColChanged);
}
void LensFlareFilter::setIrisStrength(float v)
{
    setUnit(m_irisStrength, v, &LensFlareFilter::irisStrengthChanged);
}
void LensFlareFilter::setIrisSize(float v)
{
    setUnit(m_irisSize, v, &LensFlareFilter::irisSizeChanged);
}
void LensFlareFilter::setIrisDensity(float v)
{
    setUnit(m_irisDensity, v, &LensFlareFilter::irisDensityChanged);
}
void LensFlareFilter::setIrisSizeVariation(float v)
{
    setUnit(m_irisSizeVariation, v, &LensFlareFilter::irisSizeVariationChanged);
}
void LensFlareFilter::setIrisColVariation(float v)
{
    setUnit(m_irisColVariation, v, &LensFlareFilter::irisColVariationChanged);
}
void LensFlareFilter::setIrisCol(const QColor &c)
{
    setColour(m_irisCol, c, &LensFlareFilter::irisColChanged);
}
void LensFlareFilter::setGlobalOpacity(float v)
{
    setUnit(m_globalOpacity, v, &LensFlareFilter::globalOpacityChanged);
}

void LensFlareFilter::setIrisSeed(int seed)
{
    storeParameter(m_irisSeed, seed, &LensFlareFilter::irisSeedChanged);
}

void LensFlareFilter::setPresetIdx(int index)
{
    if (!replaceParameter(m_presetIdx, index))
        return;
    // The look is loaded before the signals go out, so listeners find its values in place. An
    // index outside the list, such as -1, is kept and announced but loads nothing.
    if (index >= 0 && index < m_presetPaths.size())
        loadPreset(m_presetPaths.at(index));
    emit presetIdxChanged();
    emit parameterChanged();
}

QObject *LensFlareFilter::presets() const
{
    return m_presets;
}

int LensFlareFilter::passCount(bool)
{
    return 2;
}

QString LensFlareFilter::controls()
{
    return QStringLiteral("FilterDialogs/LensFlareControls.qml");
}

// presetIdx only selects a look that sets the other values, so it is not counted as a parameter
// itself.
bool LensFlareFilter::isParameter(const char *propertyName)
{
    return qstrcmp(propertyName, "presetIdx") != 0 && GeneratorFilter::isParameter(propertyName);
}

// The light position is left out so that a look does not carry a position with it.
bool LensFlareFilter::isPresetParameter(const char *propertyName)
{
    return qstrcmp(propertyName, "lightPos") != 0 && isParameter(propertyName);
}

void LensFlareFilter::mousePress(ImageCanvas *canvas, Project *, const float pos[2], float)
{
    setLightPos(CentreMarker::pixelAt(pos));
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

void LensFlareFilter::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    // Dragging is handled as a run of presses, each moving the light; moves without pressure do
    // nothing.
    if (pressure > 0.0f)
        mousePress(canvas, project, pos, pressure);
}

void LensFlareFilter::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    m_marker.paint(painter, canvas, m_lightPos);
}

void LensFlareFilter::placeLight(Project *project, ImageSurfaceBase *target)
{
    QSize size;
    if (project)
        size = QSize(project->width, project->height);
    else if (target)
        size = target->size();
    // The light is placed only when the width differs from the last one, so a position the user
    // chose survives reopening on an image of the same width. An 800 by 600 image puts it at (200,
    // 150). With neither project nor target the invalid size stores a width of -1, and processTile
    // then falls back to the image bounds.
    if (size.width() != m_width) {
        setLightPos(QPoint(int(0.25 * size.width()), int(0.25 * size.height())));
        m_width = size.width();
    }
}

void LensFlareFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    placeLight(project, target);
    // Rendering the thumbnails is done once per filter object. It must come before setPresetIdx,
    // which looks up the path in the list filled here.
    if (m_presetPaths.isEmpty())
        buildPresetThumbnails();
    // Resetting the index makes the next call see a change, so the first look is loaded even if it
    // was already selected.
    m_presetIdx = -1;
    setPresetIdx(0);
}

void LensFlareFilter::buildPresetThumbnails()
{
    m_presetPaths = presetPaths();
    m_thumbnailSource = std::make_unique<ImageSurfaceBase>(128, 80);
    m_thumbnailSource->fill(0xff000000u);
    for (const QString &path : m_presetPaths) {
        auto *provider = new FilterPreviewProvider;
        m_providers.push_back(provider);
        // A separate filter renders the sample, so the settings of this one stay untouched. It is
        // destroyed at the end of the loop body, so renderFilter must be finished with it when it
        // returns.
        LensFlareFilter look;
        look.loadPreset(path);
        // The reference width matches the 128 pixel surface; otherwise the effects would be scaled
        // for another image size.
        look.setReferenceWidth(128);
        look.setLightPos(QPoint(20, 20));
        provider->renderFilter(&look, m_thumbnailSource.get());
        m_presets->append(provider);
    }
}

FilterPassTablesPtr LensFlareFilter::setupPass(int)
{
    auto t = std::make_shared<LensFlareTables>();
    // Pass 0 needs no sparkles, but every pass carries its own tables, and
    // the table is small.
    {
        // A closed loop of value noise around the light.
        const float P = (m_sparkleDensity * m_sparkleDensity * 70.0f + 1.0f) * flareTwoPi;
        for (int i = 0; i < 1024; ++i) {
            const float b = P / 1024.0f * float(i);
            const float q1 = smoothNoise(m_randomTable, b);
            const float q2 = smoothNoise(m_randomTable, b - P);
            // Two stretches of noise are cross-faded. At i = 0 only q1 counts, which is the noise
            // at 0; towards the end q2 takes over and also approaches the noise at 0, so the rays
            // show no seam where the circle closes.
            t->sparkle[size_t(i)] = (q1 * (P - b) + q2 * b) / P;
        }
    }
    t->light = m_lightPos;
    t->width = m_width;
    t->glowOn = m_glowOn, t->sparkleOn = m_sparkleOn, t->streakOn = m_streakOn, t->irisOn = m_irisOn;
    t->glowStrength = m_glowStrength, t->glowSize = m_glowSize;
    t->sparkleStrength = m_sparkleStrength, t->sparkleSize = m_sparkleSize;
    t->streakStrength = m_streakStrength, t->streakSize = m_streakSize, t->streakHeight = m_streakHeight;
    t->irisStrength = m_irisStrength, t->irisSize = m_irisSize, t->irisDensity = m_irisDensity;
    t->irisSizeVariation = m_irisSizeVariation;
    t->globalOpacity = m_globalOpacity;
    t->glowCol = m_glowCol, t->sparkleCol = m_sparkleCol, t->streakCol = m_streakCol, t->irisCol = m_irisCol;
    t->irisSeed = m_irisSeed;
    return t;
}

void LensFlareFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    auto tables = std::dynamic_pointer_cast<const LensFlareTables>(job->tables);
    if (!tables)
        tables = std::static_pointer_cast<const LensFlareTables>(setupPass(0));
    // The shared tables are const and may serve other tiles, so the width is filled in on a copy.
    LensFlareTables t = *tables;
    if (t.width <= 0)
        t.width = job->imageBounds[2] - job->imageBounds[0] + 1;
    job->rowsDone = 0;
    if (job->tile.isEmpty()) {
        job->rowsTotal = 0;
        return;
    }
    if (job->pass == 0)
        renderIrises(dst, job, t);
    else
        renderLight(dst, src, job, t);
}

void LensFlareFilter::renderIrises(ImageSurfaceBase *dst, FilterProcess *job, const LensFlareTables &t)
{
    const ImageSurfaceBase *shape = m_shapes.empty() ? nullptr : m_shapes.front();
    if (!t.irisOn) {
        job->rowsTotal = 0;
        return;
    }
    dst->fillRect(0xff000000u, job->tile);
    // Density is squared for finer control at the low end: 0 gives 1 iris, 0.5 gives 26 and 1
    // gives 101. Progress in this pass counts irises, not rows.
    const int count = int(t.irisDensity * t.irisDensity * 100.0f + 1.0f);
    job->rowsTotal = count;
    // Without its shape no iris is drawn: the black layer screens to nothing.
    if (!shape || shape->isEmpty())
        return;
    const float W = float(t.width);
    const int maxR = int(0.3f * W);
    const int M = int(t.irisSize * float(maxR));
    // The size range of the irises. For a width of 1000 with size and variation at 0.5, maxR is
    // 300, M is 150 and m is 75; the floor of one hundredth of the width keeps m from vanishing.
    const int m = int(std::max(0.01f * W, (1.0f - t.irisSizeVariation) * float(M)));
    const QPoint centre((job->imageBounds[0] + job->imageBounds[2]) / 2,
                        (job->imageBounds[1] + job->imageBounds[3]) / 2);
    const QPointF L(t.light);
    const QPointF D = QPointF(centre) - L;
    KissRandom random;
    // Each tile replays the whole sequence from the same seed and clips the dabs to itself, so an
    // iris that crosses tiles matches on both sides. Skipping an iris that misses the tile would
    // be fine only if its four draws were still taken.
    random.seed(quint32(t.irisSeed));
    for (int i = 0; i < count; ++i) {
        if (!job->nextUnit())
            return;
        const float r1 = random.next();
        const float r2 = random.next();
        const float r3 = random.next();
        const float r4 = random.next();
        // Each iris gets its own slice of the line, so they spread out instead of clustering. 0 is
        // the light, 1 the image centre and 3 lies twice that distance beyond the centre: with 10
        // irises, i = 4 and r1 = 0.5 give 1.35.
        const float along = std::clamp((r1 + float(i)) / float(count), -0.2f, 1.2f) * 3.0f;
        const float s = (1.0f - r2) * float(m) + r2 * float(M);
        // An image too narrow for irises draws them fully transparent.
        const float falloff = maxR > 0 ? std::max(0.0f, 1.0f - s * s / float(maxR * maxR)) : 0.0f;
        const float a = std::clamp((r3 / 2.0f + 0.25f) * falloff, 0.0f, 1.0f);
        Dab dab;
        dab.tip = shape;
        dab.colour = t.irisCol;
        dab.colour.setAlphaF(a);
        dab.x = float(L.x() + along * D.x());
        dab.y = float(L.y() + along * D.y());
        dab.size = s;
        dab.angle = r4 * flareTwoPi;
        dst->renderDab(dab, job->tile, nullptr);
    }
}

void LensFlareFilter::renderLight(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job,
                                  const LensFlareTables &t)
{
    const StepRect &tile = job->tile;
    const int step = tile.step;
    job->rowsTotal = (tile.y1 - tile.y0) / step + 1;
    // In this pass src holds the iris layer from pass 0, so the picture itself is read from
    // runSource when there is one.
    const ImageSurfaceBase *source = job->runSource ? job->runSource : src;
    const QRect out = dst->bounds();
    const float W = float(t.width);
    const float gO = t.globalOpacity;
    const float glowScale = 0.5f * t.glowSize * W;
    // The added 1 keeps the divisor above zero at size 0. The glow falls to half strength where
    // the squared distance equals this value: width 1000 and size 0.5 give about 250 pixels.
    const float glowDiv = glowScale * glowScale + 1.0f;
    const float e = 0.5f * t.sparkleSize * W;
    const float f1Div = 1.0f + e * e;
    // The core of the sparkle uses a tenth of the squared radius, so it reaches about a third as
    // far as the rays.
    const float f2Div = 0.1f * e * e + 1.0f;
    const float h = t.streakHeight * t.streakHeight * 0.05f;
    // The small constant prevents a division by zero when size and height are 0. For width 1000,
    // size 0.5 and height 0, the streak reaches half strength about 501 pixels sideways but only 1
    // pixel up or down.
    const float streakX = t.streakSize + 0.001f + h;
    const float streakY = h + 0.001f;
    const float streakDiv = W * W + 1.0f;
    auto rgb = [](const QColor &c) { return std::array<float, 3> {float(c.red()), float(c.green()), float(c.blue())}; };
    const auto glowC = rgb(t.glowCol), sparkleC = rgb(t.sparkleCol), streakC = rgb(t.streakCol);
    for (int y = tile.y0; y <= tile.y1; y += step) {
        // Called before the bounds test, so rows outside the surface count as progress too and the
        // total is still reached.
        if (!job->nextUnit())
            return;
        if (y < out.top() || y > out.bottom())
            continue;
        for (int x = tile.x0; x <= tile.x1; x += step) {
            if (x < out.left() || x > out.right())
                continue;
            const unsigned int p = source->pixelAt(x, y);
            float A = float(p >> 24) / 255.0f;
            float R = float((p >> 16) & 0xffu);
            float G = float((p >> 8) & 0xffu);
            float B = float(p & 0xffu);
            const float dx = float(t.light.x() - x);
            const float dy = float(t.light.y() - y);
            const float d2 = dx * dx + dy * dy;
            PixelDither dither(x, y);
            auto add = [&](float I, const std::array<float, 3> &c) {
                // Alpha is combined as in screening and cannot pass 1: 0.5 with 0.5 gives 0.75.
                // The colours are plainly added and may exceed 255 until the final clamp. The
                // dither, shifted to centre on zero, breaks up banding in the wide, soft falloffs.
                A = A + I - A * I;
                R = R + c[0] * I + (dither.next() - 1.0f);
                G = G + c[1] * I + (dither.next() - 1.0f);
                B = B + c[2] * I + (dither.next() - 1.0f);
            };
            if (t.glowOn)
                add(gO * t.glowStrength / (d2 / glowDiv + 1.0f), glowC);
            if (t.sparkleOn) {
                float angle = std::atan2(dx, dy);
                // atan2 returns -pi to pi, while the table is indexed by a turn from 0 to 1.
                if (angle < 0.0f)
                    angle += flareTwoPi;
                const float u = angle / flareTwoPi * 1024.0f;
                // The mask covers an angle that rounds up to a full turn, where u is 1024 and must
                // read entry 0.
                const int i0 = int(u) & 1023;
                const float f = u - std::floor(u);
                const float n =
                    t.sparkle[size_t(i0)] + (t.sparkle[size_t((i0 + 1) & 1023)] - t.sparkle[size_t(i0)]) * f;
                const float f1 = 1.0f / (d2 / f1Div + 1.0f);
                const float f2 = 1.0f / (d2 / f2Div + 1.0f);
                // Close to the light f2 is near 1 and the bracket too, giving a solid core;
                // further out f2 fades and the noise n shows as separate rays.
                add(gO * t.sparkleStrength * f1 * (n + (1.0f - n) * f2), sparkleC);
            }
            if (t.streakOn) {
                const float sx = dx / streakX;
                const float sy = dy / streakY;
                add(gO * t.streakStrength / ((sx * sx + sy * sy) / streakDiv + 1.0f), streakC);
            }
            // The float is limited first because converting one outside the range of int is
            // undefined; the second clamp then brings -1 and 256 into a byte.
            auto byte = [](float v) { return unsigned(std::clamp(int(std::clamp(v, -1.0f, 256.0f)), 0, 255)); };
            *dst->pixelPtr(x, y) = (byte(A * 255.0f) << 24) | (byte(R) << 16) | (byte(G) << 8) | byte(B);
        }
    }
    // Runs after the loop because it screens the irises over the finished light in dst. A stopped
    // job returns earlier and skips it.
    if (t.irisOn)
        m_screen.blend(dst, dst, src, tile, t.irisStrength * gO);
}

// A reduced form with only glow and sparkle. Its single light colour is backed by the glow colour,
// so the change signal of that one is forwarded.
LightGlowFilter::LightGlowFilter()
{
    m_streakOn = false;
    m_irisOn = false;
    setName(tr("Light Glow"));
    connect(this, SIGNAL(glowColChanged()), this, SIGNAL(lightColChanged()));
}

void LightGlowFilter::setLightCol(const QColor &c)
{
    setGlowCol(c);
    setSparkleCol(c);
}

QString LightGlowFilter::controls()
{
    return QStringLiteral("FilterDialogs/LightGlowControls.qml");
}

// Unlike the base class, this builds no thumbnails and loads no look, so the current settings
// remain and only the light may move.
void LightGlowFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    placeLight(project, target);
}
