#ifndef DAUBRICK_LUMACHROMA_H
#define DAUBRICK_LUMACHROMA_H

#include <algorithm>

// Kernels that change a pixel's brightness alone split it into an integer
// luma and two chroma differences, change the luma and rebuild the colour.

// Luma in quarter steps, 0..1020.
inline int quarterLuma(unsigned int p)
{
    const int r = int((p >> 16) & 0xff);
    const int g = int((p >> 8) & 0xff);
    const int b = int(p & 0xff);
    return (77 * r + 150 * g + 29 * b + 128) >> 6;
}

// The pixel o with its luma replaced by `luma` (quarter steps, any value):
// o's chroma and alpha are kept, every channel clamped to a byte.
inline unsigned int withQuarterLuma(unsigned int o, int luma)
{
    const int r = int((o >> 16) & 0xff);
    const int g = int((o >> 8) & 0xff);
    const int b = int(o & 0xff);
    const int cr = (512 * r - 429 * g - 83 * b) >> 8;
    const int cb = (512 * b - 172 * r - 340 * g) >> 8;
    const int y = luma < 4 ? 0 : (luma > 1023 ? 255 : luma >> 2);
    const int r2 = std::clamp(y + ((cr * 358) >> 10), 0, 255);
    const int g2 = std::clamp(y - ((cb * 88 + cr * 182) >> 10), 0, 255);
    const int b2 = std::clamp(y + ((cb * 453) >> 10), 0, 255);
    return (o & 0xff000000u) | unsigned(r2 << 16) | unsigned(g2 << 8) | unsigned(b2);
}

// A float luma in quarter steps truncated to an int, safe for NaN and for
// values beyond int (both ends fall outside 4..1023 alike).
inline int truncatedLuma(float v)
{
    if (!(v > -4096.0f))
        return -1;
    return v < 4096.0f ? int(v) : 4096;
}

#endif
