/*
 * Shows a flood fill live while its tolerance is still being chosen. start launches a worker that
 * stores, for the pixels it reaches, the colour distance at which the fill would take them;
 * composite compares these with the current threshold, so a new tolerance needs no new flood. Each
 * map cell is a shared word of two 16-bit halves: the quick contiguous pass over the visible area
 * fills the low half, the full pass both. A timer keeps asking for recompositing until stop ends
 * it and the worker, after which releaseMap can clear the map.
 */
#include "InteractiveFloodFillPreview.h"

#include "BlendOp.h"
#include "CanvasView.h"
#include "FloodFillCoverage.h"
#include "Project.h"
#include "SharedWords.h"
#include "TsanAnnotations.h"

#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

namespace {

// The flood's frontier: a binary max-heap of keys in a growable array that
// says when it cannot grow instead of throwing.
class FrontierHeap
{
public:
    // Returns false when memory runs out and leaves the keys already held intact. Capacity starts
    // at 4096 and doubles.
    bool push(quint64 key)
    {
        if (m_size == m_capacity) {
            const size_t capacity = m_capacity ? m_capacity * 2 : 4096;
            auto *grown = new (std::nothrow) quint64[capacity];
            if (!grown)
                return false;
            std::copy(m_keys.get(), m_keys.get() + m_size, grown);
            m_keys.reset(grown);
            m_capacity = capacity;
        }
        m_keys[m_size++] = key;
        std::push_heap(m_keys.get(), m_keys.get() + m_size);
        return true;
    }
    bool isEmpty() const { return m_size == 0; }
    // Must not be called on an empty heap. pop_heap moves the largest key to the end, where the
    // smaller size drops it.
    quint64 pop()
    {
        std::pop_heap(m_keys.get(), m_keys.get() + m_size);
        return m_keys[--m_size];
    }

private:
    std::unique_ptr<quint64[]> m_keys;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A pixel's place in the heap key: larger x first, then larger y, among
// equal values. x times the map height plus y stays below 2^31 for any map a
// surface can hold.
inline quint64 pixelKey(int x, int y, int height)
{
    return quint64(x) * quint64(height) + quint64(y);
}

// The priority fills the high 32 bits and decides first; the pixel fills the low 32 bits and only
// breaks ties.
inline quint64 heapKey(unsigned int priority, quint64 pixel)
{
    return (quint64(priority) << 32) | pixel;
}

} // namespace

unsigned int InteractiveFloodFillPreview::threshold(float tolerance)
{
    // Outside 0..1 (or not a number) the tolerance is held at its limits.
    const float t = tolerance > 0.0f ? std::min(tolerance, 1.0f) : 0.0f;
    return unsigned(floodThreshold(t));
}

void InteractiveFloodFillPreview::FloodComputeThread::run()
{
    Tsan::ThreadExit exit(this);
    compute();
}

void InteractiveFloodFillPreview::FloodComputeThread::join()
{
    wait();
    Tsan::joined(this);
}

// Both modes treat the visible area first, at the view's step, so that something can be shown
// before the pass over the whole map ends.
void InteractiveFloodFillPreview::FloodComputeThread::compute()
{
    if (!distanceMap || !sample)
        return;
    const StepRect whole(distanceMap->bounds(), 1);
    if (contiguous) {
        floodDistances(visibleRect, true);
        floodDistances(whole, false);
    } else {
        globalDistances(visibleRect);
        globalDistances(whole);
    }
}

// Grows from the seed, always taking the nearest frontier pixel, and gives each pixel the largest
// distance on its best path: the lowest threshold at which the fill gets there. A pixel of
// distance 5 that can only be reached through one of 40 gets 40. The values taken from the heap
// never fall, so the first value written to a cell is final and no cell needs a second visit in
// the same pass.
void InteractiveFloodFillPreview::FloodComputeThread::floodDistances(const StepRect &area, bool quick)
{
    const int s = area.step;
    const QRect map = distanceMap->bounds();
    const QRect rect = area.rect() & map;
    // The flood walks only multiples of the step, so it starts at the next one: 13 at step 4
    // becomes 16. The seed colour still comes from the exact seed pixel.
    const int sx = ceilDiv(seedX, s) * s;
    const int sy = ceilDiv(seedY, s) * s;
    if (!map.contains(sx, sy))
        return;
    const FloodColour seed = floodColour(sample->pixelAt(seedX, seedY));
    const int height = map.height();
    unsigned int *cells = distanceMap->pixels();
    const qsizetype stride = distanceMap->width();
    auto cellAt = [&](int x, int y) { return cells + (qsizetype(y) * stride + x); };
    // The half that this pass tests and builds on. Keeping them apart lets the full pass ignore
    // what the quick one has reached.
    auto half = [quick](unsigned int cell) { return quick ? cell & 0xffff : cell >> 16; };

    storeSharedWord(cellAt(sx, sy), quick ? 0xffff0000u : 0u);
    FrontierHeap heap;
    // The priority has no effect here, as the seed is alone in the heap.
    if (!heap.push(heapKey(255, pixelKey(sx, sy, height))))
        return;
    const int dx[4] = {s, 0, -s, 0};
    const int dy[4] = {0, s, 0, -s};
    // Checked for each pixel, so that stop and a new start need not wait for the whole flood.
    while (!heap.isEmpty() && !abort.load(std::memory_order_relaxed)) {
        const quint64 pixel = heap.pop() & 0xffffffffu;
        const int x = int(pixel / quint64(height));
        const int y = int(pixel % quint64(height));
        const unsigned int v = half(loadSharedWord(cellAt(x, y)));
        for (int i = 0; i < 4; ++i) {
            const int nx = x + dx[i];
            const int ny = y + dy[i];
            if (!rect.contains(nx, ny))
                continue;
            unsigned int *cell = cellAt(nx, ny);
            if (half(loadSharedWord(cell)) != Unreached)
                continue;
            const unsigned int d = storedDistance(floodDistance(seed, floodColour(sample->pixelAt(nx, ny)), lumaOnly));
            // Far is below Unreached, so a far pixel is never visited twice,
            // and comes out of the heap after every nearer one.
            const unsigned int n = std::max(d, v);
            // With n 0x0102 the quick pass writes 0xffff0102 and the full pass 0x01020102. The
            // high half left at 0xffff is what still counts as unreached for the full pass.
            storeSharedWord(cell, quick ? 0xffff0000u | n : (n << 16) | n);
            // Subtracting makes the max-heap give the nearest first: 100 becomes 65435 and comes
            // out before 300 with 65235. If the heap cannot grow, the flood ends and the cells
            // written so far stay.
            if (!heap.push(heapKey(65535u - n, pixelKey(nx, ny, height))))
                return;
        }
    }
}

// Without contiguity each pixel is compared with the seed colour alone, so no path matters and
// both halves get the final distance at once.
void InteractiveFloodFillPreview::FloodComputeThread::globalDistances(const StepRect &area)
{
    const StepRect rect(area.rect() & distanceMap->bounds(), area.step);
    const FloodColour seed = floodColour(sample->pixelAt(seedX, seedY));
    for (int y = rect.y0; y <= rect.y1; y += rect.step) {
        unsigned int *row = distanceMap->pixelPtr(0, y);
        for (int x = rect.x0; x <= rect.x1; x += rect.step) {
            const unsigned int d = storedDistance(floodDistance(seed, floodColour(sample->pixelAt(x, y)), lumaOnly));
            storeSharedWord(row + x, (d << 16) | d);
        }
    }
}

InteractiveFloodFillPreview::InteractiveFloodFillPreview()
{
    repaintTimer.setInterval(100);
    connect(&repaintTimer, SIGNAL(timeout()), this, SLOT(onRepaint()));
}

// The worker has to end before the members it uses are destroyed.
InteractiveFloodFillPreview::~InteractiveFloodFillPreview()
{
    stop();
}

void InteractiveFloodFillPreview::start(ImageCanvas *canvas, Project *project, const float seed[2],
                                        ImageSurfaceBase *distanceMap, const ImageSurfaceBase *sample, QRgb colour,
                                        int blendMode, float opacity, bool contiguous, bool lumaOnly)
{
    // The worker must be gone before its inputs and the map change below.
    computeThread.abort.store(true);
    computeThread.join();
    int step = 1;
    if (project) {
        QMutexLocker locker(&project->dirtyMutex);
        // The step is at least 1, since the passes divide by it and advance by it.
        step = std::max(1, project->viewStep);
    }
    QRect visible = distanceMap ? distanceMap->bounds() : QRect();
    const CanvasView *view = CanvasView::of(canvas);
    if (view)
        visible = view->visibleCanvasRect();
    const StepRect steps(visible, step);
    const StepRect quickRect(alignToStep(steps, visible), step);

    {
        // The compositor reads these; no pass runs while they change.
        QMutexLocker locker(project ? &project->projectMutex : nullptr);
        m_colour = colour;
        m_blendMode = blendMode;
        m_opacity = opacity;
        m_distanceMap = distanceMap;
        m_project = project;
        // Sets both halves of every cell to unreached. The qualified call skips any override and
        // so stays within this plane.
        if (distanceMap)
            distanceMap->ImageSurfaceBase::fill(0xffffffffu);
    }
    if (distanceMap && sample) {
        computeThread.sample = sample;
        computeThread.distanceMap = distanceMap;
        computeThread.seedX = std::clamp(int(seed[0]), 0, distanceMap->width());
        computeThread.seedY = std::clamp(int(seed[1]), 0, distanceMap->height());
        computeThread.visibleRect = quickRect;
        computeThread.contiguous = contiguous;
        computeThread.lumaOnly = lumaOnly;
        // Cleared before the thread starts, or the flood would end at its first check.
        computeThread.abort.store(false);
        computeThread.start(QThread::InheritPriority);
    }
    repaintTimer.start();
    setTolerance(0.0f);
    m_seedViewPos = view ? view->mapToView(seed) : QPoint();
}

// Ends the worker but leaves the map and its pointer alone, so composite can still draw what was
// reached.
void InteractiveFloodFillPreview::stop()
{
    repaintTimer.stop();
    computeThread.abort.store(true);
    computeThread.join();
}

// Needs stop first, because a running worker would go on writing into the map. The lock keeps the
// compositor from reading it during the clear.
void InteractiveFloodFillPreview::releaseMap()
{
    if (!m_distanceMap)
        return;
    {
        QMutexLocker locker(m_project ? &m_project->projectMutex : nullptr);
        m_distanceMap->ImageSurfaceBase::clear();
    }
    // The tiles last drawn with the preview are drawn again without it.
    if (m_project)
        m_project->recomposite();
}

void InteractiveFloodFillPreview::onRepaint()
{
    if (m_project)
        m_project->recomposite();
}

// Writes the fill colour into scratch where a cell passes the threshold and 0 elsewhere, then
// blends scratch over base into dst. Work is limited to the part of area inside both map and
// scratch. Without a blend operator dst stays as it was, but scratch is still reset.
ImageSurfaceBase *InteractiveFloodFillPreview::composite(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                         ImageSurfaceBase *scratch, const ImageSurfaceBase *mask,
                                                         const StepRect &area)
{
    const ImageSurfaceBase *map = m_distanceMap;
    if (!map || !scratch)
        return dst;
    const StepRect rect(area.rect() & map->bounds() & scratch->bounds(), area.step);
    if (rect.isEmpty())
        return dst;
    const unsigned int thr = threshold(tolerance());
    for (int y = rect.y0; y <= rect.y1; y += rect.step) {
        const unsigned int *cells = map->constPixelPtr(rect.x0, y);
        unsigned int *out = scratch->pixelPtr(rect.x0, y);
        for (int x = rect.x0; x <= rect.x1; x += rect.step) {
            *out = shows(cellValue(loadSharedWord(cells)), thr) ? m_colour : 0u;
            cells += rect.step;
            out += rect.step;
        }
    }
    const std::unique_ptr<BlendOp> op(createBlendOp(m_blendMode));
    if (op)
        op->blendMasked(dst, base, scratch, mask, rect, m_opacity);
    // Only the high plane: the low one is the map, which the worker may be
    // writing. The plain surface's clearRect would reach both planes through
    // the virtual fillRect; its fillRect touches this plane alone.
    scratch->ImageSurfaceBase::fillRect(scratch->defaultPixel(), rect);
    return dst;
}

void InteractiveFloodFillPreview::paintOverlay(QPainter *painter, ImageCanvas *, int maxLength, int pointerX,
                                               int pointerY)
{
    const float t = tolerance();
    const QPointF seed(m_seedViewPos);
    const QPointF pointer(pointerX, pointerY);
    // Guards the division below: with the pointer on the seed the length is 0 and there is no
    // direction.
    const bool apart = pointer != seed;
    QPointF end = seed;
    if (apart) {
        const QPointF d = pointer - seed;
        const double length = std::hypot(d.x(), d.y());
        // The line points at the pointer, but its length shows the tolerance. With maxLength 400,
        // tolerance 0.25 and a pointer offset of (30,40), the length is 100 and the end lies
        // (60,80) from the seed.
        end = seed + d * (double(int(float(maxLength) * t)) / length);
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (apart) {
        painter->setPen(QColor(250, 250, 250, 200));
        painter->drawLine(seed, end);
    }
    painter->setPen(QColor(0, 0, 0, 200));
    painter->setBrush(QColor(250, 250, 250, 100));
    painter->drawEllipse(seed, 3.0, 3.0);
    if (apart)
        painter->drawEllipse(end, 6.0, 6.0);

    const QString label = tr("Tolerance %1%").arg(int(100.0f * t));
    const QRect text = painter->boundingRect(QRect(0, 0, 1000, 1000), 0, label);
    const int w = text.width() + 20;
    const int h = text.height() + 8;
    // Centred above the seed and held at 0 on the left and top. For text 16 high the box is 24
    // high and starts 28 above the seed, which leaves a gap of 4.
    const QRect box(std::max(m_seedViewPos.x() - w / 2, 0), std::max(m_seedViewPos.y() - text.height() - 12, 0), w,
                    h);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 180));
    painter->drawRoundedRect(box, 8, 8);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, label);
    painter->setRenderHint(QPainter::Antialiasing, false);
}
