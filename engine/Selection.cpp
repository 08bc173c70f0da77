#include "Selection.h"

#include "ImageSurface.h"

#include <QMutexLocker>

#include <algorithm>
#include <climits>

namespace {
constexpr unsigned int Selected = 0xffffffffu;
constexpr unsigned int Unselected = 0xff000000u;
}

Selection::Selection()
    : m_mask(new ImageSurfaceBase(0, 0))
{
    m_mask->setResizable(false);
    m_mask->setDefaultPixel(Unselected);
    m_mask->setMonochrome(true);
}

Selection::~Selection()
{
    delete m_mask;
}

void Selection::setState(const QRect &bounds)
{
    m_bounds = bounds.isEmpty() ? emptyBounds() : bounds;
    m_isClear = bounds.isEmpty();
    // Listeners rely on hearing every write, changed or not.
    emit selectionChanged();
    emit isClearChanged();
}

void Selection::makeDeferredMask() const
{
    QMutexLocker locker(&m_deferLock);
    if (!m_deferred.load(std::memory_order_relaxed))
        return;
    m_mask->setResizable(true);
    m_mask->setBounds(QRect(QPoint(0, 0), m_deferredSize));
    m_mask->setResizable(false);
    m_deferred.store(false, std::memory_order_release);
}

void Selection::selectAll()
{
    mask()->fill(Selected);
    // A mask with no pixels has nothing to select.
    setState(m_mask->bounds());
}

void Selection::clear()
{
    if (!m_deferred.load(std::memory_order_acquire))
        m_mask->fill(Unselected);
    setState(emptyBounds());
}

QRect Selection::computeBounds() const
{
    if (m_deferred.load(std::memory_order_acquire))
        return emptyBounds();
    const int w = m_mask->width();
    const int h = m_mask->height();
    int left = w;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int v = 0; v < h; ++v) {
        const unsigned int *row = m_mask->constPixels() + qsizetype(v) * w;
        // The first hit from each end gives the row's extent; the pixels in
        // between cannot widen the rectangle.
        int u = 0;
        while (u < w && (row[u] & 0xff) == 0)
            ++u;
        if (u == w)
            continue;
        int last = w - 1;
        while ((row[last] & 0xff) == 0)
            --last;
        if (top < 0)
            top = v;
        bottom = v;
        left = std::min(left, u);
        right = std::max(right, last);
    }
    if (top < 0)
        return emptyBounds();
    const QPoint origin = m_mask->origin();
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin);
}

void Selection::updateBounds()
{
    setState(computeBounds());
}

void Selection::resize(const QRect &r)
{
    // Nothing selected gives nothing selected at any size: the mask waits
    // until it is read. A size no mask could have keeps the old one, as a
    // refused allocation does.
    const bool refused = r.width() < 0 || r.height() < 0 || qint64(r.width()) * r.height() > INT_MAX / 4;
    const bool deferred = m_deferred.load(std::memory_order_acquire);
    if (deferred || m_mask->isEmpty()) {
        if (!refused && !r.isEmpty()) {
            m_deferredSize = r.size();
            m_deferred.store(true, std::memory_order_release);
            updateBounds();
            return;
        }
        if (refused && deferred) {
            updateBounds();
            return;
        }
        // A mask without pixels becomes one of this size from nothing.
        m_deferred.store(false, std::memory_order_release);
    }
    m_mask->setResizable(true);
    m_mask->setBounds(r);
    m_mask->setOrigin(0, 0);
    m_mask->setResizable(false);
    updateBounds();
}

bool Selection::isUniform(unsigned int value) const
{
    if (m_deferred.load(std::memory_order_acquire))
        return value == Unselected;
    if (m_mask->isEmpty())
        return m_mask->defaultPixel() == value;
    const unsigned int *p = m_mask->constPixels();
    const qsizetype count = qsizetype(m_mask->width()) * m_mask->height();
    return std::all_of(p, p + count, [value](unsigned int q) { return q == value; });
}
