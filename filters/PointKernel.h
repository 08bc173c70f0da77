#ifndef DAUBRICK_POINTKERNEL_H
#define DAUBRICK_POINTKERNEL_H

#include "Filter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>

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
// read from src (its default pixel outside its bounds), mapped by
// fn(pixel, x, y) and written to dst where dst has it, row by row from the
// top, left to right. Rows are counted and the run's stop request is checked
// before each one.
template<class PixelFn>
void mapTilePixelsAt(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job, PixelFn fn)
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
                d[qsizetype(i) * m] = fn(s[qsizetype(i) * m], xa + i * m, y);
        } else {
            for (int i = 0; i < count; ++i)
                d[qsizetype(i) * m] = fn(src->pixelAt(xa + i * m, y), xa + i * m, y);
        }
    }
}

// The same loop for kernels that need only the pixel.
template<class PixelFn>
void mapTilePixels(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job, PixelFn fn)
{
    mapTilePixelsAt(dst, src, job, [&fn](unsigned int p, int, int) { return fn(p); });
}

// The tables a job's pass prepared, or, for a tile run without a prepared
// pass, tables built now.
template<class T, class Build>
std::shared_ptr<const T> passTables(const FilterProcess *job, Build build)
{
    if (auto tables = std::dynamic_pointer_cast<const T>(job->tables))
        return tables;
    return build();
}

// One 256-entry table per colour channel, red, green, blue.
struct RgbTables : FilterPassTables
{
    std::array<std::array<unsigned char, 256>, 3> rgb;
};

inline unsigned int rgbTablePixel(unsigned int p, const RgbTables &t)
{
    return (p & 0xff000000u) | unsigned(t.rgb[0][(p >> 16) & 0xff]) << 16 | unsigned(t.rgb[1][(p >> 8) & 0xff]) << 8
        | unsigned(t.rgb[2][p & 0xff]);
}

#endif
