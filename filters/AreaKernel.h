#ifndef DAUBRICK_AREAKERNEL_H
#define DAUBRICK_AREAKERNEL_H

#include "Filter.h"

// The loop of area kernels that compute each sampled pixel of the job's tile
// on its own: fn(x, y) gives the pixel, written where dst has it. Rows are
// counted and the run's stop request is checked before each one.
template<class PixelFn>
void computeTilePixels(ImageSurfaceBase *dst, FilterProcess *job, PixelFn fn)
{
    const StepRect &t = job->tile;
    job->rowsDone = 0;
    if (t.isEmpty()) {
        job->rowsTotal = 0;
        return;
    }
    const int s = t.step;
    const QRect target = dst->bounds();
    job->rowsTotal = (t.y1 - t.y0) / s + 1;
    for (int y = t.y0; y <= t.y1; y += s) {
        if (!job->nextUnit())
            return;
        for (int x = t.x0; x <= t.x1; x += s)
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = fn(x, y);
    }
}

#endif
