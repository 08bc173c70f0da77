/*
 * Runs seven per-pixel colour adjustments over a tile, all on one pattern. A setter stores its
 * value and signals the change; setupPass copies the current values, or tables worked out from
 * them, into a fresh object; processTile then maps pixels through mapTilePixels with that object
 * alone. The copy is what separates the pixel loop from later edits, so a new parameter has to
 * travel through setupPass before a kernel may use it. The two hue filters share one kernel, and
 * the red-eye kernel also serves single pixels.
 */
#include "PointColourFilters.h"

#include "ColourMath.h"
#include "PointKernel.h"
#include "Project.h"

namespace {

// The fixed-point hue rotation, chroma gain and lightness of a pass.
struct HueSaturation : FilterPassTables
{
    // Cosine and sine with 16 fractional bits, so 65536 stands for 1.0 and the defaults describe a
    // rotation by zero.
    int cs = 65536;
    int sn = 0;
    // Runs from -255 to 255 once hueSaturation has filled it; negative darkens, positive lightens.
    int lightness = 0;
    float saturation = 0.0f;
    // When false, the kernel stops after the rotation and reads neither saturation nor lightness.
    bool gain = false;
};

HueSaturation hueSaturation(float hueShift, float saturation, float lightness, bool gain)
{
    HueSaturation h;
    // A NaN or infinite angle has to go before the trigonometry, since converting a NaN cosine to
    // int is undefined. No range check is needed, as sine and cosine are periodic.
    const float angle = finiteOr(hueShift, 0.0f);
    // A quarter turn gives cs 0 and sn 65536, a half turn cs -65536 and sn 0.
    h.cs = int(std::cos(angle) * 65536.0f);
    h.sn = int(std::sin(angle) * 65536.0f);
    // Past +-1 the lightness step would leave the byte range.
    h.lightness = int(std::clamp(finiteOr(lightness, 0.0f), -1.0f, 1.0f) * 255.0f);
    h.saturation = saturation;
    h.gain = gain;
    return h;
}

// Works in luma and two chroma values: scale the chroma, rotate it as a vector, convert back, then
// move each channel towards white or black. Luma is handed on unchanged, so only the last step is
// meant to alter brightness.
[[gnu::always_inline]] inline unsigned int hueSaturationPixel(unsigned int p, const HueSaturation &h)
{
    const int r = int((p >> 16) & 0xff);
    const int g = int((p >> 8) & 0xff);
    const int b = int(p & 0xff);
    const LumaChroma lc = lumaChroma(r, g, b);
    // 65536 is a gain of exactly 1, so without gain the two shifts below return the chroma as it
    // was.
    const int j = h.gain ? chromaGain(r, g, b, h.saturation) : 65536;
    const int cr1 = (lc.cr * j) >> 16;
    const int cb1 = (lc.cb * j) >> 16;
    // Both results are computed from the unrotated pair cr1 and cb1; feeding cr2 into the second
    // line would skew the rotation. With a quarter turn cr2 becomes cb1 and cb2 becomes -cr1.
    const int cr2 = ((h.cs * cr1) >> 16) + ((h.sn * cb1) >> 16);
    const int cb2 = ((h.cs * cb1) >> 16) - ((h.sn * cr1) >> 16);
    const unsigned int rotated = fromLumaChroma(p, lc.y, cb2, cr2);
    if (!h.gain)
        return rotated;
    const int f = h.lightness;
    unsigned int out = p & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int v = int((rotated >> shift) & 0xff);
        // The added 255 makes the ends and the middle exact: f = 0 returns v, f = 255 gives 255
        // and f = -255 gives 0. For v = 100 and f = 127 the distance to white, 155, shrinks to
        // (155 * 128 + 255) >> 8 = 78, so the result is 177.
        const int l = f > 0 ? 255 - (((255 - v) * (255 - f) + 255) >> 8) : (v * (f + 255) + 255) >> 8;
        out |= unsigned(std::clamp(l, 0, 255)) << shift;
    }
    return out;
}

// The pass's own values come from its set-up, never from the filter's fields,
// which the GUI thread may be writing; a tile run without a set-up makes one.
template<class MakeTables>
void runHueSaturation(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job, MakeTables make)
{
    // The static cast relies on make returning a HueSaturation, as the setupPass of both callers
    // does. h also owns the values that params refers to, so it must outlive the loop.
    const auto h = passTables<HueSaturation>(job, [&make] { return std::static_pointer_cast<const HueSaturation>(make()); });
    const HueSaturation &params = *h;
    mapTilePixels(dst, src, job, [&params](unsigned int p) { return hueSaturationPixel(p, params); });
}

// What one pass of the colour replacement needs: a replacement colour for each source luma, the
// terms of the target colour, and the falloff k that turns a distance into a weight.
struct ReplaceColourTables : FilterPassTables
{
    HslTable colours;
    ColourTerms target;
    float k;
    float lightness;
};

// Rows are the output channels red, green, blue; columns are the red, green and blue weights, then
// the offset.
struct MixParameters : FilterPassTables
{
    float mix[3][4];
};

struct PhotoParameters : FilterPassTables
{
    // Alpha, red, green, blue.
    float multiplier[4];
    bool preserveLum;
};

struct RedEyeParameters : FilterPassTables
{
    float amount;
};

} // namespace

// ---------------------------------------------------------------------------

SaturationLightnessFilter::SaturationLightnessFilter()
    : PointFilter(tr("Hue/Saturation"))
{
}

void SaturationLightnessFilter::setHueShift(float v)
{
    // An unchanged value ends here without signals, so a control that writes back what it has just
    // read starts no new round of updates.
    if (!storeIfChanged(m_hueShift, v))
        return;
    emit hueShiftChanged();
    emit parameterChanged();
}

void SaturationLightnessFilter::setSaturation(float v)
{
    if (!storeIfChanged(m_saturation, v))
        return;
    emit saturationChanged();
    emit parameterChanged();
}

void SaturationLightnessFilter::setLightness(float v)
{
    if (!storeIfChanged(m_lightness, v))
        return;
    emit lightnessChanged();
    emit parameterChanged();
}

QString SaturationLightnessFilter::controls()
{
    return QStringLiteral("FilterDialogs/SaturationLightnessControls.qml");
}

FilterPassTablesPtr SaturationLightnessFilter::setupPass(int)
{
    // Passing true turns on the saturation and lightness steps. The pass number is ignored, as one
    // set of values fits any pass.
    return std::make_shared<HueSaturation>(hueSaturation(m_hueShift, m_saturation, m_lightness, true));
}

void SaturationLightnessFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    // The lambda runs only if the job carries no HueSaturation; in that case the fields are read
    // at the time of the tile.
    runHueSaturation(dst, src, job, [this] { return setupPass(0); });
}

// ---------------------------------------------------------------------------

RotateHueFilter::RotateHueFilter()
    : PointFilter(tr("Rotate Hue"))
{
}

void RotateHueFilter::setHueShift(float v)
{
    if (!storeIfChanged(m_hueShift, v))
        return;
    emit hueShiftChanged();
    emit parameterChanged();
}

QString RotateHueFilter::controls()
{
    return QStringLiteral("FilterDialogs/RotateHueControls.qml");
}

FilterPassTablesPtr RotateHueFilter::setupPass(int)
{
    // With gain off the two zeros are placeholders that the kernel never reads.
    return std::make_shared<HueSaturation>(hueSaturation(m_hueShift, 0.0f, 0.0f, false));
}

void RotateHueFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    runHueSaturation(dst, src, job, [this] { return setupPass(0); });
}

// ---------------------------------------------------------------------------

ReplaceColourFilter::ReplaceColourFilter()
    : PointFilter(tr("Replace Color"))
{
}

void ReplaceColourFilter::setTargetCol(const QColor &c)
{
    // The signal goes along as a member pointer, which is why no emit stands here as in the float
    // setters.
    storeParameter(m_targetCol, c, &ReplaceColourFilter::targetColChanged);
}

void ReplaceColourFilter::setHue(float v)
{
    if (!storeIfChanged(m_hue, v))
        return;
    emit hueChanged();
    emit parameterChanged();
}

void ReplaceColourFilter::setSaturation(float v)
{
    if (!storeIfChanged(m_saturation, v))
        return;
    emit saturationChanged();
    emit parameterChanged();
}

void ReplaceColourFilter::setLightness(float v)
{
    if (!storeIfChanged(m_lightness, v))
        return;
    emit lightnessChanged();
    emit parameterChanged();
}

void ReplaceColourFilter::setSoftness(float v)
{
    if (!storeIfChanged(m_softness, v))
        return;
    emit softnessChanged();
    emit parameterChanged();
}

QString ReplaceColourFilter::controls()
{
    return QStringLiteral("FilterDialogs/ReplaceColourControls.qml");
}

void ReplaceColourFilter::mousePress(ImageCanvas *, Project *project, const float pos[2], float)
{
    // Clicking the image picks the target from the composite colour at that point. It goes through
    // the setter so that listeners hear of it; without a project the target stays.
    if (project)
        setTargetCol(project->compositeColourAt(pos));
}

FilterPassTablesPtr ReplaceColourFilter::setupPass(int)
{
    auto t = std::make_shared<ReplaceColourTables>();
    t->colours = hslTable(m_hue, m_saturation);
    t->target = colourTerms(m_targetCol.rgba());
    // Past 10 the softness covers every distance there is.
    const int m = int(std::clamp(finiteOr(m_softness, 0.0f), 0.0f, 10.0f) * 100.0f);
    // The + 1 keeps the division finite at softness 0, where k is 1 and only distances below 1 are
    // affected. Softness 0.4 gives m = 40 and k = 1/1601.
    t->k = 1.0f / float(m * m + 1);
    t->lightness = std::clamp(finiteOr(m_lightness, 0.0f), -1.0f, 1.0f);
    return t;
}

void ReplaceColourFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables = passTables<ReplaceColourTables>(
        job, [this] { return std::static_pointer_cast<const ReplaceColourTables>(setupPass(0)); });
    const ReplaceColourTables &t = *tables;
    const float magnitude = std::abs(t.lightness);
    // The end the lightness pulls to, white or black. At lightness 0 the choice has no effect
    // because magnitude is 0 as well.
    const float towards = t.lightness > 0.0f ? 1.0f : 0.0f;
    mapTilePixels(dst, src, job, [&](unsigned int p) {
        // n is the share of the original colour: 0 at the target itself, 1 from a distance of 1/k
        // on. With k = 1/1601 a distance of 400 gives about 0.25, so three quarters of the
        // replacement shows.
        const float n = std::min(1.0f, float(colourDistance(t.target, colourTerms(p))) * t.k);
        // Looking the replacement up by the pixel's own luma keeps light and dark shades apart
        // after the change of hue.
        const std::array<float, 3> &c = t.colours[lumaOf(p)];
        // Lightness fades with the same weight, so pixels outside the softness range are not
        // brightened or darkened.
        const float k = magnitude * (1.0f - n);
        unsigned int out = p & 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            const float w = n * (float((p >> shift) & 0xff) / 255.0f) + (1.0f - n) * c[i];
            // First the mix of source and replacement, then the pull towards the end. With w = 0.4
            // and k = 0.5 the value becomes 0.7 towards white and 0.2 towards black.
            out |= unsigned(roundToByte((w * (1.0f - k) + k * towards) * 255.0f)) << shift;
        }
        return out;
    });
}

// ---------------------------------------------------------------------------

ChannelMixFilter::ChannelMixFilter()
    : PointFilter(tr("Channel Mixer"))
{
}

// Generates one setter per matrix cell. The signal has to be the NOTIFY signal of the same
// property, and row and column must match the getter in the header, or a control would show
// another cell than it edits.
#define DAUBRICK_MIX_SETTER(setter, signal, row, column) \
    void ChannelMixFilter::setter(float v)               \
    {                                                    \
        if (!storeIfChanged(m_mix[row][column], v))      \
            return;                                      \
        emit signal();                                   \
        emit parameterChanged();                         \
    }
DAUBRICK_MIX_SETTER(setRedR, redRChanged, 0, 0)
DAUBRICK_MIX_SETTER(setRedG, redGChanged, 0, 1)
DAUBRICK_MIX_SETTER(setRedB, redBChanged, 0, 2)
DAUBRICK_MIX_SETTER(setRedOffset, redOffsetChanged, 0, 3)
DAUBRICK_MIX_SETTER(setGreenR, greenRChanged, 1, 0)
DAUBRICK_MIX_SETTER(setGreenG, greenGChanged, 1, 1)
DAUBRICK_MIX_SETTER(setGreenB, greenBChanged, 1, 2)
DAUBRICK_MIX_SETTER(setGreenOffset, greenOffsetChanged, 1, 3)
DAUBRICK_MIX_SETTER(setBlueR, blueRChanged, 2, 0)
DAUBRICK_MIX_SETTER(setBlueG, blueGChanged, 2, 1)
DAUBRICK_MIX_SETTER(setBlueB, blueBChanged, 2, 2)
DAUBRICK_MIX_SETTER(setBlueOffset, blueOffsetChanged, 2, 3)
#undef DAUBRICK_MIX_SETTER

QString ChannelMixFilter::controls()
{
    return QStringLiteral("FilterDialogs/ChannelMixControls.qml");
}

FilterPassTablesPtr ChannelMixFilter::setupPass(int)
{
    auto p = std::make_shared<MixParameters>();
    // Copies the twelve floats as one flat run, which needs both arrays to have the same 3 by 4
    // layout.
    std::copy(&m_mix[0][0], &m_mix[0][0] + 12, &p->mix[0][0]);
    return p;
}

void ChannelMixFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto params =
        passTables<MixParameters>(job, [this] { return std::static_pointer_cast<const MixParameters>(setupPass(0)); });
    const MixParameters &m = *params;
    mapTilePixels(dst, src, job, [&m](unsigned int p) {
        const float r = float((p >> 16) & 0xff);
        const float g = float((p >> 8) & 0xff);
        const float b = float(p & 0xff);
        unsigned int out = p & 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            // Every row reads the source r, g and b, so the new red never leaks into green or
            // blue. Offsets are fractions of full scale: weights 0.5, 0.5, 0 and offset 0.1 turn
            // red 200, green 100 into 150 + 25.5 = 175.5 before the conversion to a byte.
            const float v = m.mix[i][0] * r + m.mix[i][1] * g + m.mix[i][2] * b + 255.0f * m.mix[i][3];
            out |= unsigned(truncToByte(v)) << (16 - 8 * i);
        }
        return out;
    });
}

// ---------------------------------------------------------------------------

PhotoFilter::PhotoFilter()
    : PointFilter(tr("Photo Filter"))
{
}

void PhotoFilter::setColour(const QColor &c)
{
    storeParameter(m_colour, c, &PhotoFilter::colourChanged);
}

void PhotoFilter::setStrength(float v)
{
    if (!storeIfChanged(m_strength, v))
        return;
    emit strengthChanged();
    emit parameterChanged();
}

void PhotoFilter::setPreserveLum(bool on)
{
    if (!storeIfChanged(m_preserveLum, on))
        return;
    emit preserveLumChanged();
    emit parameterChanged();
}

QString PhotoFilter::controls()
{
    return QStringLiteral("FilterDialogs/PhotoFilterControls.qml");
}

FilterPassTablesPtr PhotoFilter::setupPass(int)
{
    auto p = std::make_shared<PhotoParameters>();
    const QRgb c = m_colour.rgba();
    const int channels[4] = {qAlpha(c), qRed(c), qGreen(c), qBlue(c)};
    // Blends from 1 (no effect) at strength 0 to the colour's own channel at strength 1. A blue of
    // 0 at strength 0.5 gives 0.5, which halves the pixel's blue.
    for (int i = 0; i < 4; ++i)
        p->multiplier[i] = m_strength * (float(channels[i]) / 255.0f) + (1.0f - m_strength);
    p->preserveLum = m_preserveLum;
    return p;
}

void PhotoFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto params =
        passTables<PhotoParameters>(job, [this] { return std::static_pointer_cast<const PhotoParameters>(setupPass(0)); });
    const PhotoParameters &m = *params;
    mapTilePixels(dst, src, job, [&m](unsigned int p) {
        int tinted[4];
        // i = 0 is alpha, from the top byte, matching the order of multiplier; a translucent
        // filter colour therefore scales the pixel's alpha too.
        for (int i = 0; i < 4; ++i)
            tinted[i] = roundToByte(float((p >> (24 - 8 * i)) & 0xff) * m.multiplier[i]);
        if (!m.preserveLum)
            return unsigned(tinted[0]) << 24 | unsigned(tinted[1]) << 16 | unsigned(tinted[2]) << 8 | unsigned(tinted[3]);
        // Takes only the chroma from the tinted pixel and the luma from the source, so the tint
        // does not darken the picture. The tinted alpha is not used on this path.
        const LumaChroma lc = lumaChroma(tinted[1], tinted[2], tinted[3]);
        return fromLumaChroma(p, lumaOf(p), lc.cb, lc.cr);
    });
}

// ---------------------------------------------------------------------------

CrossProcessFilter::CrossProcessFilter()
    : PointFilter(tr("Cross Process"))
{
}

void CrossProcessFilter::setStrength(float v)
{
    if (!storeIfChanged(m_strength, v))
        return;
    emit strengthChanged();
    emit parameterChanged();
}

// Samples two curves at the 256 byte levels, one shared by red and green and one for blue.
// Strength 0 puts all control points on the diagonal; a strength that is not finite counts as 0.
std::array<std::array<unsigned char, 256>, 3> CrossProcessFilter::buildTables(float strength)
{
    const float s = finiteOr(strength, 0.0f);
    // An S shape that deepens shadows and lifts highlights: at strength 0.5 the inner points are
    // (0.25, 0.1875) and (0.75, 0.8125).
    const QList<Spline1DPoint> redGreen =
        smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f - 0.125f * s}, {0.75f, 0.75f + 0.125f * s}, {1.0f, 1.0f}});
    // Blue starts above zero and dips in the middle: at strength 0.5 black maps to 0.05 and 0.5 to
    // 0.45.
    const QList<Spline1DPoint> blue = smoothCurve({{0.0f, 0.1f * s}, {0.5f, 0.5f - 0.1f * s}, {1.0f, 1.0f}});
    std::array<std::array<unsigned char, 256>, 3> tables;
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) / 255.0f;
        tables[0][i] = tables[1][i] = (unsigned char)truncToByte(Spline1D::evaluateAt(redGreen, x) * 255.0f);
        tables[2][i] = (unsigned char)truncToByte(Spline1D::evaluateAt(blue, x) * 255.0f);
    }
    return tables;
}

QString CrossProcessFilter::controls()
{
    return QStringLiteral("FilterDialogs/CrossProcessControls.qml");
}

FilterPassTablesPtr CrossProcessFilter::setupPass(int)
{
    auto tables = std::make_shared<RgbTables>();
    // The curves are evaluated once per pass here, leaving three table lookups per pixel.
    tables->rgb = buildTables(m_strength);
    return tables;
}

void CrossProcessFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto t = passTables<RgbTables>(job, [this] { return std::static_pointer_cast<const RgbTables>(setupPass(0)); });
    const RgbTables &tables = *t;
    mapTilePixels(dst, src, job, [&tables](unsigned int p) { return rgbTablePixel(p, tables); });
}

// ---------------------------------------------------------------------------

RedEyeReduceFilter::RedEyeReduceFilter()
    : PointFilter(tr("Reduce Red-Eye"))
{
}

void RedEyeReduceFilter::setAmount(float v)
{
    if (!storeIfChanged(m_amount, v))
        return;
    emit amountChanged();
    emit parameterChanged();
}

namespace {

[[gnu::always_inline]] inline unsigned int redEyePixel(unsigned int pixel, float amount)
{
    const int r = int((pixel >> 16) & 0xff);
    const int g = int((pixel >> 8) & 0xff);
    const int b = int(pixel & 0xff);
    // The weight grows with how far red exceeds the larger of green and blue. At amount 0.8 an
    // excess of 30 gives about 0.47, and 64 or more reaches 1. Where red does not lead, the weight
    // is 0 and the pixel stays as it is.
    const float w = std::clamp(float(r - std::max(g, b)) * finiteOr(amount, 0.0f) * 0.019607844f, 0.0f, 1.0f);
    // The order matters, since green uses the new blue and red uses both. Each min keeps a channel
    // from rising: (200, 60, 40) gives blue 40, green 50 and red 50.
    const int b2 = std::min(b, (b + g) >> 1);
    const int g2 = std::min(g, (b2 + g) >> 1);
    const int r2 = std::min(r, std::max(g2, b2));
    auto mix = [w](int replacement, int source) {
        return unsigned(roundToByte(float(replacement) * w + float(source) * (1.0f - w)));
    };
    return (pixel & 0xff000000u) | mix(r2, r) << 16 | mix(g2, g) << 8 | mix(b2, b);
}

} // namespace

// Gives callers with a single pixel the very arithmetic of processTile, so both agree for the same
// amount.
unsigned int RedEyeReduceFilter::reducePixel(unsigned int pixel, float amount)
{
    return redEyePixel(pixel, amount);
}

FilterPassTablesPtr RedEyeReduceFilter::setupPass(int)
{
    auto p = std::make_shared<RedEyeParameters>();
    p->amount = m_amount;
    return p;
}

void RedEyeReduceFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto p =
        passTables<RedEyeParameters>(job, [this] { return std::static_pointer_cast<const RedEyeParameters>(setupPass(0)); });
    const float amount = p->amount;
    mapTilePixels(dst, src, job, [amount](unsigned int px) { return redEyePixel(px, amount); });
}
