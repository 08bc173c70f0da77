/*
 * Builds an image project from a bare size, a QImage or a decoded FreeImage bitmap, and afterwards
 * keeps its layers, selection, canvas buffers and thumbnail consistent with each other. The
 * constructors share initialise(), which makes the size-dependent surfaces and starts three worker
 * threads; layers are then added through insertLayer(). Changes to layers, tool, filter or size
 * are made under projectMutex and, where the picture is affected, are followed by recomposite().
 * Nested calls take that mutex again on the same thread, so it has to be recursive. The
 * full-canvas work buffers exist only for an active project, while the levels, the selection and
 * the thumbnail stay for an inactive one.
 */
#include "Project.h"

#include "AppServices.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "AsyncSetPropertyFunctor.h"
#include "Dab.h"
#include "Filter.h"
#include "ImageImport.h"
#include "ImageImportHeaders.h"
#include "ImageMetadata.h"
#include "Paint16Surface.h"
#include "ProjectPreview.h"
#include "ProjectTool.h"
#include "Selection.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

Project::Project(int w, int h, QObject *parent)
    : Project(w, h, CanvasBuffers::Now, parent)
{
}

// With a value other than CanvasBuffers::Now the project starts without levels, tile grid,
// selection and thumbnail, and makeCanvasBuffers() has to supply them later. The threads are
// started either way.
Project::Project(int w, int h, CanvasBuffers buffers, QObject *parent)
    : QObject(parent), undoStack(this), paintSurface(this), interactiveThread(this, true),
      qualityThread(this, false), commandThread(this), layerModel(this)
{
    // A negative size becomes 0, so the buffer arithmetic never sees a negative extent.
    width = qMax(0, w);
    height = qMax(0, h);
    initialise(buffers);
    if (buffers == CanvasBuffers::Now)
        composite(true);
}

// Finishes a project constructed without its canvas buffers, then does the composite that the
// constructor left out.
void Project::makeCanvasBuffers()
{
    {
        QMutexLocker locker(&projectMutex);
        // allocateSurfaces() creates the selection and nothing before it does, so a selection that
        // exists means the buffers were already made and a second call changes nothing.
        if (selection)
            return;
        allocateSurfaces();
    }
    // The layers added meanwhile marked nothing: there was no tile grid.
    recomposite();
    composite(true);
}

Project::Project(const QImage &image, QObject *parent)
    : QObject(parent), undoStack(this), paintSurface(this), interactiveThread(this, true),
      qualityThread(this, false), commandThread(this), layerModel(this)
{
    width = image.width();
    height = image.height();
    initialise();
    auto *layer = new BitmapLayer(this, image);
    // A surface of another size than the picture counts as a failed allocation. The project is
    // then marked invalid but keeps its threads and buffers, so its destructor runs as for any
    // other.
    if (layer->surface()->size() != QSize(width, height)) {
        delete layer;
        m_valid = false;
    } else {
        layer->setName(QStringLiteral("Background"));
        insertLayer(layer, nullptr);
    }
    composite(true);
}

Project::Project(FIBITMAP *bitmap, QObject *parent)
    : Project(bitmap, ImportLayout(), parent)
{
}

// Takes ownership of the bitmap on every path: it is either handed to a CameraRawLayer or unloaded
// at the end. A null bitmap or an empty size gives an invalid project rather than a null one, so
// callers have to ask isValid().
Project::Project(FIBITMAP *bitmap, const ImportLayout &layout, QObject *parent)
    : QObject(parent), undoStack(this), paintSurface(this), interactiveThread(this, true),
      qualityThread(this, false), commandThread(this), layerModel(this)
{
    const QSize upright = bitmap ? importedSize(bitmap, layout) : QSize();
    const unsigned int w = unsigned(qMax(0, upright.width()));
    const unsigned int h = unsigned(qMax(0, upright.height()));
    const bool sizeFits = w > 0 && h > 0 && w <= 0x7fffffffu && h <= 0x7fffffffu;
    if (sizeFits) {
        width = int(w);
        height = int(h);
        // Converts dots per metre to whole dots per inch. A file stating 11811 per metre gives
        // 299.9994, which rounds to 300; plain truncation would give 299.
        const double perInch = std::round(FreeImage_GetDotsPerMeterX(bitmap) * 0.025400000025908);
        // A file that states no resolution, or an absurd one, keeps the default.
        if (perInch >= 1.0 && perInch <= 1000000.0)
            dpi = int(perInch);
        metadata = new ImageMetadata(bitmap);
    }
    initialise();

    if (!sizeFits) {
        m_valid = false;
    } else if (FreeImage_GetImageType(bitmap) == FIT_RGB16) {
        // A decoded camera raw image: the layer takes the bitmap over and
        // develops it on demand.
        auto *layer = new CameraRawLayer(this, bitmap);
        // The layer holds the bitmap now; clearing the pointer keeps the unload at the end from
        // freeing it under the layer.
        bitmap = nullptr;
        if (layer->rawSize() != QSize(width, height)) {
            delete layer;
            m_valid = false;
        } else {
            layer->setName(QStringLiteral("Camera Raw"));
            insertLayer(layer, nullptr);
        }
    } else if (unsigned int *taken = takeImportedPixels(bitmap, layout)) {
        // Pixels copied out of the decoder as they stand become the layer's.
        auto *layer = new BitmapLayer(this, ImageSurfaceBase::takeOver(taken, width, height));
        Layer::markChanged(layer->surface());
        layer->setName(QStringLiteral("Background"));
        insertLayer(layer, nullptr);
    } else {
        // The layer's own buffer is the only one the pixels are written to.
        FIBITMAP *pixels = bitmap;
        // A bitmap that can be written out as it stands is used directly; any other goes through a
        // 32-bit copy, which is null when the conversion fails.
        if (!importWritable(bitmap))
            pixels = FreeImage_ConvertTo32Bits(bitmap);
        // Into the memory made ready while the picture was decoded, where
        // there is some.
        unsigned int *room = takeImportRoom(layout, width, height);
        // Without prepared memory the layer allocates its own buffer, which the size check below
        // then tests.
        auto *layer = room ? new BitmapLayer(this, ImageSurfaceBase::takeOver(room, width, height))
                           : new BitmapLayer(this, width, height);
        ImageSurfaceBase *surface = layer->surface();
        if (!pixels || surface->size() != QSize(width, height)) {
            delete layer;
            m_valid = false;
        } else {
            // The stride is counted in pixels, not bytes, and measured between the first two rows.
            // A picture one row high has no second row to measure, so its width is used.
            const qsizetype stride = height > 1 ? surface->pixelPtr(0, 1) - surface->pixelPtr(0, 0) : width;
            if (writeImportedPixels(pixels, layout, reinterpret_cast<quint32 *>(surface->pixelPtr(0, 0)), stride)) {
                Layer::markChanged(surface);
                layer->setName(QStringLiteral("Background"));
                insertLayer(layer, nullptr);
            } else {
                delete layer;
                m_valid = false;
            }
        }
        // Only a converted copy is released here. When no conversion was needed both pointers name
        // the same bitmap, and the unload below would free it a second time.
        if (pixels && pixels != bitmap)
            FreeImage_Unload(pixels);
    }
    if (bitmap)
        FreeImage_Unload(bitmap);
    composite(true);
}

// Returns a project without a parent that the caller has to delete, or null when decoding fails or
// the pixels do not fit. The constructor disposes of the bitmap, so it must not be unloaded here,
// not even for an invalid project.
Project *Project::fromImageFile(const QString &path, QString *error, const QString &decoder)
{
    ImportLayout layout;
    FIBITMAP *bitmap = decodeImageFile(path, &layout, error, decoder);
    if (!bitmap)
        return nullptr;
    auto *project = new Project(bitmap, layout, nullptr);
    if (!project->isValid()) {
        delete project;
        return nullptr;
    }
    return project;
}

Project::~Project()
{
    // The threads work on the buffers and layers deleted below, so they have to end before
    // anything is freed.
    stopThreads();
    hqCompTimer.stop();
    freeWorkBuffers();
    delete m_flatComposite;
    delete selection;
    delete m_preview;
    delete thumbnailSurface;
    delete m_histogram;
    delete m_currentLayerHistogram;
    delete metadata;
    qDeleteAll(levels);
    qDeleteAll(layers);
    qDeleteAll(pendingDabs);
    qDeleteAll(layerMoves);
}

// Common part of the constructors. It reads width and height, so these must be set before the
// call.
void Project::initialise(CanvasBuffers buffers)
{
    m_userColour = QColor(255, 255, 255);
    m_colourBlend = 1.0f;
    m_histogram = new Histogram;
    m_currentLayerHistogram = new Histogram;
    m_preview = new ProjectPreview(this);
    connect(this, &Project::thumbChanged, m_preview, &ImageProvider::imageChanged);
    m_previewLayerMasks = false;
    connect(&undoStack, &UndoStack::cleanStateChanged, this, &Project::undoCleanStateChanged);
    if (buffers == CanvasBuffers::Now)
        allocateSurfaces();
    viewStep = 1;
    viewZoom = 0.0f;
    hqCompTimer.setInterval(1000);
    hqCompTimer.setSingleShot(true);
    connect(&hqCompTimer, &QTimer::timeout, this, &Project::onHqCompTimerTimedOut);
    scheduleHqComposite();
    // Started last, so the threads find the preview, the histograms and any buffers made above
    // already in place.
    interactiveThread.start(QThread::InheritPriority);
    qualityThread.start(QThread::LowPriority);
    commandThread.start(QThread::LowPriority);
}

void Project::stopThreads()
{
    interactiveThread.stop();
    qualityThread.stop();
    commandThread.stop();
}

// Tells whether each work buffer exists at the full canvas size. A surface of another size counts
// as a failed allocation, which is why the sizes are compared and not just the pointers.
bool Project::workBuffersFit() const
{
    const QSize size(width, height);
    return compositeBuffer && scratchSurface && filterSurface && strokeBuffer && previewScratchSurface
        && compositeBuffer->size() == size && scratchSurface->size() == size && filterSurface->size() == size
        && strokeBuffer->size() == size && strokeBuffer->lowPlane()->size() == size
        && previewScratchSurface->size() == size;
}

// All or nothing: either every work buffer gets the canvas size, or all are replaced by empty
// placeholders and the result is false. Earlier buffers are freed first, so a resize does not hold
// two sets at once.
bool Project::allocateWorkBuffers()
{
    freeWorkBuffers();
    scratchSurface = new ImageSurfaceBase(width, height);
    compositeBuffer = new ImageSurfaceBase(width, height);
    strokeBuffer = new Paint16Surface(width, height);
    previewScratchSurface = new ImageSurfaceBase(width, height);
    // This surface is a view of the stroke buffer's pixels. Made at full size over a stroke buffer
    // that came out smaller, it would reach past the end of that memory.
    if (strokeBuffer->size() == QSize(width, height))
        filterSurface = new ImageSurfaceBase(strokeBuffer->pixels(), width, height);
    else
        filterSurface = new ImageSurfaceBase(0, 0);
    if (workBuffersFit())
        return true;
    // Whatever was taken goes back; the placeholders let every user clip to
    // nothing instead of testing for null.
    freeWorkBuffers();
    scratchSurface = new ImageSurfaceBase(0, 0);
    compositeBuffer = new ImageSurfaceBase(0, 0);
    strokeBuffer = new Paint16Surface(0, 0);
    filterSurface = new ImageSurfaceBase(0, 0);
    previewScratchSurface = new ImageSurfaceBase(0, 0);
    return false;
}

void Project::freeWorkBuffers()
{
    // The filter surface views the stroke buffer's pixels, so it goes first.
    delete filterSurface;
    filterSurface = nullptr;
    delete strokeBuffer;
    strokeBuffer = nullptr;
    delete scratchSurface;
    scratchSurface = nullptr;
    delete compositeBuffer;
    compositeBuffer = nullptr;
    delete previewScratchSurface;
    previewScratchSurface = nullptr;
}

// Without an AppServices instance the message is dropped. Callers must have released projectMutex,
// since the message may wait for the user.
void Project::reportOutOfMemory()
{
    if (AppServices *services = AppServices::instance())
        services->showMessage(tr("Out Of Memory"), tr("Error: Out of memory"));
}

// Rebuilds what depends on the canvas size, both at the start and after a resize. Once the threads
// run, the caller has to hold projectMutex, because the old levels are deleted here.
void Project::allocateSurfaces()
{
    {
        // markDirty runs without the project mutex.
        QMutexLocker locker(&dirtyMutex);
        // Rounds up so that a partly covered tile counts: 130 pixels give (130 + 63) / 64 = 3
        // columns, the last only 2 pixels wide.
        tileColumns = (width + 63) / 64;
        tileRows = (height + 63) / 64;
        tileStates.assign(size_t(tileColumns) * size_t(tileRows), TileState());
        dirtyTiles.clear();
    }
    // An inactive project does without work buffers. If an active one cannot get them it turns
    // inactive, and the flag leaves the report to applyResize(), because the mutex may be held
    // here.
    if (m_isActive && !allocateWorkBuffers()) {
        m_isActive = false;
        m_outOfMemory = true;
    }
    // The selection outlives a resize, keeping its connection; applyResize() adapts it to the new
    // size itself.
    if (!selection) {
        selection = new Selection;
        selection->resize(QRect(0, 0, width, height));
        connect(selection, &Selection::isClearChanged, this, &Project::hasSelectionChanged);
    }
    qDeleteAll(levels);
    levels.clear();
    int w = width;
    int h = height;
    // Each level halves the one before, and the full size is added even for a tiny canvas. A 1000
    // x 600 canvas gets 1000 x 600, 500 x 300, 250 x 150, 125 x 75 and 62 x 37; the next, 31 x 18,
    // ends the loop.
    for (;;) {
        levels.append(new ImageSurfaceBase(w, h));
        w /= 2;
        h /= 2;
        if (w <= 32 || h <= 32)
            break;
    }
    createThumbnailSurface();
}

// Finds the whole number by which both sides are divided for a thumbnail of roughly 200 x 120. For
// 1920 x 1080 the fitted height is 112, the scale 112 / 1080 and its inverse 9.64, cut to 9,
// giving 213 x 120. Cutting the fraction off lets the thumbnail exceed the box a little. The
// result is at least 1, so small images are not enlarged and callers can divide by it.
int Project::thumbnailFactorFor(int width, int height)
{
    // A sliver or an empty image gives a scale that is not a positive finite
    // number; such images fall back to their shorter side.
    float scale = 0.0f;
    if (width > 0 && height > 0) {
        const float aspect = float(width) / float(height);
        // The cap is the largest float below 2^31; converting anything bigger to int would be
        // undefined.
        const float fit = std::min(200.0f / aspect, 2147483520.0f);
        const int fitHeight = int(fit);
        if (fitHeight <= 119)
            scale = float(fitHeight) / float(height);
        else
            scale = float(int(std::min(aspect * 120.0f, 2147483520.0f))) / float(width);
    }
    // A 100000 x 1 image has a fitted height of 0 and so a scale of 0, which has no usable
    // inverse; it falls through to its shorter side, 1.
    if (std::isfinite(scale) && scale > 0.0f) {
        const float inverse = 1.0f / scale;
        return inverse >= 2147483520.0f ? std::max(1, std::min(width, height)) : std::max(1, int(inverse));
    }
    return std::max(1, std::min(width, height));
}

// Adds up the pixel memory of the selection, the levels and the thumbnail, without allocating
// anything. Layers and work buffers are not included. A 100 x 100 image gives 40000 for the
// selection, 40000 + 10000 for two levels and 80000 for the thumbnail, 170000 in all. The level
// loop must stay in step with allocateSurfaces().
qint64 Project::openingBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    qint64 bytes = qint64(width) * height * 4; // the selection
    // The levels, as allocateSurfaces() makes them.
    for (qint64 w = width, h = height;;) {
        bytes += w * h * 4;
        w /= 2;
        h /= 2;
        if (w <= 32 || h <= 32)
            break;
    }
    const int factor = thumbnailFactorFor(width, height);
    // The thumbnail counts twice: once as the surface and once as the image copied from it by
    // publishThumbnail().
    return bytes + qint64(width / factor) * (height / factor) * 4 * 2;
}

void Project::createThumbnailSurface()
{
    thumbnailFactor = thumbnailFactorFor(width, height);
    delete thumbnailSurface;
    thumbnailSurface = new ImageSurfaceBase(width / thumbnailFactor, height / thumbnailFactor);
    publishThumbnail();
}

// Copies the thumbnail surface into an image of its own, so thumbnailImage() can be called without
// projectMutex. The copy is made before thumbnailLock is taken, which then covers only the
// exchange. A missing or empty surface publishes a null image.
void Project::publishThumbnail()
{
    QImage snapshot;
    if (thumbnailSurface && !thumbnailSurface->isEmpty()) {
        snapshot = QImage(thumbnailSurface->width(), thumbnailSurface->height(), QImage::Format_ARGB32);
        // Rows of 32-bit pixels follow one another without padding in both,
        // so a sliver's million rows are one copy.
        if (!snapshot.isNull())
            std::memcpy(snapshot.bits(), thumbnailSurface->constPixels(), size_t(snapshot.sizeInBytes()));
    }
    QMutexLocker locker(&thumbnailLock);
    m_thumbnailImage = snapshot;
}

QImage Project::thumbnailImage() const
{
    QMutexLocker locker(&thumbnailLock);
    return m_thumbnailImage;
}

void Project::setFilename(const QString &filename)
{
    if (filename == m_filename)
        return;
    m_filename = filename;
    emit filenameChanged();
}

QString Project::name() const
{
    QString result = m_filename.isEmpty() ? tr("Untitled") : QFileInfo(m_filename).fileName();
    if (!const_cast<Project *>(this)->isClean())
        result += QLatin1Char('*');
    return result;
}

void Project::setIsActive(bool active)
{
    if (active == m_isActive)
        return;
    // Work that reads the work buffers stops before they go.
    if (!active)
        stopBackgroundWork();
    bool failed = false;
    {
        QMutexLocker locker(&projectMutex);
        if (active) {
            // On failure the empty placeholders stay in place and the project remains inactive, so
            // no isActiveChanged() follows.
            failed = !allocateWorkBuffers();
            m_isActive = !failed;
        } else {
            // A stroke still queued is committed while its buffer exists.
            commandThread.flush();
            freeWorkBuffers();
            m_isActive = false;
        }
    }
    // Never a modal dialog while the mutex is held: the render threads would
    // stall behind it.
    if (failed) {
        reportOutOfMemory();
        return;
    }
    emit isActiveChanged();
}

void Project::setUserColour(const QColor &colour)
{
    if (colour == m_userColour)
        return;
    m_userColour = colour;
    emit userColourChanged();
}

void Project::setColourBlend(float blend)
{
    if (blend == m_colourBlend)
        return;
    m_colourBlend = blend;
    emit colourBlendChanged();
}

// Also false before makeCanvasBuffers() has run, when there is no selection object yet.
bool Project::hasSelection() const
{
    return selection && !selection->isClear();
}

void Project::setPreviewLayerMasks(bool on)
{
    if (on == m_previewLayerMasks)
        return;
    m_previewLayerMasks = on;
    emit previewLayerMasksChanged();
    recomposite();
}

ImageProvider *Project::preview() const
{
    return m_preview;
}

void Project::setCloneSourceLayer(Layer *layer)
{
    // Only a reference: removeLayer() resets it when this layer leaves the project.
    m_cloneSourceLayer = layer;
}

// Tells whether a file without layers would lose nothing: one visible, unmasked, fully opaque
// paint layer in normal mode, with its pixels inside the canvas.
bool Project::flatFileHoldsAll() const
{
    QMutexLocker locker(&projectMutex);
    if (layers.size() != 1)
        return false;
    Layer *layer = layers.first();
    if (layer->layerType() != Layer::LayerType_Paint || !layer->isVisible() || layer->hasMask()
        || layer->opacity() != 1.0f || layer->blendMode() != Layer::BlendMode_Normal)
        return false;
    // Pixels moved off the canvas would be cropped away by the export.
    ImageSurfaceBase *surface = layer->bitmapSurface();
    return surface && QRect(0, 0, width, height).contains(surface->bounds());
}

void Project::setSaved(const QString &path, const SaveSettings &settings, bool afterOpen)
{
    // An export that drops something, such as a second layer, is not a save: the project keeps its
    // name, its settings and its unsaved state. A file just opened is exempt.
    if (!afterOpen && !settings.isNativeFormat() && !flatFileHoldsAll())
        return;
    setFilename(path);
    saveSettings = settings;
    QMutexLocker locker(&projectMutex);
    undoStack.setClean();
}

void Project::setTool(Tool *tool)
{
    QMutexLocker locker(&projectMutex);
    if (tool == currentTool)
        return;
    // The old tool is deactivated while it is still the current one, and the new one activated
    // only once it is. A tool that is no ProjectTool, or null, skips its step.
    if (ProjectTool *old = ProjectTool::of(currentTool))
        old->deactivate(this);
    currentTool = tool;
    undoStack.breakMerge();
    if (ProjectTool *next = ProjectTool::of(tool))
        next->activate(this);
}

// Tool and filter take turns with the stroke buffer: setting a filter deactivates the current
// tool, and setting null activates it again.
void Project::setActiveFilter(Filter *filter)
{
    {
        QMutexLocker locker(&projectMutex);
        if (filter == activeFilter)
            return;
        // A replaced filter may live on, and its signals must no longer cause redraws here.
        if (activeFilter)
            disconnect(activeFilter, nullptr, this, nullptr);
        if (filter) {
            if (ProjectTool *tool = ProjectTool::of(currentTool))
                tool->deactivate(this);
            // Deactivating may have submitted the last stroke; it is
            // committed before the filter takes over the stroke buffer.
            commandThread.flush();
            activeFilter = filter;
            connect(filter, &Filter::showPreviewChanged, this, &Project::recomposite);
            connect(filter, &Filter::parameterChanged, this, &Project::filterParamChanged);
            filterChanged = true;
            // The area is taken from the selection at the moment the filter is set.
            filterRect = selection->bounds();
        } else {
            if (ProjectTool *tool = ProjectTool::of(currentTool))
                tool->activate(this);
            activeFilter = nullptr;
        }
        // What was prepared for the previous filter's preview does not apply to the new one.
        previewPassTables.reset();
        previewRegion = PreviewRegion{};
        if (strokeBuffer)
            strokeBuffer->clear();
    }
    emit hasActiveFilterChanged();
    thumbnailDirty = true;
    recomposite();
}

// Adds the layer and selects it. Null, or a layer already in the project, is ignored, which also
// keeps its signals from being connected twice.
void Project::insertLayer(Layer *layer, Layer *above)
{
    if (!layer)
        return;
    {
        QMutexLocker locker(&projectMutex);
        if (layers.contains(layer))
            return;
        layerModel.insertLayer(layer, above);
        setSelectedLayer(layer);
    }
    connect(layer, &Layer::layerParamChanged, this, &Project::layerParamChanged);
    connect(layer, &Layer::blendModeChanged, this, &Project::recomposite);
    connect(layer, &Layer::isVisibleChanged, this, &Project::recomposite);
    recomposite();
}

// Takes the layer out without deleting it. A layer that is not in the project is ignored.
void Project::removeLayer(Layer *layer)
{
    {
        QMutexLocker locker(&projectMutex);
        const int index = int(layers.indexOf(layer));
        if (index < 0)
            return;
        layerModel.removeLayer(layer);
        // After the removal the same index names the layer that was below, so that one is
        // selected. If the removed layer was the bottom one, getLayer() finds nothing and the
        // selection becomes null.
        if (layer == m_selectedLayer)
            selectLayerAt(index);
        if (layer == m_cloneSourceLayer)
            m_cloneSourceLayer = nullptr;
    }
    disconnect(layer, &Layer::layerParamChanged, this, &Project::layerParamChanged);
    disconnect(layer, &Layer::blendModeChanged, this, &Project::recomposite);
    disconnect(layer, &Layer::isVisibleChanged, this, &Project::recomposite);
    recomposite();
}

void Project::moveLayer(int from, int to)
{
    {
        QMutexLocker locker(&projectMutex);
        if (from < 0 || from >= layers.size())
            return;
        Layer *moving = layers.at(from);
        // The target is the layer at `to` before the removal; none (or the
        // layer itself) means the bottom.
        Layer *target = (to >= 0 && to < layers.size()) ? layers.at(to) : moving;
        // Goes through the model directly instead of removeLayer() and insertLayer(), so the
        // selected layer, the clone source and the signal connections survive the move.
        layerModel.removeLayer(moving);
        layerModel.insertLayer(moving, target);
    }
    recomposite();
}

// Makes this the only selected layer; null leaves none selected.
void Project::setSelectedLayer(Layer *layer)
{
    QMutexLocker locker(&projectMutex);
    if (layer == m_selectedLayer)
        return;
    for (Layer *selected : std::as_const(m_selectedLayers))
        selected->setIsSelected(false);
    m_selectedLayers.clear();
    m_selectedLayer = layer;
    if (layer) {
        m_selectedLayers.append(layer);
        layer->setIsSelected(true);
        if (layer->layerType() == Layer::LayerType_Adjustment || layer->layerType() == Layer::LayerType_CameraRaw) {
            thumbnailDirty = true;
            recomposite();
        }
    }
    emit selectedLayerChanged();
}

void Project::selectLayerAt(int index)
{
    setSelectedLayer(getLayer(index));
}

Layer *Project::getLayer(int index) const
{
    QMutexLocker locker(&projectMutex);
    return (index >= 0 && index < layers.size()) ? layers.at(index) : nullptr;
}

int Project::getLayerIndex(Layer *layer) const
{
    QMutexLocker locker(&projectMutex);
    return int(layers.indexOf(layer));
}

// Shared by canvas and image resizing. The new size is stored first because allocateSurfaces()
// reads it, and the layers follow under the same lock so no one sees old layers on a new canvas.
// An image resize also drops the selection.
void Project::applyResize(const QRect &oldRect, const QRect &rect, bool imageResize, bool clip)
{
    {
        QMutexLocker locker(&projectMutex);
        width = rect.width();
        height = rect.height();
        allocateSurfaces();
        selection->resize(rect);
        if (imageResize)
            selection->clear();
        for (Layer *layer : std::as_const(layers)) {
            if (imageResize)
                layer->resizeImage(oldRect, rect);
            else
                layer->resizeCanvas(rect, clip);
        }
        if (!imageResize)
            thumbnailDirty = true;
        recomposite();
        emit sizeChanged();
    }
    if (m_outOfMemory) {
        m_outOfMemory = false;
        // A command may still hold the mutex further out; the report waits
        // for the event loop, when nothing does.
        QMetaObject::invokeMethod(this, [this] {
            emit isActiveChanged();
            reportOutOfMemory();
        }, Qt::QueuedConnection);
    }
}

void Project::resizeCanvas(const QRect &rect, bool clip)
{
    QMutexLocker locker(&projectMutex);
    const QRect oldRect(0, 0, width, height);
    // The whole rectangle is compared, so one of the same size with a shifted origin still counts
    // as a change. Empty sizes are refused.
    if (rect == oldRect || rect.width() <= 0 || rect.height() <= 0)
        return;
    applyResize(oldRect, rect, false, clip);
}

void Project::resizeImage(const QRect &rect)
{
    QMutexLocker locker(&projectMutex);
    const QRect oldRect(0, 0, width, height);
    if (rect == oldRect || rect.width() <= 0 || rect.height() <= 0)
        return;
    // The lock taken above is held throughout, so the old rectangle still describes the layers
    // when they are scaled from it.
    applyResize(oldRect, rect, true, false);
}

// Clears the area in the destination and paints the visible layers over it.
void Project::compositeVisibleLayers(ImageSurfaceBase *destination, const StepRect &r)
{
    QMutexLocker locker(&projectMutex);
    destination->clearRect(r);
    // An inactive project has no full-size scratch; layers that render into
    // one (adjustments, camera raw) would otherwise show nothing.
    ImageSurfaceBase *scratch = scratchSurface;
    std::unique_ptr<ImageSurfaceBase> temporary;
    // The empty placeholders left by a failed allocation do not contain the area either, so they
    // too are replaced by a temporary surface covering just this rectangle.
    if (!scratch || !scratch->bounds().contains(r.rect())) {
        temporary = std::make_unique<ImageSurfaceBase>(r.rect());
        scratch = temporary.get();
    }
    // Index 0 is the top layer, so painting runs from the last index down to it.
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        Layer *layer = layers.at(i);
        if (layer->isVisible() && layer->opacity() > 0.0f) {
            layer->prepareForComposite();
            layer->composite(destination, scratch, r);
        }
    }
}
