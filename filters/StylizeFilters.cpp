/*
 * Restyles an image tile by tile as painted strokes, square blocks, halftone dots or a toned
 * border. Setters clamp and store a value, then signal; setupPass copies the stored values into a
 * tables object that processTile reads, so tiles sharing one set of tables agree even if a setter
 * runs meanwhile. The block filters and the vignette work from a pixel's position in the image,
 * not in the tile, so neighbouring tiles join without a seam. The brush strokes hand each of their
 * two passes to an inner filter and combine the results in the second.
 */
#include "StylizeFilters.h"

#include "AreaKernel.h"
#include "BlendModes.h"
#include "ColourMath.h"
#include "PaintDropFilters.h"
#include "ParameterRange.h"
#include "PointKernel.h"
#include "Spline1D.h"

#include <array>
#include <cmath>

namespace {

// The pass tables of the paint-drop filter that paints a brush-strokes pass.
struct BrushStrokeTables : FilterPassTables
{
    FilterPassTablesPtr strokes;
};

// Filled by BlockFilter::setupPass and read back through cellSize.
struct BlockSizeTables : FilterPassTables
{
    int size = 1;
};

struct VignetteToneTables : FilterPassTables
{
    // Output level for each channel level 0..255, the same for red, green and blue.
    std::array<int, 256> tone{};
    float size = 1.0f;
    float shape = 0.0f;
    float softness = 0.0f;
};

// The rounded rectangle of a vignette in an image, worked out once per tile.
struct VignetteShape
{
    // h and g are half the rectangle's sides, e the corner radius, and o and t the distances from
    // the centre where the corners begin. v and u stretch each corner into a circle of radius e.
    // For 200 x 100 pixels, size 1, shape 1 and softness 0.5, h = 100, g = 50, e = 100, o = t = 0,
    // v = 1 and u = 2: an ellipse touching the image's edges.
    VignetteShape(int width, int height, float size, float shape, float softness)
    {
        centreX = float(width) * 0.5f;
        centreY = float(height) * 0.5f;
        h = 0.5f * size * float(width);
        g = 0.5f * size * float(height);
        m = std::max(h, g);
        // The radius is at least softness * m, so the fade, which starts softness * m inside the
        // outline, reaches no deeper than a corner's centre.
        e = std::max(shape, softness) * m;
        o = std::max(h - e, 0.0f);
        t = std::max(g - e, 0.0f);
        // h - o and g - t are min(h, e) and min(g, e): zero for a corner
        // radius of 0 and for an image with no width or height, where the
        // scale would otherwise be 0 / 0.
        v = h - o > 0.0f ? e / (h - o) : 1.0f;
        u = g - t > 0.0f ? e / (g - t) : 1.0f;
        d = softness;
    }

    // Takes a signed distance n to the outline, negative inside, and turns n / m into a smooth
    // step from 0 at -softness to 1 at +softness. With a softness above 0 a pixel on the outline
    // itself gets 0.5.
    float weight(int x, int y) const
    {
        const float X = std::fabs(float(x) - centreX);
        const float Y = std::fabs(float(y) - centreY);
        float n;
        // Along the straight sides the larger scaled distance counts. In a non-empty image (h - o)
        // * v and (g - t) * u both equal e, so this n equals the corner formula's where the two
        // regions meet and no line shows there.
        if (o > X || t > Y) {
            n = std::max((X - h) * v, (Y - g) * u);
        } else {
            const float a = (X - o) * v;
            const float b = (Y - t) * u;
            n = std::sqrt(a * a + b * b) - e;
        }
        // Without width and height m is 0, and n / m could be 0 / 0.
        if (!(m > 0.0f))
            return n > 0.0f ? 1.0f : 0.0f;
        const float p = n / m;
        // The negated comparison sends a NaN here as well. With softness 0 this return and the
        // next take every p, so 2 * d is never a zero divisor below.
        if (!(p > -d))
            return 0.0f;
        if (p >= d)
            return 1.0f;
        const float q = (p + d) / (2.0f * d);
        return q * q * (3.0f - 2.0f * q);
    }

    float centreX, centreY, h, g, m, e, o, t, v, u, d;
};

int jobImageWidth(const FilterProcess *job)
{
    // The bounds are inclusive: 0..99 is 100 pixels wide.
    return job->imageBounds[2] - job->imageBounds[0] + 1;
}

int jobImageHeight(const FilterProcess *job)
{
    return job->imageBounds[3] - job->imageBounds[1] + 1;
}

} // namespace

BrushStrokesFilter::BrushStrokesFilter()
    : AreaFilter(tr("Brush Strokes")), m_broad(std::make_unique<PaintDropFilter>()),
      m_detail(std::make_unique<PaintDropFilter>())
{
    m_broad->setTipTexture(QStringLiteral(":/Textures/Images/Filters/StrokeBroad.png"));
    m_broad->setSizeVariation(1.0f);
    m_detail->setTipTexture(QStringLiteral(":/Textures/Images/Filters/StrokeDetail.png"));
    m_detail->setSizeVariation(1.0f);
    // The detail pass must hold strokes alone, because processTile lays it over the broad strokes;
    // an opaque copy of the source would hide them.
    m_detail->setStartsFromSource(false);
    // m_size starts at -1, outside the allowed range, so this counts as a change and passes 160
    // and 80 on to the two inner filters.
    setSize(80.0f);
    setRotVariation(0.5f);
}

BrushStrokesFilter::~BrushStrokesFilter() = default;

void BrushStrokesFilter::setSize(float size)
{
    if (!storeIfChanged(m_size, clampParameter(size, 1.0f, 500.0f)))
        return;
    m_broad->setSize(2.0f * m_size);
    m_detail->setSize(m_size);
    emit sizeChanged();
    emit parameterChanged();
}

void BrushStrokesFilter::setRotVariation(float v)
{
    if (!storeIfChanged(m_rotVariation, clampParameter(v, 0.0f, 1.0f)))
        return;
    m_detail->setRotVariation(m_rotVariation);
    emit rotVariationChanged();
    emit parameterChanged();
}

// The union of both passes' areas, since either kind of stroke can reach farther than the other.
QRect BrushStrokesFilter::affectedRect(const QRect &input)
{
    return m_broad->affectedRect(input) | m_detail->affectedRect(input);
}

int BrushStrokesFilter::passCount(bool)
{
    return 2;
}

QString BrushStrokesFilter::controls()
{
    return QStringLiteral("FilterDialogs/BrushStrokeControls.qml");
}

void BrushStrokesFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    m_broad->setTarget(project, target);
    m_detail->setTarget(project, target);
}

FilterPassTablesPtr BrushStrokesFilter::setupPass(int pass)
{
    auto tables = std::make_shared<BrushStrokeTables>();
    // Under the stroke filter's own mutex, which its setters take.
    tables->strokes = (pass == 0 ? m_broad : m_detail)->beginPass(0);
    return tables;
}

void BrushStrokesFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    // Either tip missing leaves the image as it is in both passes.
    if (!m_broad->hasTip() || !m_detail->hasTip()) {
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        return;
    }
    const auto tables = passTables<BrushStrokeTables>(job, [&] {
        return std::static_pointer_cast<const BrushStrokeTables>(setupPass(job->pass));
    });
    // The strokes' own job: the same tile and stop test, their own tables.
    FilterProcess strokes = *job;
    strokes.tables = tables->strokes;
    if (job->pass == 0) {
        m_broad->processTile(dst, src, &strokes);
    } else {
        // Detail strokes on transparency, laid over the broad strokes.
        m_detail->processTile(dst, job->runSource, &strokes);
        // dst is both the upper layer and the output here. A stopped tile stays unblended, as its
        // strokes may be incomplete.
        if (!job->stopRequested())
            BlendNormal().blend(dst, src, dst, job->tile, 1.0f);
    }
    // The copy counted its own rows; the caller's job gets the counts only here.
    job->rowsDone = strokes.rowsDone.load();
    job->rowsTotal = strokes.rowsTotal.load();
}

BlockFilter::BlockFilter(const QString &displayName, int size, int largestSize)
    : AreaFilter(displayName), m_size(size), m_largestSize(largestSize)
{
}

void BlockFilter::setSize(int size)
{
    // The upper limit comes from the subclass: 1000 for pixelate, 100 for halftone.
    if (!storeIfChanged(m_size, std::clamp(size, 1, m_largestSize)))
        return;
    emit sizeChanged();
    emit parameterChanged();
}

QRect BlockFilter::affectedRect(const QRect &input)
{
    const int size = readParameters([this] { return m_size; });
    return input.adjusted(-size, -size, size, size);
}

FilterPassTablesPtr BlockFilter::setupPass(int)
{
    auto tables = std::make_shared<BlockSizeTables>();
    tables->size = m_size;
    return tables;
}

// At least 1, because the callers divide by the result. A job without tables gets the current
// m_size.
int BlockFilter::cellSize(const FilterProcess *job) const
{
    const BlockSizeTables *tables = job->tablesAs<BlockSizeTables>();
    return std::max(1, tables ? tables->size : m_size);
}

PixelateFilter::PixelateFilter()
    : BlockFilter(tr("Pixelate"), 10, 1000)
{
}

QString PixelateFilter::controls()
{
    return QStringLiteral("FilterDialogs/PixelateControls.qml");
}

void PixelateFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const int s = cellSize(job);
    const int lastX = src->bounds().right();
    const int lastY = src->bounds().bottom();
    // Moves a coordinate to the middle of its block, held inside the image: with s = 10 and last =
    // 23, 14 reads 15 and 21 reads 23 instead of 25. floorDiv keeps blocks left of 0 full-sized,
    // so -3 belongs to -10..-1. A block starting beyond the last pixel keeps its own start and
    // does not repeat the image's edge.
    const auto sample = [s](int v, int last) {
        const int block = s * floorDiv(v, s);
        return block <= last ? std::min(block + s / 2, last) : block;
    };
    computeTilePixels(dst, job, [&](int x, int y) { return src->pixelAt(sample(x, lastX), sample(y, lastY)); });
}

HalftoneFilter::HalftoneFilter()
    : BlockFilter(tr("Halftone"), 8, 100)
{
}

QString HalftoneFilter::controls()
{
    return QStringLiteral("FilterDialogs/HalftoneControls.qml");
}

void HalftoneFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const int s = cellSize(job);
    // The radius of a black dot, s / sqrt(2), is more than half the spacing, so the dots of dark
    // areas overlap.
    const float largest = float(s) * 0.7071067811865476f;
    const int lastX = src->bounds().right();
    const int lastY = src->bounds().bottom();
    computeTilePixels(dst, job, [&](int x, int y) {
        const int row = floorDiv(y, s);
        const int column = floorDiv(x, s);
        int grey = 255;
        unsigned int alpha = 0;
        // Six dots are tried for each pixel. Those left out are at least s away, which no dot with
        // its soft rim reaches once s is 3 or more: for s = 3 that is 2.12 + 0.75 = 2.87.
        for (int j = row; j <= row + 1; ++j) {
            const int cy = j * s;
            const int shift = (j & 1) ? s / 2 : 0;
            for (int k = column - 1; k <= column + 1; ++k) {
                const int cx = k * s + shift;
                // A dot centred outside the image takes the nearest edge pixel's tone but keeps
                // its place. The max keeps the clamp's limits in order when the image is empty.
                const unsigned int p = src->pixelAt(std::clamp(cx, 0, std::max(lastX, 0)),
                                                    std::clamp(cy, 0, std::max(lastY, 0)));
                alpha = std::max(alpha, p >> 24);
                const int luma = lumaOf(p);
                // With s = 8 and luma 128, r is 2.82, inner 4.27 and outer 12.73. A pixel 2 across
                // and 2 down has d2 = 8.1, so q = 0.45 and value = 109, part of the rim.
                const float r = (1.0f - float(luma) * 0.003921569f) * largest;
                const float innerRadius = std::max(r - 0.75f, 0.0f);
                const float inner = innerRadius * innerRadius;
                // Near white there is no dot at all; otherwise the 0.75 pixel rim would leave a
                // speck at each centre.
                const float outer = luma > 252 ? 0.0f : (r + 0.75f) * (r + 0.75f);
                const float dx = float(x - cx);
                const float dy = float(y - cy);
                // The 0.1 keeps d2 above an inner of 0. Without it the centre pixel of a very
                // light dot would pass the test below and turn black.
                const float d2 = dy * dy + dx * dx + 0.1f;
                int value;
                if (inner >= d2) {
                    value = 0;
                } else if (d2 < outer) {
                    const float q = (d2 - inner) / (outer - inner);
                    value = int(q * q * (3.0f - 2.0f * q) * 255.0f);
                } else {
                    value = 255;
                }
                // Where dots overlap the darkest one wins, so the order of the loops does not
                // matter.
                grey = std::min(grey, value);
            }
        }
        return alpha << 24 | unsigned(grey) * 0x010101u;
    });
}

VignetteFilter::VignetteFilter()
    : PointFilter(tr("Vignette"))
{
}

void VignetteFilter::setSize(float size)
{
    if (!storeIfChanged(m_size, clampParameter(size, 0.5f, 1.5f)))
        return;
    emit sizeChanged();
    emit parameterChanged();
}

void VignetteFilter::setShape(float shape)
{
    if (!storeIfChanged(m_shape, clampParameter(shape, 0.0f, 1.0f)))
        return;
    emit shapeChanged();
    emit parameterChanged();
}

void VignetteFilter::setSoftness(float softness)
{
    if (!storeIfChanged(m_softness, clampParameter(softness, 0.0f, 1.0f)))
        return;
    emit softnessChanged();
    emit parameterChanged();
}

void VignetteFilter::setAmount(float amount)
{
    if (!storeIfChanged(m_amount, clampParameter(amount, -1.0f, 1.0f)))
        return;
    emit amountChanged();
    emit parameterChanged();
}

float VignetteFilter::weightAt(int x, int y, int width, int height, float size, float shape, float softness)
{
    return VignetteShape(width, height, size, shape, softness).weight(x, y);
}

QString VignetteFilter::controls()
{
    return QStringLiteral("FilterDialogs/VignetteControls.qml");
}

// Built once per pass, because evaluating the spline for each pixel would be costly. At amount 0
// the three points lie on the diagonal, (0, 0), (0.5, 0.5) and (1, 1); at -0.75 their first
// numbers become 0, 0.125 and 0.5.
FilterPassTablesPtr VignetteFilter::makeTables() const
{
    auto tables = std::make_shared<VignetteToneTables>();
    const float a = m_amount;
    QList<Spline1DPoint> curve;
    curve.append(Spline1DPoint{std::max(2.0f * a - 1.0f, 0.0f), 0.0f, true});
    curve.append(Spline1DPoint{(1.0f + a) * 0.5f, 0.5f, true});
    curve.append(Spline1DPoint{std::min((1.0f + a) * 2.0f, 1.0f), 1.0f, true});
    for (int i = 0; i < 256; ++i)
        tables->tone[size_t(i)] = toneToByte(Spline1D::evaluateAt(curve, float(i) * 0.003921569f));
    tables->size = m_size;
    tables->shape = m_shape;
    tables->softness = m_softness;
    return tables;
}

FilterPassTablesPtr VignetteFilter::setupPass(int)
{
    return makeTables();
}

void VignetteFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables = passTables<VignetteToneTables>(job, [this] {
        return std::static_pointer_cast<const VignetteToneTables>(makeTables());
    });
    const VignetteShape shape(jobImageWidth(job), jobImageHeight(job), tables->size, tables->shape,
                              tables->softness);
    const int left = job->imageBounds[0];
    const int top = job->imageBounds[1];
    const std::array<int, 256> &tone = tables->tone;
    mapTilePixelsAt(dst, src, job, [&](unsigned int p, int x, int y) {
        // The shape is centred on the image's bounds, so their origin is taken off first.
        const float w = shape.weight(x - left, y - top);
        // Inside the fade the pixel is returned as it is, free of any rounding.
        if (w <= 0.0f)
            return p;
        unsigned int out = p & 0xff000000u;
        for (int s = 0; s < 24; s += 8) {
            const int c = int((p >> s) & 0xff);
            // A mix by weight with alpha left alone: w = 0.5, a level of 200 and a tone of 100
            // give 150.
            const float v = w * float(tone[size_t(c)]) + (1.0f - w) * float(c);
            out |= unsigned(clampByte(int(std::lround(v)))) << s;
        }
        return out;
    });
}
