#ifndef DAUBRICK_BLENDOP_H
#define DAUBRICK_BLENDOP_H

#include <QtGlobal>

#include <array>

class ImageSurfaceBase;
struct StepRect;

// Dividing by a result alpha (or a luma) is a multiplication by an entry of
// this table and a 16-bit shift: for a sum S <= 255 * A, (S * t[A]) >> 16 is
// S / A rounded down or one more, and never above 255. Entry i is
// 65536 / i + 1; entry 0 is 0 so that an empty divisor gives 0.
//
// The compiler builds it: it exists before any thread can blend, so there is
// nothing to initialise or guard at run time.
constexpr std::array<quint32, 256> makeReciprocalTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 1; i < 256; ++i)
        t[i] = 65536 / i + 1;
    return t;
}
inline constexpr std::array<quint32, 256> reciprocalTable = makeReciprocalTable();

// The opacity as the integer 0..256 that blending multiplies by: 256 times the
// opacity in single precision, truncated. Anything from 1 up gives 256,
// anything from 0 down (and NaN) gives 0; the float is limited before it is
// converted, because a float-to-int conversion out of range is undefined.
inline int blendOpacity(float opacity)
{
    const float scaled = 256.0f * opacity;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 256.0f)
        return 256;
    return int(scaled);
}

// How much of the upper pixel shows (0..255), from its alpha, the integer
// opacity o and, in the masked form, the mask value m (the mask's low byte).
inline quint32 effectiveAlpha(quint32 upperAlpha, int o)
{
    return (upperAlpha * quint32(o)) >> 8;
}
inline quint32 effectiveAlphaMasked(quint32 upperAlpha, int o, quint32 m)
{
    return (m * effectiveAlpha(upperAlpha, o) * 258) >> 16;
}

// Combines a lower and an upper surface into a destination over a stepped
// rectangle, at an opacity and optionally through a grey mask, or combines
// single pixels. Operators hold no state: one operator may serve any number
// of calls at once on several threads, each writing its own part of dst.
//
// Only dst's bounds clip the rectangle; lower, upper and mask are read with
// ImageSurfaceBase::pixelAt (wrapped, or their default pixel outside them).
// dst may be the lower or the upper surface. Every visited destination pixel
// is written; where the upper pixel has no effect it receives the lower pixel.
class BlendOp
{
public:
    BlendOp() = default;
    virtual ~BlendOp();

    virtual void blend(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,
                       const ImageSurfaceBase *upper, const StepRect &rect,
                       float opacity) const = 0;
    // A null mask gives exactly blend().
    virtual void blendMasked(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,
                             const ImageSurfaceBase *upper, const ImageSurfaceBase *mask,
                             const StepRect &rect, float opacity) const = 0;
    // The pixel blend() writes for these operands, bit for bit.
    virtual unsigned int blendPixel(unsigned int lower, unsigned int upper, float opacity) const = 0;
    // Stencils change only the lower pixel's alpha; layer modes composite.
    virtual bool isStencil() const;
};

// The overrides every concrete operator declares.
#define DAUBRICK_BLEND_OP_OVERRIDES                                                          \
    void blend(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,                         \
               const ImageSurfaceBase *upper, const StepRect &rect, float opacity)           \
        const override;                                                                      \
    void blendMasked(ImageSurfaceBase *dst, const ImageSurfaceBase *lower,                   \
                     const ImageSurfaceBase *upper, const ImageSurfaceBase *mask,            \
                     const StepRect &rect, float opacity) const override;                    \
    unsigned int blendPixel(unsigned int lower, unsigned int upper, float opacity)           \
        const override;

// A new operator for a layer blend mode number (0 Normal .. 19 Exclusion);
// any other number gives Normal. The caller owns it. Null only when memory
// is exhausted.
BlendOp *createBlendOp(int mode);

#endif
