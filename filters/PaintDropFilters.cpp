/*
 * Paints stamps of a tip image over a copy of the source or a plain background. A pass starts with
 * makeTables, which snapshots the parameters; processTile then lists the grid cells that can reach
 * its tile, sorts them and lets drawCell place each cell's drops. Positions, sizes and angles come
 * from a generator seeded per cell, so neighbouring tiles that share a cell repeat the same draws.
 * Subclasses choose a tip and defaults, and may override dropColour and makeTables to colour drops
 * differently.
 */
#include "PaintDropFilters.h"

#include "ColourMath.h"
#include "Dab.h"
#include "FilterSeed.h"
#include "FilterTextures.h"
#include "KissRandom.h"
#include "ParameterRange.h"
#include "PointKernel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double dropTwoTo63 = 9223372036854775808.0;
constexpr double dropTwoTo64 = 18446744073709551616.0;
// The largest 32-bit draw. Multiplied by this and divided by 2^64, a draw lands in 0 up to just
// below 1; divided by 2^63 with 1 subtracted, it lands in -1 up to just below 1.
constexpr double dropDrawScale = 4294967295.0;

// One cell of the drop grid and the key that orders its drawing.
struct DropCell
{
    int cx;
    int cy;
    qint32 key;
};

// The key depends on the cell alone, not on the filter's seed or the tile, so every tile ranks two
// cells alike. Unsigned arithmetic lets negative cell coordinates wrap in a defined way.
qint32 cellOrderKey(int cx, int cy)
{
    KissRandom random;
    random.seed(quint32(cx) * 59817u + quint32(cy) * 1268723u);
    return qint32(random.nextInt());
}

QString dropTipPath(const char *name)
{
    return QStringLiteral(":/Textures/Images/Filters/") + QLatin1String(name);
}

} // namespace

PaintDropFilter::PaintDropFilter()
    : AreaFilter(tr("Paint Drops"))
{
}

PaintDropFilter::~PaintDropFilter()
{
    releaseFilterTexture(m_tip);
}

void PaintDropFilter::setSize(float size)
{
    // A cell of under a pixel would make a tile visit millions of cells.
    if (!storeIfChanged(m_size, clampParameter(size, 1.0f, 1000.0f)))
        return;
    emit sizeChanged();
    emit parameterChanged();
}

void PaintDropFilter::setSizeVariation(float v)
{
    if (!storeIfChanged(m_sizeVariation, clampParameter(v, 0.0f, 1.0f)))
        return;
    emit sizeVariationChanged();
    emit parameterChanged();
}

void PaintDropFilter::setRotVariation(float v)
{
    if (!storeIfChanged(m_rotVariation, clampParameter(v, 0.0f, 1.0f)))
        return;
    emit rotVariationChanged();
    emit parameterChanged();
}

void PaintDropFilter::setBgCol(const QColor &colour)
{
    storeParameter(m_bgCol, colour, &PaintDropFilter::bgColChanged);
}

// Stored without a signal, unlike the properties above. A count of 0 paints no drops, leaving just
// the copied source or the background.
void PaintDropFilter::setDropsPerCell(int count)
{
    m_dropsPerCell = std::clamp(count, 0, 64);
}

void PaintDropFilter::setStartsFromSource(bool fromSource)
{
    m_fromSource = fromSource;
}

bool PaintDropFilter::hasTip() const
{
    return isUsableTexture(m_tip);
}

// The filter holds one tip at a time, until the next call or the destructor releases it. The
// pointer is replaced at once, so a tile being painted must not still be using the old tip.
void PaintDropFilter::setTipTexture(const QString &path)
{
    releaseFilterTexture(m_tip);
    m_tip = acquireFilterTexture(path, false);
}

// With size 30 and variation 1 the largest dab is 60 pixels; half its diagonal is 42.4, rounded up
// to 43, plus 2 gives 45.
int PaintDropFilter::dropReach(float size, float sizeVariation)
{
    const double largest = (1.2 + 0.8 * double(sizeVariation)) * double(size);
    return int(std::ceil(0.5 * M_SQRT2 * largest)) + 2;
}

QRect PaintDropFilter::affectedRect(const QRect &input)
{
    // Neither term is always the larger. Size 30 with variation 1 gives 60 against a reach of 45,
    // while size 1 with variation 0 gives 1 against 3.
    const int grow = readParameters(
        [this] { return std::max(int((1.0f + m_sizeVariation) * m_size), dropReach(m_size, m_sizeVariation)); });
    return input.adjusted(-grow, -grow, grow, grow);
}

void PaintDropFilter::initForTarget(Project *, ImageSurfaceBase *)
{
    m_seed = nextFilterSeed();
}

// Virtual, so setupPass and processTile also pick up the fields a subclass adds.
std::shared_ptr<PaintDropTables> PaintDropFilter::makeTables() const
{
    auto t = std::make_shared<PaintDropTables>();
    t->seed = m_seed;
    t->size = m_size;
    t->sizeVariation = m_sizeVariation;
    t->rotVariation = m_rotVariation;
    t->background = m_bgCol.rgba();
    t->fromSource = m_fromSource;
    t->dropsPerCell = m_dropsPerCell;
    return t;
}

FilterPassTablesPtr PaintDropFilter::setupPass(int)
{
    return makeTables();
}

unsigned int PaintDropFilter::dropColour(const ImageSurfaceBase *src, int x, int y, const PaintDropTables &) const
{
    return src->pixelAt(x, y);
}

// The order of draws is part of the picture: x, y, then size and angle. A drop with alpha 0 skips
// the last two, so it shifts the draws of later drops in its cell. Adding, removing or reordering
// a draw changes the result for an existing seed.
void PaintDropFilter::drawCell(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const FilterProcess *job, Dab &dab,
                               int cx, int cy, int c, const PaintDropTables &t) const
{
    KissRandom random;
    // Unsigned wrap-around is intended here. With c = 30, cell (0, 0) uses the seed itself and
    // cell (1, 0) uses the seed plus 5430.
    random.seed(t.seed + quint32(c) * (213773u * quint32(cy) + 181u * quint32(cx)));
    const auto signedDraw = [&random] { return double(random.nextInt()) * dropDrawScale / dropTwoTo63 - 1.0; };
    for (int i = 0; i < t.dropsPerCell; ++i) {
        // The offset stays below c, so the drop's centre lies inside its own cell, which the cell
        // range in processTile relies on.
        const int x = cx * c + int(double(random.nextInt()) * c * dropDrawScale / dropTwoTo64);
        const int y = cy * c + int(double(random.nextInt()) * c * dropDrawScale / dropTwoTo64);
        const unsigned int colour = dropColour(src, x, y, t);
        if ((colour >> 24) == 0)
            continue;
        // With size 30 and variation 1 this spans 12 to 60; with variation 0 every drop is 36.
        // dropReach uses the same 1.2 and 0.8, so the two must change together.
        dab.size = float((signedDraw() * (double(t.sizeVariation) * 0.8) + 1.2) * double(t.size));
        dab.angle = float(signedDraw() * (double(t.rotVariation) * M_PI));
        dab.x = float(x);
        dab.y = float(y);
        dab.colour = QColor::fromRgba(colour);
        dst->renderDab(dab, job->tile, nullptr);
    }
}

void PaintDropFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const auto tables = passTables<PaintDropTables>(job, [this] { return makeTables(); });
    const PaintDropTables &t = *tables;
    const StepRect &tile = job->tile;
    const ImageSurfaceBase *tip = m_tip;
    const bool drawable = isUsableTexture(tip);
    if (!drawable || t.fromSource) {
        // Without a tip there is nothing to paint: the image stays as it is.
        mapTilePixels(dst, src, job, [](unsigned int p) { return p; });
        if (!drawable || tile.isEmpty())
            return;
    } else {
        dst->fillRect(t.background, tile);
    }
    if (tile.isEmpty())
        return;

    // One dab serves all cells: drawCell overwrites its size, angle, position and colour, while
    // the tip stays.
    Dab dab;
    dab.tip = tip;
    dab.colour = Qt::white;

    // Every cell whose drops can reach the tile: a drop lies inside its cell
    // and paints up to `reach` beyond it.
    const int c = std::max(1, int(std::ceil(t.size)));
    const int reach = dropReach(t.size, t.sizeVariation);
    // floorDiv rounds towards minus infinity, which matters left of and above the origin. For x0 =
    // 0, reach 45 and c = 30 it gives cell -2, whose drops can still enter the tile; truncation
    // would start at -1.
    const int firstX = floorDiv(tile.x0 - reach, c);
    const int lastX = floorDiv(tile.x1 + reach, c);
    const int firstY = floorDiv(tile.y0 - reach, c);
    const int lastY = floorDiv(tile.y1 + reach, c);
    std::vector<DropCell> cells;
    cells.reserve(size_t(lastX - firstX + 1) * size_t(lastY - firstY + 1));
    for (int cy = firstY; cy <= lastY; ++cy)
        for (int cx = firstX; cx <= lastX; ++cx)
            cells.push_back({cx, cy, cellOrderKey(cx, cy)});
    // Overlapping drops are drawn in the order of their cells' keys, which no
    // tile boundary changes.
    std::stable_sort(cells.begin(), cells.end(), [](const DropCell &a, const DropCell &b) { return a.key < b.key; });

    job->rowsDone = 0;
    job->rowsTotal = lastY - firstY + 1;
    for (const DropCell &cell : cells) {
        // Progress counts rows of cells although sorting has scattered them: each row has exactly
        // one cell with cx == firstX, so nextUnit is called rowsTotal times in a full run. If it
        // returns false, the remaining drops are not drawn.
        if (cell.cx == firstX && !job->nextUnit())
            return;
        drawCell(dst, src, job, dab, cell.cx, cell.cy, c, t);
    }
}

CirclesFilter::CirclesFilter()
{
    setName(tr("Circles"));
    setTipTexture(dropTipPath("PaintDropCircle.png"));
}

QString CirclesFilter::controls()
{
    return QStringLiteral("FilterDialogs/PaintDropControls.qml");
}

SquaresFilter::SquaresFilter()
{
    setName(tr("Squares"));
    // A variation of 0 multiplies each angle draw by zero, so the squares stay level.
    setRotVariation(0.0f);
    setTipTexture(dropTipPath("PaintDropSquare.png"));
}

QString SquaresFilter::controls()
{
    return QStringLiteral("FilterDialogs/PaintDropControls.qml");
}

PaintSplatterFilter::PaintSplatterFilter()
{
    setName(tr("Paint Splatter"));
    setTipTexture(dropTipPath("PaintDrop.png"));
}

QString PaintSplatterFilter::controls()
{
    return QStringLiteral("FilterDialogs/PaintDropControls.qml");
}

// Starts from an opaque paper colour instead of the source, so the paper shows wherever strokeFor
// yields no stroke.
CharcoalChalkFilter::CharcoalChalkFilter()
{
    setName(tr("Charcoal and Chalk"));
    setDropsPerCell(8);
    setStartsFromSource(false);
    setBgCol(QColor(165, 145, 107));
    setTipTexture(dropTipPath("CharcoalStroke.png"));
}

void CharcoalChalkFilter::setStrokeDensity(float density)
{
    if (!storeIfChanged(m_strokeDensity, clampParameter(density, 0.0f, 1.0f)))
        return;
    emit strokeDensityChanged();
    emit parameterChanged();
}

void CharcoalChalkFilter::setBrightness(float brightness)
{
    if (!storeIfChanged(m_brightness, clampParameter(brightness, 0.0f, 1.0f)))
        return;
    emit brightnessChanged();
    emit parameterChanged();
}

QString CharcoalChalkFilter::controls()
{
    return QStringLiteral("FilterDialogs/CharcoalChalkControls.qml");
}

std::shared_ptr<PaintDropTables> CharcoalChalkFilter::makeTables() const
{
    // Extends the base snapshot, so dropColour reads both values from the pass and not from the
    // members.
    auto t = PaintDropFilter::makeTables();
    t->strokeDensity = m_strokeDensity;
    t->brightness = m_brightness;
    return t;
}

// Splits luma into charcoal up to k, bare paper between, and chalk from d2 up. Brightness 0.5 and
// density 0.7 give d = 127, k = 88 and d2 = 165. Strokes grow more opaque away from the gap: luma
// 44 is charcoal at alpha 127, and luma 210 is chalk at alpha 127. Density 1 closes the gap, and
// more brightness lowers both limits, favouring chalk.
unsigned int CharcoalChalkFilter::strokeFor(unsigned int pixel, float brightness, float strokeDensity)
{
    if ((pixel >> 24) == 0)
        return 0;
    const int luma = lumaOf(pixel);
    const int d = int((1.0f - brightness) * 255.0f);
    const int k = int(float(d) * strokeDensity);
    if (luma > k) {
        const int d2 = int(float(d - 255) * strokeDensity + 255.0f);
        if (luma < d2)
            return 0;
        // With d2 at 255 only white is left, and it is full chalk.
        const float f = d2 >= 255 ? 1.0f : std::clamp(float(luma - d2) / float(255 - d2), 0.0f, 1.0f);
        return unsigned(int(f * 255.0f)) << 24 | 0xe6e7e9u;
    }
    // When k is 0 only luma 0 arrives here, and it becomes full charcoal without dividing by zero.
    const float f = k <= 0 ? 1.0f : std::clamp(1.0f - float(luma) / float(k), 0.0f, 1.0f);
    return unsigned(int(f * 255.0f)) << 24 | 0x0c0c0du;
}

unsigned int CharcoalChalkFilter::dropColour(const ImageSurfaceBase *src, int x, int y,
                                             const PaintDropTables &t) const
{
    return strokeFor(src->pixelAt(x, y), t.brightness, t.strokeDensity);
}
