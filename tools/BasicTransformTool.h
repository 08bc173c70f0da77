/*
 * Declares a canvas tool that keeps its transform as five numbers, a position and a scale for each
 * axis and one rotation, and exposes them as Qt properties with change signals. The pointer, key
 * and overlay overrides share those numbers with the drag state kept beside them. The corner
 * helper is const and takes its scale as arguments, so a corner can be worked out for a scale that
 * is not stored in the tool.
 */
#ifndef DAUBRICK_BASICTRANSFORMTOOL_H
#define DAUBRICK_BASICTRANSFORMTOOL_H

#include "TransformTool.h"

// Moves, scales and rotates the lifted pixels about a pivot the user can
// move: the "Rotate/Scale" transform.
class BasicTransformTool : public TransformTool {
    Q_OBJECT
    Q_PROPERTY(float positionX READ positionX WRITE setPositionX NOTIFY positionChanged)
    Q_PROPERTY(float positionY READ positionY WRITE setPositionY NOTIFY positionChanged)
    Q_PROPERTY(float scaleX READ scaleX WRITE setScaleX NOTIFY scaleChanged)
    Q_PROPERTY(float scaleY READ scaleY WRITE setScaleY NOTIFY scaleChanged)
    Q_PROPERTY(float rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
public:
    // Unscoped, because m_dragMode and dragMode() hold these values as plain int. None is 0 and is
    // the mode a new tool starts in.
    enum DragMode { None = 0, Move = 1, ScaleX = 2, ScaleY = 3, ScaleBoth = 4, Rotate = 5, MovePivot = 6 };

    BasicTransformTool();

    float positionX() const { return m_positionX; }
    void setPositionX(float x);
    float positionY() const { return m_positionY; }
    void setPositionY(float y);
    float scaleX() const { return m_scaleX; }
    void setScaleX(float s);
    float scaleY() const { return m_scaleY; }
    void setScaleY(float s);
    float rotation() const { return m_rotation; }
    void setRotation(float r);

    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    void onActivate(Project *project) override;
    int handleAt(const float pos[2], float radius) override;

    // The current quad from the parameters.
    void updateCorners();
    void applyTransform();
    void updateHandleCursor();
    void drawReadout(QPainter *painter, ImageCanvas *canvas);
    // What the readout shows for the drag under way; empty for none.
    QString readoutText() const;
    int dragMode() const { return m_dragMode; }
    // The mask keeps the index inside the two-element array for whatever axis is passed: 0 gives
    // x, 1 gives y, and 2 wraps back to x.
    float pivotOffset(int axis) const { return m_pivotOffset[axis & 1]; }

signals:
    // One signal serves both axes, so a binding to positionX is also evaluated again when only
    // positionY has changed. The scale pair shares its signal in the same way.
    void positionChanged();
    void scaleChanged();
    void rotationChanged();

private:
    // Corner i rotated and placed, scaled by (sx, sy).
    void placeCorner(int i, float sx, float sy, float out[2]) const;
    void dragScale(const float t[2], Qt::KeyboardModifiers modifiers);

    float m_positionX = 0.0f;
    float m_positionY = 0.0f;
    float m_scaleX = 0.0f;
    float m_scaleY = 0.0f;
    float m_rotation = 0.0f;
    float m_pivotOffset[2] = {};
    float m_sourceCentre[2] = {};
    int m_dragMode = None;
    // Starts at -1, which cannot be mistaken for handle 0.
    int m_grabbedHandle = -1;
    float m_grabOffset[2] = {};
    float m_rotationOffset = 0.0f;
    float m_scaleAnchor[2] = {};
    float m_fixedPoint[2] = {};
    float m_scaleAtPress[2] = {};
    float m_positionAtPress[2] = {};
};

#endif
