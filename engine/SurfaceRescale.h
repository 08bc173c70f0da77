#ifndef DAUBRICK_SURFACERESCALE_H
#define DAUBRICK_SURFACERESCALE_H

#include <QRect>
#include <QSize>
#include <QVector>

class ImageSurfaceBase;

// Cubic kernels over -2 < x < 2, zero outside. The resampler stretches them
// so that only the positive inner lobe (|x| <= 1) is ever evaluated.
float catmullRomKernel(float x);
float mitchellKernel(float x);

// One destination tile of ImageSurfaceBase::rescale, run on the global
// thread pool. Each job reads the source rows and columns its windows reach
// and writes only its own tile of the new buffer.
struct RescaleProcess
{
    QRect destination;          // the new bounds; only the size is used
    QRect tile;                 // destination pixel indices, 0-based
    const ImageSurfaceBase *source = nullptr;
    const unsigned int *sourcePixels = nullptr;
    unsigned int *destinationPixels = nullptr;
    bool done = false;          // set once the tile has been written

    void run();
};

// The tiles a destination of this size is cut into: rows from the top, each
// row from the left, at most 512 x 512 and about half the size per side, so
// that two or more pixels per side give at least two tiles per side. Rows of
// tiles are lowered (to no fewer than 16 pixels) until there are some 64
// tiles, so that a reduction's few output rows still feed every thread.
QVector<QRect> rescaleTiles(const QSize &destination);

// Resamples the whole of source into destination, a buffer of size's pixels
// that nothing else writes meanwhile (ImageSurfaceBase::rescale without the
// new buffer, so that a caller can keep one). Returns false, with the buffer
// partly written, when working memory could not be had.
bool rescaleInto(const ImageSurfaceBase &source, unsigned int *destination, const QSize &size);

// The resampling window of one destination index along one axis: the source
// indices whose pixel centres lie within the support of the destination
// pixel's centre, clipped to the source. Exposed for tests.
struct RescaleWindow
{
    int first;
    int last;
};
double rescaleSupport(int sourceSize, int destinationSize);
RescaleWindow rescaleWindow(int index, int sourceSize, int destinationSize);

#endif
