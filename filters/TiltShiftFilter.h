#ifndef DAUBRICK_TILTSHIFTFILTER_H
#define DAUBRICK_TILTSHIFTFILTER_H

#include "CanvasView.h"
#include "GaussianBlurFilter.h"
#include "VaryingGaussian.h"

// A tilted lens: a horizontal focus line stays sharp and the blur grows with
// the square of the distance from it, reaching `radius` at the falloff
// distance. The focus line is moved by clicking or dragging on the canvas.
class TiltShiftFilter : public GaussianBlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float focusHeight READ focusHeight WRITE setFocusHeight NOTIFY focusHeightChanged)
    Q_PROPERTY(float falloff READ falloff WRITE setFalloff NOTIFY falloffChanged)
public:
    TiltShiftFilter();
    ~TiltShiftFilter() override;

    // The focus line's row as a fraction of the image height, 0..1.
    float focusHeight() const { return m_focusHeight; }
    void setFocusHeight(float f);
    // Where the blur is full, as a fraction of half the image height, 0..2.
    float falloff() const { return m_falloff; }
    void setFalloff(float f);

    // The table entry a row uses at a sampling step, for an image of height
    // imageHeight: 0 on the focus line, growing with the squared distance,
    // held at the last entry the step reaches.
    static int sigmaIndex(int y, int imageHeight, float focusHeight, float falloff, int step);

    QString controls() override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void focusHeightChanged();
    void falloffChanged();

private:
    void redrawCanvas();

    // The table of the radius it was built for; only setupPass touches
    // these, under the filter's mutex.
    float m_cachedRadius = -1.0f;
    std::shared_ptr<const SigmaTable> m_sigmaTable;
    float m_focusHeight = 0.5f;
    float m_falloff = 0.75f;
    QRect m_image;
    CanvasViewPointer m_canvas;
};

#endif
