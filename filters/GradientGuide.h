#ifndef DAUBRICK_GRADIENTGUIDE_H
#define DAUBRICK_GRADIENTGUIDE_H

#include "Gradient.h"

class ImageCanvas;
class QPainter;

// What the gradient fill filter and the gradient tool draw over the canvas:
// the line from start to end (image coordinates) and a marker for each stop
// along it. The end stops are filled with their colour, the others with a
// colour that contrasts with theirs, innerRadius view pixels wide; both
// handles always show as circles of radius 8. An angle gradient shows only
// its end stops.
void paintGradientGuide(QPainter *painter, ImageCanvas *canvas, Gradient *gradient, const QPointF &start,
                        const QPointF &end, bool reverse, Gradient::GradientType type, int innerRadius);

#endif
