#ifndef DAUBRICK_SHARPENFILTERS_H
#define DAUBRICK_SHARPENFILTERS_H

#include "BlurFilter.h"
#include "GaussianBlurFilter.h"

// The luminance of o pushed away from the luminance of its blurred b by
// amount; the push fades in over a band of luminance differences around
// threshold (quarter steps); threshold 0 pushes every pixel. Chroma and
// alpha stay those of o.
unsigned int pushLuminance(unsigned int o, unsigned int b, float amount, int threshold);

// pushLuminance over the sampled pixels of a tile: o from original, b the
// blurred pixel already in dst, the result written back to dst. With a job
// every row is counted and the run's stop request checked before it.
void pushLuminanceOverTile(ImageSurfaceBase *dst, const ImageSurfaceBase *original, const StepRect &tile,
                           float amount, int threshold, FilterProcess *countingJob = nullptr);

// Gaussian blur, then every pixel's luminance pushed away from the blurred
// luminance above a soft threshold.
class UnsharpMaskFilter : public GaussianBlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(int threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
public:
    UnsharpMaskFilter();

    // 0..5 (the dialog's 0..500 %).
    float amount() const { return m_amount; }
    void setAmount(float amount);
    // 0..255.
    int threshold() const { return m_threshold; }
    void setThreshold(int threshold);

    QString controls() override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amountChanged();
    void thresholdChanged();

protected:
    explicit UnsharpMaskFilter(const QString &displayName);

private:
    float m_amount = 1.5f;
    int m_threshold = 0;
};

// The unsharp mask with a wide radius and a small amount.
class LocalContrastFilter : public UnsharpMaskFilter
{
    Q_OBJECT
public:
    LocalContrastFilter();

    QString controls() override;
};

// The luminance push over the tent blur, without threshold; the effect
// brush runs it.
class SimpleSharpenFilter : public BlurFilter
{
    Q_OBJECT
    Q_PROPERTY(float amount READ amount WRITE setAmount NOTIFY amountChanged)
public:
    SimpleSharpenFilter();

    // 0..5.
    float amount() const { return m_amount; }
    void setAmount(float amount);

    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;

signals:
    void amountChanged();

private:
    float m_amount = 0.25f;
};

#endif
