#ifndef DAUBRICK_SURFACEINTERNAL_H
#define DAUBRICK_SURFACEINTERNAL_H

// Helpers shared by the surface's own source files. Not part of the engine's
// public interface.

#include "ImageSurface.h"

namespace SurfaceInternal {

// The visited rectangle of a region operation: r within the given bounds,
// aligned to r's step. Empty when nothing is visited.
inline QRect regionOf(const StepRect &r, const QRect &bounds)
{
    const QRect clipped = r.rect() & bounds;
    if (clipped.isEmpty())
        return QRect();
    return alignToStep(r, clipped);
}

// round(a * m/255 + b * (1 - m/255)) for bytes a, b and m. The exact value
// is (a m + b (255 - m)) / 255, whose fraction is never one half, so adding
// 127 before the integer division rounds exactly as the float form would.
inline unsigned int mixByte(unsigned int a, unsigned int b, unsigned int m)
{
    return (a * m + b * (255 - m) + 127) / 255;
}

// mixByte on each of the four channels of two pixels, alpha included.
inline unsigned int mixPixel(unsigned int a, unsigned int b, unsigned int m)
{
    return mixByte(a & 0xff, b & 0xff, m)
        | mixByte((a >> 8) & 0xff, (b >> 8) & 0xff, m) << 8
        | mixByte((a >> 16) & 0xff, (b >> 16) & 0xff, m) << 16
        | mixByte(a >> 24, b >> 24, m) << 24;
}

// An opaque grey pixel whose three colour bytes are g.
inline unsigned int greyPixel(unsigned int g)
{
    return 0xff000000u | g * 0x010101u;
}

} // namespace SurfaceInternal

#endif
