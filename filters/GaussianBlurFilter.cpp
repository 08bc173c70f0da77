#include "GaussianBlurFilter.h"

#include "BlurFilter.h"
#include "PremultipliedPixel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct LineCoefficients
{
    float a0, a1, a2, a3, b1, b2;
    // Steady-state response of each direction to a constant input of 1.
    float forwardGain, backwardGain;
};

// W lines side by side: one channel of the W lines per vector.
template<int W>
struct Lanes
{
    typedef float F __attribute__((vector_size(W * 4)));
    typedef int I __attribute__((vector_size(W * 4)));
    typedef unsigned int U __attribute__((vector_size(W * 4)));
};

#define DAUBRICK_KERNEL inline __attribute__((always_inline))

// W packed 0xAARRGGBB pixels, one per line, to the premultiplied channels
// (b, g, r, a) of the W lines, each lane exactly as loadPremultiplied makes
// it (alpha times 1 is alpha).
template<int W>
DAUBRICK_KERNEL void loadChannels(const unsigned int *pixels, typename Lanes<W>::F *out)
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    using U = typename Lanes<W>::U;
    U p;
    std::memcpy(&p, pixels, sizeof p);
    const F b = __builtin_convertvector(I(p & 0xffu), F) * kInv255;
    const F g = __builtin_convertvector(I((p >> 8) & 0xffu), F) * kInv255;
    const F r = __builtin_convertvector(I((p >> 16) & 0xffu), F) * kInv255;
    const F a = __builtin_convertvector(I(p >> 24), F) * kInv255;
    out[0] = b * a;
    out[1] = g * a;
    out[2] = r * a;
    out[3] = a;
}

// A value of 0..255 (NaN to 0) rounded to nearest, ties to even, as the
// processor's conversion rounds it: below 2^23 adding and taking away 2^23
// leaves the nearest integer.
template<int W>
DAUBRICK_KERNEL void storeByte(const typename Lanes<W>::F &v, int shift, typename Lanes<W>::U *out)
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    using U = typename Lanes<W>::U;
    const F zero = {};
    const F c255 = zero + 255.0f;
    F clamped = v > zero ? v : zero;
    clamped = clamped < c255 ? clamped : c255;
    const F rounded = (clamped + 8388608.0f) - 8388608.0f;
    *out |= U(__builtin_convertvector(rounded, I)) << shift;
}

// The channels of W lines back to W packed pixels, each exactly as
// storePremultiplied makes it: one division serves all W alphas, alpha
// times 1 is alpha, and the clamped channels need no saturation.
template<int W>
DAUBRICK_KERNEL void storeChannels(const typename Lanes<W>::F *v, unsigned int *pixels)
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    using U = typename Lanes<W>::U;
    const F a = v[3];
    const F inverse = 1.0f / a;
    const I positive = a > F{};
    const F b = F(I((v[0] * inverse) * 255.0f) & positive);
    const F g = F(I((v[1] * inverse) * 255.0f) & positive);
    const F r = F(I((v[2] * inverse) * 255.0f) & positive);
    U out = {};
    storeByte<W>(b, 0, &out);
    storeByte<W>(g, 8, &out);
    storeByte<W>(r, 16, &out);
    storeByte<W>(a * 255.0f, 24, &out);
    std::memcpy(pixels, &out, sizeof out);
}

// W lines of n samples filtered side by side, causal then anti-causal, the
// result being their sum: sample i of the W lines is p[i W .. i W + W - 1]
// as packed pixels, and q receives the results in the same form (q may be
// p). Each vector holds one channel of the W lines, so the recursions of
// all their channels overlap one another. Each direction starts as if its
// end sample had continued for ever, so a line's edge is extended by its
// end sample and a constant line stays constant instead of brightening
// towards its ends. forward holds 4 W n floats.
template<int W>
DAUBRICK_KERNEL void gaussianLines(const unsigned int *p, unsigned int *q, float *forward, int n,
                                   const LineCoefficients &c)
{
    using F = typename Lanes<W>::F;
    F s[4], xp[4], yp[4], yb[4];
    loadChannels<W>(p, s);
    for (int k = 0; k < 4; ++k) {
        xp[k] = s[k];
        yp[k] = s[k] * c.forwardGain;
        yb[k] = yp[k];
    }
    for (int i = 0; i < n; ++i) {
        loadChannels<W>(p + qsizetype(i) * W, s);
        float *fi = forward + qsizetype(i) * 4 * W;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            F y = c.a0 * s[k] + c.a1 * xp[k];
            y = y - c.b1 * yp[k];
            y = y - c.b2 * yb[k];
            xp[k] = s[k];
            yb[k] = yp[k];
            yp[k] = y;
            std::memcpy(fi + k * W, &y, sizeof y);
        }
    }
    F xn[4], xa[4], yn[4], ya[4];
    loadChannels<W>(p + qsizetype(n - 1) * W, s);
    for (int k = 0; k < 4; ++k) {
        xn[k] = s[k];
        xa[k] = s[k];
        yn[k] = s[k] * c.backwardGain;
        ya[k] = yn[k];
    }
    for (int i = n - 1; i >= 0; --i) {
        // Read before q overwrites it.
        loadChannels<W>(p + qsizetype(i) * W, s);
        const float *fi = forward + qsizetype(i) * 4 * W;
        F o[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            F z = c.a2 * xn[k] + c.a3 * xa[k];
            z = z - c.b1 * yn[k];
            z = z - c.b2 * ya[k];
            F f;
            std::memcpy(&f, fi + k * W, sizeof f);
            o[k] = f + z;
            xa[k] = xn[k];
            xn[k] = s[k];
            ya[k] = yn[k];
            yn[k] = z;
        }
        storeChannels<W>(o, q + qsizetype(i) * W);
    }
}

#undef DAUBRICK_KERNEL

void gaussianLinesSse2(const unsigned int *p, unsigned int *q, float *forward, int n, const LineCoefficients &c)
{
    gaussianLines<4>(p, q, forward, n, c);
}

__attribute__((target("avx2"))) void gaussianLinesAvx2(const unsigned int *p, unsigned int *q, float *forward,
                                                         int n, const LineCoefficients &c)
{
    gaussianLines<8>(p, q, forward, n, c);
}

std::atomic<bool> wideVectorsAllowed{true};

// Lines filtered side by side: eight with AVX2, else four.
int lineWidth()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && wideVectorsAllowed.load(std::memory_order_relaxed) ? 8 : 4;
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

// The indices i of [0, n) whose point (x + i dx, y + i dy) lies inside b,
// for a row (dy 0) or a column (dx 0).
IndexRange lineInside(const QRect &b, int x, int y, int dx, int dy, int n)
{
    if (dy == 0 && y >= b.top() && y <= b.bottom())
        return indicesInside(x, dx, n, b.left(), b.right());
    if (dx == 0 && x >= b.left() && x <= b.right())
        return indicesInside(y, dy, n, b.top(), b.bottom());
    return {};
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
    const IndexRange inside = lineInside(src->bounds(), x, y, dx, dy, n);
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
    const IndexRange inside = lineInside(dst->bounds(), x, y, dx, dy, n);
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

// Four whole rows y .. y + 3 of src from x on: sample i of row y + c goes
// to packed[i stride + c].
void gatherFourRows(const ImageSurfaceBase *src, int x, int y, int n, unsigned int *packed, int stride)
{
    auto at = [packed, stride](int i) { return reinterpret_cast<__m128i *>(packed + qsizetype(i) * stride); };
    const QRect b = src->bounds();
    const IndexRange inside = indicesInside(x, 1, n, b.left(), b.right());
    const __m128i outside = _mm_set1_epi32(int(src->defaultPixel()));
    for (int i = 0; i < inside.first; ++i)
        _mm_storeu_si128(at(i), outside);
    for (int i = std::max(inside.first, inside.end); i < n; ++i)
        _mm_storeu_si128(at(i), outside);
    if (inside.end <= inside.first)
        return;
    const unsigned int *r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = src->constPixelPtr(x + inside.first, y + c);
    const int count = inside.end - inside.first;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[0] + i));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[1] + i));
        __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[2] + i));
        __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r[3] + i));
        transposeFour(p0, p1, p2, p3);
        _mm_storeu_si128(at(inside.first + i), p0);
        _mm_storeu_si128(at(inside.first + i + 1), p1);
        _mm_storeu_si128(at(inside.first + i + 2), p2);
        _mm_storeu_si128(at(inside.first + i + 3), p3);
    }
    for (; i < count; ++i)
        _mm_storeu_si128(at(inside.first + i), _mm_setr_epi32(int(r[0][i]), int(r[1][i]), int(r[2][i]), int(r[3][i])));
}

// The packed results of four rows y .. y + 3 from x on, laid out as
// gatherFourRows lays them, back to the pixels of dst they fall on.
void scatterFourRows(ImageSurfaceBase *dst, int x, int y, int n, const unsigned int *packed, int stride)
{
    auto at = [packed, stride](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(packed + qsizetype(i) * stride));
    };
    const QRect b = dst->bounds();
    const IndexRange inside = indicesInside(x, 1, n, b.left(), b.right());
    if (inside.end <= inside.first)
        return;
    unsigned int *r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = dst->pixelPtr(x + inside.first, y + c);
    const int count = inside.end - inside.first;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i p0 = at(inside.first + i), p1 = at(inside.first + i + 1);
        __m128i p2 = at(inside.first + i + 2), p3 = at(inside.first + i + 3);
        transposeFour(p0, p1, p2, p3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[0] + i), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[1] + i), p1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[2] + i), p2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r[3] + i), p3);
    }
    for (; i < count; ++i) {
        const unsigned int *lanes = packed + qsizetype(inside.first + i) * stride;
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
    if (!replaceParameter(m_radius, radius))
        return;
    emit radiusChanged();
    emit parameterChanged();
}

QRect GaussianBlurFilter::affectedRect(const QRect &input)
{
    const int d = int(double(readParameters([this] { return m_radius; })) * 4.0);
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
    const LineCoefficients coefficients{float(g.a0), float(g.a1), float(g.a2), float(g.a3), float(g.b1), float(g.b2),
                                        float((g.a0 + g.a1) / feedback), float((g.a2 + g.a3) / feedback)};
    const int nx = (t.x1 - t.x0) / m + 1;
    const int ny = (t.y1 - t.y0) / m + 1;
    const bool rows = job->pass == 0;
    const int lines = rows ? ny : nx;
    const int n = rows ? nx : ny;

    job->rowsDone = 0;
    job->rowsTotal = lines;

    // Lines are filtered w at a time, their recursions overlapping. Rows are
    // read and written whole; columns go sixteen at a time so that each row
    // is read and written a cache line at a time, not one pixel per line.
    // Sample i of the w lines of group k is packed[(k n + i) w ...], w
    // 0xAARRGGBB pixels, which the filter overwrites with its results.
    const int w = lineWidth();
    const int block = rows ? w : 16;
    const int groups = block / w;
    const TileVectorsTrim trim;
    __m128 *vectors = tileVectors.acquire(qint64(n) * w * (groups + 4) / 4);
    if (!vectors)
        return;
    float *forward = reinterpret_cast<float *>(vectors);
    unsigned int *packed = reinterpret_cast<unsigned int *>(vectors + qsizetype(n) * w);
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
        auto lineSamples = [&](int c) { return packed + (qsizetype(c / w) * n) * w + c % w; };
        const bool wholeBlock = m == 1 && count == block;
        if (!rows && wholeBlock && !src->wrapMode() && fixed >= from.left() && fixed + block - 1 <= from.right()) {
            const IndexRange inside = indicesInside(start, 1, n, from.top(), from.bottom());
            const __m128i outside = _mm_set1_epi32(int(src->defaultPixel()));
            for (int i = 0; i < n; ++i) {
                const bool in = i >= inside.first && i < inside.end;
                const __m128i *from = in ? reinterpret_cast<const __m128i *>(src->constPixelPtr(fixed, start + i))
                                         : nullptr;
                for (int c = 0; c < block; c += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(lineSamples(c) + qsizetype(i) * w),
                                     in ? _mm_loadu_si128(from + c / 4) : outside);
            }
        } else if (rows && wholeBlock && !src->wrapMode() && fixed >= from.top() && fixed + block - 1 <= from.bottom()) {
            for (int c = 0; c < block; c += 4)
                gatherFourRows(src, start, fixed + c, n, lineSamples(c), w);
        } else {
            for (int c = 0; c < (count + w - 1) / w * w; ++c) {
                unsigned int *samples = lineSamples(c);
                if (c >= count) {
                    for (int i = 0; i < n; ++i)
                        samples[qsizetype(i) * w] = 0;
                } else if (rows) {
                    gatherLine(src, start, fixed + c * m, m, 0, n, samples, w);
                } else {
                    gatherLine(src, fixed + c * m, start, 0, m, n, samples, w);
                }
            }
        }
        for (int k = 0; k * w < count; ++k) {
            unsigned int *group = packed + qsizetype(k) * n * w;
            if (w == 8)
                gaussianLinesAvx2(group, group, forward, n, coefficients);
            else
                gaussianLinesSse2(group, group, forward, n, coefficients);
        }
        if (!rows && wholeBlock && fixed >= to.left() && fixed + block - 1 <= to.right()) {
            const IndexRange inside = indicesInside(start, 1, n, to.top(), to.bottom());
            for (int i = inside.first; i < inside.end; ++i) {
                __m128i *p = reinterpret_cast<__m128i *>(dst->pixelPtr(fixed, start + i));
                for (int c = 0; c < block; c += 4)
                    _mm_storeu_si128(p + c / 4, _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                                    lineSamples(c) + qsizetype(i) * w)));
            }
        } else if (rows && wholeBlock && fixed >= to.top() && fixed + block - 1 <= to.bottom()) {
            for (int c = 0; c < block; c += 4)
                scatterFourRows(dst, start, fixed + c, n, lineSamples(c), w);
        } else {
            for (int c = 0; c < count; ++c) {
                if (rows)
                    scatterLine(dst, start, fixed + c * m, m, 0, n, lineSamples(c), w);
                else
                    scatterLine(dst, fixed + c * m, start, 0, m, n, lineSamples(c), w);
            }
        }
    }
}

void setGaussianBlurWideVectors(bool allowed)
{
    wideVectorsAllowed.store(allowed, std::memory_order_relaxed);
}

FeatherSelectionFilter::FeatherSelectionFilter()
    : GaussianBlurFilter(tr("Feather Selection"))
{
}

QString FeatherSelectionFilter::controls()
{
    return QStringLiteral("FilterDialogs/FeatherControls.qml");
}
