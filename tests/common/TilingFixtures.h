#ifndef DAUBRICK_TILINGFIXTURES_H
#define DAUBRICK_TILINGFIXTURES_H

// Runs a filter's passes on the calling thread, either each pass as one tile
// over the whole rectangle or cut into small tiles (strips of whole lines for
// the row and column modes), so that a test can show a kernel gives the same
// image however a run is cut.

#include "Filter.h"
#include "ImageSurface.h"

#include <QRect>
#include <algorithm>
#include <memory>

namespace tilingfixtures {

// tileW x tileH tiles in mode 0, strips of tileH rows in mode 1 and of tileW
// columns in mode 2; tileW or tileH 0 means the whole rectangle. The last
// pass writes result; every tile is aligned to the step.
inline void runPassesInTiles(Filter &filter, const ImageSurfaceBase *source, ImageSurfaceBase *result,
                             const StepRect &rect, bool finalRender, int tileW = 0, int tileH = 0)
{
    const int n = filter.passCount(finalRender);
    ImageSurfaceBase scratch(rect.rect());
    ImageSurfaceBase *buffers[2] = {result, &scratch};
    int d = (n & 1) ^ 1;
    const ImageSurfaceBase *passSource = source;
    const QRect r = rect.rect();
    for (int p = 0; p < n; ++p) {
        const FilterPassTablesPtr tables = filter.beginPass(p);
        const int mode = filter.tileMode(p);
        const int w = (tileW <= 0 || mode == 1) ? r.width() : tileW;
        const int h = (tileH <= 0 || mode == 2) ? r.height() : tileH;
        for (int y = r.top(); y <= r.bottom(); y += h)
            for (int x = r.left(); x <= r.right(); x += w) {
                const QRect piece = QRect(x, y, w, h) & r;
                const QRect aligned = alignToStep(rect, piece);
                FilterProcess job(nullptr, &filter, source, passSource, buffers[d],
                                  StepRect(aligned, rect.step), finalRender, p, QRect());
                job.imageBounds[0] = r.left();
                job.imageBounds[1] = r.top();
                job.imageBounds[2] = r.right();
                job.imageBounds[3] = r.bottom();
                job.tables = tables;
                if (!job.tile.isEmpty())
                    filter.runTile(buffers[d], passSource, &job);
            }
        passSource = buffers[d];
        d ^= 1;
    }
}

// The largest difference of any channel of two pixels.
inline int channelDifference(unsigned int a, unsigned int b)
{
    int d = 0;
    for (int c = 0; c < 32; c += 8)
        d = std::max(d, std::abs(int((a >> c) & 0xff) - int((b >> c) & 0xff)));
    return d;
}

// The largest channel difference over the stepped pixels of rect.
inline int largestDifference(const ImageSurfaceBase &a, const ImageSurfaceBase &b, const StepRect &rect)
{
    int d = 0;
    for (int y = rect.y0; y <= rect.y1; y += rect.step)
        for (int x = rect.x0; x <= rect.x1; x += rect.step)
            d = std::max(d, channelDifference(*a.constPixelPtr(x, y), *b.constPixelPtr(x, y)));
    return d;
}

} // namespace tilingfixtures

#endif
