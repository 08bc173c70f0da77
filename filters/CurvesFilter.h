#ifndef DAUBRICK_CURVESFILTER_H
#define DAUBRICK_CURVESFILTER_H

#include "Filter.h"
#include "Spline1D.h"

#include <array>

// The four 256-entry tables of a curves pass, red, green, blue and alpha
// (alpha is the identity), with the saturation the pass applies first.
struct CurveTables : FilterPassTables
{
    std::array<unsigned char, 256> red;
    std::array<unsigned char, 256> green;
    std::array<unsigned char, 256> blue;
    std::array<unsigned char, 256> alpha;
    float saturation = 0.0f;
};

// The saturation step of the curves kernel on one 0xAARRGGBB pixel, alpha
// kept: a luma/chroma split whose chroma is scaled by saturation (-1 grey,
// 0 unchanged; above 0 already saturated pixels are boosted less).
unsigned int saturatePixel(unsigned int pixel, float saturation);
// Both steps of the curves kernel on one pixel.
unsigned int curvesPixel(unsigned int pixel, const CurveTables &tables);

// Per-channel tone curves, each composed with a master curve, applied through
// tables after an optional saturation change.
class CurvesFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(Spline1D *rgbCurve READ rgbCurve NOTIFY curveChanged)
    Q_PROPERTY(Spline1D *rCurve READ rCurve NOTIFY curveChanged)
    Q_PROPERTY(Spline1D *gCurve READ gCurve NOTIFY curveChanged)
    Q_PROPERTY(Spline1D *bCurve READ bCurve NOTIFY curveChanged)
    Q_PROPERTY(float saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
public:
    enum ChannelCurves { Rgb = 0, Red = 1, Green = 2, Blue = 3, NumChannelTypes = 4 };
    Q_ENUM(ChannelCurves)

    CurvesFilter();
    ~CurvesFilter() override;

    Spline1D *rgbCurve() const { return m_curves[Rgb]; }
    Spline1D *rCurve() const { return m_curves[Red]; }
    Spline1D *gCurve() const { return m_curves[Green]; }
    Spline1D *bCurve() const { return m_curves[Blue]; }
    // Null outside 0..3.
    Q_INVOKABLE Spline1D *getCurve(int curve) const;

    float saturation() const { return m_saturation; }
    void setSaturation(float saturation);

    QString controls() override;
    QVariant parameters() override;
    void setParameters(const QVariant &value) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

    // The tables of the curves and saturation as they are now.
    std::shared_ptr<CurveTables> buildTables() const;

    // Guards which points the four curves hold as a set: replacing curves
    // (presets, looks, reset) takes it for writing, reading them all
    // (tables, parameters) for reading. Taken before a curve's own lock.
    Tsan::ReadWriteLock *curvesLock() const { return &m_curvesLock; }

signals:
    void curveChanged();
    void saturationChanged();

protected:
    explicit CurvesFilter(const QString &displayName);

private:
    mutable Tsan::ReadWriteLock m_curvesLock;
    std::array<Spline1D *, NumChannelTypes> m_curves{};
    float m_saturation = 0.0f;
};

#endif
