#include "ImageSurface.h"

void ImageSurfaceBase::rescale(const QRect &newBounds)
{
    Q_UNUSED(newBounds);
}
