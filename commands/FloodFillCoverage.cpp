#include "FloodFillCoverage.h"

#include "ImageSurface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int Inside = 256;

// The scanline fill's stack of seeds. A plain growable array that says when
// it cannot grow instead of throwing.
class SeedStack
{
public:
    bool push(int x, int y)
    {
        if (m_size == m_capacity) {
            const qsizetype capacity = m_capacity ? m_capacity * 2 : 256;
            QPoint *grown = new (std::nothrow) QPoint[size_t(capacity)];
            if (!grown)
                return false;
            std::copy(m_points.get(), m_points.get() + m_size, grown);
            m_points.reset(grown);
            m_capacity = capacity;
        }
        m_points[m_size++] = QPoint(x, y);
        return true;
    }
    bool isEmpty() const { return m_size == 0; }
    QPoint pop() { return m_points[--m_size]; }

private:
    std::unique_ptr<QPoint[]> m_points;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

class Matcher
{
public:
    Matcher(const ImageSurfaceBase *sample, const FloodFillContext &context)
        : m_sample(sample), m_seed(floodColour(context.seedColour)), m_threshold(floodThreshold(context.tolerance)),
          m_lumaOnly(context.lumaOnly)
    {
    }
    int distance(int x, int y) const
    {
        return floodDistance(m_seed, floodColour(m_sample->pixelAt(x, y)), m_lumaOnly);
    }
    bool matches(int x, int y) const { return m_threshold >= float(distance(x, y)); }
    float threshold() const { return m_threshold; }

private:
    const ImageSurfaceBase *m_sample;
    FloodColour m_seed;
    float m_threshold;
    bool m_lumaOnly;
};

void growBound(QRect *bound, const QRect &span)
{
    *bound = bound->isEmpty() ? span : (*bound | span);
}

// Pushes the first pixel of every run of unfilled matching pixels of row y
// between x0 and x1.
bool pushRuns(FloodFillContext *c, const Matcher &m, const QRect &rect, SeedStack *stack, int x0, int x1, int y)
{
    if (y < rect.top() || y > rect.bottom())
        return true;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        const bool open = c->at(rect, x, y) == 0 && m.matches(x, y);
        if (open && !inRun && !stack->push(x, y))
            return false;
        inRun = open;
    }
    return true;
}

bool scanlineFill(FloodFillContext *c, const Matcher &m, const QRect &rect, const QPoint &seed)
{
    SeedStack stack;
    if (!stack.push(seed.x(), seed.y()))
        return false;
    while (!stack.isEmpty()) {
        const QPoint p = stack.pop();
        if (!rect.contains(p))
            continue;
        const int y = p.y();
        int left = p.x() + 1;
        for (int x = p.x(); x >= rect.left() && c->at(rect, x, y) == 0 && m.matches(x, y); --x) {
            c->at(rect, x, y) = Inside;
            left = x;
        }
        int right = p.x();
        for (int x = p.x() + 1; x <= rect.right() && c->at(rect, x, y) == 0 && m.matches(x, y); ++x) {
            c->at(rect, x, y) = Inside;
            right = x;
        }
        if (left > right)
            continue;
        growBound(&c->bound, QRect(QPoint(left, y), QPoint(right, y)));
        if (!pushRuns(c, m, rect, &stack, left, right, y - 1) || !pushRuns(c, m, rect, &stack, left, right, y + 1))
            return false;
    }
    return true;
}

void globalFill(FloodFillContext *c, const Matcher &m, const QRect &rect)
{
    int x0 = rect.right() + 1, x1 = rect.left() - 1, y0 = rect.bottom() + 1, y1 = rect.top() - 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!m.matches(x, y))
                continue;
            c->at(rect, x, y) = Inside;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x0 <= x1)
        c->bound = QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// Softens the region's edge: every outside pixel first counts its inside
// 4-neighbours (a row pass, then a column pass over the row pass's values),
// then a pixel that has some gets a coverage of at most 150 that falls with
// its distance above the threshold and with fewer inside neighbours.
bool softenEdge(FloodFillContext *c, const Matcher &m, const QRect &rect)
{
    const QRect area = c->bound.adjusted(-1, -1, 1, 1) & rect;
    c->bound = area;
    const int w = area.width();
    std::unique_ptr<int[]> original(new (std::nothrow) int[size_t(w) + 2]);
    std::unique_ptr<int[]> previousRow(new (std::nothrow) int[size_t(w)]);
    std::unique_ptr<int[]> currentRow(new (std::nothrow) int[size_t(w)]);
    if (!original || !previousRow || !currentRow)
        return false;
    auto entry = [&](int x, int y) { return rect.contains(x, y) ? c->at(rect, x, y) : 0; };

    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int i = -1; i <= w; ++i)
            original[size_t(i + 1)] = entry(area.left() + i, y);
        for (int i = 0; i < w; ++i) {
            if (original[size_t(i + 1)] == 0)
                c->at(rect, area.left() + i, y) = (original[size_t(i)] + original[size_t(i + 2)]) >> 8;
        }
    }
    // Columns read the row pass's values, so the row above is kept as it was
    // before this pass changed it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int i = 0; i < w; ++i) {
            const int x = area.left() + i;
            currentRow[size_t(i)] = c->at(rect, x, y);
            const int above = y == area.top() ? entry(x, y - 1) : previousRow[size_t(i)];
            const int below = entry(x, y + 1);
            if (currentRow[size_t(i)] < Inside)
                c->at(rect, x, y) += (above + below) >> 8;
        }
        std::swap(previousRow, currentRow);
    }

    const float thr = m.threshold();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            int &n = c->at(rect, x, y);
            if (n <= 0 || n >= Inside)
                continue;
            // At tolerance 0 the falloff is a step: an outside pixel is
            // above the threshold by any amount at all, so it keeps nothing.
            if (!(thr > 0.0f)) {
                n = 0;
                continue;
            }
            const float d = float(m.distance(x, y));
            const float p = (d - thr) * (1.0f / thr) / float(n);
            // An outside pixel next to the region never matches, so p > 0;
            // the lower limit only keeps a stray value inside 0..150.
            n = int((1.0f - std::clamp(p, 0.0f, 1.0f)) * 150.0f);
        }
    }
    return true;
}

// Back to a context without coverage, as after a failure.
void clearCoverage(FloodFillContext *context)
{
    context->coverage.reset();
    context->width = -1;
    context->height = -1;
    context->bound = QRect(0, 0, -1, -1);
}

} // namespace

bool computeCoverage(FloodFillContext *context, const ImageSurfaceBase *sample, const QPoint &seed, const QRect &rect)
{
    clearCoverage(context);
    if (rect.isEmpty() || !sample)
        return false;
    // The same bound as a surface's buffer: a work rectangle no surface could
    // hold is refused before anything is allocated.
    const qint64 count = qint64(rect.width()) * rect.height();
    if (count > qint64(INT_MAX) / qint64(sizeof(int)))
        return false;
    context->coverage.reset(new (std::nothrow) int[size_t(count)]);
    if (!context->coverage)
        return false;
    std::memset(context->coverage.get(), 0, size_t(count) * sizeof(int));
    context->width = rect.width();
    context->height = rect.height();
    context->seedColour = sample->pixelAt(seed.x(), seed.y());

    if (sample->isEmpty()) {
        std::fill(context->coverage.get(), context->coverage.get() + count, 255);
        context->bound = rect;
        return true;
    }

    const Matcher matcher(sample, *context);
    bool ok = true;
    if (context->contiguous)
        ok = scanlineFill(context, matcher, rect, seed);
    else
        globalFill(context, matcher, rect);
    // Nothing to soften around an empty region.
    if (ok && context->antialias && !context->bound.isEmpty())
        ok = softenEdge(context, matcher, rect);
    if (!ok)
        clearCoverage(context);
    return ok;
}
