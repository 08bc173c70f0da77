#include "GaussianBlurFilter.h"

#include "AlignedBuffer.h"
#include "BlurFilter.h"
#include "PremultipliedPixel.h"

#include <algorithm>
#include <cmath>

namespace {

struct LineCoefficients
{
    __m128 a0, a1, a2, a3, b1, b2;
    // Steady-state response of each direction to a constant input of 1.
    __m128 forwardGain, backwardGain;
};

// Lines of n samples, causal then anti-causal; out receives the sum. K lines
// run side by side, sample i of line k at index i * K + k, so that the
// recursions, each a chain of dependent steps, overlap one another.
// Each direction starts as if its end sample had continued for ever, so a
// line's edge is extended by its end sample and a constant line stays
// constant instead of brightening towards its ends.
template<int K>
void gaussianLines(const __m128 *s, __m128 *forward, int n, const LineCoefficients &c, __m128 *out)
{
    __m128 xp[K], yp[K], yb[K];
    for (int k = 0; k < K; ++k) {
        xp[k] = s[k];
        yp[k] = _mm_mul_ps(s[k], c.forwardGain);
        yb[k] = yp[k];
    }
    for (int i = 0; i < n; ++i) {
        const __m128 *si = s + qsizetype(i) * K;
        __m128 *fi = forward + qsizetype(i) * K;
        for (int k = 0; k < K; ++k) {
            __m128 y = _mm_add_ps(_mm_mul_ps(c.a0, si[k]), _mm_mul_ps(c.a1, xp[k]));
            y = _mm_sub_ps(y, _mm_mul_ps(c.b1, yp[k]));
            y = _mm_sub_ps(y, _mm_mul_ps(c.b2, yb[k]));
            xp[k] = si[k];
            yb[k] = yp[k];
            yp[k] = y;
            fi[k] = y;
        }
    }
    __m128 xn[K], xa[K], yn[K], ya[K];
    const __m128 *last = s + qsizetype(n - 1) * K;
    for (int k = 0; k < K; ++k) {
        xn[k] = last[k];
        xa[k] = last[k];
        yn[k] = _mm_mul_ps(last[k], c.backwardGain);
        ya[k] = yn[k];
    }
    for (int i = n - 1; i >= 0; --i) {
        const __m128 *si = s + qsizetype(i) * K;
        const __m128 *fi = forward + qsizetype(i) * K;
        __m128 *oi = out + qsizetype(i) * K;
        for (int k = 0; k < K; ++k) {
            __m128 z = _mm_add_ps(_mm_mul_ps(c.a2, xn[k]), _mm_mul_ps(c.a3, xa[k]));
            z = _mm_sub_ps(z, _mm_mul_ps(c.b1, yn[k]));
            z = _mm_sub_ps(z, _mm_mul_ps(c.b2, ya[k]));
            oi[k] = _mm_add_ps(fi[k], z);
            xa[k] = xn[k];
            xn[k] = si[k];
            ya[k] = yn[k];
            yn[k] = z;
        }
    }
}

} // namespace

GaussianCoefficients gaussianCoefficients(double sigma)
{
    GaussianCoefficients c{1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (sigma == 0.0)
        return c;
    const float alpha = float(1.6950000524520874 / sigma);
    // A sigma too small for single precision blurs nothing.
    if (!std::isfinite(alpha) || alpha <= 0.0f)
        return c;
    const float e = std::exp(-alpha);
    const float e2 = std::exp(-2.0f * alpha);
    const float twoAlphaE = 2.0f * alpha * e;
    const double k = (1.0 - e) * (1.0 - e) / (double(twoAlphaE) - e2 + 1.0);
    c.a0 = k;
    c.a1 = (double(alpha) - 1.0) * e * k;
    c.a2 = (double(alpha) + 1.0) * e * k;
    c.a3 = -k * e2;
    c.b1 = -2.0 * e;
    c.b2 = e2;
    return c;
}

GaussianBlurFilter::GaussianBlurFilter()
    : AreaFilter(tr("Gaussian Blur"))
{
}

GaussianBlurFilter::GaussianBlurFilter(const QString &displayName)
    : AreaFilter(displayName)
{
}

void GaussianBlurFilter::setRadius(float radius)
{
    radius = clampBlurSize(radius);
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    emit parameterChanged();
}

QRect GaussianBlurFilter::affectedRect(const QRect &input)
{
    const int d = int(double(m_radius) * 4.0);
    return input.adjusted(-d, -d, d, d);
}

int GaussianBlurFilter::passCount(bool) { return 2; }

int GaussianBlurFilter::tileMode(int pass) { return pass == 0 ? 1 : 2; }

QString GaussianBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/GaussianBlurControls.qml");
}

FilterPassTablesPtr GaussianBlurFilter::setupPass(int)
{
    auto tables = std::make_shared<GaussianTables>();
    tables->radius = m_radius;
    return tables;
}

void GaussianBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int m = t.step;
    const GaussianTables *tables = job->tablesAs<GaussianTables>();
    const float sigma = (tables ? tables->radius : m_radius) / float(m);
    const GaussianCoefficients g = gaussianCoefficients(sigma);
    const double feedback = 1.0 + g.b1 + g.b2;
    const LineCoefficients coefficients{_mm_set1_ps(float(g.a0)), _mm_set1_ps(float(g.a1)),
                                        _mm_set1_ps(float(g.a2)), _mm_set1_ps(float(g.a3)),
                                        _mm_set1_ps(float(g.b1)), _mm_set1_ps(float(g.b2)),
                                        _mm_set1_ps(float((g.a0 + g.a1) / feedback)),
                                        _mm_set1_ps(float((g.a2 + g.a3) / feedback))};
    const int nx = (t.x1 - t.x0) / m + 1;
    const int ny = (t.y1 - t.y0) / m + 1;
    const bool rows = job->pass == 0;
    const int lines = rows ? ny : nx;
    const int n = rows ? nx : ny;

    job->rowsDone = 0;
    job->rowsTotal = lines;

    // Four neighbouring lines at a time: their recursions overlap, and the
    // columns of the second pass are read and written a run of pixels at a
    // time rather than one pixel per cache line.
    constexpr int group = 4;
    VectorBuffer samples{qint64(n) * group};
    VectorBuffer forward{qint64(n) * group};
    VectorBuffer out{qint64(n) * group};
    if (!samples || !forward || !out)
        return;
    const QRect target = dst->bounds();
    const int start = rows ? t.x0 : t.y0;
    for (int l = 0; l < lines; l += group) {
        const int count = std::min(group, lines - l);
        for (int c = 0; c < count; ++c)
            if (!job->nextUnit())
                return;
        // Line l + c is the row or column at fixed + c * m; missing lines of
        // the last group are filtered as zeros and dropped.
        const int fixed = (rows ? t.y0 : t.x0) + l * m;
        for (int i = 0; i < n; ++i) {
            const int v = start + i * m;
            __m128 *si = samples.data() + qsizetype(i) * group;
            for (int c = 0; c < group; ++c) {
                const int f = fixed + c * m;
                si[c] = c < count ? loadPremultiplied(rows ? src->pixelAt(v, f) : src->pixelAt(f, v))
                                  : _mm_setzero_ps();
            }
        }
        gaussianLines<group>(samples.data(), forward.data(), n, coefficients, out.data());
        for (int i = 0; i < n; ++i) {
            const int v = start + i * m;
            const __m128 *oi = out.data() + qsizetype(i) * group;
            for (int c = 0; c < count; ++c) {
                const int f = fixed + c * m;
                const int x = rows ? v : f;
                const int y = rows ? f : v;
                if (target.contains(x, y))
                    *dst->pixelPtr(x, y) = storePremultiplied(oi[c]);
            }
        }
    }
}

FeatherSelectionFilter::FeatherSelectionFilter()
    : GaussianBlurFilter(tr("Feather Selection"))
{
}

QString FeatherSelectionFilter::controls()
{
    return QStringLiteral("FilterDialogs/FeatherControls.qml");
}
