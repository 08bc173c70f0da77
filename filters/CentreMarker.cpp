/*
 * Draws a target image centred on an image point, and turns float positions or a project's size
 * into pixels.
 */
#include "CentreMarker.h"

#include "CanvasView.h"
#include "Project.h"

#include <QPainter>
#include <algorithm>

namespace {

int truncatedCoordinate(float v)
{
    // Converting a float outside int's range is undefined, hence the limits. The negated test also
    // catches NaN, which gives 0.
    if (!(v > -1e9f))
        return v == v ? -1000000000 : 0;
    return v < 1e9f ? int(v) : 1000000000;
}

} // namespace

CentreMarker::CentreMarker()
    : m_image(QStringLiteral(":/UI/Qml/Images/Target.png"))
{
}

void CentreMarker::paint(QPainter *painter, ImageCanvas *canvas, const QPoint &centre) const
{
    if (!painter || !canvas || m_image.isNull())
        return;
    const float p[2] = {float(centre.x()), float(centre.y())};
    const QPoint at = CanvasView::of(canvas)->mapToView(p) - QPoint(m_image.width() / 2, m_image.height() / 2);
    painter->drawImage(at, m_image);
}

QPoint CentreMarker::pixelAt(const float pos[2])
{
    return QPoint(truncatedCoordinate(pos[0]), truncatedCoordinate(pos[1]));
}

QPoint CentreMarker::imageMiddle(const Project *project)
{
    if (!project)
        return QPoint(0, 0);
    // Even sizes take the lower middle: width 100 gives 49, 101 gives 50.
    return QPoint((project->width - 1) / 2, (project->height - 1) / 2);
}
