#include "GaussianBlurFilter.h"

#include "BlurFilter.h"
#include "PremultipliedPixel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct LineCoefficients
{
    __m128 a0, a1, a2, a3, b1, b2;
    // Steady-state response of each direction to a constant input of 1.
    __m128 forwardGain, backwardGain;
};

// Four packed 0xAARRGGBB pixels, one per line, to the premultiplied
// channels (b, g, r, a) of the four lines, each lane exactly as
// loadPremultiplied makes it (alpha times 1 is alpha).
inline void loadChannels(__m128i pixels, __m128 *out)
{
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128 inv255 = _mm_set1_ps(kInv255);
    const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(pixels, low)), inv255);
    const __m128 g = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 8), low)), inv255);
    const __m128 r = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 16), low)), inv255);
    const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(pixels, 24)), inv255);
    out[0] = _mm_mul_ps(b, a);
    out[1] = _mm_mul_ps(g, a);
    out[2] = _mm_mul_ps(r, a);
    out[3] = a;
}

// A colour channel of four pixels to 0..255 as storePremultiplied makes it.
inline __m128i storeColour(__m128 c, __m128 inverse, __m128 positive)
{
    const __m128 c255 = _mm_set1_ps(255.0f);
    __m128 out = _mm_mul_ps(_mm_mul_ps(c, inverse), c255);
    out = _mm_and_ps(out, positive);
    out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), c255);
    return _mm_cvtps_epi32(out);
}

// The channels of four lines back to four packed pixels, each exactly as
// storePremultiplied makes it; one division serves all four alphas (and
// alpha times 1 is alpha).
inline __m128i storeChannels(const __m128 *v)
{
    const __m128 c255 = _mm_set1_ps(255.0f);
    const __m128 a = v[3];
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), a);
    const __m128 positive = _mm_cmpgt_ps(a, _mm_setzero_ps());
    const __m128i b = storeColour(v[0], inverse, positive);
    const __m128i g = storeColour(v[1], inverse, positive);
    const __m128i r = storeColour(v[2], inverse, positive);
    const __m128i alpha = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(a, c255), _mm_setzero_ps()), c255));
    // Bytes b0..b3 r0..r3 g0..g3 a0..a3, interleaved to b0 g0 r0 a0 b1 ...
    const __m128i planes = _mm_packus_epi16(_mm_packs_epi32(b, r), _mm_packs_epi32(g, alpha));
    const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// Four lines of n samples filtered side by side, causal then anti-causal,
// the result being their sum: sample i of the four lines is p[i] as packed
// pixels, and q[i] receives the results in the same form (q may be p). Each
// vector holds one channel of the four lines, so the recursions of all
// sixteen channels overlap one another.
// Each direction starts as if its end sample had continued for ever, so a
// line's edge is extended by its end sample and a constant line stays
// constant instead of brightening towards its ends. forward holds 4 n
// vectors.
void gaussianFourLines(const __m128i *p, __m128i *q, __m128 *forward, int n, const LineCoefficients &c)
{
    __m128 s[4], xp[4], yp[4], yb[4];
    loadChannels(p[0], s);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        xp[k] = s[k];
        yp[k] = _mm_mul_ps(s[k], c.forwardGain);
        yb[k] = yp[k];
    }
    for (int i = 0; i < n; ++i) {
        loadChannels(p[i], s);
        __m128 *fi = forward + qsizetype(i) * 4;
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
            __m128 y = _mm_add_ps(_mm_mul_ps(c.a0, s[k]), _mm_mul_ps(c.a1, xp[k]));
            y = _mm_sub_ps(y, _mm_mul_ps(c.b1, yp[k]));
            y = _mm_sub_ps(y, _mm_mul_ps(c.b2, yb[k]));
            xp[k] = s[k];
            yb[k] = yp[k];
            yp[k] = y;
            fi[k] = y;
        }
    }
    __m128 xn[4], xa[4], yn[4], ya[4];
    loadChannels(p[n - 1], s);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        xn[k] = s[k];
        xa[k] = s[k];
        yn[k] = _mm_mul_ps(s[k], c.backwardGain);
        ya[k] = yn[k];
    }
    for (int i = n - 1; i >= 0; --i) {
        // Read before q[i] overwrites it.
        loadChannels(p[i], s);
        const __m128 *fi = forward + qsizetype(i) * 4;
        __m128 o[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            __m128 z = _mm_add_ps(_mm_mul_ps(c.a2, xn[k]), _mm_mul_ps(c.a3, xa[k]));
            z = _mm_sub_ps(z, _mm_mul_ps(c.b1, yn[k]));
            z = _mm_sub_ps(z, _mm_mul_ps(c.b2, ya[k]));
            o[k] = _mm_add_ps(fi[k], z);
            xa[k] = xn[k];
            xn[k] = s[k];
            ya[k] = yn[k];
            yn[k] = z;
        }
        q[i] = storeChannels(o);
    }
}

qint64 floorDiv64(qint64 a, qint64 d)
{
    const qint64 q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}

// The indices i of [0, n) with lo <= start + i * m <= hi, as [first, end).
struct IndexRange
{
    int first = 0;
    int end = 0;
};

IndexRange indicesInside(int start, int m, int n, int lo, int hi)
{
    const qint64 first = std::max<qint64>(0, -floorDiv64(qint64(start) - lo, m));
    const qint64 last = std::min<qint64>(n - 1, floorDiv64(qint64(hi) - start, m));
    if (last < first)
        return {};
    return {int(first), int(last) + 1};
}

// The n samples of one line of src, from (x, y) in steps of (dx, dy), read
// as pixelAt reads them, into out[0], out[stride], ...
void gatherLine(const ImageSurfaceBase *src, int x, int y, int dx, int dy, int n, unsigned int *out,
                int stride)
{
    if (src->wrapMode()) {
        for (int i = 0; i < n; ++i)
            out[qsizetype(i) * stride] = src->pixelAt(x + i * dx, y + i * dy);
        return;
    }
    const QRect b = src->bounds();
    IndexRange inside;
    if (dy == 0 && y >= b.top() && y <= b.bottom())
        inside = indicesInside(x, dx, n, b.left(), b.right());
    else if (dx == 0 && x >= b.left() && x <= b.right())
        inside = indicesInside(y, dy, n, b.top(), b.bottom());
    const unsigned int outside = src->defaultPixel();
    for (int i = 0; i < inside.first; ++i)
        out[qsizetype(i) * stride] = outside;
    if (inside.end > inside.first) {
        const unsigned int *p = src->constPixelPtr(x + inside.first * dx, y + inside.first * dy);
        const qsizetype step = qsizetype(dy) * src->width() + dx;
        for (int i = inside.first; i < inside.end; ++i, p += step)
            out[qsizetype(i) * stride] = *p;
    }
    for (int i = std::max(inside.first, inside.end); i < n; ++i)
        out[qsizetype(i) * stride] = outside;
}

// The n results of one line from in[0], in[stride], ... to the pixels of
// dst from (x, y) in steps of (dx, dy) that lie inside dst.
void scatterLine(ImageSurfaceBase *dst, int x, int y, int dx, int dy, int n, const unsigned int *in, int stride)
{
    const QRect b = dst->bounds();
    IndexRange inside;
    if (dy == 0 && y >= b.top() && y <= b.bottom())
        inside = indicesInside(x, dx, n, b.left(), b.right());
    else if (dx == 0 && x >= b.left() && x <= b.right())
        inside = indicesInside(y, dy, n, b.top(), b.bottom());
    if (inside.end <= inside.first)
        return;
    unsigned int *p = dst->pixelPtr(x + inside.first * dx, y + inside.first * dy);
    const qsizetype step = qsizetype(dy) * dst->width() + dx;
    for (int i = inside.first; i < inside.end; ++i, p += step)
        *p = in[qsizetype(i) * stride];
}

// Swaps rows and columns of a 4 x 4 block of pixels.
inline void transposeFour(__m128i &r0, __m128i &r1, __m128i &r2, __m128i &r3)
{
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
    r0 = _mm_unpacklo_epi64(t0, t1);
    r1 = _mm_unpackhi_epi64(t0, t1);
    r2 = _mm_unpacklo_epi64(t2, t3);
    r3 = _mm_unpackhi_epi64(t2, t3);
}

// Four whole rows y .. y + 3 of src, from x on, packed sample by sample.
void gatherFourRows(const ImageSurfaceBase *src, int x, int y, int n, __m128i *packed)
{
    const QRect b = src->bounds();
    const IndexRange inside = indicesInside(x, 1, n, b.left(), b.right());
    const __m128i outside = _mm_set1_epi32(int(src->defaultPixel()));
    for (int i = 0; i < inside.first; ++i)
        packed[i] = outside;
    for (int i = std::max(inside.first, inside.end); i < n; ++i)
        packed[i] = outside;
    if (inside.end <= inside.first)
        return;
    const unsigned int *r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = src->constPixelPtr(x + inside.first, y + c);
    const int count = inside.end - inside.first;
    __m128i *out = packed + inside.first;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[0] + i));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[1] + i));
        __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[2] + i));
        __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[3] + i));
        transposeFour(p0, p1, p2, p3);
        out[i] = p0;
        out[i + 1] = p1;
        out[i + 2] = p2;
        out[i + 3] = p3;
    }
    for (; i < count; ++i)
        out[i] = _mm_setr_epi32(int(r[0][i]), int(r[1][i]), int(r[2][i]), int(r[3][i]));
}

// The packed results of four rows y .. y + 3 from x on, back to the pixels
// of dst they fall on.
void scatterFourRows(ImageSurfaceBase *dst, int x, int y, int n, const __m128i *packed)
{
    const QRect b = dst->bounds();
    const IndexRange inside = indicesInside(x, 1, n, b.left(), b.right());
    if (inside.end <= inside.first)
        return;
    unsigned int *r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = dst->pixelPtr(x + inside.first, y + c);
    const int count = inside.end - inside.first;
    const __m128i *in = packed + inside.first;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p0 = in[i], p1 = in[i + 1], p2 = in[i + 2], p3 = in[i + 3];
        transposeFour(p0, p1, p2, p3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[0] + i), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[1] + i), p1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[2] + i), p2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[3] + i), p3);
    }
    for (; i < count; ++i) {
        alignas(16) unsigned int lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), in[i]);
        for (int c = 0; c < 4; ++c)
            r[c][i] = lanes[c];
    }
}

// The line buffers of the jobs a pool thread runs, kept from one tile and
// one run to the next (fresh pages are dear) unless a huge image made them
// large.
constexpr qint64 keptTileVectors = (qint64(4) << 20) / qint64(sizeof(__m128));

class TileVectors
{
public:
    ~TileVectors() { _mm_free(m_data); }
    __m128 *acquire(qint64 count)
    {
        if (count > m_capacity) {
            release();
            if (count > 0 && count <= std::numeric_limits<qint64>::max() / qint64(sizeof(__m128)))
                m_data = static_cast<__m128 *>(_mm_malloc(size_t(count) * sizeof(__m128), 16));
            m_capacity = m_data ? count : 0;
        }
        return m_data;
    }
    void trim()
    {
        if (m_capacity > keptTileVectors)
            release();
    }

private:
    void release()
    {
        _mm_free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }
    __m128 *m_data = nullptr;
    qint64 m_capacity = 0;
};

thread_local TileVectors tileVectors;

struct TileVectorsTrim
{
    ~TileVectorsTrim() { tileVectors.trim(); }
};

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

    // Lines are filtered four at a time, their recursions overlapping. Rows
    // are read and written whole; columns go sixteen at a time so that each
    // row is read and written a cache line at a time, not one pixel per
    // line. Sample i of the four lines of group k is packed[k n + i], four
    // 0xAARRGGBB pixels, which the filter overwrites with its results.
    const int groups = rows ? 1 : 4;
    const int block = 4 * groups;
    const TileVectorsTrim trim;
    __m128 *vectors = tileVectors.acquire(qint64(n) * (groups + 4));
    if (!vectors)
        return;
    __m128 *forward = vectors;
    __m128i *packed = reinterpret_cast<__m128i *>(vectors + qsizetype(n) * 4);
    unsigned int *packedPixels = reinterpret_cast<unsigned int *>(packed);
    const int start = rows ? t.x0 : t.y0;
    const QRect from = src->bounds();
    const QRect to = dst->bounds();
    for (int l = 0; l < lines; l += block) {
        const int count = std::min(block, lines - l);
        for (int c = 0; c < count; ++c)
            if (!job->nextUnit())
                return;
        // Line l + c is the row or column at fixed + c * m; missing lines of
        // the last group are filtered as zeros and dropped.
        const int fixed = (rows ? t.y0 : t.x0) + l * m;
        auto lineSamples = [&](int c) { return packedPixels + (qsizetype(c / 4) * n) * 4 + c % 4; };
        const bool wholeBlock = !rows && m == 1 && count == block;
        if (wholeBlock && !src->wrapMode() && fixed >= from.left() && fixed + block - 1 <= from.right()) {
            const IndexRange inside = indicesInside(start, 1, n, from.top(), from.bottom());
            const __m128i outside = _mm_set1_epi32(int(src->defaultPixel()));
            for (int i = 0; i < n; ++i) {
                if (i < inside.first || i >= inside.end) {
                    for (int k = 0; k < groups; ++k)
                        _mm_store_si128(packed + qsizetype(k) * n + i, outside);
                    continue;
                }
                const __m128i *p = reinterpret_cast<const __m128i *>(src->constPixelPtr(fixed, start + i));
                for (int k = 0; k < groups; ++k)
                    _mm_store_si128(packed + qsizetype(k) * n + i, _mm_loadu_si128(p + k));
            }
        } else if (rows && m == 1 && count == 4 && !src->wrapMode() && fixed >= from.top() &&
                   fixed + 3 <= from.bottom()) {
            gatherFourRows(src, start, fixed, n, packed);
        } else {
            for (int c = 0; c < (count + 3) / 4 * 4; ++c) {
                unsigned int *samples = lineSamples(c);
                if (c >= count) {
                    for (int i = 0; i < n; ++i)
                        samples[qsizetype(i) * 4] = 0;
                } else if (rows) {
                    gatherLine(src, start, fixed + c * m, m, 0, n, samples, 4);
                } else {
                    gatherLine(src, fixed + c * m, start, 0, m, n, samples, 4);
                }
            }
        }
        for (int k = 0; k * 4 < count; ++k)
            gaussianFourLines(packed + qsizetype(k) * n, packed + qsizetype(k) * n, forward, n, coefficients);
        if (wholeBlock && fixed >= to.left() && fixed + block - 1 <= to.right()) {
            const IndexRange inside = indicesInside(start, 1, n, to.top(), to.bottom());
            for (int i = inside.first; i < inside.end; ++i) {
                __m128i *p = reinterpret_cast<__m128i *>(dst->pixelPtr(fixed, start + i));
                for (int k = 0; k < groups; ++k)
                    _mm_storeu_si128(p + k, _mm_load_si128(packed + qsizetype(k) * n + i));
            }
        } else if (rows && m == 1 && count == 4 && fixed >= to.top() && fixed + 3 <= to.bottom()) {
            scatterFourRows(dst, start, fixed, n, packed);
        } else {
            for (int c = 0; c < count; ++c) {
                if (rows)
                    scatterLine(dst, start, fixed + c * m, m, 0, n, lineSamples(c), 4);
                else
                    scatterLine(dst, fixed + c * m, start, 0, m, n, lineSamples(c), 4);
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
