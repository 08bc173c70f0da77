#ifndef DAUBRICK_PATCHSEARCHFILL_H
#define DAUBRICK_PATCHSEARCHFILL_H

class ImageSurfaceBase;
struct StepRect;

// Fills the pixels of dst within rect with pixels of source, choosing for
// each the source position whose neighbourhood best matches its own (a
// randomised nearest-neighbour field search: random start, propagation along
// alternating scan lines, random search of halving radius), and blends the
// result into dst through mask (null: everywhere). Pixels where the mask is
// 255 keep their own colour. Every pixel of the rectangle takes part,
// whatever its step. The same inputs always give the same result.
void patchSearchFill(ImageSurfaceBase *dst, const ImageSurfaceBase *source, const ImageSurfaceBase *mask,
                     const StepRect &rect);

#endif
