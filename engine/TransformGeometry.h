#ifndef DAUBRICK_TRANSFORMGEOMETRY_H
#define DAUBRICK_TRANSFORMGEOMETRY_H

#include <QRect>
#include <Qt>

// The corners of the inclusive rectangle, right and bottom exclusive, in the
// order top-left, top-right, bottom-right, bottom-left, turned by angle
// (radians; positive turns x toward y) about the rectangle's centre. Single
// precision throughout, so that previews and the committed rotation agree.
void rotatedRectCorners(const QRect &rect, float angle, float quad[4][2]);
// The same corners of rect, turned about the centre of another rectangle
// (a mask that does not share its layer's bounds turns with the layer).
void rotatedRectCornersAbout(const QRect &rect, const QRect &about, float angle, float quad[4][2]);

class ImageSurfaceBase;
struct StepRect;

// Renders lifted pixels onto a quad over one stepped rectangle, for the
// transform and move previews and the transform command. dst receives the
// layer with the lifted pixels cut out (whole layer: nothing) and the
// floating pixels warped onto quad over it; in selection mode maskOut receives
// the coverage of the moved pixels as the new selection. Writes only inside
// rect, so disjoint rectangles may run at once. dst may be layerSurface and
// maskOut may be savedMask. scratch is any surface covering rect.
void compositeTransformed(ImageSurfaceBase *dst, const ImageSurfaceBase *layerSurface,
                          const ImageSurfaceBase *floating, ImageSurfaceBase *scratch,
                          ImageSurfaceBase *maskOut, const ImageSurfaceBase *savedMask,
                          const float quad[4][2], bool wholeLayer, const StepRect &rect);

// The move of an arrow key for the transform and move tools: Left, Right, Up
// or Down as a unit step, ten times that with Shift, times 1 / zoom. The
// step is truncated to a whole pixel of at least 1 unless fractional is set.
// False (and step left alone) for any other key.
bool arrowKeyStep(int key, Qt::KeyboardModifiers modifiers, float zoom, bool fractional, float step[2]);

#endif
