#include "BlendModes.h"

#include "BlendComposite.h"

namespace {

using namespace blendcomposite;

// ---------------------------------------------------------------------------
// Colour functions B(L, U) of one channel, L below and U above, both 0..255.
// The cheap ones also have vector(L, U), the same function on 16-bit lanes,
// which lets the SSE2 compositing loop take them; the ones that divide
// through the reciprocal table stay scalar.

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
};

struct ColourBurnMix
{
    static int channel(int l, int u)
    {
        return u == 0 ? 0 : clampByte(255 - int(((255 - l) * t[u]) >> 8));
    }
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

struct ColourMix
{
    static quint32 pixel(quint32 lower, quint32 upper)
    {
        return bringToLuma(upper, luma(upper), luma(lower), 65535);
    }
};

struct LuminanceMix
{
    static quint32 pixel(quint32 lower, quint32 upper)
    {
        return bringToLuma(lower, luma(lower), luma(upper), 65280);
    }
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
