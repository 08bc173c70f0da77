#include "GaussianBlurFilter.h"

#include "AlignedBuffer.h"
#include "BlurFilter.h"
#include "PremultipliedPixel.h"

#include <cmath>

namespace {

struct GaussianTables : FilterPassTables
{
    float radius;
};

struct LineCoefficients
{
    __m128 a0, a1, a2, a3, b1, b2;
    // Steady-state response of each direction to a constant input of 1.
    __m128 forwardGain, backwardGain;
};

// One line of n samples, causal then anti-causal; out receives the sum.
// Each direction starts as if its end sample had continued for ever, so a
// line's edge is extended by its end sample and a constant line stays
// constant instead of brightening towards its ends.
void gaussianLine(const __m128 *s, __m128 *forward, int n, const LineCoefficients &c, __m128 *out)
{
    __m128 xp = s[0];
    __m128 yp = _mm_mul_ps(s[0], c.forwardGain);
    __m128 yb = yp;
    for (int i = 0; i < n; ++i) {
        __m128 y = _mm_add_ps(_mm_mul_ps(c.a0, s[i]), _mm_mul_ps(c.a1, xp));
        y = _mm_sub_ps(y, _mm_mul_ps(c.b1, yp));
        y = _mm_sub_ps(y, _mm_mul_ps(c.b2, yb));
        xp = s[i];
        yb = yp;
        yp = y;
        forward[i] = y;
    }
    __m128 xn = s[n - 1], xa = s[n - 1];
    __m128 yn = _mm_mul_ps(s[n - 1], c.backwardGain);
    __m128 ya = yn;
    for (int i = n - 1; i >= 0; --i) {
        __m128 z = _mm_add_ps(_mm_mul_ps(c.a2, xn), _mm_mul_ps(c.a3, xa));
        z = _mm_sub_ps(z, _mm_mul_ps(c.b1, yn));
        z = _mm_sub_ps(z, _mm_mul_ps(c.b2, ya));
        out[i] = _mm_add_ps(forward[i], z);
        xa = xn;
        xn = s[i];
        ya = yn;
        yn = z;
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
    const LineCoefficients c{_mm_set1_ps(float(g.a0)), _mm_set1_ps(float(g.a1)),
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

    VectorBuffer samples(n);
    VectorBuffer forward(n);
    VectorBuffer out(n);
    if (!samples || !forward || !out)
        return;
    const QRect target = dst->bounds();
    for (int l = 0; l < lines; ++l) {
        if (!job->nextUnit())
            return;
        // Position of sample i of this line.
        const int fixed = (rows ? t.y0 : t.x0) + l * m;
        const int start = rows ? t.x0 : t.y0;
        for (int i = 0; i < n; ++i) {
            const int v = start + i * m;
            samples.data()[i] = loadPremultiplied(rows ? src->pixelAt(v, fixed) : src->pixelAt(fixed, v));
        }
        gaussianLine(samples.data(), forward.data(), n, c, out.data());
        for (int i = 0; i < n; ++i) {
            const int v = start + i * m;
            const int x = rows ? v : fixed;
            const int y = rows ? fixed : v;
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = storePremultiplied(out.data()[i]);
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
