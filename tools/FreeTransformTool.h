#ifndef DAUBRICK_FREETRANSFORMTOOL_H
#define DAUBRICK_FREETRANSFORMTOOL_H

#include "TransformTool.h"

// Drags the four corners and four edges of the quad independently. Four
// questions on the modifiers decide whether a corner or edge slides along the
// quad's own edges and whether the opposite side mirrors it; the perspective
// and skew tools are this tool with other answers.
class FreeTransformTool : public TransformTool {
    Q_OBJECT
public:
    enum DragMode { None = 0, MoveQuad = 1, DragCorner = 2, DragEdge = 3 };

    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;

    virtual bool cornerFollowsEdge(Qt::KeyboardModifiers modifiers);
    virtual bool edgeFollowsEdge(Qt::KeyboardModifiers modifiers);
    virtual bool cornerMirrors(Qt::KeyboardModifiers modifiers);
    virtual bool edgeMirrors(Qt::KeyboardModifiers modifiers);

    int dragMode() const { return m_dragMode; }

private:
    void dragCorner(int k, const float d[2], Qt::KeyboardModifiers modifiers);
    void dragEdge(int e, const float d[2], Qt::KeyboardModifiers modifiers);
    // Corner i as it was at the press.
    const float *pressCorner(int i) const { return m_handlesAtPress[4 + (i & 3)]; }

    float m_pressPoint[2] = {};
    float m_handlesAtPress[8][2] = {};
    int m_dragMode = None;
};

class PerspectiveTransformTool : public FreeTransformTool {
    Q_OBJECT
public:
    QString toolName() override;
    bool cornerFollowsEdge(Qt::KeyboardModifiers modifiers) override;
    bool edgeFollowsEdge(Qt::KeyboardModifiers modifiers) override;
    bool cornerMirrors(Qt::KeyboardModifiers modifiers) override;
};

class SkewTransformTool : public FreeTransformTool {
    Q_OBJECT
public:
    QString toolName() override;
    bool cornerFollowsEdge(Qt::KeyboardModifiers modifiers) override;
    bool edgeFollowsEdge(Qt::KeyboardModifiers modifiers) override;
};

#endif
