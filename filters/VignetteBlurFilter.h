#ifndef DAUBRICK_VIGNETTEBLURFILTER_H
#define DAUBRICK_VIGNETTEBLURFILTER_H

#include "CentreMarker.h"
#include "GaussianBlurFilter.h"
#include "VaryingGaussian.h"

#include <QPoint>

// A Gaussian blur whose sigma grows with the square of the distance from a
// centre the user places on the canvas: none at the centre, `radius` at the
// distance of the image's corners from its middle and beyond.
class VignetteBlurFilter : public GaussianBlurFilter
{
    Q_OBJECT
    Q_PROPERTY(QPoint centre READ centre WRITE setCentre NOTIFY centreChanged)
public:
    VignetteBlurFilter();

    QPoint centre() const { return m_centre; }
    void setCentre(const QPoint &centre);

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void centreChanged();

private:
    CentreMarker m_marker;
    // The table of the radius it was built for, kept between passes; only
    // setupPass touches these, under the filter's mutex.
    float m_cachedRadius = -1.0f;
    std::shared_ptr<const SigmaTable> m_sigmaTable;
    QPoint m_centre;
};

#endif
