#ifndef DAUBRICK_VARYINGGAUSSIAN_H
#define DAUBRICK_VARYINGGAUSSIAN_H

#include "AlignedBuffer.h"
#include "Filter.h"
#include "PremultipliedPixel.h"

#include <memory>
#include <vector>

// The recursive Gaussian with a sigma that changes from sample to sample
// (vignette and tilt-shift blurs): a table of coefficients for evenly spaced
// sigmas, and the row and column passes that look each sample's entry up.

// One entry of a sigma table: the recursive Gaussian's coefficients in single
// precision, with the steady-state gains that start a line as if its end
// sample continued for ever.
struct SigmaCoefficients
{
    float a0, a1, a2, a3, b1, b2;
    float forwardGain, backwardGain;
};
using SigmaTable = std::vector<SigmaCoefficients>;

inline constexpr int sigmaTableSize = 4096;

// Entry i is for sigma = radius * i / 4096; entry 0 is the identity.
std::shared_ptr<const SigmaTable> makeSigmaTable(float radius);

// The recursive Gaussian along one line whose every sample has its own
// coefficients; out receives the sum of both directions.
void varyingGaussianLine(const __m128 *s, const SigmaCoefficients *const *c, int n, __m128 *forward, __m128 *out);

// One tile of a two-pass varying blur: rows in pass 0, columns in pass 1,
// each sample blurred with the table entry indexAt(x, y) gives (an index
// within the table). Returns false when the line buffers cannot be had.
template<class IndexFn>
bool blurTileWithVaryingSigma(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job,
                              const SigmaTable &table, IndexFn indexAt)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return true;
    const int m = t.step;
    const int nx = (t.x1 - t.x0) / m + 1;
    const int ny = (t.y1 - t.y0) / m + 1;
    const bool rows = job->pass == 0;
    const int lines = rows ? ny : nx;
    const int n = rows ? nx : ny;
    job->rowsDone = 0;
    job->rowsTotal = lines;

    VectorBuffer samples{n};
    VectorBuffer forward{n};
    VectorBuffer out{n};
    std::vector<const SigmaCoefficients *> coefficients(static_cast<size_t>(n));
    if (!samples || !forward || !out)
        return false;
    const QRect target = dst->bounds();
    for (int l = 0; l < lines; ++l) {
        if (!job->nextUnit())
            return true;
        const int fixed = (rows ? t.y0 : t.x0) + l * m;
        for (int i = 0; i < n; ++i) {
            const int x = rows ? t.x0 + i * m : fixed;
            const int y = rows ? fixed : t.y0 + i * m;
            samples.data()[i] = loadPremultiplied(src->pixelAt(x, y));
            coefficients[size_t(i)] = &table[size_t(indexAt(x, y))];
        }
        varyingGaussianLine(samples.data(), coefficients.data(), n, forward.data(), out.data());
        for (int i = 0; i < n; ++i) {
            const int x = rows ? t.x0 + i * m : fixed;
            const int y = rows ? fixed : t.y0 + i * m;
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = storePremultiplied(out.data()[i]);
        }
    }
    return true;
}

#endif
