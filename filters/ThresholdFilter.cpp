/*
 * Reduces each pixel to black, white or a grey between by its luma alone. thresholdBand turns the
 * threshold and softness into two whole limits, setupPass stores them with the blur size for the
 * pass, and processTile blurs the tile first if asked to, then maps it through thresholdPixel.
 */
#include "ThresholdFilter.h"

#include "BlurFilter.h"
#include "PointKernel.h"

namespace {

struct ThresholdTables : FilterPassTables
{
    ThresholdBand band;
    float preBlur;
    bool adjustmentLayer;
};

float zeroIfNaN(float v)
{
    return v == v ? v : 0.0f;
}

} // namespace

ThresholdBand thresholdBand(int threshold, float softness)
{
    // Beyond these the band is pinned at its limits anyway; bounding first
    // keeps the sums inside int.
    const int t = std::clamp(threshold, -1024, 1024);
    // NaN would pass through clamp unchanged, and converting it to int is undefined, so it becomes
    // 0 first.
    const float s = std::clamp(zeroIfNaN(softness), -16.0f, 16.0f);
    const int l = int(128.0f * s);
    // Threshold 128 with softness 0 gives 128 and 129, a hard step; softness 0.5 gives l = 64 and
    // the band 64 to 193. The + 1 and the staggered limits keep hi above lo for any softness from
    // 0 up.
    return ThresholdBand{std::clamp(t - l, 0, 254), std::clamp(t + l + 1, 1, 255)};
}

unsigned int thresholdPixel(unsigned int pixel, const ThresholdBand &band)
{
    const int r = int((pixel >> 16) & 0xff);
    const int g = int((pixel >> 8) & 0xff);
    const int b = int(pixel & 0xff);
    // The weights add up to 256, so white stays 255 after the shift; the 128 rounds to nearest.
    const int luma = (77 * r + 150 * g + 29 * b + 128) >> 8;
    unsigned int grey;
    if (luma <= band.lo) {
        grey = 0;
    } else if (luma >= band.hi) {
        grey = 255;
    } else {
        // A luma strictly between the limits means the divisor is at least 2. In the band 64 to
        // 193, luma 128 gives e = 0.496 and grey 126.
        const double e = double(luma - band.lo) / double(band.hi - band.lo);
        grey = unsigned(int(float(e * e * (3.0 - 2.0 * e)) * 255.0f));
    }
    return (pixel & 0xff000000u) | grey << 16 | grey << 8 | grey;
}

ThresholdFilter::ThresholdFilter()
    : PointFilter(tr("Threshold"))
{
}

void ThresholdFilter::setThreshold(int threshold)
{
    storeParameter(m_threshold, threshold, &ThresholdFilter::thresholdChanged);
}

void ThresholdFilter::setSoftness(float softness)
{
    softness = zeroIfNaN(softness);
    if (!replaceParameter(m_softness, softness))
        return;
    emit softnessChanged();
    emit parameterChanged();
}

void ThresholdFilter::setPreBlur(float preBlur)
{
    preBlur = zeroIfNaN(preBlur);
    if (!replaceParameter(m_preBlur, preBlur))
        return;
    emit preBlurChanged();
    emit parameterChanged();
}

QString ThresholdFilter::controls()
{
    return QStringLiteral("FilterDialogs/ThresholdControls.qml");
}

FilterPassTablesPtr ThresholdFilter::setupPass(int)
{
    auto tables = std::make_shared<ThresholdTables>();
    tables->band = thresholdBand(m_threshold, m_softness);
    tables->preBlur = m_preBlur;
    tables->adjustmentLayer = isAdjustmentLayer();
    return tables;
}

void ThresholdFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const ThresholdTables *tables = job->tablesAs<ThresholdTables>();
    const ThresholdBand band = tables ? tables->band : thresholdBand(m_threshold, m_softness);
    const float preBlur = clampBlurSize(tables ? tables->preBlur : m_preBlur);
    const bool adjustmentLayer = tables ? tables->adjustmentLayer : isAdjustmentLayer();

    const ImageSurfaceBase *read = src;
    if (!adjustmentLayer && preBlur > 0.0f) {
        BlurFilter blur;
        blur.setBlurSize(preBlur);
        // The job's tables are not the blur's, so it runs on its own size.
        blur.runTile(dst, src, job);
        // The mapping can then read and write dst in place, since each result depends on its own
        // pixel only.
        read = dst;
    }
    mapTilePixels(dst, read, job, [&band](unsigned int p) { return thresholdPixel(p, band); });
}
