#ifndef DAUBRICK_COLOURTABLES_H
#define DAUBRICK_COLOURTABLES_H

#include <QColor>

#include <emmintrin.h>

// Process-wide conversion tables. They are built once at start-up, before any
// worker thread exists, and only read afterwards, so readers take no lock.
// Both pointers are null before initColourTables() and after freeColourTables().
//
// byteToFloatTable[i]  = i * (1/255 as a float), in single precision; [255] is 1.0.
// tenBitToByteTable[i] = round(i * 255 / 1023), i in 0..1023: the last step of
//                        turning an un-premultiplied float channel back into a byte.
extern const float *byteToFloatTable;
extern const unsigned char *tenBitToByteTable;

// One entry of tenBitToByteTable, for code that may run before the tables
// exist or wants the table at compile time.
constexpr unsigned char tenBitToByte(int i)
{
    const int v = int(i * 0.24926686 + 0.5);
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Builds both tables; a second call while they exist does nothing. Returns
// false when the memory for them could not be had (the pointers stay null).
// Start-up loads the gradient presets right after this call; the engine itself
// knows nothing of gradients.
bool initColourTables();

// Frees both tables and nulls the pointers. Safe to call more than once.
void freeColourTables();

// QColor <-> four floats red, green, blue, alpha in 0..1, as the brush engine
// carries colours. floatToColour clamps out-of-range (and NaN) channels.
// Both give the same results whether or not the tables exist, so a colour
// converted before start-up finishes is not a crash.
void colourToFloat(const QColor &colour, float rgba[4]);
QColor floatToColour(const float rgba[4]);

// White-balance gains of a colour temperature in kelvin, each in
// 0.0001..1. Temperatures below 2000 K (and NaN) are taken as 2000 K, where the
// fitted curves stop being defined.
void kelvinToRgbGains(float kelvin, float *red, float *green, float *blue);

// Constant vectors the vectorised pixel loops load instead of building them
// per pixel. Lane 0 is the lowest lane (the first float in memory). A pixel is
// worked on as the lanes alpha, blue, green, red (lane 0 is alpha), scaled to
// 0..1.
struct SimdConstants
{
    __m128i firstLaneMask; // all bits set in lane 0 only: picks out alpha
    __m128 reciprocal255;  // 1/255 as a float
    __m128 v255;
    __m128 one;
    __m128 zero;
};

// Constant-initialised, so every lane is set before main() runs.
extern const SimdConstants simdConstants;

// 0xAARRGGBB -> lanes (alpha, blue, green, red) / 255.
inline __m128 pixelToVector(unsigned int pixel)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(pixel));         // bytes b g r a
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero); // lanes b g r a
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 1, 0, 3));  // lanes a b g r
    return _mm_mul_ps(_mm_cvtepi32_ps(v), simdConstants.reciprocal255);
}

// Lanes (alpha, blue, green, red) in 0..1 -> 0xAARRGGBB: scaled by 255,
// clamped to 0..255 and rounded to nearest (ties to even).
inline unsigned int vectorToPixel(__m128 v)
{
    v = _mm_mul_ps(v, simdConstants.v255);
    v = _mm_min_ps(_mm_max_ps(v, simdConstants.zero), simdConstants.v255);
    __m128i i = _mm_cvtps_epi32(v);                     // lanes a b g r
    i = _mm_shuffle_epi32(i, _MM_SHUFFLE(0, 3, 2, 1));  // lanes b g r a
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return unsigned(_mm_cvtsi128_si32(i));
}

#endif
