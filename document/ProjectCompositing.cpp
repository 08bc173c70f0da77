// The project's compositing entry points. Passes here render the whole image
// at full resolution on the calling thread; the tile scheduler and render
// threads build on the same entry points.
#include "Project.h"

#include "AsyncSetPropertyFunctor.h"
#include "Dab.h"
#include "Filter.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"

#include <QMutexLocker>
#include <cstring>

void Project::RenderThread::wake()
{
    QMutexLocker locker(&mutex);
    wakePending = true;
    condition.wakeOne();
}

QColor Project::ProjectSurface::sampleColour(const float position[2], float radius, bool fromComposite)
{
    return project->sampleColour(position, radius, fromComposite);
}

void Project::ProjectSurface::submitDab(Dab *dab)
{
    project->queueDab(dab);
}

QRect Project::ProjectSurface::bounds()
{
    return QRect(0, 0, project->width, project->height);
}

void Project::markDirty(const QRect &rect, bool dirty)
{
    QMutexLocker locker(&dirtyMutex);
    const QRect r = rect & QRect(0, 0, width, height);
    if (r.isEmpty())
        return;
    for (int row = r.top() / 64; row <= r.bottom() / 64; ++row) {
        for (int column = r.left() / 64; column <= r.right() / 64; ++column) {
            const int index = row * tileColumns + column;
            tileStates[size_t(index)].dirty = dirty;
            if (dirty)
                dirtyTiles.insert(index);
            else
                dirtyTiles.remove(index);
        }
    }
}

void Project::recompositeRect(const QRect &rect)
{
    markDirty(rect, true);
    interactiveThread.wake();
}

void Project::recomposite()
{
    recompositeRect(QRect(0, 0, width, height));
}

void Project::filterParamChanged()
{
    filterChanged = true;
    thumbnailDirty = true;
    recomposite();
}

void Project::layerParamChanged()
{
    thumbnailDirty = true;
    recomposite();
}

int Project::levelIndex(int step) const
{
    int k = 0;
    while (step > 1) {
        step >>= 1;
        ++k;
    }
    return std::min(k, int(levels.size()) - 1);
}

void Project::setView(const QRect &visible, const QPointF &pan, float zoom)
{
    {
        QMutexLocker locker(&dirtyMutex);
        viewRect = visible;
        viewPan = pan;
        viewZoom = zoom;
        // Zooms whose inverse is not a positive int give step 1.
        const float inverse = zoom > 0.0f ? 1.0f / zoom : 0.0f;
        int k = (inverse >= 1.0f && inverse < 2147483520.0f) ? int(inverse) : 1;
        int n = 0;
        while (k > 1) {
            k >>= 1;
            ++n;
        }
        viewStep = 1 << std::min(n, int(levels.size()) - 1);
        for (size_t i = 0; i < tileStates.size(); ++i) {
            if (tileStates[i].dirty || tileStates[i].step != viewStep)
                dirtyTiles.insert(int(i));
        }
    }
    if (activeFilter) {
        filterChanged = true;
        interactiveThread.wake();
    } else {
        composite(true);
    }
}

void Project::composite(bool interactive)
{
    QMutexLocker locker(&projectMutex);
    if (!m_isActive) {
        if (!interactive)
            scheduleHqComposite();
        return;
    }
    emit compStarted();
    runLayerMoves();
    paintQueuedDabs();
    for (Layer *layer : std::as_const(layers))
        layer->prepareForComposite();

    // A pass never writes into a buffer that is not the image's size.
    if (!compositeBuffer || compositeBuffer->size() != QSize(width, height) || width <= 0 || height <= 0)
        return;
    const StepRect whole(0, 0, width - 1, height - 1, 1);
    compositeVisibleLayers(compositeBuffer, whole);

    for (int k = 0; k < levels.size(); ++k) {
        ImageSurfaceBase *level = levels.at(k);
        if (level->width() != (width >> k) || level->height() != (height >> k))
            continue;
        for (int y = 0; y < level->height(); ++y) {
            unsigned int *out = level->pixelPtr(0, y);
            const unsigned int *in = compositeBuffer->constPixelPtr(0, y << k);
            for (int x = 0; x < level->width(); ++x)
                out[x] = in[size_t(x) << k];
        }
    }

    if (thumbnailDirty && thumbnailSurface) {
        const int f = thumbnailFactor;
        const int tw = std::min(thumbnailSurface->width(), width / f);
        const int th = std::min(thumbnailSurface->height(), height / f);
        for (int y = 0; y < th; ++y) {
            unsigned int *out = thumbnailSurface->pixelPtr(0, y);
            const unsigned int *in = compositeBuffer->constPixelPtr(0, y * f);
            for (int x = 0; x < tw; ++x)
                out[x] = in[size_t(x) * size_t(f)];
        }
        m_histogram->computeAll(thumbnailSurface);
        publishThumbnail();
        thumbnailDirty = false;
        emit thumbChanged();
    }

    {
        QMutexLocker dirtyLocker(&dirtyMutex);
        dirtyTiles.clear();
        for (TileState &state : tileStates)
            state = TileState{viewStep, false};
    }
    if (!interactive)
        hqCompPending = false;
    emit redrawRequired(QRectF(0, 0, width, height));
    emit compCompleted();
}

void Project::scheduleHqComposite()
{
    {
        QMutexLocker locker(&projectMutex);
        hqCompPending = true;
    }
    // The timer belongs to the GUI thread.
    if (QThread::currentThread() == hqCompTimer.thread())
        hqCompTimer.start();
    else
        QMetaObject::invokeMethod(&hqCompTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void Project::onHqCompTimerTimedOut()
{
    hqCompFuture.cancel();
    composite(false);
}

ImageSurfaceBase *Project::compositeSurface()
{
    if (hqCompPending) {
        QMutexLocker locker(&projectMutex);
        if (hqCompPending) {
            hqCompTimer.stop();
            composite(false);
        }
    }
    return levels.first();
}

QColor Project::compositeColourAt(const float position[2])
{
    const int k = levelIndex(viewStep);
    const ImageSurfaceBase *level = levels.at(k);
    return QColor::fromRgba(level->pixelAt(int(position[0]) >> k, int(position[1]) >> k));
}

bool Project::hasPendingWork()
{
    {
        QMutexLocker locker(&dirtyMutex);
        if (!dirtyTiles.isEmpty())
            return true;
    }
    QMutexLocker locker(&moveMutex);
    return !layerMoves.isEmpty();
}

void Project::queueLayerMove(AsyncSetPropertyFunctor *functor)
{
    {
        QMutexLocker locker(&moveMutex);
        layerMoves.append(functor);
    }
    interactiveThread.wake();
}

void Project::runLayerMoves()
{
    QMutexLocker locker(&projectMutex);
    QMutexLocker moveLocker(&moveMutex);
    for (AsyncSetPropertyFunctor *functor : std::as_const(layerMoves)) {
        functor->apply();
        delete functor;
    }
    layerMoves.clear();
}

void Project::queueDab(Dab *dab)
{
    {
        QMutexLocker locker(&dirtyMutex);
        pendingDabs.append(dab);
    }
    interactiveThread.wake();
}

void Project::paintQueuedDabs()
{
    QList<Dab *> dabs;
    {
        QMutexLocker locker(&dirtyMutex);
        dabs.swap(pendingDabs);
    }
    if (dabs.isEmpty())
        return;
    QMutexLocker locker(&projectMutex);
    const QRect image(0, 0, width, height);
    QRect touched;
    const bool canPaint = strokeBuffer && strokeBuffer->size() == image.size();
    for (Dab *dab : std::as_const(dabs)) {
        const QRect r = dab->bounds & image;
        if (canPaint && !r.isEmpty()) {
            strokeBuffer->renderDab(*dab, StepRect(r, 1), strokeBuffer->lowPlane());
            touched |= r;
        }
        delete dab;
    }
    if (!touched.isEmpty())
        markDirty(touched, true);
}

QColor Project::sampleColour(const float position[2], float, bool)
{
    return compositeColourAt(position);
}
