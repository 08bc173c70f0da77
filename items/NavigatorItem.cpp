/*
 * Draws a project's thumbnail with a frame for the canvas's visible part, and turns drags of that
 * frame into canvas pans. The canvas supplies the view and must have a project before anything is
 * shown; a project set on the item itself takes precedence for the picture and the scale.
 * frameScale() links the two coordinate systems: viewFrame() multiplies by it and dragging divides
 * by it. Changes of the view or the thumbnail only request a repaint, while a change of image size
 * first resizes the item.
 */
#include "NavigatorItem.h"

#include "ImageCanvas.h"
#include "Project.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero, defined for every float.
int navigatorTruncated(float v)
{
    // Only NaN differs from itself; std::clamp would let it through to an undefined conversion.
    if (!(v == v))
        return 0;
    // The bounds are the largest floats that still fit an int, as 2147483647 itself would round up
    // to 2^31.
    return int(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

} // namespace

NavigatorItem::NavigatorItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_checkerboard(transparencyCheckerboard())
{
    setFlag(ItemHasContents);
}

NavigatorItem::~NavigatorItem() = default;

ImageCanvas *NavigatorItem::canvas() const
{
    return m_canvas;
}

void NavigatorItem::setCanvas(ImageCanvas *canvas)
{
    if (canvas == m_canvas)
        return;
    // Drops all connections from the old canvas at once, so its later changes no longer repaint
    // this item.
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    m_canvas = canvas;
    // The frame is drawn from the canvas's view, which changes without the
    // thumbnail changing. A zoom may clamp the pan without announcing it.
    if (canvas) {
        connect(canvas, &ImageCanvas::zoomChanged, this, &NavigatorItem::redraw);
        connect(canvas, &ImageCanvas::panChanged, this, &NavigatorItem::redraw);
        connect(canvas, &QQuickItem::widthChanged, this, &NavigatorItem::redraw);
        connect(canvas, &QQuickItem::heightChanged, this, &NavigatorItem::redraw);
        connect(canvas, &ImageCanvas::projectChanged, this, &NavigatorItem::redraw);
    }
    redraw();
    emit canvasChanged();
}

Project *NavigatorItem::project() const
{
    return m_project;
}

void NavigatorItem::setProject(Project *project)
{
    if (project == m_project)
        return;
    if (m_project) {
        disconnect(m_project, &Project::thumbChanged, this, &NavigatorItem::redraw);
        disconnect(m_project, &Project::sizeChanged, this, &NavigatorItem::onProjectSizeChanged);
    }
    m_project = project;
    if (project) {
        connect(project, &Project::thumbChanged, this, &NavigatorItem::redraw);
        connect(project, &Project::sizeChanged, this, &NavigatorItem::onProjectSizeChanged);
        // The signal reports later changes only, so the present size has to be applied here.
        onProjectSizeChanged();
    }
    emit projectChanged();
}

void NavigatorItem::onProjectSizeChanged()
{
    if (!m_project)
        return;
    const int imageW = m_project->width;
    const int imageH = m_project->height;
    int w;
    int h;
    if (imageW <= 0 || imageH <= 0) {
        // An image without pixels on an axis has no shape to keep.
        w = std::clamp(imageW, 0, 200);
        h = std::clamp(imageH, 0, 120);
    } else {
        // Fits to the width first and falls back to the height. 400 x 200 gives aspect 2 and 200 x
        // 100; 1000 x 1000 gives h = 200, which is cut to 120 with w = 120.
        const float aspect = float(imageW) / float(imageH);
        w = 200;
        h = navigatorTruncated(200.0f / aspect);
        if (h >= 120) {
            h = 120;
            w = navigatorTruncated(aspect * 120.0f);
        }
        // Small images are not enlarged: 50 x 40 would fit as 150 x 120 but stays 50 x 40.
        if (imageW < w && imageH < h) {
            w = imageW;
            h = imageH;
        }
    }
    setWidth(w);
    setHeight(h);
    redraw();
}

void NavigatorItem::redraw()
{
    update();
}

Project *NavigatorItem::shownProject() const
{
    if (!m_canvas || !m_canvas->project())
        return nullptr;
    return m_project ? m_project.data() : m_canvas->project();
}

float NavigatorItem::frameScale() const
{
    const Project *project = shownProject();
    if (!project || project->height <= 0 || project->width <= 0)
        return 0.0f;
    return float(height() / double(project->height));
}

QRect NavigatorItem::viewFrame() const
{
    const float s = frameScale();
    // Written as a negation so that NaN also ends here. The empty rectangle contains no point, so
    // no drag can start on it.
    if (!(s > 0.0f))
        return QRect(QPoint(0, 0), QPoint(-1, -1));
    const QRect r = m_canvas->visibleCanvasRect();
    const int left = navigatorTruncated(std::max(float(r.left()) * s, 0.0f));
    const int top = navigatorTruncated(std::max(float(r.top()) * s, 0.0f));
    // Both ends are inclusive and kept inside the item. At scale 0.1, canvas columns 100 to 599
    // become 10 to 58: 59.9 is truncated to 59, then reduced by one.
    const int right = navigatorTruncated(std::min(float(width() - 1), float(r.right()) * s)) - 1;
    const int bottom = navigatorTruncated(std::min(float(height() - 1), float(r.bottom()) * s)) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void NavigatorItem::onMousePressed(int x, int y, int)
{
    if (!m_canvas || !m_canvas->project())
        return;
    // Only a press inside the frame starts a drag; elsewhere the press has no effect.
    if (viewFrame().contains(QPoint(x, y))) {
        m_dragging = true;
        m_lastDrag = QPoint(x, y);
    }
}

void NavigatorItem::onMouseMoved(int x, int y, int)
{
    if (!m_dragging || !m_canvas)
        return;
    const float s = frameScale();
    // Without an image there is nothing the frame could stand for.
    if (!(s > 0.0f))
        return;
    // Converts item pixels to image pixels: at scale 0.1, a move of 5 adds 50 to the pan. Each
    // move counts from the previous one, so m_lastDrag has to follow.
    const float dx = float(x - m_lastDrag.x()) / s;
    const float dy = float(y - m_lastDrag.y()) / s;
    m_canvas->setPan(float(double(m_canvas->panX()) + dx), float(double(m_canvas->panY()) + dy));
    m_lastDrag = QPoint(x, y);
}

void NavigatorItem::onMouseReleased(int, int, int)
{
    m_dragging = false;
}

void NavigatorItem::wheelEvent(QWheelEvent *event)
{
    if (m_canvas)
        m_canvas->zoomByWheel(event->angleDelta().y());
    event->accept();
}

void NavigatorItem::paint(QPainter *painter)
{
    const Project *project = shownProject();
    if (!project)
        return;
    const QRect whole(0, 0, int(width()), int(height()));
    if (whole.isEmpty())
        return;
    painter->drawTiledPixmap(whole, m_checkerboard);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The copy the compositor publishes: the thumbnail surface itself is
    // written by the render threads.
    const QImage thumbnail = project->thumbnailImage();
    if (!thumbnail.isNull())
        painter->drawImage(QRectF(whole), thumbnail);
    const QRect frame = viewFrame();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QColor(Qt::black));
    painter->drawRect(frame);
    // The white outline lies one pixel inside the black one, so the frame shows on both dark and
    // bright images.
    painter->setPen(QColor(Qt::white));
    painter->drawRect(frame.adjusted(1, 1, -1, -1));
}
