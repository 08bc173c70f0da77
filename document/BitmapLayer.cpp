/*
 * Holds a layer's pixels in one surface that the layer owns together with its thumbnail. Each
 * constructor sets the surface first and then attaches the thumbnail to it. Canvas, image and
 * rotation changes run the base class step first, then alter the surface and mark it changed.
 */
#include "BitmapLayer.h"

#include "ImageSurface.h"
#include "LayerThumbnail.h"
#include "Project.h"

#include <QImage>

BitmapLayer::BitmapLayer(Project *project, const QImage &image, QObject *parent)
    : Layer(LayerType_Paint, project, parent), m_surface(new ImageSurfaceBase(image))
{
    attachThumbnail(false);
}

BitmapLayer::BitmapLayer(Project *project, int width, int height, QObject *parent)
    : Layer(LayerType_Paint, project, parent), m_surface(new ImageSurfaceBase(width, height))
{
    // Whoever fills the layer (an image being opened, say) announces it, and
    // the thumbnail is drawn from what was written; reading the blank pages
    // first would only touch all of them twice.
    attachThumbnail(true);
}

BitmapLayer::BitmapLayer(Project *project, ImageSurfaceBase *surface, QObject *parent)
    : Layer(LayerType_Paint, project, parent), m_surface(surface)
{
    attachThumbnail(false);
}

BitmapLayer::~BitmapLayer()
{
    delete m_thumbnail;
    delete m_surface;
}

void BitmapLayer::attachThumbnail(bool zeroPixels)
{
    // Without a project there is no canvas, so the surface's own size stands in for it.
    const QSize canvas = m_project ? QSize(m_project->width, m_project->height) : m_surface->size();
    m_thumbnail = replaceThumbnail(nullptr, canvas, nullptr);
    m_thumbnail->setSurface(m_surface, zeroPixels ? LayerThumbnail::Pixels::Zero : LayerThumbnail::Pixels::Unknown);
}

ImageProvider *BitmapLayer::layerThumbnail()
{
    return m_thumbnail;
}

QRect BitmapLayer::bounds()
{
    return m_surface->bounds();
}

ImageSurfaceBase *BitmapLayer::translate(const QPoint &offset)
{
    if (isMaskLinked()) {
        m_surface->setOrigin(m_surface->origin() + offset);
        return Layer::translate(offset);
    }
    // With the mask unlinked only one surface moves: the mask if it is selected, otherwise the
    // pixels.
    ImageSurfaceBase *target = editSurface();
    target->setOrigin(target->origin() + offset);
    return target;
}

void BitmapLayer::resizeCanvas(const QRect &rect, bool clip)
{
    Layer::resizeCanvas(rect, clip);
    // Clipping comes before the origin shift because rect and the surface bounds are both still in
    // the old canvas coordinates here.
    if (clip)
        m_surface->setBounds(rect & m_surface->bounds());
    // The new canvas starts at rect's top left: with rect at (10, 20), a surface at (15, 20) moves
    // to (5, 0).
    m_surface->setOrigin(m_surface->origin() - rect.topLeft());
    m_thumbnail = replaceThumbnail(m_thumbnail, rect.size(), m_surface);
    markChanged(m_surface);
    emit thumbnailChanged();
}

void BitmapLayer::resizeImage(const QRect &oldRect, const QRect &newRect)
{
    Layer::resizeImage(oldRect, newRect);
    // An empty old rectangle would make the divisions below divide by zero.
    if (oldRect.width() <= 0 || oldRect.height() <= 0)
        return;
    // Going from 200 to 100 pixels wide gives 0.5; integer division would give 0.
    const float fx = float(newRect.width()) / float(oldRect.width());
    const float fy = float(newRect.height()) / float(oldRect.height());
    m_surface->rescale(scaledBounds(m_surface, fx, fy, true));
    m_thumbnail = replaceThumbnail(m_thumbnail, newRect.size(), m_surface);
    markChanged(m_surface);
    emit thumbnailChanged();
}

void BitmapLayer::rotateFlip(int code)
{
    Layer::rotateFlip(code);
    if (!m_project)
        return;
    // The frame for the turn is the whole canvas, not the layer's bounds, which may be smaller or
    // offset.
    m_surface->flipRotate(code, QRect(0, 0, m_project->width, m_project->height));
    markChanged(m_surface);
}

ImageSurfaceBase *BitmapLayer::editSurface()
{
    return isMaskSelected() ? mask() : m_surface;
}

ImageSurfaceBase *BitmapLayer::bitmapSurface()
{
    return m_surface;
}

Layer *BitmapLayer::duplicate()
{
    auto *copy = new BitmapLayer(m_project, 0, 0);
    // The copy starts at 0 by 0, so it takes the source's bounds before the pixels are copied.
    copy->m_surface->setBounds(m_surface->bounds());
    copy->m_surface->copyFrom(m_surface);
    // The constructor attached the thumbnail as blank, so the copied pixels have to be announced.
    markChanged(copy->m_surface);
    copy->copyPropertiesFrom(this);
    return copy;
}

ImageSurfaceBase *BitmapLayer::sourceSurface(ImageSurfaceBase *, const ImageSurfaceBase *, const StepRect &)
{
    // The pixels already exist, so the scratch goes unused and the whole surface is returned, not
    // just the requested block.
    return m_surface;
}
