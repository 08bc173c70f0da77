/*
 * Fills an image smoothly from the cells that carry weight, by filtering it down through ever
 * smaller levels and back up again. membraneInterpolate runs the process: separableConvolve builds
 * each level from the one above, the coarsest is corrected, and on the way up each level becomes
 * its own corrected copy plus the enlarged level below. The images are CellImage buffers, whose
 * 16-byte alignment the SSE loads and stores rely on. All memory is taken before the filtering
 * starts, so a failed allocation leaves level0 as it was.
 */
#include "ConvolutionPyramid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>

namespace {

// Allocations that may still succeed before one is refused; a negative value turns the count off.
// Set to 2, it lets two through, refuses the third and ends at -1, so later ones succeed again.
std::atomic<int> allocationsBeforeFailure {-1};

bool allocationRefused()
{
    int n = allocationsBeforeFailure.load();
    // A failed exchange reloads n, so the loop retries with the fresh value and two threads cannot
    // use up the same count.
    while (n >= 0) {
        if (allocationsBeforeFailure.compare_exchange_weak(n, n - 1))
            return n == 0;
    }
    return false;
}

// Needs a size of at least 1. With size 5, index -2 gives 0 and index 6 gives 4.
int clampIndex(int i, int size)
{
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

} // namespace

const ConvolutionKernel pyramidReduction {
    2, {0.15071460604667664f, 0.6835784912109375f, 1.033419132232666f, 0.6835784912109375f, 0.15071460604667664f}};
const ConvolutionKernel pyramidExpansion {
    2,
    {0.004062499850988388f, 0.018425600603222847f, 0.02785539999604225f, 0.018425600603222847f, 0.004062499850988388f}};
// With radius 1 only the first three taps are used; the other two are zero and are not read.
const ConvolutionKernel pyramidCorrection {1, {0.031184900552034378f, 0.7752854228019714f, 0.031184900552034378f}};

CellImage::~CellImage()
{
    std::free(m_cells);
}

void CellImage::failAllocationAfter(int n)
{
    allocationsBeforeFailure = n;
}

bool CellImage::allocate(int w, int h)
{
    std::free(m_cells);
    m_cells = nullptr;
    m_width = 0;
    m_height = 0;
    m_capacity = 0;
    // Bad sizes are turned away first and do not use up a count of allocationRefused.
    if (w <= 0 || h <= 0 || allocationRefused())
        return false;
    const std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h) * 4u * sizeof(float);
    if (bytes > std::uint64_t(PTRDIFF_MAX))
        return false;
    void *p = nullptr;
    if (posix_memalign(&p, 16, size_t(bytes)) != 0 || !p)
        return false;
    std::memset(p, 0, size_t(bytes));
    m_cells = static_cast<float *>(p);
    m_width = w;
    m_height = h;
    m_capacity = qsizetype(w) * h;
    return true;
}

// Only the shape changes, not the cells. The row length is the width, so old contents turn up at
// other coordinates and must be overwritten or cleared. The capacity stays, so the image can grow
// again afterwards.
bool CellImage::reshape(int w, int h)
{
    if (w <= 0 || h <= 0 || qsizetype(w) * h > m_capacity)
        return false;
    m_width = w;
    m_height = h;
    return true;
}

void CellImage::clear()
{
    // Clears the cells of the current shape, not the whole allocation.
    if (m_cells)
        std::memset(m_cells, 0, size_t(m_width) * size_t(m_height) * 4u * sizeof(float));
}

void separableConvolve(const CellImage &src, CellImage &dst, CellImage &scratch, const ConvolutionKernel &kernel)
{
    const int sw = src.width();
    const int sh = src.height();
    const int dw = dst.width();
    const int dh = dst.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || qsizetype(scratch.width()) * scratch.height() < qsizetype(dw) * sh)
        return;
    // Source cells per output cell: 100 to 50 gives 2, equal sizes give 1.
    const int sx = std::max(1, sw / dw);
    const int sy = std::max(1, sh / dh);
    const int r = kernel.radius;
    // Each tap fills all four lanes, so one multiplication filters the weight and the three values
    // together.
    __m128 taps[5];
    for (int t = 0; t <= 2 * r; ++t)
        taps[t] = _mm_set1_ps(kernel.taps[t]);
    // The horizontal pass is laid out dw cells a row in the scratch image.
    float *h = scratch.cell(0, 0);
    for (int y = 0; y < sh; ++y) {
        const float *row = src.cell(0, y);
        float *out = h + 4 * qsizetype(y) * dw;
        for (int i = 0; i < dw; ++i) {
            __m128 sum = _mm_setzero_ps();
            // At the left edge with radius 2, columns -2 to 2 are read as 0, 0, 0, 1, 2.
            for (int t = 0; t <= 2 * r; ++t)
                sum = _mm_add_ps(sum, _mm_mul_ps(taps[t], _mm_load_ps(row + 4 * clampIndex(i * sx - r + t, sw))));
            _mm_store_ps(out + 4 * i, sum);
        }
    }
    // Must follow the complete horizontal pass, since an output row also reads scratch rows below
    // its own.
    for (int j = 0; j < dh; ++j) {
        float *out = dst.cell(0, j);
        for (int i = 0; i < dw; ++i) {
            __m128 sum = _mm_setzero_ps();
            for (int t = 0; t <= 2 * r; ++t) {
                const int y = clampIndex(j * sy - r + t, sh);
                sum = _mm_add_ps(sum, _mm_mul_ps(taps[t], _mm_load_ps(h + 4 * (qsizetype(y) * dw + i))));
            }
            _mm_store_ps(out + 4 * i, sum);
        }
    }
}

// The smallest count for which 2 to that power reaches the longer side: 100 and 128 give 7, 129
// gives 8, 1 gives 0. The limit of 31 stops the shift before it reaches the sign bit.
int pyramidLevels(int w, int h)
{
    const int n = std::max(w, h);
    int levels = 0;
    while (levels < 31 && (1 << levels) < n)
        ++levels;
    return levels;
}

bool membraneInterpolate(CellImage &level0)
{
    const int w = level0.width();
    const int h = level0.height();
    const int count = pyramidLevels(w, h);
    if (count < 1)
        return false;
    // levels[0] stands for level0 itself.
    std::vector<std::unique_ptr<CellImage>> levels(static_cast<size_t>(count));
    // Sides are halved rounding down, but not below 1: 100 runs through 50, 25, 12, 6 and 3 to 1.
    for (int i = 1; i < count; ++i) {
        const CellImage &above = i == 1 ? level0 : *levels[size_t(i - 1)];
        levels[size_t(i)] = std::make_unique<CellImage>();
        if (!levels[size_t(i)]->allocate(std::max(1, above.width() / 2), std::max(1, above.height() / 2)))
            return false;
    }
    const auto level = [&](int i) -> CellImage & { return i == 0 ? level0 : *levels[size_t(i)]; };
    // Scratch images of level 0's size, seen at whichever level's size a
    // step needs.
    CellImage enlarged;
    CellImage pass;
    CellImage corrected;
    if (!enlarged.allocate(w, h) || !pass.allocate(w, h) || !corrected.allocate(w, h))
        return false;

    for (int i = 1; i < count; ++i)
        separableConvolve(level(i - 1), level(i), pass, pyramidReduction);

    // The coarsest level is its own correction.
    {
        CellImage &top = level(count - 1);
        // separableConvolve takes the output size from its target, so the shape has to be set
        // first.
        corrected.reshape(top.width(), top.height());
        separableConvolve(top, corrected, pass, pyramidCorrection);
        std::memcpy(top.cell(0, 0), corrected.cell(0, 0),
                    size_t(top.width()) * size_t(top.height()) * 4u * sizeof(float));
    }
    // Climbs from the second smallest level to level 0, each step using the finished level below.
    // With a single level there is nothing to climb.
    for (int i = count - 2; i >= 0; --i) {
        CellImage &lv = level(i);
        const CellImage &below = level(i + 1);
        enlarged.reshape(lv.width(), lv.height());
        // The cells left from the previous, smaller level would otherwise show between the ones
        // placed below: each coarse cell goes to twice its coordinates, 3 to 6, and the expansion
        // kernel spreads it over the zeros around it.
        enlarged.clear();
        for (int cy = 0; cy < below.height(); ++cy)
            for (int cx = 0; cx < below.width(); ++cx)
                _mm_store_ps(enlarged.cell(std::min(2 * cx, lv.width() - 1), std::min(2 * cy, lv.height() - 1)),
                             _mm_load_ps(below.cell(cx, cy)));
        // The correction reads the level before the expansion replaces it.
        corrected.reshape(lv.width(), lv.height());
        separableConvolve(lv, corrected, pass, pyramidCorrection);
        separableConvolve(enlarged, lv, pass, pyramidExpansion);
        float *a = lv.cell(0, 0);
        const float *b = corrected.cell(0, 0);
        const qsizetype cells = qsizetype(lv.width()) * lv.height();
        for (qsizetype c = 0; c < cells; ++c)
            _mm_store_ps(a + 4 * c, _mm_add_ps(_mm_load_ps(a + 4 * c), _mm_load_ps(b + 4 * c)));
    }
    return true;
}
