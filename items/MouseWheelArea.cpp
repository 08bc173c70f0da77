/*
 * Reports wheel turns to QML and holds a separate helper that maps a square evenly onto a disk.
 */
#include "MouseWheelArea.h"

#include <QWheelEvent>

#include <cmath>
#include <numbers>

MouseWheelArea::MouseWheelArea(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void MouseWheelArea::wheelEvent(QWheelEvent *event)
{
    const QPointF p = event->position();
    emit wheelMoved(int(p.x()), int(p.y()), event->angleDelta().y());
    event->accept();
}

void squareToDisk(double u, double v, float &x, float &y)
{
    const double a = 2.0 * u - 1.0;
    const double b = 2.0 * v - 1.0;
    // The centre has no direction, and the divisions below would be 0 / 0.
    if (a == 0.0 && b == 0.0) {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    double radius;
    double phi; // in units of pi/4
    // The diagonals cut the square into four wedges; the larger coordinate gives the radius. For u
    // = 1, v = 0.5: a = 1, b = 0, radius 1, phi 8, a full turn, hence (1, 0).
    if (a > -b) {
        if (a > b) {
            radius = a;
            phi = b / a;
            if (b <= 0.0)
                phi += 8.0;
        } else {
            radius = b;
            phi = 2.0 - a / b;
        }
    } else {
        if (a < b) {
            radius = -a;
            phi = 4.0 + b / a;
        } else {
            radius = -b;
            phi = 6.0 - a / b;
        }
    }
    phi *= std::numbers::pi / 4.0;
    x = float(radius * std::cos(phi));
    y = float(radius * std::sin(phi));
}
