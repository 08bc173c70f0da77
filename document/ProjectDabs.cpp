// The dab queue: the brush engine queues dabs without waiting; passes and
// stroke commands paint them into the 16-bit stroke buffer in four parallel
// quadrants. Each dab carries its stroke's serial so that a stroke command
// commits only its own dabs (see the lock rules in Project.h).
#include "Project.h"

#include "Dab.h"
#include "Paint16Surface.h"

#include <QMutexLocker>
#include <QtConcurrent>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Where a dab can paint. A dab without bounds works them out when drawn, so
// its square is estimated generously here.
QRect dabExtent(const Dab &dab)
{
    if (!dab.bounds.isEmpty())
        return dab.bounds;
    const float half = std::max(dab.size, 0.0f) * 0.75f + 2.0f;
    if (!std::isfinite(dab.x) || !std::isfinite(dab.y) || !std::isfinite(half) || std::fabs(dab.x) > 1e9f
        || std::fabs(dab.y) > 1e9f || half > 1e9f)
        return QRect();
    return QRect(QPoint(int(std::floor(dab.x - half)), int(std::floor(dab.y - half))),
                 QPoint(int(std::ceil(dab.x + half)), int(std::ceil(dab.y + half))));
}

void runTileToPaint(const TileToPaint &job)
{
    if (job.rect.isEmpty())
        return;
    const StepRect clip(job.rect, 1);
    for (const Dab *dab : *job.dabs)
        job.strokeBuffer->renderDab(*dab, clip, job.strokeBuffer->lowPlane());
}

} // namespace

void Project::queueDab(Dab *dab)
{
    if (!dab)
        return;
    {
        QMutexLocker locker(&dirtyMutex);
        pendingDabs.append(dab);
        pendingDabSerials.append(strokeSerial);
    }
    interactiveThread.wake();
}

bool Project::hasPaintableDabs()
{
    QMutexLocker locker(&dirtyMutex);
    const quint64 limit = pendingStrokes.isEmpty() ? std::numeric_limits<quint64>::max() : pendingStrokes.first();
    for (quint64 serial : std::as_const(pendingDabSerials)) {
        if (serial <= limit)
            return true;
    }
    return false;
}

void Project::paintQueuedDabs()
{
    paintDabs(0, std::nullopt);
}

void Project::paintPendingDabs()
{
    QMutexLocker locker(&projectMutex);
    paintQueuedDabs();
}

void Project::paintDabs(quint64 firstSerial, std::optional<quint64> lastSerial)
{
    QMutexLocker locker(&projectMutex);
    QList<Dab *> dabs;
    QList<Dab *> stale;
    {
        QMutexLocker dirtyLocker(&dirtyMutex);
        if (pendingDabs.isEmpty())
            return;
        // Without a last serial: up to the first stroke still waiting to be
        // committed, whose command would otherwise commit later strokes'
        // dabs with its own. Read here, with the dabs, so that no stroke can
        // be submitted in between.
        const quint64 last = lastSerial ? *lastSerial
                             : pendingStrokes.isEmpty() ? std::numeric_limits<quint64>::max()
                                                        : pendingStrokes.first();
        QList<Dab *> later;
        QList<quint64> laterSerials;
        for (qsizetype i = 0; i < pendingDabs.size(); ++i) {
            const quint64 serial = pendingDabSerials.at(i);
            if (serial > last) {
                later.append(pendingDabs.at(i));
                laterSerials.append(serial);
            } else if (serial < firstSerial) {
                stale.append(pendingDabs.at(i));
            } else {
                dabs.append(pendingDabs.at(i));
            }
        }
        pendingDabs.swap(later);
        pendingDabSerials.swap(laterSerials);
    }
    qDeleteAll(stale);
    if (dabs.isEmpty())
        return;

    // Without a surface to paint on the dabs are dropped: kept, they would
    // keep the interactive thread running passes for nothing.
    const QRect image(0, 0, width, height);
    const bool canPaint = m_selectedLayer && m_selectedLayer->editSurface() && strokeBuffer
                          && strokeBuffer->size() == image.size() && strokeBuffer->lowPlane()->size() == image.size();
    if (canPaint) {
        QRect r;
        for (const Dab *dab : std::as_const(dabs))
            r |= dabExtent(*dab) & image;
        r &= image;
        if (!r.isEmpty()) {
            const int mx = (r.left() + r.right()) / 2;
            const int my = (r.top() + r.bottom()) / 2;
            const QList<TileToPaint> quadrants = {
                {strokeBuffer, &dabs, QRect(QPoint(r.left(), r.top()), QPoint(mx - 1, my - 1))},
                {strokeBuffer, &dabs, QRect(QPoint(mx, r.top()), QPoint(r.right(), my - 1))},
                {strokeBuffer, &dabs, QRect(QPoint(r.left(), my), QPoint(mx - 1, r.bottom()))},
                {strokeBuffer, &dabs, QRect(QPoint(mx, my), QPoint(r.right(), r.bottom()))},
            };
            QtConcurrent::blockingMap(quadrants, Tsan::job(&quadrants, runTileToPaint));
            Tsan::joined(&quadrants);
            markDirty(r, true);
            interactiveThread.wake();
        }
    }
    qDeleteAll(dabs);
}

QColor Project::sampleColour(const float position[2], float radius, bool fromComposite)
{
    // A layer surface may be grown by a stroke commit on the command thread,
    // so it is read under the mutex; the levels change size only on this
    // thread.
    std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
    const ImageSurfaceBase *surface = nullptr;
    int k = 0;
    if (fromComposite) {
        k = levelIndex(currentStep());
        surface = levels.at(k);
    } else {
        locker.emplace(&projectMutex);
        surface = m_selectedLayer ? m_selectedLayer->editSurface() : nullptr;
    }
    if (!surface)
        return m_userColour;
    const float xa = std::max(0.0f, std::min(position[0] - radius, float(width - 1)));
    const float xb = std::max(0.0f, std::min(position[0] + radius, float(width - 1)));
    const float ya = std::max(0.0f, std::min(position[1] - radius, float(height - 1)));
    const float yb = std::max(0.0f, std::min(position[1] + radius, float(height - 1)));
    const float dx = (xb - xa) * 0.2f;
    const float dy = (yb - ya) * 0.2f;
    int n = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const int x = int(xa + float(j) * dx) >> k;
            const int y = int(ya + float(i) * dy) >> k;
            const unsigned int pixel = surface->pixelAt(x, y);
            if ((pixel >> 24) == 0)
                continue;
            ++n;
            red += int((pixel >> 16) & 0xff);
            green += int((pixel >> 8) & 0xff);
            blue += int(pixel & 0xff);
        }
    }
    if (n == 0)
        return QColor(0, 0, 0, 0);
    // n x 10.2 in integers, so that 25 samples give exactly 255.
    return QColor(red / n, green / n, blue / n, n * 102 / 10);
}
