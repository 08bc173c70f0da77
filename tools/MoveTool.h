#ifndef DAUBRICK_MOVETOOL_H
#define DAUBRICK_MOVETOOL_H

#include "Tool.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>

// Drags the selected layer, or with a selection the selected pixels of it.
// A layer moves live and each release or nudge is one history entry; lifted
// pixels float until the tool is deactivated, which commits every drag since
// activation as one. Drags snap to the image's and the other layers' edges
// and centres.
class MoveTool : public Tool {
    Q_OBJECT
    Q_PROPERTY(bool snapEnabled READ snapEnabled WRITE setSnapEnabled NOTIFY snapEnabledChanged)
public:
    MoveTool();
    ~MoveTool() override;

    bool snapEnabled() const { return m_snapEnabled; }
    void setSnapEnabled(bool enabled);

    bool hasPreview() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

    void prepareMove(Project *project);
    void queueLayerMoves(Project *project, const QPoint &delta);
    void commitMove(Project *project);
    void collectSnapTargets(Project *project, QSet<int> *xs, QSet<int> *ys);

    bool isDragging() const { return m_dragging; }
    bool isLayerMode() const { return m_layerMode; }
    QPoint offset() const { return m_offset; }
    bool snappedX() const { return m_snappedX; }
    bool snappedY() const { return m_snappedY; }
    QPoint snapGuide() const { return m_snapGuide; }

signals:
    void snapEnabledChanged();

private:
    // Snapping follows the check box, and Ctrl turns it the other way.
    bool snapActive(Qt::KeyboardModifiers modifiers) const;
    void snap(Project *project, ImageCanvas *canvas);
    // The pixels' quad at the current offset, right and bottom exclusive.
    void movedQuad(float quad[4][2]) const;
    void releaseSurfaces();

    bool m_dragging = false;
    bool m_axisLock = false;
    float m_lastPointer[2] = {};
    float m_pressPointer[2] = {};
    QPoint m_offsetAtPress;
    QPoint m_offset;
    QList<Layer *> m_layers;
    bool m_layerMode = true;
    QRect m_bounds;
    ImageSurfaceBase *m_floating = nullptr;
    ImageSurfaceBase *m_savedMask = nullptr;
    bool m_snapEnabled = true;
    bool m_snappedX = false;
    bool m_snappedY = false;
    QPoint m_snapGuide;
};

#endif
