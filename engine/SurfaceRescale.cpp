#include "SurfaceRescale.h"
#include "BlendComposite.h"
#include "ColourTables.h"

#include "ImageSurface.h"
#include "TsanAnnotations.h"

#include <QtConcurrent/QtConcurrentMap>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr int maxTileSide = 512;
constexpr double maxSupport = 4.0;
// A window spans at most 2 x support + 1 pixel centres.
constexpr int maxTaps = 2 * int(maxSupport) + 1;
// Enough tiles that every pool thread stays busy to the end.
constexpr int minTileCount = 64;
constexpr int minTileHeight = 16;

// The colour tables' 10-bit-to-byte step at compile time, so rescaling works
// before start-up has built the tables.
constexpr std::array<unsigned char, 1024> makeTenBitToByte()
{
    std::array<unsigned char, 1024> t{};
    for (int i = 0; i < 1024; ++i)
        t[size_t(i)] = tenBitToByte(i);
    return t;
}
constexpr std::array<unsigned char, 1024> tenBitToByteLut = makeTenBitToByte();

// The blocks of working memory a thread keeps between tiles: a pool thread
// that handed each tile's buffers back to the C library would have them
// trimmed from its heap and fault them in again for the next tile, which
// costs more than a small tile's resampling.
class BlockCache
{
public:
    BlockCache() = default;
    BlockCache(const BlockCache &) = delete;
    BlockCache &operator=(const BlockCache &) = delete;
    ~BlockCache()
    {
        for (int i = 0; i < m_count; ++i)
            std::free(m_blocks[size_t(i)].data);
    }

    // The smallest kept block of at least bytes, or null.
    void *take(size_t bytes, size_t *size)
    {
        int best = -1;
        for (int i = 0; i < m_count; ++i) {
            const size_t s = m_blocks[size_t(i)].size;
            if (s >= bytes && (best < 0 || s < m_blocks[size_t(best)].size))
                best = i;
        }
        if (best < 0)
            return nullptr;
        void *p = m_blocks[size_t(best)].data;
        *size = m_blocks[size_t(best)].size;
        m_blocks[size_t(best)] = m_blocks[size_t(--m_count)];
        return p;
    }

    // Keeps the block; when the cache is full, the smallest block goes.
    void give(void *data, size_t size)
    {
        if (m_count < capacity) {
            m_blocks[size_t(m_count++)] = {data, size};
            return;
        }
        int smallest = 0;
        for (int i = 1; i < m_count; ++i) {
            if (m_blocks[size_t(i)].size < m_blocks[size_t(smallest)].size)
                smallest = i;
        }
        Block &victim = m_blocks[size_t(smallest)];
        if (victim.size >= size) {
            std::free(data);
            return;
        }
        std::free(victim.data);
        victim = {data, size};
    }

private:
    struct Block
    {
        void *data;
        size_t size;
    };
    static constexpr int capacity = 12;
    std::array<Block, capacity> m_blocks{};
    int m_count = 0;
};

thread_local BlockCache blockCache;

// Working memory of one tile. Allocation never throws: a tile that cannot
// get its buffers reports failure and the whole rescale is abandoned.
template <typename T>
class Scratch
{
public:
    explicit Scratch(qint64 count)
    {
        if (count <= 0 || count > qint64(INT_MAX) / qint64(sizeof(T)))
            return;
        const size_t bytes = size_t(count) * sizeof(T);
        void *p = blockCache.take(bytes, &m_size);
        if (!p) {
            if (posix_memalign(&p, 16, bytes) != 0)
                return;
            m_size = bytes;
        }
        m_data = static_cast<T *>(p);
    }
    ~Scratch()
    {
        if (m_data)
            blockCache.give(m_data, m_size);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool isNull() const { return !m_data; }
    T *data() const { return m_data; }
    T &operator[](qsizetype i) const { return m_data[i]; }

private:
    T *m_data = nullptr;
    size_t m_size = 0;
};

using Kernel = float (*)(float);

// Four premultiplied channels; wrapped so that it can be a template argument.
struct Float4
{
    __m128 v;
};

// The normalised weights of a run of destination indices along one axis:
// for entry k, count[k] taps starting at source index first[k], weights at
// weights[k * stride].
struct AxisWeights
{
    Scratch<int> first;
    Scratch<int> count;
    Scratch<float> weights;
    int stride = 0;

    AxisWeights(int start, int n, int sourceSize, int destinationSize, Kernel kernel)
        : first(n), count(n), weights(qint64(n) * tapStride(sourceSize, destinationSize))
    {
        if (first.isNull() || count.isNull() || weights.isNull())
            return;
        const double ratio = double(sourceSize) / double(destinationSize);
        const double support = rescaleSupport(sourceSize, destinationSize);
        stride = tapStride(sourceSize, destinationSize);
        for (int k = 0; k < n; ++k) {
            const RescaleWindow w = rescaleWindow(start + k, sourceSize, destinationSize);
            const double centre = (start + k + 0.5) * ratio;
            const int taps = std::min(w.last - w.first + 1, stride);
            float *out = &weights[qsizetype(k) * stride];
            float sum = 0.0f;
            for (int t = 0; t < taps; ++t) {
                const float x = float((w.first + t + 0.5 - centre) / support);
                out[t] = kernel(std::clamp(x, -1.0f, 1.0f));
                sum += out[t];
            }
            if (sum > 0.0f) {
                const float inv = 1.0f / sum;
                for (int t = 0; t < taps; ++t)
                    out[t] *= inv;
            }
            first[k] = w.first;
            count[k] = sum > 0.0f ? std::max(taps, 0) : 0;
        }
    }

    bool isValid() const { return stride > 0; }

    // A window spans at most 2 x support + 1 pixel centres.
    static int tapStride(int sourceSize, int destinationSize)
    {
        return 2 * int(std::ceil(rescaleSupport(sourceSize, destinationSize))) + 1;
    }
};

// Pixels widened to 32-bit lanes (blue, green, red, alpha, the byte order in
// memory) as four premultiplied floats, each channel scaled to 0..1.
inline __m128 premultiplied(__m128i v)
{
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 255.0f));
    // (alpha, alpha, alpha, 1): alpha twice and 1 twice, then spread.
    const __m128 pairs = _mm_shuffle_ps(f, _mm_set1_ps(1.0f), _MM_SHUFFLE(0, 0, 3, 3));
    const __m128 factor = _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 0, 0, 0));
    return _mm_mul_ps(f, factor);
}

// A straight-alpha pixel as four premultiplied floats.
inline __m128 loadPremultiplied(unsigned int pixel)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(pixel));
    v = _mm_unpacklo_epi8(v, zero);
    return premultiplied(_mm_unpacklo_epi16(v, zero));
}

// A run of straight-alpha pixels as premultiplied floats, four at a time.
void loadPremultipliedRow(const unsigned int *src, qsizetype count, Float4 *out)
{
    const __m128i zero = _mm_setzero_si128();
    qsizetype i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        out[i].v = premultiplied(_mm_unpacklo_epi16(lo, zero));
        out[i + 1].v = premultiplied(_mm_unpackhi_epi16(lo, zero));
        out[i + 2].v = premultiplied(_mm_unpacklo_epi16(hi, zero));
        out[i + 3].v = premultiplied(_mm_unpackhi_epi16(hi, zero));
    }
    for (; i < count; ++i)
        out[i].v = loadPremultiplied(src[i]);
}

// Back to a straight-alpha pixel: colour is un-premultiplied and quantised
// to 10 bits first, so that colour next to transparency keeps its value.
inline unsigned int storePixel(__m128 sum)
{
    const float alpha = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 3, 3, 3)));
    if (!(alpha > 0.0f))
        return 0;
    const unsigned int a = unsigned(std::min(alpha * 255.0f + 0.5f, 255.0f));
    if (a == 0)
        return 0;
    __m128 q = _mm_add_ps(_mm_mul_ps(sum, _mm_set1_ps(1023.0f / alpha)), _mm_set1_ps(0.5f));
    q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(1023.0f));
    alignas(16) int c[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(c), _mm_cvttps_epi32(q));
    return (a << 24) | (unsigned(tenBitToByteLut[size_t(c[2])]) << 16)
        | (unsigned(tenBitToByteLut[size_t(c[1])]) << 8) | unsigned(tenBitToByteLut[size_t(c[0])]);
}

// Four sums at once, as storePixel stores each: the byte step of the colour
// tables is (i x 1021 + 2041) >> 12 on 10-bit i, which takes no lookups.
inline void storePixels(__m128 s0, __m128 s1, __m128 s2, __m128 s3, unsigned int *out)
{
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    const __m128 alpha = s3;
    const __m128 positive = _mm_cmpgt_ps(alpha, _mm_setzero_ps());
    const __m128i a = _mm_cvttps_epi32(
        _mm_min_ps(_mm_add_ps(_mm_mul_ps(alpha, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f)));
    const __m128 scale = _mm_div_ps(_mm_set1_ps(1023.0f), alpha);
    auto toByte = [scale](__m128 c) {
        __m128 q = _mm_add_ps(_mm_mul_ps(c, scale), _mm_set1_ps(0.5f));
        q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(1023.0f));
        const __m128i tenBit = _mm_cvttps_epi32(q);
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(tenBit, _mm_set1_epi32(1021)), _mm_set1_epi32(2041)), 12);
    };
    __m128i pixel = _mm_or_si128(toByte(s0), _mm_slli_epi32(toByte(s1), 8));
    pixel = _mm_or_si128(pixel, _mm_or_si128(_mm_slli_epi32(toByte(s2), 16), _mm_slli_epi32(a, 24)));
    const __m128i keep = _mm_and_si128(_mm_castps_si128(positive), _mm_cmpgt_epi32(a, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_and_si128(pixel, keep));
}

// Two weighted sums side by side, so that their chains of additions overlap;
// with the count fixed, the loop unrolls for the common window sizes.
inline void weightedSumPair(const Float4 *c0, const Float4 *c1, const Float4 *w0, const Float4 *w1, Float4 *out,
                            int count)
{
    __m128 a0 = _mm_setzero_ps();
    __m128 a1 = _mm_setzero_ps();
    for (int t = 0; t < count; ++t) {
        a0 = _mm_add_ps(a0, _mm_mul_ps(c0[t].v, w0[t].v));
        a1 = _mm_add_ps(a1, _mm_mul_ps(c1[t].v, w1[t].v));
    }
    out[0].v = a0;
    out[1].v = a1;
}

template<int Count>
inline void weightedSumPair(const Float4 *c0, const Float4 *c1, const Float4 *w0, const Float4 *w1, Float4 *out)
{
    weightedSumPair(c0, c1, w0, w1, out, Count);
}

inline __m128 weightedSum(const Float4 *taps, const Float4 *w, int count)
{
    __m128 acc = _mm_setzero_ps();
    for (int t = 0; t < count; ++t)
        acc = _mm_add_ps(acc, _mm_mul_ps(taps[t].v, w[t].v));
    return acc;
}

// Faults in a fresh buffer's pages, whole huge pages to a job. The kernel
// zeroes each page as it is first touched; were the tiles to touch them, the
// threads working side by side along one row of tiles would all fault on the
// same few huge pages at once, each zeroing a page of its own only for all
// but one to throw theirs away. Every pixel is written by the rescale later,
// so the zero written here is never seen.
void touchFreshPages(unsigned int *buffer, qsizetype count)
{
    constexpr quintptr hugePage = quintptr(2) << 20;
    constexpr quintptr smallPage = 4096;
    constexpr quintptr chunk = 2 * hugePage;
    const quintptr begin = reinterpret_cast<quintptr>(buffer);
    const quintptr end = begin + quintptr(count) * sizeof(unsigned int);
    if (end - begin < 2 * chunk)
        return;
    QVector<std::pair<quintptr, quintptr>> ranges;
    for (quintptr from = begin; from < end;) {
        const quintptr to = std::min(end, (from + chunk) & ~(hugePage - 1));
        ranges.append({from, to});
        from = to;
    }
    QtConcurrent::blockingMap(ranges, Tsan::job(&ranges, [](const std::pair<quintptr, quintptr> &range) {
        // One word in every small page, at its first pixel.
        for (quintptr p = range.first; p < range.second; p = (p + smallPage) & ~(smallPage - 1))
            *reinterpret_cast<volatile unsigned int *>(p) = 0;
    }));
    Tsan::joined(&ranges);
}

#ifdef DAUBRICK_BLEND_WIDE
// The vertical sums of a destination row eight pixels at a time, two to a
// register, each lane summing its taps in window order as the four-pixel
// loop does. Returns how many pixels it wrote (whole groups of eight).
DAUBRICK_AVX2 int verticalSumsWide(const Float4 *const *rows, const Float4 *weights, int taps, int width,
                                   unsigned int *out)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps();
        __m256 a3 = _mm256_setzero_ps();
        for (int t = 0; t < taps; ++t) {
            const float *r = reinterpret_cast<const float *>(rows[t] + x);
            const __m256 wt = _mm256_broadcast_ps(&weights[t].v);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(r), wt));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(r + 8), wt));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(r + 16), wt));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(r + 24), wt));
        }
        storePixels(_mm256_castps256_ps128(a0), _mm256_extractf128_ps(a0, 1), _mm256_castps256_ps128(a1),
                    _mm256_extractf128_ps(a1, 1), out + x);
        storePixels(_mm256_castps256_ps128(a2), _mm256_extractf128_ps(a2, 1), _mm256_castps256_ps128(a3),
                    _mm256_extractf128_ps(a3, 1), out + x + 4);
    }
    return x;
}
#endif

} // namespace

float catmullRomKernel(float x)
{
    const float t = std::fabs(x);
    if (t < 1.0f)
        return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f)
        return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

float mitchellKernel(float x)
{
    const float t = std::fabs(x);
    if (t < 1.0f)
        return 1.1666667f * t * t * t - 2.0f * t * t + 0.88888896f;
    if (t < 2.0f)
        return -0.3888889f * t * t * t + 2.0f * t * t - 3.3333335f * t + 1.7777779f;
    return 0.0f;
}

double rescaleSupport(int sourceSize, int destinationSize)
{
    if (sourceSize <= 0 || destinationSize <= 0)
        return 1.0;
    const double scale = double(destinationSize) / double(sourceSize);
    if (scale > 1.0)
        return 2.0;
    return std::min(1.0 / scale, maxSupport);
}

RescaleWindow rescaleWindow(int index, int sourceSize, int destinationSize)
{
    if (sourceSize <= 0 || destinationSize <= 0)
        return {0, -1};
    // Measured from pixel centres on both grids, so that the image does not
    // drift by half a source pixel and the window is symmetric about the
    // destination pixel.
    const double centre = (index + 0.5) * (double(sourceSize) / double(destinationSize));
    const double support = rescaleSupport(sourceSize, destinationSize);
    const double lo = std::ceil(centre - 0.5 - support);
    const double hi = std::floor(centre - 0.5 + support);
    return {int(std::max(lo, 0.0)), int(std::min(hi, double(sourceSize - 1)))};
}

QVector<QRect> rescaleTiles(const QSize &destination)
{
    QVector<QRect> tiles;
    const int w = destination.width();
    const int h = destination.height();
    if (w <= 0 || h <= 0)
        return tiles;
    const int tw = std::min(maxTileSide, int((qint64(w) + 1) / 2));
    const int columns = int((qint64(w) + tw - 1) / tw);
    // Rows of tiles until there are enough tiles for every thread several
    // times over, though no shorter than a few vertical windows.
    const int bands = (minTileCount + columns - 1) / columns;
    const int banded = std::max(minTileHeight, int((qint64(h) + bands - 1) / bands));
    const int th = std::min({maxTileSide, int((qint64(h) + 1) / 2), banded});
    for (qint64 y = 0; y < h; y += th) {
        for (qint64 x = 0; x < w; x += tw)
            tiles.append(QRect(int(x), int(y), int(std::min<qint64>(tw, w - x)), int(std::min<qint64>(th, h - y))));
    }
    return tiles;
}

void RescaleProcess::run()
{
    const int sw = source->width();
    const int sh = source->height();
    const int dw = destination.width();
    const int dh = destination.height();
    const int tw = tile.width();
    const int th = tile.height();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return;

    const Kernel kernel = qint64(dw) * dh < qint64(sw) * sh ? mitchellKernel : catmullRomKernel;
    const AxisWeights xw(tile.left(), tw, sw, dw, kernel);
    const AxisWeights yw(tile.top(), th, sh, dh, kernel);
    if (!xw.isValid() || !yw.isValid() || yw.stride > maxTaps)
        return;

    int colMin = INT_MAX;
    int colMax = -1;
    for (int x = 0; x < tw; ++x) {
        if (xw.count[x] <= 0)
            continue;
        colMin = std::min(colMin, xw.first[x]);
        colMax = std::max(colMax, xw.first[x] + xw.count[x] - 1);
    }

    // When the columns the tile reads are about as many as the taps, each
    // source pixel is premultiplied once per row; under a strong reduction
    // most columns are never read, so the taps are converted as they come.
    const qint64 span = colMax >= colMin ? qint64(colMax) - colMin + 1 : 0;
    const bool dense = span > 0 && span <= qint64(tw) * xw.stride;
    Scratch<Float4> converted(dense ? span : 1);
    Scratch<Float4> taps(xw.stride);
    // The horizontal weights, each already in all four lanes.
    Scratch<Float4> xWeights(qint64(tw) * xw.stride);
    // Filtered rows live in a ring as deep as the widest vertical window:
    // windows only move down, so a row is filtered once and is not
    // overwritten while a window still reads it.
    const int ringRows = yw.stride;
    Scratch<Float4> ring(qint64(ringRows) * tw);
    if (converted.isNull() || taps.isNull() || xWeights.isNull() || ring.isNull())
        return;
    for (qint64 i = 0, n = qint64(tw) * xw.stride; i < n; ++i)
        xWeights[i].v = _mm_set1_ps(xw.weights[i]);

    auto filterRow = [&](int row, Float4 *out) {
        const unsigned int *src = sourcePixels + qsizetype(row) * sw;
        if (dense)
            loadPremultipliedRow(src + colMin, span, converted.data());
        for (int x = 0; x < tw;) {
            const int n = xw.count[x];
            const Float4 *w = &xWeights[qsizetype(x) * xw.stride];
            if (n <= 0) {
                out[x].v = _mm_setzero_ps();
            } else if (dense && x + 1 < tw && xw.count[x + 1] == n) {
                const Float4 *c0 = &converted[xw.first[x] - colMin];
                const Float4 *c1 = &converted[xw.first[x + 1] - colMin];
                const Float4 *w1 = w + xw.stride;
                switch (n) {
                case 4: weightedSumPair<4>(c0, c1, w, w1, &out[x]); break;
                case 5: weightedSumPair<5>(c0, c1, w, w1, &out[x]); break;
                case 8: weightedSumPair<8>(c0, c1, w, w1, &out[x]); break;
                case 9: weightedSumPair<9>(c0, c1, w, w1, &out[x]); break;
                default: weightedSumPair(c0, c1, w, w1, &out[x], n); break;
                }
                x += 2;
                continue;
            } else if (dense) {
                out[x].v = weightedSum(&converted[xw.first[x] - colMin], w, n);
            } else {
                for (int t = 0; t < n; ++t)
                    taps[t].v = loadPremultiplied(src[xw.first[x] + t]);
                out[x].v = weightedSum(taps.data(), w, n);
            }
            ++x;
        }
    };

#ifdef DAUBRICK_BLEND_WIDE
    const bool wide = blendcomposite::blendWideVectors();
#endif
    int filtered = yw.first[0] - 1;
    std::array<const Float4 *, maxTaps> rows{};
    std::array<Float4, maxTaps> yWeights{};
    for (int y = 0; y < th; ++y) {
        const int j0 = yw.first[y];
        const int n = yw.count[y];
        for (int j = std::max(filtered + 1, j0); j < j0 + n; ++j) {
            filterRow(j, &ring[qsizetype(j % ringRows) * tw]);
            filtered = j;
        }
        for (int t = 0; t < n; ++t) {
            rows[size_t(t)] = &ring[qsizetype((j0 + t) % ringRows) * tw];
            yWeights[size_t(t)].v = _mm_set1_ps(yw.weights[qsizetype(y) * yw.stride + t]);
        }

        // Each destination pixel sums its taps in window order, four pixels
        // side by side.
        unsigned int *out = destinationPixels + qsizetype(tile.top() + y) * dw + tile.left();
        int x = 0;
#ifdef DAUBRICK_BLEND_WIDE
        if (wide)
            x = verticalSumsWide(rows.data(), yWeights.data(), n, tw, out);
#endif
        for (; x + 4 <= tw; x += 4) {
            __m128 a0 = _mm_setzero_ps();
            __m128 a1 = _mm_setzero_ps();
            __m128 a2 = _mm_setzero_ps();
            __m128 a3 = _mm_setzero_ps();
            for (int t = 0; t < n; ++t) {
                const Float4 *r = rows[size_t(t)] + x;
                const __m128 wt = yWeights[size_t(t)].v;
                a0 = _mm_add_ps(a0, _mm_mul_ps(r[0].v, wt));
                a1 = _mm_add_ps(a1, _mm_mul_ps(r[1].v, wt));
                a2 = _mm_add_ps(a2, _mm_mul_ps(r[2].v, wt));
                a3 = _mm_add_ps(a3, _mm_mul_ps(r[3].v, wt));
            }
            storePixels(a0, a1, a2, a3, out + x);
        }
        for (; x < tw; ++x) {
            __m128 acc = _mm_setzero_ps();
            for (int t = 0; t < n; ++t)
                acc = _mm_add_ps(acc, _mm_mul_ps(rows[size_t(t)][x].v, yWeights[size_t(t)].v));
            out[x] = storePixel(acc);
        }
    }
    done = true;
}

bool rescaleInto(const ImageSurfaceBase &source, unsigned int *destination, const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    // An empty source leaves the destination as it is.
    if (w <= 0 || h <= 0 || source.isEmpty())
        return true;
    const QVector<QRect> tiles = rescaleTiles(size);
    QVector<RescaleProcess> jobs;
    jobs.reserve(tiles.size());
    for (const QRect &tile : tiles) {
        RescaleProcess job;
        job.destination = QRect(QPoint(0, 0), size);
        job.tile = tile;
        job.source = &source;
        job.sourcePixels = source.constPixels();
        job.destinationPixels = destination;
        jobs.append(job);
    }
    QtConcurrent::blockingMap(jobs, Tsan::job(&jobs, [](RescaleProcess &job) { job.run(); }));
    Tsan::joined(&jobs);
    return std::all_of(jobs.cbegin(), jobs.cend(), [](const RescaleProcess &j) { return j.done; });
}

void ImageSurfaceBase::rescale(const QRect &newBounds)
{
    if (newBounds == bounds())
        return;
    if (newBounds.size() == size()) {
        setOrigin(newBounds.topLeft());
        return;
    }

    const int w = newBounds.width();
    const int h = newBounds.height();
    // An empty source leaves the zero-filled buffer: a transparent result.
    unsigned int *buffer = allocateBuffer(w, h);
    if (!buffer)
        return;
    if (!isEmpty())
        touchFreshPages(buffer, qsizetype(w) * h);
    if (!rescaleInto(*this, buffer, newBounds.size())) {
        freeBuffer(buffer);
        return;
    }
    adoptBuffer(buffer, w, h);
    setOrigin(newBounds.topLeft());
}
