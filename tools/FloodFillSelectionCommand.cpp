/*
 * Renders a region grown from a seed as a selection shape: coverage is computed within the scratch
 * surface's bounds, then written as alpha over one uniform grey.
 */
#include "FloodFillSelectionCommand.h"

#include "FloodFillCoverage.h"
#include "ImageSurface.h"
#include "ScopedWaitCursor.h"

FloodFillSelectionCommand::FloodFillSelectionCommand(const ImageSurfaceBase *sampleSurface, const QPoint &seed)
    : SelectionToolCommand(tr("Magic Wand"))
    , sample(sampleSurface)
    , pos(seed)
{
}

QRect FloodFillSelectionCommand::renderShape(ImageSurfaceBase *scratch)
{
    const QRect rect = scratch->bounds();
    if (!rect.contains(pos))
        return QRect(0, 0, -1, -1);
    ScopedWaitCursor waitCursor;
    FloodFillContext context;
    context.tolerance = tolerance;
    context.antialias = antialias;
    context.contiguous = contiguous;
    context.lumaOnly = lumaOnly;
    if (!computeCoverage(&context, sample, pos, rect))
        return QRect(0, 0, -1, -1);
    // Multiplying repeats the level in the three colour bytes: 0x80 becomes 0x808080.
    const unsigned int grey = unsigned(shapeLevel()) * 0x010101u;
    const QRect bound = context.bound;
    for (int y = bound.top(); y <= bound.bottom(); ++y) {
        unsigned int *out = scratch->pixelPtr(bound.left(), y);
        // Scales coverage into the alpha byte: 256 gives 255 and 128 gives 127. The grey is not
        // multiplied by alpha.
        for (int x = bound.left(); x <= bound.right(); ++x)
            *out++ = ((unsigned(context.at(rect, x, y)) * 255u) >> 8) << 24 | grey;
    }
    return bound;
}
