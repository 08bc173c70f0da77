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

// FNV-1a over the pixels' bytes, to hold a surface's content down to the
// last bit.
inline quint64 pixelHash(const ImageSurfaceBase &s)
{
    quint64 h = 0xcbf29ce484222325ull;
    for (qsizetype i = 0, n = qsizetype(s.width()) * s.height(); i < n; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            h ^= (s.constPixels()[i] >> shift) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

#endif
