#ifndef DAUBRICK_FILTERTEXTURES_H
#define DAUBRICK_FILTERTEXTURES_H

#include <QString>

class ImageSurfaceBase;

// A filter's texture from the shared cache: null when there is no cache or
// the image does not load (the filter then leaves the image unchanged), else
// a surface that wraps at its edges when asked.
ImageSurfaceBase *acquireFilterTexture(const QString &path, bool wrap);
// Gives back a texture from acquireFilterTexture; null is ignored.
void releaseFilterTexture(ImageSurfaceBase *texture);
// Whether a texture can be read: held and not empty.
bool isUsableTexture(const ImageSurfaceBase *texture);

#endif
