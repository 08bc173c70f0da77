/*
 * Builds a polygon from clicks and freehand drags and turns it into a selection command. A press
 * either starts the polygon, adds a corner or closes it; a drag appends points; a release closes
 * it if the drag ended on the first corner. m_path holds the whole outline and m_isOpen says
 * whether it is still growing, so each commit here is followed by clearing m_isOpen. The points
 * themselves stay until the next polygon starts or the tool is activated again.
 */
#include "LassoSelectTool.h"

#include "CanvasView.h"
#include "SelectionCommands.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>

LassoSelectTool::LassoSelectTool()
{
    setShortcut(QKeySequence(QStringLiteral("L")));
    m_replaceCursor = 18;
    m_addCursor = 19;
    m_subtractCursor = 20;
    cursorIndex = m_replaceCursor;
}

QString LassoSelectTool::toolName()
{
    return QCoreApplication::translate("SelectionToolBase", "Lasso Select");
}

QString LassoSelectTool::basicControls()
{
    return QStringLiteral("ToolControls/Lasso.qml");
}

QString LassoSelectTool::icon()
{
    return QStringLiteral("Images/Icons/Lasso");
}

void LassoSelectTool::onActivate(Project *)
{
    resetShape();
    m_path.clear();
    m_vertices.clear();
    m_isOpen = false;
    m_grabbedVertex = -1;
}

void LassoSelectTool::onDeactivate(Project *project)
{
    // An open polygon with three points or more is committed when the tool is left; a shorter one
    // encloses nothing and is dropped.
    if (m_isOpen) {
        if (m_path.size() > 2)
            commitSelection(project);
        m_isOpen = false;
    }
    SelectionToolBase::onDeactivate(project);
}

void LassoSelectTool::addCorner(const QPointF &p)
{
    // A corner goes into both lists, so index 0 is the same point in each. Freehand points go into
    // m_path alone and so never become handles.
    m_path.append(p);
    m_vertices.append(p);
    m_grabbedVertex = -1;
}

void LassoSelectTool::beginShape(ImageCanvas *, Project *project, const float pos[2], Qt::KeyboardModifiers)
{
    const QPointF p(pos[0], pos[1]);
    if (m_isOpen) {
        // Handle 0 is the first corner. With two points or fewer the press falls through to the
        // last branch and adds a corner there instead.
        if (m_handleUnderPointer == 0 && m_path.size() > 2) {
            commitSelection(project);
            m_isOpen = false;
        } else if (m_handleUnderPointer >= 1) {
            // Corners cannot be moved: a press on one adds nothing.
            m_grabbedVertex = m_handleUnderPointer;
        } else {
            addCorner(p);
            // Too few points to close on the first corner: the click adds
            // one, and its release must not close the polygon either.
            m_handleUnderPointer = -1;
        }
    } else {
        m_path.clear();
        m_vertices.clear();
        m_isOpen = true;
        m_handleUnderPointer = -1;
        m_hoverPoint = p;
        addCorner(p);
    }
    repaintAll();
}

void LassoSelectTool::dragShape(ImageCanvas *canvas, Project *, const float pos[2], Qt::KeyboardModifiers)
{
    // The press landed on an existing corner, so the drag must not add freehand points.
    if (m_grabbedVertex >= 0) {
        repaintAll();
        return;
    }
    // Zoomed out, points closer than a few view pixels add nothing.
    const CanvasView *view = CanvasView::of(canvas);
    if (view && view->zoom() < 1.0f && !m_path.isEmpty()) {
        // The distance is compared squared, in view pixels: a step of (2, 1) gives 5 and is
        // skipped, (2, 2) gives 8 and is kept. At a zoom of 1 or more this test is not made.
        const QPoint d = view->mapToView(pos) - viewPoint(canvas, m_path.last());
        if (d.x() * d.x() + d.y() * d.y() < 8)
            return;
    }
    m_path.append(QPointF(pos[0], pos[1]));
    // Other corners count as no handle here, so a freehand line may cross them. A 0 makes endDrag
    // close the polygon on release.
    m_handleUnderPointer = handleAt(canvas, pos) == 0 ? 0 : -1;
    repaintAll();
}

void LassoSelectTool::endDrag(ImageCanvas *, Project *project, const float[2], Qt::KeyboardModifiers)
{
    // When the press itself closed the polygon, m_isOpen is already false, so the release does not
    // commit a second time.
    if (m_isOpen && m_handleUnderPointer == 0 && m_path.size() > 2) {
        commitSelection(project);
        m_isOpen = false;
    }
    m_grabbedVertex = -1;
}

void LassoSelectTool::hoverShape(ImageCanvas *, Project *, const float pos[2], Qt::KeyboardModifiers)
{
    if (!m_isOpen)
        return;
    m_hoverPoint = QPointF(pos[0], pos[1]);
    repaintAll();
}

SelectionToolCommand *LassoSelectTool::createSelectionCommand()
{
    auto *command = new SelectLassoCommand;
    command->vertices = m_path;
    // Bounds that hold every pixel the fill can reach, fractional corners
    // included.
    command->shapeBounds = SelectLassoCommand::boundsOf(m_path);
    return command;
}

int LassoSelectTool::handleAt(ImageCanvas *canvas, const float pos[2])
{
    if (!m_isOpen || !canvas)
        return -1;
    const QPoint p = CanvasView::of(canvas)->mapToView(pos);
    // Each handle is a box of 16 by 16 view pixels, the same size on screen at any zoom: a corner
    // at x = 100 is hit from 92 to 107. Where boxes overlap the lowest index wins, which favours
    // the first corner and so closing.
    for (int i = 0; i < m_vertices.size(); ++i) {
        const QPoint v = viewPoint(canvas, m_vertices[i]);
        if (p.x() >= v.x() - 8 && p.x() <= v.x() + 7 && p.y() >= v.y() - 8 && p.y() <= v.y() + 7)
            return i;
    }
    return -1;
}

bool LassoSelectTool::keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        const bool used = SelectionToolBase::keyPress(canvas, project, event);
        // Return commits the polygon as it stands; the next click starts a
        // new one instead of growing the committed one.
        if (m_isOpen && !m_hasMadeSelection) {
            m_isOpen = false;
            repaintAll();
        }
        return used;
    }
    // Escape drops the polygon without committing. m_path may keep its points, since paintOverlay
    // ignores them while closed and beginShape clears them.
    m_isOpen = false;
    m_dragMode = Idle;
    m_hasMadeSelection = false;
    emit hasMadeSelectionChanged();
    repaintAll();
    return true;
}

void LassoSelectTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (!m_isOpen || !canvas || m_path.isEmpty())
        return;
    painter->save();
    if (m_path.size() >= 2) {
        QPolygon line;
        line.reserve(m_path.size());
        for (const QPointF &p : m_path)
            line.append(viewPoint(canvas, p));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(dashedPen(QColor(250, 250, 140), 0));
        painter->drawPolyline(line);
        painter->setPen(dashedPen(Qt::black, 8));
        painter->drawPolyline(line);
    }
    if (!m_buttonDown) {
        // Difference with mid grey keeps the line visible on both extremes: black becomes 128 and
        // white 127. It is drawn only with the button up, as a drag already adds points behind the
        // pointer.
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
        painter->setPen(QColor(128, 128, 128));
        painter->drawLine(viewPoint(canvas, m_hoverPoint), viewPoint(canvas, m_path.last()));
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QColor(10, 10, 10));
    painter->setBrush(QColor(200, 150, 100, 100));
    // Larger while a click would close the polygon.
    const qreal radius = m_handleUnderPointer == 0 ? 8.0 : 6.0;
    // m_vertices cannot be empty here: an open polygon got its first corner in beginShape, through
    // addCorner.
    painter->drawEllipse(QPointF(viewPoint(canvas, m_vertices.first())), radius, radius);
    painter->restore();
}
