/*
 * Computes noise at a point by finding the lattice triangle around it and summing a fading
 * gradient term from each of its three corners. The table filled by seed picks the gradients, so
 * seed or init must run before noise; an all-zero table gives every corner the same gradient.
 */
#include "SimplexNoise.h"

#include "KissRandom.h"

#include <cmath>

const float simplexGradients[16][2] = {
    {0.707f, 0.707f}, {-0.707f, 0.707f}, {0.707f, -0.707f}, {-0.707f, -0.707f},
    {1.0f, 0.0f},     {-1.0f, 0.0f},     {0.0f, 1.0f},      {0.0f, -1.0f},
    {0.6f, 0.4f},     {-0.6f, 0.4f},     {0.6f, -0.4f},     {-0.6f, -0.4f},
    {0.4f, 0.6f},     {-0.4f, 0.6f},     {0.4f, -0.6f},     {-0.4f, -0.6f},
};

void SimplexNoise::init(quint32 s)
{
    F2 = 0.36602542f;
    G2 = 0.21132487f;
    seed(s);
}

void SimplexNoise::seed(quint32 s)
{
    KissRandom random;
    random.seed(s);
    for (int i = 0; i < 256; ++i) {
        // A draw scaled to 0..255 (the product stays below 256).
        perm[i] = int(double(random.nextInt()) * 4294967295.0 / 72057594037927936.0);
        perm[i + 256] = perm[i];
    }
}

float SimplexNoise::noise(float x, float y) const
{
    const float s = (x + y) * F2;
    // Floor, not a plain cast, keeps cells the same size across zero: -0.3 belongs to cell -1.
    const int i = int(std::floor(x + s));
    const int j = int(std::floor(y + s));
    const float t = float(i + j) * G2;
    const float x0 = x - (float(i) - t);
    const float y0 = y - (float(j) - t);
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = 1 - i1;
    const float x1 = x0 - float(i1) + G2;
    const float y1 = y0 - float(j1) + G2;
    const float x2 = x0 - 1.0f + 2.0f * G2;
    const float y2 = y0 - 1.0f + 2.0f * G2;
    // The mask also wraps negative cells, -1 to 255. The largest index below is then 255 + 1 + 255
    // = 511, the table's last entry.
    const int ii = i & 255;
    const int jj = j & 255;
    const int g[3] = {perm[ii + perm[jj]] & 15, perm[ii + i1 + perm[jj + j1]] & 15,
                      perm[ii + 1 + perm[jj + 1]] & 15};
    const float cx[3] = {x0, x1, x2};
    const float cy[3] = {y0, y1, y2};
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        float tk = 0.5f - cx[k] * cx[k] - cy[k] * cy[k];
        // Must come before the squaring, which would turn a negative falloff into a positive one.
        if (tk <= 0.0f)
            continue;
        tk *= tk;
        sum += tk * tk * (simplexGradients[g[k]][0] * cx[k] + simplexGradients[g[k]][1] * cy[k]);
    }
    return 90.0f * sum;
}
