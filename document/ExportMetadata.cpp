/*
 * Rewrites the EXIF data of a bitmap to fit the exported picture rather than the one that was
 * opened. stampExportMetadata() sets two parsed tags through setTag(), then has patchExifBlock()
 * make the same change in the raw block. That works on a copy, reached through a TiffView, and
 * stores it only as its last step, so a failure on the way leaves the bitmap's block as it was.
 * The block keeps its length, so values are overwritten or zeroed where they stand and nothing is
 * moved.
 */
#include "ExportMetadata.h"

#include <QByteArray>
#include <cstring>

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char *const ExportSoftwareName = "Daubrick 1.6.0";

quint32 readExifLong(const unsigned char *block, int offset, bool bigEndian)
{
    const unsigned char *p = block + offset;
    if (bigEndian)
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

namespace {

constexpr qint64 TiffStart = 6; // after "Exif\0\0"
constexpr int TagOrientation = 274;
constexpr int TagSoftware = 305;
constexpr int TagThumbnailOffset = 513;
constexpr int TagThumbnailLength = 514;

// A TIFF structure inside the raw block. Every offset is relative to the
// TIFF header and every access is checked against the block in 64 bits.
class TiffView
{
public:
    // The size counts from the TIFF header, and the bytes are borrowed, so the block must outlive
    // the view.
    TiffView(unsigned char *tiff, qint64 size, bool bigEndian) : m_tiff(tiff), m_size(size), m_big(bigEndian) {}

    bool holds(qint64 offset, qint64 length) const
    {
        // Subtracting rather than adding offset and length keeps the test itself from overflowing.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    // The accessors do not check the offset themselves: the caller must have done so first, as
    // with holds() or directoryEntries().
    quint32 u32(qint64 offset) const { return readExifLong(m_tiff, int(offset), m_big); }
    quint16 u16(qint64 offset) const
    {
        const unsigned char *p = m_tiff + offset;
        return m_big ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
    }
    void putShortValue(qint64 offset, quint16 value)
    {
        // A two-byte value fills the first half of the four-byte field in either byte order.
        unsigned char *p = m_tiff + offset;
        p[0] = m_big ? quint8(value >> 8) : quint8(value);
        p[1] = m_big ? quint8(value) : quint8(value >> 8);
        p[2] = p[3] = 0;
    }
    void putLong(qint64 offset, quint32 value)
    {
        unsigned char *p = m_tiff + offset;
        for (int i = 0; i < 4; ++i)
            p[m_big ? 3 - i : i] = quint8(value >> (8 * i));
    }
    unsigned char *at(qint64 offset) { return m_tiff + offset; }

    // The entry count of the directory at offset, or -1 when the directory
    // with its next-directory link does not lie inside the block.
    qint64 directoryEntries(qint64 offset) const
    {
        if (!holds(offset, 2))
            return -1;
        const qint64 count = u16(offset);
        // Two bytes of count, twelve for each entry and four for the link: 3 entries need 42
        // bytes.
        return holds(offset, 2 + count * 12 + 4) ? count : -1;
    }

private:
    unsigned char *m_tiff;
    qint64 m_size;
    bool m_big;
};

// Blanks the thumbnail that the second directory points to. False when
// that directory or its thumbnail reference cannot be read safely.
bool eraseThumbnail(TiffView &tiff, qint64 directory)
{
    const qint64 count = tiff.directoryEntries(directory);
    if (count < 0)
        return false;
    // Both are read as unsigned 32-bit numbers, so -1 can only mean that the tag is absent.
    qint64 offset = -1;
    qint64 length = -1;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = directory + 2 + i * 12;
        const int tag = tiff.u16(entry);
        if (tag == TagThumbnailOffset)
            offset = tiff.u32(entry + 8);
        else if (tag == TagThumbnailLength)
            length = tiff.u32(entry + 8);
    }
    if (offset < 0 && length < 0)
        return true;
    if (offset < 0 || length < 0 || !tiff.holds(offset, length))
        return false;
    // Cutting the link to the directory alone would leave the thumbnail's bytes in the block.
    std::memset(tiff.at(offset), 0, size_t(length));
    return true;
}

} // namespace

bool patchExifBlock(FIBITMAP *bitmap, const char *software)
{
    FITAG *tag = nullptr;
    if (!bitmap || !FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &tag) || !tag)
        return false;
    const void *value = FreeImage_GetTagValue(tag);
    const qint64 length = FreeImage_GetTagLength(tag);
    // The TIFF header takes eight bytes, so reading the directory offset at 4 stays inside the
    // block.
    if (!value || length < TiffStart + 8)
        return false;
    QByteArray block(static_cast<const char *>(value), length);
    if (std::memcmp(block.constData(), "Exif\0\0", 6) != 0)
        return false;
    auto *tiffBytes = reinterpret_cast<unsigned char *>(block.data()) + TiffStart;
    bool bigEndian;
    if (std::memcmp(tiffBytes, "II\x2a\x00", 4) == 0)
        bigEndian = false;
    else if (std::memcmp(tiffBytes, "MM\x00\x2a", 4) == 0)
        bigEndian = true;
    else
        return false;
    TiffView tiff(tiffBytes, length - TiffStart, bigEndian);

    const qint64 directory = tiff.u32(4);
    const qint64 count = tiff.directoryEntries(directory);
    if (count < 0)
        return false;

    const qint64 textLength = qint64(std::strlen(software));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = directory + 2 + i * 12;
        const int entryTag = tiff.u16(entry);
        if (entryTag == TagOrientation) {
            tiff.putShortValue(entry + 8, 1);
        } else if (entryTag == TagSoftware) {
            const qint64 valueCount = tiff.u32(entry + 4);
            const qint64 valueOffset = tiff.u32(entry + 8);
            // Values of four bytes or less sit in the entry itself, and
            // the old terminator stays where it is.
            if (valueCount > 4 && textLength < valueCount - 1 && tiff.holds(valueOffset, valueCount)) {
                // With a count of 20 and a text of 14 characters, 14 bytes are copied, the next 5
                // zeroed and the last left alone.
                unsigned char *out = tiff.at(valueOffset);
                std::memcpy(out, software, size_t(textLength));
                std::memset(out + textLength, 0, size_t(valueCount - 1 - textLength));
            }
        }
    }

    // The original's thumbnail would show the picture as it was before editing.
    const qint64 linkOffset = directory + 2 + count * 12;
    const qint64 next = tiff.u32(linkOffset);
    if (next != 0 && !eraseThumbnail(tiff, next))
        return false;
    tiff.putLong(linkOffset, 0);

    // The clone brings type, count and length along, and they still fit because the block has not
    // changed size.
    FITAG *patched = FreeImage_CloneTag(tag);
    if (!patched)
        return false;
    const bool stored = FreeImage_SetTagValue(patched, block.constData())
                        && FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", patched);
    // FreeImage_SetMetadata() stores a copy of its own, so the clone is freed whether or not that
    // worked.
    FreeImage_DeleteTag(patched);
    return stored;
}

namespace {

bool setTag(FIBITMAP *bitmap, const char *key, FREE_IMAGE_MDTYPE type, DWORD count, DWORD length, const void *value)
{
    FITAG *tag = FreeImage_CreateTag();
    if (!tag)
        return false;
    // The value comes after type, count and length because FreeImage checks these against each
    // other and copies by them when the value is set.
    const bool ok = FreeImage_SetTagKey(tag, key) && FreeImage_SetTagType(tag, type)
                    && FreeImage_SetTagCount(tag, count) && FreeImage_SetTagLength(tag, length)
                    && FreeImage_SetTagValue(tag, value) && FreeImage_SetMetadata(FIMD_EXIF_MAIN, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
    return ok;
}

} // namespace

void stampExportMetadata(FIBITMAP *bitmap, const char *software)
{
    if (!bitmap || !software)
        return;
    const DWORD textBytes = DWORD(std::strlen(software) + 1);
    setTag(bitmap, "Software", FIDT_ASCII, textBytes, textBytes, software);
    const WORD upright = 1;
    setTag(bitmap, "Orientation", FIDT_SHORT, 1, 2, &upright);
    // A null tag deletes the entry; an old orientation left in it could have a viewer turn a
    // picture that is already upright.
    if (!patchExifBlock(bitmap, software))
        FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", nullptr);
}
