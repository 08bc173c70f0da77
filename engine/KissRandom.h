#ifndef DAUBRICK_KISSRANDOM_H
#define DAUBRICK_KISSRANDOM_H

#include <QtGlobal>

#include <cmath>

// Marsaglia's KISS generator: two multiply-with-carry generators (36969,
// 18000), a three-shift register (17, 13, 5) and a congruential generator
// (69069 x + 1234567), all on wrapping 32-bit values. The brush engine keeps
// one per jittered parameter; filters seed one per tile, so that the same
// tile position always draws the same numbers.
struct KissRandom
{
    quint32 z = 1989398574u;
    quint32 w = 723662121u;
    quint32 jsr = 1989398574u;
    quint32 jcong = 723662121u;

    static quint32 shift(quint32 a)
    {
        a ^= a << 17;
        a ^= a >> 13;
        a ^= a << 5;
        return a;
    }

    quint32 nextInt()
    {
        z = 36969u * (z & 0xffffu) + (z >> 16);
        w = 18000u * (w & 0xffffu) + (w >> 16);
        jsr = shift(jsr);
        jcong = 69069u * jcong + 1234567u;
        return (((z << 16) + (w & 0xffffu)) ^ jcong) + jsr;
    }

    // In [0, 1): the brush engine's draws.
    float next()
    {
        // Draws near 2^32 would round up to 1 as a float.
        const float v = float(double(nextInt()) * (1.0 / 4294967296.0));
        return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
    }

    // In [0, 1], 1 included: the draw over 2^32 + 1, rounded to single
    // precision. The filters' dithers and noise use this one.
    float fraction() { return float(double(nextInt()) * 2.3283064359965952e-10); }

    // Sets the four states from one number as it is.
    void seedState(quint32 g)
    {
        jsr = z = shift(g);
        jcong = w = g * 69069u + 1234567u;
    }

    // Seeds from a number first mixed through the congruential step (brush
    // parameters).
    void seed(quint32 s) { seedState(s * 69069u + 1234567u); }

    // Seeds from a tile's first column and row (filter tiles).
    void seedTile(int x0, int y0)
    {
        seedState(quint32(x0) * 20513493u + quint32(y0) * 1510608099u + 1234567u);
    }
};

#endif
