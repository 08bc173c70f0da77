#ifndef DAUBRICK_SIMPLEXNOISE_H
#define DAUBRICK_SIMPLEXNOISE_H

#include <QtGlobal>

// Two-dimensional simplex noise over a seeded table of 256 random bytes
// (repeats allowed, so not a permutation), doubled so that a lattice index
// plus one never needs wrapping. Values lie roughly in -1..1. A plain record:
// copy it freely, read it from any number of threads.
struct SimplexNoise
{
    float F2 = 0.36602542f;
    float G2 = 0.21132487f;
    int perm[512] = {};

    void init(quint32 s);
    void seed(quint32 s);
    float noise(float x, float y) const;
};

// The sixteen gradient directions the table picks from.
extern const float simplexGradients[16][2];

#endif
