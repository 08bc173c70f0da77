#ifndef DAUBRICK_MAINVIEW_H
#define DAUBRICK_MAINVIEW_H

#include "ColourDropper.h"

#include <QColor>
#include <QQuickWidget>
#include <QVariant>

class QmlToolTips;
class QQuickItem;

// The last reading of a graphics tablet, read by the canvas for the pressure
// of the mouse event that Qt makes from the tablet event.
struct TabletState
{
    float pressure = 0.0f;
    float rotation = 0.0f;
    float xTilt = 0.0f;
    float yTilt = 0.0f;
    bool isEraser = false;
};

// The QML view that fills the main window: records tablet state, shows QML
// tooltips and picks colours from the screen while colour dropping is on.
class MainView : public QQuickWidget
{
    Q_OBJECT
    Q_PROPERTY(int viewWidth READ viewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(int viewHeight READ viewHeight NOTIFY viewSizeChanged)
public:
    explicit MainView(QWidget *parent = nullptr);

    int viewWidth() const { return width(); }
    int viewHeight() const { return height(); }

    TabletState *tabletState() { return &m_tablet; }
    bool isColourDropping() const { return m_dropper.isOn(); }

    Q_INVOKABLE void setColourDropping(bool enable);
    // The colour of the screen at a global point.
    Q_INVOKABLE QColor pixelColour(const QPoint &p) const;
    Q_INVOKABLE QQuickItem *toolTipItem() const;

signals:
    void colourPicked(const QVariant &col);
    void viewSizeChanged();

public slots:
    void showToolTip();
    void hideToolTip();
    void onToolTipItemDestroyed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    bool event(QEvent *event) override;

private:
    TabletState m_tablet;
    ColourDropper m_dropper;
    QmlToolTips *m_tips;
};

#endif
