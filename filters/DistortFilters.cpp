/*
 * Replaces each output pixel with a source sample taken some way off, the offset coming from the
 * red and green channels of a texture. initForTarget loads that texture, setupPass copies the
 * parameters into a DistortTables, and processTile hands both to displaceTile, which runs the row
 * loop and samples through sampleBilinear. The kernels differ in the functor they pass along: the
 * plain one returns the sample as it is, CharcoalFilter turns it into a grey tone. Source and
 * destination must be different surfaces, since a position may be read after it has been written.
 */
#include "DistortFilters.h"

#include "ColourTables.h"
#include "ParameterRange.h"
#include "Project.h"
#include "TextureCache.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float maxDistortAmount = 1000.0f;
constexpr float minDistortScale = 1.0f / 64.0f;
constexpr float maxDistortScale = 64.0f;

// One snapshot type serves both setupPass versions; lightness and softness keep their defaults
// unless CharcoalFilter fills them in. Kernels read this copy, so a setter called during a run
// does not change the tiles still to come.
struct DistortTables : FilterPassTables
{
    float amount = 0.0f;
    float scale = 1.0f;
    float lightness = 0.0f;
    float softness = 0.0f;
};

float channelToFloat(unsigned int c)
{
    return c >= 255u ? 1.0f : float(c) * (1.0f / 255.0f);
}

// The four premultiplied corners of a bilinear sample, read by `read`, then
// interpolated along u and along v and turned back into a straight pixel.
template<class Read>
unsigned int bilinear(float u, float v, Read read)
{
    // floor is needed because an int cast rounds towards zero: u = -0.25 gives cell -1 with weight
    // 0.75, where truncation would give cell 0 with weight -0.25.
    const float fu0 = std::floor(u);
    const float fv0 = std::floor(v);
    const int iu = int(fu0);
    const int iv = int(fv0);
    const float fu = u - fu0;
    const float fv = v - fv0;
    float acc[2][4];
    for (int row = 0; row < 2; ++row) {
        float c[2][4];
        for (int col = 0; col < 2; ++col) {
            const unsigned int p = read(iu + col, iv + row);
            // Weighting by alpha keeps the colour stored in transparent neighbours out of the
            // result: halfway between opaque red and a fully transparent pixel the sample is still
            // pure red, at alpha 128.
            const float a = float(p >> 24) * (1.0f / 255.0f);
            c[col][0] = channelToFloat((p >> 16) & 0xffu) * a;
            c[col][1] = channelToFloat((p >> 8) & 0xffu) * a;
            c[col][2] = channelToFloat(p & 0xffu) * a;
            c[col][3] = a;
        }
        for (int k = 0; k < 4; ++k)
            acc[row][k] = c[0][k] + (c[1][k] - c[0][k]) * fu;
    }
    float out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = acc[0][k] + (acc[1][k] - acc[0][k]) * fv;
    const float P = out[3];
    // The negated comparison also catches a NaN alpha, and it keeps the division by P below away
    // from zero.
    if (!(P > 0.0f))
        return 0;
    // Rounding in the interpolation can push c / P slightly above 1, hence the clamp before the
    // ten-bit value is narrowed to a byte.
    auto colour = [P](float c) { return unsigned(tenBitToByte(std::clamp(int(c / P * 1023.0f + 0.5f), 0, 1023))); };
    const unsigned int alpha = unsigned(std::clamp(int(P * 255.0f + 0.5f), 0, 255));
    return (alpha << 24) | (colour(out[0]) << 16) | (colour(out[1]) << 8) | colour(out[2]);
}

// A position far outside any image as an int without overflow; NaN gives 0.
float heldCoordinate(float v)
{
    // This is 2^30, exact as a float. It leaves room for the neighbour at +1 in bilinear;
    // converting a float outside the range of int is undefined.
    constexpr float limit = 1073741824.0f;
    // NaN fails every ordered comparison, so it lands here together with the low values, and v ==
    // v tells the two apart.
    if (!(v > -limit))
        return v == v ? -limit : 0.0f;
    return std::min(v, limit);
}

// The loop of the displacement kernels: each stepped pixel of the tile gets
// the displaced source, passed through `finish`(pixel, x, y); without a
// texture the source itself. Rows are
// counted and the stop request checked before each.
template<class Finish>
void displaceTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const ImageSurfaceBase *texture,
                  FilterProcess *job, float amount, float scale, Finish finish)
{
    const StepRect &t = job->tile;
    job->rowsDone = 0;
    if (t.isEmpty()) {
        job->rowsTotal = 0;
        return;
    }
    const int m = t.step;
    // Rows run from y0 to y1 inclusive: y0 = 0, y1 = 63 and a step of 4 give 63 / 4 + 1 = 16.
    job->rowsTotal = (t.y1 - t.y0) / m + 1;
    // imageBounds holds the inclusive right and bottom, so adding 1 gives the exclusive edges that
    // pixelAtEdgeClamped compares with.
    const int width = job->imageBounds[2] + 1;
    const int height = job->imageBounds[3] + 1;
    const QRect out = dst->bounds();
    const bool pixelForPixel = scale == 1.0f;
    const float inverseScale = 1.0f / scale;
    for (int y = t.y0; y <= t.y1; y += m) {
        // Counting comes before the bounds test, so rows outside the destination count too and
        // rowsDone reaches rowsTotal in a run that is not stopped.
        if (!job->nextUnit())
            return;
        if (y < out.top() || y > out.bottom())
            continue;
        for (int x = t.x0; x <= t.x1; x += m) {
            if (x < out.left() || x > out.right())
                continue;
            float dx = 0.0f;
            float dy = 0.0f;
            if (!texture) {
                // Nothing moves.
            } else if (pixelForPixel) {
                // Offsets are fractions from -0.5 to 0.5. With amount 20, red 255 reads the source
                // 10 pixels to the right and red 0 reads it 10 pixels to the left.
                const unsigned int d = texture->pixelAt(x, y);
                dx = float((d >> 16) & 0xffu) / 255.0f - 0.5f;
                dy = float((d >> 8) & 0xffu) / 255.0f - 0.5f;
            } else {
                // At scale 4, image column 10 reads texture position 2.5, halfway between texture
                // columns 2 and 3.
                const unsigned int d = bilinear(float(x) * inverseScale, float(y) * inverseScale,
                                                [texture](int i, int j) { return texture->pixelAt(i, j); });
                if ((d >> 24) == 0) {
                    dx = -0.5f;
                    dy = -0.5f;
                } else {
                    dx = float((d >> 16) & 0xffu) / 255.0f - 0.5f;
                    dy = float((d >> 8) & 0xffu) / 255.0f - 0.5f;
                }
            }
            const float sx = heldCoordinate(float(x) + dx * amount);
            const float sy = heldCoordinate(float(y) + dy * amount);
            const unsigned int p = DistortFilter::sampleBilinear(src, sx, sy, width, height);
            *dst->pixelPtr(x, y) = finish(p, x, y);
        }
    }
}

} // namespace

DistortFilter::DistortFilter()
    : AreaFilter(tr("Distort"))
{
}

DistortFilter::~DistortFilter()
{
    if (TextureCache *cache = TextureCache::instance())
        cache->release(m_texture);
}

void DistortFilter::setScale(float scale)
{
    // The lower bound keeps the scale above zero, which displaceTile relies on when it takes the
    // reciprocal.
    storeParameter(m_scale, clampParameter(scale, minDistortScale, maxDistortScale), &DistortFilter::scaleChanged);
}

void DistortFilter::setAmount(float amount)
{
    storeParameter(m_amount, clampParameter(amount, 0.0f, maxDistortAmount), &DistortFilter::amountChanged);
}

QRect DistortFilter::affectedRect(const QRect &input)
{
    // Reads reach at most amount / 2 pixels, rounded up for the interpolation, so this margin
    // covers them: amount 20 grows the rectangle by 20 where reads reach 10.
    const int grow = int(std::ceil(readParameters([this] { return m_amount; })));
    return input.adjusted(-grow, -grow, grow, grow);
}

QString DistortFilter::controls()
{
    return QStringLiteral("FilterDialogs/DistortControls.qml");
}

void DistortFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    // A texture once loaded is kept for later targets; after a failed load the pointer is still
    // null and the next call tries again. texturePath() is pure virtual in this class, so its
    // constructor could not make this call.
    if (m_texture)
        return;
    if (TextureCache *cache = TextureCache::instance()) {
        m_texture = cache->acquire(texturePath());
        if (m_texture)
            m_texture->setWrapMode(1);
    }
}

FilterPassTablesPtr DistortFilter::setupPass(int)
{
    // beginPass already holds the filter's mutex here, so the members are read directly;
    // readParameters would lock the same mutex again and deadlock.
    auto tables = std::make_shared<DistortTables>();
    tables->amount = m_amount;
    tables->scale = m_scale;
    return tables;
}

unsigned int DistortFilter::sampleBilinear(const ImageSurfaceBase *src, float u, float v, int width, int height)
{
    return bilinear(u, v, [=](int i, int j) { return pixelAtEdgeClamped(src, i, j, width, height); });
}

void DistortFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    // A tile run without beginPass has no tables, and the current parameters are used instead.
    const auto tables = std::dynamic_pointer_cast<const DistortTables>(job->tables);
    const float amount = tables ? tables->amount : m_amount;
    const float scale = tables ? tables->scale : m_scale;
    const ImageSurfaceBase *tex = m_texture;
    if (!tex || tex->isEmpty()) {
        // Without a texture nothing moves.
        displaceTile(dst, src, nullptr, job, 0.0f, 1.0f, [](unsigned int p, int, int) { return p; });
        return;
    }
    displaceTile(dst, src, tex, job, amount, scale, [](unsigned int p, int, int) { return p; });
}

DisplaceFilter::DisplaceFilter()
{
    setName(tr("Displace"));
}

QString DisplaceFilter::texturePath() const
{
    return QStringLiteral(":/Textures/Images/Filters/Distort_Noise.png");
}

FrostedGlassFilter::FrostedGlassFilter()
{
    setName(tr("Frosted Glass"));
}

QString FrostedGlassFilter::texturePath() const
{
    return QStringLiteral(":/Textures/Images/Filters/Distort_FrostedGlass.png");
}

ScratchDistortFilter::ScratchDistortFilter()
{
    setName(tr("Scratch"));
    // Replaces the inherited default of 20, so offsets reach 50 pixels each way.
    setAmount(100.0f);
}

QString ScratchDistortFilter::texturePath() const
{
    return QStringLiteral(":/Textures/Images/Filters/Distort_Wrinkle.png");
}

SplashDistortFilter::SplashDistortFilter()
{
    setName(tr("Splash"));
    setAmount(100.0f);
}

QString SplashDistortFilter::texturePath() const
{
    return QStringLiteral(":/Textures/Images/Filters/Distort_Marble.png");
}

SketchDistortFilter::SketchDistortFilter()
{
    setName(tr("Sketch"));
}

QString SketchDistortFilter::texturePath() const
{
    return QStringLiteral(":/Textures/Images/Filters/Distort_Sketch.png");
}

QString SketchDistortFilter::controls()
{
    return QStringLiteral("FilterDialogs/SketchControls.qml");
}

CharcoalFilter::CharcoalFilter()
{
    setName(tr("Charcoal"));
    setAmount(80.0f);
    // The grain's path is fixed and needs no virtual call, so it can be loaded during
    // construction.
    if (TextureCache *cache = TextureCache::instance()) {
        m_overlay = cache->acquire(QStringLiteral(":/Textures/Images/Filters/CharcoalOverlay.png"));
        if (m_overlay)
            m_overlay->setWrapMode(1);
    }
}

CharcoalFilter::~CharcoalFilter()
{
    if (TextureCache *cache = TextureCache::instance())
        cache->release(m_overlay);
}

void CharcoalFilter::setLightness(float lightness)
{
    storeParameter(m_lightness, clampParameter(lightness, 0.0f, 1.0f), &CharcoalFilter::lightnessChanged);
}

void CharcoalFilter::setSoftness(float softness)
{
    storeParameter(m_softness, clampParameter(softness, 0.0f, 1.0f), &CharcoalFilter::softnessChanged);
}

QString CharcoalFilter::texturePath() const
{
    return QStringLiteral(":/Textures/Images/Filters/Distort_Sketch.png");
}

QString CharcoalFilter::controls()
{
    return QStringLiteral("FilterDialogs/CharcoalControls.qml");
}

FilterPassTablesPtr CharcoalFilter::setupPass(int)
{
    // This replaces the base version entirely, so amount and scale must be copied here as well;
    // left at the struct's defaults of 0 and 1 they would switch the displacement off.
    auto tables = std::make_shared<DistortTables>();
    tables->amount = amount();
    tables->scale = scale();
    tables->lightness = m_lightness;
    tables->softness = m_softness;
    return tables;
}

int CharcoalFilter::toneOf(int y, int lo, int hi)
{
    if (y <= lo)
        return 0;
    if (y >= hi)
        return 255;
    // A smoothstep between the thresholds: lo = 82, hi = 159 and y = 120 give b = 0.494 and a grey
    // of 125. Only a y strictly between them gets here, so the divisor is at least 2.
    const float b = float(y - lo) / float(hi - lo);
    return int(b * b * (3.0f - 2.0f * b) * 255.0f);
}

void CharcoalFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables = std::dynamic_pointer_cast<const DistortTables>(job->tables);
    const float amount = tables ? tables->amount : this->amount();
    const float scale = tables ? tables->scale : this->scale();
    const float lightness = tables ? tables->lightness : m_lightness;
    const float softness = tables ? tables->softness : m_softness;
    // h is the centre of the threshold and l half its width. The defaults 0.4 and 0.3 give h = 120
    // and l = 38, so lo = 82 and hi = 159; more lightness lowers h and turns more of the image
    // white.
    const int h = int((1.0f - lightness) * 200.0f);
    const int l = int(128.0f * softness);
    // lo stays below hi for parameters in 0..1; with softness 0, hi is lo + 1 and the ramp becomes
    // a hard step.
    const int lo = std::clamp(h - l, 0, 254);
    const int hi = std::clamp(h + l + 1, 1, 255);
    const ImageSurfaceBase *overlay = (m_overlay && !m_overlay->isEmpty()) ? m_overlay : nullptr;
    // The grain fades in with the amount and is at full strength from about 75: amount 30 gives
    // 0.4, the default 80 is clamped to 1.
    const float g = overlay ? std::clamp(amount * 0.013333334f, 0.0f, 1.0f) : 0.0f;
    auto tone = [&](unsigned int p, int x, int y) {
        // The weights add up to 256 and the 128 rounds, so white gives exactly 255.
        const int luma = (77 * int((p >> 16) & 0xffu) + 150 * int((p >> 8) & 0xffu) + 29 * int(p & 0xffu) + 128) >> 8;
        const int c = toneOf(luma, lo, hi);
        int o = c;
        if (overlay) {
            const int e = int(overlay->pixelAt(x, y) & 0xffu);
            // An overlay blend in integers: a grain value of 128 leaves the tone unchanged, while
            // tones 0 and 255 stay put for every grain value, so the grain shows only in the greys
            // between.
            o = c >= 128 ? 255 - (((255 - e) * (255 - c) + 127) >> 7) : (c * e + 127) >> 7;
        }
        const unsigned int f = unsigned(std::clamp(int(float(o) * g + float(c) * (1.0f - g)), 0, 255));
        return (p & 0xff000000u) | (f << 16) | (f << 8) | f;
    };
    const ImageSurfaceBase *tex = texture();
    // Without the displacement texture the tone and the grain are still applied, to pixels read at
    // their own position.
    if (!tex || tex->isEmpty())
        displaceTile(dst, src, nullptr, job, 0.0f, 1.0f, tone);
    else
        displaceTile(dst, src, tex, job, amount, scale, tone);
}
