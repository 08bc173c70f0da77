// The tile compositor: dirty marking, the view step, compositing passes in
// parallel blocks, the quality pass and the render threads. The lock rules
// are written beside the locks in Project.h.
#include "Project.h"

#include "AsyncSetPropertyFunctor.h"
#include "Filter.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "SharedWords.h"

#include <QMutexLocker>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

namespace {

void runCompProcess(CompProcess &job)
{
    Project *project = job.project;
    // A cancelled quality pass starts no further blocks.
    if (!job.interactive && project->hqCompCancel.load(std::memory_order_relaxed))
        return;
    project->compositeRect(job.destination, job.rect, job.filterChanged, job.interactive, false);
    project->storeCompositedRect(job.destination, job.rect);
}

// Aligns a rectangle to the step as a pass does: start rounded up, exclusive
// end rounded down.
QRect alignedTo(const QRect &r, int step)
{
    return alignToStep(StepRect(r, step), r);
}

QRect tileRect(int index, int columns)
{
    const int column = index % columns;
    const int row = index / columns;
    return QRect(column * 64, row * 64, 64, 64);
}

} // namespace

void Project::RenderThread::wake()
{
    QMutexLocker locker(&mutex);
    wakePending = true;
    condition.wakeOne();
}

void Project::RenderThread::stop()
{
    {
        QMutexLocker locker(&mutex);
        stopRequested = true;
        condition.wakeAll();
    }
    wait();
    Tsan::joined(this);
}

void Project::RenderThread::run()
{
    Tsan::ThreadExit exit(this);
    while (!stopRequested) {
        {
            QMutexLocker locker(&mutex);
            while (!wakePending && !stopRequested)
                Tsan::wait(condition, mutex);
            wakePending = false;
        }
        if (stopRequested)
            return;
        if (!interactive) {
            project->composite(false);
            continue;
        }
        while (!stopRequested && project->isActive()
               && (project->hasPaintableDabs() || project->hasPendingWork()))
            project->composite(true);
    }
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
    // Clipped to the tile grid, which is replaced under this lock together
    // with the image size.
    const QRect r = rect & QRect(0, 0, tileColumns * 64, tileRows * 64);
    if (r.isEmpty())
        return;
    const unsigned int mark = ++m_dirtyMark;
    for (int row = r.top() / 64; row <= r.bottom() / 64; ++row) {
        for (int column = r.left() / 64; column <= r.right() / 64; ++column) {
            const int index = row * tileColumns + column;
            TileState &state = tileStates[size_t(index)];
            state.dirty = dirty;
            state.dirtyMark = mark;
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
    // Called from the command thread too, where the image size may be
    // changing: markDirty clips to the grid under its lock.
    recompositeRect(QRect(0, 0, 1 << 30, 1 << 30));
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

int Project::currentStep()
{
    QMutexLocker locker(&dirtyMutex);
    return viewStep;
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
        if (activeFilter->passCount(false) > 1)
            markDirty(QRect(0, 0, width, height), true);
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
    const int requestAtStart = hqCompPending.load();
    if (!interactive)
        hqCompCancel = false;
    // A quality pass renders without previews; while one is on screen at
    // step 1 it must leave the interactive pass's flags and tiles alone.
    const bool previewAtStepOne = !interactive && currentStep() == 1 && isPreviewShown();
    bool changed = false;
    if (interactive) {
        // A change made while the preview is off stays pending until it is
        // switched on.
        if (!activeFilter || activeFilter->showPreview())
            changed = filterChanged.exchange(false);
        else
            changed = filterChanged.load();
    }
    emit compStarted();
    runLayerMoves();
    paintQueuedDabs();
    for (Layer *layer : std::as_const(layers))
        layer->prepareForComposite();

    QList<int> tiles;
    int step = 1;
    unsigned int passMark = 0;
    QRect view;
    {
        QMutexLocker dirtyLocker(&dirtyMutex);
        passMark = m_dirtyMark;
        view = viewRect;
        if (interactive) {
            tiles = dirtyTiles.values();
            dirtyTiles.clear();
            step = viewStep;
        } else {
            for (size_t i = 0; i < tileStates.size(); ++i) {
                if (tileStates[i].dirty || tileStates[i].step != 1)
                    tiles.append(int(i));
            }
        }
    }
    const QRect image(0, 0, width, height);
    // Until a canvas has set a view, the whole image counts as visible.
    const bool noView = !view.isValid();
    QRect total;
    QRect render;
    QList<int> rendered;
    for (int index : std::as_const(tiles)) {
        const QRect t = tileRect(index, tileColumns) & image;
        total |= t;
        if (!interactive || noView
            || (t.left() <= view.right() && t.right() + 1 >= view.left() && t.top() <= view.bottom()
                && t.bottom() + 1 >= view.top())) {
            rendered.append(index);
            render |= t;
        }
    }
    render &= image;
    total &= image;
    const bool buffersFit = compositeBuffer && compositeBuffer->size() == image.size();
    if (render.isEmpty() || !buffersFit) {
        if (!interactive && tiles.isEmpty()) {
            // Nothing stale: level 0 is already current.
            int expected = requestAtStart;
            hqCompPending.compare_exchange_strong(expected, 0);
        }
        return;
    }
    render = alignedTo(render, step);
    if (render.isEmpty())
        return;

    const bool changedThisPass = changed && interactive;
    if (activeFilter && changedThisPass)
        runFilterPrePass(StepRect(render, step));

    const bool filterAllowsThumbnail =
        !activeFilter || (!activeFilter->isAreaFilter() && !activeFilter->coversWholeImage());
    if (interactive && filterAllowsThumbnail && thumbnailDirty.exchange(false)) {
        const StepRect thumb(alignedTo(total, thumbnailFactor), thumbnailFactor);
        compositeRect(compositeBuffer, thumb, changedThisPass, interactive, true);
        thumbnailSurface->copyDownsampled(compositeBuffer, thumb);
        m_histogram->computeAll(thumbnailSurface);
        publishThumbnail();
        emit thumbChanged();
    }

    // A pass that computes a filter's preview inside its blocks uses blocks
    // 256 pixels of the level wide and 256 image rows high: a filter tile
    // reads around itself (a blur's reach, a drop's size, a stroke's length),
    // so its block must not be a long thin strip, while the destination
    // lines it touches stay near 1 MB whatever the step.
    // Other passes use blocks whose destination lines stay near 256 KB
    // whatever the step, so that they stay in a core's cache from one layer
    // to the next, and with blocks enough for every core. At step 1 a block
    // is 256 pixels square. A zoomed-out pass reads only every step-th row of
    // each layer, but every cache line of those rows: its blocks are 2048
    // samples wide (most images' whole width) and few rows high, so that each
    // layer row is one long run the hardware prefetcher can stream instead
    // of many short ones.
    // Both sides are multiples of the step, as the render rectangle's width is.
    int blockWidth = 256 * step;
    int blockHeight = std::max(1, 256 / step) * step;
    if (!(activeFilter && changedThisPass && activeFilter->passCount(false) == 1)) {
        const qint64 blockSpan = qint64(step == 1 ? 256 : 2048) * step;
        blockHeight = int(std::max<qint64>(1, (256 * 1024) / (blockSpan * 4))) * step;
        blockWidth = int(std::min<qint64>(blockSpan, render.width()));
    }
    QList<CompProcess> blocks;
    for (int by = render.top(); by <= render.bottom(); by += blockHeight) {
        for (int bx = render.left(); bx <= render.right(); bx += blockWidth) {
            const QRect block(QPoint(bx, by), QPoint(std::min(bx + blockWidth, render.right() + 1) - 1,
                                                     std::min(by + blockHeight, render.bottom() + 1) - 1));
            const QRect aligned = alignedTo(block, step);
            if (!aligned.isEmpty())
                blocks.append(CompProcess{this, compositeBuffer, StepRect(aligned, step), changedThisPass, interactive});
        }
    }
    if (interactive) {
        QtConcurrent::blockingMap(blocks, Tsan::job(&blocks, runCompProcess));
    } else {
        QFuture<void> future = QtConcurrent::map(blocks, Tsan::job(&blocks, runCompProcess));
        {
            QMutexLocker futureLocker(&hqFutureLock);
            hqCompFuture = future;
        }
        // Even when cancelled, the running blocks finish before the mutex
        // is released.
        future.waitForFinished();
    }
    Tsan::joined(&blocks);
    // What this pass took from the filter's parameters is not for the next.
    previewRegion = PreviewRegion{};
    const bool cancelled = !interactive && hqCompCancel.load();
    if (!interactive && !cancelled) {
        int expected = requestAtStart;
        hqCompPending.compare_exchange_strong(expected, 0);
    }

    if (!cancelled && !previewAtStepOne) {
        QMutexLocker dirtyLocker(&dirtyMutex);
        if (step == viewStep) {
            for (int index : std::as_const(rendered)) {
                TileState &state = tileStates[size_t(index)];
                // A tile marked again during the pass stays dirty.
                if (state.dirtyMark > passMark)
                    continue;
                state.step = step;
                state.dirty = false;
                if (!interactive)
                    dirtyTiles.remove(index);
            }
        }
    }
    // Emitted here rather than from the blocks so that receivers see the
    // signals from one thread.
    for (const CompProcess &block : std::as_const(blocks)) {
        const QRect r = block.rect.rect();
        emit redrawRequired(QRectF(r.left(), r.top(), r.width(), r.height()));
    }
    emit compCompleted();
}

void Project::scheduleHqComposite()
{
    ++hqCompPending;
    // The timer belongs to the GUI thread.
    if (QThread::currentThread() == hqCompTimer.thread())
        hqCompTimer.start();
    else
        // By name, so that the queued call is made and consumed wholly inside
        // Qt (a slot object would be built here and read on the GUI thread
        // through Qt's event queue, which ThreadSanitizer cannot see).
        QMetaObject::invokeMethod(&hqCompTimer, "start", Qt::QueuedConnection);
}

void Project::onHqCompTimerTimedOut()
{
    hqCompCancel = true;
    qualityThread.wake();
}

ImageSurfaceBase *Project::compositeSurface()
{
    QMutexLocker locker(&projectMutex);
    // Queued strokes belong in the result, whatever the timer says.
    commandThread.flush();
    if (!m_isActive || (currentStep() == 1 && isPreviewShown()))
        return compositeFlat();
    // Level 0 may still hold a preview that has since ended, or tiles a
    // pass has not reached yet: a quality pass brings it up to date first.
    if (hqCompPending.load() > 0 || isLevelZeroStale()) {
        hqCompTimer.stop();
        composite(false);
    }
    return levels.first();
}

bool Project::isLevelZeroStale()
{
    QMutexLocker locker(&dirtyMutex);
    return std::any_of(tileStates.cbegin(), tileStates.cend(),
                       [](const TileState &state) { return state.dirty || state.step != 1; });
}

ImageSurfaceBase *Project::compositeFlat()
{
    QMutexLocker locker(&projectMutex);
    const QSize size(width, height);
    if (!m_flatComposite || m_flatComposite->size() != size) {
        delete m_flatComposite;
        m_flatComposite = new ImageSurfaceBase(width, height);
    }
    if (m_flatComposite->size() != size)
        return m_flatComposite;
    ImageSurfaceBase *scratch = scratchSurface;
    std::unique_ptr<ImageSurfaceBase> temporary;
    if (!scratch || scratch->size() != size) {
        temporary = std::make_unique<ImageSurfaceBase>(width, height);
        scratch = temporary.get();
        if (scratch->size() != size) {
            m_flatComposite->clear();
            return m_flatComposite;
        }
    }
    for (Layer *layer : std::as_const(layers))
        layer->prepareForComposite();
    QList<QRect> strips;
    for (int y = 0; y < height; y += 256)
        strips.append(QRect(0, y, width, std::min(256, height - y)));
    ImageSurfaceBase *flat = m_flatComposite;
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, [this, flat, scratch](const QRect &strip) {
        const StepRect r(strip, 1);
        flat->clearRect(r);
        for (qsizetype i = layers.size() - 1; i >= 0; --i) {
            Layer *layer = layers.at(i);
            if (layer->isVisible() && layer->opacity() > 0.0f)
                layer->composite(flat, scratch, r);
        }
    }));
    Tsan::joined(&strips);
    return m_flatComposite;
}

QColor Project::compositeColourAt(const float position[2])
{
    const int k = levelIndex(currentStep());
    const ImageSurfaceBase *level = levels.at(k);
    const int x = int(position[0]) >> k;
    const int y = int(position[1]) >> k;
    // A pass may be storing the level: its pixel is read as one word, and
    // the pointer never waits for the pass. Levels do not wrap, so outside
    // them the default pixel touches no shared memory.
    if (!level->bounds().contains(x, y))
        return QColor::fromRgba(level->pixelAt(x, y));
    return QColor::fromRgba(loadSharedWord(level->constPixelPtr(x, y)));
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
    QList<AsyncSetPropertyFunctor *> moves;
    QMutexLocker locker(&projectMutex);
    {
        QMutexLocker moveLocker(&moveMutex);
        moves.swap(layerMoves);
    }
    // Applied without moveMutex: a move may mark tiles dirty.
    for (AsyncSetPropertyFunctor *functor : std::as_const(moves)) {
        functor->apply();
        delete functor;
    }
}
