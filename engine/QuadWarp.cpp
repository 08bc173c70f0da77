#include "QuadWarp.h"

#include "BlendComposite.h"
#include "ImageSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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
    const ImageSurfaceBase *surface() const { return m_surface; }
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

// The map and the source's edges as one destination row sees them.
struct WarpRow
{
    QuadTransform m;
    bool positive;
    int left;
    int top;
    int right;
    int bottom;
    float denRow = 0.0f;
    float xRow = 0.0f;
    float yRow = 0.0f;
};

// One destination pixel, centred at fpx on the row: its position in the
// source, its four taps (transparent black outside the source) and their
// blend over *out.
template <typename Source>
inline void warpSample(const Source &src, const WarpRow &r, float fpx, unsigned int *out)
{
    const QuadTransform &m = r.m;
    const float den = m[2] * fpx + r.denRow;
    if (!std::isfinite(den) || !(r.positive ? den > 0.0f : den < 0.0f))
        return;
    const float inv = 1.0f / den;
    const float sx = (m[0] * fpx + r.xRow) * inv - 0.5f;
    const float sy = (m[1] * fpx + r.yRow) * inv - 0.5f;
    if (!(std::fabs(sx) <= positionLimit && std::fabs(sy) <= positionLimit))
        return;
    // |sx| and |sy| are small enough for int: truncate, then step down for
    // negatives to get the floor.
    int ix = int(sx);
    int iy = int(sy);
    ix -= float(ix) > sx;
    iy -= float(iy) > sy;
    if (ix + 1 < r.left || ix > r.right || iy + 1 < r.top || iy > r.bottom)
        return;
    const unsigned int fx = unsigned((sx - float(ix)) * 65536.0f);
    const unsigned int fy = unsigned((sy - float(iy)) * 65536.0f);

    unsigned int taps[4];
    if (ix >= r.left && ix < r.right && iy >= r.top && iy < r.bottom) {
        src.block(ix, iy, taps);
    } else {
        const bool x0in = ix >= r.left;
        const bool x1in = ix + 1 <= r.right;
        const bool y0in = iy >= r.top;
        const bool y1in = iy + 1 <= r.bottom;
        taps[0] = x0in && y0in ? src.at(ix, iy) : 0u;
        taps[1] = x1in && y0in ? src.at(ix + 1, iy) : 0u;
        taps[2] = x0in && y1in ? src.at(ix, iy + 1) : 0u;
        taps[3] = x1in && y1in ? src.at(ix + 1, iy + 1) : 0u;
    }
    compositeTaps(out, taps, std::min(fx, 65535u), std::min(fy, 65535u));
}

#ifdef DAUBRICK_BLEND_WIDE
// n / d in eight 32-bit lanes, exactly, for n < 2^24 and 1 <= d < 2^24, given
// the single-precision reciprocal of d: the product is within one of the
// quotient, and one step either way corrects it.
DAUBRICK_AVX2_INLINE __m256i quotientWide(__m256i n, __m256i d, __m256 reciprocal)
{
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), reciprocal));
    const __m256i qd = _mm256_mullo_epi32(q, d);
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(qd, n));
    const __m256i under = _mm256_cmpgt_epi32(_mm256_sub_epi32(n, _mm256_mullo_epi32(q, d)), _mm256_sub_epi32(d, _mm256_set1_epi32(1)));
    return _mm256_sub_epi32(q, under);
}

DAUBRICK_AVX2_INLINE __m256 reciprocalWide(__m256i d)
{
    return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(d));
}

DAUBRICK_AVX2_INLINE __m256i channelWide(__m256i p, int shift)
{
    return _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xff));
}

// The weighted sum of one channel of the four taps.
DAUBRICK_AVX2_INLINE __m256i channelSumWide(const __m256i t[4], const __m256i u[4], int shift)
{
    __m256i sum = _mm256_mullo_epi32(channelWide(t[0], shift), u[0]);
    for (int k = 1; k < 4; ++k)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(channelWide(t[k], shift), u[k]));
    return sum;
}

DAUBRICK_AVX2_INLINE __m256i packWide(__m256i a, __m256i r, __m256i g, __m256i b)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
}

// One channel of a blend of weight a over the destination's, weighted d.
DAUBRICK_AVX2_INLINE __m256i overWide(__m256i a, __m256i c, __m256i d, __m256i under, int shift, __m256i sum,
                                      __m256 sumReciprocal)
{
    const __m256i mixed = _mm256_add_epi32(_mm256_mullo_epi32(a, c), _mm256_mullo_epi32(d, channelWide(under, shift)));
    return quotientWide(mixed, sum, sumReciprocal);
}

// compositeTaps on eight pixels at once, with the same integer arithmetic.
// Lanes the scalar blend would leave alone are cleared in *write.
DAUBRICK_AVX2_INLINE __m256i compositeTapsWide(__m256i under, const __m256i t[4], __m256i fx, __m256i fy,
                                               __m256i *write)
{
    const __m256i one16 = _mm256_set1_epi32(65536);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i gx = _mm256_sub_epi32(one16, fx);
    const __m256i gy = _mm256_sub_epi32(one16, fy);
    // (65536 - fx) x (65536 - fy) reaches 2^32 only where both are 0.
    const __m256i bothZero = _mm256_cmpeq_epi32(_mm256_or_si256(fx, fy), zero);
    const __m256i w[4] = {
        _mm256_blendv_epi8(_mm256_srli_epi32(_mm256_mullo_epi32(gx, gy), 16), one16, bothZero),
        _mm256_srli_epi32(_mm256_mullo_epi32(fx, gy), 16),
        _mm256_srli_epi32(_mm256_mullo_epi32(gx, fy), 16),
        _mm256_srli_epi32(_mm256_mullo_epi32(fx, fy), 16),
    };
    const __m256i weights = _mm256_add_epi32(_mm256_add_epi32(w[0], w[1]), _mm256_add_epi32(w[2], w[3]));
    const __m256 weightsReciprocal = reciprocalWide(weights);
    const __m256i alphaAll = _mm256_srli_epi32(_mm256_and_si256(_mm256_and_si256(t[0], t[1]), _mm256_and_si256(t[2], t[3])), 24);
    const __m256i opaque = _mm256_cmpeq_epi32(alphaAll, _mm256_set1_epi32(0xff));
    const __m256i opaqueResult = packWide(_mm256_set1_epi32(0xff),
                                          quotientWide(channelSumWide(t, w, 16), weights, weightsReciprocal),
                                          quotientWide(channelSumWide(t, w, 8), weights, weightsReciprocal),
                                          quotientWide(channelSumWide(t, w, 0), weights, weightsReciprocal));
    if (_mm256_movemask_epi8(opaque) == -1) {
        *write = opaque;
        return opaqueResult;
    }

    // Alpha weights the colours; 255 is widened to 256.
    __m256i u[4];
    for (int k = 0; k < 4; ++k) {
        const __m256i a = _mm256_srli_epi32(t[k], 24);
        u[k] = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 7)), w[k]), 8);
    }
    const __m256i total = _mm256_add_epi32(_mm256_add_epi32(u[0], u[1]), _mm256_add_epi32(u[2], u[3]));
    const __m256i a = quotientWide(_mm256_mullo_epi32(total, _mm256_set1_epi32(255)), weights, weightsReciprocal);
    const __m256i totalOrOne = _mm256_max_epi32(total, _mm256_set1_epi32(1));
    const __m256 totalReciprocal = reciprocalWide(totalOrOne);
    const __m256i r = quotientWide(channelSumWide(t, u, 16), totalOrOne, totalReciprocal);
    const __m256i g = quotientWide(channelSumWide(t, u, 8), totalOrOne, totalReciprocal);
    const __m256i b = quotientWide(channelSumWide(t, u, 0), totalOrOne, totalReciprocal);
    // Over the destination pixel; with a = 255 this gives the taps' colour.
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256 reciprocal255 = _mm256_set1_ps(1.0f / 255.0f);
    const __m256i d = quotientWide(_mm256_mullo_epi32(_mm256_sub_epi32(c255, a), _mm256_srli_epi32(under, 24)), c255,
                                   reciprocal255);
    const __m256i sum = _mm256_max_epi32(_mm256_add_epi32(a, d), _mm256_set1_epi32(1));
    const __m256 sumReciprocal = reciprocalWide(sum);
    const __m256i general = packWide(sum, overWide(a, r, d, under, 16, sum, sumReciprocal),
                                     overWide(a, g, d, under, 8, sum, sumReciprocal),
                                     overWide(a, b, d, under, 0, sum, sumReciprocal));
    const __m256i drawn = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi32(total, zero), _mm256_cmpeq_epi32(a, zero)),
                                              _mm256_set1_epi32(-1));
    *write = _mm256_or_si256(opaque, drawn);
    return _mm256_blendv_epi8(general, opaqueResult, opaque);
}

// The columns of one destination row eight at a time, as warpSample takes
// them one at a time: where all eight positions are on the map's side of
// the horizon and read 2 x 2 blocks wholly inside the source, the positions
// and the blend run in wide lanes; other groups go through warpSample.
// Returns how many columns it took (whole groups of eight).
DAUBRICK_AVX2 int warpRowWide(const SurfaceTaps &src, const WarpRow &r, int x0, int n, int columns,
                              unsigned int *out)
{
    const ImageSurfaceBase *surface = src.surface();
    const unsigned int *pixels = surface->constPixels();
    const int stride = surface->width();
    const QuadTransform &m = r.m;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneStep = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(n));
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 limit = _mm256_set1_ps(positionLimit);
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 m0 = _mm256_set1_ps(m[0]);
    const __m256 m1 = _mm256_set1_ps(m[1]);
    const __m256 m2 = _mm256_set1_ps(m[2]);
    const __m256 denRow = _mm256_set1_ps(r.denRow);
    const __m256 xRow = _mm256_set1_ps(r.xRow);
    const __m256 yRow = _mm256_set1_ps(r.yRow);
    const __m256i left = _mm256_set1_epi32(r.left);
    const __m256i top = _mm256_set1_epi32(r.top);
    // Whole blocks: left <= ix < right and top <= iy < bottom.
    const __m256i blockColumns = _mm256_set1_epi32(r.right - r.left);
    const __m256i blockRows = _mm256_set1_epi32(r.bottom - r.top);
    const __m256i strideWide = _mm256_set1_epi32(stride);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i maxFraction = _mm256_set1_epi32(65535);
    const __m256 scale = _mm256_set1_ps(65536.0f);

    const int groups = columns / 8;
    for (int g = 0; g < groups; ++g) {
        const int first = g * 8;
        const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x0 + first * n), laneStep);
        const __m256 fpx = _mm256_add_ps(_mm256_cvtepi32_ps(xs), half);
        const __m256 den = _mm256_add_ps(_mm256_mul_ps(m2, fpx), denRow);
        __m256 ok = _mm256_cmp_ps(_mm256_and_ps(den, absMask), infinity, _CMP_LT_OQ);
        ok = _mm256_and_ps(ok, r.positive ? _mm256_cmp_ps(den, zero, _CMP_GT_OQ) : _mm256_cmp_ps(den, zero, _CMP_LT_OQ));
        const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), den);
        const __m256 sx = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(m0, fpx), xRow), inv), half);
        const __m256 sy = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(m1, fpx), yRow), inv), half);
        ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_and_ps(sx, absMask), limit, _CMP_LE_OQ));
        ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_and_ps(sy, absMask), limit, _CMP_LE_OQ));
        __m256i ix = _mm256_cvttps_epi32(sx);
        __m256i iy = _mm256_cvttps_epi32(sy);
        ix = _mm256_add_epi32(ix, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(ix), sx, _CMP_GT_OQ)));
        iy = _mm256_add_epi32(iy, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(iy), sy, _CMP_GT_OQ)));
        // Block offsets within [0, columns - 1) and [0, rows - 1), as
        // unsigned compares through the sign bit.
        const __m256i bx = _mm256_sub_epi32(ix, left);
        const __m256i by = _mm256_sub_epi32(iy, top);
        const __m256i inside = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(blockColumns, bx), _mm256_cmpgt_epi32(bx, _mm256_set1_epi32(-1))),
                                                _mm256_and_si256(_mm256_cmpgt_epi32(blockRows, by), _mm256_cmpgt_epi32(by, _mm256_set1_epi32(-1))));
        const __m256i take = _mm256_and_si256(inside, _mm256_castps_si256(ok));
        if (_mm256_movemask_epi8(take) != -1) {
            for (int k = 0; k < 8; ++k)
                warpSample(src, r, float(x0 + (first + k) * n) + 0.5f, out + qsizetype(first + k) * n);
            continue;
        }
        const __m256i fx = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)), scale)), maxFraction);
        const __m256i fy = _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy)), scale)), maxFraction);
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(by, strideWide), bx);
        const int *base = reinterpret_cast<const int *>(pixels);
        const __m256i below = _mm256_add_epi32(index, strideWide);
        const __m256i taps[4] = {
            _mm256_i32gather_epi32(base, index, 4),
            _mm256_i32gather_epi32(base, _mm256_add_epi32(index, one), 4),
            _mm256_i32gather_epi32(base, below, 4),
            _mm256_i32gather_epi32(base, _mm256_add_epi32(below, one), 4),
        };
        unsigned int *o = out + qsizetype(first) * n;
        __m256i write;
        if (n == 1) {
            const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(o));
            const __m256i result = compositeTapsWide(under, taps, fx, fy, &write);
            _mm256_maskstore_epi32(reinterpret_cast<int *>(o), write, result);
        } else {
            const __m256i under = _mm256_i32gather_epi32(reinterpret_cast<const int *>(o), laneStep, 4);
            const __m256i result = compositeTapsWide(under, taps, fx, fy, &write);
            alignas(32) unsigned int values[8];
            alignas(32) int written[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(values), result);
            _mm256_store_si256(reinterpret_cast<__m256i *>(written), write);
            for (int k = 0; k < 8; ++k) {
                if (written[k])
                    o[qsizetype(k) * n] = values[k];
            }
        }
    }
    return groups * 8;
}
#endif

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

    const WarpRow base{m, positive, source.left(), source.top(), source.right(), source.bottom()};
    const int n = std::max(rect.step, 1);
    const int columns = (area.right() - area.left()) / n + 1;
    const int rows = (area.bottom() - area.top()) / n + 1;
#ifdef DAUBRICK_BLEND_WIDE
    // The wide lanes take block offsets and indices in 32 bits.
    constexpr int reach = 1 << 29;
    const bool wide = std::is_same_v<Source, SurfaceTaps> && blendcomposite::blendWideVectors()
        && source.left() > -reach && source.right() < reach && source.top() > -reach && source.bottom() < reach;
#endif

    // Pixels are sampled at their centres and source pixel i is centred at
    // i + 0.5, so flips and quarter turns of whole-pixel quads land on whole
    // source pixels and lose no row or column.
    for (int row = 0; row < rows; ++row) {
        const int py = area.top() + row * n;
        const float fpy = float(py) + 0.5f;
        WarpRow r = base;
        r.denRow = m[5] * fpy + m[8];
        r.xRow = m[3] * fpy + m[6];
        r.yRow = m[4] * fpy + m[7];
        unsigned int *out = dst->pixelPtr(area.left(), py);
        int col = 0;
#ifdef DAUBRICK_BLEND_WIDE
        if constexpr (std::is_same_v<Source, SurfaceTaps>) {
            if (wide)
                col = warpRowWide(src, r, area.left(), n, columns, out);
        }
#endif
        for (; col < columns; ++col)
            warpSample(src, r, float(area.left() + col * n) + 0.5f, out + qsizetype(col) * n);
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
