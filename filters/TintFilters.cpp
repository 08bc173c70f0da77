/*
 * Tints images by luma, with everything that depends on luma alone worked out beforehand. For both
 * filters makeTables turns the current settings into 256-entry tables, setupPass hands them to the
 * pass, and processTile looks up each pixel's luma and blends its three colour channels, leaving
 * the top byte as it was. The pixel loops read the tables and not the filter's fields, so a
 * changed setting reaches the image only through newly built tables.
 */
#include "TintFilters.h"

#include "ColourMath.h"
#include "PointKernel.h"

namespace {

// All five tables are indexed by the luma byte. The two colour tables give three channel values
// per luma, in the order the pixel loop shifts through them: bits 16-23 first, bits 0-7 last.
struct SplitToneTables : FilterPassTables
{
    HslTable highlight;
    HslTable shadow;
    // By luma: the highlight weight and the two tint strengths.
    std::array<float, 256> weight;
    std::array<float, 256> highlightShare;
    std::array<float, 256> shadowShare;
};

// The gradient colour of each luma, as the colour type reports its
// components (over 65535), and the blend amount.
struct TintTables : FilterPassTables
{
    std::array<std::array<float, 3>, 256> gradient;
    float amount;
};

} // namespace

// ---------------------------------------------------------------------------

SplitToneFilter::SplitToneFilter()
    : PointFilter(tr("Split Tone"))
{
}

void SplitToneFilter::setHighlightHue(float v)
{
    // Storing an equal value ends here, before either signal, so a binding that writes the same
    // value back does not start another round of updates.
    if (!storeIfChanged(m_highlightHue, v))
        return;
    emit highlightHueChanged();
    emit parameterChanged();
}

void SplitToneFilter::setHighlightSat(float v)
{
    if (!storeIfChanged(m_highlightSat, v))
        return;
    emit highlightSatChanged();
    emit parameterChanged();
}

void SplitToneFilter::setShadowHue(float v)
{
    if (!storeIfChanged(m_shadowHue, v))
        return;
    emit shadowHueChanged();
    emit parameterChanged();
}

void SplitToneFilter::setShadowSat(float v)
{
    if (!storeIfChanged(m_shadowSat, v))
        return;
    emit shadowSatChanged();
    emit parameterChanged();
}

void SplitToneFilter::setBalance(float v)
{
    if (!storeIfChanged(m_balance, v))
        return;
    emit balanceChanged();
    emit parameterChanged();
}

// Gives 0 at y = 0, 1 at y = 1 and the clamped balance itself at y = 0.5: a balance of 0.25 makes
// k = 2, and 0.5 / (0.5 * 2 + 1) = 0.25. At a balance of 0.5, k is 0 and the weight is simply y.
float SplitToneFilter::highlightWeight(float y, float balance)
{
    // A balance of 0 would divide by zero in k, and a balance of 1 would make the divisor 0 at y =
    // 0. These limits keep the divisor above 0 over the whole luma range.
    const float b = std::clamp(finiteOr(balance, 0.5f), 0.01f, 0.99f);
    const double k = 1.0 / double(b) - 2.0;
    return float(double(y) / ((1.0 - double(y)) * k + 1.0));
}

QString SplitToneFilter::controls()
{
    return QStringLiteral("FilterDialogs/SplitToneControls.qml");
}

std::shared_ptr<FilterPassTables> SplitToneFilter::makeTables() const
{
    auto t = std::make_shared<SplitToneTables>();
    // The saturations play no part in the colour tables; they act only through the two share
    // tables below.
    t->highlight = hslTable(m_highlightHue, 1.0f);
    t->shadow = hslTable(m_shadowHue, 1.0f);
    for (int j = 0; j < 256; ++j) {
        const float y = float(j) * 0.003921569f;
        t->weight[j] = highlightWeight(y, m_balance);
        // Each tint is strongest at its own end of the luma range: with both saturations at 0.3,
        // luma 51 (y = 0.2) gets a highlight share of 0.06 and a shadow share of 0.24.
        t->highlightShare[j] = m_highlightSat * y;
        t->shadowShare[j] = m_shadowSat * (1.0f - y);
    }
    return t;
}

FilterPassTablesPtr SplitToneFilter::setupPass(int)
{
    return makeTables();
}

void SplitToneFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables =
        passTables<SplitToneTables>(job, [this] { return std::static_pointer_cast<const SplitToneTables>(makeTables()); });
    const SplitToneTables &t = *tables;
    mapTilePixels(dst, src, job, [&t](unsigned int p) {
        const int y = lumaOf(p);
        const float hs = t.highlightShare[y];
        const float ss = t.shadowShare[y];
        const float w = t.weight[y];
        unsigned int out = p & 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            const float v = float((p >> shift) & 0xff) / 255.0f;
            // Each tint is mixed with the original channel first, and the two results are then
            // averaged by w. As w and 1 - w add up to 1, two zero shares give the original value
            // back.
            const float h = (1.0f - hs) * v + hs * t.highlight[y][i];
            const float s = (1.0f - ss) * v + ss * t.shadow[y][i];
            out |= unsigned(roundToByte((w * h + (1.0f - w) * s) * 255.0f)) << shift;
        }
        return out;
    });
}

// ---------------------------------------------------------------------------

TintFilter::TintFilter()
    : PointFilter(tr("Tint"))
{
}

void TintFilter::setAmount(float v)
{
    if (!storeIfChanged(m_amount, v))
        return;
    emit amountChanged();
    emit parameterChanged();
}

void TintFilter::setShadows(const QColor &c)
{
    storeParameter(m_shadows, c, &TintFilter::shadowColChanged);
}

void TintFilter::setHighlights(const QColor &c)
{
    storeParameter(m_highlights, c, &TintFilter::highlightColChanged);
}

QString TintFilter::controls()
{
    return QStringLiteral("FilterDialogs/TintControls.qml");
}

// The gradient colour depends on the luma alone: it is made once per pass
// for every luma, as the colour type would store it.
std::shared_ptr<FilterPassTables> TintFilter::makeTables() const
{
    auto t = std::make_shared<TintTables>();
    const QColor s = m_shadows.toRgb();
    const QColor h = m_highlights.toRgb();
    const float sc[3] = {s.redF(), s.greenF(), s.blueF()};
    const float hc[3] = {h.redF(), h.greenF(), h.blueF()};
    for (int j = 0; j < 256; ++j) {
        const double y = double(float(j) * 0.003921569f);
        for (int c = 0; c < 3; ++c) {
            // With black shadows and white highlights, luma 51 gives 0.2, which is stored as 13107
            // and read back as 13107 / 65535 = 0.2.
            const float v = float(double(sc[c]) + (double(hc[c]) - double(sc[c])) * y);
            // Stored in 16 bits and read back as a float.
            const float clamped = std::clamp(v, 0.0f, 1.0f);
            t->gradient[j][c] = float(int(clamped * 65535.0f + 0.5f)) / 65535.0f;
        }
    }
    t->amount = finiteOr(m_amount, 0.0f);
    return t;
}

FilterPassTablesPtr TintFilter::setupPass(int)
{
    return makeTables();
}

void TintFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables = passTables<TintTables>(job, [this] { return std::static_pointer_cast<const TintTables>(makeTables()); });
    const TintTables &t = *tables;
    const double amount = t.amount;
    mapTilePixels(dst, src, job, [&t, amount](unsigned int p) {
        const std::array<float, 3> &g = t.gradient[lumaOf(p)];
        unsigned int out = p & 0xff000000u;
        for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            const float v = byteToColourUnit(int((p >> shift) & 0xff));
            // An amount of 0 keeps the channel as it was; 1 replaces it with the gradient colour,
            // so that only the pixel's luma still counts.
            const float q = float(double(v) + (double(g[i]) - double(v)) * amount);
            out |= unsigned(unitToColourByte(q)) << shift;
        }
        return out;
    });
}
