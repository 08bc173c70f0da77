#ifndef DAUBRICK_DAB_H
#define DAUBRICK_DAB_H

#include <QColor>
#include <QRect>

class ImageSurfaceBase;
class QImage;

// One stamp of a brush, drawn by ImageSurfaceBase::renderDab. The brush
// engine fills every field; filters that stamp dabs may leave the bounds
// empty and let the renderer work them out.
struct Dab
{
    // Square tip read through its low byte (0 = full paint, 255 = none).
    // Null selects the round procedural tip. Only read, never owned.
    const ImageSurfaceBase *tip = nullptr;
    // Paper texture read at image coordinates through pixelAt (usually
    // wrapping), low byte. Null means no texture. Only read, never owned.
    const ImageSurfaceBase *texture = nullptr;
    QColor colour;
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;         // diameter in pixels
    float angle = 0.0f;        // radians; image tips only
    float hardness = 0.0f;     // 0 to 1; round tip only
    float textureDepth = 0.0f; // 0 to 1; 0 or less draws without texture
    // Pixel bounds of an image tip; zero width and height ask the renderer to
    // work them out. The round tip always works out its own.
    QRect bounds;
};

// Paints a round soft tip, opaque black inside and opaque white outside, over
// the whole image. Used for the icons of procedural brush tips.
void renderRoundBrushTip(QImage &image, float hardness);

#endif
