#include "LayerThumbnail.h"

#include "ImageSurface.h"

#include <QPainter>
#include <algorithm>

LayerThumbnail::LayerThumbnail(int width, int height, QObject *parent)
    : ImageProvider(parent)
{
    // A degenerate canvas still gets a one-pixel picture rather than a
    // division by zero.
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    const float aspect = float(w) / float(h);
    if (aspect > 1.0f) {
        m_scale = 160.0f / float(w);
        m_size = QSize(160, std::max(1, int(160.0f / aspect)));
    } else {
        m_scale = 160.0f / float(h);
        m_size = QSize(std::max(1, int(aspect * 160.0f)), 160);
    }
    m_image = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(0);
}

void LayerThumbnail::setSurface(ImageSurfaceBase *surface)
{
    if (surface == m_surface)
        return;
    m_surface = surface;
    emit imageChanged();
    update();
}

QImage LayerThumbnail::image()
{
    QMutexLocker locker(&m_lock);
    return m_image;
}

void LayerThumbnail::update()
{
    if (!m_surface)
        return;
    QImage next(m_size, QImage::Format_ARGB32_Premultiplied);
    if (next.isNull())
        return;
    // The default pixel is straight ARGB; the picture is premultiplied.
    next.fill(QColor::fromRgba(m_surface->defaultPixel()));

    if (!m_surface->isEmpty()) {
        const QRect target(int(float(m_surface->origin().x()) * m_scale),
                           int(float(m_surface->origin().y()) * m_scale),
                           std::max(1, int(float(m_surface->width()) * m_scale)),
                           std::max(1, int(float(m_surface->height()) * m_scale)));
        // A mask's alpha byte says nothing about coverage, so it is read as
        // opaque: scaling would otherwise drop the grey of clear pixels.
        const QImage source(reinterpret_cast<const uchar *>(m_surface->constPixels()),
                            m_surface->width(), m_surface->height(), qsizetype(m_surface->width()) * 4,
                            m_surface->isMonochrome() ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        QPainter painter(&next);
        if (m_surface->isMonochrome()) {
            QImage grey = source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < grey.height(); ++y) {
                auto *row = reinterpret_cast<unsigned int *>(grey.scanLine(y));
                for (int x = 0; x < grey.width(); ++x) {
                    const unsigned int g = row[x] & 0xff;
                    row[x] = 0xff000000u | (g << 16) | (g << 8) | g;
                }
            }
            painter.drawImage(target.topLeft(), grey);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, source);
        }
    }
    {
        QMutexLocker locker(&m_lock);
        m_image = next;
    }
    emit imageChanged();
}
