#ifndef DAUBRICK_RANKFILTERS_H
#define DAUBRICK_RANKFILTERS_H

#include "Filter.h"

// Neighbourhood filters that rank or compare pixels instead of averaging
// them.

// Each channel of the output is a percentile of that channel over a square
// window, from running histograms.
class HistogramFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(float percentile READ percentile WRITE setPercentile NOTIFY percentileChanged)
public:
    HistogramFilter();

    // 1..50.
    int radius() const { return m_radius; }
    void setRadius(int radius);
    // 0..1; the kernel takes at least the 0.01 percentile.
    float percentile() const { return m_percentile; }
    void setPercentile(float percentile);

    QRect affectedRect(const QRect &input) override;
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void radiusChanged();
    void percentileChanged();

private:
    int m_radius = 4;
    float m_percentile = 0.5f;
};

// A pixel whose luma differs strongly from every visible neighbour is
// replaced by the average of its neighbours.
class DespeckleFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(int threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
public:
    DespeckleFilter();

    // Strength, 0..100: the luma difference that makes a speckle falls from
    // 105 to 5.
    int threshold() const { return m_threshold; }
    void setThreshold(int threshold);

    QRect affectedRect(const QRect &input) override { return input; }
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void thresholdChanged();

private:
    int m_threshold = 50;
};

// The largest (radius >= 0) or smallest (radius < 0) luma over a square
// window, written as opaque grey.
class MinMaxFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    MinMaxFilter();

    // -250..250.
    int radius() const { return m_radius; }
    void setRadius(int radius);

    QRect affectedRect(const QRect &input) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void radiusChanged();

protected:
    explicit MinMaxFilter(const QString &displayName);

private:
    int m_radius = 0;
};

// Grows (positive radius) or shrinks (negative) the selection mask.
class ExpandSelectionFilter : public MinMaxFilter
{
    Q_OBJECT
public:
    ExpandSelectionFilter();

    QString controls() override;
    bool isSelectionFilter() override { return true; }
};

#endif
