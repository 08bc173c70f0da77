#ifndef DAUBRICK_BOXSELECTTOOL_H
#define DAUBRICK_BOXSELECTTOOL_H

#include "SelectionToolBase.h"

#include <QPoint>
#include <QRect>

// Selects an axis-aligned rectangle, drawn from a corner (or from its centre
// with Alt), square with Shift, and resized by eight handles while pending.
// Handles 0 to 3 are the corners from the top left clockwise, 4 to 7 the
// top, right, bottom and left edges.
class BoxSelectTool : public SelectionToolBase {
    Q_OBJECT
public:
    BoxSelectTool();

    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    bool keyRelease(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void beginShape(ImageCanvas *canvas, Project *project, const float pos[2],
                    Qt::KeyboardModifiers modifiers) override;
    void dragShape(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers) override;
    void endDrag(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers) override;
    SelectionToolCommand *createSelectionCommand() override;
    int handleAt(ImageCanvas *canvas, const float pos[2]) override;
    bool hasResizeHandles() override;

    // The pending shape's bounds in image pixels (inclusive).
    QRect shapeRect() const { return m_rect; }
    QPoint anchorPoint() const { return m_anchor; }

protected:
    void updateRect(int ax, int ay, int cx, int cy, ImageCanvas *canvas);
    void followModifiers(ImageCanvas *canvas, Qt::KeyboardModifiers modifiers);
    void drawSizeLabel(QPainter *painter, const QRect &viewRect);
    // The shape in view pixels, and the image's outline there.
    QRect viewRectOf(ImageCanvas *canvas, const QRect &imageRect) const;
    void paintHandles(QPainter *painter, const QRect &viewRect);
    void paintDrawingMarks(QPainter *painter, ImageCanvas *canvas);

    bool m_squareConstraint = false;
    bool m_fromCentre = false;
    QPoint m_anchor;
    QPoint m_current;
    QPoint m_centre;
    QRect m_rect = QRect(QPoint(0, 0), QPoint(-1, -1));
};

// The ellipse inscribed in the rectangle the box tool draws.
class EllipseSelectTool : public BoxSelectTool {
    Q_OBJECT
public:
    EllipseSelectTool() = default;

    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    QString basicControls() override;
    QString icon() override;
    SelectionToolCommand *createSelectionCommand() override;
};

#endif
