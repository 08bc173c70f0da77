#include "TextureCache.h"

#include "ImageSurface.h"

#include <QImage>

TextureCache *TextureCache::s_instance = nullptr;

void TextureCache::createInstance()
{
    if (!s_instance)
        s_instance = new TextureCache;
}

void TextureCache::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

TextureCache::~TextureCache()
{
    // The surfaces may still be in use; only the bookkeeping goes.
    qDeleteAll(m_byPath);
}

ImageSurfaceBase *TextureCache::acquire(const QString &path)
{
    if (Entry *entry = m_byPath.value(path)) {
        ++entry->useCount;
        return entry->surface;
    }
    const QImage image(path);
    if (image.isNull())
        return nullptr;
    auto *surface = new ImageSurfaceBase(image);
    // A surface that could not get its buffer would hand out a 0 x 0 texture
    // that wrapping reads cannot use.
    if (surface->width() != image.width() || surface->height() != image.height()) {
        delete surface;
        return nullptr;
    }
    m_byPath.insert(path, new Entry{surface, 1});
    m_byTexture.insert(surface, path);
    return surface;
}

void TextureCache::release(ImageSurfaceBase *texture)
{
    if (!texture)
        return;
    const auto found = m_byTexture.constFind(texture);
    if (found == m_byTexture.constEnd())
        return;
    const QString path = found.value();
    Entry *entry = m_byPath.value(path);
    if (--entry->useCount > 0)
        return;
    m_byTexture.erase(found);
    m_byPath.remove(path);
    delete entry->surface;
    delete entry;
}

int TextureCache::useCount(const QString &path) const
{
    const Entry *entry = m_byPath.value(path);
    return entry ? entry->useCount : 0;
}
