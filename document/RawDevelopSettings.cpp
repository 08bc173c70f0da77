/*
 * Turns linear 16-bit camera samples into opaque 8-bit pixels through precomputed tables.
 * prepare() copies the atomic parameters into one snapshot, derives the channel gains and the
 * black point from them, then fills the exposure table and the three tone curves. developSample()
 * reads nothing but that snapshot, so prepare() has to run before it. Order inside prepare()
 * matters as well, because highlightRolloff() and buildToneCurves() read snapshot fields set
 * earlier in the same call.
 */
#include "RawDevelopSettings.h"

#include "ColourTables.h"
#include "Spline1D.h"
#include "ToneEQLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace {

using Curve = QList<Spline1DPoint>;

// Callers list each point as input, then output; the spline point takes the output first, hence
// the swap.
Curve smoothCurve(std::initializer_list<std::pair<float, float>> points)
{
    Curve curve;
    curve.reserve(qsizetype(points.size()));
    for (const auto &[x, y] : points)
        curve.append(Spline1DPoint{y, x, true});
    return curve;
}

// The four band curves of a set of levels, in the order they are applied.
std::array<Curve, 4> bandCurves(const ToneEQLevels *levels)
{
    std::array<Curve, 4> out;
    // Without levels the four curves stay empty, and through() passes values unchanged.
    if (!levels)
        return out;
    Spline1D splines[4];
    levels->applyToSplines(splines);
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = splines[i].points();
    return out;
}

// The curves are private to this pass, so they are read without the
// curve lock: a table build evaluates them some 170000 times.
inline float through(const Curve &curve, float v)
{
    return curve.isEmpty() ? v : Spline1D::evaluateAt(curve, v);
}

// Relaxed order yields a whole float but orders nothing between two parameters.
float loaded(const std::atomic<float> &value)
{
    return value.load(std::memory_order_relaxed);
}

} // namespace

RawDevelopSettings::RawDevelopSettings()
    : rgbLevels(new ToneEQLevels), redLevels(new ToneEQLevels), greenLevels(new ToneEQLevels),
      blueLevels(new ToneEQLevels)
{
    // Before the first prepare() the exposure is neutral and the curves are zero, so each sample
    // develops to opaque black.
    std::fill(std::begin(m_snapshot.exposureTable), std::end(m_snapshot.exposureTable), 1.0f);
    std::fill(std::begin(m_snapshot.redCurve), std::end(m_snapshot.redCurve), 0);
    std::fill(std::begin(m_snapshot.greenCurve), std::end(m_snapshot.greenCurve), 0);
    std::fill(std::begin(m_snapshot.blueCurve), std::end(m_snapshot.blueCurve), 0);
}

RawDevelopSettings::~RawDevelopSettings()
{
    delete rgbLevels;
    delete redLevels;
    delete greenLevels;
    delete blueLevels;
}

int RawDevelopSettings::tableIndex(float v)
{
    const float f = v * float(RawDevelopSnapshot::tableSize);
    // Written as a negated test so that NaN lands here too; converting it to int would be
    // undefined. In range the result truncates: 0.5 gives 2048, while 1.0 gives 4096 and is held
    // at 4095 below.
    if (!(f > 0.0f))
        return 0;
    if (f >= float(RawDevelopSnapshot::tableSize - 1))
        return RawDevelopSnapshot::tableSize - 1;
    return int(f);
}

int RawDevelopSettings::curveByte(float v)
{
    // Truncates rather than rounds: 0.5 gives 127, and 255 is reached only from 1.0 up.
    const float f = v * 255.0f;
    if (!(f > 0.0f))
        return 0;
    if (f >= 255.0f)
        return 255;
    return int(f);
}

float RawDevelopSettings::encodeSrgb(float v)
{
    // The linear part also takes negative values, for which the power below would give NaN.
    if (v <= 0.0031308f)
        return 12.92f * v;
    return float(1.055 * std::pow(double(v), 1.0 / 2.4) - 0.055);
}

float RawDevelopSettings::highlightRolloff(float v) const
{
    const float exposure = m_snapshot.exposure;
    // The plain gain doubles per unit of exposure. At exposure -1 it is 0.5 up to v = 0.9, about
    // 0.625 at 0.95 and about 1 at 1.0.
    const float g = std::exp2(exposure);
    if (exposure < 0.0f && v > 0.9f) {
        // A darkening exposure fades back to no change over the top tenth,
        // so that clipped highlights stay white.
        const float u = (v - 0.9f) * 9.999998f;
        return g + u * u * (1.0f - g);
    }
    return g;
}

void RawDevelopSettings::prepare()
{
    RawDevelopSnapshot &s = m_snapshot;
    s.exposure = loaded(exposure);
    s.fillLight = loaded(fillLight);
    s.contrast = loaded(contrast);
    s.crossProcess = loaded(crossProcess);
    s.vibrance = loaded(vibrance);
    s.recovery = loaded(recovery);
    const float blackLevelNow = loaded(blackLevel);
    const float adjust = loaded(temperatureAdjust);
    const float camera = loaded(cameraTemperature);

    // The gains are ratios between the camera's temperature and the target one, so equal
    // temperatures give 1 for each channel.
    float r0, g0, b0;
    kelvinToRgbGains(camera, &r0, &g0, &b0);
    // Maps the slider's -1..1 to 0..1 and holds it there; NaN becomes 0.
    float t = (adjust + 1.0f) * 0.5f;
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    // The camera temperature as a fraction of the 37600 K between 2400 K and 40000 K; 5200 K gives
    // about 0.0745.
    const float q = (camera - 2400.0f) * 2.6595744e-5f;
    // The bias curve through (0.5, q): the middle of the slider keeps the
    // camera's own temperature, the ends reach 2400 K and 40000 K.
    const double td = t;
    // For a 5200 K camera, an adjustment of 0 has t = 0.5 and gives 5200 K again; 0.5 has t = 0.75
    // and gives about 9711 K.
    const double target = td / (1.0 + (1.0 - td) * (1.0 / double(q) - 2.0)) * 37600.0 + 2400.0;
    float r1, g1, b1;
    kelvinToRgbGains(float(target), &r1, &g1, &b1);
    s.redGain = r0 / r1;
    s.greenGain = g0 / g1;
    s.blueGain = b0 / b1;

    // Squaring gives fine control near zero: the default 0.06 becomes 0.00036. The cap shrinks as
    // exposure rises, from 0.95 at exposure 0 to 0.475 at 1.
    s.blackPoint = std::min(0.95f * std::exp2(-s.exposure), 0.1f * blackLevelNow * blackLevelNow);

    for (int i = 0; i < RawDevelopSnapshot::tableSize; ++i)
        s.exposureTable[i] = highlightRolloff(float(i) / float(RawDevelopSnapshot::tableSize));

    // These need the black point and the copied parameters above, and the levels are read here,
    // not in developSample().
    buildToneCurves(s.redCurve, redLevels, 0);
    buildToneCurves(s.greenCurve, greenLevels, 1);
    buildToneCurves(s.blueCurve, blueLevels, 2);
}

void RawDevelopSettings::buildToneCurves(unsigned char *curve, const ToneEQLevels *channelLevels, int channel) const
{
    if (!curve)
        return;
    const RawDevelopSnapshot &s = m_snapshot;
    const float fill = s.fillLight;
    const float cross = s.crossProcess;
    const float contrastNow = s.contrast;

    // A parameter of zero puts the points of its curve on the diagonal. A fill of 1 lifts 0.25 to
    // 0.6 and 0.75 to 0.925.
    const Curve fillCurve = smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f + 0.35f * fill}, {0.75f, 0.75f + 0.175f * fill}, {1.0f, 1.0f}});
    const Curve blackCurve = smoothCurve({{s.blackPoint, 0.0f}, {1.0f, 1.0f}});
    const std::array<Curve, 4> channelBands = bandCurves(channelLevels);
    const std::array<Curve, 4> rgbBands = bandCurves(rgbLevels);
    // Red and green get an S-curve; blue is lifted in the shadows and
    // lowered in the middle, the classic cross-processed cast.
    const Curve crossCurve = channel == 2
        ? smoothCurve({{0.0f, 0.1f * cross}, {0.5f, 0.5f - 0.1f * cross}, {1.0f, 1.0f}})
        : smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f - 0.125f * cross}, {0.75f, 0.75f + 0.125f * cross}, {1.0f, 1.0f}});
    const Curve contrastCurve = smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f - 0.125f * contrastNow}, {0.75f, 0.75f + 0.125f * contrastNow}, {1.0f, 1.0f}});

    // Fill and black point act on linear values; levels, cross process and contrast act on
    // sRGB-encoded ones, so moving the encoding step changes the picture. If no curve alters the
    // value, entry 2048 goes from 0.5 to about 0.735 and is stored as 187.
    for (int i = 0; i < RawDevelopSnapshot::tableSize; ++i) {
        float v = float(i) / float(RawDevelopSnapshot::tableSize);
        v = through(fillCurve, v);
        v = through(blackCurve, v);
        v = encodeSrgb(v);
        for (const Curve &band : channelBands)
            v = through(band, v);
        for (const Curve &band : rgbBands)
            v = through(band, v);
        v = through(crossCurve, v);
        v = through(contrastCurve, v);
        curve[i] = (unsigned char)curveByte(v);
    }
}

unsigned int RawDevelopSettings::developSample(quint16 red, quint16 green, quint16 blue) const
{
    const RawDevelopSnapshot &s = m_snapshot;
    // Dividing by 65536 keeps a full sample of 65535 just below 1 at a gain of 1.
    float r = float(red) * (s.redGain / 65536.0f);
    float g = float(green) * (s.greenGain / 65536.0f);
    float b = float(blue) * (s.blueGain / 65536.0f);
    float y = 0.299f * r + 0.587f * g + 0.114f * b;

    // One gain, looked up by luminance, scales all three channels, which keeps their ratios. The
    // luminance is scaled too, as the vibrance step mixes around it.
    const float e = s.exposureTable[tableIndex(y)];
    r *= e;
    g *= e;
    b *= e;
    y *= e;

    // A positive vibrance pushes the less saturated pixels harder.
    const float saturation = s.vibrance >= 0.0f ? 1.0f - std::max(std::fabs(r - g), std::fabs(r - b)) : 1.0f;
    // With r 0.8, g 0.4 and b 0.3 the saturation factor is 0.5, so a vibrance of 0.4 gives a mix
    // of 1.2. A vibrance of -1 gives 0, which is grey.
    const float mix = saturation * s.vibrance + 1.0f;
    r = y + (r - y) * mix;
    g = y + (g - y) * mix;
    b = y + (b - y) * mix;

    const auto recover = [&s](float c) {
        // The curve 1 - exp(-c) bends bright values below 1: 2.0 becomes about 0.865. Recovery
        // blends towards it, so 0.5 gives about 1.43.
        const float compressed = 1.0f - float(std::exp(-double(c)));
        return c + (compressed - c) * s.recovery;
    };
    r = recover(r);
    g = recover(g);
    b = recover(b);

    // Channels may lie outside 0..1 by now; tableIndex() clamps them before each lookup. The pixel
    // is packed as alpha, red, green, blue from the top byte down.
    return 0xff000000u | unsigned(s.redCurve[tableIndex(r)]) << 16 | unsigned(s.greenCurve[tableIndex(g)]) << 8
        | unsigned(s.blueCurve[tableIndex(b)]);
}
