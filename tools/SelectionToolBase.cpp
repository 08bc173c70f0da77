/*
 * Runs the gesture shared by the selection tools: the base tracks drag mode, modifier keys, cursor
 * and combine mode, while the virtual shape methods handle the shape itself. mousePress picks the
 * gesture, mouseMove feeds it while pressure is above 0 and otherwise calls finishGesture, and a
 * drawn shape then waits with m_hasMadeSelection set. Enter, accept, a press away from the handles
 * or a deactivation lead to commitSelection, which turns the pending shape or the moved mask into
 * one command and resets the state.
 */
#include "SelectionToolBase.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"
#include "SelectionCommands.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutexLocker>

namespace {

// A missing project or selection counts as clear, which makes the next press replace and rules out
// a selection drag.
bool selectionIsClear(const Project *project)
{
    return !project || !project->selection || project->selection->isClear();
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

} // namespace

SelectionToolBase::SelectionToolBase()
{
    cursorIndex = m_replaceCursor;
}

void SelectionToolBase::setFeatherSize(int size)
{
    if (size == m_featherSize)
        return;
    m_featherSize = size;
    emit featherSizeChanged();
}

void SelectionToolBase::setCombineMode(int mode)
{
    if (mode == m_combineMode)
        return;
    // The effective mode follows at once, so a shape that is already pending is committed with the
    // new mode too.
    m_combineMode = mode;
    m_effectiveCombineMode = mode;
    updateCursor(false);
    emit combineModeChanged();
}

void SelectionToolBase::accept()
{
    if (m_hasMadeSelection)
        commitSelection(project);
}

void SelectionToolBase::cancel()
{
    m_hasMadeSelection = false;
    emit hasMadeSelectionChanged();
    repaintAll();
}

QPen SelectionToolBase::dashedPen(const QColor &colour, qreal offset)
{
    QPen pen(colour, 1.0);
    pen.setDashPattern({8.0, 8.0});
    pen.setDashOffset(offset);
    return pen;
}

QPoint SelectionToolBase::viewPoint(ImageCanvas *canvas, const QPointF &imagePoint)
{
    const float p[2] = {float(imagePoint.x()), float(imagePoint.y())};
    return CanvasView::of(canvas)->mapToView(p);
}

void SelectionToolBase::hoverShape(ImageCanvas *, Project *, const float[2], Qt::KeyboardModifiers) { }
// With -1 from here mousePress never finds a handle, so a press while a shape is pending commits
// it and starts another.
int SelectionToolBase::handleAt(ImageCanvas *, const float[2])
{
    return -1;
}
bool SelectionToolBase::hasResizeHandles()
{
    return false;
}
bool SelectionToolBase::previewsOverComposite()
{
    return true;
}

void SelectionToolBase::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    // The lasso stays in its drawing mode between the clicks of a polygon.
    if (m_dragMode == Idle) {
        const int old = m_effectiveCombineMode;
        if (m_hasMadeSelection && m_handleUnderPointer != -1) {
            m_dragMode = DraggingHandle;
            // Modifier keys pressed since the shape was drawn may have changed the effective mode,
            // so the one finishGesture saved for this shape is put back.
            m_effectiveCombineMode = m_savedCombineMode;
            if (m_effectiveCombineMode != old)
                emit cursorChanged();
        } else {
            // The old shape must go out first, while m_effectiveCombineMode still holds its mode;
            // the lines below overwrite it.
            if (m_hasMadeSelection)
                commitSelection(project);
            m_hasMadeSelection = true;
            m_dragMode = Drawing;
            m_effectiveCombineMode = m_combineMode;
            // The order matters: with nothing selected there is nothing to add to, subtract from
            // or move, so the modifiers are ignored. Otherwise Shift wins over Alt, and Alt over
            // Ctrl.
            if (selectionIsClear(project)) {
                m_effectiveCombineMode = 0;
            } else if (modifiers & Qt::ShiftModifier) {
                m_effectiveCombineMode = 1;
            } else if (modifiers & Qt::AltModifier) {
                m_effectiveCombineMode = 2;
            } else if (modifiers & Qt::ControlModifier) {
                m_dragMode = MovingSelection;
                m_moveStart[0] = pos[0];
                m_moveStart[1] = pos[1];
            }
            emit hasMadeSelectionChanged();
            if (m_effectiveCombineMode != old)
                emit cursorChanged();
        }
    }
    m_buttonDown = true;
    if (m_dragMode != MovingSelection)
        beginShape(canvas, project, pos, modifiers);
}

void SelectionToolBase::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (pressure > 0.0f) {
        if (m_dragMode == MovingSelection) {
            moveSelectionMask(project, pos);
            if (CanvasView *view = CanvasView::of(canvas))
                view->recalcSelectionBoundary();
        } else if (m_dragMode == Drawing || m_dragMode == DraggingHandle) {
            dragShape(canvas, project, pos, modifiers);
        }
    } else {
        // This is reached on every move without pressure, not just on a release; finishGesture
        // returns at once when idle.
        finishGesture(canvas, project, pos, modifiers);
    }
    if (pressure == 0.0f && canvas) {
        const int h = handleAt(canvas, pos);
        if (h != m_handleUnderPointer) {
            m_handleUnderPointer = h;
            updateCursor(false);
            repaintAll();
        }
    }
}

// A release (or the end of a gesture that a deactivation forces).
void SelectionToolBase::finishGesture(ImageCanvas *canvas, Project *project, const float pos[2],
                                      Qt::KeyboardModifiers modifiers)
{
    if (m_dragMode == Idle)
        return;
    if (m_dragMode == MovingSelection) {
        commitSelection(project);
    } else {
        // The first call after a press ends the drag. If endDrag leaves the drag mode set, later
        // calls become hover moves, which lets a polygon go on between clicks.
        if (m_buttonDown)
            endDrag(canvas, project, pos, modifiers);
        else
            hoverShape(canvas, project, pos, modifiers);
        m_buttonDown = false;
    }
    m_savedCombineMode = m_effectiveCombineMode;
}

void SelectionToolBase::moveSelectionMask(Project *project, const float pos[2])
{
    if (!project || !project->selection)
        return;
    {
        QMutexLocker locker(&project->projectMutex);
        // The shift is measured from the press point, not the last move, so rounding does not add
        // up. A drag from (10, 20) to (13.7, 18.2) gives (3, -1), cut towards zero.
        project->selection->mask()->setOrigin(int(pos[0] - m_moveStart[0]), int(pos[1] - m_moveStart[1]));
    }
    emit repaintRequired(QRectF(0, 0, project->width, project->height));
}

void SelectionToolBase::commitSelection(Project *project)
{
    Command *command = nullptr;
    // This is tested first because mousePress sets m_hasMadeSelection for a selection drag as
    // well, when there is no shape to build a command from.
    if (m_dragMode == MovingSelection) {
        auto *move = new MoveSelectionCommand;
        if (project && project->selection) {
            QMutexLocker locker(&project->projectMutex);
            ImageSurfaceBase *mask = project->selection->mask();
            // The live drag only shifted the mask's origin. That shift goes into the command, and
            // the mask returns to (0, 0) before the command is handed over.
            move->offset = mask->origin();
            mask->setOrigin(0, 0);
            move->dirtyRegion |= QRect(0, 0, project->width, project->height);
        }
        command = move;
    } else if (m_hasMadeSelection) {
        SelectionToolCommand *shape = createSelectionCommand();
        shape->combineMode = m_effectiveCombineMode;
        shape->featherSize = m_featherSize;
        // Replacing also removes the old selection, so the area it covered is marked as changed.
        if (m_effectiveCombineMode == 0 && project && project->selection)
            shape->dirtyRegion |= project->selection->bounds();
        command = shape;
    }
    // The state is reset before the command is handed over, so anything that triggers finds the
    // tool idle.
    m_dragMode = Idle;
    m_hasMadeSelection = false;
    m_effectiveCombineMode = m_combineMode;
    if (command) {
        // Without services nobody takes the command over, so it is deleted here.
        if (AppServices *services = AppServices::instance())
            services->executeCommand(command, this);
        else
            delete command;
    }
    updateCursor(false);
    emit cursorChanged();
    emit hasMadeSelectionChanged();
    repaintAll();
}

void SelectionToolBase::updateCursor(bool ctrlHeld)
{
    // A handle takes precedence over the combine mode, and a number outside 0 to 7 leaves the
    // cursor as it was.
    if (m_handleUnderPointer != -1 && hasResizeHandles()) {
        static const int handleCursors[8] = {8, 7, 8, 7, 6, 5, 6, 5};
        if (m_handleUnderPointer >= 0 && m_handleUnderPointer < 8)
            setCursorIndex(handleCursors[m_handleUnderPointer]);
        return;
    }
    if (m_effectiveCombineMode == 1)
        setCursorIndex(m_addCursor);
    else if (m_effectiveCombineMode == 2)
        setCursorIndex(m_subtractCursor);
    else
        setCursorIndex(ctrlHeld ? 21 : m_replaceCursor);
}

void SelectionToolBase::resetShape()
{
    m_moveStart[0] = m_moveStart[1] = 0.0f;
    m_dragMode = Idle;
    m_buttonDown = false;
    m_hasMadeSelection = false;
    m_effectiveCombineMode = m_combineMode;
    updateCursor(false);
}

void SelectionToolBase::modifierKey(Project *project, Qt::KeyboardModifiers modifiers)
{
    // The mode is settled at the press: letting go of Shift halfway through a drag still adds.
    if (m_dragMode != Idle)
        return;
    const bool clear = selectionIsClear(project);
    if (clear)
        m_effectiveCombineMode = 0;
    else if (modifiers & Qt::ShiftModifier)
        m_effectiveCombineMode = 1;
    else if (modifiers & Qt::AltModifier)
        m_effectiveCombineMode = 2;
    else
        m_effectiveCombineMode = m_combineMode;
    updateCursor((modifiers & Qt::ControlModifier) && !clear);
}

bool SelectionToolBase::keyPress(ImageCanvas *, Project *project, QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The parameter hides the member of the same name, hence this->project. Enter counts as
        // handled even with nothing pending.
        if (m_hasMadeSelection)
            commitSelection(this->project);
        return true;
    }
    if (isModifierKey(key)) {
        modifierKey(project ? project : this->project, event->modifiers());
        return true;
    }
    return false;
}

bool SelectionToolBase::keyRelease(ImageCanvas *, Project *project, QKeyEvent *event)
{
    if (!isModifierKey(event->key()))
        return false;
    modifierKey(project ? project : this->project, event->modifiers());
    return true;
}

void SelectionToolBase::onDeactivate(Project *project)
{
    if (!project)
        return;
    // An unfinished gesture is ended first, which can leave a shape for the commit below. A
    // selection drag is committed inside finishGesture, which clears m_hasMadeSelection, so it is
    // not committed twice.
    if (m_dragMode != Idle) {
        const float origin[2] = {0.0f, 0.0f};
        finishGesture(nullptr, project, origin, QGuiApplication::keyboardModifiers());
    }
    if (m_hasMadeSelection)
        commitSelection(project);
}
