#ifndef DAUBRICK_COLOURPICKER_H
#define DAUBRICK_COLOURPICKER_H

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QQuickPaintedItem>

// A hue ring around a saturation/value triangle, 180 x 180 item pixels, for
// choosing a colour by pointing. The geometry is fixed in item pixels: the
// ring is centred at (90, 90) and reaches from 0.75 to 1 of a radius of 88;
// the triangle has the pure hue at (168, 90), white at (43, 27) and black at
// (43, 152), and does not turn with the hue. Hue 0 is straight up and grows
// counter-clockwise.
//
// Hue, saturation and value are kept apart from the colour, so that they
// survive greys (no hue) and black (no saturation). Pointer input comes from
// a MouseArea in the QML through the onMouse* slots.
class ColourPicker : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
    Q_PROPERTY(float red READ red NOTIFY colourChanged)
    Q_PROPERTY(float green READ green NOTIFY colourChanged)
    Q_PROPERTY(float blue READ blue NOTIFY colourChanged)
    Q_PROPERTY(float hue READ hue NOTIFY colourChanged)
    Q_PROPERTY(float saturation READ saturation NOTIFY colourChanged)
    Q_PROPERTY(float value READ value NOTIFY colourChanged)
public:
    enum DragMode { NoDrag = 0, DraggingHue = 1, DraggingTriangle = 2 };

    explicit ColourPicker(QQuickItem *parent = nullptr);

    QColor colour() const { return m_colour; }
    float red() const { return float(m_colour.redF()); }
    float green() const { return float(m_colour.greenF()); }
    float blue() const { return float(m_colour.blueF()); }
    float hue() const { return m_hue; }
    float saturation() const { return m_saturation; }
    float value() const { return m_value; }
    int dragMode() const { return m_dragMode; }

    void paint(QPainter *painter) override;

    // A point's distance from the ring's centre over the ring's radius.
    static float ringRadius(float x, float y);
    // The hue of a point, 0 to 1.
    static float hueAt(float x, float y);
    // Saturation and value of a point by the triangle's barycentric rule,
    // limited to the triangle's edges; true when the point is inside.
    static bool triangleAt(float x, float y, float &saturation, float &value);
    static QPoint hueMarker(float hue);
    static QPoint triangleMarker(float saturation, float value);
    // The triangle of a hue drawn at twice the item's scale.
    static QImage triangleImage(float hue);

public slots:
    void setColour(const QColor &colour);
    void onMousePressed(int x, int y, int button);
    void onMouseReleased(int x, int y, int button);
    void onMouseMoved(int x, int y, int buttons);

signals:
    void colourChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void applyPoint(int x, int y);

    QImage m_ring;
    QImage m_triangle;
    int m_dragMode = NoDrag;
    QColor m_colour;
    float m_hue = 0.0f;
    float m_saturation = 0.0f;
    float m_value = 0.0f;
    float m_triangleHue = -1.0f;
};

#endif
