#ifndef DAUBRICK_POINTKERNEL_H
#define DAUBRICK_POINTKERNEL_H

#include "Filter.h"

#include <algorithm>

// Clamps a tone value in 0..1 scaled by 255 to a byte, truncating: what
// clamp(int(v * 255), 0, 255) gives, but safe for NaN and for values
// beyond int.
inline int toneToByte(float v)
{
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return int(scaled);
}

inline int clampByte(int v)
{
    return std::clamp(v, 0, 255);
}

// The loop of every point kernel: each sampled pixel of the job's tile is
// read from src (its default pixel outside its bounds), mapped by fn and
// written to dst where dst has it. Rows are counted and the run's stop
// request is checked before each one.
template<class PixelFn>
void mapTilePixels(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job, PixelFn fn)
{
    const StepRect &t = job->tile;
    job->rowsDone = 0;
    if (t.isEmpty()) {
        job->rowsTotal = 0;
        return;
    }
    const int m = t.step;
    job->rowsTotal = (t.y1 - t.y0) / m + 1;
    const QRect out = dst->bounds();
    const QRect in = src->bounds();
    // The sampled columns that dst holds.
    const int xa = t.x0 < out.left() ? t.x0 + ceilDiv(out.left() - t.x0, m) * m : t.x0;
    const int xb = std::min(t.x1, out.right());
    for (int y = t.y0; y <= t.y1; y += m) {
        if (!job->nextUnit())
            return;
        if (y < out.top() || y > out.bottom() || xa > xb)
            continue;
        unsigned int *d = dst->pixelPtr(xa, y);
        const int count = (xb - xa) / m + 1;
        if (y >= in.top() && y <= in.bottom() && xa >= in.left() && xb <= in.right()) {
            const unsigned int *s = src->constPixelPtr(xa, y);
            for (int i = 0; i < count; ++i)
                d[qsizetype(i) * m] = fn(s[qsizetype(i) * m]);
        } else {
            for (int i = 0; i < count; ++i)
                d[qsizetype(i) * m] = fn(src->pixelAt(xa + i * m, y));
        }
    }
}

#endif
