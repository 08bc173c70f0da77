#include "DenoiseFilter.h"

#include "AlignedBuffer.h"
#include "CanvasView.h"
#include "ParameterRange.h"
#include "PointKernel.h"
#include "PremultipliedPixel.h"

#include <cmath>

namespace {

struct DenoiseTables : FilterPassTables
{
    float strength = 0.0f;
    bool adjustmentLayer = false;
};

// The orthonormal 8-point DCT-II basis, basis[k][n].
struct CosineBasis
{
    float c[8][8];
    CosineBasis()
    {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                c[k][n] = float((k == 0 ? 0.35355339059327373 : 0.5) * std::cos((2 * n + 1) * k * M_PI / 16.0));
    }
};

const CosineBasis &cosineBasis()
{
    static const CosineBasis basis;
    return basis;
}

// Half of the 64 block positions over any pixel, fixed in image
// coordinates, so that tiles agree along their edges.
constexpr int blockPattern[4][4] = {{1, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}};

// A pixel as fractions, lanes (b, g, r, a), not premultiplied.
__m128 pixelFractions(unsigned int p)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(p));
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(kInv255));
}

// out[i][k] = sum over n of basis[k][n] in[i][n] (forward) or of
// basis[n][k] in[i][n] (inverse), for the 8 rows i; rowStride and
// itemStride pick rows or columns of a block.
template<bool Inverse>
void transformLines(const __m128 *in, __m128 *out, qsizetype lineStride, qsizetype itemStride)
{
    const CosineBasis &b = cosineBasis();
    for (int i = 0; i < 8; ++i) {
        const __m128 *line = in + i * lineStride;
        __m128 x[8];
        for (int n = 0; n < 8; ++n)
            x[n] = line[n * itemStride];
        for (int k = 0; k < 8; ++k) {
            __m128 sum = _mm_setzero_ps();
            for (int n = 0; n < 8; ++n)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(Inverse ? b.c[n][k] : b.c[k][n]), x[n]));
            out[i * lineStride + k * itemStride] = sum;
        }
    }
}

// One 8 x 8 block: forward transform, coefficients below the threshold
// dropped, inverse transform; block holds rows of 8 and is overwritten.
void thresholdBlock(__m128 *block, float threshold)
{
    __m128 tmp[64];
    transformLines<false>(block, tmp, 8, 1);
    transformLines<false>(tmp, block, 1, 8);
    const __m128 limit = _mm_set1_ps(threshold);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (int i = 0; i < 64; ++i) {
        const __m128 keep = _mm_cmpge_ps(_mm_andnot_ps(signBit, block[i]), limit);
        block[i] = _mm_and_ps(block[i], keep);
    }
    transformLines<true>(block, tmp, 1, 8);
    transformLines<true>(tmp, block, 8, 1);
}

} // namespace

DenoiseFilter::DenoiseFilter()
    : DenoiseFilter(tr("Reduce Noise"), 1.0f)
{
}

DenoiseFilter::DenoiseFilter(const QString &displayName, float largestStrength)
    : PointFilter(displayName)
    , m_largestStrength(largestStrength)
{
}

void DenoiseFilter::setStrength(float strength)
{
    storeParameter(m_strength, clampParameter(strength, 0.0f, m_largestStrength), &DenoiseFilter::strengthChanged);
}

QString DenoiseFilter::controls()
{
    return QStringLiteral("FilterDialogs/DenoiseControls.qml");
}

void DenoiseFilter::paintOverlay(QPainter *, ImageCanvas *canvas)
{
    const CanvasView *view = CanvasView::of(canvas);
    if (!view)
        return;
    const bool zoomedIn = view->zoom() >= 1.0f;
    if (zoomedIn == m_isViewZoomedIn)
        return;
    m_isViewZoomedIn = zoomedIn;
    emit isViewZoomedInChanged();
}

void DenoiseFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    m_isViewZoomedIn = true;
}

FilterPassTablesPtr DenoiseFilter::setupPass(int)
{
    auto tables = std::make_shared<DenoiseTables>();
    tables->strength = m_strength;
    tables->adjustmentLayer = isAdjustmentLayer();
    return tables;
}

void DenoiseFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty() || t.step >= 2) {
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        return;
    }
    const DenoiseTables *tables = job->tablesAs<DenoiseTables>();
    const float threshold = 0.4f * (tables ? tables->strength : m_strength);
    const bool adjustmentLayer = tables ? tables->adjustmentLayer : isAdjustmentLayer();
    const int w = t.x1 - t.x0 + 1;
    const int h = t.y1 - t.y0 + 1;
    const qsizetype stride = qsizetype(w) + 16;
    const qint64 cells = qint64(stride) * (h + 16);
    VectorBuffer input{cells};
    VectorBuffer sum{cells};
    if (!input || !sum) {
        // Without its buffers the tile shows the source; a result computed
        // for a command must not carry such a tile, so that run fails.
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        if (!adjustmentLayer && job->filter)
            job->filter->aborted.store(true, std::memory_order_relaxed);
        return;
    }
    std::fill(sum.data(), sum.data() + cells, _mm_setzero_ps());

    // The margin is read with coordinates held to the source's edges; in an
    // adjustment layer to the block's own, since the blocks beside it are
    // being written at the same time.
    const QRect edges = adjustmentLayer ? t.rect() : src->bounds();
    const int left = edges.left(), right = std::max(edges.left(), edges.right());
    const int top = edges.top(), bottom = std::max(edges.top(), edges.bottom());
    for (int v = 0; v < h + 15; ++v) {
        const int y = std::clamp(t.y0 - 8 + v, top, bottom);
        __m128 *row = input.data() + v * stride;
        for (int u = 0; u < w + 15; ++u)
            row[u] = pixelFractions(src->pixelAt(std::clamp(t.x0 - 8 + u, left, right), y));
    }

    job->rowsDone = 0;
    job->rowsTotal = h;
    const __m128 alphaLane = alphaOnlyLane();
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 block[64];
    for (int by = t.y0 - 7; by <= t.y1; ++by) {
        if (!job->nextUnit())
            return;
        const int v0 = by - t.y0 + 8;
        for (int bx = t.x0 - 7; bx <= t.x1; ++bx) {
            if (!blockPattern[by & 3][bx & 3])
                continue;
            const int u0 = bx - t.x0 + 8;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    block[j * 8 + i] = input.data()[(v0 + j) * stride + u0 + i];
            thresholdBlock(block, threshold);
            // The count of blocks takes the alpha lane's place.
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    __m128 &cell = sum.data()[(v0 + j) * stride + u0 + i];
                    const __m128 b = _mm_or_ps(_mm_andnot_ps(alphaLane, block[j * 8 + i]), _mm_and_ps(alphaLane, one));
                    cell = _mm_add_ps(cell, b);
                }
        }
    }

    const QRect target = dst->bounds();
    for (int y = t.y0; y <= t.y1; ++y)
        for (int x = t.x0; x <= t.x1; ++x) {
            if (!target.contains(x, y))
                continue;
            const __m128 s = sum.data()[(y - t.y0 + 8) * stride + (x - t.x0 + 8)];
            const __m128 count = _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3));
            __m128 colour = _mm_div_ps(s, _mm_max_ps(count, one));
            const __m128 alpha = _mm_set1_ps(float(src->pixelAt(x, y) >> 24) * kInv255);
            colour = _mm_or_ps(_mm_andnot_ps(alphaLane, colour), _mm_and_ps(alphaLane, alpha));
            __m128 out = _mm_mul_ps(colour, _mm_set1_ps(255.0f));
            out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(255.0f));
            __m128i i = _mm_cvtps_epi32(out);
            i = _mm_packs_epi32(i, i);
            i = _mm_packus_epi16(i, i);
            *dst->pixelPtr(x, y) = unsigned(_mm_cvtsi128_si32(i));
        }
}

ReduceJpegArtifactsFilter::ReduceJpegArtifactsFilter()
    : DenoiseFilter(tr("Reduce Jpeg Artifacts"), 0.75f)
{
}

QString ReduceJpegArtifactsFilter::controls()
{
    return QStringLiteral("FilterDialogs/ReduceJpegArtifactsControls.qml");
}
