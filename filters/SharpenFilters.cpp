/*
 * Sharpens by blurring a tile into dst through the base class and then pushing each original
 * pixel's luma away from the blurred one. The push needs both pictures: the blur is read from dst
 * and overwritten there, the original comes from a separate surface. The unsharp mask waits for
 * the last blur pass, while the simple filter pushes after each blur call. Amount and threshold
 * come from the pass tables, or from the members when the job has none.
 */
#include "SharpenFilters.h"

#include "LumaChroma.h"
#include "ParameterRange.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct UnsharpTables : GaussianTables
{
    float amount = 0.0f;
    int threshold = 0;
};

struct SimpleSharpenTables : BlurTables
{
    float amount = 0.0f;
};

constexpr float maxSharpenAmount = 5.0f;

} // namespace

// Expects a threshold in 0..255. Threshold 40 gives the band 20..60: a difference of 10 is left
// alone, 30 is pushed by 30 * 10 / 40 = 7.5 times amount, and 60 by the full 60 times amount. At 0
// and 255 the band has no width, so the middle branch, which divides by that width, is not
// reached.
unsigned int pushLuminance(unsigned int o, unsigned int b, float amount, int threshold)
{
    const int yo = quarterLuma(o);
    const int d = yo - quarterLuma(b);
    const int t = threshold;
    const int f = std::min({t, 255 - t, 20});
    const int lo = t - f;
    const int hi = t + f;
    const int e = std::abs(d);
    float push;
    if (e < lo)
        push = 0.0f;
    else if (e < hi)
        push = float(d) * float(e - lo) * (amount / float(hi - lo));
    else
        push = float(d) * amount;
    return withQuarterLuma(o, truncatedLuma(push + float(yo)));
}

// Run it once per blurred tile: a second run would take the sharpened pixels in dst for the blur.
void pushLuminanceOverTile(ImageSurfaceBase *dst, const ImageSurfaceBase *original, const StepRect &t,
                           float amount, int threshold, FilterProcess *countingJob)
{
    if (t.isEmpty())
        return;
    if (countingJob) {
        countingJob->rowsDone = 0;
        // Both tile ends are inclusive, hence the added one: rows 0..63 at step 4 give 63 / 4 + 1
        // = 16.
        countingJob->rowsTotal = (t.y1 - t.y0) / t.step + 1;
    }
    const QRect target = dst->bounds();
    for (int y = t.y0; y <= t.y1; y += t.step) {
        // A stop here leaves the remaining rows holding the plain blur.
        if (countingJob && !countingJob->nextUnit())
            return;
        for (int x = t.x0; x <= t.x1; x += t.step)
            if (target.contains(x, y)) {
                unsigned int *d = dst->pixelPtr(x, y);
                *d = pushLuminance(original->pixelAt(x, y), *d, amount, threshold);
            }
    }
}

UnsharpMaskFilter::UnsharpMaskFilter()
    : UnsharpMaskFilter(tr("Sharpen"))
{
}

UnsharpMaskFilter::UnsharpMaskFilter(const QString &displayName)
    : GaussianBlurFilter(displayName)
{
    setRadius(3.0f);
}

void UnsharpMaskFilter::setAmount(float amount)
{
    storeParameter(m_amount, clampParameter(amount, 0.0f, maxSharpenAmount), &UnsharpMaskFilter::amountChanged);
}

void UnsharpMaskFilter::setThreshold(int threshold)
{
    storeParameter(m_threshold, std::clamp(threshold, 0, 255), &UnsharpMaskFilter::thresholdChanged);
}

QString UnsharpMaskFilter::controls()
{
    return QStringLiteral("FilterDialogs/UnsharpMaskControls.qml");
}

FilterPassTablesPtr UnsharpMaskFilter::setupPass(int)
{
    auto tables = std::make_shared<UnsharpTables>();
    tables->radius = radius();
    tables->amount = m_amount;
    tables->threshold = m_threshold;
    return tables;
}

void UnsharpMaskFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    GaussianBlurFilter::processTile(dst, src, job);
    const StepRect &t = job->tile;
    // Earlier passes leave only an intermediate blur in dst, and a stopped one may be incomplete,
    // so neither is pushed.
    if (t.isEmpty() || job->pass != passCount(job->finalRender) - 1 || job->stopRequested())
        return;
    const UnsharpTables *tables = job->tablesAs<UnsharpTables>();
    const float amount = tables ? tables->amount : m_amount;
    const int threshold = tables ? tables->threshold : m_threshold;
    // The run's source is preferred because with several passes src need not be the unblurred
    // picture. No job is handed on, so these rows are not counted.
    pushLuminanceOverTile(dst, job->runSource ? job->runSource : src, t, amount, threshold);
}

LocalContrastFilter::LocalContrastFilter()
    : UnsharpMaskFilter(tr("Local Contrast"))
{
    // These replace the values set by the base constructor, which has already run.
    setAmount(0.4f);
    setThreshold(0);
    setRadius(40.0f);
}

QString LocalContrastFilter::controls()
{
    return QStringLiteral("FilterDialogs/LocalContrastControls.qml");
}

SimpleSharpenFilter::SimpleSharpenFilter()
    : BlurFilter(tr("Sharpen"))
{
    setBlurSize(2.0f);
}

void SimpleSharpenFilter::setAmount(float amount)
{
    storeParameter(m_amount, clampParameter(amount, 0.0f, maxSharpenAmount), &SimpleSharpenFilter::amountChanged);
}

FilterPassTablesPtr SimpleSharpenFilter::setupPass(int)
{
    auto tables = std::make_shared<SimpleSharpenTables>();
    tables->blurX = blurX();
    tables->blurY = blurY();
    tables->amount = m_amount;
    return tables;
}

void SimpleSharpenFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    BlurFilter::processTile(dst, src, job);
    const StepRect &t = job->tile;
    if (t.isEmpty())
        return;
    const SimpleSharpenTables *tables = job->tablesAs<SimpleSharpenTables>();
    const float amount = tables ? tables->amount : m_amount;
    // Threshold 0 gives every difference the full push; passing the job counts the rows and lets a
    // stop end the loop.
    pushLuminanceOverTile(dst, src, t, amount, 0, job);
}
