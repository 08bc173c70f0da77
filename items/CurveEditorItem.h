#ifndef DAUBRICK_CURVEEDITORITEM_H
#define DAUBRICK_CURVEEDITORITEM_H

#include "Spline1D.h"

#include <QPointer>
#include <QQuickPaintedItem>

#include <array>

// The tone curve editor of the curves dialog: a 256 x 256 graph centred in
// the item with the composite, red, green and blue curves, of which the
// active one is drawn with its control points and edited. Pressing on a
// point grabs it, pressing on the curve adds one there; an inner point
// dragged past a neighbour, or off the graph, leaves the curve until the
// pointer comes back. The QML forwards its mouse area's events to the slots.
//
// The item repaints whenever a curve changes shape, whoever changed it (a
// preset, a reset, an undo).
class CurveEditorItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(Spline1D *rgbCurve READ rgbCurve WRITE setRgbCurve NOTIFY curveChanged)
    Q_PROPERTY(Spline1D *rCurve READ rCurve WRITE setRCurve NOTIFY curveChanged)
    Q_PROPERTY(Spline1D *gCurve READ gCurve WRITE setGCurve NOTIFY curveChanged)
    Q_PROPERTY(Spline1D *bCurve READ bCurve WRITE setBCurve NOTIFY curveChanged)
    Q_PROPERTY(int activeCurve READ activeCurve WRITE setActiveCurve NOTIFY activeCurveChanged)
public:
    explicit CurveEditorItem(QQuickItem *parent = nullptr);

    Spline1D *rgbCurve() const { return m_curves[0]; }
    Spline1D *rCurve() const { return m_curves[1]; }
    Spline1D *gCurve() const { return m_curves[2]; }
    Spline1D *bCurve() const { return m_curves[3]; }
    void setRgbCurve(Spline1D *curve) { setCurve(curve, 0); }
    void setRCurve(Spline1D *curve) { setCurve(curve, 1); }
    void setGCurve(Spline1D *curve) { setCurve(curve, 2); }
    void setBCurve(Spline1D *curve) { setCurve(curve, 3); }
    // channel: 0 composite, 1 red, 2 green, 3 blue.
    void setCurve(Spline1D *curve, int channel);

    int activeCurve() const { return m_activeCurve; }
    void setActiveCurve(int channel);

    // The top-left corner of the graph in the item.
    QPoint graphOrigin() const;

    void paint(QPainter *painter) override;

public slots:
    void onMousePressed(int xPos, int yPos, int button);
    void onMouseReleased(int xPos, int yPos, int button);
    void onMouseMoved(int xPos, int yPos, int buttons);

signals:
    void curveChanged();
    void activeCurveChanged();

private:
    Spline1D *active() const;
    void selectPoint(const QList<Spline1DPoint> &points, int index);

    // The curves belong to the filter, which may go first.
    std::array<QPointer<Spline1D>, 4> m_curves;
    int m_activeCurve = 0;
    bool m_dragging = false;
    // The dragged inner point is out of the curve for now.
    bool m_removed = false;
    int m_selected = -1;
    // How far the dragged point may go in x: its neighbours.
    float m_leftBound = 0.0f;
    float m_rightBound = 0.0f;
};

#endif
