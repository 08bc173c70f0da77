#ifndef DAUBRICK_CONVOLUTIONPYRAMID_H
#define DAUBRICK_CONVOLUTIONPYRAMID_H

#include <QtGlobal>

#include <array>

// An image of four-float cells (weight and three values), rows back to back
// in a 16-byte-aligned buffer, so that each cell is one vector.
class CellImage {
public:
    CellImage() = default;
    ~CellImage();
    CellImage(const CellImage &) = delete;
    CellImage &operator=(const CellImage &) = delete;

    // A zeroed w x h image; false, and an empty image, without the memory.
    bool allocate(int w, int h);
    // Views the cells as a w x h image; false when it would need more cells
    // than were allocated.
    bool reshape(int w, int h);
    void clear();
    bool isNull() const { return !m_cells; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    float *cell(int x, int y) { return m_cells + 4 * (qsizetype(y) * m_width + x); }
    const float *cell(int x, int y) const { return m_cells + 4 * (qsizetype(y) * m_width + x); }

    // For tests: the allocation after the next n that succeed fails (n < 0:
    // none fails).
    static void failAllocationAfter(int n);

private:
    float *m_cells = nullptr;
    int m_width = 0;
    int m_height = 0;
    qsizetype m_capacity = 0;
};

// A symmetric kernel of 2r + 1 taps, r <= 2.
struct ConvolutionKernel {
    int radius;
    std::array<float, 5> taps;
};

// The kernels of the boundary interpolation: shrinking to the next level,
// enlarging from it, and the correction kept at each level.
extern const ConvolutionKernel pyramidReduction;
extern const ConvolutionKernel pyramidExpansion;
extern const ConvolutionKernel pyramidCorrection;

// dst = src filtered with the kernel along x, then along y, each output cell
// taking the source cells about i x s (s = source size / output size on that
// axis), taps beyond the source clamped to its edge. scratch holds the
// horizontal pass: at least dst's width times src's height cells, distinct
// from src and dst.
void separableConvolve(const CellImage &src, CellImage &dst, CellImage &scratch, const ConvolutionKernel &kernel);

// Spreads the cells of level0 that carry weight smoothly over the whole image
// (membrane interpolation by a convolution pyramid); afterwards each cell's
// values divided by its weight are the interpolated values. False when a
// level could not be allocated: level0 is then left partly processed.
bool membraneInterpolate(CellImage &level0);

// The number of levels membraneInterpolate uses for a w x h image.
int pyramidLevels(int w, int h);

#endif
