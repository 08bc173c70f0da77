/*
 * Draws a camera-raw layer into a quad by giving the shared quad warp a source that develops
 * pixels on request, from one pyramid level picked once per call.
 */
#include "PyramidWarp.h"

#include "CameraRawLayer.h"
#include "ImageSurface.h"
#include "QuadWarp.h"

namespace {

class DevelopedPixels : public WarpPixelSource
{
public:
    DevelopedPixels(const CameraRawLayer *layer, int level) : m_layer(layer), m_level(level) {}
    QRect bounds() const override { return m_layer->rawBounds(); }
    unsigned int pixel(int x, int y) const override { return m_layer->developPixel(x, y, m_level); }

private:
    const CameraRawLayer *m_layer;
    int m_level;
};

} // namespace

void warpQuadFromPyramid(ImageSurfaceBase *dst, const Layer *rawLayer, const float quad[4][2], const StepRect &rect)
{
    const auto *layer = qobject_cast<const CameraRawLayer *>(rawLayer);
    // The cast also yields null for a null layer, so dst stays untouched in each of these cases.
    if (!layer || !layer->rawBitmap())
        return;
    warpQuadFromSource(dst, DevelopedPixels(layer, CameraRawLayer::levelForScale(rect.step)), quad, rect);
}
