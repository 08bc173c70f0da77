#ifndef DAUBRICK_DENOISEFILTER_H
#define DAUBRICK_DENOISEFILTER_H

#include "Filter.h"

// Noise removed by hard thresholding in the 8 x 8 cosine transform over
// overlapping blocks. A point filter, so that it can be an adjustment layer,
// although each pixel depends on the source up to 8 pixels away: the kernel
// reads that margin itself. Previews at a coarse step show the source, and
// the dialog learns whether the view is zoomed in far enough to see the
// effect.
class DenoiseFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(float strength READ strength WRITE setStrength NOTIFY strengthChanged)
    Q_PROPERTY(bool isViewZoomedIn READ isViewZoomedIn NOTIFY isViewZoomedInChanged)
public:
    DenoiseFilter();

    // 0..1 (0..0.75 for the JPEG artefact variant).
    float strength() const { return m_strength; }
    void setStrength(float strength);
    bool isViewZoomedIn() const { return m_isViewZoomedIn; }

    QString controls() override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void strengthChanged();
    void isViewZoomedInChanged();

protected:
    DenoiseFilter(const QString &displayName, float largestStrength);

private:
    float m_strength = 0.35f;
    float m_largestStrength;
    bool m_isViewZoomedIn = true;
};

// The same filter under its own name and dialog, with a smaller range.
class ReduceJpegArtifactsFilter : public DenoiseFilter
{
    Q_OBJECT
public:
    ReduceJpegArtifactsFilter();

    QString controls() override;
};

#endif
