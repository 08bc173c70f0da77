#ifndef DAUBRICK_SPLINE1D_H
#define DAUBRICK_SPLINE1D_H

#include <QList>
#include <QObject>
#include <QPair>

#include <QReadWriteLock>
#include <QVariant>

#include "TsanAnnotations.h"

// One control point of a tone curve. smooth: the segment that starts here is
// cubic; otherwise it is straight.
struct Spline1DPoint
{
    float y = 0.0f;
    float x = 0.0f;
    bool smooth = true;
};

// A tone curve: maps an input x to an output y through an ordered list of
// control points, kept in insertion order (its writers keep x ascending).
//
// The curve is edited on the GUI thread while filters may sample it from worker
// threads, so the point list sits behind a read-write lock. Edits take it for
// writing and release it before shapeChanged() is emitted; every reader below
// takes it for reading. The lock is recursive, so a caller that needs several
// reads to agree (sampling a whole table) may hold lock() for reading around
// them (through Tsan::ReadLocker, which ThreadSanitizer builds can see). Never
// edit the curve while holding it.
class Spline1D : public QObject
{
    Q_OBJECT
public:
    // fromVariant refuses more points than this: curves have a handful, and a
    // file must not make us allocate without bound.
    static constexpr int maxPoints = 4096;

    explicit Spline1D(QObject *parent = nullptr);
    ~Spline1D() override;

    void addPoint(float x, float y);
    // An index outside 0..count is clamped into it.
    void insertPoint(int index, float x, float y);
    // Signals even when the index is out of range and nothing is removed.
    void removePoint(int index);
    // These two ignore an index outside the list (and then do not signal).
    void setPoint(int index, float x, float y);
    void setPointSmooth(int index, bool smooth);

    float evaluate(float x) const;

    // A list of QPointF (x, y) in list order; smooth flags are not kept.
    QVariant toVariant() const;
    // Replaces every point by the (x, y) entries of a list, all smooth, and does
    // not signal: the caller announces the change. A null variant empties the
    // curve. Anything that is not a list of at most maxPoints finite points
    // returns false and leaves the curve as it was.
    bool fromVariant(const QVariant &value);

    int pointCount() const;
    Spline1DPoint point(int index) const; // a default point outside the list
    QList<Spline1DPoint> points() const;
    // Lock it through Tsan::ReadLocker so that ThreadSanitizer builds see it.
    Tsan::ReadWriteLock *lock() const { return &m_lock; }

    // The value of a curve with the given points at x, without locking.
    static float evaluateAt(const QList<Spline1DPoint> &points, float x);

    // The point list taken as a Catmull-Rom path, t in 0..1: t = 0 gives the
    // second point and t = 1 the second-to-last. Returns (y, x). With fewer than
    // four points it returns the last point, (0, 0) for none.
    static QPair<float, float> pointAt(const QList<Spline1DPoint> &points, float t);

signals:
    void shapeChanged();

private:
    mutable Tsan::ReadWriteLock m_lock{QReadWriteLock::Recursive};
    QList<Spline1DPoint> m_points;
};

#endif
