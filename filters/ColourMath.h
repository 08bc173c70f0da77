#ifndef DAUBRICK_COLOURMATH_H
#define DAUBRICK_COLOURMATH_H

#include "Spline1D.h"

#include <QColor>
#include <QList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

// The arithmetic that colour kernels share: the integer luma/chroma split,
// the chroma gain of the saturation controls, float-to-byte conversions and
// the tables that come from the colour type's HSL model.

inline int lumaOf(int r, int g, int b)
{
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

inline int lumaOf(unsigned int pixel)
{
    return lumaOf(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
}

// Luma 0..255 and the two chroma differences (arithmetic shifts).
struct LumaChroma
{
    int y;
    int cb;
    int cr;
};

inline LumaChroma lumaChroma(int r, int g, int b)
{
    return LumaChroma{lumaOf(r, g, b), (512 * b - 172 * r - 340 * g) >> 8, (512 * r - 429 * g - 83 * b) >> 8};
}

// Back from luma and chroma to 0xAARRGGBB with the given alpha bits, each
// colour channel clamped.
inline unsigned int fromLumaChroma(unsigned int alphaBits, int y, int cb, int cr)
{
    const int r = std::clamp(y + ((358 * cr) >> 10), 0, 255);
    const int g = std::clamp(y - ((182 * cr + 88 * cb) >> 10), 0, 255);
    const int b = std::clamp(y + ((453 * cb) >> 10), 0, 255);
    return (alphaBits & 0xff000000u) | unsigned(r << 16) | unsigned(g << 8) | unsigned(b);
}

// The terms colour distances are measured in: luma on a 0..1020 scale, the
// two chroma differences and alpha.
struct ColourTerms
{
    int y4;
    int cb;
    int cr;
    int a;
};

inline ColourTerms colourTerms(unsigned int p)
{
    const int r = int((p >> 16) & 0xff);
    const int g = int((p >> 8) & 0xff);
    const int b = int(p & 0xff);
    return ColourTerms{(77 * r + 150 * g + 29 * b + 128) >> 6, (512 * b - 172 * r - 340 * g) >> 8,
                       (512 * r - 429 * g - 83 * b) >> 8, int(p >> 24)};
}

// 0 for equal terms; luma and chroma weigh less than alpha.
inline int colourDistance(const ColourTerms &t, const ColourTerms &p)
{
    const int dy = t.y4 - p.y4;
    const int dcb = t.cb - p.cb;
    const int dcr = t.cr - p.cr;
    const int da = t.a - p.a;
    return (6 * da * da + ((2 * dy * dy + 4 * (dcb * dcb + dcr * dcr)) >> 2)) >> 4;
}

// Beyond this the 16.16 chroma products would leave int; the dialogs offer
// -1..1.
inline float usableSaturation(float s)
{
    if (!(s == s))
        return 0.0f;
    return std::clamp(s, -8.0f, 8.0f);
}

// The 16.16 chroma factor of a saturation change: below 0 a plain
// desaturation (-1 grey); above 0 weighted, when limited, by how far the
// pixel already is from grey, so that saturated colours gain less.
inline int chromaGain(int r, int g, int b, float saturation, bool limited = true)
{
    const float s = usableSaturation(saturation);
    if (s < 0.0f)
        return int((s + 1.0f) * 65536.0f);
    const int weight = limited ? (256 - std::max(std::abs(r - g), std::abs(r - b))) * 512 : 3 * 65536;
    return int(float(weight) * s + 65536.0f);
}

// Truncates to a byte; NaN and values below 1 give 0, 255 and above 255.
inline int truncToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return int(v);
}

// Rounds to the nearest byte, ties to even; NaN gives 0.
inline int roundToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return int(std::nearbyint(v));
}

// The 8-bit value the colour type reports for a component given as a float
// in 0..1: stored rounded to 16 bits, read back as the high byte.
inline int unitToColourByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return int(v * 65535.0f + 0.5f) >> 8;
}

// The float the colour type reports for an 8-bit component.
inline float byteToColourUnit(int v)
{
    return float(v * 257) / 65535.0f;
}

// Red, green and blue over 255 of the HSL colours of one hue and saturation
// at the lightness levels j / 255 (j x 0.003921569).
using HslTable = std::array<std::array<float, 3>, 256>;

inline HslTable hslTable(float hue, float saturation)
{
    // The colour type refuses components outside 0..1.
    const float h = hue == hue ? hue - std::floor(hue) : 0.0f;
    const float s = saturation == saturation ? std::clamp(saturation, 0.0f, 1.0f) : 0.0f;
    HslTable table;
    for (int j = 0; j < 256; ++j) {
        const QColor c = QColor::fromHslF(std::clamp(h, 0.0f, 1.0f), s, std::min(float(j) * 0.003921569f, 1.0f), 1.0f);
        table[j] = {float(c.red()) / 255.0f, float(c.green()) / 255.0f, float(c.blue()) / 255.0f};
    }
    return table;
}

// A tone curve of smooth points through (x, y) pairs.
inline QList<Spline1DPoint> smoothCurve(std::initializer_list<std::pair<float, float>> xy)
{
    QList<Spline1DPoint> points;
    for (const auto &[x, y] : xy)
        points.append(Spline1DPoint{y, x, true});
    return points;
}

// NaN would compare unequal forever and travel into every table.
inline float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

#endif
