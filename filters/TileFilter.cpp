/*
 * Fills each destination pixel from the source position found by subtracting the offset and
 * wrapping the rest into the source's bounds. setupPass copies the offsets for the pass, and
 * processTile reads that copy, or the current fields if the job carries none.
 */
#include "TileFilter.h"

#include "AreaKernel.h"

#include <algorithm>

namespace {

constexpr int tileOffsetLimit = 10000;

struct TileOffsets : FilterPassTables
{
    int x = 0;
    int y = 0;
};

// A true modulo: the remainder of a negative value has the divisor added.
int wrapInto(qint64 v, int size)
{
    // The remainder takes the sign of v: with size 100, -3 stays -3 and then becomes 97.
    const qint64 r = v % size;
    return int(r < 0 ? r + size : r);
}

} // namespace

TileFilter::TileFilter()
    : AreaFilter(tr("Tile"))
{
}

void TileFilter::setXOffset(int offset)
{
    storeParameter(m_xOffset, std::clamp(offset, -tileOffsetLimit, tileOffsetLimit), &TileFilter::xOffsetChanged);
}

void TileFilter::setYOffset(int offset)
{
    storeParameter(m_yOffset, std::clamp(offset, -tileOffsetLimit, tileOffsetLimit), &TileFilter::yOffsetChanged);
}

QString TileFilter::controls()
{
    return QStringLiteral("FilterDialogs/TileControls.qml");
}

FilterPassTablesPtr TileFilter::setupPass(int)
{
    auto tables = std::make_shared<TileOffsets>();
    tables->x = m_xOffset;
    tables->y = m_yOffset;
    return tables;
}

void TileFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    const TileOffsets *tables = job->tablesAs<TileOffsets>();
    const qint64 ox = tables ? tables->x : m_xOffset;
    const qint64 oy = tables ? tables->y : m_yOffset;
    const QRect from = src->bounds();
    // An empty source would make the modulo divide by zero, so the tile is filled with zero
    // pixels.
    if (from.isEmpty()) {
        computeTilePixels(dst, job, [](int, int) { return 0u; });
        return;
    }
    const int w = from.width();
    const int h = from.height();
    computeTilePixels(dst, job, [&](int x, int y) {
        // With offset 10, left 0 and width 100, x = 4 gives -6 and so column 94. The 64-bit offset
        // widens the whole sum.
        const int u = wrapInto(x - ox - from.left(), w);
        const int v = wrapInto(y - oy - from.top(), h);
        return *src->constPixelPtr(from.left() + u, from.top() + v);
    });
}
