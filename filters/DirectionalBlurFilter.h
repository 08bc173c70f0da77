#ifndef DAUBRICK_DIRECTIONALBLURFILTER_H
#define DAUBRICK_DIRECTIONALBLURFILTER_H

#include "CentreMarker.h"
#include "Filter.h"

#include <QPoint>
#include <QPointF>

// The parameters a pass of a path blur reads: the centre and the subclass's
// one strength (an angle or an amount).
struct DirectionalPath
{
    float cx = 0.0f;
    float cy = 0.0f;
    float strength = 0.0f;
};

// Blurs each pixel along a path through it that depends on a centre the user
// places on the canvas; the subclass gives the path.
class DirectionalBlurFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(QPoint centre READ centre WRITE setCentre NOTIFY centreChanged)
public:
    QPoint centre() const { return m_centre; }
    void setCentre(const QPoint &centre);

    // The length of the blur path at an image point.
    virtual float blurLength(const DirectionalPath &path, float x, float y) const = 0;
    // The point on the path at parameter t; t = 0 is the point itself.
    virtual QPointF pathPoint(const DirectionalPath &path, float x, float y, float t) const = 0;

    // Three passes of shorter spans for the final result, one for previews.
    int passCount(bool finalRender) override;
    QRect affectedRect(const QRect &input) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void centreChanged();

protected:
    explicit DirectionalBlurFilter(const QString &displayName);
    // The subclass's strength as the kernel reads it.
    virtual float strength() const = 0;
    DirectionalPath currentPath() const;

private:
    CentreMarker m_marker;
    QPoint m_centre;
};

// An arc around the centre.
class RadialBlurFilter : public DirectionalBlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float angle READ angle WRITE setAngle NOTIFY angleChanged)
public:
    RadialBlurFilter();

    // Radians, 0..15 degrees.
    float angle() const { return m_angle; }
    void setAngle(float angle);

    QString controls() override;
    float blurLength(const DirectionalPath &path, float x, float y) const override;
    QPointF pathPoint(const DirectionalPath &path, float x, float y, float t) const override;

signals:
    void angleChanged();

protected:
    float strength() const override { return m_angle; }

private:
    float m_angle = 0.0872665f;
};

// A ray from the centre.
class ZoomBlurFilter : public DirectionalBlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    ZoomBlurFilter();

    // 0..1.
    float amount() const { return m_amount; }
    void setAmount(float amount);

    QString controls() override;
    float blurLength(const DirectionalPath &path, float x, float y) const override;
    QPointF pathPoint(const DirectionalPath &path, float x, float y, float t) const override;

signals:
    void amountChanged();

protected:
    float strength() const override { return m_amount; }

private:
    float m_amount = 0.2f;
};

#endif
