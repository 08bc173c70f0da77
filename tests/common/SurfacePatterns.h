#ifndef DAUBRICK_TESTS_SURFACEPATTERNS_H
#define DAUBRICK_TESTS_SURFACEPATTERNS_H

#include "ImageSurface.h"

#include <QList>

// An opaque pattern in which neighbouring pixels differ in every channel, so a
// result shifted by one pixel or one channel never compares equal.
inline void fillPattern(ImageSurfaceBase *s, unsigned int seed)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) = 0xff000000u | ((unsigned(x) * 2654435761u + unsigned(y) * 40503u + seed) & 0xffffffu);
}

// Every pixel of the surface, row by row, for whole-surface comparisons.
inline QList<unsigned int> pixels(const ImageSurfaceBase *s)
{
    return QList<unsigned int>(s->constPixels(), s->constPixels() + qsizetype(s->width()) * s->height());
}

#endif
