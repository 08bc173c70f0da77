/*
 * Draws a hue ring around a saturation and value triangle and turns mouse and wheel input into a
 * colour. The geometry is fixed for an item of 180 by 180 pixels centred on (90, 90). A press
 * decides whether the ring or the triangle is dragged, moves keep to that choice, and applyPoint()
 * turns the point into components and passes the colour on to setColour(). Hue, saturation and
 * value are kept beside the colour, because a grey or black cannot give them back.
 */
#include "ColourPicker.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pickerPi = 3.14159265358979323846;

// Barycentric coordinates of p - K in the triangle's edges u = A - K and
// w = W - K (alpha toward the hue, beta toward white), from their dot
// products and the reciprocal of their determinant, in single precision.
struct TriangleBasis {
    float ux, uy, wx, wy;
    float uu, ww, uw;
    float inverseDeterminant;
};

// The corners are K (43, 152), A (168, 90) and W (43, 27). The last number is 1 / (uu * ww - uw *
// uw), so it must change with the edges.
constexpr TriangleBasis itemTriangle {125.0f, -62.0f, 0.0f, -125.0f, 19469.0f, 15625.0f, 7750.0f, 4.0959995e-9f};
// With the edges doubled, the dot products grow fourfold and the determinant sixteenfold.
constexpr TriangleBasis doubledTriangle {250.0f, -124.0f, 0.0f, -250.0f, 77876.0f, 62500.0f, 31000.0f, 2.5599997e-10f};

void barycentric(const TriangleBasis &b, float px, float py, float &alpha, float &beta)
{
    // At corner A the result is alpha 1, beta 0; at W it is 0 and 1; at K both are 0.
    const float pu = px * b.ux + py * b.uy;
    const float pw = px * b.wx + py * b.wy;
    alpha = (b.ww * pu - b.uw * pw) * b.inverseDeterminant;
    beta = (b.uu * pw - b.uw * pu) * b.inverseDeterminant;
}

bool insideTriangle(float alpha, float beta)
{
    return alpha >= 0.0f && beta >= 0.0f && alpha + beta < 1.0f;
}

void saturationValue(float alpha, float beta, float &saturation, float &value)
{
    // K is black, W white and A the pure hue: alpha 0.3 and beta 0.2 give value 0.5 and saturation
    // 0.6. The clamps keep points outside the triangle usable, and the zero test avoids dividing
    // by zero at black.
    value = std::clamp(alpha + beta, 0.0f, 1.0f);
    saturation = value == 0.0f ? 0.0f : std::clamp(alpha / value, 0.0f, 1.0f);
}

void drawMarker(QPainter *painter, const QRect &rect)
{
    painter->setPen(QPen(QColor(0, 0, 0), 1));
    painter->setBrush(QColor(250, 250, 250, 100));
    painter->drawEllipse(rect);
}

} // namespace

ColourPicker::ColourPicker(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_ring(QStringLiteral(":/UI/Images/HueRing.png"))
    , m_colour(155, 55, 55)
{
    setFlag(ItemHasContents, true);
    // The item takes no presses itself; the onMouse handlers have to be called from outside.
    setAcceptedMouseButtons(Qt::NoButton);
    m_colour.getHsvF(&m_hue, &m_saturation, &m_value);
    setImplicitSize(180, 180);
}

float ColourPicker::ringRadius(float x, float y)
{
    return float(std::hypot(double(x) - 90.0, double(y) - 90.0) / 88.0);
}

float ColourPicker::hueAt(float x, float y)
{
    // Hue 0 is at the top and grows counter-clockwise: the left side gives 0.25, the right side
    // 0.75.
    double angle = std::atan2((90.0 - y) / 88.0, (x - 90.0) / 88.0) - pickerPi / 2;
    if (angle < 0)
        angle += 2 * pickerPi;
    return float(angle * 180.0 / pickerPi / 360.0);
}

bool ColourPicker::triangleAt(float x, float y, float &saturation, float &value)
{
    float alpha;
    float beta;
    barycentric(itemTriangle, x - 43.0f, y - 152.0f, alpha, beta);
    saturationValue(alpha, beta, saturation, value);
    // Saturation and value are filled in even when this is false, which applyPoint() relies on.
    return insideTriangle(alpha, beta);
}

QPoint ColourPicker::hueMarker(float hue)
{
    // Undoes the quarter turn of hueAt(): hue 0 gives (92, 12), near the top of the ring.
    const double angle = double(hue) * 2 * pickerPi + pickerPi / 2;
    return QPoint(int(78.75 * std::cos(angle) + 92), 180 - int(78.75 * std::sin(angle) + 90));
}

QPoint ColourPicker::triangleMarker(float saturation, float value)
{
    // This is alpha again, and value - a is beta: full saturation and value give (168, 90), corner
    // A.
    const float a = saturation * value;
    return QPoint(int(125 * a + 43), int(-125 * (value - a) - 62 * a + 152));
}

QImage ColourPicker::triangleImage(float hue)
{
    // Drawn at twice the item's size and scaled down in paint(), which softens the edges.
    QImage image(360, 360, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The loops cover just the doubled triangle's bounding box; what lies outside the triangle
    // stays transparent.
    for (int row = 54; row <= 304; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int col = 86; col <= 336; ++col) {
            float alpha;
            float beta;
            barycentric(doubledTriangle, float(col - 86), float(row - 304), alpha, beta);
            if (!insideTriangle(alpha, beta))
                continue;
            float s;
            float v;
            saturationValue(alpha, beta, s, v);
            line[col] = QColor::fromHsvF(hue, s, v, 1.0f).rgba();
        }
    }
    return image;
}

void ColourPicker::paint(QPainter *painter)
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRect(-10, -10, 200, 200), m_ring);
    painter->setRenderHint(QPainter::Antialiasing);
    const QPoint h = hueMarker(m_hue);
    drawMarker(painter, QRect(QPoint(h.x() - 8, h.y() - 8), QPoint(h.x() + 7, h.y() + 7)));
    // Rebuilding visits some 63,000 pixels, so the image is kept until the hue changes.
    if (m_triangleHue != m_hue) {
        m_triangle = triangleImage(m_hue);
        m_triangleHue = m_hue;
    }
    painter->drawImage(QRect(0, 0, 180, 180), m_triangle);
    const QPoint sv = triangleMarker(m_saturation, m_value);
    drawMarker(painter, QRect(QPoint(sv.x() - 4, sv.y() - 4), QPoint(sv.x() + 3, sv.y() + 3)));
    painter->restore();
}

void ColourPicker::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    float h;
    float s;
    float v;
    colour.getHsvF(&h, &s, &v);
    m_value = v;
    // Black has no saturation and greys no hue: the last ones stay.
    if (!(s == 0.0f && v == 0.0f))
        m_saturation = s;
    // getHsvF() reports -1 for a colour without hue.
    if (h != -1.0f)
        m_hue = h;
    emit colourChanged();
    update();
}

void ColourPicker::onMousePressed(int x, int y, int button)
{
    m_dragMode = NoDrag;
    if (button != Qt::LeftButton)
        return;
    float s;
    float v;
    const float r = ringRadius(float(x), float(y));
    // The triangle's corners reach into the ring's band, at about 0.89 of its radius, so the
    // triangle is tested first and wins there.
    if (triangleAt(float(x), float(y), s, v))
        m_dragMode = DraggingTriangle;
    else if (r > 0.75f && r < 1.0f)
        m_dragMode = DraggingHue;
    applyPoint(x, y);
}

void ColourPicker::onMouseReleased(int, int, int)
{
    m_dragMode = NoDrag;
}

void ColourPicker::onMouseMoved(int x, int y, int buttons)
{
    // The point is not tested again, so a drag that leaves its area goes on adjusting what it
    // started with.
    if ((buttons & Qt::LeftButton) && m_dragMode != NoDrag)
        applyPoint(x, y);
}

void ColourPicker::applyPoint(int x, int y)
{
    if (m_dragMode == DraggingTriangle) {
        float s;
        float v;
        triangleAt(float(x), float(y), s, v);
        m_saturation = s;
        m_value = v;
    } else if (m_dragMode == DraggingHue) {
        m_hue = hueAt(float(x), float(y));
    } else {
        return;
    }
    const QColor colour = QColor::fromHsvF(m_hue, m_saturation, m_value, 1.0f);
    // setColour() returns early for an equal colour, so the signal and repaint must come from
    // here.
    if (colour == m_colour) {
        // A new hue on a grey (or saturation on black) leaves the colour as
        // it was, but not what the picker shows.
        emit colourChanged();
        update();
        return;
    }
    setColour(colour);
}

void ColourPicker::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch of 120 changes the value by 0.12.
    m_value = std::clamp(m_value + 0.001f * float(event->angleDelta().y()), 0.0f, 1.0f);
    setColour(QColor::fromHsvF(m_hue, m_saturation, m_value, 1.0f));
    event->accept();
}
