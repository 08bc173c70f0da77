#include "SurfaceRescale.h"
#include "ColourTables.h"

#include "ImageSurface.h"
#include "TsanAnnotations.h"

#include <QtConcurrent/QtConcurrentMap>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int maxTileSide = 512;
constexpr double maxSupport = 4.0;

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
        void *p = nullptr;
        if (posix_memalign(&p, 16, size_t(count) * sizeof(T)) == 0)
            m_data = static_cast<T *>(p);
    }
    ~Scratch() { std::free(m_data); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool isNull() const { return !m_data; }
    T *data() const { return m_data; }
    T &operator[](qsizetype i) const { return m_data[i]; }

private:
    T *m_data = nullptr;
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

// A straight-alpha pixel as four premultiplied floats (blue, green, red,
// alpha lanes, the byte order in memory), each channel scaled to 0..1.
inline __m128 loadPremultiplied(unsigned int pixel)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(pixel));
    v = _mm_unpacklo_epi8(v, zero);
    v = _mm_unpacklo_epi16(v, zero);
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 255.0f));
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 a = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 factor = _mm_or_ps(_mm_and_ps(alphaLane, _mm_set1_ps(1.0f)), _mm_andnot_ps(alphaLane, a));
    return _mm_mul_ps(f, factor);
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

inline __m128 weightedSum(const Float4 *taps, const float *w, int count)
{
    __m128 acc = _mm_setzero_ps();
    for (int t = 0; t < count; ++t)
        acc = _mm_add_ps(acc, _mm_mul_ps(taps[t].v, _mm_set1_ps(w[t])));
    return acc;
}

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
    const int th = std::min(maxTileSide, int((qint64(h) + 1) / 2));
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
    if (!xw.isValid() || !yw.isValid())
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
    // Filtered rows live in a ring as deep as the widest vertical window:
    // windows only move down, so a row is filtered once and is not
    // overwritten while a window still reads it.
    const int ringRows = yw.stride;
    Scratch<Float4> ring(qint64(ringRows) * tw);
    Scratch<Float4> acc(tw);
    if (converted.isNull() || taps.isNull() || ring.isNull() || acc.isNull())
        return;

    auto filterRow = [&](int row, Float4 *out) {
        const unsigned int *src = sourcePixels + qsizetype(row) * sw;
        if (dense) {
            for (qint64 i = 0; i < span; ++i)
                converted[i].v = loadPremultiplied(src[colMin + i]);
        }
        for (int x = 0; x < tw; ++x) {
            const int n = xw.count[x];
            const float *w = &xw.weights[qsizetype(x) * xw.stride];
            if (n <= 0) {
                out[x].v = _mm_setzero_ps();
            } else if (dense) {
                out[x].v = weightedSum(&converted[xw.first[x] - colMin], w, n);
            } else {
                for (int t = 0; t < n; ++t)
                    taps[t].v = loadPremultiplied(src[xw.first[x] + t]);
                out[x].v = weightedSum(taps.data(), w, n);
            }
        }
    };

    int filtered = yw.first[0] - 1;
    for (int y = 0; y < th; ++y) {
        const int j0 = yw.first[y];
        const int n = yw.count[y];
        for (int j = std::max(filtered + 1, j0); j < j0 + n; ++j) {
            filterRow(j, &ring[qsizetype(j % ringRows) * tw]);
            filtered = j;
        }

        const float *w = &yw.weights[qsizetype(y) * yw.stride];
        for (int x = 0; x < tw; ++x)
            acc[x].v = _mm_setzero_ps();
        for (int t = 0; t < n; ++t) {
            const Float4 *row = &ring[qsizetype((j0 + t) % ringRows) * tw];
            const __m128 wt = _mm_set1_ps(w[t]);
            for (int x = 0; x < tw; ++x)
                acc[x].v = _mm_add_ps(acc[x].v, _mm_mul_ps(row[x].v, wt));
        }

        unsigned int *out = destinationPixels + qsizetype(tile.top() + y) * dw + tile.left();
        for (int x = 0; x < tw; ++x)
            out[x] = storePixel(acc[x].v);
    }
    done = true;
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
    unsigned int *buffer = allocateBuffer(w, h);
    if (!buffer)
        return;

    if (w > 0 && h > 0 && m_width > 0 && m_height > 0) {
        const QVector<QRect> tiles = rescaleTiles(QSize(w, h));
        QVector<RescaleProcess> jobs;
        jobs.reserve(tiles.size());
        for (const QRect &tile : tiles) {
            RescaleProcess job;
            job.destination = newBounds;
            job.tile = tile;
            job.source = this;
            job.sourcePixels = m_pixels;
            job.destinationPixels = buffer;
            jobs.append(job);
        }
        QtConcurrent::blockingMap(jobs, Tsan::job(&jobs, [](RescaleProcess &job) { job.run(); }));
        Tsan::joined(&jobs);
        const bool complete = std::all_of(jobs.cbegin(), jobs.cend(), [](const RescaleProcess &j) { return j.done; });
        if (!complete) {
            freeBuffer(buffer);
            return;
        }
    }
    // An empty source leaves the zero-filled buffer: a transparent result.

    adoptBuffer(buffer, w, h);
    setOrigin(newBounds.topLeft());
}
