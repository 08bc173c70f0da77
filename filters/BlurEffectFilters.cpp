/*
 * Combines a blurred copy of the image with the unblurred one, in two ways. The effects built on
 * the tent blur let their base class write the blur into dst, then replace each sampled pixel
 * there from src and the blur in the same tile call. High pass and the shadow use separate passes
 * instead, so their last pass receives the earlier result as src and reaches the original image
 * through the job's runSource. Where setupPass is overridden, it copies the parameters into a
 * table that the pass's tiles read, with the live members as fallback.
 */
#include "BlurEffectFilters.h"

#include "AreaKernel.h"
#include "BlendOp.h"
#include "Layer.h"
#include "ParameterRange.h"
#include "PointKernel.h"
#include "PremultipliedPixel.h"
#include "Project.h"

#include <cmath>
#include <utility>

namespace {

// Derives from BlurTables so that one object serves both halves of a tile: the base blur reads
// blurX and blurY from it, the combining step reads the amount.
struct ClarityTables : BlurTables
{
    float amount = 0.0f;
};

struct PhotocopyTables : BlurTables
{
    float strength = 2.0f;
};

// The blur sizes carry the shadow's radius for the blur pass; offset and opacity are for the pass
// that draws the shadow.
struct ShadowTables : BlurTables
{
    QPoint offset;
    float opacity = 0.0f;
};

// A value in 0..1 scaled to a byte, rounded half up and clamped.
int fractionToByte(float v)
{
    return clampByte(int(std::floor(v * 255.0f + 0.5f)));
}

int channel(unsigned int p, int shift)
{
    return int((p >> shift) & 0xffu);
}

// Integer brightness with weights that sum to 256, so the shift by 8 brings the result back to
// 0..255 and a grey pixel keeps its value. Adding 128 rounds to nearest.
int luma(unsigned int p)
{
    return (77 * channel(p, 16) + 150 * channel(p, 8) + 29 * channel(p, 0) + 128) >> 8;
}

// Replaces each sampled blurred pixel b already in dst by fn(s, b), s the
// source pixel at the same place.
template<class PixelFn>
void combineWithBlurred(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const StepRect &t, PixelFn fn)
{
    // dst need not cover the whole tile, so samples outside it are skipped before pixelPtr is
    // taken.
    const QRect target = dst->bounds();
    for (int y = t.y0; y <= t.y1; y += t.step)
        for (int x = t.x0; x <= t.x1; x += t.step) {
            if (!target.contains(x, y))
                continue;
            unsigned int *d = dst->pixelPtr(x, y);
            *d = fn(src->pixelAt(x, y), *d);
        }
}

} // namespace

HighPassFilter::HighPassFilter()
    : GaussianBlurFilter(tr("High Pass"))
{
}

// Passes 0 and 1 belong to the Gaussian base, pass 2 subtracts. Previews and final renders run the
// same three.
int HighPassFilter::passCount(bool) { return 3; }

int HighPassFilter::tileMode(int pass) { return pass == 0 ? 1 : 2; }

QString HighPassFilter::controls()
{
    return QStringLiteral("FilterDialogs/HighPassControls.qml");
}

void HighPassFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    if (job->pass < 2) {
        GaussianBlurFilter::processTile(dst, src, job);
        return;
    }
    // In the last pass src is already blurred, so the sharp pixel must come from runSource.
    // Without one, src stands on both sides of the subtraction and every colour channel becomes
    // 128.
    const ImageSurfaceBase *input = job->runSource ? job->runSource : src;
    computeTilePixels(dst, job, [&](int x, int y) {
        const unsigned int s = input->pixelAt(x, y);
        const unsigned int b = src->pixelAt(x, y);
        unsigned int out = s & 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            // Equal channels give 0.5, stored as 128. The sum spans -0.5 to 1.5, so
            // fractionToByte's clamp cuts strong differences off: 200 above the blur ends at 255,
            // 200 below at 0.
            const float v = float(channel(s, shift)) * kInv255 - float(channel(b, shift)) * kInv255 + 0.5f;
            out |= unsigned(fractionToByte(v)) << shift;
        }
        return out;
    });
}

ClarityFilter::ClarityFilter()
    : ClarityFilter(tr("Enhance Clarity"), Layer::BlendMode_LinearLight, 0.25f, 0.18f, 2.0f)
{
}

ClarityFilter::ClarityFilter(const QString &displayName, int blendMode, float amount, float smoothingFactor,
                             float blurScale)
    : BlurFilter(displayName)
    , m_blendMode(blendMode)
    , m_amount(amount)
    , m_smoothingFactor(smoothingFactor)
    , m_blurScale(blurScale)
{
}

void ClarityFilter::setAmount(float amount)
{
    storeParameter(m_amount, clampParameter(amount, -1.0f, 1.0f), &ClarityFilter::amountChanged);
}

// Gives a non-negative opacity for either sign; processTile applies the sign by inverting the
// detail. An amount of 0.25 yields 0.0875 with the contrast factor of 0.35, and -0.75 with a
// smoothing factor of 1 yields 0.75.
float ClarityFilter::detailOpacity(float amount) const
{
    return amount > 0.0f ? amount * m_contrastFactor : -amount * m_smoothingFactor;
}

QString ClarityFilter::controls()
{
    return QStringLiteral("FilterDialogs/ClarityControls.qml");
}

QString ClarityFilter::canvasControls()
{
    return QStringLiteral("FilterControls/Clarity.qml");
}

// The project's size takes precedence over the target's, and with neither the blur size becomes 0.
// For 1000 by 1000 pixels a scale of 2 gives a size of 20, a scale of 0.6 gives 6. The sum is
// taken in 64 bits so that it can't overflow int.
void ClarityFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    int w = 0;
    int h = 0;
    if (project) {
        w = project->width;
        h = project->height;
    } else if (target) {
        w = target->width();
        h = target->height();
    }
    setBlurSize(float(qint64(w) + h) * m_blurScale * 0.005f);
}

FilterPassTablesPtr ClarityFilter::setupPass(int)
{
    auto tables = std::make_shared<ClarityTables>();
    tables->blurX = blurX();
    tables->blurY = blurY();
    tables->amount = m_amount;
    return tables;
}

void ClarityFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    BlurFilter::processTile(dst, src, job);
    const StepRect &t = job->tile;
    // A stopped blur leaves part of dst unwritten, and combining would then treat those pixels as
    // blurred ones.
    if (t.isEmpty() || job->stopRequested())
        return;
    const ClarityTables *tables = job->tablesAs<ClarityTables>();
    const float amount = tables ? tables->amount : m_amount;
    const std::unique_ptr<BlendOp> op(createBlendOp(m_blendMode));
    if (!op)
        return;
    const float opacity = detailOpacity(amount);
    const bool negate = amount < 0.0f;
    combineWithBlurred(dst, src, t, [&](unsigned int s, unsigned int b) {
        unsigned int detail = s & 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            float v = (float(channel(s, shift)) - float(channel(b, shift))) * kInv255;
            // Inverting the detail makes the blend pull the pixel toward its blur instead of away
            // from it.
            if (negate)
                v = -v;
            detail |= unsigned(fractionToByte(v + 0.5f)) << shift;
        }
        return op->blendPixel(s, detail, opacity);
    });
}

// With a smoothing factor of 1 the detail's opacity equals the strength, 0.75 at the start.
SmoothSkinFilter::SmoothSkinFilter()
    : ClarityFilter(tr("Soften Skin"), Layer::BlendMode_Overlay, -0.75f, 1.0f, 0.6f)
{
}

void SmoothSkinFilter::setStrength(float strength)
{
    strength = clampParameter(strength, 0.0f, 1.0f);
    if (-amount() == strength)
        return;
    setAmount(-strength);
    emit strengthChanged();
}

QString SmoothSkinFilter::controls()
{
    return QStringLiteral("FilterDialogs/SmoothSkinControls.qml");
}

PhotocopyFilter::PhotocopyFilter()
    : BlurFilter(tr("Photocopy"))
{
    // Brings the base's blur size in line with the default radius; afterwards setRadius keeps the
    // two equal.
    setBlurSize(m_radius);
}

void PhotocopyFilter::setRadius(float radius)
{
    radius = clampParameter(radius, 1.0f, 250.0f);
    if (!replaceParameter(m_radius, radius))
        return;
    setBlurSize(radius);
    emit radiusChanged();
    emit parameterChanged();
}

void PhotocopyFilter::setStrength(float strength)
{
    storeParameter(m_strength, clampParameter(strength, 0.2f, 20.0f), &PhotocopyFilter::strengthChanged);
}

QString PhotocopyFilter::controls()
{
    return QStringLiteral("FilterDialogs/PhotocopyControls.qml");
}

FilterPassTablesPtr PhotocopyFilter::setupPass(int)
{
    auto tables = std::make_shared<PhotocopyTables>();
    tables->blurX = blurX();
    tables->blurY = blurY();
    tables->strength = m_strength;
    return tables;
}

void PhotocopyFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    BlurFilter::processTile(dst, src, job);
    const StepRect &t = job->tile;
    if (t.isEmpty() || job->stopRequested())
        return;
    const PhotocopyTables *tables = job->tablesAs<PhotocopyTables>();
    const float strength = tables ? tables->strength : m_strength;
    combineWithBlurred(dst, src, t, [strength](unsigned int s, unsigned int b) {
        // Positive where the source is darker than its blur. Luma 100 against a blurred 120 at
        // strength 2 gives 40, hence grey 215; zero or less stays white, and 255 or more is black.
        const int m = int(float(luma(b) - luma(s)) * strength);
        const unsigned int grey = m >= 256 ? 0u : m > 0 ? unsigned(255 - m) : 255u;
        // The multiplication copies the grey byte into all three colour channels.
        return (s & 0xff000000u) | grey * 0x010101u;
    });
}

AlphaBlurFilter::AlphaBlurFilter(const QString &displayName)
    : AreaFilter(displayName)
    , m_blur(std::make_unique<BlurFilter>())
{
}

AlphaBlurFilter::~AlphaBlurFilter() = default;

void AlphaBlurFilter::setRadius(float radius)
{
    storeParameter(m_radius, clampParameter(radius, 0.0f, 100.0f), &AlphaBlurFilter::radiusChanged);
}

void AlphaBlurFilter::setOpacity(float opacity)
{
    storeParameter(m_opacity, clampParameter(opacity, 0.0f, 1.0f), &AlphaBlurFilter::opacityChanged);
}

void AlphaBlurFilter::setDistance(float distance)
{
    storeParameter(m_distance, clampParameter(distance, 0.0f, 100.0f), &AlphaBlurFilter::distanceChanged);
}

void AlphaBlurFilter::setAngle(float angle)
{
    // An infinite or NaN angle would make the sine and cosine NaN, which has no defined conversion
    // to int in shadowOffset.
    if (!std::isfinite(angle))
        angle = 0.0f;
    if (!replaceParameter(m_angle, angle))
        return;
    emit angleChanged();
    emit parameterChanged();
}

QPoint AlphaBlurFilter::shadowOffset() const
{
    // Degrees to radians. The defaults, 45 degrees and distance 4, give about 2.83 on each axis,
    // so an offset of (2, 2).
    const double a = double(m_angle) * 0.017453292519943295;
    return QPoint(int(std::cos(a) * double(m_distance)), int(std::sin(a) * double(m_distance)));
}

// Moves the input by the offset and grows it by the radius, rounded up to whole pixels. With
// offset (2, 2) and radius 4, the corners (0, 0) and (99, 99) become (-2, -2) and (105, 105).
QRect AlphaBlurFilter::affectedRect(const QRect &input)
{
    const auto [d, radius] = readParameters([this] { return std::pair(shadowOffset(), m_radius); });
    const int r = int(std::ceil(radius));
    return QRect(QPoint(input.left() + d.x() - r, input.top() + d.y() - r),
                 QPoint(input.right() + d.x() + r, input.bottom() + d.y() + r));
}

int AlphaBlurFilter::passCount(bool) { return 3; }

FilterPassTablesPtr AlphaBlurFilter::setupPass(int pass)
{
    // The shadow's blur takes its size here, once for the pass, never from
    // the tiles that run at the same time.
    if (pass == 1)
        m_blur->setBlurSize(m_radius);
    auto tables = std::make_shared<ShadowTables>();
    tables->blurX = m_radius;
    tables->blurY = m_radius;
    tables->offset = shadowOffset();
    tables->opacity = m_opacity;
    return tables;
}

void AlphaBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const ShadowTables *tables = job->tablesAs<ShadowTables>();
    switch (job->pass) {
    case 0: {
        const QPoint d = tables ? tables->offset : shadowOffset();
        const float opacity = tables ? tables->opacity : m_opacity;
        computeTilePixels(dst, job, [&](int x, int y) {
            // Looking back by the offset moves the shadow forward by it. Only alpha is written,
            // leaving the colour black; full alpha at opacity 0.75 truncates to 191.
            const unsigned int a = src->pixelAt(x - d.x(), y - d.y()) >> 24;
            return unsigned(int(float(a) * opacity)) << 24;
        });
        break;
    }
    case 1:
        // The inner blur reads its sizes from this job's ShadowTables, where both hold the radius.
        m_blur->processTile(dst, src, job);
        break;
    default: {
        // The blend handles the tile in one call, so progress counts a single unit and a stop
        // request is noticed only before it starts.
        job->rowsDone = 0;
        job->rowsTotal = 1;
        if (job->tile.isEmpty() || !job->nextUnit())
            return;
        const std::unique_ptr<BlendOp> op(createBlendOp(Layer::BlendMode_Normal));
        // src is the blurred shadow here and lies underneath; runSource supplies the content
        // placed over it at full opacity.
        if (op)
            op->blend(dst, src, job->runSource ? job->runSource : src, job->tile, 1.0f);
        break;
    }
    }
}

DropShadowFilter::DropShadowFilter()
    : AlphaBlurFilter(tr("DropShadow"))
{
}

QString DropShadowFilter::controls()
{
    return QStringLiteral("FilterDialogs/DropShadowControls.qml");
}
