#include "ImageCanvas.h"

#include "Project.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const std::array<float, 21> &zoomSteps()
{
    static const std::array<float, 21> steps = {
        1.0f / 32, 1.0f / 24, 1.0f / 16, 1.0f / 12, 1.0f / 8, 1.0f / 6, 1.0f / 4,
        1.0f / 3, 1.0f / 2, 2.0f / 3, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f,
        8.0f, 12.0f, 16.0f, 32.0f};
    return steps;
}

// Truncation toward zero that stays defined for any float.
int truncated(float v)
{
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

} // namespace

ImageCanvas::ImageCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents);
    connect(this, &ImageCanvas::zoomChanged, this, &ImageCanvas::onViewRectChanged);
    connect(this, &ImageCanvas::panChanged, this, &ImageCanvas::onViewRectChanged);
}

void ImageCanvas::paint(QPainter *)
{
}

void ImageCanvas::setProject(Project *project)
{
    if (project == m_project)
        return;
    if (m_project)
        disconnect(m_project, nullptr, this, nullptr);
    m_project = project;
    if (project) {
        connect(project, &Project::sizeChanged, this, &ImageCanvas::onViewRectChanged);
        float z = project->viewZoom;
        if (z == 0.0f)
            z = std::min(fitScreenZoom(), 1.0f);
        if (z != m_zoom) {
            m_zoom = z;
            constrainView();
            emit zoomChanged();
        }
        setPan(float(project->viewPan.x()), float(project->viewPan.y()));
        onViewRectChanged();
    }
    emit projectChanged();
    redrawAll();
}

void ImageCanvas::setZoom(float zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    constrainView();
    emit zoomChanged();
}

void ImageCanvas::setPanX(float dx)
{
    if (dx == m_panX)
        return;
    m_panX = dx;
    constrainView();
    emit panChanged();
}

void ImageCanvas::setPanY(float dy)
{
    if (dy == m_panY)
        return;
    m_panY = dy;
    constrainView();
    emit panChanged();
}

void ImageCanvas::setPan(float dx, float dy)
{
    if (dx == m_panX && dy == m_panY)
        return;
    m_panX = dx;
    m_panY = dy;
    constrainView();
    emit panChanged();
}

void ImageCanvas::redrawAll()
{
    update();
}

void ImageCanvas::onViewRectChanged()
{
    if (m_project)
        m_project->setView(visibleCanvasRect(), QPointF(m_panX, m_panY), m_zoom);
    redrawAll();
}

void ImageCanvas::viewOffset(int &ox, int &oy) const
{
    const float visibleWidth = float(width() / double(m_zoom));
    const float visibleHeight = float(height() / double(m_zoom));
    const float halfX = float((double(m_project->width) - visibleWidth) * 0.5 + m_panX);
    const float halfY = float((double(m_project->height) - visibleHeight) * 0.5 + m_panY);
    ox = truncated(m_zoom * halfX);
    oy = truncated(m_zoom * halfY);
}

QPoint ImageCanvas::mapToView(const float p[2]) const
{
    if (!m_project)
        return QPoint(truncated(p[0]), truncated(p[1]));
    int ox, oy;
    viewOffset(ox, oy);
    return QPoint(truncated(std::ceil(p[0] * m_zoom - float(ox))),
                  truncated(std::ceil(p[1] * m_zoom - float(oy))));
}

void ImageCanvas::mapToCanvas(int x, int y, float out[2]) const
{
    if (!m_project) {
        out[0] = float(x);
        out[1] = float(y);
        return;
    }
    int ox, oy;
    viewOffset(ox, oy);
    out[0] = float(x + ox) / m_zoom;
    out[1] = float(y + oy) / m_zoom;
}

QRect ImageCanvas::visibleCanvasRect() const
{
    if (!m_project)
        return QRect(0, 0, 0, 0);
    float tl[2], br[2];
    mapToCanvas(0, 0, tl);
    mapToCanvas(int(width()), int(height()), br);
    return QRect(QPoint(truncated(std::max(tl[0], 0.0f)), truncated(std::max(tl[1], 0.0f))),
                 QPoint(truncated(std::min(float(m_project->width), br[0])) - 1,
                        truncated(std::min(float(m_project->height), br[1])) - 1));
}

void ImageCanvas::constrainView()
{
    if (!m_project)
        return;
    m_zoom = std::min(m_zoom, zoomSteps().back());
    m_zoom = std::max(m_zoom, zoomSteps().front());
    const float limitX = float((truncated(m_project->width * m_zoom) - int(width())) / 2 + 200) / m_zoom;
    const float limitY = float((truncated(m_project->height * m_zoom) - int(height())) / 2 + 150) / m_zoom;
    m_panX = limitX > 0.0f ? std::clamp(m_panX, -limitX, limitX) : 0.0f;
    m_panY = limitY > 0.0f ? std::clamp(m_panY, -limitY, limitY) : 0.0f;
}

float ImageCanvas::nextZoomInFactor(float zoom) const
{
    for (float step : zoomSteps())
        if (step > zoom)
            return step;
    return zoom;
}

float ImageCanvas::nextZoomOutFactor(float zoom) const
{
    const auto &steps = zoomSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < zoom)
            return *it;
    return zoom;
}

float ImageCanvas::fitScreenZoom() const
{
    if (!m_project || m_project->width <= 0 || m_project->height <= 0)
        return 1.0f;
    const double m = std::min((width() - 40.0) / m_project->width, (height() - 40.0) / m_project->height);
    return nextZoomOutFactor(float(m));
}
