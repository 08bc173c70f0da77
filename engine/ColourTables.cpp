/*
 * Converts colours between 8-bit QColor and float arrays, and derives white-balance gains from a
 * temperature. Two heap tables speed up the conversions; the file-local pointers own them, and the
 * public const pointers are read-only views set once both are filled. The converters test those
 * views on each call and compute the same values by formula while they are null. Building and
 * freeing take no lock, so neither may overlap a conversion.
 */
#include "ColourTables.h"

#include <cmath>
#include <new>

namespace {

constexpr float kReciprocal255 = 1.0f / 255.0f;

float *s_byteToFloat = nullptr;
unsigned char *s_tenBitToByte = nullptr;

// Shared by the table builder and the table-less fallback so both agree bit
// for bit.
inline float byteToFloat(int i)
{
    return float(i) * kReciprocal255;
}

// int(v + 0.5) clamped to 0..max, without converting an out-of-range or NaN
// float to int.
inline int roundClamped(float v, int max)
{
    const float r = v + 0.5f;
    // Written as a negated comparison so that NaN, which fails every ordering test, also gives 0.
    if (!(r >= 0.0f))
        return 0;
    if (r >= float(max))
        return max;
    return int(r);
}

} // namespace

const float *byteToFloatTable = nullptr;
const unsigned char *tenBitToByteTable = nullptr;

constinit const SimdConstants simdConstants = {
    { 0xffffffffLL, 0 },
    { kReciprocal255, kReciprocal255, kReciprocal255, kReciprocal255 },
    { 255.0f, 255.0f, 255.0f, 255.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f },
    { 0.0f, 0.0f, 0.0f, 0.0f },
};

bool initColourTables()
{
    if (s_byteToFloat && s_tenBitToByte)
        return true;
    freeColourTables();

    s_byteToFloat = new (std::nothrow) float[256];
    s_tenBitToByte = new (std::nothrow) unsigned char[1024];
    // One allocation may succeed while the other fails; freeing both keeps the tables
    // all-or-nothing.
    if (!s_byteToFloat || !s_tenBitToByte) {
        freeColourTables();
        return false;
    }
    for (int i = 0; i < 256; ++i)
        s_byteToFloat[i] = byteToFloat(i);
    for (int i = 0; i < 1024; ++i)
        s_tenBitToByte[i] = tenBitToByte(i);

    // Published only after filling, since a non-null pointer tells the converters that the entries
    // are ready.
    byteToFloatTable = s_byteToFloat;
    tenBitToByteTable = s_tenBitToByte;
    return true;
}

void freeColourTables()
{
    byteToFloatTable = nullptr;
    tenBitToByteTable = nullptr;
    delete[] s_byteToFloat;
    delete[] s_tenBitToByte;
    s_byteToFloat = nullptr;
    s_tenBitToByte = nullptr;
}

void colourToFloat(const QColor &colour, float rgba[4])
{
    const QRgb c = colour.rgba();
    const int r = qRed(c);
    const int g = qGreen(c);
    const int b = qBlue(c);
    if (byteToFloatTable) {
        rgba[0] = byteToFloatTable[r];
        rgba[1] = byteToFloatTable[g];
        rgba[2] = byteToFloatTable[b];
    } else {
        rgba[0] = byteToFloat(r);
        rgba[1] = byteToFloat(g);
        rgba[2] = byteToFloat(b);
    }
    rgba[3] = float(qAlpha(c)) * kReciprocal255;
}

QColor floatToColour(const float rgba[4])
{
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        // Colour channels go through 10 bits: 0.5 gives 511.5, rounds to index 512, then byte 128.
        // The clamp also keeps the index inside the 1024 entries.
        const int k = roundClamped(rgba[i] * 1023.0f, 1023);
        rgb[i] = tenBitToByteTable ? tenBitToByteTable[k] : tenBitToByte(k);
    }
    const int a = roundClamped(rgba[3] * 255.0f, 255);
    return QColor::fromRgba(qRgba(rgb[0], rgb[1], rgb[2], a));
}

void kelvinToRgbGains(float kelvin, float *red, float *green, float *blue)
{
    // The fits below are only defined above 1999.9999 K (the blue power
    // goes complex below it).
    const double k = kelvin >= 2000.0f ? double(kelvin) : 2000.0;
    double r;
    double g;
    double b;
    if (k < 6600.0) {
        r = 1.0;
        g = std::log(k) * 0.5936184405 - 4.277714947;
        b = std::pow(k - 1999.9999, 1.214524) * 0.0000360072;
    } else {
        // Just above the switch the fit can exceed 1: at 6600 K it gives about 1.002, which
        // clampGain cuts to 1.
        r = std::pow(k - 5338.4637424, -0.346620474) * 11.90812233;
        g = std::pow(k - 5629.9686152, -0.187767691) * 3.463865959;
        b = 1.0;
    }
    const auto clampGain = [](double v) {
        const double lo = double(0.0001f);
        // Catches NaN as well as small values; at 2000 K the blue fit is nearly 0 and is raised to
        // 0.0001 here.
        if (!(v >= lo))
            return float(lo);
        return v > 1.0 ? 1.0f : float(v);
    };
    *red = clampGain(r);
    *green = clampGain(g);
    *blue = clampGain(b);
}
