#ifndef DAUBRICK_GAUSSIANBLURFILTER_H
#define DAUBRICK_GAUSSIANBLURFILTER_H

#include "Filter.h"

// The coefficients of the recursive Gaussian: a causal pass with a0, a1 and
// an anti-causal pass with a2, a3, both with feedback b1, b2.
struct GaussianCoefficients
{
    double a0;
    double a1;
    double a2;
    double a3;
    double b1;
    double b2;
};

// Sigma 0 (or one so small that the filter cannot be formed) gives the
// identity.
GaussianCoefficients gaussianCoefficients(double sigma);

// Whether the blur may filter eight lines at a time with AVX2 where the
// processor has it (the default); tests turn it off to check the four-line
// path.
void setGaussianBlurWideVectors(bool allowed);

// The radius a pass of a GaussianBlurFilter blurs with; filters built on it
// extend it with their own parameters.
struct GaussianTables : FilterPassTables
{
    float radius = 0.0f;
};

// A recursive Gaussian blur in two passes, rows then columns, each line
// filtered whole by one job; its cost does not grow with the radius.
class GaussianBlurFilter : public AreaFilter
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    GaussianBlurFilter();

    // The sigma in image pixels, limited to 0..1000, NaN giving 0.
    float radius() const { return m_radius; }
    void setRadius(float radius);

    QRect affectedRect(const QRect &input) override;
    int passCount(bool finalRender) override;
    int tileMode(int pass) override;
    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void radiusChanged();

protected:
    explicit GaussianBlurFilter(const QString &displayName);

private:
    float m_radius = 4.0f;
};

// The Gaussian blur on the selection mask, whose opaque grey pixels make it
// blur the coverage alone.
class FeatherSelectionFilter : public GaussianBlurFilter
{
    Q_OBJECT
public:
    FeatherSelectionFilter();

    QString controls() override;
    bool isSelectionFilter() override { return true; }
};

#endif
