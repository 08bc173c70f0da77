#ifndef DAUBRICK_WARPSTROKE_H
#define DAUBRICK_WARPSTROKE_H

#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>

class ImageSurfaceBase;
struct StepRect;

// One warp gesture: where it began, where the pointer is, and what the mode
// made of the movement. The warp is an inverse mapping: sourcePoint tells
// where each output pixel samples the pixels being warped.
struct WarpStroke {
    enum Mode { Pull = 0, Scale = 1, Rotate = 2 };

    float centre[2] = {0.0f, 0.0f};
    float current[2] = {0.0f, 0.0f};
    float radius = 0.0f;
    float reach = 0.0f;
    float rotation = 0.0f;
    float scale = 0.0f;
    float startAngle = 0.0f;
    bool angleStarted = false;
    int mode = Pull;

    // Follows the pointer at p; damping below 1 slows the movement down.
    void update(const float p[2], float damping);
    QPointF sourcePoint(float x, float y) const;
    // The same for one mode, in floats, for the warp's inner loops.
    template <int Mode>
    void sourcePoint(float x, float y, float &qx, float &qy) const;
    // The pixels the gesture can move, inclusive.
    QRect bounds() const;
};

template <int Mode>
inline void WarpStroke::sourcePoint(float x, float y, float &qx, float &qy) const
{
    if constexpr (Mode == Pull) {
        const float r = std::max(reach, radius);
        const float cx = x - centre[0];
        const float cy = y - centre[1];
        const float s = std::max(0.0f, r * r - (cx * cx + cy * cy));
        const float px = x - current[0];
        const float py = y - current[1];
        const float d2 = px * px + py * py + s;
        float w = d2 > 0.0f ? s / d2 : 0.0f;
        w *= w;
        w *= w;
        qx = x + w * (centre[0] - current[0]);
        qy = y + w * (centre[1] - current[1]);
    } else if constexpr (Mode == Scale) {
        const float vx = x - centre[0];
        const float vy = y - centre[1];
        const float g = std::sqrt(vx * vx + vy * vy);
        if (g >= radius || g < 0.01f) {
            qx = x;
            qy = y;
            return;
        }
        const float f = 1.0f - g / radius;
        const float k = 1.0f + f * f * (2.0f * f - 3.0f) * scale;
        qx = centre[0] + vx * k;
        qy = centre[1] + vy * k;
    } else if constexpr (Mode == Rotate) {
        const float vx = x - centre[0];
        const float vy = y - centre[1];
        const float g2 = vx * vx + vy * vy;
        const float r2 = radius * radius;
        if (g2 >= r2) {
            qx = x;
            qy = y;
            return;
        }
        const float u = 1.0f - g2 / r2;
        const float angle = u * u * rotation;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        qx = centre[0] + c * vx - s * vy;
        qy = centre[1] + s * vx + c * vy;
    } else {
        qx = x;
        qy = y;
    }
}

// Warps source into dst over r at r's step: the warped pixels inside the
// gesture's bounds, a copy elsewhere.
void warpRect(ImageSurfaceBase *dst, const ImageSurfaceBase *source, const WarpStroke &gesture, const StepRect &r);

// The warped layer over r. With the whole layer the warped copy replaces
// dst; with a selection dst is lower without the selected pixels, with the
// warped ones laid over it, and maskOut receives the warped selection.
void warpComposite(ImageSurfaceBase *dst, const ImageSurfaceBase *lower, const ImageSurfaceBase *source,
                   ImageSurfaceBase *scratch, ImageSurfaceBase *maskOut, const ImageSurfaceBase *selectionCopy,
                   const WarpStroke &gesture, bool wholeLayer, const StepRect &r);

#endif
