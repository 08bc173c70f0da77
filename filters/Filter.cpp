/*
 * Carries the machinery filters share: the record of one tile job, change tracking while the
 * preview is hidden, parameter exchange through Qt's property system, and neutral defaults for the
 * virtual operations. setTarget lets a subclass prepare for a surface through initForTarget,
 * beginPass builds the tables of a pass under the filter's mutex, and runFilterProcess sends a job
 * through runTile to the subclass's processTile. Area kernels read their source through
 * pixelAtEdgeClamped, which decides what lies beyond a surface's edge.
 */
#include "Filter.h"

#include "Project.h"

#include <QMetaProperty>

FilterPassTables::~FilterPassTables() = default;

FilterProcess::FilterProcess(Project *project_, Filter *filter_, const ImageSurfaceBase *runSource_,
                             const ImageSurfaceBase *passSource_, ImageSurfaceBase *passDestination_,
                             const StepRect &tile_, bool finalRender_, int pass_, const QRect &whole)
    : project(project_), filter(filter_), runSource(runSource_), passSource(passSource_),
      passDestination(passDestination_), tile(tile_), finalRender(finalRender_ ? 1 : 0), pass(pass_)
{
    // With neither a project nor a source this stays a null rectangle, whose right and bottom are
    // -1, so kernels that add 1 get a size of 0.
    QRect image;
    if (project)
        image = QRect(0, 0, project->width, project->height);
    else if (passSource)
        image = passSource->bounds();
    imageBounds[0] = image.left();
    imageBounds[1] = image.top();
    imageBounds[2] = image.right();
    imageBounds[3] = image.bottom();
    // The weight is the tile's share of the whole area: a 64 x 64 tile of a 256 x 256 region gets
    // 0.0625. Multiplying as doubles avoids int overflow on large images, and an empty area leaves
    // the weight at 0.
    const double wholeArea = whole.isEmpty() ? 0.0 : double(whole.width()) * whole.height();
    const QRect t = tile.rect();
    if (wholeArea > 0.0 && !t.isEmpty())
        weight = float(double(t.width()) * t.height() / wholeArea);
}

bool FilterProcess::stopRequested() const
{
    return filter->isAborted() || (finalRender && filter->isCancelled());
}

void runFilterProcess(FilterProcess &job)
{
    job.filter->runTile(job.passDestination, job.passSource, &job);
}

Filter::Filter(const QString &displayName)
    : m_name(displayName)
{
    // The filter listens to its own signal, so a subclass setter that emits parameterChanged() is
    // tracked without further code.
    connect(this, &Filter::parameterChanged, this, &Filter::onParamChanged);
}

Filter::~Filter() = default;

void Filter::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void Filter::setShowPreview(bool on)
{
    if (on == m_showPreview)
        return;
    m_showPreview = on;
    // Changes made while hidden are announced once, however many there were. The preview flag must
    // already be on at this point, or onParamChanged would mark the change as pending again.
    if (on && m_paramsChangedWhileHidden) {
        m_paramsChangedWhileHidden = false;
        emit parameterChanged();
    }
    emit showPreviewChanged();
}

void Filter::setShowSelectionMask(bool on)
{
    if (on == m_showSelectionMask)
        return;
    m_showSelectionMask = on;
    emit showSelectionMaskChanged();
}

void Filter::onParamChanged()
{
    if (!m_showPreview)
        m_paramsChangedWhileHidden = true;
}

// Defaults for a filter with a single pass and no interaction. A filter that keeps the default
// setupPass has null tables in its jobs.
int Filter::passCount(bool) { return 1; }
QString Filter::controls() { return QString(); }
QString Filter::canvasControls() { return QString(); }
int Filter::cursorIndex() { return 1; }
bool Filter::isSelectionFilter() { return false; }
bool Filter::coversWholeImage() { return false; }
bool Filter::isAreaFilter() { return false; }
bool Filter::supportsMonochrome() { return true; }
void Filter::paintOverlay(QPainter *, ImageCanvas *) {}
bool Filter::keyPress(ImageCanvas *, Project *, QKeyEvent *) { return false; }
bool Filter::keyRelease(ImageCanvas *, Project *, QKeyEvent *) { return false; }
void Filter::mousePress(ImageCanvas *, Project *, const float[2], float) {}
void Filter::mouseMove(ImageCanvas *, Project *, const float[2], float) {}
void Filter::initForTarget(Project *, ImageSurfaceBase *) {}
FilterPassTablesPtr Filter::setupPass(int) { return nullptr; }
int Filter::tileMode(int) { return 0; }

bool Filter::isParameter(const char *propertyName)
{
    // Excluding this flag here keeps it out of both parameters() and setParameters(), although the
    // property is writable.
    return qstrcmp(propertyName, "isAdjustmentLayer") != 0;
}

bool Filter::isPresetParameter(const char *propertyName)
{
    return isParameter(propertyName);
}

QVariant Filter::parameters()
{
    QVariantMap map;
    const QMetaObject *meta = metaObject();
    // Property 0 is QObject's objectName, so the loop starts at 1. The meta-object is that of the
    // most derived class, and its count includes inherited properties.
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && isParameter(property.name()))
            map.insert(QString::fromLatin1(property.name()), property.read(this));
    }
    return map;
}

// Writes exactly the keys parameters() reads, whatever a preset, project
// file or command log names: never the object name, never a flag that is not
// a parameter.
void Filter::setParameters(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const QMetaObject *meta = metaObject();
    // The map is sorted by key, so amount is written before scale whatever order they were stored
    // in; a setter must not depend on another having run first.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray key = it.key().toLatin1();
        const int index = meta->indexOfProperty(key.constData());
        // Rejects unknown names, which give -1, as well as objectName at 0.
        if (index < 1)
            continue;
        const QMetaProperty property = meta->property(index);
        // Writing goes through the property's setter, so its range limits and change signals apply
        // to loaded values too.
        if (property.isWritable() && isParameter(property.name()))
            property.write(this, it.value());
    }
}

void Filter::setTarget(Project *project, ImageSurfaceBase *target)
{
    // Set before initForTarget so that an override can already ask isMonochromeSurface(); a null
    // target counts as not monochrome.
    m_isMonochromeSurface = target && target->isMonochrome();
    emit isMonochromeSurfaceChanged();
    initForTarget(project, target);
}

FilterPassTablesPtr Filter::beginPass(int pass)
{
    // QMutex is not recursive by default: a setupPass override must not call readParameters or a
    // setter that stores through writeParameters.
    QMutexLocker locker(&m_mutex);
    return setupPass(pass);
}

bool Filter::runTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    if (!dst || !src || !job)
        return false;
    processTile(dst, src, job);
    // True means the kernel was run, not that it finished; a stop request can end it early.
    return true;
}

void PointFilter::setIsAdjustmentLayer(bool on)
{
    // Unlike storeParameter, this path does not emit parameterChanged().
    if (!replaceParameter(m_isAdjustmentLayer, on))
        return;
    emit isAdjustmentLayerChanged();
}

ImageProvider *PointFilter::layerIcon() { return nullptr; }
void PointFilter::resizeCanvas(const QRect &, const QRect &) {}
void PointFilter::resizeImage(const QRect &, const QRect &) {}
void PointFilter::rotateFlip(const QRect &, int) {}

unsigned int AreaFilter::pixelAtEdgeClamped(const ImageSurfaceBase *src, int x, int y,
                                            int imageWidth, int imageHeight)
{
    const int w = src->width();
    const int h = src->height();
    if (w <= 0 || h <= 0)
        return 0;
    // A wrapping surface resolves coordinates itself, so the border rules below do not apply to
    // it.
    if (src->wrapMode())
        return src->pixelAt(x, y);
    const int x0 = src->bounds().left();
    const int y0 = src->bounds().top();
    if (x < x0) {
        // A layer starting at x = 100 returns the default pixel for x = 90, while one starting at
        // 0 repeats column 0 for x = -3.
        if (x0 > 0)
            return src->defaultPixel();
        x = x0;
    } else if (x >= x0 + w) {
        // On the right the layer's exclusive edge is compared with the image's: in an image 500
        // wide, a layer ending at 500 repeats column 499, one ending at 400 gives the default
        // pixel.
        if (x0 + w < imageWidth)
            return src->defaultPixel();
        x = x0 + w - 1;
    }
    if (y < y0) {
        if (y0 > 0)
            return src->defaultPixel();
        y = y0;
    } else if (y >= y0 + h) {
        if (y0 + h < imageHeight)
            return src->defaultPixel();
        y = y0 + h - 1;
    }
    return *src->constPixelPtr(x, y);
}
