#ifndef DAUBRICK_TEXTURECACHE_H
#define DAUBRICK_TEXTURECACHE_H

#include <QHash>
#include <QString>

class ImageSurfaceBase;

// Textures (brush paper, filter textures) loaded once from the compiled-in
// resources and shared by every user. A texture lives from its first acquire
// to its last release. GUI thread only: no lock; workers only read the pixels
// of a texture their owner holds.
class TextureCache
{
public:
    struct Entry
    {
        ImageSurfaceBase *surface = nullptr; // owned by the cache
        int useCount = 0;
    };

    // The process-wide cache, null before createInstance and after
    // destroyInstance.
    static TextureCache *instance() { return s_instance; }
    static void createInstance();
    // Surfaces still held are left alive for their holders.
    static void destroyInstance();

    // The surface of the image at path (origin (0, 0), 32-bit ARGB), shared
    // with every other user of that path; null when it does not load.
    ImageSurfaceBase *acquire(const QString &path);
    // Gives back a surface from acquire; the last release deletes it. Null
    // and surfaces the cache does not hold are ignored.
    void release(ImageSurfaceBase *texture);

    int textureCount() const { return int(m_byPath.size()); }
    int useCount(const QString &path) const;

private:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache &) = delete;
    TextureCache &operator=(const TextureCache &) = delete;

    static TextureCache *s_instance;

    QHash<QString, Entry *> m_byPath;
    QHash<ImageSurfaceBase *, QString> m_byTexture;
};

#endif
