#pragma once

#include <FreeImage.h>
#include <QByteArray>

#include <utility>

// Owns a bitmap FreeImage handed out and unloads it however the test ends, so
// that a failed check reports the check rather than a leak of its bitmap.
// Reads as the bitmap it holds; a temporary handle does not, since the
// pointer would outlive it.
class BitmapHandle
{
public:
    BitmapHandle() = default;
    explicit BitmapHandle(FIBITMAP *bitmap) : m_bitmap(bitmap) {}
    BitmapHandle(BitmapHandle &&other) noexcept : m_bitmap(std::exchange(other.m_bitmap, nullptr)) {}
    BitmapHandle &operator=(BitmapHandle &&other) noexcept
    {
        reset(std::exchange(other.m_bitmap, nullptr));
        return *this;
    }
    BitmapHandle(const BitmapHandle &) = delete;
    BitmapHandle &operator=(const BitmapHandle &) = delete;
    ~BitmapHandle() { reset(); }

    void reset(FIBITMAP *bitmap = nullptr)
    {
        if (m_bitmap && m_bitmap != bitmap)
            FreeImage_Unload(m_bitmap);
        m_bitmap = bitmap;
    }
    FIBITMAP *get() const { return m_bitmap; }
    FIBITMAP *release() { return std::exchange(m_bitmap, nullptr); }
    operator FIBITMAP *() const & { return m_bitmap; }
    operator FIBITMAP *() const && = delete;

private:
    FIBITMAP *m_bitmap = nullptr;
};

// Closes a FreeImage memory stream however the test ends.
class MemoryHandle
{
public:
    explicit MemoryHandle(FIMEMORY *memory) : m_memory(memory) {}
    MemoryHandle(const MemoryHandle &) = delete;
    MemoryHandle &operator=(const MemoryHandle &) = delete;
    ~MemoryHandle()
    {
        if (m_memory)
            FreeImage_CloseMemory(m_memory);
    }
    operator FIMEMORY *() const { return m_memory; }

private:
    FIMEMORY *m_memory;
};

// The file FreeImage writes for the bitmap, with the writer's flags.
inline QByteArray savedToMemory(FREE_IMAGE_FORMAT format, FIBITMAP *bitmap, int flags)
{
    const MemoryHandle memory(FreeImage_OpenMemory());
    FreeImage_SaveToMemory(format, bitmap, memory, flags);
    BYTE *data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// Gives the bitmap a raw EXIF block, as a reader leaves one for the writers.
inline void attachRawExif(FIBITMAP *bitmap, const QByteArray &block)
{
    FITAG *tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagCount(tag, DWORD(block.size()));
    FreeImage_SetTagLength(tag, DWORD(block.size()));
    FreeImage_SetTagValue(tag, block.constData());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", tag);
    FreeImage_DeleteTag(tag);
}
