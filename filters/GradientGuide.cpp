/*
 * Draws the line first and the stop markers over it, placing both by a fraction t of the way from
 * start to end. Points are interpolated in image coordinates and only then mapped to the view,
 * while marker radii are in view pixels and so do not grow with the zoom.
 */
#include "GradientGuide.h"

#include "CanvasView.h"

#include <QPainter>

namespace {

QPoint guideViewPoint(const CanvasView *view, const QPointF &start, const QPointF &end, float t)
{
    const float p[2] = {float(start.x() + (end.x() - start.x()) * t), float(start.y() + (end.y() - start.y()) * t)};
    return view->mapToView(p);
}

void drawMarker(QPainter *painter, const QPoint &c, int r)
{
    painter->drawEllipse(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r));
}

} // namespace

void paintGradientGuide(QPainter *painter, ImageCanvas *canvas, Gradient *gradient, const QPointF &start,
                        const QPointF &end, bool reverse, Gradient::GradientType type, int innerRadius)
{
    const CanvasView *view = CanvasView::of(canvas);
    if (!painter || !view || !gradient)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen line(Qt::white, 1);
    line.setCapStyle(Qt::FlatCap);
    painter->setPen(line);
    painter->setBrush(Qt::NoBrush);
    // Difference with a white pen inverts what lies beneath, which shows on light and dark
    // pictures alike. The mode must go back to SourceOver before the markers, or their colours
    // would be altered too.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->drawLine(guideViewPoint(view, start, end, 0.0f), guideViewPoint(view, start, end, 1.0f));
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);

    const int count = gradient->numStops();
    for (int i = 0; i < count; ++i) {
        const GradientStop *stop = gradient->getStop(i);
        const bool first = i == 0;
        const bool last = i == count - 1;
        if (!first && !last && type == Gradient::Angle)
            continue;
        const QColor col = stop->col();
        // The weights add up to 256, so the shift yields 0 to 255. Pure green gives 149 and a
        // black contrast, pure red 77 and a white one.
        const int luma = (77 * col.red() + 150 * col.green() + 29 * col.blue() + 128) >> 8;
        const QColor contrast = luma < 129 ? Qt::white : Qt::black;
        const float pos = stop->pos();
        const float t = reverse ? 1.0f - pos : pos;
        // This is about the stop's own position, not the start handle: with reverse on, a first
        // stop at 0 is drawn at the end point.
        const bool atStart = first && pos == 0.0f;
        const bool atEnd = last && pos == 1.0f;
        if (first || last) {
            painter->setPen(contrast);
            painter->setBrush(QColor(col.red(), col.green(), col.blue()));
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(contrast);
        }
        drawMarker(painter, guideViewPoint(view, start, end, t), atStart || atEnd ? 8 : innerRadius);
        // The handles show whatever the positions of the end stops.
        if (first && !atStart)
            drawMarker(painter, guideViewPoint(view, start, end, reverse ? 1.0f : 0.0f), 8);
        // The pen and brush are still those of the end stop, so the extra circle takes its colour.
        // A single stop is both first and last and so marks both handles.
        if (last && !atEnd)
            drawMarker(painter, guideViewPoint(view, start, end, reverse ? 0.0f : 1.0f), 8);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->restore();
}
