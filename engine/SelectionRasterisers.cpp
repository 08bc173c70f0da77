#include "SelectionRasterisers.h"

#include "ImageSurface.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace {

// Runs paint with a painter over the surface's own pixels, translated so that
// it draws in image coordinates whatever the surface's origin.
template <typename Paint>
void paintOnSurface(ImageSurfaceBase *surface, int level, bool antialias, Paint paint)
{
    if (!surface || surface->isEmpty())
        return;
    QImage image(reinterpret_cast<uchar *>(surface->pixels()), surface->width(), surface->height(),
                 qsizetype(surface->width()) * 4, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    const int grey = qBound(0, level, 255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(grey, grey, grey, 255));
    painter.translate(-surface->origin().x(), -surface->origin().y());
    paint(painter);
}

// The pixel area of an inclusive rectangle, computed in double so that a
// rectangle spanning most of the int range does not overflow its width.
QRectF pixelArea(const QRect &rect)
{
    return QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right() + 1.0, rect.bottom() + 1.0));
}

} // namespace

void drawMaskRect(ImageSurfaceBase *surface, const QRect &rect, int level)
{
    if (rect.isEmpty())
        return;
    paintOnSurface(surface, level, false, [&](QPainter &p) { p.drawRect(pixelArea(rect)); });
}

void drawMaskEllipse(ImageSurfaceBase *surface, const QRect &rect, int level)
{
    if (rect.isEmpty())
        return;
    paintOnSurface(surface, level, true, [&](QPainter &p) { p.drawEllipse(pixelArea(rect)); });
}

void drawMaskPolygon(ImageSurfaceBase *surface, const QVector<QPointF> &points, int level)
{
    // A lasso point that is not a number has no place on the canvas; dropping
    // it keeps the rest of the outline.
    QPolygonF polygon;
    polygon.reserve(points.size());
    for (const QPointF &p : points) {
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            polygon << p;
    }
    if (polygon.size() < 3)
        return;
    paintOnSurface(surface, level, false, [&](QPainter &p) { p.drawPolygon(polygon, Qt::OddEvenFill); });
}
