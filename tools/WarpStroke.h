#ifndef DAUBRICK_WARPSTROKE_H
#define DAUBRICK_WARPSTROKE_H

#include <QPointF>
#include <QRect>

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
    // The pixels the gesture can move, inclusive.
    QRect bounds() const;
};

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
