#include "Spline1D.h"

#include <QPoint>
#include <QPointF>

#include <cmath>

namespace {

// The uniform Catmull-Rom cubic between p1 and p2, t in 0..1.
inline float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    return p1 + t * 0.5f * (p2 - p0)
        + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
        + t * t * t * (0.5f * (p3 - p0) + 1.5f * (p1 - p2));
}

// Width of a neighbouring segment for the slope estimate. Middle segments
// floor it at 0.1 so that close points cannot make the curve swing wildly; the
// end segments use it as it is, except that points on top of each other (or
// out of order) must not divide by zero.
inline float middleWidth(float d)
{
    return d > 0.1f ? d : 0.1f;
}
inline float endWidth(float d)
{
    return d > 0.0f ? d : 0.1f;
}

} // namespace

Spline1D::Spline1D(QObject *parent)
    : QObject(parent)
{
}

Spline1D::~Spline1D() = default;

void Spline1D::addPoint(float x, float y)
{
    {
        Tsan::WriteLocker locker(&m_lock);
        m_points.append(Spline1DPoint{y, x, true});
    }
    emit shapeChanged();
}

void Spline1D::insertPoint(int index, float x, float y)
{
    {
        Tsan::WriteLocker locker(&m_lock);
        const int at = qBound(0, index, int(m_points.size()));
        m_points.insert(at, Spline1DPoint{y, x, true});
    }
    emit shapeChanged();
}

void Spline1D::removePoint(int index)
{
    {
        Tsan::WriteLocker locker(&m_lock);
        if (index >= 0 && index < m_points.size())
            m_points.removeAt(index);
    }
    emit shapeChanged();
}

void Spline1D::setPoint(int index, float x, float y)
{
    {
        Tsan::WriteLocker locker(&m_lock);
        if (index < 0 || index >= m_points.size())
            return;
        Spline1DPoint &p = m_points[index];
        p.x = x;
        p.y = y;
    }
    emit shapeChanged();
}

void Spline1D::setPointSmooth(int index, bool smooth)
{
    {
        Tsan::WriteLocker locker(&m_lock);
        if (index < 0 || index >= m_points.size())
            return;
        m_points[index].smooth = smooth;
    }
    emit shapeChanged();
}

float Spline1D::evaluate(float x) const
{
    Tsan::ReadLocker locker(&m_lock);
    return evaluateAt(m_points, x);
}

float Spline1D::evaluateAt(const QList<Spline1DPoint> &pts, float X)
{
    const int n = int(pts.size());
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return pts[0].y;
    // Written so that an X that compares with nothing (NaN) gives the first y.
    if (!(X > pts[0].x))
        return pts[0].y;
    if (X >= pts[n - 1].x)
        return pts[n - 1].y;

    // X lies past point 0 and before the last point, so every point before i
    // lies below X and g > 0. The bound only matters for NaN coordinates.
    int i = 1;
    while (i < n - 1 && !(pts[i].x >= X))
        ++i;
    const int c = i - 1;
    const float p1 = pts[c].y;
    const float p2 = pts[i].y;
    const float g = pts[i].x - pts[c].x;
    const float t = (X - pts[c].x) / g;
    const float straight = p1 + (p2 - p1) * t;
    if (n == 2 || !pts[c].smooth)
        return straight;

    // Outer values P0 and P3 at x_c - g and x_i + g, so the four values are
    // evenly spaced. At the ends they are extrapolated for a zero second
    // derivative at the first and last point.
    float p0;
    float p3;
    if (c == 0) {
        p3 = p2 + (pts[i + 1].y - p2) * g / endWidth(pts[i + 1].x - pts[i].x);
        p0 = 2.5f * p1 - 2.0f * p2 + 0.5f * p3;
    } else if (i == n - 1) {
        p0 = p1 + (pts[c - 1].y - p1) * g / endWidth(pts[c].x - pts[c - 1].x);
        p3 = 2.5f * p2 - 2.0f * p1 + 0.5f * p0;
    } else {
        p0 = p1 + (pts[c - 1].y - p1) * g / middleWidth(pts[c].x - pts[c - 1].x);
        p3 = p2 + (pts[i + 1].y - p2) * g / middleWidth(pts[i + 1].x - pts[i].x);
    }
    const float v = catmullRom(p0, p1, p2, p3, t);
    // Neighbours a hair apart at an end can push the slope past the float
    // range; fall back to the chord rather than hand out inf or NaN.
    return std::isfinite(v) ? v : straight;
}

QVariant Spline1D::toVariant() const
{
    Tsan::ReadLocker locker(&m_lock);
    QVariantList list;
    list.reserve(m_points.size());
    for (const Spline1DPoint &p : m_points)
        list.append(QPointF(p.x, p.y));
    return list;
}

bool Spline1D::fromVariant(const QVariant &value)
{
    QList<Spline1DPoint> read;
    if (value.isValid()) {
        if (value.typeId() != QMetaType::QVariantList)
            return false;
        const QVariantList list = value.toList();
        if (list.size() > maxPoints)
            return false;
        read.reserve(list.size());
        for (const QVariant &entry : list) {
            QPointF p;
            if (entry.typeId() == QMetaType::QPointF)
                p = entry.toPointF();
            else if (entry.typeId() == QMetaType::QPoint)
                p = QPointF(entry.toPoint());
            else
                return false;
            // Beyond this no curve arithmetic stays finite (and narrowing to
            // float is undefined past its range).
            if (!(std::fabs(p.x()) <= 1e30) || !(std::fabs(p.y()) <= 1e30))
                return false;
            read.append(Spline1DPoint{float(p.y()), float(p.x()), true});
        }
    }
    Tsan::WriteLocker locker(&m_lock);
    m_points = std::move(read);
    return true;
}

int Spline1D::pointCount() const
{
    Tsan::ReadLocker locker(&m_lock);
    return int(m_points.size());
}

Spline1DPoint Spline1D::point(int index) const
{
    Tsan::ReadLocker locker(&m_lock);
    if (index < 0 || index >= m_points.size())
        return Spline1DPoint();
    return m_points[index];
}

QList<Spline1DPoint> Spline1D::points() const
{
    Tsan::ReadLocker locker(&m_lock);
    return m_points;
}

QPair<float, float> Spline1D::pointAt(const QList<Spline1DPoint> &pts, float t)
{
    const int n = int(pts.size());
    if (n == 0)
        return qMakePair(0.0f, 0.0f);
    if (n < 4)
        return qMakePair(pts[n - 1].y, pts[n - 1].x);

    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const float s = float(n - 3) * t;
    const int a = qMin(n - 4, int(s));
    float u = s - float(a);
    u = qBound(0.0f, u, 1.0f);
    const Spline1DPoint &q0 = pts[a];
    const Spline1DPoint &q1 = pts[a + 1];
    const Spline1DPoint &q2 = pts[a + 2];
    const Spline1DPoint &q3 = pts[a + 3];
    return qMakePair(catmullRom(q0.y, q1.y, q2.y, q3.y, u),
                     catmullRom(q0.x, q1.x, q2.x, q3.x, u));
}
