/*
 * Holds a pending angle that the previews and the overlay read, and turns it into a
 * RotateLayerCommand on accept, on Enter or when the tool is left. A press records the pointer's
 * direction from the visible centre, and each move adds the turn since then to the angle held at
 * the press. The previews only warp the picture being composited, so cancelling needs no more than
 * setting the angle back to zero.
 */
#include "StraightenTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "PyramidWarp.h"
#include "QuadWarp.h"
#include "RotateLayerCommand.h"
#include "TransformGeometry.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Truncation that forgives the last bits of rounding, so that a quarter turn
// (whose cosine is not quite 0 in float) keeps its whole pixels.
int wholeOfNearly(double v)
{
    // 299.99999 becomes 300 while 37.5 still becomes 37.
    return int(std::floor(v + 1e-3));
}

QPoint straightenViewPoint(ImageCanvas *canvas, float x, float y)
{
    const float p[2] = {x, y};
    return CanvasView::of(canvas)->mapToView(p);
}

QPointF visibleCentre(ImageCanvas *canvas)
{
    const QRect vis = canvas ? CanvasView::of(canvas)->visibleCanvasRect() : QRect();
    // Without a canvas the empty rectangle has left 0 and right -1, and -1 / 2 truncates to 0, so
    // the centre is (0, 0).
    return QPointF((vis.left() + vis.right()) / 2, (vis.top() + vis.bottom()) / 2);
}

} // namespace

StraightenTool::StraightenTool()
{
    setShortcut(QKeySequence(QStringLiteral("S")));
    cursorIndex = 22;
}

void StraightenTool::setAngle(float a)
{
    // An unchanged value stops here, which saves a recomposite and ends any loop of change signals
    // between the tool and its controls.
    if (a == m_angle.load())
        return;
    m_angle.store(a);
    emit angleChanged();
    refresh();
}

void StraightenTool::setAutoCrop(bool on)
{
    if (on == m_autoCrop)
        return;
    m_autoCrop = on;
    emit autoCropChanged();
    refresh();
}

void StraightenTool::accept()
{
    commitStraighten();
}

void StraightenTool::cancel()
{
    setAngle(0.0f);
}

void StraightenTool::blockKeyboardInput(bool block)
{
    m_keyboardBlocked = block;
}

Project *StraightenTool::targetProject() const
{
    return project;
}

void StraightenTool::refresh()
{
    if (Project *p = targetProject())
        p->recomposite();
    emit repaintRequired(QRectF());
}

bool StraightenTool::canStraighten(const Layer *layer)
{
    return layer && (layer->layerType() == Layer::LayerType_Paint || layer->layerType() == Layer::LayerType_CameraRaw);
}

bool StraightenTool::hasPreview()
{
    return true;
}

bool StraightenTool::previewsCameraRawLayer()
{
    return true;
}

ImageSurfaceBase *StraightenTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                   const Paint16Surface *, const ImageSurfaceBase *,
                                                   const StepRect &rect)
{
    if (!dst || !base)
        return dst;
    float quad[4][2];
    rotatedRectCorners(base->bounds(), angle(), quad);
    // The turned image does not fill its old rectangle, so what dst held before would show in the
    // corners if it were not cleared first.
    dst->clearRect(rect);
    warpQuad(dst, base, quad, rect);
    return dst;
}

ImageSurfaceBase *StraightenTool::compositeLayerPreview(ImageSurfaceBase *dst, Layer *layer, const Paint16Surface *,
                                                        const StepRect &rect)
{
    if (!dst || !layer)
        return dst;
    float quad[4][2];
    rotatedRectCorners(layer->bounds(), angle(), quad);
    dst->clearRect(rect);
    warpQuadFromPyramid(dst, layer, quad, rect);
    return dst;
}

QString StraightenTool::toolName()
{
    return QStringLiteral("Straighten");
}

QString StraightenTool::basicControls()
{
    return QStringLiteral("ToolControls/Straighten.qml");
}

QString StraightenTool::icon()
{
    return QStringLiteral("Images/Icons/Straighten");
}

void StraightenTool::onActivate(Project *p)
{
    m_dragging = false;
    setAngle(0.0f);
    // Without a project the bounds are an empty rectangle, which autoCropRect() hands back
    // unchanged.
    m_imageBounds = p ? QRect(0, 0, p->width, p->height) : QRect(QPoint(0, 0), QPoint(-1, -1));
}

void StraightenTool::onDeactivate(Project *)
{
    m_dragging = false;
    // Leaving the tool keeps a pending turn instead of dropping it; at angle zero this does
    // nothing.
    commitStraighten();
}

QRect StraightenTool::autoCropRect(const QRect &bounds, float angle)
{
    const double W = bounds.width();
    const double H = bounds.height();
    // An empty image would lead to a division by zero, and an angle that is not finite has no
    // meaningful conversion to whole pixels.
    if (W <= 0.0 || H <= 0.0 || !std::isfinite(angle))
        return bounds;
    const double c = std::fabs(std::cos(angle));
    const double s = std::fabs(std::sin(angle));
    // A w by h rectangle fits when c*w + s*h <= W and s*w + c*h <= H. Putting w = W*h/H into both
    // gives the two limits on h, and the smaller one holds. For 400 by 300 at a quarter turn they
    // are 400 and 225, so the crop is 300 by 225 with its corner at (50, 37).
    const double h = std::min(W * H / (c * W + s * H), H * H / (c * H + s * W));
    const double w = W * h / H;
    const int y1 = wholeOfNearly((H - h) * 0.5);
    const int x1 = wholeOfNearly(0.5 * (W - w));
    // QRect's second corner is the last pixel inside, hence the two subtractions of 1.
    const QRect rect(QPoint(x1, y1), QPoint(x1 + wholeOfNearly(w) - 1, y1 + wholeOfNearly(h) - 1));
    return rect.translated(bounds.topLeft());
}

void StraightenTool::commitStraighten()
{
    const float a = angle();
    if (a == 0.0f)
        return;
    Project *p = targetProject();
    if (!p || !canStraighten(p->selectedLayer())) {
        setAngle(0.0f);
        return;
    }
    auto *command = m_autoCrop ? new RotateLayerCommand(a, autoCropRect(m_imageBounds, a)) : new RotateLayerCommand(a);
    // The command already has its own angle and crop. The pending angle goes to zero before it
    // runs, or the preview would turn the rotated layer a second time.
    setAngle(0.0f);
    if (AppServices *services = AppServices::instance())
        services->executeCommand(command, this);
    else
        delete command;
    // A crop can change the project's size, so the bounds are read again after the command was
    // handed over.
    m_imageBounds = QRect(0, 0, p->width, p->height);
    refresh();
}

void StraightenTool::mousePress(ImageCanvas *canvas, Project *p, const float pos[2], float)
{
    // Cleared before the layer check, so that a refused press cannot carry on an earlier drag.
    m_dragging = false;
    if (!p || !canStraighten(p->selectedLayer())) {
        showErrorTip(tr("Please select a Bitmap Layer to straighten"));
        return;
    }
    const QPointF c = visibleCentre(canvas);
    m_pointerAngleAtPress = std::atan2(pos[1] - float(c.y()), pos[0] - float(c.x()));
    m_angleAtPress = angle();
    m_dragging = true;
}

void StraightenTool::mouseMove(ImageCanvas *canvas, Project *p, const float pos[2], float pressure)
{
    // A move without pressure means the button is up, and this is where a drag ends.
    if (pressure <= 0.0f) {
        m_dragging = false;
        return;
    }
    if (!m_dragging)
        return;
    const QPointF c = visibleCentre(canvas);
    // Pressed at angle 0.1 with the pointer at 0.5, a pointer now at 0.7 gives 0.3. Where atan2
    // jumps by a full turn, left of the centre, the picture stays the same.
    m_angle.store(m_angleAtPress - m_pointerAngleAtPress + std::atan2(pos[1] - float(c.y()), pos[0] - float(c.x())));
    if (p)
        p->recomposite();
    emit repaintRequired(QRectF());
    emit angleChanged();
}

bool StraightenTool::keyPress(ImageCanvas *, Project *, QKeyEvent *event)
{
    if (m_keyboardBlocked || !event)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitStraighten();
        return true;
    default:
        return false;
    }
}

void StraightenTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    Project *p = canvas ? CanvasView::of(canvas)->project() : nullptr;
    if (!painter || !p || !canStraighten(p->selectedLayer()))
        return;
    painter->save();
    clipToImage(painter, canvas);
    drawGrid(painter, canvas);
    if (m_autoCrop)
        drawAutoCropMask(painter, canvas);
    painter->restore();
}

void StraightenTool::clipToImage(QPainter *painter, ImageCanvas *canvas)
{
    Project *p = CanvasView::of(canvas)->project();
    const QPoint a = straightenViewPoint(canvas, 0.0f, 0.0f);
    const QPoint b = straightenViewPoint(canvas, float(p->width), float(p->height));
    painter->setClipRect(QRect(a, b).normalized(), Qt::ReplaceClip);
}

void StraightenTool::drawGrid(QPainter *painter, ImageCanvas *canvas)
{
    const CanvasView *view = CanvasView::of(canvas);
    Project *p = view->project();
    const int w = int(view->width());
    const int h = int(view->height());
    const QPoint g = straightenViewPoint(canvas, float((p->width - 1) / 2), float((p->height - 1) / 2));
    // Starting whole steps of 64 back puts one line exactly through the image's centre. With a
    // width of 1000 and the centre at 500 the first line is at 500 - 960 = -460.
    const int startX = g.x() - (w / 64) * 64;
    const int startY = g.y() - (h / 64) * 64;
    // The dark lines run 32 pixels off the light ones, halfway between them.
    for (const auto &[colour, offset] :
         {std::pair {QColor(50, 50, 50, 100), -32}, std::pair {QColor(250, 250, 140, 100), 0}}) {
        painter->setPen(QPen(colour, 1.0, Qt::DashLine));
        for (int x = startX + offset; x < w; x += 64)
            painter->drawLine(x, 0, x, h);
        for (int y = startY + offset; y < h; y += 64)
            painter->drawLine(0, y, w, y);
    }
    painter->setPen(QPen(QColor(20, 20, 20, 255), 1.0));
    painter->drawLine(g.x() - 16, g.y(), g.x() + 16, g.y());
    painter->drawLine(g.x(), g.y() - 16, g.x(), g.y() + 16);
}

void StraightenTool::drawAutoCropMask(QPainter *painter, ImageCanvas *canvas)
{
    Project *p = CanvasView::of(canvas)->project();
    const QRect image(0, 0, p->width, p->height);
    const QRect crop = autoCropRect(image, angle());
    const auto viewRect = [canvas](const QRect &r) {
        const QPoint a = straightenViewPoint(canvas, float(r.left()), float(r.top()));
        // right() and bottom() name the last pixel inside, so one is added to reach its far edge.
        const QPoint b = straightenViewPoint(canvas, float(r.right()) + 1.0f, float(r.bottom()) + 1.0f);
        return QRectF(a, b);
    };
    QPainterPath outside;
    outside.addRect(viewRect(image));
    QPainterPath inside;
    inside.addRect(viewRect(crop));
    painter->setPen(QPen(QColor(220, 220, 220, 200), 2.0));
    painter->setBrush(QColor(20, 20, 20, 180));
    // Only the ring between image and crop is filled; the pen outlines both of its borders.
    painter->drawPath(outside.subtracted(inside));
}
