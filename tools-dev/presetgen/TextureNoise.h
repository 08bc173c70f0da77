#ifndef DAUBRICK_TEXTURENOISE_H
#define DAUBRICK_TEXTURENOISE_H

// The noise the build-time texture makers draw with: smooth, periodic, and
// the same at every build.

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

// Periodic value noise on a lattice of `cells` per side, smooth between
// lattice points; wraps at the image edges.
inline QList<float> lattice(int cells, quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<float> v(cells * cells);
    for (float &x : v)
        x = float(rng.generateDouble());
    return v;
}

inline float periodicNoise(const QList<float> &grid, int cells, float u, float v)
{
    const float x = u * cells, y = v * cells;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const auto at = [&](int i, int j) {
        return grid[((j % cells + cells) % cells) * cells + (i % cells + cells) % cells];
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

#endif
