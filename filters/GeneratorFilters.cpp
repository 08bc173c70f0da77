/*
 * Draws checker, grid and solid fill patterns, and overlays a grain texture on the image. Setters
 * limit the numeric parameters, setupPass copies them into a PatternTables, and processTile
 * computes each pixel from that copy, falling back to the live members when the job carries no
 * tables. Patterns depend on image coordinates and not on the tile, so neighbouring tiles join
 * without a seam.
 */
#include "GeneratorFilters.h"

#include "AreaKernel.h"
#include "ParameterRange.h"
#include "PointKernel.h"
#include "TextureCache.h"

#include <algorithm>

namespace {

constexpr int largestPatternSize = 10000;

// Shared by all the filters here; each setupPass fills only the fields its own processTile reads,
// and the rest keep their defaults.
struct PatternTables : FilterPassTables
{
    int size = 1;
    float thickness = 0.0f;
    unsigned int rgb = 0xffffff;
    bool keepAlpha = false;
    float amount = 0.0f;
};

// The alpha the patterns write: opaque, or the source pixel's own.
unsigned int patternAlpha(const ImageSurfaceBase *src, int x, int y, bool keepAlpha)
{
    // The colour bits are left zero, so callers can OR a 24-bit colour straight in.
    return keepAlpha ? src->pixelAt(x, y) & 0xff000000u : 0xff000000u;
}

// Position within its cell, counted from the cell's top or left edge.
int withinCell(int v, int cell)
{
    // The result is in 0..cell - 1 even for negative v: with cell 10, v = -1 gives -1 + 10 = 9,
    // where the % operator would give -1.
    return v - floorDiv(v, cell) * cell;
}

} // namespace

void PatternGenerator::setKeepAlpha(bool keep)
{
    storeParameter(m_keepAlpha, keep, &PatternGenerator::keepAlphaChanged);
}

void CellPatternGenerator::setSize(int size)
{
    // The lower limit matters most, since the size becomes a divisor.
    storeParameter(m_size, std::clamp(size, 1, largestPatternSize), &CellPatternGenerator::sizeChanged);
}

GenerateChecker::GenerateChecker()
    : CellPatternGenerator(tr("Checker"))
{
}

QString GenerateChecker::controls()
{
    return QStringLiteral("FilterDialogs/CheckerControls.qml");
}

FilterPassTablesPtr GenerateChecker::setupPass(int)
{
    // A snapshot, so a setter called during the pass cannot give some tiles a different cell size
    // from others.
    auto tables = std::make_shared<PatternTables>();
    tables->size = size();
    tables->keepAlpha = keepAlpha();
    return tables;
}

void GenerateChecker::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const PatternTables *tables = job->tablesAs<PatternTables>();
    const int cell = std::max(1, tables ? tables->size : size());
    const bool keep = tables ? tables->keepAlpha : keepAlpha();
    // The parity of column and row picks the colour. With cell 10, (12, 3) gives 1 ^ 0, odd, so
    // black; (12, 13) gives 1 ^ 1, even, so white.
    computeTilePixels(dst, job, [&](int x, int y) {
        // Floor division, so that cells left of or above the origin keep
        // alternating.
        const bool white = ((floorDiv(x, cell) ^ floorDiv(y, cell)) & 1) == 0;
        return patternAlpha(src, x, y, keep) | (white ? 0xffffffu : 0u);
    });
}

GenerateGrid::GenerateGrid()
    : CellPatternGenerator(tr("Grid"))
{
}

void GenerateGrid::setThickness(float thickness)
{
    storeParameter(m_thickness, clampParameter(thickness, 0.0f, 1.0f), &GenerateGrid::thicknessChanged);
}

QString GenerateGrid::controls()
{
    return QStringLiteral("FilterDialogs/GridControls.qml");
}

FilterPassTablesPtr GenerateGrid::setupPass(int)
{
    auto tables = std::make_shared<PatternTables>();
    tables->size = size();
    tables->thickness = m_thickness;
    tables->keepAlpha = keepAlpha();
    return tables;
}

void GenerateGrid::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const PatternTables *tables = job->tablesAs<PatternTables>();
    const int cell = std::max(1, tables ? tables->size : size());
    const float thickness = tables ? tables->thickness : m_thickness;
    const bool keep = tables ? tables->keepAlpha : keepAlpha();
    // Thickness is a fraction of the cell, cut to whole pixels: 0.25 of a cell of 10 draws 2.
    // Thickness 0 still draws a one-pixel line, and 1 turns the whole cell black.
    const int lineWidth = std::max(1, std::min(cell, int(thickness * float(cell))));
    computeTilePixels(dst, job, [&](int x, int y) {
        const bool black = withinCell(y, cell) < lineWidth || withinCell(x, cell) < lineWidth;
        return patternAlpha(src, x, y, keep) | (black ? 0u : 0xffffffu);
    });
}

GenerateFill::GenerateFill()
    : PatternGenerator(tr("Color Fill"))
{
}

void GenerateFill::setColour(const QColor &colour)
{
    storeParameter(m_colour, colour, &GenerateFill::colourChanged);
}

QString GenerateFill::controls()
{
    return QStringLiteral("FilterDialogs/FillControls.qml");
}

FilterPassTablesPtr GenerateFill::setupPass(int)
{
    auto tables = std::make_shared<PatternTables>();
    // QColor::rgb sets the alpha byte to opaque; unless it is masked off, the OR in processTile
    // would defeat keepAlpha.
    tables->rgb = m_colour.rgb() & 0xffffffu;
    tables->keepAlpha = keepAlpha();
    return tables;
}

void GenerateFill::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const PatternTables *tables = job->tablesAs<PatternTables>();
    const unsigned int rgb = tables ? tables->rgb : (m_colour.rgb() & 0xffffffu);
    const bool keep = tables ? tables->keepAlpha : keepAlpha();
    computeTilePixels(dst, job, [&](int x, int y) { return patternAlpha(src, x, y, keep) | rgb; });
}

FilmGrainFilter::FilmGrainFilter()
    : GeneratorFilter(tr("Film Grain"))
{
    // Acquired once and held until the destructor releases it. It stays null when there is no
    // cache, which processTile checks for.
    if (TextureCache *cache = TextureCache::instance()) {
        m_texture = cache->acquire(QStringLiteral(":/Textures/Images/Filters/FilmGrain.png"));
        if (m_texture)
            m_texture->setWrapMode(1);
    }
}

FilmGrainFilter::~FilmGrainFilter()
{
    if (TextureCache *cache = TextureCache::instance())
        cache->release(m_texture);
}

void FilmGrainFilter::setAmount(float amount)
{
    storeParameter(m_amount, clampParameter(amount, 0.0f, 1.0f), &FilmGrainFilter::amountChanged);
}

// Overlay blend of image channel c with grain g: dark channels are multiplied, light ones
// screened. A g of 128 is neutral, and adding 127 before the shift makes that exact: c = 100 gives
// 12927 >> 7 = 100, and c = 200 gives 255 - (7112 >> 7) = 200.
int FilmGrainFilter::overlayChannel(int c, int g)
{
    if (c >= 128)
        return clampByte(255 - (((255 - g) * (255 - c) + 127) >> 7));
    return clampByte((c * g + 127) >> 7);
}

QString FilmGrainFilter::controls()
{
    return QStringLiteral("FilterDialogs/FilmGrainControls.qml");
}

FilterPassTablesPtr FilmGrainFilter::setupPass(int)
{
    auto tables = std::make_shared<PatternTables>();
    tables->amount = m_amount;
    return tables;
}

void FilmGrainFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const PatternTables *tables = job->tablesAs<PatternTables>();
    const float amount = tables ? tables->amount : m_amount;
    const ImageSurfaceBase *texture = m_texture;
    if (!texture || texture->isEmpty()) {
        // With no grain to apply, the source is copied through so that dst still receives the
        // image.
        computeTilePixels(dst, job, [&](int x, int y) { return src->pixelAt(x, y); });
        return;
    }
    computeTilePixels(dst, job, [&](int x, int y) {
        const unsigned int p = src->pixelAt(x, y);
        // One byte of the texture drives all three colour channels. The wrap mode set in the
        // constructor repeats the texture over images larger than it.
        const int t = int(texture->pixelAt(x, y) & 0xffu);
        // Scales the grain's distance from the neutral 128: t = 200 at amount 0.5 gives 164, and
        // amount 0 gives 128, which leaves the pixel unchanged. With amount in 0..1 the result
        // stays in 0..255.
        const int g = int(float(t - 128) * amount + 128.0f);
        unsigned int out = p & 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= unsigned(overlayChannel(int((p >> shift) & 0xffu), g)) << shift;
        return out;
    });
}
