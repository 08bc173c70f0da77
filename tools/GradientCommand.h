#ifndef DAUBRICK_GRADIENTCOMMAND_H
#define DAUBRICK_GRADIENTCOMMAND_H

#include "BitmapCommand.h"
#include "Gradient.h"

#include <QPoint>

// The gradient tool's preview and its command share one rendering: the
// gradient written into work over rect at its step, then blended from there
// over base into dst through the mask with the blend mode and opacity.
// Returns false without a blend operator for the mode.
bool renderGradientOver(ImageSurfaceBase *dst, const ImageSurfaceBase *base, ImageSurfaceBase *work,
                        const ImageSurfaceBase *mask, const StepRect &rect, const std::vector<Gradient::Values> &colours,
                        const QPoint &start, const QPoint &end, int blendMode, float opacity, bool dither, bool wrap,
                        bool reverse, Gradient::GradientType type);

// Fills the whole image area of the selected layer with a gradient through
// the selection, undoably.
class GradientCommand : public BitmapCommand
{
    Q_OBJECT
    Q_PROPERTY(QVariant gradient READ gradientVariant WRITE setGradientVariant)
    Q_PROPERTY(QPoint start MEMBER start)
    Q_PROPERTY(QPoint end MEMBER end)
    Q_PROPERTY(int blendMode MEMBER blendMode)
    Q_PROPERTY(Gradient::GradientType gradientType MEMBER gradientType)
    Q_PROPERTY(float opacity MEMBER opacity)
    Q_PROPERTY(bool dither MEMBER dither)
    Q_PROPERTY(bool wrap MEMBER wrap)
    Q_PROPERTY(bool reverse MEMBER reverse)
public:
    GradientCommand();
    GradientCommand(const QVariant &gradient, const QPoint &start, const QPoint &end, int blendMode, float opacity,
                    bool dither, bool wrap, bool reverse, Gradient::GradientType type);

    void apply(Project *project) override;

    QVariant gradientVariant() const { return m_gradient.toVariant(); }
    void setGradientVariant(const QVariant &v) { m_gradient.fromVariant(v); }

    QPoint start;
    QPoint end;
    int blendMode = 0;
    Gradient::GradientType gradientType = Gradient::Linear;
    float opacity = 1.0f;
    bool dither = false;
    bool wrap = false;
    bool reverse = false;

private:
    Gradient m_gradient;
};

#endif
