#include "QuadWarp.h"

#include "ImageSurface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QuadTransform identityTransform = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// Source positions beyond this are nowhere near any surface and would not
// survive the conversion to int.
constexpr float positionLimit = 1073741824.0f; // 2^30

// The pixels whose centres lie within the quad's bounding box, give or take
// the one pixel whose centre sits on an edge (it may catch a bilinear fringe).
QRect destinationArea(const float quad[4][2])
{
    const QRectF b = quadBounds(quad);
    const double l = std::floor(b.left() - 0.5);
    const double t = std::floor(b.top() - 0.5);
    const double r = std::ceil(b.right() - 0.5);
    const double bt = std::ceil(b.bottom() - 0.5);
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(bt))
        return QRect();
    auto toInt = [](double v) { return int(std::clamp(v, -double(positionLimit), double(positionLimit))); };
    return QRect(QPoint(toInt(l), toInt(t)), QPoint(toInt(r), toInt(bt)));
}

inline unsigned int channel(unsigned int p, int shift)
{
    return (p >> shift) & 0xffu;
}

// Bilinear blend of four taps in 16.16 fixed point, composited over *out.
// Alpha weights the colours, so transparent taps lend no colour; 255 is
// widened to 256 so that opaque taps keep full weight through the shifts.
inline void compositeTaps(unsigned int *out, const unsigned int taps[4], unsigned int fx, unsigned int fy)
{
    const unsigned int w0 = unsigned((quint64(65536 - fx) * (65536 - fy)) >> 16);
    const unsigned int w1 = unsigned((quint64(fx) * (65536 - fy)) >> 16);
    const unsigned int w2 = unsigned((quint64(65536 - fx) * fy) >> 16);
    const unsigned int w3 = unsigned((quint64(fx) * fy) >> 16);
    const unsigned int t0 = taps[0], t1 = taps[1], t2 = taps[2], t3 = taps[3];

    auto blend = [&](unsigned int u0, unsigned int u1, unsigned int u2, unsigned int u3, unsigned int total,
                     int shift) {
        return (channel(t0, shift) * u0 + channel(t1, shift) * u1 + channel(t2, shift) * u2
                + channel(t3, shift) * u3) / total;
    };

    if ((t0 & t1 & t2 & t3) >> 24 == 0xffu) {
        // All opaque: each tap's weight is its bilinear weight, alpha is 255.
        const unsigned int total = w0 + w1 + w2 + w3;
        *out = 0xff000000u | blend(w0, w1, w2, w3, total, 16) << 16 | blend(w0, w1, w2, w3, total, 8) << 8
            | blend(w0, w1, w2, w3, total, 0);
        return;
    }

    auto widened = [](unsigned int p) {
        const unsigned int a = p >> 24;
        return a >= 128 ? a + 1 : a;
    };
    const unsigned int u0 = (widened(t0) * w0) >> 8;
    const unsigned int u1 = (widened(t1) * w1) >> 8;
    const unsigned int u2 = (widened(t2) * w2) >> 8;
    const unsigned int u3 = (widened(t3) * w3) >> 8;
    const unsigned int total = u0 + u1 + u2 + u3;
    if (total == 0)
        return;
    const unsigned int a = total * 255 / (w0 + w1 + w2 + w3);
    if (a == 0)
        return;
    const unsigned int r = blend(u0, u1, u2, u3, total, 16);
    const unsigned int g = blend(u0, u1, u2, u3, total, 8);
    const unsigned int b = blend(u0, u1, u2, u3, total, 0);
    if (a == 255) {
        *out = 0xff000000u | r << 16 | g << 8 | b;
        return;
    }
    const unsigned int under = *out;
    const unsigned int d = (255 - a) * (under >> 24) / 255;
    const unsigned int sum = a + d;
    *out = sum << 24 | ((a * r + d * channel(under, 16)) / sum) << 16
        | ((a * g + d * channel(under, 8)) / sum) << 8 | ((a * b + d * channel(under, 0)) / sum);
}

// Reads a surface's pixels as warp taps.
class SurfaceTaps
{
public:
    explicit SurfaceTaps(const ImageSurfaceBase *s) : m_surface(s) {}
    QRect bounds() const { return m_surface->bounds(); }
    // (x, y) lies inside the bounds.
    unsigned int at(int x, int y) const { return *m_surface->constPixelPtr(x, y); }
    // The 2 x 2 block at (x, y) lies inside the bounds.
    void block(int x, int y, unsigned int taps[4]) const
    {
        const unsigned int *p = m_surface->constPixelPtr(x, y);
        const qsizetype w = m_surface->width();
        taps[0] = p[0];
        taps[1] = p[1];
        taps[2] = p[w];
        taps[3] = p[w + 1];
    }

private:
    const ImageSurfaceBase *m_surface;
};

// Reads taps one by one from a pixel source.
class SourceTaps
{
public:
    explicit SourceTaps(const WarpPixelSource &s) : m_source(s), m_bounds(s.bounds()) {}
    QRect bounds() const { return m_bounds; }
    unsigned int at(int x, int y) const { return m_source.pixel(x, y); }
    void block(int x, int y, unsigned int taps[4]) const
    {
        taps[0] = m_source.pixel(x, y);
        taps[1] = m_source.pixel(x + 1, y);
        taps[2] = m_source.pixel(x, y + 1);
        taps[3] = m_source.pixel(x + 1, y + 1);
    }

private:
    const WarpPixelSource &m_source;
    QRect m_bounds;
};

// The one warp loop. Taps inside the source come from source.at and
// source.block; everything outside its bounds is transparent black. Sources
// other than surfaces (developed raw pixels) plug in a class of their own.
template <typename Source>
void warpThrough(ImageSurfaceBase *dst, const Source &src, const float quad[4][2], const StepRect &rect)
{
    const QRect source = src.bounds();
    QuadTransform m;
    if (!dst || !quadTransformIfRegular(quad, source, m))
        return;
    QRect area = destinationArea(quad) & rect.rect() & dst->bounds();
    if (area.isEmpty())
        return;
    area = alignToStep(rect, area);
    if (area.isEmpty())
        return;

    // Points of the quad have a denominator of one sign; positions with the
    // other sign come from beyond the horizon of a folded (non-convex) quad.
    // The sign itself is negative everywhere for a mirrored quad.
    const float cx = (quad[0][0] + quad[1][0] + quad[2][0] + quad[3][0]) * 0.25f;
    const float cy = (quad[0][1] + quad[1][1] + quad[2][1] + quad[3][1]) * 0.25f;
    float reference = m[2] * cx + m[5] * cy + m[8];
    if (!std::isfinite(reference) || reference == 0.0f)
        reference = m[2] * quad[0][0] + m[5] * quad[0][1] + m[8];
    if (!std::isfinite(reference) || reference == 0.0f)
        return;
    const bool positive = reference > 0.0f;

    const int left = source.left();
    const int top = source.top();
    const int right = source.right();
    const int bottom = source.bottom();
    const int n = std::max(rect.step, 1);
    const int columns = (area.right() - area.left()) / n + 1;
    const int rows = (area.bottom() - area.top()) / n + 1;

    // Pixels are sampled at their centres and source pixel i is centred at
    // i + 0.5, so flips and quarter turns of whole-pixel quads land on whole
    // source pixels and lose no row or column.
    for (int row = 0; row < rows; ++row) {
        const int py = area.top() + row * n;
        const float fpy = float(py) + 0.5f;
        const float denRow = m[5] * fpy + m[8];
        const float xRow = m[3] * fpy + m[6];
        const float yRow = m[4] * fpy + m[7];
        unsigned int *out = dst->pixelPtr(area.left(), py);
        for (int col = 0; col < columns; ++col, out += n) {
            const float fpx = float(area.left() + col * n) + 0.5f;
            const float den = m[2] * fpx + denRow;
            if (!std::isfinite(den) || !(positive ? den > 0.0f : den < 0.0f))
                continue;
            const float r = 1.0f / den;
            const float sx = (m[0] * fpx + xRow) * r - 0.5f;
            const float sy = (m[1] * fpx + yRow) * r - 0.5f;
            if (!(std::fabs(sx) <= positionLimit && std::fabs(sy) <= positionLimit))
                continue;
            // |sx| and |sy| are small enough for int: truncate, then step
            // down for negatives to get the floor.
            int ix = int(sx);
            int iy = int(sy);
            ix -= float(ix) > sx;
            iy -= float(iy) > sy;
            if (ix + 1 < left || ix > right || iy + 1 < top || iy > bottom)
                continue;
            const unsigned int fx = unsigned((sx - float(ix)) * 65536.0f);
            const unsigned int fy = unsigned((sy - float(iy)) * 65536.0f);

            unsigned int taps[4];
            if (ix >= left && ix < right && iy >= top && iy < bottom) {
                src.block(ix, iy, taps);
            } else {
                const bool x0in = ix >= left;
                const bool x1in = ix + 1 <= right;
                const bool y0in = iy >= top;
                const bool y1in = iy + 1 <= bottom;
                taps[0] = x0in && y0in ? src.at(ix, iy) : 0u;
                taps[1] = x1in && y0in ? src.at(ix + 1, iy) : 0u;
                taps[2] = x0in && y1in ? src.at(ix, iy + 1) : 0u;
                taps[3] = x1in && y1in ? src.at(ix + 1, iy + 1) : 0u;
            }
            compositeTaps(out, taps, std::min(fx, 65535u), std::min(fy, 65535u));
        }
    }
}

} // namespace

bool quadTransformIfRegular(const float quad[4][2], const QRect &source, QuadTransform &out)
{
    out = identityTransform;
    if (source.width() <= 0 || source.height() <= 0)
        return false;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(quad[k][0]) || !std::isfinite(quad[k][1]))
            return false;
    }
    const float x0 = quad[0][0], y0 = quad[0][1];
    const float x1 = quad[1][0], y1 = quad[1][1];
    const float x2 = quad[2][0], y2 = quad[2][1];
    const float x3 = quad[3][0], y3 = quad[3][1];

    // The map of the unit square onto the quad.
    const float sumX = x0 - x1 + x2 - x3;
    const float sumY = y0 - y1 + y2 - y3;
    float a, b, c, d, e, f, g, h;
    if (std::fabs(sumX) < 0.01f && std::fabs(sumY) < 0.01f) {
        a = x1 - x0;
        b = x2 - x1;
        c = x0;
        d = y1 - y0;
        e = y2 - y1;
        f = y0;
        g = 0.0f;
        h = 0.0f;
    } else {
        const float den = (x1 - x2) * (y3 - y2) - (y1 - y2) * (x3 - x2);
        if (den == 0.0f)
            return false;
        g = (sumX * (y3 - y2) - (x3 - x2) * sumY) / den;
        h = ((x1 - x2) * sumY - sumX * (y1 - y2)) / den;
        a = x1 - x0 + g * x1;
        b = x3 - x0 + h * x3;
        c = x0;
        d = y1 - y0 + g * y1;
        e = y3 - y0 + h * y3;
        f = y0;
    }

    // Source pixel coordinates into the unit square: u = (x - X0) / W,
    // v = (y - Y0) / H.
    const float w = float(source.width());
    const float ht = float(source.height());
    const float sx0 = float(source.left());
    const float sy0 = float(source.top());
    const float fa = a / w, fb = b / ht, fc = c - a * sx0 / w - b * sy0 / ht;
    const float fd = d / w, fe = e / ht, ff = f - d * sx0 / w - e * sy0 / ht;
    const float fg = g / w, fh = h / ht, fi = 1.0f - g * sx0 / w - h * sy0 / ht;

    // The adjugate is the inverse up to the determinant, which the division
    // by the denominator cancels.
    const QuadTransform p = {
        fe * fi - ff * fh,
        ff * fg - fd * fi,
        fd * fh - fe * fg,
        fc * fh - fb * fi,
        fa * fi - fc * fg,
        fb * fg - fa * fh,
        fb * ff - fc * fe,
        fc * fd - fa * ff,
        fa * fe - fb * fd,
    };
    const float det = fa * p[0] + fb * p[1] + fc * p[2];
    if (!std::isfinite(det) || det == 0.0f)
        return false;
    for (float v : p) {
        if (!std::isfinite(v))
            return false;
    }
    out = p;
    return true;
}

QuadTransform quadTransform(const float quad[4][2], const QRect &source)
{
    QuadTransform m;
    quadTransformIfRegular(quad, source, m);
    return m;
}

QRectF quadBounds(const float quad[4][2])
{
    float minX = quad[0][0], maxX = quad[0][0];
    float minY = quad[0][1], maxY = quad[0][1];
    for (int k = 1; k < 4; ++k) {
        minX = std::min(minX, quad[k][0]);
        maxX = std::max(maxX, quad[k][0]);
        minY = std::min(minY, quad[k][1]);
        maxY = std::max(maxY, quad[k][1]);
    }
    return QRectF(minX, minY, qreal(maxX) - minX, qreal(maxY) - minY);
}

void warpQuad(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const float quad[4][2], const StepRect &rect)
{
    if (!src || dst == src)
        return;
    warpThrough(dst, SurfaceTaps(src), quad, rect);
}

void warpQuadFromSource(ImageSurfaceBase *dst, const WarpPixelSource &src, const float quad[4][2],
                        const StepRect &rect)
{
    warpThrough(dst, SourceTaps(src), quad, rect);
}
