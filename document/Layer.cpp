#include "Layer.h"

#include "BlendOp.h"
#include "ImageSurface.h"
#include "LayerThumbnail.h"
#include "Project.h"

#include <QMutexLocker>
#include <QQmlEngine>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A thumbnail made on the command thread would belong to a thread without an
// event loop; it is handed to the project's (the GUI) thread at once.
void adoptThread(QObject *object, const Layer *layer)
{
    const QObject *owner = layer->project() ? static_cast<const QObject *>(layer->project()) : layer;
    if (object->thread() != owner->thread())
        object->moveToThread(owner->thread());
}

// A layer mode over an empty lower pixel keeps the upper colour at the
// effective alpha e (the mode's own colour needs both pixels): e = 0 leaves
// the empty pixel.
inline quint32 pixelOverEmpty(quint32 upper, quint32 e)
{
    return e ? (e << 24) | (upper & 0xffffffu) : 0u;
}

// One row of count samples, step apart, of source through an optional mask
// at the integer opacity o.
void rowOverEmpty(quint32 *d, const quint32 *s, const quint32 *m, qsizetype count, int step, int o)
{
    qsizetype i = 0;
#ifdef __SSE2__
    if (step == 1) {
        // Every product stays below 65536 in the low half of a 32-bit lane.
        const __m128i opacity = _mm_set1_epi32(o);
        const __m128i colour = _mm_set1_epi32(0xffffff);
        const __m128i low = _mm_set1_epi32(0xff);
        const __m128i k258 = _mm_set1_epi32(258);
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= count; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            __m128i e = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(v, 24), opacity), 8);
            if (m) {
                const __m128i mv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m + i)), low);
                e = _mm_mulhi_epu16(_mm_mullo_epi16(mv, e), k258);
            }
            const __m128i out = _mm_or_si128(_mm_slli_epi32(e, 24), _mm_and_si128(v, colour));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_andnot_si128(_mm_cmpeq_epi32(e, zero), out));
        }
    }
#endif
    for (; i < count; ++i) {
        const quint32 upper = s[i * step];
        const quint32 e = m ? effectiveAlphaMasked(upper >> 24, o, m[i * step] & 0xff) : effectiveAlpha(upper >> 24, o);
        d[i * step] = pixelOverEmpty(upper, e);
    }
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

bool Layer::compositeOntoEmpty(ImageSurfaceBase *destination, const StepRect &r)
{
    // Only a paint layer's pixels are at hand without rendering, and only
    // an empty pixel of 0 lets every layer mode reduce to its alpha.
    if (m_layerType != LayerType_Paint || destination->defaultPixel() != 0 || m_blendOp->isStencil())
        return false;
    const QRect clipped = r.rect() & destination->bounds();
    const QRect a = clipped.isEmpty() ? QRect() : alignToStep(r, clipped);
    if (a.isEmpty())
        return true;
    const ImageSurfaceBase *source = bitmapSurface();
    const ImageSurfaceBase *mask = m_isMaskEnabled ? m_mask : nullptr;
    // Reads past a surface's edge take its default pixel or wrap: those
    // go the usual way.
    if (!source || source->wrapMode() || !source->bounds().contains(a))
        return false;
    if (mask && (mask->wrapMode() || !mask->bounds().contains(a)))
        return false;
    const int o = blendOpacity(m_opacity);
    const int n = std::max(r.step, 1);
    const qsizetype count = (a.right() - a.left()) / n + 1;
    for (int y = a.top(); y <= a.bottom(); y += n)
        rowOverEmpty(destination->pixelPtr(a.left(), y), source->constPixelPtr(a.left(), y),
                     mask ? mask->constPixelPtr(a.left(), y) : nullptr, count, n, o);
    return true;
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
