/*
 * Runs a recursive Gaussian along a line whose samples may each have a different sigma.
 * makeSigmaTable works out the coefficients in advance; varyingGaussianLine adds a forward and a
 * backward sweep. It needs n to be at least 1, as both end samples are read outside the loops.
 */
#include "VaryingGaussian.h"

#include "GaussianBlurFilter.h"

std::shared_ptr<const SigmaTable> makeSigmaTable(float radius)
{
    auto table = std::make_shared<SigmaTable>(sigmaTableSize);
    for (int i = 0; i < sigmaTableSize; ++i) {
        const GaussianCoefficients g = gaussianCoefficients(double(radius * (float(i) * (1.0f / 4096.0f))));
        // A constant input v settles at v * (a0 + a1) / feedback going forward, so starting from
        // that value avoids a ramp at the line's end.
        const double feedback = 1.0 + g.b1 + g.b2;
        (*table)[size_t(i)] = SigmaCoefficients{float(g.a0), float(g.a1), float(g.a2), float(g.a3),
                                                float(g.b1), float(g.b2),
                                                float((g.a0 + g.a1) / feedback),
                                                float((g.a2 + g.a3) / feedback)};
    }
    return table;
}

void varyingGaussianLine(const __m128 *s, const SigmaCoefficients *const *c, int n, __m128 *forward, __m128 *out)
{
    __m128 xp = s[0];
    __m128 yp = _mm_mul_ps(s[0], _mm_set1_ps(c[0]->forwardGain));
    __m128 yb = yp;
    for (int i = 0; i < n; ++i) {
        const SigmaCoefficients &k = *c[i];
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.a0), s[i]), _mm_mul_ps(_mm_set1_ps(k.a1), xp));
        y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(k.b1), yp));
        y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(k.b2), yb));
        xp = s[i];
        yb = yp;
        yp = y;
        forward[i] = y;
    }
    __m128 xn = s[n - 1];
    __m128 xa = xn;
    __m128 yn = _mm_mul_ps(xn, _mm_set1_ps(c[n - 1]->backwardGain));
    __m128 ya = yn;
    for (int i = n - 1; i >= 0; --i) {
        const SigmaCoefficients &k = *c[i];
        // Uses only samples after i, or the repeated end sample, because the forward sweep has
        // already counted s[i]; xn takes s[i] afterwards.
        __m128 z = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.a2), xn), _mm_mul_ps(_mm_set1_ps(k.a3), xa));
        z = _mm_sub_ps(z, _mm_mul_ps(_mm_set1_ps(k.b1), yn));
        z = _mm_sub_ps(z, _mm_mul_ps(_mm_set1_ps(k.b2), ya));
        out[i] = _mm_add_ps(forward[i], z);
        xa = xn;
        xn = s[i];
        ya = yn;
        yn = z;
    }
}
