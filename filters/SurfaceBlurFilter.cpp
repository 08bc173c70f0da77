#include "SurfaceBlurFilter.h"

#include "ParameterRange.h"
#include "SharpenFilters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct SurfaceTables : FilterPassTables
{
    float radius = 0.0f;
    float threshold = 0.0f;
};

struct BoostTables : SurfaceTables
{
    float boost = 0.0f;
};

using Plane = std::vector<float>;

// The mean of every (2d + 1) x (2d + 1) window of a w x h plane, written to
// a (w - 2d) x (h - 2d) plane: a running sum along the rows, then down the
// columns. The sums are kept in double so that where a sum starts (which
// depends on the tile) does not show in the result.
void boxMean(const float *in, int w, int h, int d, float *out, Plane &across)
{
    const int ow = w - 2 * d;
    const int oh = h - 2 * d;
    const double norm = 1.0 / double(2 * d + 1);
    across.resize(size_t(ow) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const float *row = in + size_t(y) * size_t(w);
        float *dst = across.data() + size_t(y) * size_t(ow);
        double sum = 0.0;
        for (int x = 0; x < 2 * d; ++x)
            sum += row[x];
        for (int x = 0; x < ow; ++x) {
            sum += row[x + 2 * d];
            dst[x] = float(sum * norm);
            sum -= row[x];
        }
    }
    std::vector<double> sums(size_t(ow), 0.0);
    for (int y = 0; y < 2 * d; ++y)
        for (int x = 0; x < ow; ++x)
            sums[size_t(x)] += across[size_t(y) * size_t(ow) + size_t(x)];
    for (int y = 0; y < oh; ++y) {
        const float *lead = across.data() + size_t(y + 2 * d) * size_t(ow);
        const float *trail = across.data() + size_t(y) * size_t(ow);
        float *dst = out + size_t(y) * size_t(ow);
        for (int x = 0; x < ow; ++x) {
            sums[size_t(x)] += lead[x];
            dst[x] = float(sums[size_t(x)] * norm);
            sums[size_t(x)] -= trail[x];
        }
    }
}

// A = (S + eI)^-1 S and b = m - A m for one sample's covariance S (symmetric:
// rr, rg, rb, gg, gb, bb) and mean m. In double: for a grey area S has rank
// one, and the determinant and adjugate of S + eI are small differences of
// large products.
void guidedCoefficients(const float s[6], const float m[3], float e, float a[9], float b[3])
{
    const double sigma[9] = {s[0], s[1], s[2], s[1], s[3], s[4], s[2], s[4], s[5]};
    const double p = double(s[0]) + e, q = s[1], r = s[2], u = double(s[3]) + e, v = s[4], w = double(s[5]) + e;
    const double adj[9] = {u * w - v * v, r * v - q * w, q * v - r * u,
                           r * v - q * w, p * w - r * r, q * r - p * v,
                           q * v - r * u, q * r - p * v, p * u - q * q};
    const double det = p * adj[0] + q * adj[3] + r * adj[6];
    if (!(det > 0.0)) {
        std::fill(a, a + 9, 0.0f);
        std::copy(m, m + 3, b);
        return;
    }
    double ad[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ad[i * 3 + j] = (adj[i * 3] * sigma[j] + adj[i * 3 + 1] * sigma[3 + j] + adj[i * 3 + 2] * sigma[6 + j]) / det;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            a[i * 3 + j] = float(ad[i * 3 + j]);
        b[i] = float(m[i] - (ad[i * 3] * m[0] + ad[i * 3 + 1] * m[1] + ad[i * 3 + 2] * m[2]));
    }
}

// The planes of one tile, kept by each worker thread from tile to tile, so
// that a preview does not ask the system for fresh zeroed memory per tile.
struct Planes
{
    Plane colour[3];
    Plane across;
    Plane product;
    Plane mean[3];
    Plane products[6];
    Plane coefficient[12];
    Plane coefficientMean[12];
};

Planes &threadPlanes()
{
    thread_local Planes planes;
    return planes;
}

int roundedByte(float v)
{
    const float c = std::clamp(v * 255.0f, 0.0f, 255.0f);
    return c == c ? int(std::nearbyint(c)) : 0;
}

} // namespace

SurfaceBlurFilter::SurfaceBlurFilter()
    : SurfaceBlurFilter(tr("Surface Blur"), 0.0f, 100.0f)
{
}

SurfaceBlurFilter::SurfaceBlurFilter(const QString &displayName, float minRadius, float maxRadius)
    : AreaFilter(displayName), m_minRadius(minRadius), m_maxRadius(maxRadius)
{
}

void SurfaceBlurFilter::setRadius(float radius)
{
    storeParameter(m_radius, clampParameter(radius, m_minRadius, m_maxRadius), &SurfaceBlurFilter::radiusChanged);
}

void SurfaceBlurFilter::setThreshold(float threshold)
{
    storeParameter(m_threshold, clampParameter(threshold, 0.0f, 1.0f), &SurfaceBlurFilter::thresholdChanged);
}

QString SurfaceBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/SurfaceBlurControls.qml");
}

FilterPassTablesPtr SurfaceBlurFilter::setupPass(int)
{
    auto tables = std::make_shared<SurfaceTables>();
    tables->radius = m_radius;
    tables->threshold = m_threshold;
    return tables;
}

void SurfaceBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int s = t.step;
    const SurfaceTables *tables = job->tablesAs<SurfaceTables>();
    const float radius = tables ? tables->radius : m_radius;
    const float threshold = tables ? tables->threshold : m_threshold;
    const int reach = (int(std::ceil(radius)) + s - 1) / s * s;
    const int d = reach / s;
    const int nx = (t.x1 - t.x0) / s + 1;
    const int ny = (t.y1 - t.y0) / s + 1;
    // The source over the tile grown by two window radii, the statistics
    // over the tile grown by one, the coefficients' means over the tile.
    const int w2 = nx + 4 * d, h2 = ny + 4 * d;
    const int w1 = nx + 2 * d, h1 = ny + 2 * d;
    const size_t n2 = size_t(w2) * size_t(h2);
    const size_t n1 = size_t(w1) * size_t(h1);
    const size_t n0 = size_t(nx) * size_t(ny);
    const int width = job->imageBounds[2] + 1;
    const int height = job->imageBounds[3] + 1;
    const float e = std::max(threshold * threshold * threshold * threshold, 0.0001f);

    job->rowsDone = 0;
    job->rowsTotal = h2 + ny;

    // Every plane is written whole before it is read, so a thread's planes
    // from its last tile serve again without being cleared.
    Planes &planes = threadPlanes();
    Plane *colour = planes.colour;
    for (Plane &c : planes.colour)
        c.resize(n2);
    for (int j = 0; j < h2; ++j) {
        if (!job->nextUnit())
            return;
        const int y = t.y0 + (j - 2 * d) * s;
        for (int i = 0; i < w2; ++i) {
            const unsigned int p = AreaFilter::pixelAtEdgeClamped(src, t.x0 + (i - 2 * d) * s, y, width, height);
            const size_t at = size_t(j) * size_t(w2) + size_t(i);
            colour[0][at] = float((p >> 16) & 0xff) * (1.0f / 255.0f);
            colour[1][at] = float((p >> 8) & 0xff) * (1.0f / 255.0f);
            colour[2][at] = float(p & 0xff) * (1.0f / 255.0f);
        }
    }

    // Means of the channels and of their six products.
    Plane &across = planes.across;
    Plane &product = planes.product;
    Plane *mean = planes.mean;
    Plane *products = planes.products;
    product.resize(n2);
    for (Plane &m : planes.mean)
        m.resize(n1);
    for (Plane &m : planes.products)
        m.resize(n1);
    for (int c = 0; c < 3; ++c)
        boxMean(colour[c].data(), w2, h2, d, mean[c].data(), across);
    const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k) {
        const float *u = colour[pairs[k][0]].data();
        const float *v = colour[pairs[k][1]].data();
        for (size_t i = 0; i < n2; ++i)
            product[i] = u[i] * v[i];
        boxMean(product.data(), w2, h2, d, products[k].data(), across);
    }

    // The coefficients of every sample, then their means over the tile.
    Plane *coefficient = planes.coefficient;
    for (Plane &c : planes.coefficient)
        c.resize(n1);
    for (size_t i = 0; i < n1; ++i) {
        const float m[3] = {mean[0][i], mean[1][i], mean[2][i]};
        const float cov[6] = {products[0][i] - m[0] * m[0], products[1][i] - m[0] * m[1],
                              products[2][i] - m[0] * m[2], products[3][i] - m[1] * m[1],
                              products[4][i] - m[1] * m[2], products[5][i] - m[2] * m[2]};
        float a[9], b[3];
        guidedCoefficients(cov, m, e, a, b);
        for (int k = 0; k < 9; ++k)
            coefficient[k][i] = a[k];
        for (int k = 0; k < 3; ++k)
            coefficient[9 + k][i] = b[k];
    }
    Plane *coefficientMean = planes.coefficientMean;
    for (int k = 0; k < 12; ++k) {
        coefficientMean[k].resize(n0);
        boxMean(coefficient[k].data(), w1, h1, d, coefficientMean[k].data(), across);
    }

    const QRect target = dst->bounds();
    for (int j = 0; j < ny; ++j) {
        if (!job->nextUnit())
            return;
        const int y = t.y0 + j * s;
        for (int i = 0; i < nx; ++i) {
            const int x = t.x0 + i * s;
            if (!target.contains(x, y))
                continue;
            const size_t at = size_t(j) * size_t(nx) + size_t(i);
            const size_t from = size_t(j + 2 * d) * size_t(w2) + size_t(i + 2 * d);
            const float c[3] = {colour[0][from], colour[1][from], colour[2][from]};
            int out[3];
            for (int k = 0; k < 3; ++k)
                out[k] = roundedByte(coefficientMean[k * 3][at] * c[0] + coefficientMean[k * 3 + 1][at] * c[1]
                                     + coefficientMean[k * 3 + 2][at] * c[2] + coefficientMean[9 + k][at]);
            *dst->pixelPtr(x, y) = (src->pixelAt(x, y) & 0xff000000u) | unsigned(out[0] << 16)
                | unsigned(out[1] << 8) | unsigned(out[2]);
        }
    }
}

BoostDetailFilter::BoostDetailFilter()
    : SurfaceBlurFilter(QString(), 0.1f, 10.0f)
{
    setName(QStringLiteral("Boost Detail"));
    setRadius(8.0f);
}

void BoostDetailFilter::setBoost(float boost)
{
    storeParameter(m_boost, clampParameter(boost, 0.0f, 4.0f), &BoostDetailFilter::boostChanged);
}

QString BoostDetailFilter::controls()
{
    return QStringLiteral("FilterDialogs/BoostDetailControls.qml");
}

FilterPassTablesPtr BoostDetailFilter::setupPass(int)
{
    auto tables = std::make_shared<BoostTables>();
    tables->radius = radius();
    tables->threshold = threshold();
    tables->boost = m_boost;
    return tables;
}

void BoostDetailFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    SurfaceBlurFilter::processTile(dst, src, job);
    const StepRect &t = job->tile;
    if (t.isEmpty() || job->pass != passCount(job->finalRender) - 1 || job->stopRequested())
        return;
    const BoostTables *tables = job->tablesAs<BoostTables>();
    const float boost = tables ? tables->boost : m_boost;
    // The detail (original luma less smoothed luma) added back (1 + boost)
    // times onto the smoothed luma is the original pushed by boost.
    pushLuminanceOverTile(dst, job->runSource ? job->runSource : src, t, boost, 0);
}
