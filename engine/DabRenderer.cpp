// Dab rendering at 16 bits a channel: the image tip, the round procedural
// tip, the paper texture and the "over" compositing into a pair of planes.
//
// Every 16-bit product below is computed unsigned: A x coverage, the
// destination weight and the channel sums all reach 65535 x 65535, which
// fits an unsigned 32-bit integer but not a signed one. Tip positions are
// 16.16 fixed point over arbitrary bounds and steps, so they run in 64 bits.

#include "DabRenderer.h"

#include "Dab.h"
#include "ImageSurface.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include <immintrin.h>

namespace {

// ---------------------------------------------------------------------------
// Region

// The pixels a dab visits: an aligned rectangle and its step, in 64 bits so
// that no bound, step or count of an extreme clip can overflow.
struct Region
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 step = 1;
    qint64 columns = 0;
    qint64 rows = 0;
    bool isEmpty() const { return columns <= 0 || rows <= 0; }
};

struct Box
{
    qint64 left, top, right, bottom;
};

qint64 ceilDiv64(qint64 a, qint64 d)
{
    const qint64 q = a / d;
    return (a % d != 0 && a > 0) ? q + 1 : q;
}

qint64 floorDiv64(qint64 a, qint64 d)
{
    const qint64 q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}

// The clip within the surface's bounds and the dab's, aligned to the clip's
// step so that only whole cells are visited.
Region regionOf(const StepRect &clip, const QRect &surface, const Box &dab)
{
    const qint64 n = clip.step < 1 ? 1 : clip.step;
    Box b{std::max<qint64>({clip.x0, surface.left(), dab.left}),
          std::max<qint64>({clip.y0, surface.top(), dab.top}),
          std::min<qint64>({clip.x1, qint64(surface.left()) + surface.width() - 1, dab.right}),
          std::min<qint64>({clip.y1, qint64(surface.top()) + surface.height() - 1, dab.bottom})};
    Region r;
    r.step = n;
    r.left = ceilDiv64(b.left, n) * n;
    r.top = ceilDiv64(b.top, n) * n;
    const qint64 right = floorDiv64(b.right + 1, n) * n - 1;
    const qint64 bottom = floorDiv64(b.bottom + 1, n) * n - 1;
    if (right < r.left || bottom < r.top || b.left > b.right || b.top > b.bottom)
        return r;
    r.columns = (right - r.left) / n + 1;
    r.rows = (bottom - r.top) / n + 1;
    return r;
}

// True when v truncates to an int.
bool fitsInt(float v)
{
    return v > -2147483904.0f && v < 2147483648.0f;
}

// ---------------------------------------------------------------------------
// Compositing

// The dab's colour at 16 bits a channel.
struct Ink
{
    quint32 alphaScale = 0; // A, lifted to 65536 above half so that full
                            // coverage of an opaque colour gives 65535
    quint32 red = 0;
    quint32 green = 0;
    quint32 blue = 0;
    unsigned int opaque = 0; // the colour as an opaque 8-bit pixel
};

Ink inkOf(const QColor &c)
{
    Ink ink;
    const quint32 a = quint32(c.alpha()) * 257;
    ink.alphaScale = a > 32767 ? a + 1 : a;
    ink.red = quint32(c.red()) * 257;
    ink.green = quint32(c.green()) * 257;
    ink.blue = quint32(c.blue()) * 257;
    ink.opaque = 0xff000000u | (unsigned(c.red()) << 16) | (unsigned(c.green()) << 8) | unsigned(c.blue());
    return ink;
}

inline quint32 paintAlpha(const Ink &ink, quint32 coverage)
{
    return (ink.alphaScale * coverage) >> 16;
}

inline quint32 channel16(unsigned int hi, unsigned int lo, int shift)
{
    return (((hi >> shift) & 0xffu) << 8) | ((lo >> shift) & 0xffu);
}

inline unsigned int packHigh(quint32 a, quint32 r, quint32 g, quint32 b)
{
    return ((a >> 8) << 24) | ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
}

inline unsigned int packLow(quint32 a, quint32 r, quint32 g, quint32 b)
{
    return ((a & 0xffu) << 24) | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}

// Truncating division of numerators below 2^32 by one divisor in 1..131071
// whose quotients are at most 65535, exactly as n / d: one reciprocal for the
// three channels. The product is within 2^-36 of the true quotient, whose
// fraction is 0 or lies between 1/d and 1 - 1/d (1/d > 2^-17), so a bias of
// 2^-24 lifts an exact quotient clear of the integer below without reaching
// the one above.
class Divider
{
public:
    explicit Divider(quint32 d) : m_inverse(1.0 / double(d)) {}
    quint32 operator()(quint32 n) const { return quint32(double(n) * m_inverse + 0x1p-24); }

private:
    double m_inverse;
};

// "Over" at 16 bits with paint alpha a. lo null means hi stands for both
// planes: it is read as v x 257 and receives only the high bytes.
Q_ALWAYS_INLINE void compositePixel(unsigned int *hi, unsigned int *lo, const Ink &ink, quint32 a)
{
    if (a == 0)
        return;
    if (a == 65535) {
        *hi = ink.opaque;
        if (lo)
            *lo = ink.opaque;
        return;
    }
    const unsigned int h = *hi;
    const unsigned int l = lo ? *lo : h;
    const quint32 dA = channel16(h, l, 24);
    const quint32 w = ((65535u - a) * dA) >> 16;
    const quint32 sum = a + w;
    if (w == 0) {
        // Nothing of the destination shows: the weighted mean is the colour.
        *hi = packHigh(sum, ink.red, ink.green, ink.blue);
        if (lo)
            *lo = packLow(sum, ink.red, ink.green, ink.blue);
        return;
    }
    // Each numerator is at most 65535 x (a + w): the weighted mean of two
    // 16-bit values never leaves 16 bits, so it fits 32 bits unsigned.
    const Divider divide(sum);
    const quint32 r = divide(w * channel16(h, l, 16) + ink.red * a);
    const quint32 g = divide(w * channel16(h, l, 8) + ink.green * a);
    const quint32 b = divide(w * channel16(h, l, 0) + ink.blue * a);
    *hi = packHigh(sum, r, g, b);
    if (lo)
        *lo = packLow(sum, r, g, b);
}

// ---------------------------------------------------------------------------
// Coverage

// A tip's coverage of one pixel before the texture: the round tip yields a
// fraction, the image tip a 16-bit value.
struct RoundCoverage
{
    float v;
    quint32 value16() const
    {
        const float c = v * 65535.0f;
        return c > 0.0f ? quint32(c) : 0u;
    }
    float fraction() const { return v; }
};

struct TipCoverage
{
    quint32 c;
    quint32 value16() const { return c; }
    float fraction() const { return float(c) * (65537.0f / 4294967296.0f); }
};

struct Texture
{
    const ImageSurfaceBase *surface = nullptr;
    float depth = 0.0f; // in (0, 1] when surface is set
};

Texture textureOf(const Dab &dab)
{
    Texture t;
    if (dab.texture && dab.textureDepth > 0.0f) {
        t.surface = dab.texture;
        // Beyond 1 the divisor below would reach zero or turn negative.
        t.depth = std::min(dab.textureDepth, 1.0f);
    }
    return t;
}

// The paper takes coverage away where it is dark; white paper leaves it.
template <typename Coverage>
inline quint32 texturedCoverage(const Coverage &cov, unsigned int paper, float depth)
{
    if (paper == 255)
        return cov.value16();
    const float v = (cov.fraction() - 1.0f) / ((float(paper + 1) / 256.0f - 1.0f) * depth + 1.0f) + 1.0f;
    return v > 0.0f ? quint32(v * 65535.0f) : 0u;
}

// ---------------------------------------------------------------------------
// The one pixel loop of both tips. The sampler is told each row and then
// asked for every visited column in order; it answers with a coverage or
// tells that the pixel lies outside the tip.

template <typename Sampler>
void paintRegion(ImageSurfaceBase *dst, ImageSurfaceBase *low, const Region &region,
                 const Dab &dab, Sampler &sampler)
{
    const Ink ink = inkOf(dab.colour);
    if (ink.alphaScale == 0)
        return;
    const Texture texture = textureOf(dab);
    const qsizetype n = qsizetype(region.step);
    const int left = int(region.left);
    for (qint64 row = 0; row < region.rows; ++row) {
        const int py = int(region.top + row * region.step);
        unsigned int *hi = dst->pixelPtr(left, py);
        unsigned int *lo = low ? low->pixels() + (hi - dst->pixels()) : nullptr;
        sampler.beginRow(py);
        qint64 first = 0;
        qint64 last = region.columns - 1;
        sampler.rowSpan(py, region, first, last);
        for (qint64 col = first; col <= last; ++col) {
            const int px = int(region.left + col * region.step);
            typename Sampler::Coverage cov;
            if (!sampler.next(px, cov))
                continue;
            const quint32 c = texture.surface
                ? texturedCoverage(cov, texture.surface->pixelAt(px, py) & 0xffu, texture.depth)
                : cov.value16();
            const qsizetype at = qsizetype(col) * n;
            compositePixel(hi + at, lo ? lo + at : nullptr, ink, paintAlpha(ink, std::min(c, 65535u)));
        }
    }
}

// The round procedural tip: a hard core of radius f and a smooth falloff to
// the rim, one square root per pixel. Four columns are worked out at once
// with packed single-precision operations, which round exactly as their
// scalar forms do, in the same order.
class RoundSampler
{
public:
    using Coverage = RoundCoverage;

    RoundSampler(const Dab &dab, float hardness, qint64 step)
        : m_step(step)
    {
        const float r = 0.5f * dab.size;
        const float f1 = (2.0f - hardness) / r;
        const float cap = 1.0f - std::min(0.5f, f1);
        const float h = std::min(cap, hardness);
        float f = ((1.0f / (2.0f - h) - 1.0f) * 2.0f + 1.0f) * 1.5f - 0.5f;
        // For huge dabs (or hardness 2 and more) the core reaches the rim:
        // the falloff has no width left and the dab is a hard disc.
        const bool hard = !(f < 1.0f);
        if (hard)
            f = 1.0f;
        const float k = hard ? 0.0f : 1.0f / (1.0f - f);
        m_x = _mm_set1_ps(dab.x);
        m_r = _mm_set1_ps(r);
        m_f = _mm_set1_ps(f);
        m_k = _mm_set1_ps(k);
        m_hard = _mm_castsi128_ps(_mm_set1_epi32(hard ? -1 : 0));
        m_y = dab.y;
        m_shape = Shape{dab.x, r, f, k, hard};
        m_xScalar = double(dab.x);
    }

    // The constants of the coverage in single precision, for paths that
    // work it out themselves.
    struct Shape
    {
        float x, r, f, k;
        bool hard;
    };
    const Shape &shape() const { return m_shape; }

    // The square of a row's distance from the centre, in radii.
    float rowSquare(int py) const
    {
        const float dy = (float(py) - m_y) / m_shape.r;
        return dy * dy;
    }

    void beginRow(int py)
    {
        m_dy2 = _mm_set1_ps(rowSquare(py));
        m_left = 0;
    }

    // Narrows a row's columns to those that may lie within the rim: every
    // pixel left out lies beyond it by a margin (two pixels and 1/256 of the
    // radius) far above the rounding of the per-pixel distance, so it would
    // read as outside.
    void rowSpan(int py, const Region &region, qint64 &first, qint64 &last) const
    {
        const double r = double(m_shape.r);
        const double dy = (double(py) - double(m_y)) / r;
        const double inside = 1.0 - dy * dy;
        const double half = (inside > 0.0 ? std::sqrt(inside) * r : 0.0) + 2.0 + r / 256.0;
        // Dividing by a step of 1 changes nothing; most regions have it.
        const double step = double(region.step);
        const double lo = std::ceil(region.step == 1 ? m_xScalar - half - double(region.left)
                                                     : (m_xScalar - half - double(region.left)) / step);
        const double hi = std::floor(region.step == 1 ? m_xScalar + half - double(region.left)
                                                      : (m_xScalar + half - double(region.left)) / step);
        if (!(lo <= hi) || hi < 0.0 || lo > double(region.columns - 1)) {
            first = 0;
            last = -1;
            return;
        }
        first = lo > 0.0 ? qint64(lo) : 0;
        last = hi < double(region.columns - 1) ? qint64(hi) : region.columns - 1;
    }

    bool next(int px, Coverage &cov)
    {
        if (m_left == 0) {
            computeFour(px);
            m_left = 4;
        }
        cov.v = m_v[4 - m_left--];
        // Outside the circle is marked -1; anything else, NaN included, is
        // a coverage that the conversions clamp.
        return !(cov.v < 0.0f);
    }

    // The coverages of four neighbouring columns, step 1; -1 outside.
    __m128 coverageFour(int px) const
    {
        const __m128 x = _mm_cvtepi32_ps(_mm_setr_epi32(px, px + 1, px + 2, px + 3));
        return coverageAt(x);
    }

private:
    void computeFour(int px)
    {
        // Columns past the row's end may wrap; they are never read.
        auto column = [&](int i) { return int(quint32(quint64(px) + quint64(i) * quint64(m_step))); };
        const __m128 x = _mm_cvtepi32_ps(_mm_setr_epi32(px, column(1), column(2), column(3)));
        _mm_store_ps(m_v, coverageAt(x));
    }

    __m128 coverageAt(__m128 x) const
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 dx = _mm_div_ps(_mm_sub_ps(x, m_x), m_r);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), m_dy2));
        const __m128 t = _mm_mul_ps(_mm_sub_ps(d, m_f), m_k);
        const __m128 falloff = _mm_sub_ps(
            one, _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t))));
        const __m128 core = _mm_cmplt_ps(d, m_f);
        const __m128 outside = _mm_andnot_ps(core, _mm_or_ps(_mm_cmpgt_ps(d, one), m_hard));
        __m128 v = _mm_or_ps(_mm_and_ps(core, one), _mm_andnot_ps(core, falloff));
        return _mm_or_ps(_mm_and_ps(outside, _mm_set1_ps(-1.0f)), _mm_andnot_ps(outside, v));
    }

    __m128 m_x;
    __m128 m_r;
    __m128 m_f;
    __m128 m_k;
    __m128 m_hard;
    __m128 m_dy2 = _mm_setzero_ps();
    float m_y;
    Shape m_shape;
    double m_xScalar;
    qint64 m_step;
    int m_left = 0;
    alignas(16) float m_v[4] = {};
};

// ---------------------------------------------------------------------------
// Four pixels at once: the round tip at step 1 into both planes, the stroke
// buffer's case. Every lane computes exactly what
// compositePixel does: the products are exact in doubles and the division
// takes the same reciprocal and bias.

// (x * y) >> 16 for unsigned 32-bit lanes whose products fit 48 bits.
inline __m128i mulShift16(__m128i x, __m128i y)
{
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(x, y), 16);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(y, 32)), 16);
    return _mm_or_si128(_mm_and_si128(even, _mm_set_epi32(0, -1, 0, -1)), _mm_slli_epi64(odd, 32));
}

template <int Shift>
inline __m128i channelFour(__m128i hi, __m128i lo)
{
    const __m128i byte = _mm_set1_epi32(0xff);
    return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(hi, Shift), byte), 8),
                        _mm_and_si128(_mm_srli_epi32(lo, Shift), byte));
}

inline __m128d lowPair(__m128i x)
{
    return _mm_cvtepi32_pd(x);
}

inline __m128d highPair(__m128i x)
{
    return _mm_cvtepi32_pd(_mm_shuffle_epi32(x, 0xee));
}

inline __m128i packFour(__m128i a, __m128i r, __m128i g, __m128i b)
{
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(r, 16)),
                        _mm_or_si128(_mm_slli_epi32(g, 8), b));
}

// The coverages of four columns under the paper, as texturedCoverage gives
// them; lanes outside the tip (-1) stay outside.
inline __m128 paperFour(__m128 v, const Texture &texture, int px, int py)
{
    const ImageSurfaceBase *paper = texture.surface;
    const __m128i p = _mm_setr_epi32(int(paper->pixelAt(px, py) & 0xffu), int(paper->pixelAt(px + 1, py) & 0xffu),
                                     int(paper->pixelAt(px + 2, py) & 0xffu), int(paper->pixelAt(px + 3, py) & 0xffu));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 level = _mm_div_ps(_mm_cvtepi32_ps(_mm_add_epi32(p, _mm_set1_epi32(1))), _mm_set1_ps(256.0f));
    const __m128 divisor = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(level, one), _mm_set1_ps(texture.depth)), one);
    const __m128 textured = _mm_add_ps(_mm_div_ps(_mm_sub_ps(v, one), divisor), one);
    const __m128 white = _mm_castsi128_ps(_mm_cmpeq_epi32(p, _mm_set1_epi32(255)));
    const __m128 outside = _mm_cmplt_ps(v, _mm_setzero_ps());
    const __m128 keep = _mm_or_ps(white, outside);
    return _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, textured));
}

Q_ALWAYS_INLINE void compositeFour(unsigned int *hiPtr, unsigned int *loPtr, const Ink &ink, __m128 v)
{
    const __m128 c = _mm_mul_ps(v, _mm_set1_ps(65535.0f));
    const __m128i coverage = _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(c, _mm_set1_ps(65535.0f))),
                                           _mm_castps_si128(_mm_cmpgt_ps(c, _mm_setzero_ps())));
    const __m128i a = mulShift16(_mm_set1_epi32(int(ink.alphaScale)), coverage);
    const __m128i untouched = _mm_cmpeq_epi32(a, _mm_setzero_si128());
    if (_mm_movemask_epi8(untouched) == 0xffff)
        return;
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hiPtr));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(loPtr));
    const __m128i w = mulShift16(_mm_sub_epi32(_mm_set1_epi32(65535), a), channelFour<24>(h, l));
    const __m128i sum = _mm_add_epi32(a, w);

    const __m128d one = _mm_set1_pd(1.0);
    const __m128d bias = _mm_set1_pd(0x1p-24);
    const __m128d inv0 = _mm_div_pd(one, lowPair(sum));
    const __m128d inv1 = _mm_div_pd(one, highPair(sum));
    const __m128d a0 = lowPair(a);
    const __m128d a1 = highPair(a);
    const __m128d w0 = lowPair(w);
    const __m128d w1 = highPair(w);
    auto mean = [&](__m128i x, quint32 inkChannel) {
        const __m128d k = _mm_set1_pd(double(inkChannel));
        const __m128d n0 = _mm_add_pd(_mm_mul_pd(w0, lowPair(x)), _mm_mul_pd(k, a0));
        const __m128d n1 = _mm_add_pd(_mm_mul_pd(w1, highPair(x)), _mm_mul_pd(k, a1));
        const __m128i q0 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(n0, inv0), bias));
        const __m128i q1 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(n1, inv1), bias));
        return _mm_unpacklo_epi64(q0, q1);
    };
    const __m128i r = mean(channelFour<16>(h, l), ink.red);
    const __m128i g = mean(channelFour<8>(h, l), ink.green);
    const __m128i b = mean(channelFour<0>(h, l), ink.blue);

    const __m128i byte = _mm_set1_epi32(0xff);
    const __m128i newHi = packFour(_mm_srli_epi32(sum, 8), _mm_srli_epi32(r, 8), _mm_srli_epi32(g, 8),
                                   _mm_srli_epi32(b, 8));
    const __m128i newLo = packFour(_mm_and_si128(sum, byte), _mm_and_si128(r, byte), _mm_and_si128(g, byte),
                                   _mm_and_si128(b, byte));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(hiPtr),
                     _mm_or_si128(_mm_and_si128(untouched, h), _mm_andnot_si128(untouched, newHi)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(loPtr),
                     _mm_or_si128(_mm_and_si128(untouched, l), _mm_andnot_si128(untouched, newLo)));
}

// Groups of four within each row's span; the last few columns one by one.
// Nothing outside the span is read or written: neighbouring jobs paint the
// pixels beyond it.
void paintRoundFour(ImageSurfaceBase *dst, ImageSurfaceBase *low, const Region &region, const Dab &dab,
                    RoundSampler &sampler)
{
    const Ink ink = inkOf(dab.colour);
    if (ink.alphaScale == 0)
        return;
    const Texture texture = textureOf(dab);
    const int left = int(region.left);
    for (qint64 row = 0; row < region.rows; ++row) {
        const int py = int(region.top + row);
        unsigned int *hi = dst->pixelPtr(left, py);
        unsigned int *lo = low->pixels() + (hi - dst->pixels());
        sampler.beginRow(py);
        qint64 col = 0;
        qint64 last = region.columns - 1;
        sampler.rowSpan(py, region, col, last);
        for (; col + 3 <= last; col += 4) {
            const int px = int(region.left + col);
            const __m128 v = sampler.coverageFour(px);
            compositeFour(hi + col, lo + col, ink, texture.surface ? paperFour(v, texture, px, py) : v);
        }
        for (; col <= last; ++col) {
            const int px = int(region.left + col);
            RoundCoverage cov;
            if (!sampler.next(px, cov))
                continue;
            const quint32 c = texture.surface
                ? texturedCoverage(cov, texture.surface->pixelAt(px, py) & 0xffu, texture.depth)
                : cov.value16();
            compositePixel(hi + col, lo + col, ink, paintAlpha(ink, std::min(c, 65535u)));
        }
    }
}

// ---------------------------------------------------------------------------
// Eight pixels at once with AVX2, where the processor has it: the round tip
// at step 1 into both planes, with the same pixels as the four-wide path.
//
// The coverage takes the same single-precision operations in the same order;
// only each column's squared distance is worked out once a dab rather than
// once a row. The weighted mean is found without a double-precision
// division: with e = colour - d the mean (w d + colour a) / (a + w) is
// d + e a / (a + w), and floor(e a / (a + w)) is estimated in single
// precision and then put right with integers (see meanEight).

std::atomic<bool> dabWideVectorsAllowed{true};

bool dabWideVectors()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && dabWideVectorsAllowed.load(std::memory_order_relaxed);
}

#define DAUBRICK_DAB_AVX2 __attribute__((target("avx2")))
// The helpers are always inlined: a call would pass their registers through
// memory. No FMA is enabled, so no product is fused into a sum and every
// single-precision result rounds as its SSE2 counterpart does.
#define DAUBRICK_DAB_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Of two words x and y read as bytes [b0 b1 b2 b3], oddBytes gives
// [y1 x1 y3 x3] and evenBytes [y0 x0 y2 x2]. On the high and low planes of a
// pixel they give its green and alpha, and its blue and red, as 16-bit
// halves; on those two words they give the planes back.
struct OddEven
{
    __m256i odd, even;
};

DAUBRICK_DAB_AVX2_INLINE __m256i oddBytes(const OddEven &m, __m256i x, __m256i y)
{
    return _mm256_or_si256(_mm256_and_si256(x, m.odd), _mm256_and_si256(_mm256_srli_epi32(y, 8), m.even));
}

DAUBRICK_DAB_AVX2_INLINE __m256i evenBytes(const OddEven &m, __m256i x, __m256i y)
{
    return _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(x, 8), m.odd), _mm256_and_si256(y, m.even));
}

DAUBRICK_DAB_AVX2_INLINE __m256i lowHalves(__m256i x)
{
    return _mm256_blend_epi16(x, _mm256_setzero_si256(), 0xaa);
}

// floor((w d + colour a) / sum) for sum = a + w, exactly. It equals
// d + floor(e a / sum) with e = colour - d, |e| <= 65535 and a <= sum. The
// estimate e x share, share = a / sum rounded, lies within 2^-7 of e a / sum
// (two roundings of relative size 2^-24 on a value of at most 65535), so
// rounded to the nearest integer it is the floor q or q + 1. The remainder
// e a - estimate x sum, taken modulo 2^32, then lies in [-sum, sum): it is
// exact as a signed 32-bit integer and negative only for q + 1.
//
// The estimate is rounded in the current rounding mode, as every
// single-precision operation of the coverage is: to nearest.
DAUBRICK_DAB_AVX2_INLINE __m256i meanEight(__m256i d, __m256i colour, __m256i a, __m256i sum, __m256 share)
{
    const __m256i e = _mm256_sub_epi32(colour, d);
    const __m256i q = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(e), share));
    const __m256i rest = _mm256_sub_epi32(_mm256_mullo_epi32(e, a), _mm256_mullo_epi32(q, sum));
    return _mm256_add_epi32(_mm256_add_epi32(d, q), _mm256_srai_epi32(rest, 31));
}

// The round tip's coverage of eight columns of one row as RoundSampler gives
// it: -1 outside.
struct ShapeEight
{
    __m256 f, k, hard;
};

DAUBRICK_DAB_AVX2_INLINE __m256 coverageEight(const ShapeEight &shape, const float *columnSquares, __m256 rowSquare)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_loadu_ps(columnSquares), rowSquare));
    const __m256 t = _mm256_mul_ps(_mm256_sub_ps(d, shape.f), shape.k);
    const __m256 threeLessTwoT = _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_mul_ps(_mm256_set1_ps(2.0f), t));
    const __m256 falloff = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(t, t), threeLessTwoT));
    const __m256 core = _mm256_cmp_ps(d, shape.f, _CMP_LT_OQ);
    const __m256 outside = _mm256_andnot_ps(core, _mm256_or_ps(_mm256_cmp_ps(d, one, _CMP_GT_OQ), shape.hard));
    const __m256 v = _mm256_blendv_ps(falloff, one, core);
    return _mm256_blendv_ps(v, _mm256_set1_ps(-1.0f), outside);
}

// The coverages of the first count of eight columns under the paper, as
// paperFour gives them.
DAUBRICK_DAB_AVX2_INLINE __m256 paperEight(__m256 v, const Texture &texture, int px, int py, qint64 count)
{
    alignas(32) int level[8];
    for (int i = 0; i < 8; ++i)
        level[i] = i < count ? int(texture.surface->pixelAt(px + i, py) & 0xffu) : 255;
    const __m256i p = _mm256_load_si256(reinterpret_cast<const __m256i *>(level));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 paper = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(p, _mm256_set1_epi32(1))),
                                       _mm256_set1_ps(256.0f));
    const __m256 divisor = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(paper, one), _mm256_set1_ps(texture.depth)), one);
    const __m256 textured = _mm256_add_ps(_mm256_div_ps(_mm256_sub_ps(v, one), divisor), one);
    const __m256 white = _mm256_castsi256_ps(_mm256_cmpeq_epi32(p, _mm256_set1_epi32(255)));
    const __m256 outside = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ);
    return _mm256_blendv_ps(textured, v, _mm256_or_ps(white, outside));
}

template <bool Full>
DAUBRICK_DAB_AVX2_INLINE __m256i loadEight(const unsigned int *p, __m256i lanes)
{
    if (Full)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    return _mm256_maskload_epi32(reinterpret_cast<const int *>(p), lanes);
}

template <bool Full>
DAUBRICK_DAB_AVX2_INLINE void storeEight(unsigned int *p, __m256i lanes, __m256i v)
{
    if (Full)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int *>(p), lanes, v);
}

// The dab's colour and alpha spread over eight lanes.
struct InkEight
{
    __m256i alphaScale, red, green, blue;
    __m256i opaque;     // the 8-bit colour without its alpha
    __m256i alphaBytes; // the alpha byte of a pixel
};

// "Over" of eight pixels; Full false reads and writes only the lanes of
// lanes.
template <bool Full>
DAUBRICK_DAB_AVX2_INLINE void compositeEight(unsigned int *hiPtr, unsigned int *loPtr, const InkEight &ink,
                                             const OddEven &bytes, __m256 v, __m256i lanes)
{
    // Coverage at or below 0, and not a number, gives 0: the maximum takes
    // its second operand where the first is not a number.
    const __m256 c = _mm256_max_ps(_mm256_mul_ps(v, _mm256_set1_ps(65535.0f)), _mm256_setzero_ps());
    const __m256i coverage = _mm256_cvttps_epi32(_mm256_min_ps(c, _mm256_set1_ps(65535.0f)));
    // A x coverage stays below 2^32: the low half of the product is all of it.
    const __m256i a = _mm256_srli_epi32(_mm256_mullo_epi32(ink.alphaScale, coverage), 16);
    const __m256i untouched = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
    const int kept = _mm256_movemask_epi8(untouched);
    if (kept == -1)
        return;
    const __m256i h = loadEight<Full>(hiPtr, lanes);
    const __m256i l = loadEight<Full>(loPtr, lanes);
    __m256i newHi, newLo;
    if (_mm256_testz_si256(_mm256_or_si256(h, l), ink.alphaBytes)) {
        // Nothing of the destination shows (its alpha is 0, and so is w):
        // the weighted means are the colour, the alpha is a.
        newHi = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(a, 8), 24), ink.opaque);
        newLo = _mm256_or_si256(_mm256_slli_epi32(a, 24), ink.opaque);
    } else {
        const __m256i greenAlpha = oddBytes(bytes, h, l);
        const __m256i blueRed = evenBytes(bytes, h, l);
        const __m256i w = _mm256_srli_epi32(
            _mm256_mullo_epi32(_mm256_xor_si256(a, _mm256_set1_epi32(0xffff)), _mm256_srli_epi32(greenAlpha, 16)),
            16);
        const __m256i sum = _mm256_add_epi32(a, w);
        // Lanes with a = 0 may divide 0 by 0; they are put back as they were.
        const __m256 share = _mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(sum));
        const __m256i r = meanEight(_mm256_srli_epi32(blueRed, 16), ink.red, a, sum, share);
        const __m256i g = meanEight(lowHalves(greenAlpha), ink.green, a, sum, share);
        const __m256i b = meanEight(lowHalves(blueRed), ink.blue, a, sum, share);
        const __m256i ga = _mm256_or_si256(_mm256_slli_epi32(sum, 16), g);
        const __m256i br = _mm256_or_si256(_mm256_slli_epi32(r, 16), b);
        newHi = oddBytes(bytes, ga, br);
        newLo = evenBytes(bytes, ga, br);
    }
    if (kept != 0) {
        newHi = _mm256_blendv_epi8(newHi, h, untouched);
        newLo = _mm256_blendv_epi8(newLo, l, untouched);
    }
    storeEight<Full>(hiPtr, lanes, newHi);
    storeEight<Full>(loPtr, lanes, newLo);
}

// Every column's squared distance from the centre, in radii, as the
// four-wide path works it out, and seven more that read as outside so that
// the last group of a row may read past its end.
DAUBRICK_DAB_AVX2 void columnSquaresOf(const Region &region, const RoundSampler::Shape &shape,
                                       std::vector<float> &squares)
{
    const qsizetype columns = qsizetype(region.columns);
    squares.assign(size_t(columns) + 8, 4.0f);
    const __m256 x = _mm256_set1_ps(shape.x);
    const __m256 r = _mm256_set1_ps(shape.r);
    for (qsizetype col = 0; col < columns; col += 8) {
        // Columns past the end may wrap; their squares are overwritten.
        auto column = [&](int i) { return int(quint32(quint64(region.left) + quint64(col) + quint64(i))); };
        const __m256i px = _mm256_setr_epi32(column(0), column(1), column(2), column(3), column(4), column(5),
                                             column(6), column(7));
        const __m256 dx = _mm256_div_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(px), x), r);
        _mm256_storeu_ps(squares.data() + col, _mm256_mul_ps(dx, dx));
    }
    std::fill(squares.begin() + columns, squares.end(), 4.0f);
}

DAUBRICK_DAB_AVX2 void paintRoundWide(ImageSurfaceBase *dst, ImageSurfaceBase *low, const Region &region,
                                      const Dab &dab, const RoundSampler &sampler)
{
    const Ink scalarInk = inkOf(dab.colour);
    if (scalarInk.alphaScale == 0)
        return;
    const InkEight ink{_mm256_set1_epi32(int(scalarInk.alphaScale)), _mm256_set1_epi32(int(scalarInk.red)),
                       _mm256_set1_epi32(int(scalarInk.green)), _mm256_set1_epi32(int(scalarInk.blue)),
                       _mm256_set1_epi32(int(scalarInk.opaque & 0x00ffffffu)),
                       _mm256_set1_epi32(int(0xff000000u))};
    const OddEven bytes{_mm256_set1_epi32(int(0xff00ff00u)), _mm256_set1_epi32(0x00ff00ff)};
    const Texture texture = textureOf(dab);
    const RoundSampler::Shape &s = sampler.shape();
    const ShapeEight shape{_mm256_set1_ps(s.f), _mm256_set1_ps(s.k),
                           _mm256_castsi256_ps(_mm256_set1_epi32(s.hard ? -1 : 0))};
    // Kept from dab to dab: most dabs of a stroke have the same size.
    thread_local std::vector<float> columnSquareStore;
    columnSquaresOf(region, s, columnSquareStore);
    const float *columnSquares = columnSquareStore.data();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int left = int(region.left);
    for (qint64 row = 0; row < region.rows; ++row) {
        const int py = int(region.top + row);
        unsigned int *hi = dst->pixelPtr(left, py);
        unsigned int *lo = low->pixels() + (hi - dst->pixels());
        const __m256 rowSquare = _mm256_set1_ps(sampler.rowSquare(py));
        qint64 col = 0;
        qint64 last = region.columns - 1;
        sampler.rowSpan(py, region, col, last);
        if (col > last)
            continue;
        // Whole groups of eight where the region has room for them: moved
        // left if need be, they add only pixels of the region (this job's)
        // that lie beyond the rim and so are put back as they were.
        const qint64 groups = (last - col + 8) / 8;
        if (groups * 8 <= region.columns) {
            col = std::min(col, region.columns - groups * 8);
            last = col + groups * 8 - 1;
        }
        for (; col <= last; col += 8) {
            const qint64 count = last - col + 1;
            __m256 v = coverageEight(shape, columnSquares + col, rowSquare);
            if (texture.surface)
                v = paperEight(v, texture, int(region.left + col), py, count);
            if (count >= 8)
                compositeEight<true>(hi + col, lo + col, ink, bytes, v, lane);
            else
                compositeEight<false>(hi + col, lo + col, ink, bytes, v,
                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count)), lane));
        }
    }
}

// The image tip, walked in 16.16 fixed point and sampled bilinearly. The
// positions run in unsigned 64-bit arithmetic: every position of a visited
// pixel fits a signed 64-bit integer, and the wrap-around of the unused step
// past the last column is harmless.
class TipSampler
{
public:
    using Coverage = TipCoverage;

    TipSampler(const ImageSurfaceBase *tip, int side, qint64 cx, qint64 cy,
               qint64 left, qint64 step, qint64 ls, qint64 ms)
        : m_pixels(tip->constPixels()), m_stride(tip->width()), m_side(side),
          m_cx(cx), m_cy(cy), m_left(left), m_ls(ls), m_ms(ms),
          m_stepX(quint64(step) * quint64(ms)), m_stepY(quint64(step) * quint64(ls)),
          m_half(quint64(side / 2) << 16), m_limit(qint64(side - 1) << 16)
    {
    }

    void beginRow(int py)
    {
        const quint64 dx = quint64(m_left - m_cx);
        const quint64 dy = quint64(qint64(py) - m_cy);
        m_tx = m_half + quint64(m_ms) * dx - quint64(m_ls) * dy;
        m_ty = m_half + quint64(m_ls) * dx + quint64(m_ms) * dy;
    }

    // The walk is incremental: every column is visited.
    void rowSpan(int, const Region &, qint64 &, qint64 &) const {}

    bool next(int, Coverage &cov)
    {
        const qint64 tx = qint64(m_tx);
        const qint64 ty = qint64(m_ty);
        m_tx += m_stepX;
        m_ty += m_stepY;
        if (tx < 0 || ty < 0 || tx > m_limit || ty > m_limit)
            return false;
        cov.c = 65535u - tipValue(int(tx >> 16), int(ty >> 16), quint32(tx & 0xffff), quint32(ty & 0xffff));
        return true;
    }

private:
    quint32 at(int i, int j) const
    {
        return (m_pixels[qsizetype(j) * m_stride + i] & 0xffu) * 257u;
    }

    // Both weights of a pair add up to 65535, so every sum stays below 2^32.
    quint32 tipValue(int ix, int iy, quint32 fx, quint32 fy) const
    {
        if (fx == 0 && fy == 0)
            return at(ix, iy);
        const int ix1 = std::min(ix + 1, m_side - 1);
        const int iy1 = std::min(iy + 1, m_side - 1);
        const quint32 top = (at(ix1, iy) * fx + at(ix, iy) * (65535u - fx)) >> 16;
        const quint32 bottom = (at(ix, iy1) * (65535u - fx) + at(ix1, iy1) * fx) >> 16;
        return ((65535u - fy) * top + fy * bottom) >> 16;
    }

    const unsigned int *m_pixels;
    qsizetype m_stride;
    int m_side;
    qint64 m_cx;
    qint64 m_cy;
    qint64 m_left;
    qint64 m_ls;
    qint64 m_ms;
    quint64 m_stepX;
    quint64 m_stepY;
    quint64 m_half;
    qint64 m_limit;
    quint64 m_tx = 0;
    quint64 m_ty = 0;
};

// What every dab needs before it can be drawn: a positive, finite size and
// a finite centre.
bool dabIsDrawable(const Dab &dab)
{
    return std::isfinite(dab.size) && dab.size > 0.0f && std::isfinite(dab.x) && std::isfinite(dab.y);
}

// Null when the surface stands for both planes (given as its own low plane
// too). False for a low plane of another size: it cannot be addressed with
// the surface's geometry.
bool resolveLowPlane(const ImageSurfaceBase *self, ImageSurfaceBase *&lowPlane)
{
    if (lowPlane == self)
        lowPlane = nullptr;
    return !lowPlane || (lowPlane->width() == self->width() && lowPlane->height() == self->height());
}

} // namespace

// ---------------------------------------------------------------------------

void ImageSurfaceBase::renderDab(const Dab &dab, const StepRect &clip, ImageSurfaceBase *lowPlane)
{
    if (dab.tip)
        renderImageDab(dab, clip, lowPlane);
    else
        renderRoundDab(dab, clip, lowPlane);
}

void ImageSurfaceBase::renderImageDab(const Dab &dab, const StepRect &clip, ImageSurfaceBase *lowPlane)
{
    if (!dab.tip || !dabIsDrawable(dab) || !std::isfinite(dab.angle))
        return;
    if (!resolveLowPlane(this, lowPlane))
        return;

    // A tip that is not square is read as its top-left square, so that no
    // row is read past the end of its buffer.
    const int side = std::min(dab.tip->width(), dab.tip->height());
    if (side <= 0)
        return;
    const float scale = float(side) / dab.size * 65536.0f;
    if (!(scale < 2147483648.0f))
        return;

    const float s = std::sin(dab.angle);
    const float c = std::cos(dab.angle);

    Box bounds;
    const QRect &given = dab.bounds;
    if (qint64(given.right()) - given.left() + 1 == 0 && qint64(given.bottom()) - given.top() + 1 == 0) {
        const float e = std::max(std::fabs(c - s), std::fabs(c + s)) * dab.size;
        const float l = dab.x - 0.5f * e;
        const float t = dab.y - 0.5f * e;
        if (!fitsInt(l) || !fitsInt(t) || !fitsInt(e + 1.0f))
            return;
        const qint64 sideOfBounds = qint64(int(e + 1.0f)) - 1;
        bounds = Box{int(l), int(t), qint64(int(l)) + sideOfBounds, qint64(int(t)) + sideOfBounds};
        if (bounds.right > INT_MAX || bounds.bottom > INT_MAX)
            return;
    } else {
        bounds = Box{given.left(), given.top(), given.right(), given.bottom()};
    }
    if (bounds.right < bounds.left || bounds.bottom < bounds.top)
        return;

    const Region region = regionOf(clip, this->bounds(), bounds);
    if (region.isEmpty())
        return;

    const qint64 cx = bounds.left + (bounds.right - bounds.left + 1) / 2;
    const qint64 cy = bounds.top + (bounds.bottom - bounds.top + 1) / 2;
    const qint64 ls = qint64(int(scale * s));
    const qint64 ms = qint64(int(scale * c));
    TipSampler sampler(dab.tip, side, cx, cy, region.left, region.step, ls, ms);
    paintRegion(this, lowPlane, region, dab, sampler);
}

void ImageSurfaceBase::renderRoundDab(const Dab &dab, const StepRect &clip, ImageSurfaceBase *lowPlane)
{
    if (!dabIsDrawable(dab))
        return;
    if (!resolveLowPlane(this, lowPlane))
        return;

    const float r = 0.5f * dab.size;
    const float R = std::ceil(r);
    const float l = dab.x - R;
    const float t = dab.y - R;
    const float span = 2.0f * R + 1.0f;
    if (!fitsInt(l) || !fitsInt(t) || !fitsInt(span))
        return;
    const qint64 side = qint64(int(span)) - 1;
    const Box bounds{int(l), int(t), qint64(int(l)) + side, qint64(int(t)) + side};
    if (bounds.right > INT_MAX || bounds.bottom > INT_MAX)
        return;

    const Region region = regionOf(clip, this->bounds(), bounds);
    if (region.isEmpty())
        return;

    // A hardness that is not a number draws the softest tip.
    const float hardness = std::isnan(dab.hardness) ? 0.0f : dab.hardness;
    RoundSampler sampler(dab, hardness, region.step);
    if (lowPlane && region.step == 1 && dabWideVectors())
        paintRoundWide(this, lowPlane, region, dab, sampler);
    else if (lowPlane && region.step == 1)
        paintRoundFour(this, lowPlane, region, dab, sampler);
    else
        paintRegion(this, lowPlane, region, dab, sampler);
}

void setDabWideVectors(bool allowed)
{
    dabWideVectorsAllowed.store(allowed, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------

void renderRoundBrushTip(QImage &image, float hardness)
{
    if (image.isNull())
        return;
    // Below 0 the falloff's divisor can reach zero; such tips are drawn as
    // the softest one.
    const double hard = hardness > 0.0f ? double(hardness) : 0.0;
    const int width = image.width();
    const int height = image.height();
    const int n = std::min(width, height);
    const double s = 1.0 / (n * 0.4 * ((1.0 - hard) * (1.0 - hard) + 1.0));
    const double h = std::min(hard, 1.0 - std::min(2.0 * s, 0.5));
    const double c = 1.0 / std::max(0.75 - 2.0 * h, 0.5) - 2.0;
    const double k = 1.0 / (1.0 - h);
    const int cx = width / 2;
    const int cy = height / 2;
    const bool direct = image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied
        || image.format() == QImage::Format_RGB32;

    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const double u = (j - cx) * s;
            const double v = (i - cy) * s;
            const double q2 = std::min(u * u + v * v, 1.0);
            const double q = q2 / ((1.0 - q2) * (-2.0 / 3.0) + 1.0);
            int grey = 255;
            if (q < h) {
                grey = 0;
            } else if (q <= 1.0) {
                const double t = (q - h) * k;
                const double m = t * t * (3.0 - 2.0 * t);
                const double g = (1.0 - m / ((1.0 - m) * c + 1.0)) * 255.0;
                if (g >= 256.0)
                    grey = 0;
                else if (g >= 1.0)
                    grey = 255 - int(g);
            }
            const unsigned int pixel = 0xff000000u | unsigned(grey) * 0x010101u;
            if (direct)
                reinterpret_cast<unsigned int *>(image.scanLine(i))[j] = pixel;
            else
                image.setPixelColor(j, i, QColor::fromRgb(pixel));
        }
    }
}
