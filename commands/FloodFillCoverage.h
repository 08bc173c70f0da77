#ifndef DAUBRICK_FLOODFILLCOVERAGE_H
#define DAUBRICK_FLOODFILLCOVERAGE_H

#include <QPoint>
#include <QRect>

#include <memory>

class ImageSurfaceBase;

// The colour distance of the flood fill and the magic wand, in integers so
// that the live preview and the committed fill take the same pixels. The
// value can exceed 65535 (opaque green against opaque magenta); no tolerance
// of 1 or less takes such a pixel.
struct FloodColour
{
    int y4 = 0;   // luma with two extra bits
    int y = 0;
    int cb = 0;
    int cr = 0;
    int a = 0;
};

inline FloodColour floodColour(unsigned int argb)
{
    const int a = int(argb >> 24);
    const int r = int((argb >> 16) & 0xff);
    const int g = int((argb >> 8) & 0xff);
    const int b = int(argb & 0xff);
    const int luma = 77 * r + 150 * g + 29 * b + 128;
    // Right shifts of negative values round toward minus infinity here.
    return FloodColour{luma >> 6, luma >> 8, (512 * b - 172 * r - 340 * g) >> 8,
                       (512 * r - 429 * g - 83 * b) >> 8, a};
}

inline int floodDistance(const FloodColour &s, const FloodColour &p, bool lumaOnly)
{
    const int da = s.a - p.a;
    if (lumaOnly) {
        const int dy = s.y - p.y;
        return (6 * da * da + ((2 * dy * dy) >> 2)) >> 4;
    }
    const int dy4 = s.y4 - p.y4;
    const int dcb = s.cb - p.cb;
    const int dcr = s.cr - p.cr;
    return (((2 * dy4 * dy4 + 4 * (dcb * dcb + dcr * dcr)) >> 2) + 6 * da * da) >> 4;
}

inline int floodDistance(unsigned int seed, unsigned int pixel, bool lumaOnly)
{
    return floodDistance(floodColour(seed), floodColour(pixel), lumaOnly);
}

// The largest distance a tolerance takes: a pixel matches when this is at
// least its distance.
inline float floodThreshold(float tolerance)
{
    return tolerance * tolerance * 65535.0f;
}

// One coverage computation over a work rectangle: 256 for a pixel inside the
// region, 0 outside, 1 to 255 on a softened edge.
struct FloodFillContext
{
    std::unique_ptr<int[]> coverage;
    int width = -1;
    int height = -1;
    // The covered pixels, image coordinates; (0, 0, -1, -1) when none.
    QRect bound = QRect(0, 0, -1, -1);
    float tolerance = 0.0f;
    bool antialias = true;
    bool contiguous = true;
    bool lumaOnly = false;
    unsigned int seedColour = 0;

    // The entry of an image pixel inside the work rectangle.
    int &at(const QRect &rect, int x, int y)
    {
        return coverage[qsizetype(y - rect.top()) * width + (x - rect.left())];
    }
};

// Fills context's coverage over rect for the region grown from seed in
// sample's colours (a scanline fill when contiguous, every matching pixel
// otherwise), then softens its edge when antialiasing. An empty sample covers
// the whole rectangle at 255. False, with no buffer, when rect is empty,
// larger than a surface may be (INT_MAX bytes) or the memory cannot be had.
bool computeCoverage(FloodFillContext *context, const ImageSurfaceBase *sample, const QPoint &seed,
                     const QRect &rect);

#endif
