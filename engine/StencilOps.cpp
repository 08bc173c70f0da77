#include "StencilOps.h"

#include "BlendRegion.h"

#include <algorithm>

namespace {

using blendregion::blendOne;
using blendregion::blendRegion;

// New alpha of the lower pixel from its alpha al, the upper pixel and the
// effective alpha e (>= 1). The + 255 rounds up, so a non-zero product never
// removes a pixel altogether.

// BT.601 luma on 0..255; a grey pixel gives its grey value.
inline quint32 luma8(quint32 p)
{
    return (77 * ((p >> 16) & 0xff) + 150 * ((p >> 8) & 0xff) + 29 * (p & 0xff)) >> 8;
}

struct AlphaRule
{
    static quint32 alpha(quint32 al, quint32, quint32 e) { return (al * e + 255) >> 8; }
};

struct InvAlphaRule
{
    static quint32 alpha(quint32 al, quint32, quint32 e) { return (al * (255 - e) + 255) >> 8; }
};

struct BlueRule
{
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
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return std::min(al, luma8(upper)); }
};

struct InvStepLumaRule
{
    static quint32 alpha(quint32 al, quint32 upper, quint32) { return al - std::min(al, luma8(upper)); }
};

template <class Rule>
struct StencilKernel
{
    quint32 operator()(quint32 lower, quint32 upper, quint32 e) const
    {
        return Rule::alpha(lower >> 24, upper, e) << 24 | (lower & 0x00ffffff);
    }
};

template <class Rule>
void stencilRegion(ImageSurfaceBase *dst, const ImageSurfaceBase *lower, const ImageSurfaceBase *upper,
                   const ImageSurfaceBase *mask, const StepRect &rect, float opacity)
{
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

DAUBRICK_DEFINE_STENCIL(BlendStencilAlpha, AlphaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilInvAlpha, InvAlphaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilBlue, BlueRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilLuma, LumaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilInvLuma, InvLumaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilStepLuma, StepLumaRule)
DAUBRICK_DEFINE_STENCIL(BlendStencilInvStepLuma, InvStepLumaRule)
