/*
 * Implements four per-pixel colour filters on one pattern. A setter stores its value and signals,
 * setupPass() copies or converts the parameters into a tables object, and processTile() obtains
 * that object through passTables(), handing it a lambda that can build the same object from the
 * members. The pixel work differs: vibrance is computed for each pixel, temperature and colour
 * balance look up one byte table per channel, and colourise picks a colour by luma and blends it
 * with the source.
 */
#include "ColourBalanceFilters.h"

#include "ColourMath.h"
#include "PointKernel.h"

namespace {

// A copy of both settings, so that a tile given this object does not depend on members a setter
// may change later.
struct VibranceParameters : FilterPassTables
{
    float saturation;
    bool limited;
};

// Only hue and saturation are baked into the colour table; amount and lightness are applied per
// pixel in processTile().
struct ColouriseTables : FilterPassTables
{
    HslTable colours;
    float amount;
    float lightness;
};

// The entries of a curve over i x 0.003921569, scaled and truncated to bytes.
std::array<unsigned char, 256> curveTable(const QList<Spline1DPoint> &curve, float scale)
{
    std::array<unsigned char, 256> table;
    // truncToByte() also limits the result, so a curve that leaves 0..1 still gives a valid entry.
    // Fractions are dropped: 127.9 becomes 127.
    for (int i = 0; i < 256; ++i)
        table[i] = (unsigned char)truncToByte(Spline1D::evaluateAt(curve, float(i) * 0.003921569f) * scale);
    return table;
}

} // namespace

// ---------------------------------------------------------------------------

SaturationFilter::SaturationFilter()
    : PointFilter(tr("Vibrance"))
{
}

void SaturationFilter::setSaturation(float v)
{
    if (!storeIfChanged(m_saturation, v))
        return;
    emit saturationChanged();
    emit parameterChanged();
}

void SaturationFilter::setLimitOverSaturation(bool on)
{
    if (!storeIfChanged(m_limitOverSaturation, on))
        return;
    emit limitOverSaturationChanged();
    emit parameterChanged();
}

namespace {

// Called for every pixel: kept inline in the tile loop.
[[gnu::always_inline]] inline unsigned int vibrance(unsigned int pixel, float saturation, bool limitOverSaturation)
{
    const int r = int((pixel >> 16) & 0xff);
    const int g = int((pixel >> 8) & 0xff);
    const int b = int(pixel & 0xff);
    const LumaChroma lc = lumaChroma(r, g, b);
    // f is a 16.16 factor in which 65536 leaves the chroma as it is. For (200, 100, 100) at
    // saturation 0.5 the limited weight is (256 - 100) * 512 = 79872, so f = 105472, a gain of
    // about 1.61; without the limit it is 163840, a gain of 2.5.
    const int f = chromaGain(r, g, b, saturation, limitOverSaturation);
    // Luma passes through unscaled. The products fit in int because chroma stays within -510..510
    // and f, with saturation held to -8..8, reaches at most 1638400. The whole pixel can be passed
    // as alpha bits since fromLumaChroma() masks them.
    return fromLumaChroma(pixel, lc.y, (lc.cb * f) >> 16, (lc.cr * f) >> 16);
}

} // namespace

// Gives one pixel the same arithmetic that processTile() applies to a tile.
unsigned int SaturationFilter::vibrancePixel(unsigned int pixel, float saturation, bool limitOverSaturation)
{
    return vibrance(pixel, saturation, limitOverSaturation);
}

QString SaturationFilter::controls()
{
    return QStringLiteral("FilterDialogs/SaturationControls.qml");
}

FilterPassTablesPtr SaturationFilter::setupPass(int)
{
    auto p = std::make_shared<VibranceParameters>();
    p->saturation = m_saturation;
    p->limited = m_limitOverSaturation;
    return p;
}

void SaturationFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    // The static cast is valid only as long as setupPass() creates a VibranceParameters; change
    // both together.
    const auto p = passTables<VibranceParameters>(job, [this] {
        return std::static_pointer_cast<const VibranceParameters>(setupPass(0));
    });
    // Copied out so that the pixel lambda captures plain values instead of reading through p.
    const float s = p->saturation;
    const bool limited = p->limited;
    mapTilePixels(dst, src, job, [s, limited](unsigned int px) { return vibrance(px, s, limited); });
}

// ---------------------------------------------------------------------------

TemperatureFilter::TemperatureFilter()
    : PointFilter(tr("Temperature"))
{
}

void TemperatureFilter::setTempOffset(float v)
{
    if (!storeIfChanged(m_tempOffset, v))
        return;
    emit tempOffsetChanged();
    emit parameterChanged();
}

std::array<std::array<unsigned char, 256>, 3> TemperatureFilter::buildTables(float tempOffset)
{
    // An infinite or NaN offset counts as 0, which puts the middle points of both curves back on
    // the diagonal.
    const float t = finiteOr(tempOffset, 0.0f);
    std::array<std::array<unsigned char, 256>, 3> tables;
    // t = 1 takes red through (0.5, 0.75) and blue, below, through (0.5, 0.25). The end points do
    // not move.
    tables[0] = curveTable(smoothCurve({{0.0f, 0.0f}, {0.5f, 0.5f + 0.25f * t}, {1.0f, 1.0f}}), 255.0f);
    // Green is written directly, so it stays exact without a spline or truncation.
    for (int i = 0; i < 256; ++i)
        tables[1][i] = (unsigned char)i;
    tables[2] = curveTable(smoothCurve({{0.0f, 0.0f}, {0.5f, 0.5f - 0.25f * t}, {1.0f, 1.0f}}), 255.0f);
    return tables;
}

QString TemperatureFilter::controls()
{
    return QStringLiteral("FilterDialogs/TemperatureControls.qml");
}

FilterPassTablesPtr TemperatureFilter::setupPass(int)
{
    auto tables = std::make_shared<RgbTables>();
    tables->rgb = buildTables(m_tempOffset);
    return tables;
}

void TemperatureFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto t = passTables<RgbTables>(job, [this] { return std::static_pointer_cast<const RgbTables>(setupPass(0)); });
    // Refers into the object t holds, so t has to stay in scope until the tile is mapped.
    const RgbTables &tables = *t;
    mapTilePixels(dst, src, job, [&tables](unsigned int p) { return rgbTablePixel(p, tables); });
}

// ---------------------------------------------------------------------------

ColourBalanceFilter::ColourBalanceFilter()
    : PointFilter(tr("Color Balance"))
{
}

// Defines one setter per offset. The channel and band numbers must agree with the getters in the
// class, which index m_offsets directly, and with the order in which makeTables() passes the bands
// to buildTable().
#define DAUBRICK_BALANCE_SETTER(setter, signal, channel, band) \
    void ColourBalanceFilter::setter(float v)                  \
    {                                                          \
        if (!storeIfChanged(m_offsets[channel][band], v))      \
            return;                                            \
        emit signal();                                         \
        emit parameterChanged();                               \
    }
DAUBRICK_BALANCE_SETTER(setRedOffset, redOffsetChanged, 0, 0)
DAUBRICK_BALANCE_SETTER(setGreenOffset, greenOffsetChanged, 1, 0)
DAUBRICK_BALANCE_SETTER(setBlueOffset, blueOffsetChanged, 2, 0)
DAUBRICK_BALANCE_SETTER(setRedOffsetShadow, redOffsetShadowChanged, 0, 1)
DAUBRICK_BALANCE_SETTER(setGreenOffsetShadow, greenOffsetShadowChanged, 1, 1)
DAUBRICK_BALANCE_SETTER(setBlueOffsetShadow, blueOffsetShadowChanged, 2, 1)
DAUBRICK_BALANCE_SETTER(setRedOffsetHilight, redOffsetHilightChanged, 0, 2)
DAUBRICK_BALANCE_SETTER(setGreenOffsetHilight, greenOffsetHilightChanged, 1, 2)
DAUBRICK_BALANCE_SETTER(setBlueOffsetHilight, blueOffsetHilightChanged, 2, 2)
#undef DAUBRICK_BALANCE_SETTER

std::array<unsigned char, 256> ColourBalanceFilter::buildTable(float midtones, float shadows, float highlights)
{
    const float m = finiteOr(midtones, 0.0f);
    const float s = finiteOr(shadows, 0.0f);
    const float h = finiteOr(highlights, 0.0f);
    // Each band bends its own curve and leaves the other two alone. An offset of 1 lifts the
    // midtone point from 0.5 to 1, the shadow point from 0.25 to 0.5 and the highlight point from
    // 0.75 to 1.
    const QList<Spline1DPoint> mid = smoothCurve({{0.0f, 0.0f}, {0.5f, (1.0f + m) * 0.5f}, {1.0f, 1.0f}});
    // The extra point at 0.75 holds the upper part in place while the shadows move; the highlight
    // curve does the same with 0.25.
    const QList<Spline1DPoint> shadow =
        smoothCurve({{0.0f, 0.0f}, {0.25f, (1.0f + s) * 0.25f}, {0.75f, 0.75f}, {1.0f, 1.0f}});
    const QList<Spline1DPoint> highlight =
        smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.25f * h + 0.75f}, {1.0f, 1.0f}});
    std::array<unsigned char, 256> table;
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) * 0.003921569f;
        const float sum = Spline1D::evaluateAt(highlight, x)
            + (Spline1D::evaluateAt(shadow, x) + Spline1D::evaluateAt(mid, x));
        // 85 is 255 / 3, so the entry is the mean of the three curves. A midtone offset of 1
        // therefore adds 0.5 * 85 = 42.5 levels at the middle, not 127.5.
        table[i] = (unsigned char)truncToByte(sum * 85.0f);
    }
    return table;
}

QString ColourBalanceFilter::controls()
{
    return QStringLiteral("FilterDialogs/ColourBalanceControls.qml");
}

// Builds a new object on each call. It is const and takes no pass number, so setupPass() and the
// lambda in processTile() get equal tables from equal offsets.
std::shared_ptr<FilterPassTables> ColourBalanceFilter::makeTables() const
{
    auto tables = std::make_shared<RgbTables>();
    for (int c = 0; c < 3; ++c)
        tables->rgb[c] = buildTable(m_offsets[c][0], m_offsets[c][1], m_offsets[c][2]);
    return tables;
}

FilterPassTablesPtr ColourBalanceFilter::setupPass(int)
{
    return makeTables();
}

void ColourBalanceFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto t = passTables<RgbTables>(job, [this] { return std::static_pointer_cast<const RgbTables>(makeTables()); });
    const RgbTables &tables = *t;
    mapTilePixels(dst, src, job, [&tables](unsigned int p) { return rgbTablePixel(p, tables); });
}

// ---------------------------------------------------------------------------

ColouriseFilter::ColouriseFilter()
    : PointFilter(tr("Colorize"))
{
}

// No range is enforced here: hslTable() later keeps the fractional part, so 1.25 colours like
// 0.25.
void ColouriseFilter::setHue(float v)
{
    if (!storeIfChanged(m_hue, v))
        return;
    emit hueChanged();
    emit parameterChanged();
}

// Values beyond 0..1 act like the nearer end, because hslTable() clamps them.
void ColouriseFilter::setSaturation(float v)
{
    if (!storeIfChanged(m_saturation, v))
        return;
    emit saturationChanged();
    emit parameterChanged();
}

void ColouriseFilter::setLightness(float v)
{
    if (!storeIfChanged(m_lightness, v))
        return;
    emit lightnessChanged();
    emit parameterChanged();
}

void ColouriseFilter::setAmount(float v)
{
    if (!storeIfChanged(m_amount, v))
        return;
    emit amountChanged();
    emit parameterChanged();
}

QString ColouriseFilter::controls()
{
    return QStringLiteral("FilterDialogs/ColouriseControls.qml");
}

std::shared_ptr<FilterPassTables> ColouriseFilter::makeTables() const
{
    auto t = std::make_shared<ColouriseTables>();
    // Converts 256 HSL colours, work that would be repeated for each tile if it were not kept in
    // the tables.
    t->colours = hslTable(m_hue, m_saturation);
    t->amount = m_amount;
    t->lightness = m_lightness;
    return t;
}

FilterPassTablesPtr ColouriseFilter::setupPass(int)
{
    return makeTables();
}

void ColouriseFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto t =
        passTables<ColouriseTables>(job, [this] { return std::static_pointer_cast<const ColouriseTables>(makeTables()); });
    const HslTable &colours = t->colours;
    const float amount = t->amount;
    const float source = 1.0f - amount;
    // Lightness is scaled by amount so that it fades out with the colour: at amount 0 the source
    // weight is 1, l is 0 and the pixel comes back unchanged.
    const float l = std::abs(t->lightness) * amount;
    // A positive lightness adds back what the scaling by 1 - l removes, moving towards white; a
    // negative one only scales, towards black. With amount 1 a mix of 0.4 becomes 0.7 at lightness
    // 0.5 and 0.2 at -0.5.
    const float lift = t->lightness > 0.0f ? l : 0.0f;
    mapTilePixels(dst, src, job, [&](unsigned int p) {
        // The luma weights sum to 256, so lumaOf() stays within 0..255 and the index within the
        // table.
        const std::array<float, 3> &c = colours[lumaOf(p)];
        unsigned int out = p & 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            // Shifts 16, 8 and 0 select red, green and blue, the order of the entries in c.
            const int shift = 16 - 8 * i;
            const float mix = source * float((p >> shift) & 0xff) / 255.0f + amount * c[i];
            // roundToByte() limits the value to 0..255, which keeps one channel from spilling into
            // the next.
            out |= unsigned(roundToByte((mix * (1.0f - l) + lift) * 255.0f)) << shift;
        }
        return out;
    });
}
