#ifndef DAUBRICK_QUADWARP_H
#define DAUBRICK_QUADWARP_H

#include <QRect>
#include <QRectF>

#include <array>

class ImageSurfaceBase;
struct StepRect;

// The projective map from destination (px, py) back to source (sx, sy), up
// to a common factor, stored column by column:
//   sx = (p0 px + p3 py + p6) / (p2 px + p5 py + p8)
//   sy = (p1 px + p4 py + p7) / (p2 px + p5 py + p8)
using QuadTransform = std::array<float, 9>;

// A quadrilateral's corners receive the source rectangle's top-left,
// top-right, bottom-right and bottom-left in that order. An empty source or a
// quadrilateral that no projective map reaches gives the identity.
QuadTransform quadTransform(const float quad[4][2], const QRect &source);

// As quadTransform, but says whether the map is regular instead of falling
// back to the identity; warps draw nothing through a degenerate map.
bool quadTransformIfRegular(const float quad[4][2], const QRect &source, QuadTransform &out);

QRectF quadBounds(const float quad[4][2]);

// Draws src, stretched from its bounds onto quad, over dst within rect,
// sampling bilinearly through the inverse map. Writes only the visited
// pixels of rect, so concurrent calls on disjoint strips are safe. src and
// dst are different surfaces; a degenerate quad draws nothing.
void warpQuad(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const float quad[4][2], const StepRect &rect);

// Pixels for a warp that are made on demand rather than stored (developed
// camera raw samples). pixel() is only asked for positions inside bounds(),
// possibly from several threads at once.
class WarpPixelSource
{
public:
    virtual ~WarpPixelSource() = default;
    virtual QRect bounds() const = 0;
    virtual unsigned int pixel(int x, int y) const = 0;
};

// warpQuad with the source rectangle and pixels of a pixel source.
void warpQuadFromSource(ImageSurfaceBase *dst, const WarpPixelSource &src, const float quad[4][2],
                        const StepRect &rect);

#endif
