#ifndef DAUBRICK_TRANSFORMGEOMETRY_H
#define DAUBRICK_TRANSFORMGEOMETRY_H

#include <QRect>

// The corners of the inclusive rectangle, right and bottom exclusive, in the
// order top-left, top-right, bottom-right, bottom-left, turned by angle
// (radians; positive turns x toward y) about the rectangle's centre. Single
// precision throughout, so that previews and the committed rotation agree.
void rotatedRectCorners(const QRect &rect, float angle, float quad[4][2]);

#endif
