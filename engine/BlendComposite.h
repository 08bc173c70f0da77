#ifndef DAUBRICK_BLENDCOMPOSITE_H
#define DAUBRICK_BLENDCOMPOSITE_H

// How a layer blend mode composites: the straight-alpha formula shared by all
// twenty modes, one pixel at a time and, for modes with a vectorised colour
// function, four at a time with SSE2 giving the same integers. A mode is a
// "mix": static int channel(int L, int U) for a separable mode or static
// quint32 pixel(quint32 lower, quint32 upper) for a whole-pixel one, and
// optionally static __m128i vector(__m128i L, __m128i U), channel() or pixel()
// on two pixels in eight 16-bit lanes holding 0..255 (the alpha lanes' results
// are not used). Included only by the layer mode sources.

#include "BlendRegion.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace blendcomposite {

// Named as in the formulas that use it.
constexpr const std::array<quint32, 256> &t = reciprocalTable;

constexpr int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// B for the three colour channels, packed like a pixel without alpha.
template <class Mix>
inline quint32 mixColours(quint32 lower, quint32 upper)
{
    if constexpr (requires { Mix::pixel(lower, upper); }) {
        return Mix::pixel(lower, upper);
    } else {
        quint32 b = 0;
        for (int shift = 0; shift < 24; shift += 8)
            b |= quint32(Mix::channel(int((lower >> shift) & 0xff), int((upper >> shift) & 0xff))) << shift;
        return b;
    }
}

// The result for effective alpha e >= 1. The upper pixel covers e, the lower
// one its alpha; their overlap takes the mode's colour, the rest keeps each
// pixel's own, and the sum is divided by the result alpha.
template <class Mix>
inline quint32 compositePixel(quint32 lower, quint32 upper, quint32 e)
{
    const quint32 al = lower >> 24;
    const quint32 add = ((65790 - 258 * al) * e) >> 16; // 65790 = 255 * 258
    const quint32 both = (e * 258 * al) >> 16;
    const quint32 low = al - both;
    const quint32 aout = al + add;
    const quint32 reciprocal = t[aout];
    const quint32 mixed = mixColours<Mix>(lower, upper);
    quint32 result = aout << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const quint32 l = (lower >> shift) & 0xff;
        const quint32 u = (upper >> shift) & 0xff;
        const quint32 b = (mixed >> shift) & 0xff;
        result |= (((low * l + add * u + both * b) * reciprocal) >> 16) << shift;
    }
    return result;
}

#ifdef __SSE2__

inline __m128i select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128i clampBytes16(__m128i v)
{
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}
// (a * b + round) >> Shift for products below 65536.
template <int Shift>
inline __m128i scaledProduct16(__m128i a, __m128i b, short round)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(round)), Shift);
}
inline __m128i inverted16(__m128i v)
{
    return _mm_sub_epi16(_mm_set1_epi16(255), v);
}

template <class Mix>
concept VectorMix = requires(__m128i v) { Mix::vector(v, v); };

// A mix whose colour is the upper pixel's own (Normal) needs one product
// less, and a fully covering upper pixel simply replaces the lower one.
template <class Mix>
concept UpperColourMix = requires { requires Mix::isUpperColour; };

// Movemask bits of the alpha bytes and of the blue bytes (the value of a
// grey mask) of four pixels.
constexpr int alphaBits = 0x8888;
constexpr int blueBits = 0x1111;
inline bool allBytesEqual(__m128i pixels, __m128i value, int bits)
{
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, value)) & bits) == bits;
}

// The alpha (lane 3) or blue (lane 0) of each of two pixels in 16-bit lanes,
// repeated over that pixel's four lanes.
inline __m128i eachAlpha(__m128i v)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
}
inline __m128i eachBlue(__m128i v)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x00), 0x00);
}

// Two pixels over opaque lower ones, in 16-bit lanes: nothing is added, the
// overlap is e itself ((e * 65790) >> 16 = e for e <= 255), the result alpha
// is 255 and t[255] = 258, so C = (((255 - e) L + e B) * 258) >> 16; e = 0
// gives L. The sum is taken as 255 L + e (B - L) with one product: it lies in
// 0..65025, so the wrapping 16-bit arithmetic gives it exactly.
// opacity8 is o << 8 (below 65536 when o < 256), so that the high half of
// the product is (A * o) >> 8.
template <class Mix, bool Masked, bool Full>
inline __m128i opaqueHalf(__m128i l, __m128i u, __m128i m, __m128i opacity8)
{
    const __m128i k258 = _mm_set1_epi16(258);
    __m128i e = eachAlpha(u);
    if constexpr (!Full)
        e = _mm_mulhi_epu16(e, opacity8);
    if constexpr (Masked)
        e = _mm_mulhi_epu16(_mm_mullo_epi16(eachBlue(m), e), k258);
    __m128i b = u;
    if constexpr (!UpperColourMix<Mix>)
        b = Mix::vector(l, u);
    const __m128i sum = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(l, 8), l), _mm_mullo_epi16(e, _mm_sub_epi16(b, l)));
    return _mm_mulhi_epu16(sum, k258);
}

// Per-pixel values in the 32-bit lanes of v (each below 65536) repeated over
// the four 16-bit channel lanes of pixels 0 and 1 (lo) and 2 and 3 (hi).
struct Spread
{
    __m128i lo;
    __m128i hi;
};
inline Spread spread(__m128i v)
{
    const __m128i twice = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    return {_mm_unpacklo_epi32(twice, twice), _mm_unpackhi_epi32(twice, twice)};
}

// Two pixels of the general case. Every product and the sum s stay below
// 65536 (s <= 255 * aout); the reciprocal is split as 65536 * carry + tLow,
// so (s * t) >> 16 = mulhi(s, tLow) + (carry ? s : 0).
template <class Mix>
inline __m128i generalHalf(__m128i l, __m128i u, __m128i low, __m128i add, __m128i both,
                           __m128i tLow, __m128i carry)
{
    __m128i s;
    if constexpr (UpperColourMix<Mix>) {
        s = _mm_add_epi16(_mm_mullo_epi16(low, l), _mm_mullo_epi16(_mm_add_epi16(add, both), u));
    } else {
        s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(low, l), _mm_mullo_epi16(add, u)),
                          _mm_mullo_epi16(both, Mix::vector(l, u)));
    }
    return _mm_add_epi16(_mm_mulhi_epu16(s, tLow), _mm_and_si128(s, carry));
}

// Four pixels over lower pixels of any alpha, per-pixel values in 32-bit
// lanes (all below 65536, so 16-bit multiplications serve). Kept out of line
// so that the opaque path's loop keeps its registers.
template <class Mix, bool Masked>
Q_NEVER_INLINE __m128i generalGroup(__m128i lp, __m128i up, __m128i mp, int o)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i byteMax = _mm_set1_epi32(255);
    const __m128i k258 = _mm_set1_epi32(258);
    __m128i e = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(up, 24), _mm_set1_epi32(o)), 8);
    if constexpr (Masked)
        e = _mm_mulhi_epu16(_mm_mullo_epi16(_mm_and_si128(mp, byteMax), e), k258);
    const __m128i al = _mm_srli_epi32(lp, 24);
    const __m128i add = _mm_mulhi_epu16(_mm_mullo_epi16(_mm_sub_epi32(byteMax, al), e), k258);
    const __m128i both = _mm_mulhi_epu16(_mm_mullo_epi16(al, e), k258);
    const __m128i low = _mm_sub_epi32(al, both);
    const __m128i aout = _mm_add_epi32(al, add);
    // The reciprocal entry computed in place of a gather: the division is
    // correctly rounded, and 65536 / a (a <= 255) is either whole or at least
    // 1/255 below the next integer, far more than half a unit in the last
    // place, so truncation gives the integer quotient.
    const __m128 quotient = _mm_div_ps(_mm_set1_ps(65536.0f), _mm_max_ps(_mm_cvtepi32_ps(aout), _mm_set1_ps(1.0f)));
    const __m128i reciprocal = _mm_add_epi32(_mm_cvttps_epi32(quotient), one);
    const Spread tLow = spread(_mm_and_si128(reciprocal, _mm_set1_epi32(0xffff)));
    const Spread carry = spread(_mm_cmpeq_epi32(aout, one));
    const Spread lowS = spread(low);
    const Spread addS = spread(add);
    const Spread bothS = spread(both);
    const __m128i first = generalHalf<Mix>(_mm_unpacklo_epi8(lp, zero), _mm_unpacklo_epi8(up, zero),
                                           lowS.lo, addS.lo, bothS.lo, tLow.lo, carry.lo);
    const __m128i second = generalHalf<Mix>(_mm_unpackhi_epi8(lp, zero), _mm_unpackhi_epi8(up, zero),
                                            lowS.hi, addS.hi, bothS.hi, tLow.hi, carry.hi);
    const __m128i result = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(first, second), _mm_set1_epi32(0x00ffffff)),
                                        _mm_slli_epi32(aout, 24));
    return select(_mm_cmpeq_epi32(e, zero), lp, result);
}

// Four pixels by the opaque-lower shortcut or the general formula.
template <class Mix, bool Masked, bool Full>
inline __m128i compositeGroup(__m128i lp, __m128i up, __m128i mp, int o, bool lowerOpaque)
{
    if (!lowerOpaque)
        return generalGroup<Mix, Masked>(lp, up, mp, o);
    const __m128i zero = _mm_setzero_si128();
    const __m128i opacity8 = _mm_set1_epi16(short(Full ? 0 : o << 8));
    const __m128i first = opaqueHalf<Mix, Masked, Full>(_mm_unpacklo_epi8(lp, zero), _mm_unpacklo_epi8(up, zero),
                                                        _mm_unpacklo_epi8(mp, zero), opacity8);
    const __m128i second = opaqueHalf<Mix, Masked, Full>(_mm_unpackhi_epi8(lp, zero), _mm_unpackhi_epi8(up, zero),
                                                         _mm_unpackhi_epi8(mp, zero), opacity8);
    return _mm_or_si128(_mm_packus_epi16(first, second), _mm_set1_epi32(int(0xff000000u)));
}

inline __m128i loadPixels(const quint32 *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void storePixels(quint32 *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
// Sixteen pixels; d may be s itself (dst is the upper surface).
inline void copyBlock(quint32 *d, const quint32 *s)
{
    for (int k = 0; k < 16; k += 4)
        storePixels(d + k, loadPixels(s + k));
}

// compositePixel over a contiguous run, four pixels at a time; the tail goes
// through blendOne. Full means opacity 1.
//
// Layers and masks are mostly empty or solid, so blocks of sixteen pixels are
// first tested as a whole: where nothing shows they keep the lower pixels,
// and in Normal at full strength fully covering upper pixels replace them.
template <class Mix, bool Masked, bool Full>
void compositeSpan(quint32 *d, const quint32 *l, const quint32 *u, const quint32 *m, qsizetype count, int o)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const bool inPlace = d == l;

    // Sixteen pixels in four registers, and the or and the and of them.
    struct Block
    {
        __m128i p[4];
        __m128i any() const { return _mm_or_si128(_mm_or_si128(p[0], p[1]), _mm_or_si128(p[2], p[3])); }
        __m128i all() const { return _mm_and_si128(_mm_and_si128(p[0], p[1]), _mm_and_si128(p[2], p[3])); }
    };
    const auto loadBlock = [](const quint32 *p) {
        return Block{{loadPixels(p), loadPixels(p + 4), loadPixels(p + 8), loadPixels(p + 12)}};
    };
    // Bits set where the tested bytes of a block are all 0 or all 255: none
    // at all (a mixed block, the usual case in a layer's interior) means that
    // it can be neither skipped nor copied, whatever the other operand.
    const auto extremes = [&](const Block &b) {
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b.any(), zero), _mm_cmpeq_epi8(b.all(), ones)));
    };

    qsizetype i = 0;
    for (; i + 16 <= count; i += 16) {
        // Blocks that skip or replace the lower pixels leave gaps in its
        // stream that the hardware prefetcher does not bridge; without this
        // hint a layer of solid and empty areas composites at well under half
        // the speed. 64 pixels ahead measured best.
        if (i + 64 < count)
            _mm_prefetch(reinterpret_cast<const char *>(l + i + 64), _MM_HINT_T0);
        const Block ub = loadBlock(u + i);
        Block mb{};
        if constexpr (Masked)
            mb = loadBlock(m + i);
        int mixed = (extremes(ub) & alphaBits) == 0;
        if constexpr (Masked)
            mixed = mixed & ((extremes(mb) & blueBits) == 0);
        if (!mixed) {
            bool untouched = allBytesEqual(ub.any(), zero, alphaBits);
            if constexpr (Masked)
                untouched = untouched || allBytesEqual(mb.any(), zero, blueBits);
            if (untouched) {
                if (!inPlace)
                    copyBlock(d + i, l + i);
                continue;
            }
            if constexpr (Full && UpperColourMix<Mix>) {
                bool solid = allBytesEqual(ub.all(), ones, alphaBits);
                if constexpr (Masked)
                    solid = solid && allBytesEqual(mb.all(), ones, blueBits);
                if (solid) {
                    for (int k = 0; k < 4; ++k)
                        storePixels(d + i + 4 * k, ub.p[k]);
                    continue;
                }
            }
        }
        const Block lb = loadBlock(l + i);
        const bool lowerOpaque = allBytesEqual(lb.all(), ones, alphaBits);
        for (int k = 0; k < 4; ++k) {
            const bool opaque = lowerOpaque || allBytesEqual(lb.p[k], ones, alphaBits);
            storePixels(d + i + 4 * k, compositeGroup<Mix, Masked, Full>(lb.p[k], ub.p[k], mb.p[k], o, opaque));
        }
    }
    for (; i + 4 <= count; i += 4) {
        const __m128i lp = loadPixels(l + i);
        const __m128i mp = Masked ? loadPixels(m + i) : zero;
        storePixels(d + i, compositeGroup<Mix, Masked, Full>(lp, loadPixels(u + i), mp, o,
                                                             allBytesEqual(lp, ones, alphaBits)));
    }
    for (; i < count; ++i)
        d[i] = blendregion::blendOne<Masked>(compositePixel<Mix>, l[i], u[i], Masked ? m[i] : 0u, o);
}

#if defined(__x86_64__) || defined(__i386__)
#define DAUBRICK_BLEND_WIDE 1
#include <immintrin.h>

// Whether spans of modes with a wide path take eight or sixteen pixels at a
// time (AVX2 present and not turned off by setBlendWideVectors).
bool blendWideVectors();

#define DAUBRICK_AVX2 __attribute__((target("avx2")))
// The small helpers are always inlined: a call would pass its registers
// through memory.
#define DAUBRICK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

DAUBRICK_AVX2_INLINE __m128i lowHalf(__m256i v)
{
    return _mm256_castsi256_si128(v);
}
DAUBRICK_AVX2_INLINE __m128i highHalf(__m256i v)
{
    return _mm256_extracti128_si256(v, 1);
}
DAUBRICK_AVX2_INLINE __m128i orHalves(__m256i v)
{
    return _mm_or_si128(lowHalf(v), highHalf(v));
}
DAUBRICK_AVX2_INLINE __m128i andHalves(__m256i v)
{
    return _mm_and_si128(lowHalf(v), highHalf(v));
}

// opaqueHalf on four pixels in sixteen 16-bit lanes: each 128-bit half holds
// two pixels exactly as there, so the lanes give the same integers.
template <bool Masked, bool Full>
DAUBRICK_AVX2_INLINE __m256i opaqueQuarterWide(__m256i l, __m256i u, __m256i m, __m256i opacity8)
{
    const __m256i k258 = _mm256_set1_epi16(258);
    __m256i e = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(u, 0xff), 0xff);
    if constexpr (!Full)
        e = _mm256_mulhi_epu16(e, opacity8);
    if constexpr (Masked) {
        const __m256i blue = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(m, 0x00), 0x00);
        e = _mm256_mulhi_epu16(_mm256_mullo_epi16(blue, e), k258);
    }
    const __m256i sum = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(l, 8), l),
                                         _mm256_mullo_epi16(e, _mm256_sub_epi16(u, l)));
    return _mm256_mulhi_epu16(sum, k258);
}

// Eight pixels of a mix with the upper colour: by the opaque shortcut when
// all lower pixels are opaque, else four at a time as compositeGroup does.
// Unpacking and packing work within each 128-bit half, which keeps the
// pixels in order.
template <class Mix, bool Masked, bool Full>
DAUBRICK_AVX2_INLINE __m256i compositeGroupWide(__m256i lp, __m256i up, __m256i mp, int o)
{
    const __m256i ones = _mm256_set1_epi32(-1);
    if ((_mm256_movemask_epi8(_mm256_cmpeq_epi8(lp, ones)) & int(0x88888888u)) != int(0x88888888u)) {
        const __m128i first = compositeGroup<Mix, Masked, Full>(
            lowHalf(lp), lowHalf(up), lowHalf(mp), o, allBytesEqual(lowHalf(lp), _mm_set1_epi32(-1), alphaBits));
        const __m128i second = compositeGroup<Mix, Masked, Full>(
            highHalf(lp), highHalf(up), highHalf(mp), o, allBytesEqual(highHalf(lp), _mm_set1_epi32(-1), alphaBits));
        return _mm256_setr_m128i(first, second);
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opacity8 = _mm256_set1_epi16(short(Full ? 0 : o << 8));
    const __m256i first = opaqueQuarterWide<Masked, Full>(
        _mm256_unpacklo_epi8(lp, zero), _mm256_unpacklo_epi8(up, zero), _mm256_unpacklo_epi8(mp, zero), opacity8);
    const __m256i second = opaqueQuarterWide<Masked, Full>(
        _mm256_unpackhi_epi8(lp, zero), _mm256_unpackhi_epi8(up, zero), _mm256_unpackhi_epi8(mp, zero), opacity8);
    return _mm256_or_si256(_mm256_packus_epi16(first, second), _mm256_set1_epi32(int(0xff000000u)));
}

DAUBRICK_AVX2_INLINE __m256i loadPixelsWide(const quint32 *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
DAUBRICK_AVX2_INLINE void storePixelsWide(quint32 *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// compositeSpan for a mix with the upper colour, eight pixels a register:
// the same block tests on sixteen pixels, the same integers.
template <class Mix, bool Masked, bool Full>
DAUBRICK_AVX2 void compositeSpanWide(quint32 *d, const quint32 *l, const quint32 *u, const quint32 *m,
                                     qsizetype count, int o)
{
    const __m256i zero = _mm256_setzero_si256();
    const bool inPlace = d == l;
    qsizetype i = 0;
    for (; i + 16 <= count; i += 16) {
        if (i + 64 < count)
            _mm_prefetch(reinterpret_cast<const char *>(l + i + 64), _MM_HINT_T0);
        const __m256i u0 = loadPixelsWide(u + i);
        const __m256i u1 = loadPixelsWide(u + i + 8);
        __m256i m0 = zero;
        __m256i m1 = zero;
        if constexpr (Masked) {
            m0 = loadPixelsWide(m + i);
            m1 = loadPixelsWide(m + i + 8);
        }
        const __m256i uAny = _mm256_or_si256(u0, u1);
        const __m256i uAll = _mm256_and_si256(u0, u1);
        // The block's or and and, as compositeSpan tests them.
        const __m128i uAny128 = orHalves(uAny);
        const __m128i uAll128 = andHalves(uAll);
        const auto extremes = [](__m128i any, __m128i all) {
            return _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(any, _mm_setzero_si128()), _mm_cmpeq_epi8(all, _mm_set1_epi32(-1))));
        };
        int mixed = (extremes(uAny128, uAll128) & alphaBits) == 0;
        __m128i mAny = _mm_setzero_si128();
        __m128i mAll = _mm_setzero_si128();
        if constexpr (Masked) {
            mAny = orHalves(_mm256_or_si256(m0, m1));
            mAll = andHalves(_mm256_and_si256(m0, m1));
            mixed = mixed & ((extremes(mAny, mAll) & blueBits) == 0);
        }
        if (!mixed) {
            bool untouched = allBytesEqual(uAny128, _mm_setzero_si128(), alphaBits);
            if constexpr (Masked)
                untouched = untouched || allBytesEqual(mAny, _mm_setzero_si128(), blueBits);
            if (untouched) {
                if (!inPlace) {
                    storePixelsWide(d + i, loadPixelsWide(l + i));
                    storePixelsWide(d + i + 8, loadPixelsWide(l + i + 8));
                }
                continue;
            }
            if constexpr (Full) {
                bool solid = allBytesEqual(uAll128, _mm_set1_epi32(-1), alphaBits);
                if constexpr (Masked)
                    solid = solid && allBytesEqual(mAll, _mm_set1_epi32(-1), blueBits);
                if (solid) {
                    storePixelsWide(d + i, u0);
                    storePixelsWide(d + i + 8, u1);
                    continue;
                }
            }
        }
        const __m256i l0 = loadPixelsWide(l + i);
        const __m256i l1 = loadPixelsWide(l + i + 8);
        storePixelsWide(d + i, compositeGroupWide<Mix, Masked, Full>(l0, u0, m0, o));
        storePixelsWide(d + i + 8, compositeGroupWide<Mix, Masked, Full>(l1, u1, m1, o));
    }
    for (; i + 8 <= count; i += 8) {
        const __m256i mp = Masked ? loadPixelsWide(m + i) : zero;
        storePixelsWide(d + i, compositeGroupWide<Mix, Masked, Full>(loadPixelsWide(l + i), loadPixelsWide(u + i),
                                                                     mp, o));
    }
    for (; i + 4 <= count; i += 4) {
        const __m128i lp = loadPixels(l + i);
        const __m128i mp = Masked ? loadPixels(m + i) : _mm_setzero_si128();
        storePixels(d + i, compositeGroup<Mix, Masked, Full>(lp, loadPixels(u + i), mp, o,
                                                             allBytesEqual(lp, _mm_set1_epi32(-1), alphaBits)));
    }
    for (; i < count; ++i)
        d[i] = blendregion::blendOne<Masked>(compositePixel<Mix>, l[i], u[i], Masked ? m[i] : 0u, o);
}
#endif

// Whole-pixel mixes may work on eight pixels at a time in planar form
// instead: static Planes planar(const Planes &lower, const Planes &upper)
// gives the mode's colour of eight pixel pairs in its b, g and r planes.
// Each channel of the eight pixels is one register of 16-bit lanes, so that
// a value per pixel (a luma, a reciprocal) is computed once per lane rather
// than once per channel, and the composite below works in the same layout.
struct Planes
{
    __m128i b;
    __m128i g;
    __m128i r;
    __m128i a;
};

template <class Mix>
concept PlanarMix = requires(const Planes &p) { Mix::planar(p, p); };

// Eight pixels (four in each of p0 and p1) transposed into planes, in order:
// three rounds of byte interleaving sort the bytes by channel.
inline Planes toPlanes(__m128i p0, __m128i p1)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i t0 = _mm_unpacklo_epi8(p0, p1);
    const __m128i t1 = _mm_unpackhi_epi8(p0, p1);
    const __m128i t2 = _mm_unpacklo_epi8(t0, t1);
    const __m128i t3 = _mm_unpackhi_epi8(t0, t1);
    const __m128i bg = _mm_unpacklo_epi8(t2, t3);
    const __m128i ra = _mm_unpackhi_epi8(t2, t3);
    return {_mm_unpacklo_epi8(bg, zero), _mm_unpackhi_epi8(bg, zero), _mm_unpacklo_epi8(ra, zero),
            _mm_unpackhi_epi8(ra, zero)};
}
// The blue bytes (a grey mask's value) of eight pixels in 16-bit lanes.
inline __m128i bluePlane(__m128i p0, __m128i p1)
{
    const __m128i byteMask = _mm_set1_epi32(255);
    return _mm_packs_epi32(_mm_and_si128(p0, byteMask), _mm_and_si128(p1, byteMask));
}
// Planes of bytes back into eight pixels: first four, last four.
struct Pixels8
{
    __m128i first;
    __m128i second;
};
inline Pixels8 fromPlanes(__m128i b, __m128i g, __m128i r, __m128i a)
{
    const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    const __m128i ra = _mm_or_si128(r, _mm_slli_epi16(a, 8));
    return {_mm_unpacklo_epi16(bg, ra), _mm_unpackhi_epi16(bg, ra)};
}

// t[v] for eight values 0..255 in 16-bit lanes, for timesReciprocal. The
// entries are computed rather than gathered: 65536 / v in single precision is
// correctly rounded, and for v <= 255 the quotient is whole or at least 1/255
// below the next integer, far more than its rounding error, so truncation
// gives the integer quotient q. For v >= 2, q - 32768 packs without
// saturation and 32769 more wraps to t[v] = q + 1. For v <= 1 the pack
// saturates and the sum wraps to 0, right for t[0]; t[1] = 65537 is marked
// by carry and stored as 65535 (see timesReciprocal).
struct Reciprocal16
{
    __m128i low;
    __m128i carry;
};
inline Reciprocal16 reciprocal16(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    const auto offsetQuotients = [](__m128i v32) {
        const __m128 divisor = _mm_max_ps(_mm_cvtepi32_ps(v32), _mm_set1_ps(1.0f));
        return _mm_sub_epi32(_mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(65536.0f), divisor)), _mm_set1_epi32(32768));
    };
    const __m128i packed =
        _mm_packs_epi32(offsetQuotients(_mm_unpacklo_epi16(v, zero)), offsetQuotients(_mm_unpackhi_epi16(v, zero)));
    const __m128i carry = _mm_cmpeq_epi16(v, _mm_set1_epi16(1));
    return {_mm_or_si128(_mm_add_epi16(packed, _mm_set1_epi16(short(32769))), carry), carry};
}
// (x * t[v]) >> 16 for x below 65535: mulhi(x, t[v]) where t[v] < 65536.
// (x * 65537) >> 16 is x, and so is ((x + 1) * 65535) >> 16 (x + 1 less
// one for every whole 65536 in x + 1, of which there are none), which saves
// a separate addition where v = 1.
inline __m128i timesReciprocal(__m128i x, const Reciprocal16 &k)
{
    return _mm_mulhi_epu16(_mm_sub_epi16(x, k.carry), k.low);
}

// compositePixel over a contiguous run, eight pixels at a time in planes;
// the tail goes through blendOne. Full means opacity 1. Lower pixels that
// are all opaque take the shortcut of opaqueHalf, any others the general
// formula of generalGroup, lanes with e = 0 keeping the lower pixel.
template <class Mix, bool Masked, bool Full>
void compositePlanarSpan(quint32 *d, const quint32 *l, const quint32 *u, const quint32 *m, qsizetype count, int o)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i byteMax = _mm_set1_epi16(255);
    const __m128i k258 = _mm_set1_epi16(258);
    const __m128i opacity8 = _mm_set1_epi16(short(Full ? 0 : o << 8));
    const bool inPlace = d == l;
    qsizetype i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i l0 = loadPixels(l + i);
        const __m128i l1 = loadPixels(l + i + 4);
        const Planes up = toPlanes(loadPixels(u + i), loadPixels(u + i + 4));
        __m128i e = up.a;
        if constexpr (!Full)
            e = _mm_mulhi_epu16(e, opacity8);
        if constexpr (Masked)
            e = _mm_mulhi_epu16(_mm_mullo_epi16(bluePlane(loadPixels(m + i), loadPixels(m + i + 4)), e), k258);
        const __m128i untouched = _mm_cmpeq_epi16(e, zero);
        if (_mm_movemask_epi8(untouched) == 0xffff) {
            if (!inPlace) {
                storePixels(d + i, l0);
                storePixels(d + i + 4, l1);
            }
            continue;
        }
        const Planes lp = toPlanes(l0, l1);
        const Planes mixed = Mix::planar(lp, up);
        Pixels8 out;
        if (allBytesEqual(_mm_and_si128(l0, l1), ones, alphaBits)) {
            // C = (255 L + e (B - L)) * 258 >> 16, as in opaqueHalf.
            const auto channel = [&](__m128i lc, __m128i bc) {
                const __m128i sum = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(lc, 8), lc),
                                                  _mm_mullo_epi16(e, _mm_sub_epi16(bc, lc)));
                return _mm_mulhi_epu16(sum, k258);
            };
            out = fromPlanes(channel(lp.b, mixed.b), channel(lp.g, mixed.g), channel(lp.r, mixed.r), byteMax);
        } else {
            const __m128i al = lp.a;
            const __m128i add = _mm_mulhi_epu16(_mm_mullo_epi16(_mm_sub_epi16(byteMax, al), e), k258);
            const __m128i both = _mm_mulhi_epu16(_mm_mullo_epi16(al, e), k258);
            const __m128i low = _mm_sub_epi16(al, both);
            const __m128i aout = _mm_add_epi16(al, add);
            const Reciprocal16 reciprocal = reciprocal16(aout);
            const auto channel = [&](__m128i lc, __m128i uc, __m128i bc) {
                const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(low, lc), _mm_mullo_epi16(add, uc)),
                                                _mm_mullo_epi16(both, bc));
                return timesReciprocal(s, reciprocal);
            };
            out = fromPlanes(channel(lp.b, up.b, mixed.b), channel(lp.g, up.g, mixed.g),
                             channel(lp.r, up.r, mixed.r), aout);
            out.first = select(_mm_unpacklo_epi16(untouched, untouched), l0, out.first);
            out.second = select(_mm_unpackhi_epi16(untouched, untouched), l1, out.second);
        }
        storePixels(d + i, out.first);
        storePixels(d + i + 4, out.second);
    }
    for (; i < count; ++i)
        d[i] = blendregion::blendOne<Masked>(compositePixel<Mix>, l[i], u[i], Masked ? m[i] : 0u, o);
}

#ifdef DAUBRICK_BLEND_WIDE

// reciprocal16 and timesReciprocal on sixteen lanes: each 128-bit half is
// unpacked and packed within itself, so the lanes give the same integers.
// v = 0 is left to divide: the infinite quotient converts to the integer
// indefinite value, -2^31, which less 32768 wraps to a large positive value
// that packs to 32767 just as 65536 - 32768 does.
struct Reciprocal16Wide
{
    __m256i low;
    __m256i carry;
};
DAUBRICK_AVX2_INLINE __m256i offsetQuotientsWide(__m256i v32)
{
    return _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65536.0f), _mm256_cvtepi32_ps(v32))),
                            _mm256_set1_epi32(32768));
}
DAUBRICK_AVX2_INLINE Reciprocal16Wide reciprocal16Wide(__m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i packed = _mm256_packs_epi32(offsetQuotientsWide(_mm256_unpacklo_epi16(v, zero)),
                                              offsetQuotientsWide(_mm256_unpackhi_epi16(v, zero)));
    const __m256i carry = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(1));
    return {_mm256_or_si256(_mm256_add_epi16(packed, _mm256_set1_epi16(short(32769))), carry), carry};
}
DAUBRICK_AVX2_INLINE __m256i timesReciprocalWide(__m256i x, const Reciprocal16Wide &k)
{
    return _mm256_mulhi_epu16(_mm256_sub_epi16(x, k.carry), k.low);
}

// Planes of sixteen pixels, a channel a register. The lanes do not follow
// the pixels' order: each 128-bit half holds four pixels of each of the two
// source registers (pixels 0-3 and 8-11 in the low half, 4-7 and 12-15 in
// the high one). fromPlanesWide undoes exactly this, and per-pixel
// arithmetic does not care.
struct PlanesWide
{
    __m256i b;
    __m256i g;
    __m256i r;
    __m256i a;
};

// A mix takes sixteen pixels at a time in planes if it has
// static PlanesWide planarWide(const PlanesWide &lower, const PlanesWide &upper),
// planar() on sixteen pixels, or, for a separable mode,
// static __m256i wide(__m256i L, __m256i U), vector() on sixteen 16-bit
// lanes, which is then applied plane by plane. Both give the same integers.
template <class Mix>
concept WholePixelWideMix = requires(const PlanesWide &p) { Mix::planarWide(p, p); };
template <class Mix>
concept SeparableWideMix = requires(__m256i v) { Mix::wide(v, v); };
template <class Mix>
concept PlanarWideMix = WholePixelWideMix<Mix> || SeparableWideMix<Mix>;

template <class Mix>
DAUBRICK_AVX2_INLINE PlanesWide mixPlanesWide(const PlanesWide &lower, const PlanesWide &upper)
{
    if constexpr (WholePixelWideMix<Mix>)
        return Mix::planarWide(lower, upper);
    else
        return {Mix::wide(lower.b, upper.b), Mix::wide(lower.g, upper.g), Mix::wide(lower.r, upper.r), upper.a};
}

// A byte shuffle sorts each pixel's four bytes by channel within each group
// of four pixels; interleaving the two registers' groups then gives a
// register of blue and green bytes and one of red and alpha.
DAUBRICK_AVX2_INLINE PlanesWide toPlanesWide(__m256i p0, __m256i p1)
{
    const __m256i byChannel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                               5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s0 = _mm256_shuffle_epi8(p0, byChannel);
    const __m256i s1 = _mm256_shuffle_epi8(p1, byChannel);
    const __m256i bg = _mm256_unpacklo_epi32(s0, s1);
    const __m256i ra = _mm256_unpackhi_epi32(s0, s1);
    return {_mm256_unpacklo_epi8(bg, zero), _mm256_unpackhi_epi8(bg, zero), _mm256_unpacklo_epi8(ra, zero),
            _mm256_unpackhi_epi8(ra, zero)};
}
DAUBRICK_AVX2_INLINE __m256i bluePlaneWide(__m256i p0, __m256i p1)
{
    const __m256i byteMask = _mm256_set1_epi32(255);
    return _mm256_packs_epi32(_mm256_and_si256(p0, byteMask), _mm256_and_si256(p1, byteMask));
}
struct Pixels16
{
    __m256i first;
    __m256i second;
};
DAUBRICK_AVX2_INLINE Pixels16 fromPlanesWide(__m256i b, __m256i g, __m256i r, __m256i a)
{
    const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    const __m256i ra = _mm256_or_si256(r, _mm256_slli_epi16(a, 8));
    return {_mm256_unpacklo_epi16(bg, ra), _mm256_unpackhi_epi16(bg, ra)};
}
DAUBRICK_AVX2_INLINE __m256i selectWide(__m256i mask, __m256i a, __m256i b)
{
    return _mm256_blendv_epi8(b, a, mask);
}
DAUBRICK_AVX2_INLINE bool allAlphasOpaqueWide(__m256i pixels)
{
    const int bits = int(0x88888888u);
    return (_mm256_movemask_epi8(_mm256_cmpeq_epi8(pixels, _mm256_set1_epi32(-1))) & bits) == bits;
}

// One channel plane of the opaque shortcut, as in compositePlanarSpan; the
// sum 255 L + e (B - L) is taken as (255 - e) L + e B, the same integer,
// with the weight 255 - e shared by the three planes.
DAUBRICK_AVX2_INLINE __m256i opaqueChannelWide(__m256i lc, __m256i bc, __m256i e, __m256i rest)
{
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(rest, lc), _mm256_mullo_epi16(e, bc));
    return _mm256_mulhi_epu16(sum, _mm256_set1_epi16(258));
}
// One channel plane of the general formula.
struct GeneralWeights
{
    __m256i low;
    __m256i add;
    __m256i both;
    Reciprocal16Wide reciprocal;
};
DAUBRICK_AVX2_INLINE __m256i generalChannelWide(__m256i lc, __m256i uc, __m256i bc, const GeneralWeights &w)
{
    const __m256i s = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(w.low, lc), _mm256_mullo_epi16(w.add, uc)),
        _mm256_mullo_epi16(w.both, bc));
    return timesReciprocalWide(s, w.reciprocal);
}

// compositePlanarSpan sixteen pixels at a time, for whole-pixel and
// separable mixes alike; what is left of the run goes to the mix's own
// narrower span.
template <class Mix, bool Masked, bool Full>
DAUBRICK_AVX2 void compositePlanarSpanWide(quint32 *d, const quint32 *l, const quint32 *u, const quint32 *m,
                                           qsizetype count, int o)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i byteMax = _mm256_set1_epi16(255);
    const __m256i k258 = _mm256_set1_epi16(258);
    const __m256i opacity8 = _mm256_set1_epi16(short(Full ? 0 : o << 8));
    const bool inPlace = d == l;
    qsizetype i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i l0 = loadPixelsWide(l + i);
        const __m256i l1 = loadPixelsWide(l + i + 8);
        const PlanesWide up = toPlanesWide(loadPixelsWide(u + i), loadPixelsWide(u + i + 8));
        __m256i e = up.a;
        if constexpr (!Full)
            e = _mm256_mulhi_epu16(e, opacity8);
        if constexpr (Masked) {
            const __m256i blue = bluePlaneWide(loadPixelsWide(m + i), loadPixelsWide(m + i + 8));
            e = _mm256_mulhi_epu16(_mm256_mullo_epi16(blue, e), k258);
        }
        const __m256i untouched = _mm256_cmpeq_epi16(e, zero);
        if (_mm256_movemask_epi8(untouched) == -1) {
            if (!inPlace) {
                storePixelsWide(d + i, l0);
                storePixelsWide(d + i + 8, l1);
            }
            continue;
        }
        const PlanesWide lp = toPlanesWide(l0, l1);
        const PlanesWide mixed = mixPlanesWide<Mix>(lp, up);
        Pixels16 out;
        if (allAlphasOpaqueWide(_mm256_and_si256(l0, l1))) {
            const __m256i rest = _mm256_sub_epi16(byteMax, e);
            out = fromPlanesWide(opaqueChannelWide(lp.b, mixed.b, e, rest),
                                 opaqueChannelWide(lp.g, mixed.g, e, rest),
                                 opaqueChannelWide(lp.r, mixed.r, e, rest), byteMax);
        } else {
            const __m256i al = lp.a;
            const __m256i add = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_sub_epi16(byteMax, al), e), k258);
            const __m256i both = _mm256_mulhi_epu16(_mm256_mullo_epi16(al, e), k258);
            const __m256i low = _mm256_sub_epi16(al, both);
            const __m256i aout = _mm256_add_epi16(al, add);
            const GeneralWeights w{low, add, both, reciprocal16Wide(aout)};
            out = fromPlanesWide(generalChannelWide(lp.b, up.b, mixed.b, w),
                                 generalChannelWide(lp.g, up.g, mixed.g, w),
                                 generalChannelWide(lp.r, up.r, mixed.r, w), aout);
            out.first = selectWide(_mm256_unpacklo_epi16(untouched, untouched), l0, out.first);
            out.second = selectWide(_mm256_unpackhi_epi16(untouched, untouched), l1, out.second);
        }
        storePixelsWide(d + i, out.first);
        storePixelsWide(d + i + 8, out.second);
    }
    if (i < count) {
        if constexpr (PlanarMix<Mix>)
            compositePlanarSpan<Mix, Masked, Full>(d + i, l + i, u + i, Masked ? m + i : m, count - i, o);
        else
            compositeSpan<Mix, Masked, Full>(d + i, l + i, u + i, Masked ? m + i : m, count - i, o);
    }
}

#endif // DAUBRICK_BLEND_WIDE

#endif // __SSE2__

template <class Mix>
struct LayerKernel
{
    quint32 operator()(quint32 lower, quint32 upper, quint32 e) const
    {
        return compositePixel<Mix>(lower, upper, e);
    }
#ifdef __SSE2__
    void span(quint32 *d, const quint32 *l, const quint32 *u, const quint32 *m, qsizetype count, int o) const
        requires VectorMix<Mix> || PlanarMix<Mix>
    {
        const auto run = [&]<bool Masked, bool Full>() {
#ifdef DAUBRICK_BLEND_WIDE
            if constexpr (PlanarWideMix<Mix>) {
                if (blendWideVectors()) {
                    compositePlanarSpanWide<Mix, Masked, Full>(d, l, u, m, count, o);
                    return;
                }
            }
#endif
            if constexpr (PlanarMix<Mix>) {
                compositePlanarSpan<Mix, Masked, Full>(d, l, u, m, count, o);
                return;
            }
#ifdef DAUBRICK_BLEND_WIDE
            if constexpr (UpperColourMix<Mix>) {
                if (blendWideVectors()) {
                    compositeSpanWide<Mix, Masked, Full>(d, l, u, m, count, o);
                    return;
                }
            }
#endif
            if constexpr (!PlanarMix<Mix>)
                compositeSpan<Mix, Masked, Full>(d, l, u, m, count, o);
        };
        if (m) {
            if (o == 256)
                run.template operator()<true, true>();
            else
                run.template operator()<true, false>();
        } else {
            if (o == 256)
                run.template operator()<false, true>();
            else
                run.template operator()<false, false>();
        }
    }
#endif
};

template <class Mix>
void blendLayerRegion(ImageSurfaceBase *dst, const ImageSurfaceBase *lower, const ImageSurfaceBase *upper,
                      const ImageSurfaceBase *mask, const StepRect &rect, float opacity)
{
    if (!dst || !lower || !upper)
        return;
    const int o = blendOpacity(opacity);
    if (mask)
        blendregion::blendRegion<true>(dst, lower, upper, mask, rect, o, LayerKernel<Mix>{});
    else
        blendregion::blendRegion<false>(dst, lower, upper, nullptr, rect, o, LayerKernel<Mix>{});
}

template <class Mix>
quint32 blendLayerPixel(quint32 lower, quint32 upper, float opacity)
{
    return blendregion::blendOne<false>(LayerKernel<Mix>{}, lower, upper, 0, blendOpacity(opacity));
}

} // namespace blendcomposite

#endif
