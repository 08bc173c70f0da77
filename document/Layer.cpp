#include "Layer.h"

#include "BlendOp.h"
#include "ImageSurface.h"
#include "LayerThumbnail.h"
#include "Project.h"

#include <QMutexLocker>
#include <QQmlEngine>
#include <QThread>
#include <cmath>
#include <optional>

namespace {

// A thumbnail made on the command thread would belong to a thread without an
// event loop; it is handed to the project's (the GUI) thread at once.
void adoptThread(QObject *object, const Layer *layer)
{
    const QObject *owner = layer->project() ? static_cast<const QObject *>(layer->project()) : layer;
    if (object->thread() != owner->thread())
        object->moveToThread(owner->thread());
}

} // namespace

Layer::Layer(LayerType type, Project *project, QObject *parent)
    : QObject(parent), m_project(project), m_layerType(type), m_blendOp(createBlendOp(BlendMode_Normal))
{
    const int count = project ? int(project->layers.size()) : 0;
    m_name = QStringLiteral("Layer %0").arg(count);
    m_maskThumbnail = new LayerThumbnail(project ? project->width : 0, project ? project->height : 0);
    adoptThread(m_maskThumbnail, this);
    // A layer belongs to its project or to the command holding it. QML would
    // otherwise take a parentless layer that an invokable (the project's
    // getLayer) hands it as its own, and its garbage collector delete it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

Layer::~Layer()
{
    delete m_blendOp;
    delete m_mask;
    delete m_maskThumbnail;
}

void Layer::setIsSelected(bool on)
{
    if (on == m_isSelected)
        return;
    m_isSelected = on;
    emit isSelectedChanged();
}

void Layer::setIsVisible(bool on)
{
    if (on == m_isVisible)
        return;
    m_isVisible = on;
    emit isVisibleChanged();
}

void Layer::setIsMaskSelected(bool on)
{
    // Without a mask there is nothing to edit in place of the pixels.
    if (on == m_isMaskSelected || (on && (!m_isMaskEnabled || !m_mask)))
        return;
    m_isMaskSelected = on;
    emit isMaskSelectedChanged();
}

void Layer::setIsMaskLinked(bool on)
{
    if (on == m_isMaskLinked)
        return;
    m_isMaskLinked = on;
    emit isMaskLinkedChanged();
}

void Layer::setIsMaskEnabled(bool on)
{
    if (on == m_isMaskEnabled)
        return;
    if (!on && m_isMaskSelected) {
        m_isMaskSelected = false;
        emit isMaskSelectedChanged();
    }
    m_isMaskEnabled = on;
    emit isMaskEnabledChanged();
}

void Layer::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void Layer::setOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit opacityChanged();
    emit layerParamChanged();
}

void Layer::setBlendMode(BlendMode mode)
{
    if (mode == m_blendMode)
        return;
    BlendOp *replaced = createBlendOp(int(mode));
    BlendOp *old;
    {
        // A compositing pass holds the project mutex while its blocks use
        // the operator, so the swap waits for it.
        std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
        if (m_project)
            locker.emplace(&m_project->projectMutex);
        old = m_blendOp;
        m_blendOp = replaced;
        m_blendMode = mode;
    }
    delete old;
    emit blendModeChanged();
}

ImageProvider *Layer::maskThumbnail() const
{
    return m_maskThumbnail;
}

void Layer::setMask(ImageSurfaceBase *mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    // A removed mask may be deleted by whoever holds it now (a command in
    // the history); the thumbnail lets go of it here, whatever removed it.
    m_maskThumbnail->setSurface(mask);
    if (mask) {
        if (!m_isMaskSelected && m_isMaskEnabled) {
            m_isMaskSelected = true;
            emit isMaskSelectedChanged();
        }
    } else if (m_isMaskSelected) {
        m_isMaskSelected = false;
        emit isMaskSelectedChanged();
    }
    setIsMaskEnabled(true);
    emit hasMaskChanged();
}

QRect Layer::bounds()
{
    if (!m_project)
        return QRect();
    return QRect(0, 0, m_project->width, m_project->height);
}

ImageSurfaceBase *Layer::translate(const QPoint &offset)
{
    if (m_mask)
        m_mask->setOrigin(m_mask->origin() + offset);
    return m_mask;
}

LayerThumbnail *Layer::replaceThumbnail(LayerThumbnail *old, const QSize &canvas, ImageSurfaceBase *surface)
{
    auto *thumbnail = new LayerThumbnail(canvas.width(), canvas.height());
    adoptThread(thumbnail, this);
    if (old) {
        old->setSurface(nullptr);
        old->deleteLater();
    }
    thumbnail->setSurface(surface);
    return thumbnail;
}

void Layer::resizeCanvas(const QRect &rect, bool clip)
{
    if (m_mask) {
        if (clip)
            m_mask->setBounds(rect & m_mask->bounds());
        m_mask->setOrigin(m_mask->origin() - rect.topLeft());
    }
    m_maskThumbnail = replaceThumbnail(m_maskThumbnail, rect.size(), m_mask);
    if (m_mask)
        markChanged(m_mask);
    emit thumbnailChanged();
}

QRect Layer::scaledBounds(const ImageSurfaceBase *surface, float fx, float fy, bool roundUp)
{
    const QPoint o = surface->origin();
    const int x0 = int(float(o.x()) * fx);
    const int y0 = int(float(o.y()) * fy);
    const float w = fx * float(surface->width());
    const float h = fy * float(surface->height());
    const int nw = roundUp ? int(std::ceil(w)) : int(w);
    const int nh = roundUp ? int(std::ceil(h)) : int(h);
    return QRect(x0, y0, nw, nh);
}

void Layer::resizeImage(const QRect &oldRect, const QRect &newRect)
{
    if (oldRect.width() <= 0 || oldRect.height() <= 0)
        return;
    const float fx = float(newRect.width()) / float(oldRect.width());
    const float fy = float(newRect.height()) / float(oldRect.height());
    if (m_mask) {
        m_mask->rescale(scaledBounds(m_mask, fx, fy, false));
        markChanged(m_mask);
    }
    m_maskThumbnail = replaceThumbnail(m_maskThumbnail, newRect.size(), m_mask);
    emit thumbnailChanged();
}

void Layer::rotateFlip(int code)
{
    if (!m_mask || !m_project)
        return;
    m_mask->flipRotate(code, QRect(0, 0, m_project->width, m_project->height));
    markChanged(m_mask);
}

ImageSurfaceBase *Layer::editSurface()
{
    return m_isMaskSelected ? m_mask : nullptr;
}

ImageSurfaceBase *Layer::bitmapSurface()
{
    return nullptr;
}

void Layer::paintOverlay(ImageCanvas *, QPainter *)
{
}

void Layer::prepareForComposite()
{
}

ImageSurfaceBase *Layer::sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *, const StepRect &)
{
    return scratch;
}

void Layer::copyPropertiesFrom(const Layer *source)
{
    if (source->m_mask) {
        auto *mask = new ImageSurfaceBase(source->m_mask->bounds());
        mask->copyFrom(source->m_mask);
        mask->setDefaultPixel(source->m_mask->defaultPixel());
        mask->setMonochrome(source->m_mask->isMonochrome());
        setMask(mask);
    }
    setName(source->m_name + QStringLiteral("(Copy)"));
    setOpacity(source->m_opacity);
    setIsVisible(source->m_isVisible);
    if (source->m_isMaskSelected != m_isMaskSelected)
        setIsMaskSelected(source->m_isMaskSelected);
    setIsMaskLinked(source->m_isMaskLinked);
    setIsMaskEnabled(source->m_isMaskEnabled);
    setBlendMode(source->m_blendMode);
}

void Layer::composite(ImageSurfaceBase *destination, ImageSurfaceBase *scratch, const StepRect &r)
{
    ImageSurfaceBase *source = sourceSurface(scratch, destination, r);
    if (!source)
        return;
    m_blendOp->blendMasked(destination, destination, source, m_isMaskEnabled ? m_mask : nullptr, r, m_opacity);
}

void Layer::compositePreview(ImageSurfaceBase *destination, const ImageSurfaceBase *preview, const StepRect &r)
{
    if (m_isMaskSelected) {
        // The previewed mask replaces the layer's own; the pixels come from
        // the layer as usual. A scratch of its own keeps the stroke buffer,
        // which may be what is being previewed, untouched.
        ImageSurfaceBase *scratch = m_project ? m_project->previewScratchSurface : nullptr;
        if (!scratch || !scratch->bounds().contains(r.rect()))
            return;
        ImageSurfaceBase *source = sourceSurface(scratch, destination, r);
        if (!source)
            return;
        m_blendOp->blendMasked(destination, destination, source, preview, r, m_opacity);
        return;
    }
    m_blendOp->blendMasked(destination, destination, preview, m_isMaskEnabled ? m_mask : nullptr, r, m_opacity);
}

void Layer::markChanged(ImageSurfaceBase *surface)
{
    if (surface)
        emit surface->dataChanged();
}

void Layer::notifyPixelsChanged()
{
    markChanged(bitmapSurface());
    markChanged(m_mask);
}

void Layer::renderInto(ImageSurfaceBase *surface)
{
    prepareForComposite();
    const ImageSurfaceBase *source = sourceSurface(surface, nullptr, StepRect(bounds(), 1));
    // Kinds that keep their pixels in a surface of their own (text, bitmap)
    // hand that back instead of drawing into the one given.
    if (source && source != surface) {
        surface->clear();
        surface->copyFrom(source);
    }
    markChanged(surface);
}

ImageSurfaceBase *Layer::rasterise()
{
    auto *surface = new ImageSurfaceBase(bounds());
    renderInto(surface);
    return surface;
}
