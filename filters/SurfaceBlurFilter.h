#ifndef DAUBRICK_SURFACEBLURFILTER_H
#define DAUBRICK_SURFACEBLURFILTER_H

#include "Filter.h"

// Smooths an image while keeping its edges: the guided image filter in its
// colour form, the image guiding itself. Every statistic is a box mean on
// the step's grid, so its cost does not grow with the radius.
class SurfaceBlurFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(float threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
public:
    SurfaceBlurFilter();

    // Pixels, within the range of the filter's dialog.
    float radius() const { return m_radius; }
    void setRadius(float radius);
    // Edge sensitivity, 0..1.
    float threshold() const { return m_threshold; }
    void setThreshold(float threshold);

    QRect affectedRect(const QRect &input) override { return input; }
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void radiusChanged();
    void thresholdChanged();

protected:
    SurfaceBlurFilter(const QString &displayName, float minRadius, float maxRadius);

private:
    float m_minRadius = 0.0f;
    float m_maxRadius = 100.0f;
    float m_radius = 8.0f;
    float m_threshold = 0.4f;
};

// The surface blur's smoothed luma taken away from the image's own and the
// difference added back amplified, the image's chroma kept.
class BoostDetailFilter : public SurfaceBlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float boost READ boost WRITE setBoost NOTIFY boostChanged)
public:
    BoostDetailFilter();

    // 0..4.
    float boost() const { return m_boost; }
    void setBoost(float boost);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void boostChanged();

private:
    float m_boost = 1.0f;
};

#endif
