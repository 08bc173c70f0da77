/*
 * Maps R, G and B of each pixel through a single 256-entry table built from contrast, brightness
 * and a tonal range. The setters store a parameter and signal the change, and setupPass() turns
 * the current parameters into a ToneTable. processTile() takes that table from its job, or builds
 * an equal one itself when the job has none.
 */
#include "BrightnessContrastFilter.h"

#include "ColourMath.h"
#include "PointKernel.h"
#include "Spline1D.h"

namespace {

// NaN would travel through the curves into every table entry's comparison.
float finiteOrZero(float v)
{
    // Only NaN differs from itself, so it alone is replaced.
    return v == v ? v : 0.0f;
}

} // namespace

BrightnessContrastFilter::BrightnessContrastFilter()
    : PointFilter(tr("Brightness Contrast"))
{
}

void BrightnessContrastFilter::setContrast(float contrast)
{
    contrast = finiteOrZero(contrast);
    if (!replaceParameter(m_contrast, contrast))
        return;
    emit contrastChanged();
    emit parameterChanged();
}

void BrightnessContrastFilter::setBrightness(float brightness)
{
    brightness = finiteOrZero(brightness);
    if (!replaceParameter(m_brightness, brightness))
        return;
    emit brightnessChanged();
    emit parameterChanged();
}

void BrightnessContrastFilter::setRange(Range range)
{
    if (!replaceParameter(m_range, range))
        return;
    emit rangeChanged();
    emit parameterChanged();
}

std::array<unsigned char, 256> BrightnessContrastFilter::buildTable(float contrast, float brightness, int range)
{
    const float c = contrast;
    const float b = brightness;
    // The ends stay fixed while the quarter points move in opposite directions: c = 1 puts them at
    // 0.125 and 0.875, c = -1 at 0.375 and 0.625.
    const QList<Spline1DPoint> contrastCurve =
        smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f - 0.125f * c}, {0.75f, 0.75f + 0.125f * c}, {1.0f, 1.0f}});
    QList<Spline1DPoint> brightnessCurve;
    switch (range) {
    case Range_Highlights:
        brightnessCurve = smoothCurve({{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}});
        // Points up to 0.5 stay on the diagonal. b = 1 moves the white end left to x = 0.85; b =
        // -1 lowers it to y = 0.85.
        brightnessCurve += b > 0.0f ? smoothCurve({{1.0f - 0.15f * b, 1.0f}})
                                    : smoothCurve({{1.0f, 1.0f + 0.15f * b}});
        break;
    case Range_Shadows:
        // The mirror case: b = 1 raises black to y = 0.15, b = -1 moves it right to x = 0.15. The
        // black point goes in first to keep x ascending.
        brightnessCurve = b > 0.0f ? smoothCurve({{0.0f, 0.15f * b}}) : smoothCurve({{-0.15f * b, 0.0f}});
        brightnessCurve += smoothCurve({{0.5f, 0.5f}, {0.75f, 0.75f}, {1.0f, 1.0f}});
        break;
    default:
        brightnessCurve = smoothCurve({{0.0f, 0.0f}, {0.5f, 0.5f + 0.28f * b}, {1.0f, 1.0f}});
        break;
    }
    std::array<unsigned char, 256> table;
    for (int i = 0; i < 256; ++i) {
        const float v = float(i) * 0.003921569f;
        // Contrast comes first; its result, not v, is the brightness curve's input.
        const float contrasted = Spline1D::evaluateAt(contrastCurve, v);
        table[i] = (unsigned char)toneToByte(Spline1D::evaluateAt(brightnessCurve, contrasted));
    }
    return table;
}

QString BrightnessContrastFilter::controls()
{
    return QStringLiteral("FilterDialogs/BrightnessContrastControls.qml");
}

FilterPassTablesPtr BrightnessContrastFilter::setupPass(int)
{
    auto tables = std::make_shared<ToneTable>();
    tables->table = buildTable(m_contrast, m_brightness, m_range);
    return tables;
}

void BrightnessContrastFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    // Keeps a locally built table alive until the tile is done, since tables is only a raw pointer
    // into it.
    std::shared_ptr<const ToneTable> own;
    const ToneTable *tables = job->tablesAs<ToneTable>();
    if (!tables) {
        auto made = std::make_shared<ToneTable>();
        made->table = buildTable(m_contrast, m_brightness, m_range);
        own = made;
        tables = own.get();
    }
    const std::array<unsigned char, 256> &table = tables->table;
    mapTilePixels(dst, src, job, [&table](unsigned int p) { return tonePixel(p, table); });
}
