#ifndef DAUBRICK_BRUSHSTROKE_H
#define DAUBRICK_BRUSHSTROKE_H

#include <QList>
#include <QRect>

class BrushSettings;
class BrushSurface;
class ImageSurfaceBase;

// One stroke in progress: places dabs along the pointer path at the spacing
// of the settings, with their jitter, pressure dynamics and smudge colour,
// and hands each to a surface.
struct BrushStroke {
    float lastPressure = 0.0f;
    // Distance along the next segment at which the next dab falls.
    float carry = 0.0f;
    float dabPressure = 0.0f;
    float prevDabPos[2] = {0.0f, 0.0f};
    float segmentStart[2] = {0.0f, 0.0f};
    float lastPoint[2] = {0.0f, 0.0f};
    float carriedColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const ImageSurfaceBase *sampleSurface = nullptr;
    // Union of the bounds of every dab submitted since begin.
    QRect dirtyRect; // empty: (0, 0, -1, -1)

    void begin(BrushSettings *settings, BrushSurface *surface, const ImageSurfaceBase *sample, const float pos[2],
               float pressure);
    // False once the stroke has ended (pressure 0).
    bool addPoint(BrushSettings *settings, BrushSurface *surface, const float pos[2], float pressure);
    bool emitDabs(BrushSettings *settings, BrushSurface *surface, float pressure, const float pos[2]);
    void pickUpColour(BrushSettings *settings, BrushSurface *surface, const float pos[2], float radius,
                      float rgba[4]) const;
    void stampAt(BrushSettings *settings, BrushSurface *surface, const float pos[2], float pressure);
};

// The rows of a region cut into strips of at most the given height, top to
// bottom, as a stroke is committed in parallel.
QList<QRect> strokeStrips(const QRect &region, int rows = 256);

#endif
