#ifndef DAUBRICK_PYRAMIDWARP_H
#define DAUBRICK_PYRAMIDWARP_H

class ImageSurfaceBase;
class Layer;
struct StepRect;

// warpQuad for a camera-raw layer: its bounds are the source rectangle and
// its pixels are developed on demand from the level of its pyramid that
// suits rect's step. The caller holds the project mutex and ran the layer's
// prepareForComposite under it, as a compositing pass does: the raw levels
// and develop tables are replaced only under that mutex, and the warp may
// read them from several pool threads at once. Any other layer kind draws
// nothing.
void warpQuadFromPyramid(ImageSurfaceBase *dst, const Layer *rawLayer, const float quad[4][2], const StepRect &rect);

#endif
