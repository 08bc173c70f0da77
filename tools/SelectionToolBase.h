#ifndef DAUBRICK_SELECTIONTOOLBASE_H
#define DAUBRICK_SELECTIONTOOLBASE_H

#include "Tool.h"

#include <QPen>
#include <QPointF>

class SelectionToolCommand;

// The base of the tools that change the selection. A press starts a new
// shape, grabs a handle of the pending one, or (with Ctrl) drags the whole
// selection; the shape stays pending until it is committed, which hands one
// selection command to the main window. The combine mode (0 replace, 1 add,
// 2 subtract) is the user's choice, overridden for one gesture by Shift (add)
// and Alt (subtract).
class SelectionToolBase : public Tool {
    Q_OBJECT
    Q_PROPERTY(int featherSize READ featherSize WRITE setFeatherSize NOTIFY featherSizeChanged)
    Q_PROPERTY(int combineMode READ combineMode WRITE setCombineMode NOTIFY combineModeChanged)
    Q_PROPERTY(bool hasMadeSelection READ hasMadeSelection NOTIFY hasMadeSelectionChanged)
public:
    enum DragMode { Idle = 0, Drawing = 1, DraggingHandle = 2, MovingSelection = 3 };

    SelectionToolBase();

    int featherSize() const { return m_featherSize; }
    void setFeatherSize(int size);
    int combineMode() const { return m_combineMode; }
    void setCombineMode(int mode);
    bool hasMadeSelection() const { return m_hasMadeSelection; }
    int effectiveCombineMode() const { return m_effectiveCombineMode; }
    int dragMode() const { return m_dragMode; }
    int handleUnderPointer() const { return m_handleUnderPointer; }

    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel();

    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    bool keyRelease(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    bool previewsOverComposite() override;
    void onDeactivate(Project *project) override;

    // A press that starts a new shape or a handle drag (never a selection
    // drag); dragMode already tells which.
    virtual void beginShape(ImageCanvas *canvas, Project *project, const float pos[2],
                            Qt::KeyboardModifiers modifiers) = 0;
    // The pointer moved with the button held, drawing or dragging a handle.
    virtual void dragShape(ImageCanvas *canvas, Project *project, const float pos[2],
                           Qt::KeyboardModifiers modifiers) = 0;
    // The button was released after a press that began a shape. The canvas
    // is null when a deactivation ends the drag.
    virtual void endDrag(ImageCanvas *canvas, Project *project, const float pos[2],
                         Qt::KeyboardModifiers modifiers) = 0;
    // The pointer moved with no button while a shape is being drawn.
    virtual void hoverShape(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers);
    // A new command for the pending shape; the caller sets its combine mode
    // and feather and owns it.
    virtual SelectionToolCommand *createSelectionCommand() = 0;
    // The handle of the pending shape under an image point, or -1.
    virtual int handleAt(ImageCanvas *canvas, const float pos[2]);
    // Whether the handles show resize cursors.
    virtual bool hasResizeHandles();

signals:
    void featherSizeChanged();
    void combineModeChanged();
    void hasMadeSelectionChanged();

protected:
    // Hands the pending shape (or the selection drag) to the main window as
    // one undoable command and ends the gesture.
    void commitSelection(Project *project);
    void updateCursor(bool ctrlHeld);
    // Back to no gesture and nothing pending, for an activation.
    void resetShape();
    // Moves the mask live while the whole selection is dragged.
    void moveSelectionMask(Project *project, const float pos[2]);
    void repaintAll() { emit repaintRequired(QRectF()); }
    // The overlays' marching line: 8 pixels on, 8 off, from the offset.
    static QPen dashedPen(const QColor &colour, qreal offset);
    static QPoint viewPoint(ImageCanvas *canvas, const QPointF &imagePoint);

    int m_handleUnderPointer = -1;
    bool m_hasMadeSelection = false;
    int m_combineMode = 0;
    int m_effectiveCombineMode = 0;
    int m_savedCombineMode = 0;
    int m_dragMode = Idle;
    float m_moveStart[2] = {0.0f, 0.0f};
    int m_featherSize = 0;
    bool m_buttonDown = false;
    int m_replaceCursor = 15;
    int m_addCursor = 16;
    int m_subtractCursor = 17;

private:
    void finishGesture(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers);
    void modifierKey(Project *project, Qt::KeyboardModifiers modifiers);
};

#endif
