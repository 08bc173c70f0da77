#ifndef DAUBRICK_BLENDREGION_H
#define DAUBRICK_BLENDREGION_H

// The walk over a destination rectangle that every blend operator shares.
// Included only by the operator sources.

#include "BlendOp.h"
#include "ImageSurface.h"

#include <algorithm>

namespace blendregion {

// Reads of one operand along a row: count pixels from pixels on, stride
// apart. Stride 0 repeats one pixel: the operand's default pixel where the
// row runs outside it.
struct Run
{
    const quint32 *pixels;
    qsizetype stride;
    qint64 count;
};

// The longest run of at most want reads of s at (x + i * step, y) that
// pixelAt would answer from one stretch of memory (or from the default
// pixel, at outside). Computed in 64 bits so that no origin overflows.
inline Run operandRun(const ImageSurfaceBase *s, qint64 x, qint64 y, int step, qint64 want,
                      const quint32 *outside)
{
    const qint64 w = s->width();
    const qint64 h = s->height();
    qint64 u = x - s->origin().x();
    qint64 v = y - s->origin().y();
    if (s->wrapMode()) {
        if (w <= 0 || h <= 0)
            return {outside, 0, want};
        u %= w;
        if (u < 0)
            u += w;
        v %= h;
        if (v < 0)
            v += h;
    } else {
        if (v < 0 || v >= h || u >= w)
            return {outside, 0, want};
        if (u < 0)
            return {outside, 0, std::min(want, (-u + step - 1) / step)};
    }
    const qint64 inside = (w - 1 - u) / step + 1;
    return {s->constPixels() + v * w + u, step, std::min(want, inside)};
}

// One destination pixel. kernel(lower, upper, e) is an operator family's
// rule for e >= 1; e = 0 always leaves the lower pixel.
template <bool Masked, class Kernel>
inline quint32 blendOne(const Kernel &kernel, quint32 lower, quint32 upper, quint32 maskPixel, int o)
{
    const quint32 e = Masked ? effectiveAlphaMasked(upper >> 24, o, maskPixel & 0xff)
                             : effectiveAlpha(upper >> 24, o);
    return e ? kernel(lower, upper, e) : lower;
}

// A kernel may add span(d, l, u, m, count, o) for contiguous runs at step 1
// (m null without a mask); it must write exactly what blendOne would.
template <class Kernel>
concept HasSpan = requires(const Kernel &k, quint32 *d, const quint32 *p) {
    k.span(d, p, p, p, qsizetype(1), 0);
};

// A run that is stepped, or reads an operand's default pixel, through the
// kernel's span: its pixels are gathered into contiguous buffers a stretch at
// a time, blended there and written back every step-th destination pixel.
// The lower buffer takes the result, as when dst is the lower surface.
template <bool Masked, class Kernel>
void gatheredSpan(const Kernel &kernel, quint32 *d, int step, const Run &lr, const Run &ur, const Run &mr,
                  qint64 count, int o)
{
    constexpr qint64 stretch = 256;
    constexpr qint64 prefetchAhead = 32;
    quint32 l[stretch];
    quint32 u[stretch];
    quint32 m[Masked ? stretch : 1];
    for (qint64 start = 0; start < count; start += stretch) {
        const qint64 c = std::min(stretch, count - start);
        for (qint64 i = 0; i < c; ++i) {
            // The stepped reads outrun the hardware prefetcher; a hint past
            // the run never faults.
            __builtin_prefetch(lr.pixels + (start + i + prefetchAhead) * lr.stride);
            __builtin_prefetch(ur.pixels + (start + i + prefetchAhead) * ur.stride);
            l[i] = lr.pixels[(start + i) * lr.stride];
            u[i] = ur.pixels[(start + i) * ur.stride];
            if constexpr (Masked) {
                __builtin_prefetch(mr.pixels + (start + i + prefetchAhead) * mr.stride);
                m[i] = mr.pixels[(start + i) * mr.stride];
            }
        }
        kernel.span(l, l, u, Masked ? m : nullptr, c, o);
        quint32 *out = d + start * step;
        for (qint64 i = 0; i < c; ++i)
            out[i * step] = l[i];
    }
}

// Blends every step-th pixel of every step-th row of rect (within dst) with
// the integer opacity o. Each row is cut into runs over which every operand
// is read from one stretch of memory or is its constant default pixel.
template <bool Masked, class Kernel>
void blendRegion(ImageSurfaceBase *dst, const ImageSurfaceBase *lower, const ImageSurfaceBase *upper,
                 const ImageSurfaceBase *mask, const StepRect &rect, int o, const Kernel &kernel)
{
    const QRect clipped = rect.rect() & dst->bounds();
    if (clipped.isEmpty())
        return;
    const QRect r = alignToStep(rect, clipped);
    if (r.isEmpty())
        return;
    const int n = std::max(rect.step, 1);
    const qint64 columns = (qint64(r.right()) - r.left()) / n + 1;
    const quint32 lowerOutside = lower->defaultPixel();
    const quint32 upperOutside = upper->defaultPixel();
    const quint32 maskOutside = Masked ? mask->defaultPixel() : 0;

    for (qint64 y = r.top(); y <= r.bottom(); y += n) {
        quint32 *d = dst->pixelPtr(r.left(), int(y));
        qint64 x = r.left();
        qint64 remaining = columns;
        while (remaining > 0) {
            const Run lr = operandRun(lower, x, y, n, remaining, &lowerOutside);
            const Run ur = operandRun(upper, x, y, n, lr.count, &upperOutside);
            Run mr{&maskOutside, 0, ur.count};
            if constexpr (Masked)
                mr = operandRun(mask, x, y, n, ur.count, &maskOutside);
            const qint64 count = mr.count;

            if constexpr (HasSpan<Kernel>) {
                if (n == 1 && lr.stride == 1 && ur.stride == 1 && (!Masked || mr.stride == 1))
                    kernel.span(d, lr.pixels, ur.pixels, Masked ? mr.pixels : nullptr, count, o);
                else
                    gatheredSpan<Masked>(kernel, d, n, lr, ur, mr, count, o);
            } else {
                for (qint64 i = 0; i < count; ++i)
                    d[i * n] = blendOne<Masked>(kernel, lr.pixels[i * lr.stride], ur.pixels[i * ur.stride],
                                                mr.pixels[i * mr.stride], o);
            }
            remaining -= count;
            if (remaining > 0) {
                d += count * n;
                x += count * n;
            }
        }
    }
}

} // namespace blendregion

#endif
