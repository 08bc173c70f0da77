/*
 * Draws the curves over a grid and turns pointer presses and moves into edits of the active one. A
 * press looks for a point under the pointer or adds one on the curve, and selectPoint then keeps
 * its index and the x positions of its neighbours. Moves work from that index and those bounds
 * until the release, setting the point, taking it out or putting it back. The active curve is
 * looked up anew for each paint, press and move, since it may be gone.
 */
#include "CurveEditorItem.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cstdlib>

namespace {

// Side of the graph in pixels. The 129 samples two pixels apart and the eight grid cells of 32
// pixels both count on 256.
constexpr int graphSize = 256;

float clampUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

bool isIdentityCurve(const QList<Spline1DPoint> &points)
{
    return points.size() == 2 && points[0].x == 0.0f && points[0].y == 0.0f && points[1].x == 1.0f
        && points[1].y == 1.0f;
}

// 129 samples across the graph; a curve leaving 0..1 runs along the edge.
QPolygonF curvePolyline(const QList<Spline1DPoint> &points, QPoint origin)
{
    QPolygonF line(129);
    for (int i = 0; i <= 128; ++i) {
        const float y = clampUnit(Spline1D::evaluateAt(points, float(i) / 128.0f));
        // Screen y grows downwards, so the value is turned over: 0.25 lands 192 pixels below the
        // origin.
        line[i] = QPointF(origin.x() + 2 * i, origin.y() + graphSize * (1.0f - y));
    }
    return line;
}

} // namespace

CurveEditorItem::CurveEditorItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents);
}

void CurveEditorItem::setCurve(Spline1D *curve, int channel)
{
    if (channel < 0 || channel > 3 || curve == m_curves[channel])
        return;
    if (m_curves[channel])
        disconnect(m_curves[channel], &Spline1D::shapeChanged, this, nullptr);
    // A curve may change under the editor (a preset, a reset, an undo):
    // show it at once.
    if (curve)
        connect(curve, &Spline1D::shapeChanged, this, [this]() { update(); });
    m_curves[channel] = curve;
    // The dragged point's index means nothing in another curve.
    if (channel == m_activeCurve)
        m_dragging = false;
    update();
    emit curveChanged();
}

void CurveEditorItem::setActiveCurve(int channel)
{
    if (channel == m_activeCurve)
        return;
    // An index outside 0..3 is kept as it is; active() then yields null, and painting, presses and
    // moves do nothing.
    m_activeCurve = channel;
    m_dragging = false;
    update();
    emit activeCurveChanged();
}

Spline1D *CurveEditorItem::active() const
{
    return m_activeCurve >= 0 && m_activeCurve <= 3 ? m_curves[m_activeCurve].data() : nullptr;
}

QPoint CurveEditorItem::graphOrigin() const
{
    return QPoint(int((width() - graphSize) * 0.5), int((height() - graphSize) * 0.5));
}

void CurveEditorItem::paint(QPainter *painter)
{
    Spline1D *current = active();
    if (!current)
        return;
    const QPoint o = graphOrigin();
    painter->setPen(QColor(150, 150, 150, 50));
    for (int k = 0; k <= 8; ++k) {
        painter->drawLine(o.x() + 32 * k, o.y(), o.x() + 32 * k, o.y() + graphSize);
        painter->drawLine(o.x(), o.y() + 32 * k, o.x() + graphSize, o.y() + 32 * k);
    }

    const QColor colours[4] = {QColor(0, 0, 0), QColor(192, 0, 0), QColor(0, 240, 0), QColor(0, 0, 160)};
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // The other curves come first so that the active one lies on top.
    for (int c = 0; c < 4; ++c) {
        if (c == m_activeCurve || !m_curves[c])
            continue;
        const QList<Spline1DPoint> points = m_curves[c]->points();
        if (isIdentityCurve(points))
            continue;
        QColor colour = colours[c];
        colour.setAlpha(150);
        painter->setPen(QPen(colour, 1));
        painter->drawPolyline(curvePolyline(points, o));
    }

    // One copy of the points for the line and the dots, so that both show
    // the same curve.
    const QList<Spline1DPoint> points = current->points();
    painter->setPen(QPen(colours[m_activeCurve], 2));
    painter->drawPolyline(curvePolyline(points, o));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(20, 20, 20));
    for (const Spline1DPoint &p : points) {
        const int cx = o.x() + int(graphSize * p.x);
        const int cy = o.y() + int(graphSize * (1.0f - p.y));
        // QRect includes both corners, so the dot's box is six pixels wide, from cx - 3 to cx + 2.
        painter->drawEllipse(QRect(QPoint(cx - 3, cy - 3), QPoint(cx + 2, cy + 2)));
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
}

void CurveEditorItem::selectPoint(const QList<Spline1DPoint> &points, int index)
{
    m_selected = index;
    m_dragging = true;
    // A missing neighbour is replaced by the graph's edge. With points at 0, 0.4, 0.7 and 1, index
    // 1 gets the bounds 0 and 0.7.
    m_leftBound = index > 0 ? points[index - 1].x : 0.0f;
    m_rightBound = index + 1 < points.size() ? points[index + 1].x : 1.0f;
}

void CurveEditorItem::onMousePressed(int xPos, int yPos, int)
{
    Spline1D *curve = active();
    if (!curve)
        return;
    m_dragging = false;
    // A release leaves m_removed set if the point was out, so it is cleared here before another
    // drag.
    m_removed = false;
    const QPoint o = graphOrigin();
    const int px = xPos - o.x();
    const int py = yPos - o.y();
    // The curve's points are read once; the edits below go through the
    // curve, which takes its lock for them.
    const QList<Spline1DPoint> points = curve->points();
    for (int i = 0; i < points.size(); ++i) {
        const float cx = graphSize * points[i].x;
        const float cy = graphSize * (1.0f - points[i].y);
        if (std::abs(float(px) - cx) <= 6.0f && std::abs(float(py) - cy) <= 6.0f) {
            selectPoint(points, i);
            update();
            return;
        }
    }

    if (!points.isEmpty()) {
        const float xMinus = clampUnit(float(px - 3) / graphSize);
        const float xPlus = clampUnit(float(px + 3) / graphSize);
        if (xPlus < points.last().x && xMinus > points.first().x) {
            // The curve counts as hit in a band from 3 pixels below its height at px - 3 to 3
            // above its height at px + 3, which widens where it climbs. If it follows y = x near
            // px = 128, the rows 122 to 134 below the origin are accepted.
            const int f = int(o.y() + 3 + graphSize * (1.0f - clampUnit(Spline1D::evaluateAt(points, xMinus))));
            const int g = int(o.y() - 3 + graphSize * (1.0f - clampUnit(Spline1D::evaluateAt(points, xPlus))));
            if (yPos >= std::min(f, g) && yPos <= std::max(f, g)) {
                const float x = clampUnit(float(px) / graphSize);
                const float y = clampUnit(Spline1D::evaluateAt(points, x));
                int at = 0;
                while (at < points.size() && points[at].x < x)
                    ++at;
                curve->insertPoint(at, x, y);
                // The copy above lacks the new point, so the neighbours are taken from a fresh
                // one.
                selectPoint(curve->points(), at);
            }
        }
    }
    update();
}

void CurveEditorItem::onMouseMoved(int xPos, int yPos, int)
{
    Spline1D *curve = active();
    if (!m_dragging || m_selected < 0 || !curve)
        return;
    const QPoint o = graphOrigin();
    const float u = clampUnit(float(xPos - o.x()) / graphSize);
    // v is left unclamped so that leaving the graph above or below shows in inArea.
    const float v = 1.0f - float(yPos - o.y()) / graphSize;
    const int n = curve->pointCount();
    const int i = m_selected;
    const bool inArea = m_leftBound < u && u < m_rightBound && v >= 0.0f && v <= 1.0f;
    if (m_removed) {
        if (inArea) {
            curve->insertPoint(i, u, v);
            m_removed = false;
        }
    } else if (i >= n) {
        // The curve lost points under the drag (its points were replaced).
        m_dragging = false;
    } else if (i > 0 && i < n - 1) {
        if (inArea) {
            curve->setPoint(i, u, v);
        } else {
            // The index is kept as the place where the point goes back in. A release while it is
            // out leaves it deleted.
            curve->removePoint(i);
            m_removed = true;
        }
    } else if (i == 0) {
        // End points are held short of their neighbour and at the graph's edge instead of being
        // taken out: with a right bound of 0.4, a pointer at 0.6 gives 0.399.
        curve->setPoint(0, std::max(std::min(u, m_rightBound - 0.001f), 0.0f), clampUnit(v));
    } else {
        curve->setPoint(i, std::max(u, m_leftBound + 0.001f), clampUnit(v));
    }
    update();
}

void CurveEditorItem::onMouseReleased(int, int, int)
{
    m_dragging = false;
    update();
}
