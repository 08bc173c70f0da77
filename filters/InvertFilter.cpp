/*
 * Passes the tile to mapTilePixels with invertPixel, which flips the colour bits and keeps alpha:
 * 0x80112233 becomes 0x80eeddcc.
 */
#include "InvertFilter.h"

#include "PointKernel.h"

InvertFilter::InvertFilter()
    : InvertFilter(tr("Invert Colour"))
{
}

InvertFilter::InvertFilter(const QString &displayName)
    : PointFilter(displayName)
{
}

void InvertFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    mapTilePixels(dst, src, job, invertPixel);
}

InvertSelectionFilter::InvertSelectionFilter()
    : InvertFilter(tr("Invert Selection"))
{
}
