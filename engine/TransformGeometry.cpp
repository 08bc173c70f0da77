#include "TransformGeometry.h"

#include "BlendModes.h"
#include "ImageSurface.h"
#include "QuadWarp.h"
#include "StencilOps.h"

#include <cmath>

void rotatedRectCorners(const QRect &rect, float angle, float quad[4][2])
{
    rotatedRectCornersAbout(rect, rect, angle, quad);
}

namespace {

// In float from the start: right + 1 must not overflow for a rectangle
// reaching the end of the int range.
void rectEdges(const QRect &rect, float &x0, float &y0, float &x1, float &y1)
{
    x0 = float(rect.left());
    y0 = float(rect.top());
    x1 = float(rect.right()) + 1.0f;
    y1 = float(rect.bottom()) + 1.0f;
}

} // namespace

void rotatedRectCornersAbout(const QRect &rect, const QRect &about, float angle, float quad[4][2])
{
    // An angle that is not a number would make every corner one; such a
    // rotation is no rotation.
    if (!std::isfinite(angle))
        angle = 0.0f;
    float x0, y0, x1, y1, ax0, ay0, ax1, ay1;
    rectEdges(rect, x0, y0, x1, y1);
    rectEdges(about, ax0, ay0, ax1, ay1);
    const float cx = (ax0 + ax1) / 2.0f;
    const float cy = (ay0 + ay1) / 2.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0] - cx;
        const float dy = corners[i][1] - cy;
        quad[i][0] = dx * c - dy * s + cx;
        quad[i][1] = dx * s + dy * c + cy;
    }
}

void compositeTransformed(ImageSurfaceBase *dst, const ImageSurfaceBase *layerSurface,
                          const ImageSurfaceBase *floating, ImageSurfaceBase *scratch,
                          ImageSurfaceBase *maskOut, const ImageSurfaceBase *savedMask,
                          const float quad[4][2], bool wholeLayer, const StepRect &rect)
{
    if (!dst || !scratch || !quad || rect.isEmpty())
        return;
    // Operands the caller lacks read as nothing: a missing layer as
    // transparent, a missing saved mask as nothing selected.
    const ImageSurfaceBase nothing(0, 0);

    if (wholeLayer) {
        dst->clearRect(rect);
    } else {
        // Cut the lifted pixels out of the layer: alpha - min(alpha, mask luma).
        const BlendStencilInvStepLuma cut{};
        cut.blend(dst, layerSurface ? layerSurface : &nothing, savedMask ? savedMask : &nothing, rect, 1.0f);
    }

    scratch->clearRect(rect);
    if (floating)
        warpQuad(scratch, floating, quad, rect);
    const BlendNormal over{};
    over.blend(dst, dst, scratch, rect, 1.0f);

    // The moved selection is the coverage of the moved pixels.
    if (!wholeLayer && maskOut) {
        maskOut->clearRect(rect);
        maskOut->copyAlphaAsGreyRect(scratch, rect);
        maskOut->fillStepGaps(rect);
    }
}

bool arrowKeyStep(int key, Qt::KeyboardModifiers modifiers, float zoom, bool fractional, float step[2])
{
    float dx = 0.0f;
    float dy = 0.0f;
    switch (key) {
    case Qt::Key_Left:
        dx = -1.0f;
        break;
    case Qt::Key_Right:
        dx = 1.0f;
        break;
    case Qt::Key_Up:
        dy = -1.0f;
        break;
    case Qt::Key_Down:
        dy = 1.0f;
        break;
    default:
        return false;
    }
    if (modifiers & Qt::ShiftModifier) {
        dx *= 10.0f;
        dy *= 10.0f;
    }
    float unit = zoom > 0.0f && std::isfinite(zoom) ? 1.0f / zoom : 1.0f;
    if (!fractional) {
        unit = std::trunc(unit);
        if (unit <= 0.0f)
            unit = 1.0f;
    }
    step[0] = dx * unit;
    step[1] = dy * unit;
    return true;
}
