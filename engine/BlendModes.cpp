#include "BlendModes.h"

#include "BlendComposite.h"

namespace {

using namespace blendcomposite;

// ---------------------------------------------------------------------------
// Colour functions B(L, U) of one channel, L below and U above, both 0..255.
// Each also has vector(L, U), the same function on 16-bit lanes, which lets
// the SSE2 compositing loop take it; those that divide through the
// reciprocal table compute its entries in single precision.

#ifdef __SSE2__
// The sixteen-bit lanes 0..3 (lo) or 4..7 (hi) of v as single-precision values.
inline __m128 lanesLo(__m128i v)
{
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}
inline __m128 lanesHi(__m128i v)
{
    return _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128()));
}

// (a * t[d]) >> 8 for a in 0..255 and d in 1..255, four lanes, computed in
// single precision and exact: 65536 / d correctly rounded is either whole or
// at least 1/255 from the next integer, far more than half a unit in the last
// place, so truncation gives the table's quotient; a * t[d] < 2^24 is exact,
// and so is the scaling by 1/256.
inline __m128i scaledByReciprocal(__m128 a, __m128 d)
{
    const __m128i quotient = _mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(65536.0f), d));
    const __m128 entry = _mm_cvtepi32_ps(_mm_add_epi32(quotient, _mm_set1_epi32(1)));
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(a, entry), _mm_set1_ps(1.0f / 256.0f)));
}

// The same on eight lanes, with d = 0 counted as 1 (callers replace those
// lanes); results above 32767 come back as 32767.
inline __m128i scaledByReciprocal16(__m128i a, __m128i d)
{
    const __m128i divisor = _mm_max_epi16(d, _mm_set1_epi16(1));
    return _mm_packs_epi32(scaledByReciprocal(lanesLo(a), lanesLo(divisor)),
                           scaledByReciprocal(lanesHi(a), lanesHi(divisor)));
}

// Colour dodge where dodge is set, min(255, (L t[d]) >> 8), else colour
// burn, max(0, 255 - ((255 - L) t[d]) >> 8), for table divisors d.
inline __m128i dodgeOrBurn16(__m128i dodge, __m128i l, __m128i divisor)
{
    const __m128i byteMax = _mm_set1_epi16(255);
    // 255 - L is L with its low byte inverted.
    const __m128i scaled = scaledByReciprocal16(_mm_xor_si128(l, _mm_andnot_si128(dodge, byteMax)), divisor);
    return select(dodge, _mm_min_epi16(scaled, byteMax),
                  _mm_max_epi16(_mm_sub_epi16(byteMax, scaled), _mm_setzero_si128()));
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
};

struct ColourBurnMix
{
    static int channel(int l, int u)
    {
        return u == 0 ? 0 : clampByte(255 - int(((255 - l) * t[u]) >> 8));
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i zero = _mm_setzero_si128();
        return _mm_andnot_si128(_mm_cmpeq_epi16(u, zero), dodgeOrBurn16(zero, l, u));
    }
#endif
};

struct ColourDodgeMix
{
    static int channel(int l, int u)
    {
        if (u == 255)
            return 255;
        const quint32 d = quint32(l) * t[255 - u];
        return d > 65535 ? 255 : int(d >> 8);
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i white = _mm_cmpeq_epi16(u, _mm_set1_epi16(255));
        return _mm_or_si128(dodgeOrBurn16(_mm_set1_epi16(-1), l, inverted16(u)),
                            _mm_and_si128(white, _mm_set1_epi16(255)));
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
    static int channel(int l, int u)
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
    // Both halves divide through one table entry: 511 - 2U above, 2U below.
    static __m128i vector(__m128i l, __m128i u)
    {
        const __m128i light = _mm_cmpgt_epi16(u, _mm_set1_epi16(127));
        const __m128i twice = _mm_add_epi16(u, u);
        const __m128i divisor = select(light, _mm_sub_epi16(_mm_set1_epi16(511), twice), twice);
        // U = 0 is the one lane of either half that gives 0 whatever L is.
        return _mm_andnot_si128(_mm_cmpeq_epi16(u, _mm_setzero_si128()), dodgeOrBurn16(light, l, divisor));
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
// The luma of each of two pixels in 16-bit lanes, over that pixel's four lanes.
inline __m128i luma16(__m128i p)
{
    const __m128i sums = _mm_madd_epi16(p, _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0));
    const __m128i l = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_or_si128(l, _mm_slli_epi32(l, 16));
}

// bringToLuma on two pixels in 16-bit lanes. Both branches are one formula:
// darker scales S by the target, lighter scales 255 - S by lightTop - target,
// each through t of an index, and the lighter result is inverted. (x * k) >> 16
// with k = 65536 * carry + kLow is mulhi(x, kLow) plus x where k carries.
// min(y, 255) inverted is the saturated 255 - y, and inverting a byte is an
// exclusive or with 255.
inline __m128i bringToLuma16(__m128i source, __m128i sourceLuma, __m128i target, int lightTop)
{
    const __m128i byteMax = _mm_set1_epi16(255);
    const __m128i lighter = _mm_cmpeq_epi16(_mm_subs_epu16(sourceLuma, target), _mm_setzero_si128());
    const __m128i flip = _mm_and_si128(lighter, byteMax);
    const __m128i s = _mm_xor_si128(source, flip);
    const __m128i by = select(lighter, _mm_sub_epi16(_mm_set1_epi16(short(lightTop)), target), target);
    const __m128i index = _mm_xor_si128(_mm_srli_epi16(sourceLuma, 8), flip);
    const __m128i x =
        _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(s, by), 8), _mm_srli_epi16(_mm_mullo_epi16(s, by), 8));
    // The table entries of the two pixels' indices.
    const __m128i entries = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t[_mm_extract_epi16(index, 0)])),
                                               _mm_cvtsi32_si128(int(t[_mm_extract_epi16(index, 4)])));
    const __m128i kLow =
        _mm_shuffle_epi32(_mm_shufflelo_epi16(entries, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i carry = _mm_cmpeq_epi16(index, _mm_set1_epi16(1));
    const __m128i y = _mm_add_epi16(_mm_mulhi_epu16(x, kLow), _mm_and_si128(x, carry));
    return _mm_xor_si128(_mm_subs_epu16(byteMax, y), _mm_andnot_si128(lighter, byteMax));
}
#endif

struct ColourMix
{
    static quint32 pixel(quint32 lower, quint32 upper)
    {
        return bringToLuma(upper, luma(upper), luma(lower), 65535);
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return bringToLuma16(u, luma16(u), luma16(l), 65535); }
#endif
};

struct LuminanceMix
{
    static quint32 pixel(quint32 lower, quint32 upper)
    {
        return bringToLuma(lower, luma(lower), luma(upper), 65280);
    }
#ifdef __SSE2__
    static __m128i vector(__m128i l, __m128i u) { return bringToLuma16(l, luma16(l), luma16(u), 65280); }
#endif
};

} // namespace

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
