#include "Filter.h"

#include "Project.h"

#include <QMetaProperty>

FilterProcess::FilterProcess(Project *project_, Filter *filter_, const ImageSurfaceBase *runSource_,
                             const ImageSurfaceBase *passSource_, ImageSurfaceBase *passDestination_,
                             const StepRect &tile_, bool finalRender_, int pass_, const QRect &whole)
    : project(project_), filter(filter_), runSource(runSource_), passSource(passSource_),
      passDestination(passDestination_), tile(tile_), finalRender(finalRender_ ? 1 : 0), pass(pass_)
{
    QRect image;
    if (project)
        image = QRect(0, 0, project->width, project->height);
    else if (passSource)
        image = passSource->bounds();
    imageBounds[0] = image.left();
    imageBounds[1] = image.top();
    imageBounds[2] = image.right();
    imageBounds[3] = image.bottom();
    const double wholeArea = whole.isEmpty() ? 0.0 : double(whole.width()) * whole.height();
    const QRect t = tile.rect();
    if (wholeArea > 0.0 && !t.isEmpty())
        weight = float(double(t.width()) * t.height() / wholeArea);
}

Filter::Filter(const QString &displayName)
    : m_name(displayName)
{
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
void Filter::setupPass(int) {}
int Filter::tileMode(int) { return 0; }

bool Filter::isParameter(const char *propertyName)
{
    return qstrcmp(propertyName, "isAdjustmentLayer") != 0;
}

QVariant Filter::parameters()
{
    QVariantMap map;
    const QMetaObject *meta = metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && isParameter(property.name()))
            map.insert(QString::fromLatin1(property.name()), property.read(this));
    }
    return map;
}

void Filter::setParameters(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray key = it.key().toLatin1();
        const int index = metaObject()->indexOfProperty(key.constData());
        if (index < 0)
            continue;
        const QMetaProperty property = metaObject()->property(index);
        if (property.isWritable())
            property.write(this, it.value());
    }
}

void Filter::setTarget(Project *project, ImageSurfaceBase *target)
{
    m_isMonochromeSurface = target && target->isMonochrome();
    emit isMonochromeSurfaceChanged();
    initForTarget(project, target);
}

void Filter::beginPass(int pass)
{
    QMutexLocker locker(&m_mutex);
    setupPass(pass);
}

void Filter::runTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    processTile(dst, src, job);
}

void PointFilter::setIsAdjustmentLayer(bool on)
{
    if (on == m_isAdjustmentLayer)
        return;
    m_isAdjustmentLayer = on;
    emit isAdjustmentLayerChanged();
}

ImageProvider *PointFilter::layerIcon() { return nullptr; }
void PointFilter::resizeCanvas(const QRect &, const QRect &) {}
void PointFilter::resizeImage(const QRect &, const QRect &) {}
void PointFilter::rotateFlip(const QRect &, int) {}
