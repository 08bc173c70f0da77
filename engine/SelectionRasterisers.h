#ifndef DAUBRICK_SELECTIONRASTERISERS_H
#define DAUBRICK_SELECTIONRASTERISERS_H

#include <QPointF>
#include <QRect>
#include <QVector>

class ImageSurfaceBase;

// Shape painters of the selection commands: each paints its shape as opaque
// grey (level, level, level, 255) into a surface addressed in image
// coordinates, leaving every pixel outside the shape untouched. The level is
// 0 for a subtracting command and 255 otherwise.

// The inclusive rectangle, hard-edged.
void drawMaskRect(ImageSurfaceBase *surface, const QRect &rect, int level);
// The ellipse inscribed in the inclusive rectangle, antialiased: edge pixels
// get partial alpha.
void drawMaskEllipse(ImageSurfaceBase *surface, const QRect &rect, int level);
// The polygon through the points, odd-even rule, hard-edged.
void drawMaskPolygon(ImageSurfaceBase *surface, const QVector<QPointF> &points, int level);

#endif
