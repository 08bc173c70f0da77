/*
 * Computes a new alpha for a lower pixel from an upper pixel, leaving the lower colour bits alone.
 * Each rule struct holds one alpha formula, and StencilKernel wraps it into a whole-pixel
 * operation. The region and single-pixel templates convert the opacity to an integer and hand the
 * kernel to the shared blending loops. The macro at the end ties one rule to each operator class.
 * Nothing here keeps state between calls.
 */
#include "StencilOps.h"

#include "BlendRegion.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using blendregion::blendOne;
using blendregion::blendRegion;

// New alpha of the lower pixel from its alpha al, the upper pixel and the
// effective alpha e (>= 1). The + 255 rounds up, so a non-zero product never
// removes a pixel altogether.

// BT.601 luma on 0..255; a grey pixel gives its grey value.
inline quint32 luma8(quint32 p)
{
    // The weights add up to 256, so the sum peaks at 255 * 256 = 65280 and the shift yields at
    // most 255. Pure red gives 77 * 255 = 19635, hence 76.
    return (77 * ((p >> 16) & 0xff) + 150 * ((p >> 8) & 0xff) + 29 * (p & 0xff)) >> 8;
}

struct AlphaRule
{
    // With al 200 and e 128 this is 25855 >> 8 = 100. An e of 0 would give 0 and erase the pixel,
    // so pixels without effect must be turned away before the rule runs.
    static quint32 alpha(quint32 al, quint32, quint32 e) { return (al * e + 255) >> 8; }
};

struct InvAlphaRule
{
    // Full e gives 255 >> 8 = 0, a complete removal. Because both this and AlphaRule round up,
    // their results can add up to more than al: al 1 with e 128 gives 1 in each.
    static quint32 alpha(quint32 al, quint32, quint32 e) { return (al * (255 - e) + 255) >> 8; }
};

struct BlueRule
{
    // Blue 255 returns al unchanged, since (al * 255 + 255) >> 8 is al for every byte; blue 0
    // gives 0.
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return (al * (upper & 0xff) + 255) >> 8; }
};

struct LumaRule
{
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return (al * luma8(upper) + 255) >> 8; }
};

struct InvLumaRule
{
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return (al * (255 - luma8(upper)) + 255) >> 8; }
};

struct StepLumaRule
{
    // Luma acts as a ceiling, not a factor: al 200 under luma 60 becomes 60, while al 40 stays 40.
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return std::min(al, luma8(upper)); }
#ifdef __SSE2__
    // Four lanes of alpha (0..255) and luma.
    static __m128i alphas(__m128i al, __m128i luma) { return _mm_min_epi16(al, luma); }
#endif
};

struct InvStepLumaRule
{
    // Taking the minimum first stops the unsigned subtraction from wrapping: al 200 with luma 60
    // leaves 140, with luma 220 leaves 0. Together with StepLumaRule's result it adds up to
    // exactly al.
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return al - std::min(al, luma8(upper)); }
#ifdef __SSE2__
    // The 16-bit minimum is enough because both values are at most 255 and the upper half of each
    // lane is zero.
    static __m128i alphas(__m128i al, __m128i luma) { return _mm_sub_epi32(al, _mm_min_epi16(al, luma)); }
#endif
};

#ifdef __SSE2__
// Rules that give the new alpha from the lower alpha and the upper luma
// alone, four pixels at a time.
template <class Rule>
concept LumaStepRule = requires(__m128i v) { Rule::alphas(v, v); };
#endif

// The call operator and span must give identical pixels, because span itself finishes a run
// through the scalar path. A change to a rule's alpha therefore needs the same change in its
// alphas.
template <class Rule>
struct StencilKernel
{
    quint32 operator()(quint32 lower, quint32 upper, quint32 e) const
    {
        // The rule must return at most 255; a result of 256 would be shifted out of the word and
        // leave alpha 0.
        return Rule::alpha(lower >> 24, upper, e) << 24 | (lower & 0x00ffffff);
    }

#ifdef __SSE2__
    // A contiguous run, four pixels at a time with the integer arithmetic
    // of blendOne: every product stays below 2^16, so it fits the low half
    // of each 32-bit lane.
    void span(quint32 *d, const quint32 *l, const quint32 *u, const quint32 *m, qsizetype count, int o) const
        requires LumaStepRule<Rule>
    {
        const __m128i bytes = _mm_set1_epi32(0xff);
        const __m128i opacity = _mm_set1_epi32(o);
        qsizetype i = 0;
        for (; i + 4 <= count; i += 4) {
            const __m128i lp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + i));
            const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
            __m128i e = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(up, 24), opacity), 8);
            if (m) {
                const __m128i mp = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m + i)), bytes);
                // Multiplying by 258 and keeping the high 16 bits stands in for a division by 255.
                // Mask 255 returns e unchanged; mask 128 with e 100 gives 12800 * 258 >> 16 = 50.
                // Small products reach 0, as mask 1 with e 254 does, and then the pixel is left
                // alone.
                e = _mm_mulhi_epu16(_mm_mullo_epi16(mp, e), _mm_set1_epi32(258));
            }
            const __m128i luma = _mm_srli_epi32(
                _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(up, 16), bytes), _mm_set1_epi32(77)),
                                            _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(up, 8), bytes), _mm_set1_epi32(150))),
                              _mm_mullo_epi16(_mm_and_si128(up, bytes), _mm_set1_epi32(29))),
                8);
            const __m128i alpha = Rule::alphas(_mm_srli_epi32(lp, 24), luma);
            const __m128i stencilled = _mm_or_si128(_mm_slli_epi32(alpha, 24), _mm_and_si128(lp, _mm_set1_epi32(0x00ffffff)));
            // No effect leaves the lower pixel.
            const __m128i none = _mm_cmpeq_epi32(e, _mm_setzero_si128());
            // All inputs of the group are loaded before this store, so d may equal l, but must not
            // overlap it at an offset.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i),
                             _mm_or_si128(_mm_and_si128(none, lp), _mm_andnot_si128(none, stencilled)));
        }
        for (; i < count; ++i) {
            // Handles the last one to three pixels: a run of 10 takes two groups and leaves two
            // here.
            d[i] = m ? blendOne<true>(*this, l[i], u[i], m[i], o) : blendOne<false>(*this, l[i], u[i], 0u, o);
        }
    }
#endif
};

template <class Rule>
void stencilRegion(ImageSurfaceBase *dst, const ImageSurfaceBase *lower, const ImageSurfaceBase *upper,
                   const ImageSurfaceBase *mask, const StepRect &rect, float opacity)
{
    // A null mask is not an error: it selects the unmasked loop below.
    if (!dst || !lower || !upper)
        return;
    const int o = blendOpacity(opacity);
    if (mask)
        blendRegion<true>(dst, lower, upper, mask, rect, o, StencilKernel<Rule>{});
    else
        blendRegion<false>(dst, lower, upper, nullptr, rect, o, StencilKernel<Rule>{});
}

template <class Rule>
quint32 stencilPixel(quint32 lower, quint32 upper, float opacity)
{
    return blendOne<false>(StencilKernel<Rule>{}, lower, upper, 0, blendOpacity(opacity));
}

} // namespace

// A null mask falls back to blend, so both entry points then give the same result.
#define DAUBRICK_DEFINE_STENCIL(Class, Rule)                                                           \
    void Class::blend(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,                            \
                      const ImageSurfaceBase *upper, const StepRect &rect, float opacity) const        \
    {                                                                                                  \
        stencilRegion<Rule>(dst, lower, upper, nullptr, rect, opacity);                                \
    }                                                                                                  \
    void Class::blendMasked(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,                      \
                            const ImageSurfaceBase *upper, const ImageSurfaceBase *mask,               \
                            const StepRect &rect, float opacity) const                                 \
    {                                                                                                  \
        if (!mask) {                                                                                   \
            blend(dst, lower, upper, rect, opacity);                                                   \
            return;                                                                                    \
        }                                                                                              \
        stencilRegion<Rule>(dst, lower, upper, mask, rect, opacity);                                   \
    }                                                                                                  \
    unsigned int Class::blendPixel(unsigned int lower, unsigned int upper, float opacity) const        \
    {                                                                                                  \
        return stencilPixel<Rule>(lower, upper, opacity);                                              \
    }                                                                                                  \
    bool Class::isStencil() const                                                                      \
    {                                                                                                  \
        return true;                                                                                   \
    }

// The compiler cannot notice a class paired with the wrong rule, as every rule has the same alpha
// signature.
DAUBRICK_DEFINE_STENCIL(BlendStencilAlpha, AlphaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilInvAlpha, InvAlphaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilBlue, BlueRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilLuma, LumaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilInvLuma, InvLumaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilStepLuma, StepLumaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilInvStepLuma, InvStepLumaRule)
