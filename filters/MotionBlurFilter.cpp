/*
 * Blurs an image along a straight line by averaging evenly spaced samples centred on a pixel.
 * setupPass turns distance and angle into a direction and a length, and processTile sends lines
 * through the tile from its top row and one side column. MotionLines keeps a running sum along a
 * line, so the cost of a further pixel does not grow with the blur length. A map of written pixels
 * links the lines to the last step, which fills the positions that none of them landed on.
 */
#include "MotionBlurFilter.h"

#include "AlignedBuffer.h"
#include "ColourTables.h"
#include "ParameterRange.h"
#include "PremultipliedPixel.h"
#include "StepGrid.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct MotionTables : FilterPassTables
{
    MotionDirection direction;
};

constexpr std::array<unsigned char, 1024> motionTenBitTable = [] {
    std::array<unsigned char, 1024> t{};
    for (int i = 0; i < 1024; ++i)
        t[size_t(i)] = tenBitToByte(i);
    return t;
}();

// A premultiplied average back to a pixel through the ten-bit table.
unsigned int motionPixel(__m128 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    const float a = f[3];
    // Zero alpha has no colour to recover, and the division below needs a positive divisor; NaN
    // ends here too.
    if (!(a > 0.0f))
        return 0;
    unsigned int out = 0;
    for (int c = 0; c < 3; ++c) {
        // Dividing by alpha undoes the premultiplication: a colour of 0.25 at alpha 0.5 gives 512,
        // the table index. The limits on the next line catch a running sum whose rounding has
        // carried a colour slightly past its alpha or below zero.
        const float level = f[c] * 1023.0f / a + 0.5f;
        const int i = level > 0.0f ? (level < 1023.0f ? int(level) : 1023) : 0;
        out |= unsigned(motionTenBitTable[size_t(i)]) << (8 * c);
    }
    const float alpha = a * 255.0f + 0.5f;
    return out | unsigned(alpha < 255.0f ? int(alpha) : 255) << 24;
}

// The lines of one tile: each a window of n samples sliding along the
// direction, beside a second window one pixel across the line.
class MotionLines
{
public:
    // The window holds one sample per step plus one: length 10 gives 11 samples at step 1 and 3 at
    // step 4, and length 0 gives a single sample. imageBounds holds the last column and row, hence
    // the + 1 for width and height.
    MotionLines(const FilterProcess &job, const ImageSurfaceBase *src, ImageSurfaceBase *dst,
                const MotionDirection &d, std::vector<unsigned char> &written)
        : m_src(src), m_dst(dst), m_t(job.tile), m_d(d), m_written(written),
          m_width(job.imageBounds[2] + 1), m_height(job.imageBounds[3] + 1),
          m_n(int(d.length / float(job.tile.step) + 1.0f)), m_main(m_n), m_across(m_n)
    {
        m_nx = (m_t.x1 - m_t.x0) / m_t.step + 1;
        // motionDirection makes the larger component 1 in size, so a line's offset from the pixel
        // grid is on the other axis. A steep line therefore needs its neighbour in x, a flat one
        // in y.
        m_acrossX = std::abs(d.dx) <= std::abs(d.dy);
    }

    // False when either sample buffer could not be allocated; blurLine must not be called then.
    bool valid() const { return m_main && m_across; }

    void blurLine(int x, int y)
    {
        const int s = m_t.step;
        const float stepX = float(s) * m_d.dx;
        const float stepY = float(s) * m_d.dy;
        // Starting half a length back centres the window on the pixel.
        const float backX = float(x) - 0.5f * m_d.length * m_d.dx;
        const float backY = float(y) - 0.5f * m_d.length * m_d.dy;
        __m128 sumMain = _mm_setzero_ps();
        __m128 sumAcross = _mm_setzero_ps();
        for (int k = 0; k < m_n; ++k) {
            fetch(backX + float(k) * stepX, backY + float(k) * stepY, m_main.data()[k], m_across.data()[k]);
            sumMain = _mm_add_ps(sumMain, m_main.data()[k]);
            sumAcross = _mm_add_ps(sumAcross, m_across.data()[k]);
        }
        const __m128 norm = _mm_set1_ps(1.0f / float(m_n));
        put(x, y, _mm_mul_ps(sumMain, norm));
        // Ends at the first position outside the tile, which is certain to come because one
        // component of the direction is 1 in size.
        for (int j = 1;; ++j) {
            const float px = float(x) + float(j) * stepX;
            const float py = float(y) + float(j) * stepY;
            const int gx = gridCoordinate(px, s);
            const int gy = gridCoordinate(py, s);
            if (gx < m_t.x0 || gx > m_t.x1 || gy < m_t.y0 || gy > m_t.y1)
                return;
            // The buffers are used as rings: with three samples, j = 1, 2, 3, 4 replaces slots 0,
            // 1, 2, 0. The old values must leave the sums before fetch overwrites the slot.
            const int oldest = (j - 1) % m_n;
            sumMain = _mm_sub_ps(sumMain, m_main.data()[oldest]);
            sumAcross = _mm_sub_ps(sumAcross, m_across.data()[oldest]);
            // Index of the sample entering the window: for j = 1 and three samples it is 3, so the
            // window moves from 0..2 to 1..3.
            const float front = float(j + m_n - 1);
            fetch(backX + front * stepX, backY + front * stepY, m_main.data()[oldest], m_across.data()[oldest]);
            sumMain = _mm_add_ps(sumMain, m_main.data()[oldest]);
            sumAcross = _mm_add_ps(sumAcross, m_across.data()[oldest]);
            // Carry the value from the line across onto the pixel.
            const float f = m_acrossX ? px - float(gx) : py - float(gy);
            const __m128 mainAverage = _mm_mul_ps(sumMain, norm);
            const __m128 acrossAverage = _mm_mul_ps(sumAcross, norm);
            // The second window lies one pixel lower on the crossing axis. At step 1, a line at x
            // = 10.3 written to column 10 has f = 0.3 and takes 70 percent of its own average and
            // 30 percent of the other.
            put(gx, gy, _mm_add_ps(mainAverage, _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(acrossAverage, mainAverage))));
        }
    }

    // The window's average at one pixel, for a gap with no written
    // neighbour in its row.
    __m128 windowAverage(int x, int y) const
    {
        const float stepX = float(m_t.step) * m_d.dx;
        const float stepY = float(m_t.step) * m_d.dy;
        const float backX = float(x) - 0.5f * m_d.length * m_d.dx;
        const float backY = float(y) - 0.5f * m_d.length * m_d.dy;
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < m_n; ++k)
            sum = _mm_add_ps(sum, sample(backX + float(k) * stepX, backY + float(k) * stepY));
        // Equals what blurLine computes for the first pixel of a line, but all n samples are read
        // afresh, so it costs more per pixel than a running line.
        return _mm_mul_ps(sum, _mm_set1_ps(1.0f / float(m_n)));
    }

private:
    __m128 read(int x, int y) const
    {
        // Premultiplied, so that the colour of transparent pixels does not seep into the average;
        // positions outside the image read its edge.
        return loadPremultiplied(AreaFilter::pixelAtEdgeClamped(m_src, x, y, m_width, m_height));
    }

    __m128 sample(float x, float y) const
    {
        // floor and not a cast, since positions left of or above the image are negative: -0.3
        // gives pixel -1 and fraction 0.7, where a cast would give pixel 0 and a negative
        // fraction.
        const float fx0 = std::floor(x);
        const float fy0 = std::floor(y);
        const int ix = int(fx0);
        const int iy = int(fy0);
        const __m128 fx = _mm_set1_ps(x - fx0);
        const __m128 fy = _mm_set1_ps(y - fy0);
        const __m128 p00 = read(ix, iy);
        const __m128 p10 = read(ix + 1, iy);
        const __m128 p01 = read(ix, iy + 1);
        const __m128 p11 = read(ix + 1, iy + 1);
        const __m128 top = _mm_add_ps(p00, _mm_mul_ps(fx, _mm_sub_ps(p10, p00)));
        const __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(fx, _mm_sub_ps(p11, p01)));
        return _mm_add_ps(top, _mm_mul_ps(fy, _mm_sub_ps(bottom, top)));
    }

    void fetch(float x, float y, __m128 &main, __m128 &across) const
    {
        main = sample(x, y);
        across = m_acrossX ? sample(x - 1.0f, y) : sample(x, y - 1.0f);
    }

    void put(int x, int y, __m128 v)
    {
        // The tile may reach beyond the destination. The position is marked as written even then,
        // so a reader of the map has to test the bounds itself.
        if (m_dst->bounds().contains(x, y))
            *m_dst->pixelPtr(x, y) = motionPixel(v);
        m_written[size_t((y - m_t.y0) / m_t.step) * size_t(m_nx) + size_t((x - m_t.x0) / m_t.step)] = 1;
    }

    const ImageSurfaceBase *m_src;
    ImageSurfaceBase *m_dst;
    const StepRect m_t;
    const MotionDirection m_d;
    std::vector<unsigned char> &m_written;
    const int m_width;
    const int m_height;
    // Has to stay declared before the two buffers, because members are initialised in declaration
    // order and both are sized from it.
    const int m_n;
    VectorBuffer m_main;
    VectorBuffer m_across;
    int m_nx = 0;
    bool m_acrossX = true;
};

} // namespace

MotionDirection motionDirection(float distance, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Never below about 0.7, so the divisions are sound. Scaling the length by it keeps the true
    // distance: 10 at 45 degrees becomes direction (1, 1) with length 7.07.
    const float m = std::max(std::abs(c), std::abs(s));
    MotionDirection d{c / m, s / m, distance * m};
    // The window is symmetric about its pixel, so the opposite direction blurs the same. With dy
    // never negative, lines can enter a tile from the top or a side but not from below.
    if (d.dy < 0.0f) {
        d.dx = -d.dx;
        d.dy = -d.dy;
    }
    return d;
}

MotionBlurFilter::MotionBlurFilter()
    : AreaFilter(tr("Motion Blur"))
{
}

void MotionBlurFilter::setDistance(float distance)
{
    storeParameter(m_distance, clampParameter(distance, 0.0f, 1000.0f), &MotionBlurFilter::distanceChanged);
}

void MotionBlurFilter::setAngle(float angle)
{
    // Sine and cosine of an infinite angle are NaN, which would spread through the direction into
    // the sample positions.
    if (!std::isfinite(angle))
        angle = 0.0f;
    if (!replaceParameter(m_angle, angle))
        return;
    emit angleChanged();
    emit parameterChanged();
}

QRect MotionBlurFilter::affectedRect(const QRect &input)
{
    // Both values are read in one go, so they belong to the same setting. The margin is the full
    // distance on either side, while the window reaches half of it: distance 10 at angle 0 widens
    // the rectangle by 10 left and right.
    const auto [distance, angle] = readParameters([this] { return std::pair(m_distance, m_angle); });
    const int dx = int(std::abs(distance * std::cos(angle)));
    const int dy = int(std::abs(distance * std::sin(angle)));
    return input.adjusted(-dx, -dy, dx, dy);
}

QString MotionBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/MotionBlurControls.qml");
}

FilterPassTablesPtr MotionBlurFilter::setupPass(int)
{
    auto tables = std::make_shared<MotionTables>();
    // Worked out once, so the tiles of a pass share one direction even if the settings change
    // meanwhile.
    tables->direction = motionDirection(m_distance, m_angle);
    return tables;
}

void MotionBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int s = t.step;
    const MotionTables *tables = job->tablesAs<MotionTables>();
    const MotionDirection d = tables ? tables->direction : motionDirection(m_distance, m_angle);
    const int nx = (t.x1 - t.x0) / s + 1;
    const int ny = (t.y1 - t.y0) / s + 1;
    job->rowsDone = 0;
    // Progress counts lines, one for each grid column and row; filling the gaps is not included.
    job->rowsTotal = nx + ny;

    std::vector<unsigned char> written(size_t(nx) * size_t(ny), 0);
    MotionLines lines(*job, src, dst, d, written);
    if (!lines.valid())
        return;
    for (int i = 0; i < nx; ++i) {
        if (!job->nextUnit())
            return;
        lines.blurLine(t.x0 + i * s, t.y0);
    }
    // Lines leaning left enter through the right side, others through the left. The last column is
    // computed from the step, since x1 need not lie on the grid.
    const int startColumn = d.dx < 0.0f ? t.x0 + (nx - 1) * s : t.x0;
    for (int j = 0; j < ny; ++j) {
        if (!job->nextUnit())
            return;
        lines.blurLine(startColumn, t.y0 + j * s);
    }

    // Pixels no line landed on take the average of their written neighbours
    // in the row, which lie in this tile on the step's grid.
    const QRect target = dst->bounds();
    for (int j = 0; j < ny; ++j) {
        const unsigned char *row = written.data() + size_t(j) * size_t(nx);
        const int y = t.y0 + j * s;
        for (int i = 0; i < nx; ++i) {
            const int x = t.x0 + i * s;
            if (row[i] || !target.contains(x, y))
                continue;
            __m128 sum = _mm_setzero_ps();
            int count = 0;
            // Filled pixels are not marked in the map, so a gap averages only what lines wrote and
            // not an earlier guess. The bounds test is needed because positions outside the
            // destination are marked as well.
            for (const int k : {i - 1, i + 1})
                if (k >= 0 && k < nx && row[k] == 1 && target.contains(t.x0 + k * s, y)) {
                    sum = _mm_add_ps(sum, loadPremultiplied(*dst->constPixelPtr(t.x0 + k * s, y)));
                    ++count;
                }
            *dst->pixelPtr(x, y) = count > 0 ? storePremultiplied(_mm_mul_ps(sum, _mm_set1_ps(1.0f / float(count))))
                                             : motionPixel(lines.windowAverage(x, y));
        }
    }
}
