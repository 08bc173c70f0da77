#ifndef DAUBRICK_HUESATURATIONPICKER_H
#define DAUBRICK_HUESATURATIONPICKER_H

#include <QImage>
#include <QQuickPaintedItem>

// A hue and saturation wheel from which only a hue is picked: the angle of
// the point pressed or dragged over, hue 0 straight up, growing
// counter-clockwise. Pointer input comes from a MouseArea in the QML through
// the onMouse* slots; isEditing is set from press to release.
class HueSaturationPicker : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(float hue READ hue WRITE setHue NOTIFY hueChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY isEditingChanged)
public:
    explicit HueSaturationPicker(QQuickItem *parent = nullptr);

    float hue() const { return m_hue; }
    void setHue(float hue);
    bool isEditing() const { return m_isEditing; }

    void paint(QPainter *painter) override;

    // The hue of a point of an item of this size.
    static float hueAt(float x, float y, float width, float height);
    // The wheel for an item of this width, before it is scaled to twice the
    // item's size.
    static QImage wheelImage(int itemWidth);

public slots:
    void onMousePressed(int x, int y, int button);
    void onMouseReleased(int x, int y, int button);
    void onMouseMoved(int x, int y, int buttons);

signals:
    void hueChanged();
    void isEditingChanged();

private:
    void setEditing(bool editing);

    // Built at the first paint, for the size the item had then.
    QImage m_wheel;
    float m_hue = 0.0f;
    bool m_isEditing = false;
};

#endif
