/*
 * Borrows filter textures from the shared cache and hands them back, tolerating a cache that does
 * not exist.
 */
#include "FilterTextures.h"

#include "ImageSurface.h"
#include "TextureCache.h"

ImageSurfaceBase *acquireFilterTexture(const QString &path, bool wrap)
{
    TextureCache *cache = TextureCache::instance();
    if (!cache)
        return nullptr;
    ImageSurfaceBase *texture = cache->acquire(path);
    // Without wrap the surface keeps whatever mode it already has; nothing is reset here.
    if (texture && wrap)
        texture->setWrapMode(1);
    return texture;
}

void releaseFilterTexture(ImageSurfaceBase *texture)
{
    if (!texture)
        return;
    if (TextureCache *cache = TextureCache::instance())
        cache->release(texture);
}

bool isUsableTexture(const ImageSurfaceBase *texture)
{
    return texture && !texture->isEmpty();
}
