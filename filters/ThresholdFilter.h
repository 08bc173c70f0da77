#ifndef DAUBRICK_THRESHOLDFILTER_H
#define DAUBRICK_THRESHOLDFILTER_H

#include "Filter.h"

// The luminance band of a threshold: at or below lo is black, at or above
// hi white, a smooth step between.
struct ThresholdBand
{
    int lo;
    int hi;
};
ThresholdBand thresholdBand(int threshold, float softness);
// One pixel to black, white or the step's grey, its alpha kept.
unsigned int thresholdPixel(unsigned int pixel, const ThresholdBand &band);

// Black and white by luminance, with an optional soft ramp and, unless it
// belongs to an adjustment layer, an optional blur first.
class ThresholdFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(int threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(float softness READ softness WRITE setSoftness NOTIFY softnessChanged)
    Q_PROPERTY(float preBlur READ preBlur WRITE setPreBlur NOTIFY preBlurChanged)
public:
    ThresholdFilter();

    int threshold() const { return m_threshold; }
    void setThreshold(int threshold);
    float softness() const { return m_softness; }
    void setSoftness(float softness);
    float preBlur() const { return m_preBlur; }
    void setPreBlur(float preBlur);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void thresholdChanged();
    void softnessChanged();
    void preBlurChanged();

private:
    int m_threshold = 128;
    float m_preBlur = 0.0f;
    float m_softness = 0.0f;
};

#endif
