#include "BlendModes.h"

#include "BlendComposite.h"

#include <atomic>
#include <cstring>

namespace {

using namespace blendcomposite;

// ---------------------------------------------------------------------------
// Colour functions B(L, U) of one channel, L below and U above, both 0..255.
// Each also has vector(L, U), the same function on 16-bit lanes, which lets
// the SSE2 compositing loop take it; those that divide through the
// reciprocal table look their results up in a table of every pair instead.
// Some also have wide(L, U) on sixteen lanes for AVX2, where the dividing
// ones compute their quotients (a lookup per lane would cost more).

#ifdef __SSE2__
// The channel function of Mix for every pair of values, indexed by 256 L + U,
// and one byte more so that any entry can be read as the low byte of a
// 16-bit word. Modes that divide per channel look their colour up here rather
// than divide on the vector path; it is filled from channel() itself.
//
// The tables are filled when the program starts, not by the compiler: 65536
// evaluations exceed the constant-evaluation budget some compilers allow
// (clang's -fconstexpr-steps), and filling one takes well under a
// millisecond. No static initialiser composites, so none can see a table
// before it is filled.
using ChannelTable = std::array<quint8, 65537>;
template <class Mix>
ChannelTable makeChannelTable()
{
    ChannelTable table{};
    for (int l = 0; l < 256; ++l)
        for (int u = 0; u < 256; ++u)
            table[size_t(l * 256 + u)] = quint8(Mix::channel(l, u));
    return table;
}
template <class Mix>
const ChannelTable channelTable = makeChannelTable<Mix>();

// The table's values for the colour lanes of two pixels in 16-bit lanes (the
// alpha lanes come back 0). Each entry is inserted straight from the table as
// a word, whose high byte (the next entry) is masked off afterwards.
template <int Lane>
inline __m128i insertEntry(__m128i v, const ChannelTable &table, __m128i index)
{
    quint16 word;
    std::memcpy(&word, table.data() + _mm_extract_epi16(index, Lane), sizeof word);
    return _mm_insert_epi16(v, word, Lane);
}
inline __m128i lookUpChannels16(const ChannelTable &table, __m128i l, __m128i u)
{
    const __m128i index = _mm_or_si128(_mm_slli_epi16(l, 8), u);
    __m128i v = _mm_setzero_si128();
    v = insertEntry<0>(v, table, index);
    v = insertEntry<1>(v, table, index);
    v = insertEntry<2>(v, table, index);
    v = insertEntry<4>(v, table, index);
    v = insertEntry<5>(v, table, index);
    v = insertEntry<6>(v, table, index);
    return _mm_and_si128(v, _mm_set1_epi16(255));
}
#endif

struct NormalMix
{
    static constexpr bool isUpperColour = true;
    static int channel(int, int u) { return u; }
#ifdef __SSE2__
    static __m128i vector(__m128i, __m128i u) { return u; }
#endif
};

struct MultiplyMix
{
    static int channel(int l, int u) { return (l * u + 255) >> 8; }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return scaledProduct16<8>(l, u, 255); }
#endif
};

struct ScreenMix
{
    static int channel(int l, int u) { return 255 - (((255 - l) * (255 - u) + 255) >> 8); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        return inverted16(scaledProduct16<8>(inverted16(l), inverted16(u), 255));
    }
#endif
};

struct HardLightMix
{
    static int channel(int l, int u)
    {
        return u >= 128 ? 255 - (((255 - l) * (255 - u) + 127) >> 7) : (l * u + 127) >> 7;
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i light = inverted16(scaledProduct16<7>(inverted16(l), inverted16(u), 127));
        const __m128i dark = scaledProduct16<7>(l, u, 127);
        return select(_mm_cmpgt_epi16(u, _mm_set1_epi16(127)), light, dark);
    }
#endif
};

// Hard light with the layers exchanged: the lower value picks the branch.
struct OverlayMix
{
    static int channel(int l, int u) { return HardLightMix::channel(u, l); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return HardLightMix::vector(u, l); }
#endif
};

struct SoftLightMix
{
    static int channel(int l, int u) { return clampByte((l * (l + 2 * u) - ((l * l * u) >> 7)) >> 8); }
#ifdef __SSE2__
    // With P = L L, Q = L U and P U = 65536 H + R, the sum before the last
    // shift is P + 2 Q - 512 H - (R >> 7). 512 H is whole multiples of 256,
    // so the shift is taken of the high bytes of P and 2 Q, less 2 H, plus
    // what the low bytes carry or borrow (-511 .. 510, shifted arithmetically).
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i byteMask = _mm_set1_epi16(255);
        const __m128i p = _mm_mullo_epi16(l, l);
        const __m128i q = _mm_mullo_epi16(l, u);
        const __m128i h = _mm_mulhi_epu16(p, u);
        const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(p, u), 7);
        const __m128i lowBytes = _mm_sub_epi16(
            _mm_add_epi16(_mm_and_si128(p, byteMask), _mm_and_si128(_mm_add_epi16(q, q), byteMask)), r);
        const __m128i high = _mm_add_epi16(_mm_srli_epi16(p, 8), _mm_srli_epi16(q, 7));
        return clampBytes16(_mm_add_epi16(_mm_sub_epi16(high, _mm_add_epi16(h, h)), _mm_srai_epi16(lowBytes, 8)));
    }
#endif
#ifdef DAUBRICK_BLEND_WIDE
    // vector() on sixteen lanes.
    DAUBRICK_AVX2_INLINE static __m256i wide(__m256i l, __m256i u)
    {
        const __m256i byteMask = _mm256_set1_epi16(255);
        const __m256i p = _mm256_mullo_epi16(l, l);
        const __m256i q = _mm256_mullo_epi16(l, u);
        const __m256i h = _mm256_mulhi_epu16(p, u);
        const __m256i r = _mm256_srli_epi16(_mm256_mullo_epi16(p, u), 7);
        const __m256i lowBytes = _mm256_sub_epi16(
            _mm256_add_epi16(_mm256_and_si256(p, byteMask), _mm256_and_si256(_mm256_add_epi16(q, q), byteMask)), r);
        const __m256i high = _mm256_add_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(q, 7));
        const __m256i sum =
            _mm256_add_epi16(_mm256_sub_epi16(high, _mm256_add_epi16(h, h)), _mm256_srai_epi16(lowBytes, 8));
        return _mm256_min_epi16(_mm256_max_epi16(sum, _mm256_setzero_si256()), byteMask);
    }
#endif
};

#ifdef DAUBRICK_BLEND_WIDE
// The dodges and burns divide by a channel value through t. With x the
// value scaled and k >= 1 the divisor's index, quotientByte(x, k) is
// (x t[k]) >> 8 held at 255 once x t[k] reaches 65536: that is where
// (x t[k]) >> 16 is not 0, and below it x t[k] is its own low 16 bits.
//
// t[k] = q + 1 with q the whole part of 65536 / k, computed as in
// reciprocal16 (see there why it is exact). For k >= 2 it is below 65536.
// t[1] = 65537 is taken as 65535 instead, by the saturating pack and
// addition, which gives the same bytes: x >= 2 has a high part x - 1 >= 1,
// x = 1 a low part of 65535, whose high byte is 255, and x = 0 gives 0.
// k = 0 gives a nonsense divisor; the modes handle their U for it apart.
DAUBRICK_AVX2_INLINE __m256i quotientsWide(__m256i k32)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65536.0f), _mm256_cvtepi32_ps(k32)));
}
DAUBRICK_AVX2_INLINE __m256i quotientByteWide(__m256i x, __m256i k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i q = _mm256_packus_epi32(quotientsWide(_mm256_unpacklo_epi16(k, zero)),
                                          quotientsWide(_mm256_unpackhi_epi16(k, zero)));
    const __m256i reciprocal = _mm256_adds_epu16(q, _mm256_set1_epi16(1));
    const __m256i below = _mm256_cmpeq_epi16(_mm256_mulhi_epu16(x, reciprocal), zero);
    const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(x, reciprocal), 8);
    return _mm256_or_si256(low, _mm256_andnot_si256(below, _mm256_set1_epi16(255)));
}
#endif

struct ColourBurnMix
{
    static constexpr int channel(int l, int u)
    {
        return u == 0 ? 0 : clampByte(255 - int(((255 - l) * t[u]) >> 8));
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return lookUpChannels16(channelTable<ColourBurnMix>, l, u); }
#endif
#ifdef DAUBRICK_BLEND_WIDE
    // 255 - quotientByte(255 - L, U), 0 where U = 0.
    DAUBRICK_AVX2_INLINE static __m256i wide(__m256i l, __m256i u)
    {
        const __m256i byteMax = _mm256_set1_epi16(255);
        const __m256i burnt = _mm256_sub_epi16(byteMax, quotientByteWide(_mm256_sub_epi16(byteMax, l), u));
        return _mm256_andnot_si256(_mm256_cmpeq_epi16(u, _mm256_setzero_si256()), burnt);
    }
#endif
};

struct ColourDodgeMix
{
    static constexpr int channel(int l, int u)
    {
        if (u == 255)
            return 255;
        const quint32 d = quint32(l) * t[255 - u];
        return d > 65535 ? 255 : int(d >> 8);
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return lookUpChannels16(channelTable<ColourDodgeMix>, l, u); }
#endif
#ifdef DAUBRICK_BLEND_WIDE
    // quotientByte(L, 255 - U), 255 where U = 255.
    DAUBRICK_AVX2_INLINE static __m256i wide(__m256i l, __m256i u)
    {
        const __m256i byteMax = _mm256_set1_epi16(255);
        const __m256i dodged = quotientByteWide(l, _mm256_sub_epi16(byteMax, u));
        return _mm256_or_si256(dodged, _mm256_and_si256(_mm256_cmpeq_epi16(u, byteMax), byteMax));
    }
#endif
};

struct LinearBurnMix
{
    static int channel(int l, int u) { return std::max(0, l + u - 255); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        return _mm_subs_epu16(_mm_add_epi16(l, u), _mm_set1_epi16(255));
    }
#endif
};

struct AddMix
{
    static int channel(int l, int u) { return std::min(255, l + u); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        return _mm_min_epi16(_mm_add_epi16(l, u), _mm_set1_epi16(255));
    }
#endif
};

struct SubtractMix
{
    static int channel(int l, int u) { return std::max(0, l - u); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return _mm_subs_epu16(l, u); }
#endif
};

struct DifferenceMix
{
    static int channel(int l, int u) { return l > u ? l - u : u - l; }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        return _mm_or_si128(_mm_subs_epu16(l, u), _mm_subs_epu16(u, l));
    }
#endif
};

struct LightenMix
{
    static int channel(int l, int u) { return std::max(l, u); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return _mm_max_epi16(l, u); }
#endif
};

struct DarkenMix
{
    static int channel(int l, int u) { return std::min(l, u); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return _mm_min_epi16(l, u); }
#endif
};

struct LinearLightMix
{
    static int channel(int l, int u)
    {
        return u >= 128 ? std::min(255, l + 2 * u - 256) : std::max(0, l + 2 * u - 255);
    }
#ifdef __SSE2__
    // Neither branch can leave 0..255 on the side it does not clamp, so one
    // clamp of L + 2U - 255, less one where U >= 128, serves both.
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i sum = _mm_sub_epi16(_mm_add_epi16(l, _mm_add_epi16(u, u)), _mm_set1_epi16(255));
        return clampBytes16(_mm_add_epi16(sum, _mm_cmpgt_epi16(u, _mm_set1_epi16(127))));
    }
#endif
};

struct PinLightMix
{
    static int channel(int l, int u) { return u >= 128 ? std::max(l, 2 * u - 256) : std::min(l, 2 * u); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i twice = _mm_add_epi16(u, u);
        return select(_mm_cmpgt_epi16(u, _mm_set1_epi16(127)),
                      _mm_max_epi16(l, _mm_sub_epi16(twice, _mm_set1_epi16(256))),
                      _mm_min_epi16(l, twice));
    }
#endif
};

struct VividLightMix
{
    static constexpr int channel(int l, int u)
    {
        if (u >= 128) {
            const quint32 d = quint32(l) * t[511 - 2 * u];
            return d > 65535 ? 255 : int(d >> 8);
        }
        if (u == 0)
            return 0;
        return clampByte(255 - int(((255 - l) * t[2 * u]) >> 8));
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return lookUpChannels16(channelTable<VividLightMix>, l, u); }
#endif
#ifdef DAUBRICK_BLEND_WIDE
    // U >= 128 dodges: quotientByte(L, 511 - 2 U). Below it burns:
    // 255 - quotientByte(255 - L, 2 U), 0 where U = 0. 511 - 2 U is 2 U with
    // its nine bits inverted, 255 - v is v with its eight bits inverted, and
    // the burn inverts both operand and result, so exclusive ors do all.
    DAUBRICK_AVX2_INLINE static __m256i wide(__m256i l, __m256i u)
    {
        const __m256i light = _mm256_cmpgt_epi16(u, _mm256_set1_epi16(127));
        const __m256i flip = _mm256_andnot_si256(light, _mm256_set1_epi16(255));
        const __m256i k = _mm256_xor_si256(_mm256_add_epi16(u, u), _mm256_and_si256(light, _mm256_set1_epi16(511)));
        const __m256i vivid = _mm256_xor_si256(quotientByteWide(_mm256_xor_si256(l, flip), k), flip);
        return _mm256_andnot_si256(_mm256_cmpeq_epi16(u, _mm256_setzero_si256()), vivid);
    }
#endif
};

struct ExclusionMix
{
    static int channel(int l, int u) { return clampByte(l + u - ((l * u + 127) >> 7)); }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        return clampBytes16(_mm_sub_epi16(_mm_add_epi16(l, u), scaledProduct16<7>(l, u, 127)));
    }
#endif
};

// ---------------------------------------------------------------------------
// Colour and Luminance work on whole pixels: one pixel's colour is brought to
// the other's luma.

// BT.601 luma in units of 1/256: 0..65280.
inline int luma(quint32 p)
{
    return 77 * int((p >> 16) & 0xff) + 150 * int((p >> 8) & 0xff) + 29 * int(p & 0xff);
}

// The colour of source (luma sourceLuma) brought to target: darker by
// scaling toward black, lighter by scaling toward white, where lightTop is
// the luma that counts as white.
inline quint32 bringToLuma(quint32 source, int sourceLuma, int target, int lightTop)
{
    quint32 out = 0;
    if (target < sourceLuma) {
        const quint32 k = t[sourceLuma >> 8];
        for (int shift = 0; shift < 24; shift += 8) {
            const quint32 s = (source >> shift) & 0xff;
            out |= quint32(clampByte(int((k * ((s * quint32(target)) >> 8)) >> 16))) << shift;
        }
    } else {
        const quint32 k = t[255 - (sourceLuma >> 8)];
        for (int shift = 0; shift < 24; shift += 8) {
            const quint32 s = (source >> shift) & 0xff;
            const quint32 towardWhite = (k * (((255 - s) * quint32(lightTop - target)) >> 8)) >> 16;
            out |= quint32(clampByte(255 - int(towardWhite))) << shift;
        }
    }
    return out;
}

#ifdef __SSE2__
// luma of eight pixels in planes. Each product, taken as the high half of
// (C << 8) (W << 8), and the sum stay below 65536. (Multiplications by a
// constant written as products of low halves the compiler turns into longer
// runs of shifts and additions.)
inline __m128i lumaPlane(const Planes &p)
{
    const auto weighted = [](__m128i c, short weight) {
        return _mm_mulhi_epu16(_mm_slli_epi16(c, 8), _mm_set1_epi16(short(weight << 8)));
    };
    return _mm_add_epi16(_mm_add_epi16(weighted(p.r, 77), weighted(p.g, 150)), weighted(p.b, 29));
}

// bringToLuma on eight pixels in planes. Both branches are one formula:
// darker scales S by the target, lighter scales 255 - S by lightTop - target,
// each through t of an index, and the lighter result is inverted. With
// by = 256 H + R, (S * by) >> 8 is S H + ((S R) >> 8), the second term the
// high half of S (R << 8).
// min(y, 255) inverted is the saturated 255 - y, and inverting a byte is an
// exclusive or with 255.
inline Planes bringToLumaPlanar(const Planes &source, __m128i sourceLuma, __m128i target, int lightTop)
{
    const __m128i byteMax = _mm_set1_epi16(255);
    const __m128i lighter = _mm_cmpeq_epi16(_mm_subs_epu16(sourceLuma, target), _mm_setzero_si128());
    const __m128i flip = _mm_and_si128(lighter, byteMax);
    const __m128i invert = _mm_andnot_si128(lighter, byteMax);
    const __m128i by = select(lighter, _mm_sub_epi16(_mm_set1_epi16(short(lightTop)), target), target);
    const Reciprocal16 k = reciprocal16(_mm_xor_si128(_mm_srli_epi16(sourceLuma, 8), flip));
    const __m128i byHigh = _mm_srli_epi16(by, 8);
    const __m128i byLow8 = _mm_slli_epi16(by, 8);
    const auto channel = [&](__m128i c) {
        const __m128i s = _mm_xor_si128(c, flip);
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, byHigh), _mm_mulhi_epu16(s, byLow8));
        return _mm_xor_si128(_mm_subs_epu16(byteMax, timesReciprocal(x, k)), invert);
    };
    return {channel(source.b), channel(source.g), channel(source.r), source.a};
}
#endif

#ifdef DAUBRICK_BLEND_WIDE
// lumaPlane and bringToLumaPlanar on sixteen pixels.
DAUBRICK_AVX2_INLINE __m256i weightedWide(__m256i c, short weight)
{
    return _mm256_mulhi_epu16(_mm256_slli_epi16(c, 8), _mm256_set1_epi16(short(weight << 8)));
}
DAUBRICK_AVX2_INLINE __m256i lumaPlaneWide(const PlanesWide &p)
{
    return _mm256_add_epi16(_mm256_add_epi16(weightedWide(p.r, 77), weightedWide(p.g, 150)), weightedWide(p.b, 29));
}
// (S * by) >> 8 is taken as the high half of (S << 8) by, one product
// where bringToLumaPlanar takes two: S << 8 fits in 16 bits, and the
// shifted channels are the ones the luma was computed from.
struct LumaShift
{
    __m256i flip8;
    __m256i invert;
    __m256i by;
    Reciprocal16Wide k;
};
DAUBRICK_AVX2_INLINE __m256i shiftedChannelWide(__m256i c, const LumaShift &shift)
{
    const __m256i x = _mm256_mulhi_epu16(_mm256_xor_si256(_mm256_slli_epi16(c, 8), shift.flip8), shift.by);
    return _mm256_xor_si256(_mm256_subs_epu16(_mm256_set1_epi16(255), timesReciprocalWide(x, shift.k)),
                            shift.invert);
}
DAUBRICK_AVX2_INLINE PlanesWide bringToLumaPlanarWide(const PlanesWide &source, __m256i sourceLuma, __m256i target,
                                                      int lightTop)
{
    const __m256i byteMax = _mm256_set1_epi16(255);
    const __m256i lighter = _mm256_cmpeq_epi16(_mm256_subs_epu16(sourceLuma, target), _mm256_setzero_si256());
    const __m256i flip = _mm256_and_si256(lighter, byteMax);
    const __m256i by =
        _mm256_blendv_epi8(target, _mm256_sub_epi16(_mm256_set1_epi16(short(lightTop)), target), lighter);
    const LumaShift shift{_mm256_slli_epi16(flip, 8), _mm256_andnot_si256(lighter, byteMax), by,
                          reciprocal16Wide(_mm256_xor_si256(_mm256_srli_epi16(sourceLuma, 8), flip))};
    return {shiftedChannelWide(source.b, shift), shiftedChannelWide(source.g, shift),
            shiftedChannelWide(source.r, shift), source.a};
}
#endif

struct ColourMix
{
    static quint32 pixel(quint32 lower, quint32 upper)
    {
        return bringToLuma(upper, luma(upper), luma(lower), 65535);
    }
#ifdef __SSE2__
    static Planes planar(const Planes &lower, const Planes &upper)
    {
        return bringToLumaPlanar(upper, lumaPlane(upper), lumaPlane(lower), 65535);
    }
#endif
#ifdef DAUBRICK_BLEND_WIDE
    DAUBRICK_AVX2_INLINE static PlanesWide planarWide(const PlanesWide &lower, const PlanesWide &upper)
    {
        return bringToLumaPlanarWide(upper, lumaPlaneWide(upper), lumaPlaneWide(lower), 65535);
    }
#endif
};

struct LuminanceMix
{
    static quint32 pixel(quint32 lower, quint32 upper)
    {
        return bringToLuma(lower, luma(lower), luma(upper), 65280);
    }
#ifdef __SSE2__
    static Planes planar(const Planes &lower, const Planes &upper)
    {
        return bringToLumaPlanar(lower, lumaPlane(lower), lumaPlane(upper), 65280);
    }
#endif
#ifdef DAUBRICK_BLEND_WIDE
    DAUBRICK_AVX2_INLINE static PlanesWide planarWide(const PlanesWide &lower, const PlanesWide &upper)
    {
        return bringToLumaPlanarWide(lower, lumaPlaneWide(lower), lumaPlaneWide(upper), 65280);
    }
#endif
};

} // namespace

namespace {
std::atomic<bool> blendWideVectorsAllowed{true};
} // namespace

#ifdef DAUBRICK_BLEND_WIDE
bool blendcomposite::blendWideVectors()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && blendWideVectorsAllowed.load(std::memory_order_relaxed);
}
#endif

void setBlendWideVectors(bool allowed)
{
    blendWideVectorsAllowed.store(allowed, std::memory_order_relaxed);
}

#define DAUBRICK_DEFINE_LAYER_MODE(Class, Mix)                                                         \
    void Class::blend(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,                            \
                      const ImageSurfaceBase *upper, const StepRect &rect, float opacity) const        \
    {                                                                                                  \
        blendLayerRegion<Mix>(dst, lower, upper, nullptr, rect, opacity);                              \
    }                                                                                                  \
    void Class::blendMasked(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,                      \
                            const ImageSurfaceBase *upper, const ImageSurfaceBase *mask,               \
                            const StepRect &rect, float opacity) const                                 \
    {                                                                                                  \
        if (!mask) {                                                                                   \
            blend(dst, lower, upper, rect, opacity);                                                   \
            return;                                                                                    \
        }                                                                                              \
        blendLayerRegion<Mix>(dst, lower, upper, mask, rect, opacity);                                 \
    }                                                                                                  \
    unsigned int Class::blendPixel(unsigned int lower, unsigned int upper, float opacity) const        \
    {                                                                                                  \
        return blendLayerPixel<Mix>(lower, upper, opacity);                                            \
    }

DAUBRICK_DEFINE_LAYER_MODE(BlendNormal, NormalMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendMultiply, MultiplyMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendScreen, ScreenMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendOverlay, OverlayMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendSoftLight, SoftLightMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendHardLight, HardLightMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendColourBurn, ColourBurnMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendColourDodge, ColourDodgeMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendLinearBurn, LinearBurnMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendAdd, AddMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendSubtract, SubtractMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendDifference, DifferenceMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendLighten, LightenMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendDarken, DarkenMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendLuminance, LuminanceMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendColour, ColourMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendLinearLight, LinearLightMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendPinLight, PinLightMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendVividLight, VividLightMix)
DAUBRICK_DEFINE_LAYER_MODE(BlendExclusion, ExclusionMix)
