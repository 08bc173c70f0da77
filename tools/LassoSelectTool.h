#ifndef DAUBRICK_LASSOSELECTTOOL_H
#define DAUBRICK_LASSOSELECTTOOL_H

#include "SelectionToolBase.h"

#include <QPointF>
#include <QVector>

// Selects a free polygon: each click adds a corner, a drag with the button
// held adds freehand points, and a click on the first corner (or a drag that
// ends there) closes the polygon once it has three points or more.
class LassoSelectTool : public SelectionToolBase {
    Q_OBJECT
public:
    LassoSelectTool();

    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;
    void beginShape(ImageCanvas *canvas, Project *project, const float pos[2],
                    Qt::KeyboardModifiers modifiers) override;
    void dragShape(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers) override;
    void endDrag(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers) override;
    void hoverShape(ImageCanvas *canvas, Project *project, const float pos[2],
                    Qt::KeyboardModifiers modifiers) override;
    SelectionToolCommand *createSelectionCommand() override;
    int handleAt(ImageCanvas *canvas, const float pos[2]) override;

    bool isOpen() const { return m_isOpen; }
    // Every point of the polygon, clicked and freehand, in order.
    QVector<QPointF> path() const { return m_path; }

private:
    void addCorner(const QPointF &p);

    // The clicked corners only: the handles.
    QVector<QPointF> m_vertices;
    QVector<QPointF> m_path;
    QPointF m_hoverPoint;
    bool m_isOpen = false;
    int m_grabbedVertex = -1;
};

#endif
