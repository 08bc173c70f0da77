/*
 * Turns pointer positions into a hue and shows that hue as a marker on a colour wheel. Presses and
 * moves go through hueAt() to setHue(), which schedules a repaint; paint() then applies the
 * inverse mapping to place the marker. The wheel itself does not depend on the hue, so it is
 * computed pixel by pixel once and kept.
 */
#include "HueSaturationPicker.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double wheelPi = 3.14159265358979323846;

// The angle of (dx, dy) (y up) from straight up, counter-clockwise, 0 to 2 pi.
double angleFromTop(double dx, double dy)
{
    // Taking a quarter turn off the atan2 result can leave it negative, hence the full turn added
    // below. A point to the right gives -pi/2, which becomes 3 pi/2; one to the left gives pi/2.
    double angle = std::atan2(dy, dx) - wheelPi / 2;
    if (angle < 0)
        angle += 2 * wheelPi;
    return angle;
}

} // namespace

HueSaturationPicker::HueSaturationPicker(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents, true);
    setImplicitSize(160, 160);
}

void HueSaturationPicker::setHue(float hue)
{
    hue = std::clamp(hue, 0.0f, 1.0f);
    if (hue == m_hue)
        return;
    m_hue = hue;
    emit hueChanged();
    update();
}

float HueSaturationPicker::hueAt(float x, float y, float width, float height)
{
    // Item y grows downwards, so it is flipped first. In a 100 x 100 item the point (0, 50) lies
    // straight left, a quarter turn, and gives 0.25.
    return float(angleFromTop(x - width / 2, height - y - height / 2) / (2 * wheelPi));
}

QImage HueSaturationPicker::wheelImage(int itemWidth)
{
    // Four pixels per item pixel, so that scaling down smooths the edges; the cap bounds the
    // memory and the time of the loop below.
    const int n = std::clamp(4 * itemWidth, 0, 8192);
    QImage image(n, n, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    const double c = n / 2;
    const double bigR = (n - 1) / 2.0;
    // An item 160 wide gives n = 640, bigR = 319.5 and r = 255.5, leaving a 64-pixel margin for
    // the outer ring and the spokes.
    const double r = bigR - 64;
    for (int row = 0; row < n; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int col = 0; col < n; ++col) {
            const double d = std::hypot(col - c, row - c);
            if (d > r)
                continue;
            // The remainder keeps a rounded-up full turn within the 0 to 359 that fromHsv()
            // accepts.
            const int degrees = int(angleFromTop(col - c, c - row) * 180.0 / wheelPi) % 360;
            // Saturation grows from 0 (white) at the centre to 165 at the rim.
            const int saturation = std::min(int(d * 0.65 * 255 / r), 255);
            line[col] = QColor::fromHsv(degrees, saturation, 255).rgba();
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(c, c), bigR - 32, bigR - 32);
    painter.drawEllipse(QPointF(c, c), r, r);
    for (int i = 0; i < 6; ++i) {
        // The first spoke points straight down.
        const double a = wheelPi / 2 + i * wheelPi / 3;
        const double dx = std::cos(a);
        const double dy = std::sin(a);
        // Each spoke is 32 pixels long and centred on the outer ring.
        painter.drawLine(QPointF(c + dx * (r + 16), c + dy * (r + 16)),
                         QPointF(c + dx * (bigR - 16), c + dy * (bigR - 16)));
    }
    return image;
}

void HueSaturationPicker::paint(QPainter *painter)
{
    const int w = int(width());
    const int h = int(height());
    // An item without area leaves the wheel null, so a later paint tries again.
    if (m_wheel.isNull() && w > 0 && h > 0)
        m_wheel = wheelImage(w).scaled(2 * w, 2 * h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_wheel);
    painter->setRenderHint(QPainter::Antialiasing);
    const double rho = (width() - 17) / 2;
    const double angle = 2 * wheelPi * double(m_hue);
    // The inverse of hueAt(): in a 160 x 160 item rho is 71.5, and hue 0.25 puts the marker at
    // (8.5, 80).
    const QPointF centre(width() / 2 - rho * std::sin(angle), height() - (height() / 2 + rho * std::cos(angle)));
    painter->setPen(QPen(Qt::black, 1));
    // Scaling by 359 keeps hue 1 within the valid degrees.
    painter->setBrush(QColor::fromHsv(int(359 * m_hue), 180, 255, 200));
    painter->drawEllipse(centre, 5.0, 5.0);
    painter->restore();
}

void HueSaturationPicker::setEditing(bool editing)
{
    m_isEditing = editing;
    emit isEditingChanged();
}

void HueSaturationPicker::onMousePressed(int x, int y, int)
{
    // The hue is set before editing starts, so hueChanged handlers for a press still see isEditing
    // as it was.
    setHue(hueAt(float(x), float(y), float(width()), float(height())));
    setEditing(true);
}

void HueSaturationPicker::onMouseMoved(int x, int y, int)
{
    setHue(hueAt(float(x), float(y), float(width()), float(height())));
}

void HueSaturationPicker::onMouseReleased(int, int, int)
{
    // The position of the release is ignored: the hue of the last press or move stands.
    setEditing(false);
}
