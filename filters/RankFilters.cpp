/*
 * Computes pixels from the order of values in their neighbourhood: a percentile of each channel, a
 * repair of isolated specks, and the largest or smallest luma in a square. Setters clamp the
 * parameters, setupPass copies them for a pass, and processTile prefers that copy over the fields.
 * The percentile and extremum kernels slide their windows and reuse earlier work, so their loops
 * depend on visiting samples in order. Both count their work through nextUnit and return early
 * when it refuses.
 */
#include "RankFilters.h"

#include "AreaKernel.h"
#include "ParameterRange.h"
#include "PremultipliedPixel.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct MedianTables : FilterPassTables
{
    int radius = 0;
    float percentile = 0.0f;
};

struct DespeckleTables : FilterPassTables
{
    int threshold = 0;
};

struct MinMaxTables : FilterPassTables
{
    int radius = 0;
};

// The weights add up to 256 and the 128 rounds, so a grey of level v returns v exactly and pure
// red returns 77. Alpha plays no part.
int byteLuma(unsigned int p)
{
    return (77 * int((p >> 16) & 0xff) + 150 * int((p >> 8) & 0xff) + 29 * int(p & 0xff) + 128) >> 8;
}

// The running k-th smallest level of one channel's histogram: the level and
// the count of samples below it follow every sample added or removed, so
// finding the rank again moves the level a few steps at most.
class RankTracker
{
public:
    // Must run before a window is rebuilt; leftover counts would shift every later rank.
    void clear()
    {
        std::fill(std::begin(m_counts), std::end(m_counts), 0);
        m_level = 0;
        m_below = 0;
    }
    void add(int v)
    {
        ++m_counts[v];
        // m_below counts samples strictly below m_level, so a sample equal to the level changes
        // only its own count.
        if (v < m_level)
            ++m_below;
    }
    // Only for a sample added before; otherwise the counts go negative and rank loses its footing.
    void remove(int v)
    {
        --m_counts[v];
        if (v < m_level)
            --m_below;
    }
    // The smallest level whose cumulative count reaches k (1 <= k <= the
    // number of samples).
    int rank(int k)
    {
        // Climbs until the samples up to the level reach k. The upper limit on k is what stops
        // this before the end of the array. For samples 10, 20, 30 and k = 2 it stops at 20, with
        // one sample below.
        while (m_below + m_counts[m_level] < k) {
            m_below += m_counts[m_level];
            ++m_level;
        }
        // Descends while the samples below the level already suffice. Asking the same samples for
        // k = 1 moves from 20 down to 10. Afterwards m_below < k <= m_below + m_counts[m_level]
        // holds.
        while (m_level > 0 && m_below >= k) {
            --m_level;
            m_below -= m_counts[m_level];
        }
        return m_level;
    }

private:
    int m_counts[256] = {};
    int m_level = 0;
    int m_below = 0;
};

// out[o] = the extremum of in[o .. o + window - 1]. The extremum's position
// is remembered; while it stays in the window only the entering sample is
// compared, and ties move it forward, so the window is scanned again only
// when it leaves.
void slidingExtremum(const unsigned char *in, qsizetype inStride, int count, int window, bool largest,
                     unsigned char *out, qsizetype outStride)
{
    auto atLeastAsExtreme = [largest](int v, int best) { return largest ? v >= best : v <= best; };
    // Lies before the first window, so the first round does a full scan. The input must hold count
    // + window - 1 samples.
    int pos = -1;
    int best = 0;
    for (int o = 0; o < count; ++o) {
        // The remembered extremum has left the window. For the maximum of 5, 9, 2, 4, 1 with
        // window 3, the 9 serves the first two outputs, then 2, 4, 1 is scanned and gives 4.
        if (pos < o) {
            pos = o;
            best = in[o * inStride];
            for (int j = o + 1; j < o + window; ++j)
                if (atLeastAsExtreme(in[j * inStride], best)) {
                    best = in[j * inStride];
                    pos = j;
                }
        } else {
            const int j = o + window - 1;
            if (atLeastAsExtreme(in[j * inStride], best)) {
                best = in[j * inStride];
                pos = j;
            }
        }
        out[o * outStride] = static_cast<unsigned char>(best);
    }
}

} // namespace

HistogramFilter::HistogramFilter()
    : AreaFilter(tr("Median"))
{
}

void HistogramFilter::setRadius(int radius)
{
    // The lower limit of 1 means the stored radius is never zero or negative.
    storeParameter(m_radius, std::clamp(radius, 1, 50), &HistogramFilter::radiusChanged);
}

void HistogramFilter::setPercentile(float percentile)
{
    storeParameter(m_percentile, clampParameter(percentile, 0.0f, 1.0f), &HistogramFilter::percentileChanged);
}

QRect HistogramFilter::affectedRect(const QRect &input)
{
    // Reads the radius through readParameters; the rectangle grows by it on all sides because the
    // window reaches that far.
    const int radius = readParameters([this] { return m_radius; });
    return input.adjusted(-radius, -radius, radius, radius);
}

QString HistogramFilter::controls()
{
    return QStringLiteral("FilterDialogs/MedianControls.qml");
}

FilterPassTablesPtr HistogramFilter::setupPass(int)
{
    auto tables = std::make_shared<MedianTables>();
    tables->radius = m_radius;
    tables->percentile = m_percentile;
    return tables;
}

void HistogramFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int s = t.step;
    const MedianTables *tables = job->tablesAs<MedianTables>();
    const int r = tables ? tables->radius : m_radius;
    // Percentiles below 0.01 count as 0.01. A tile without tables falls back on the fields.
    const float p = std::clamp(tables ? tables->percentile : m_percentile, 0.01f, 1.0f);
    const QRect target = dst->bounds();
    const QRect inside = src->bounds();

    job->rowsDone = 0;
    job->rowsTotal = (t.y1 - t.y0) / s + 1;

    // Pixels the kernel does not rank keep their source value.
    for (int y = t.y0; y <= t.y1; y += s)
        for (int x = t.x0; x <= t.x1; x += s)
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = src->pixelAt(x, y);
    // With a sample step wider than the radius nothing is ranked, and the copy made above is the
    // result.
    if (r < s)
        return;

    // Rounds down, so the last sample never passes the radius: radius 5 and step 4 give offsets
    // -5, -1 and 3.
    const int span = (2 * r) / s; // the window holds span + 1 samples a side
    RankTracker channels[4];
    for (int y = t.y0; y <= t.y1; y += s) {
        if (!job->nextUnit())
            return;
        int n = 0;
        // Adds (sign 1) or removes (sign -1) one window column in all four histograms and keeps n
        // equal to the samples held. Positions outside the source are skipped by the same tests
        // both ways, so a removal takes out exactly what was added, and windows at the edge rank
        // fewer samples.
        auto column = [&](int x, int sign) {
            if (x < inside.left() || x > inside.right())
                return;
            for (int j = 0; j <= span; ++j) {
                const int yy = y - r + j * s;
                if (yy < inside.top() || yy > inside.bottom())
                    continue;
                const unsigned int v = *src->constPixelPtr(x, yy);
                for (int c = 0; c < 4; ++c) {
                    const int level = int((v >> (8 * c)) & 0xff);
                    if (sign > 0)
                        channels[c].add(level);
                    else
                        channels[c].remove(level);
                }
                n += sign;
            }
        };
        // Each row starts from an empty histogram and a full window around its first pixel;
        // sliding works only along the row.
        for (RankTracker &c : channels)
            c.clear();
        for (int i = 0; i <= span; ++i)
            column(t.x0 - r + i * s, 1);
        if (n == 0)
            continue;
        for (int x = t.x0; x <= t.x1; x += s) {
            if (n > 0 && target.contains(x, y)) {
                // A rank of 0 would name no level; the window's smallest is
                // the lowest percentile there is.
                const int k = std::max(1, int(p * float(n)));
                // The four bytes are ranked independently, alpha included, so the result may
                // combine channels of different pixels.
                unsigned int out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= unsigned(channels[c].rank(k)) << (8 * c);
                *dst->pixelPtr(x, y) = out;
            }
            // Moves the window on after the output is written. With radius 2 and step 1 at x = 10
            // it covers 8 to 12; column 8 leaves and 13 enters. This also runs for pixels outside
            // the target, or the histogram would fall out of step.
            column(x - r, -1);
            column(x - r + (span + 1) * s, 1);
        }
    }
}

DespeckleFilter::DespeckleFilter()
    : AreaFilter(tr("Despeckle"))
{
}

void DespeckleFilter::setThreshold(int threshold)
{
    storeParameter(m_threshold, std::clamp(threshold, 0, 100), &DespeckleFilter::thresholdChanged);
}

QString DespeckleFilter::controls()
{
    return QStringLiteral("FilterDialogs/DotNoiseControls.qml");
}

FilterPassTablesPtr DespeckleFilter::setupPass(int)
{
    auto tables = std::make_shared<DespeckleTables>();
    tables->threshold = m_threshold;
    return tables;
}

void DespeckleFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const DespeckleTables *tables = job->tablesAs<DespeckleTables>();
    // The threshold runs backwards: 0 gives a limit of 105 and 100 a limit of 5. A higher
    // threshold makes fewer neighbours count as close, so more pixels are replaced.
    const int limit = 105 - (tables ? tables->threshold : m_threshold);
    computeTilePixels(dst, job, [&](int x, int y) {
        const unsigned int c = src->pixelAt(x, y);
        const int luma = byteLuma(c);
        __m128 sum = _mm_setzero_ps();
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                const unsigned int n = src->pixelAt(x + dx, y + dy);
                // Transparent neighbours neither protect the pixel nor enter the average.
                if ((n >> 24) == 0)
                    continue;
                // A visible neighbour close in luma: not a speckle.
                if (std::abs(luma - byteLuma(n)) < limit)
                    return c;
                sum = _mm_add_ps(sum, loadPremultiplied(n));
                ++count;
            }
        // Reached only if no visible neighbour was close: the pixel becomes the mean of those
        // neighbours, without its own value. With no visible neighbour it stays.
        return count > 0 ? storePremultiplied(_mm_mul_ps(sum, _mm_set1_ps(1.0f / float(count)))) : c;
    });
}

MinMaxFilter::MinMaxFilter()
    : MinMaxFilter(QString())
{
}

MinMaxFilter::MinMaxFilter(const QString &displayName)
    : AreaFilter(displayName)
{
}

void MinMaxFilter::setRadius(int radius)
{
    // The sign picks the operation: zero and above take the largest luma, below zero the smallest.
    storeParameter(m_radius, std::clamp(radius, -250, 250), &MinMaxFilter::radiusChanged);
}

QRect MinMaxFilter::affectedRect(const QRect &input)
{
    // The reach is the same for both signs, so the rectangle grows by the absolute value; a
    // negative one would shrink it.
    const int a = std::abs(readParameters([this] { return m_radius; }));
    return input.adjusted(-a, -a, a, a);
}

FilterPassTablesPtr MinMaxFilter::setupPass(int)
{
    auto tables = std::make_shared<MinMaxTables>();
    tables->radius = m_radius;
    return tables;
}

// Splits the square window into a horizontal and a vertical pass, which gives the same extremum
// with far fewer comparisons. The target is written only in the second pass, so a stop during the
// first leaves it untouched.
void MinMaxFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const int s = t.step;
    const MinMaxTables *tables = job->tablesAs<MinMaxTables>();
    const int radius = tables ? tables->radius : m_radius;
    const bool largest = radius >= 0;
    // Rounds up, so any nonzero radius covers at least one neighbouring sample: radius 5 at step 2
    // gives 3. Radius 0 gives a window of one sample and plain luma.
    const int reach = (std::abs(radius) + s - 1) / s; // in samples
    const int window = 2 * reach + 1;
    const int nx = (t.x1 - t.x0) / s + 1;
    const int ny = (t.y1 - t.y0) / s + 1;
    // The vertical pass looks reach samples above and below the tile, so those rows need their
    // horizontal result too: 64 rows with reach 3 make 70.
    const int rows = ny + 2 * reach;

    job->rowsDone = 0;
    job->rowsTotal = rows + nx;

    // nx + 2 * reach equals nx + window - 1, the length slidingExtremum reads for nx outputs.
    std::vector<unsigned char> line(size_t(nx + 2 * reach));
    std::vector<unsigned char> across(size_t(rows) * size_t(nx));
    for (int k = 0; k < rows; ++k) {
        if (!job->nextUnit())
            return;
        const int y = t.y0 + (k - reach) * s;
        for (int i = 0; i < nx + 2 * reach; ++i)
            line[size_t(i)] = static_cast<unsigned char>(byteLuma(src->pixelAt(t.x0 + (i - reach) * s, y)));
        slidingExtremum(line.data(), 1, nx, window, largest, across.data() + size_t(k) * size_t(nx), 1);
    }
    std::vector<unsigned char> column(static_cast<size_t>(ny));
    const QRect target = dst->bounds();
    for (int i = 0; i < nx; ++i) {
        if (!job->nextUnit())
            return;
        // Starts at column i and strides by nx, walking down one column of the first pass.
        slidingExtremum(across.data() + i, nx, ny, window, largest, column.data(), 1);
        const int x = t.x0 + i * s;
        for (int j = 0; j < ny; ++j) {
            const int y = t.y0 + j * s;
            if (target.contains(x, y))
                *dst->pixelPtr(x, y) = 0xff000000u | unsigned(column[size_t(j)]) * 0x010101u;
        }
    }
}

// Supplies only a name and a control panel; radius, sign rule and kernel are those of
// MinMaxFilter.
ExpandSelectionFilter::ExpandSelectionFilter()
    : MinMaxFilter(tr("Expand Selection"))
{
}

QString ExpandSelectionFilter::controls()
{
    return QStringLiteral("FilterDialogs/ExpandSelectionControls.qml");
}
