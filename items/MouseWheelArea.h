#ifndef DAUBRICK_MOUSEWHEELAREA_H
#define DAUBRICK_MOUSEWHEELAREA_H

#include <QQuickItem>

// A QML item that turns wheel turns over it into a signal and keeps them
// from the items below.
class MouseWheelArea : public QQuickItem
{
    Q_OBJECT
public:
    explicit MouseWheelArea(QQuickItem *parent = nullptr);

signals:
    // Item coordinates; delta as Qt reports it (120 a notch).
    void wheelMoved(int x, int y, int delta);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// Maps a point of the unit square onto the unit disk, keeping areas even
// (the concentric mapping of Shirley and Chiu).
void squareToDisk(double u, double v, float &x, float &y);

#endif
