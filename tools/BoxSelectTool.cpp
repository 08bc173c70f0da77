/*
 * Turns a pointer drag into the bounds of a rectangular or elliptical selection. Beginning a shape
 * fixes an anchor and a moving corner, dragging moves that corner, and updateRect derives m_rect
 * from the two, applying Shift and Alt, and requests a repaint. Anchor and corner are positions on
 * the grid between pixels, while m_rect is a QRect whose right and bottom are the last pixels
 * inside, hence the ones added and subtracted throughout. The ellipse tool inherits all of this
 * geometry and differs in its drawing, labels and command.
 */
#include "BoxSelectTool.h"

#include "CanvasView.h"
#include "Project.h"
#include "SelectionCommands.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// Gives the nearest line between pixels rather than the pixel under the pointer: 2.4 becomes 2 and
// 2.5 becomes 3.
QPoint roundedPoint(const float pos[2])
{
    return QPoint(int(pos[0] + 0.5f), int(pos[1] + 0.5f));
}

// Both ends count as inside. Nothing is swapped here, so from must be the top left and to the
// bottom right.
bool withinBox(const QPoint &p, const QPoint &from, const QPoint &to)
{
    return p.x() >= from.x() && p.x() <= to.x() && p.y() >= from.y() && p.y() <= to.y();
}

// Not empty, so that a click's empty rectangle still marks its place.
QRect atLeastAPixel(const QRect &r)
{
    // QRect::united ignores a null rectangle, so without this the place of an empty shape would
    // drop out of the repaint area.
    return r.isValid() ? r : QRect(r.topLeft(), QSize(1, 1));
}

} // namespace

BoxSelectTool::BoxSelectTool()
{
    setShortcut(QKeySequence(QStringLiteral("M")));
}

QString BoxSelectTool::toolName()
{
    // The context is the base class name, not this class, so translations are looked up there;
    // changing either string loses them.
    return QCoreApplication::translate("SelectionToolBase", "Box Select");
}

QString BoxSelectTool::basicControls()
{
    return QStringLiteral("ToolControls/BoxSelect.qml");
}

QString BoxSelectTool::icon()
{
    return QStringLiteral("Images/Icons/SelectRect");
}

bool BoxSelectTool::hasResizeHandles()
{
    return true;
}

void BoxSelectTool::onActivate(Project *)
{
    resetShape();
    m_anchor = m_current = QPoint(0, 0);
    // The last pixel lies before the first, which is how QRect expresses a width and height of 0.
    m_rect = QRect(QPoint(0, 0), QPoint(-1, -1));
}

void BoxSelectTool::beginShape(ImageCanvas *, Project *, const float pos[2], Qt::KeyboardModifiers modifiers)
{
    // Needs m_dragMode and m_handleUnderPointer to be set already, as they decide between resizing
    // the pending shape and starting a new one.
    if (m_dragMode == DraggingHandle) {
        const QPoint corners[4] = {QPoint(m_rect.left(), m_rect.top()), QPoint(m_rect.right() + 1, m_rect.top()),
                                   QPoint(m_rect.right() + 1, m_rect.bottom() + 1),
                                   QPoint(m_rect.left(), m_rect.bottom() + 1)};
        // Edges 4 to 7 borrow corners 0 to 3, and each borrowed corner lies on its edge: the right
        // edge, 5, takes corner 1, the top right. The mask keeps the index within the array even
        // for -1.
        const int i = (m_handleUnderPointer >= 4 ? m_handleUnderPointer - 4 : m_handleUnderPointer) & 3;
        m_current = corners[i];
        // The opposite corner stays put, so dragging corner 1 anchors the shape at corner 3.
        m_anchor = corners[(i + 2) % 4];
        // Inverted when the grabbed corner is left of or above the anchor, until the first
        // updateRect puts the sides in order. That is why updateRect normalizes the old rectangle.
        m_rect = QRect(m_anchor, m_current - QPoint(1, 1));
        m_centre = QPoint((m_anchor.x() + m_current.x() - 1) / 2, (m_anchor.y() + m_current.y() - 1) / 2);
    } else {
        const QPoint p = roundedPoint(pos);
        m_anchor = m_current = m_centre = p;
        // Ending one pixel before p makes the shape 0 by 0 until the pointer moves.
        m_rect = QRect(p, p - QPoint(1, 1));
    }
    m_squareConstraint = modifiers.testFlag(Qt::ShiftModifier);
    m_fromCentre = modifiers.testFlag(Qt::AltModifier);
    repaintAll();
}

void BoxSelectTool::dragShape(ImageCanvas *canvas, Project *, const float pos[2], Qt::KeyboardModifiers)
{
    const QPoint p = roundedPoint(pos);
    const int handle = m_handleUnderPointer;
    // Corners, and the -1 of a shape drawn from scratch, follow the pointer on both axes. The
    // right and left edges move only x, the top and bottom edges only y, so the other coordinate
    // keeps the value beginShape gave it.
    if (handle < 4 || handle == 5 || handle == 7)
        m_current.setX(p.x());
    if (handle < 4 || handle == 4 || handle == 6)
        m_current.setY(p.y());
    updateRect(m_anchor.x(), m_anchor.y(), m_current.x(), m_current.y(), canvas);
}

// Works on copies of the points, so the unconstrained corner survives in m_current and letting go
// of Shift brings the free shape back.
void BoxSelectTool::updateRect(int ax, int ay, int cx, int cy, ImageCanvas *canvas)
{
    if (m_squareConstraint) {
        // The shorter side wins and the drag direction is kept: from anchor (10, 10) to (30, 18) s
        // is 8 and the corner becomes (18, 18).
        const int s = std::min(std::abs(cx - ax), std::abs(cy - ay));
        cx = cx - ax > 0 ? ax + s : ax - s;
        cy = cy - ay > 0 ? ay + s : ay - s;
    }
    int left, right, top, bottom;
    if (m_fromCentre) {
        // The pointer distance is half the size: with the centre at 10 and the pointer at 14 the
        // sides are 6 and 14, so pixels 6 to 13 are selected.
        const int hx = std::abs(cx - m_centre.x());
        const int hy = std::abs(cy - m_centre.y());
        left = m_centre.x() - hx;
        right = m_centre.x() + hx;
        top = m_centre.y() - hy;
        bottom = m_centre.y() + hy;
    } else {
        left = std::min(ax, cx);
        right = std::max(ax, cx);
        top = std::min(ay, cy);
        bottom = std::max(ay, cy);
    }
    const QRect old = m_rect;
    m_rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // The size label sits above and to the right of the shape.
    const CanvasView *view = CanvasView::of(canvas);
    const float zoom = view && view->zoom() > 0.0f ? view->zoom() : 1.0f;
    // The margins are view pixels but the repaint area is in image pixels, so at zoom 2 the 100 to
    // the right become 50.
    const auto image = [zoom](int n) { return int(float(n) / zoom); };
    // Covers the old shape as well as the new one, otherwise a shrinking shape would leave its
    // former outline behind.
    const QRect dirty = atLeastAPixel(old.normalized())
                            .united(atLeastAPixel(m_rect))
                            .adjusted(-image(10), -image(40), image(100), image(10));
    emit repaintRequired(QRectF(dirty));
}

void BoxSelectTool::endDrag(ImageCanvas *, Project *, const float[2], Qt::KeyboardModifiers)
{
    // m_rect is kept, so the shape stays pending; going idle makes the overlay draw handles
    // instead of the moving dashes.
    m_dragMode = Idle;
    repaintAll();
}

bool BoxSelectTool::keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    SelectionToolBase::keyPress(canvas, project, event);
    // Qt reports the modifiers as they stand after the event, so pressing Shift already counts as
    // held and releasing it as gone.
    followModifiers(canvas, event->modifiers());
    return false;
}

bool BoxSelectTool::keyRelease(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    SelectionToolBase::keyRelease(canvas, project, event);
    followModifiers(canvas, event->modifiers());
    return false;
}

// Shift and Alt reshape a drag at once, without a pointer move.
void BoxSelectTool::followModifiers(ImageCanvas *canvas, Qt::KeyboardModifiers modifiers)
{
    m_fromCentre = modifiers.testFlag(Qt::AltModifier);
    m_squareConstraint = modifiers.testFlag(Qt::ShiftModifier);
    if (m_dragMode != Idle)
        updateRect(m_anchor.x(), m_anchor.y(), m_current.x(), m_current.y(), canvas);
}

SelectionToolCommand *BoxSelectTool::createSelectionCommand()
{
    auto *command = new SelectBoxCommand;
    command->bound = m_rect;
    return command;
}

int BoxSelectTool::handleAt(ImageCanvas *canvas, const float pos[2])
{
    // Without a shape there is nothing to grab, and -1 means no handle.
    if (!m_hasMadeSelection || !canvas)
        return -1;
    // Compared in view pixels, so the handles are equally easy to hit at every zoom.
    const QPoint p = CanvasView::of(canvas)->mapToView(pos);
    const QPoint corners[4] = {viewPoint(canvas, QPointF(m_rect.left(), m_rect.top())),
                               viewPoint(canvas, QPointF(m_rect.right(), m_rect.top())),
                               viewPoint(canvas, QPointF(m_rect.right(), m_rect.bottom())),
                               viewPoint(canvas, QPointF(m_rect.left(), m_rect.bottom()))};
    // Corners are tested before edges because the edge strips below also cover them. Each target
    // is 16 pixels wide, from 8 before the corner to 7 after it.
    for (int i = 0; i < 4; ++i)
        if (withinBox(p, corners[i] - QPoint(8, 8), corners[i] + QPoint(7, 7)))
            return i;
    for (int i = 0; i < 4; ++i) {
        const QPoint a = corners[i];
        const QPoint b = corners[(i + 1) % 4];
        const QPoint from(std::min(a.x(), b.x()) - 8, std::min(a.y(), b.y()) - 8);
        const QPoint to(std::max(a.x(), b.x()) + 8, std::max(a.y(), b.y()) + 8);
        // Side i joins corner i to the next one, which yields 4 for the top and then clockwise to
        // 7 for the left.
        if (withinBox(p, from, to))
            return 4 + i;
    }
    return -1;
}

QRect BoxSelectTool::viewRectOf(ImageCanvas *canvas, const QRect &r) const
{
    const QPoint a = viewPoint(canvas, QPointF(r.left(), r.top()));
    // One past the last pixel, so that the outline encloses the final column and row.
    const QPoint b = viewPoint(canvas, QPointF(r.right() + 1, r.bottom() + 1));
    return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
}

void BoxSelectTool::paintHandles(QPainter *painter, const QRect &v)
{
    // White under Difference inverts what is beneath it, so the outline shows on both light and
    // dark images.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->setPen(QPen(Qt::white, 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(v);
    const QPoint corners[4] = {v.topLeft(), QPoint(v.x() + v.width(), v.y()),
                               QPoint(v.x() + v.width(), v.y() + v.height()), QPoint(v.x(), v.y() + v.height())};
    const int h = m_handleUnderPointer;
    for (int i = 0; i < 4; ++i) {
        // An edge lights the corners at both its ends: 7 lights 3 and 0. The test for 4 and up
        // matters, since (h - 3) % 4 is 0 for -1 and would light the top left corner with nothing
        // under the pointer.
        const bool hot = h == i || (h >= 4 && h < 8 && (h - 4 == i || (h - 3) % 4 == i));
        if (hot) {
            painter->setBrush(QColor(255, 255, 255, 100));
            painter->drawRect(QRect(corners[i] - QPoint(8, 8), QSize(16, 16)));
        } else {
            // Black changes nothing under Difference, so only the white outline of a plain handle
            // is visible.
            painter->setBrush(Qt::black);
            painter->drawRect(QRect(corners[i] - QPoint(4, 4), QSize(8, 8)));
        }
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The cross on the fixed point and the size label of a shape being drawn.
void BoxSelectTool::paintDrawingMarks(QPainter *painter, ImageCanvas *canvas)
{
    const QPoint c = m_fromCentre ? viewPoint(canvas, QPointF(m_anchor.x(), m_anchor.y()))
                                  : viewPoint(canvas, QPointF(m_centre.x(), m_centre.y()));
    for (const auto &[colour, offset] : {std::pair {QColor(250, 250, 0), 4.0}, std::pair {QColor(Qt::black), 12.0}}) {
        painter->setPen(dashedPen(colour, offset));
        painter->drawLine(c - QPoint(8, 0), c + QPoint(8, 0));
        painter->drawLine(c - QPoint(0, 8), c + QPoint(0, 8));
    }
    drawSizeLabel(painter, viewRectOf(canvas, m_rect));
}

void BoxSelectTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    Project *p = canvas ? CanvasView::of(canvas)->project() : nullptr;
    if (!m_hasMadeSelection || m_dragMode == MovingSelection || !p)
        return;
    const QRect v = viewRectOf(canvas, m_rect);
    if (m_dragMode == Idle) {
        paintHandles(painter, v);
        return;
    }
    if (m_rect.isEmpty())
        return;
    static int counter = 0;
    // Advances once per paint, so the dashes creep along while the drag causes repaints. The black
    // pass is shifted by 8, half of the 16-step cycle.
    counter = (counter + 1) % 16;
    painter->save();
    painter->setClipRect(viewRectOf(canvas, QRect(0, 0, p->width, p->height)));
    const bool handle = m_dragMode == DraggingHandle;
    painter->setBrush(Qt::NoBrush);
    painter->setPen(dashedPen(handle ? QColor(140, 140, 250) : QColor(250, 250, 140), counter));
    painter->drawRect(v);
    painter->setPen(dashedPen(handle ? QColor(0, 0, 50) : QColor(Qt::black), counter + 8));
    painter->drawRect(v);
    // Ends the clip to the image before the marks are drawn, so the cross and the size label may
    // extend beyond it.
    painter->restore();
    paintDrawingMarks(painter, canvas);
}

void BoxSelectTool::drawSizeLabel(QPainter *painter, const QRect &viewRect)
{
    const QString text = QStringLiteral("%1x%2").arg(m_rect.width()).arg(m_rect.height());
    // The large rectangle only gives the text room to be measured; the size of the result is what
    // counts.
    const QRect textBound = painter->boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
    const int w = textBound.width();
    const int h = textBound.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Leaves 2 pixels between label and shape: with h 16 and the top at 100 the box spans 74 to
    // 98. Near the left or top of the view it is held at 0 to stay visible.
    const QRect box(std::max(viewRect.left(), 0), std::max(viewRect.top() - h - 10, 0), w + 20, h + 8);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 180));
    painter->drawRoundedRect(box, 8, 8);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
}

QString EllipseSelectTool::toolName()
{
    return QCoreApplication::translate("SelectionToolBase", "Ellipse Select");
}

QString EllipseSelectTool::basicControls()
{
    return QStringLiteral("ToolControls/EllipseSelect.qml");
}

QString EllipseSelectTool::icon()
{
    return QStringLiteral("Images/Icons/SelectEllipse");
}

SelectionToolCommand *EllipseSelectTool::createSelectionCommand()
{
    auto *command = new SelectEllipseCommand;
    // The command gets the bounding rectangle. Hit testing is inherited too, so the edges respond
    // along that rectangle and not along the curve.
    command->bound = m_rect;
    return command;
}

void EllipseSelectTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    Project *p = canvas ? CanvasView::of(canvas)->project() : nullptr;
    if (!m_hasMadeSelection || m_dragMode == MovingSelection || !p)
        return;
    const QRect v = viewRectOf(canvas, m_rect);
    const QRect imageView = viewRectOf(canvas, QRect(0, 0, p->width, p->height));
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QColor(255, 255, 255, 100));
    // Drawn before the clip is set, so the faint outline also shows where the ellipse leaves the
    // image.
    painter->drawEllipse(v);
    painter->setClipRect(imageView);
    if (m_dragMode != Idle && !m_rect.isEmpty()) {
        static int counter = 0;
        counter = (counter + 1) % 16;
        const bool handle = m_dragMode == DraggingHandle;
        painter->setPen(dashedPen(handle ? QColor(140, 140, 250) : QColor(250, 250, 140), counter));
        painter->drawEllipse(v);
        painter->setPen(dashedPen(handle ? QColor(0, 0, 50) : QColor(Qt::black), counter + 8));
        painter->drawEllipse(v);
        paintDrawingMarks(painter, canvas);
    }
    // Reached during a drag as well, whereas the box tool shows its handles only when idle.
    paintHandles(painter, v);
    painter->restore();
}
