/*
 * Carries one transform from lift to commit. Activation copies pixels into a floating surface and
 * sets two equal quads, the source and the current one; from then on the preview warps the
 * floating pixels onto the current quad. Deactivation compares the two quads and, when they
 * differ, passes the current one to a command, so accepting is just leaving the tool and
 * cancelling is resetting the quad before leaving. The surfaces, the quad and the live selection
 * mask are shared with the compositor, so the lift, the commit and the reset in cancel run under
 * the project mutex.
 */
#include "TransformTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "QuadWarp.h"
#include "Selection.h"
#include "StencilOps.h"
#include "TransformCommand.h"
#include "TransformGeometry.h"

#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

// QRect's right and bottom are inclusive, so 1 is added to reach the outer edge: a rectangle at
// (10, 20) of size 30 by 40 has right 39 and bottom 59 and gives (10, 20), (40, 20), (40, 60),
// (10, 60). handleAt and updateHandles rely on this order of corners.
void setRectCorners(const QRect &r, float quad[4][2])
{
    const float x0 = float(r.left());
    const float y0 = float(r.top());
    const float x1 = float(r.right()) + 1.0f;
    const float y1 = float(r.bottom()) + 1.0f;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        quad[i][0] = corners[i][0];
        quad[i][1] = corners[i][1];
    }
}

} // namespace

TransformTool::TransformTool() = default;

TransformTool::~TransformTool()
{
    releaseSurfaces();
}

bool TransformTool::hasPreview()
{
    return m_floating != nullptr;
}
bool TransformTool::showInToolPanel()
{
    return false;
}
bool TransformTool::isTransient()
{
    return true;
}

ImageSurfaceBase *TransformTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                  const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                  const StepRect &rect)
{
    if (!m_floating)
        return dst;
    // The stroke buffer is idle while a transform is open: it is the warp's
    // scratch.
    auto *scratch = const_cast<Paint16Surface *>(stroke);
    // A saved mask exists just when activation found a selection, so its absence means that the
    // whole layer was lifted.
    const bool wholeLayer = m_savedMask == nullptr;
    compositeTransformed(dst, base, m_floating, scratch, m_maskScratch, m_savedMask, m_current, wholeLayer, rect);
    if (!wholeLayer && selectionMask && m_maskScratch) {
        // The marching ants follow the moved pixels.
        auto *mask = const_cast<ImageSurfaceBase *>(selectionMask);
        mask->copyFromRect(m_maskScratch, StepRect(QRect(rect), 1));
    }
    return dst;
}

void TransformTool::onActivate(Project *p)
{
    // Surfaces left from an earlier opening go first, so the early returns below leave the tool
    // closed, with no preview.
    releaseSurfaces();
    m_hovered = -1;
    m_sourceRect = QRect();
    if (!p) {
        returnToPreviousTool();
        return;
    }
    {
        QMutexLocker locker(&p->projectMutex);
        Layer *layer = p->selectedLayer();
        ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
        if (!surface || surface->width() <= 0 || surface->height() <= 0) {
            // Unlocked before the hand-back, because onDeactivate takes the same mutex.
            locker.unlock();
            // A text or adjustment layer has no pixels to lift: the tool
            // hands back at once, so the status line says why nothing opened.
            if (!surface)
                showErrorTip(tr("Please select a Bitmap Layer to transform"));
            returnToPreviousTool();
            return;
        }
        Selection *selection = p->selection;
        const bool selectionMode = selection && !selection->isClear() && selection->bounds().isValid();
        if (selectionMode) {
            m_sourceRect = selection->bounds();
        } else {
            // Cropped first, so that the frame fits the layer's content and not the surface's
            // spare area.
            surface->cropToContent();
            m_sourceRect = surface->bounds();
        }
        auto *floating = m_sourceRect.isEmpty() ? nullptr : new ImageSurfaceBase(m_sourceRect);
        // A size other than the one asked for is how a failed allocation shows here.
        if (!floating || floating->size() != m_sourceRect.size()) {
            // Nothing to lift (a layer with no content), or no memory for it.
            delete floating;
            m_sourceRect = QRect();
            locker.unlock();
            returnToPreviousTool();
            return;
        }
        if (selectionMode) {
            const BlendStencilStepLuma lift {};
            lift.blend(floating, surface, selection->mask(), StepRect(m_sourceRect, 1), 1.0f);
            // The mask is saved over the selection's bounds alone; restoreSelection fills the rest
            // as unselected.
            m_savedMask = new ImageSurfaceBase(m_sourceRect);
            m_savedMask->copyFromRect(selection->mask(), StepRect(m_sourceRect, 1));
            // The size of the whole project, since the moved selection may land far from where it
            // was lifted.
            m_maskScratch = new ImageSurfaceBase(QRect(0, 0, p->width, p->height));
        } else {
            floating->copyFrom(surface);
        }
        // From here on hasPreview reports true. It is set after the pixels are in place and still
        // under the mutex.
        m_floating = floating;
        setRectCorners(m_sourceRect, m_source);
        // Both quads start equal, so a transform that is opened and left without a drag counts as
        // unchanged and commits nothing.
        setRectCorners(m_sourceRect, m_current);
        updateHandles();
    }
    p->recompositeRect(m_sourceRect);
    m_keyboardBlocked = false;
}

void TransformTool::onDeactivate(Project *p)
{
    // Only honoured when the window deactivated the tool around another
    // command; a change of tool or project decides the tool itself.
    returnToPreviousTool();
    if (!p) {
        releaseSurfaces();
        repaintOverlay();
        return;
    }
    QMutexLocker locker(&p->projectMutex);
    if (m_floating) {
        // The preview wrote the moved selection into the live mask; the
        // command lifts again from the selection as it was.
        if (m_savedMask)
            restoreSelection(p);
        // An unmoved quad issues no command, which keeps an empty step out of the undo history.
        // The command is given the quad and not the floating pixels.
        Layer *layer = p->selectedLayer();
        AppServices *services = AppServices::instance();
        if (layer && layer->editSurface() && !isUnchanged() && services) {
            auto *command = new TransformCommand(m_current);
            command->setName(toolName());
            services->executeCommand(command, this);
        }
    }
    // Freed before the mutex is released, because compositePreview reads these surfaces.
    releaseSurfaces();
    locker.unlock();
    repaintOverlay();
}

void TransformTool::repaintOverlay()
{
    // Asked for as a rectangle, which the view adds to any other repaint it
    // has pending, rather than as a whole repaint, which a partial one
    // before the next frame can narrow.
    const QRectF drawn = std::exchange(m_overlayBounds, QRectF());
    // An empty rectangle is not sent, since quadChanged uses one to ask for a repaint of the view.
    if (!drawn.isEmpty())
        emit repaintRequired(drawn);
}

int TransformTool::handleAt(const float pos[2], float r)
{
    float s[2];
    mapToSource(pos, s);
    // Corners are tested before edges and win where both could match. The distances are compared
    // squared, which spares a square root.
    for (int i = 0; i < 4; ++i) {
        const float dx = s[0] - m_source[i][0];
        const float dy = s[1] - m_source[i][1];
        if (r * r > dx * dx + dy * dy)
            return 4 + i;
    }
    const auto &c = m_source;
    // Each edge zone is 2r thick and stops 4r short of the corners. For a top edge from x 0 to 100
    // and r = 8 it spans x 32 to 68, while the corner zones reach less than 8 from their points;
    // the gaps between belong to no handle.
    const QRectF edges[4] = {
        QRectF(QPointF(c[0][0] + 4 * r, c[0][1] - r), QPointF(c[1][0] - 4 * r, c[1][1] + r)),
        QRectF(QPointF(c[1][0] - r, c[1][1] + 4 * r), QPointF(c[2][0] + r, c[2][1] - 4 * r)),
        QRectF(QPointF(c[3][0] + 4 * r, c[3][1] - r), QPointF(c[2][0] - 4 * r, c[2][1] + r)),
        QRectF(QPointF(c[0][0] - r, c[0][1] + 4 * r), QPointF(c[3][0] + r, c[3][1] - 4 * r)),
    };
    const QPointF sp(s[0], s[1]);
    for (int i = 0; i < 4; ++i)
        if (edges[i].contains(sp))
            return i;
    return -1;
}

void TransformTool::accept()
{
    // Nothing is committed here: onDeactivate issues the command when the tool is deactivated.
    returnToPreviousTool();
}

void TransformTool::cancel()
{
    if (!active)
        return;
    // Kept in a local, because the project is still needed after the hand-back below.
    Project *p = project;
    {
        // The compositor reads the quad from its threads under the project
        // mutex.
        QMutexLocker locker(p ? &p->projectMutex : nullptr);
        // The quad must be reset before the hand-back: with it equal to the source, isUnchanged
        // holds and onDeactivate issues no command.
        for (int i = 0; i < 4; ++i) {
            m_current[i][0] = m_source[i][0];
            m_current[i][1] = m_source[i][1];
        }
        if (p && m_savedMask)
            restoreSelection(p);
    }
    updateHandles();
    returnToPreviousTool();
    if (p) {
        {
            // The preview used the stroke buffer as scratch, so what the warp left there is
            // cleared before the full recomposite.
            QMutexLocker locker(&p->projectMutex);
            if (p->strokeBuffer)
                p->strokeBuffer->clear();
        }
        p->recomposite();
    }
}

void TransformTool::blockKeyboardInput(bool block)
{
    m_keyboardBlocked = block;
}

bool TransformTool::keyPress(ImageCanvas *, Project *, QKeyEvent *event)
{
    if (m_keyboardBlocked || !event)
        return false;
    // Escape and Enter end the transform but return false like any other key.
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        break;
    default:
        break;
    }
    return false;
}

void TransformTool::mapToSource(const float pos[2], float out[2]) const
{
    // quadTransform maps image points back to the lifted pixels.
    const QuadTransform m = quadTransform(m_current, m_sourceRect);
    const float x = pos[0];
    const float y = pos[1];
    // The divisor of the projective mapping; it is what lets a quad with perspective map back
    // correctly. It can reach zero, so the result may not be finite, which insideSource checks
    // for. As an example, with the quad moved 10 to the right, image point (15, 5) maps to (5, 5).
    const float w = m[2] * x + m[5] * y + m[8];
    out[0] = (m[0] * x + m[3] * y + m[6]) / w;
    out[1] = (m[1] * x + m[4] * y + m[7]) / w;
}

bool TransformTool::isUnchanged() const
{
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            if (!(std::fabs(m_current[i][k] - m_source[i][k]) <= 0.01f))
                return false;
    return true;
}

void TransformTool::updateHandles()
{
    for (int i = 0; i < 4; ++i) {
        // The mask wraps 3 to 0, so the left handle sits midway between the bottom-left and
        // top-left corners. For corners (0, 0) and (100, 0) the top handle is at (50, 0). The
        // numbering matches handleAt, which m_hovered depends on.
        const int j = (i + 1) & 3;
        m_handles[i][0] = (m_current[i][0] + m_current[j][0]) * 0.5f;
        m_handles[i][1] = (m_current[i][1] + m_current[j][1]) * 0.5f;
        m_handles[4 + i][0] = m_current[i][0];
        m_handles[4 + i][1] = m_current[i][1];
    }
}

QRect TransformTool::quadPixelBounds() const
{
    return wholePixelRect(quadBounds(m_current));
}

float TransformTool::handleRadius(ImageCanvas *canvas)
{
    const CanvasView *view = CanvasView::of(canvas);
    const float zoom = view && view->zoom() > 0.0f ? view->zoom() : 1.0f;
    // Divided by the zoom so that the target keeps its size on screen: 4 image pixels at zoom 2,
    // 16 at zoom 0.5. Without a usable view the zoom counts as 1.
    return 0.5f * 16.0f / zoom;
}

void TransformTool::paintHandles(QPainter *painter, ImageCanvas *canvas)
{
    if (!painter || !canvas || !m_floating)
        return;
    const CanvasView *view = CanvasView::of(canvas);
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < 4; ++i) {
        const QPoint a = view->mapToView(m_current[i]);
        const QPoint b = view->mapToView(m_current[(i + 1) & 3]);
        if (i == m_hovered) {
            painter->setPen(QPen(QColor(200, 200, 200, 150), 5, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(a, b);
        }
        // Difference with mid grey keeps the thin line visible on dark and light images alike:
        // black turns to 128 and white to 127. The normal mode is put back after each line, as the
        // hovered line and the handles need it.
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
        painter->setPen(QPen(QColor(128, 128, 128, 255), 1));
        painter->drawLine(a, b);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Starts null, which a union ignores, and grows to enclose the eight handle centres.
    QRect drawn;
    for (int i = 0; i < 8; ++i) {
        const QPoint centre = view->mapToView(m_handles[i]);
        drawHandle(painter, centre, i == m_hovered, i < 4 ? 8 : 12);
        drawn |= QRect(centre, QSize(1, 1));
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The largest handle and the hovered edge's wide line reach 8 pixels out.
    noteOverlay(canvas, drawn.adjusted(-10, -10, 10, 10));
}

void TransformTool::noteOverlay(ImageCanvas *canvas, const QRect &viewRect)
{
    const CanvasView *view = CanvasView::of(canvas);
    float a[2], b[2];
    view->mapToCanvas(viewRect.left(), viewRect.top(), a);
    // One is added to right and bottom because the view rectangle is inclusive.
    view->mapToCanvas(viewRect.right() + 1, viewRect.bottom() + 1, b);
    // Gathered over successive paints, so places the frame has since left are covered too.
    // Normalizing keeps the rectangle valid if the view mapping swaps its corners.
    m_overlayBounds |= QRectF(QPointF(a[0], a[1]), QPointF(b[0], b[1])).normalized();
}

void TransformTool::drawHandle(QPainter *painter, const QPoint &centre, bool highlighted, int size)
{
    // Half the size, plus 2 when highlighted: an edge handle of 8 gets radius 4, or 6 under the
    // pointer.
    const int r = size / 2 + (highlighted ? 2 : 0);
    painter->setPen(QColor(20, 20, 20, 180));
    painter->setBrush(QColor(200, 200, 200, highlighted ? 150 : 50));
    painter->drawEllipse(QRect(QPoint(centre.x() - r, centre.y() - r), QPoint(centre.x() + r - 1, centre.y() + r - 1)));
    // The brush is cleared so that later shapes from this painter are not filled.
    painter->setBrush(Qt::NoBrush);
}

void TransformTool::returnToPreviousTool()
{
    if (AppServices *services = AppServices::instance())
        services->setTool(services->previousTool());
}

// The caller must take oldBounds before it changes the quad; otherwise the pixels just left would
// keep the old preview.
void TransformTool::quadChanged(Project *p, const QRect &oldBounds)
{
    updateHandles();
    if (p)
        p->recompositeRect(oldBounds | quadPixelBounds());
    emit repaintRequired(QRectF());
}

bool TransformTool::insideSource(const float pos[2]) const
{
    float s[2];
    mapToSource(pos, s);
    // Converting a float beyond the int range is undefined in C++, so points that are not finite
    // or lie past a billion are turned away first.
    if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || std::fabs(s[0]) > 1.0e9f || std::fabs(s[1]) > 1.0e9f)
        return false;
    // With a source whose right is 39, an x of 39.9 truncates to 39 and is inside, while 40.0 is
    // outside.
    return m_sourceRect.contains(int(s[0]), int(s[1]));
}

void TransformTool::restoreSelection(Project *p)
{
    Selection *selection = p->selection;
    if (!selection || !m_savedMask)
        return;
    ImageSurfaceBase *mask = selection->mask();
    // The preview may have written the moved selection outside the source rectangle, so the whole
    // mask is reset before the saved part goes back. The bounds are derived from the mask and come
    // last.
    mask->fill(0xff000000u);
    mask->copyFromRect(m_savedMask, StepRect(m_sourceRect, 1));
    selection->updateBounds();
}

void TransformTool::releaseSurfaces()
{
    // Each pointer is nulled after its delete, so this can run again from activation, deactivation
    // and the destructor, and hasPreview turns false.
    delete m_floating;
    m_floating = nullptr;
    delete m_savedMask;
    m_savedMask = nullptr;
    delete m_maskScratch;
    m_maskScratch = nullptr;
}
