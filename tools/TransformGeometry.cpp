#include "TransformGeometry.h"

#include <cmath>

void rotatedRectCorners(const QRect &rect, float angle, float quad[4][2])
{
    // An angle that is not a number would make every corner one; such a
    // rotation is no rotation.
    if (!std::isfinite(angle))
        angle = 0.0f;
    // In float from the start: right + 1 must not overflow for a rectangle
    // reaching the end of the int range.
    const float x0 = float(rect.left());
    const float y0 = float(rect.top());
    const float x1 = float(rect.right()) + 1.0f;
    const float y1 = float(rect.bottom()) + 1.0f;
    const float cx = (x0 + x1) / 2.0f;
    const float cy = (y0 + y1) / 2.0f;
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
