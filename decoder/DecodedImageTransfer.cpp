#include "DecodedImageTransfer.h"

#include "DescriptorIo.h"
#include "ImageImportHeaders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 TransferMagic = 0x4944424b; // "KBDI"
constexpr quint32 TransferVersion = 1;
constexpr qint64 TransferHeaderBytes = 16;
// The pixels start on a page of their own.
constexpr qint64 PixelAlignment = 4096;
// Limits on what a decoder may send besides the pixels: a message, a few
// patched bytes, and metadata that grows with the file it came from.
constexpr qint64 MaxErrorBytes = 64 * 1024;
constexpr qint64 MaxPatches = 1 << 20;
constexpr qint64 MetadataBytesBeyondFile = qint64(64) << 20;
constexpr int LastMetadataModel = FIMD_EXIF_RAW;
constexpr int LastTagType = FIDT_IFD8;

class TransferWriter
{
public:
    void u8(quint32 v) { m_bytes.append(char(v)); }
    void u16(quint32 v) { put(v, 2); }
    void u32(quint32 v) { put(v, 4); }
    void u64(quint64 v) { put(v, 8); }
    void blob(const void *data, qint64 n)
    {
        u32(quint32(n));
        m_bytes.append(static_cast<const char *>(data), n);
    }
    void blob(const QByteArray &data) { blob(data.constData(), data.size()); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    void put(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes.append(char(v >> (8 * i)));
    }
    QByteArray m_bytes;
};

// Reads numbers one after another; a read past the end fails the reader for
// good and gives zeros.
class TransferReader
{
public:
    explicit TransferReader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    void fail() { m_ok = false; }

    quint32 u8() { return quint32(number(1)); }
    quint32 u16() { return quint32(number(2)); }
    quint32 u32() { return quint32(number(4)); }
    quint64 u64() { return number(8); }
    qint32 i32() { return qint32(u32()); }
    // A length-led run of bytes of at most max.
    QByteArray blob(qint64 max)
    {
        const qint64 n = u32();
        if (!m_ok || n > max || n > m_bytes.size() - m_pos) {
            m_ok = false;
            return QByteArray();
        }
        const QByteArray b = m_bytes.mid(m_pos, n);
        m_pos += n;
        return b;
    }

private:
    quint64 number(int n)
    {
        if (!m_ok || n > m_bytes.size() - m_pos) {
            m_ok = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v |= quint64(quint8(m_bytes[m_pos + i])) << (8 * i);
        m_pos += n;
        return v;
    }
    const QByteArray &m_bytes;
    qint64 m_pos = 0;
    bool m_ok = true;
};

void writeBitmap(TransferWriter &w, FIBITMAP *bitmap)
{
    w.u32(quint32(FreeImage_GetImageType(bitmap)));
    w.u32(FreeImage_GetWidth(bitmap));
    w.u32(FreeImage_GetHeight(bitmap));
    w.u32(FreeImage_GetBPP(bitmap));
    w.u32(FreeImage_GetRedMask(bitmap));
    w.u32(FreeImage_GetGreenMask(bitmap));
    w.u32(FreeImage_GetBlueMask(bitmap));
    w.u32(FreeImage_GetDotsPerMeterX(bitmap));
    w.u32(FreeImage_GetDotsPerMeterY(bitmap));
    w.u8(FreeImage_HasPixels(bitmap) ? 1 : 0);

    const unsigned colours = FreeImage_GetPalette(bitmap) ? FreeImage_GetColorsUsed(bitmap) : 0;
    w.u32(colours);
    w.blob(FreeImage_GetPalette(bitmap), qint64(colours) * qint64(sizeof(RGBQUAD)));
    w.u8(FreeImage_IsTransparent(bitmap) ? 1 : 0);
    const unsigned transparent = FreeImage_GetTransparencyTable(bitmap) ? FreeImage_GetTransparencyCount(bitmap) : 0;
    w.blob(FreeImage_GetTransparencyTable(bitmap), transparent);
    RGBQUAD background = {};
    const bool hasBackground = FreeImage_HasBackgroundColor(bitmap) && FreeImage_GetBackgroundColor(bitmap, &background);
    w.u8(hasBackground ? 1 : 0);
    w.blob(&background, sizeof background);
    const FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
    const bool hasProfile = profile && profile->data && profile->size > 0;
    w.u32(hasProfile ? profile->flags : 0);
    w.blob(hasProfile ? profile->data : nullptr, hasProfile ? profile->size : 0);

    TransferWriter tags;
    quint32 count = 0;
    for (int model = FIMD_COMMENTS; model <= LastMetadataModel; ++model) {
        FITAG *tag = nullptr;
        FIMETADATA *search = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), bitmap, &tag);
        if (!search)
            continue;
        do {
            const char *key = FreeImage_GetTagKey(tag);
            const char *description = FreeImage_GetTagDescription(tag);
            // Metadata is kept by key: one without is nowhere to be found.
            if (!key || !*key)
                continue;
            tags.u32(quint32(model));
            tags.blob(key, qint64(std::strlen(key)));
            tags.blob(description, description ? qint64(std::strlen(description)) : 0);
            tags.u16(FreeImage_GetTagID(tag));
            tags.u16(quint32(FreeImage_GetTagType(tag)));
            tags.u32(FreeImage_GetTagCount(tag));
            tags.blob(FreeImage_GetTagValue(tag), FreeImage_GetTagValue(tag) ? FreeImage_GetTagLength(tag) : 0);
            ++count;
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }
    w.u32(count);
    w.blob(tags.bytes());
}

// A bitmap of that size with no pixels, as a colour JPEG's header pass
// leaves it, built from a bitmap file header of our own: FreeImage makes
// header-only bitmaps only as it reads files.
FIBITMAP *headerOnlyBitmap(qint64 width, qint64 height)
{
    TransferWriter file;
    file.u8('B');
    file.u8('M');
    file.u32(54); // file size
    file.u32(0);
    file.u32(54); // pixel data offset
    file.u32(40); // info header size
    file.u32(quint32(width));
    file.u32(quint32(height));
    file.u16(1);  // planes
    file.u16(24); // bits a pixel
    for (int i = 0; i < 6; ++i)
        file.u32(0); // no compression, sizes and colours left to the reader
    QByteArray bytes = file.bytes();
    FIMEMORY *memory = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(bytes.data()), DWORD(bytes.size()));
    FIBITMAP *bitmap = memory ? FreeImage_LoadFromMemory(FIF_BMP, memory, FIF_LOAD_NOPIXELS) : nullptr;
    if (memory)
        FreeImage_CloseMemory(memory);
    if (bitmap && (FreeImage_HasPixels(bitmap) || FreeImage_GetWidth(bitmap) != width
                   || FreeImage_GetHeight(bitmap) != height)) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

QString transferError()
{
    return importText("The decoder handed back something other than an image.");
}

// What a transfer says of a bitmap, read before anything is built from it.
struct BitmapDescription
{
    int type = 0;
    qint64 width = 0, height = 0;
    int bpp = 0;
    quint32 red = 0, green = 0, blue = 0;
    quint32 dpmX = 0, dpmY = 0;
    bool hasPixels = false;
    qint64 colours = 0;
    QByteArray palette;
    bool transparent = false;
    QByteArray transparency;
    bool hasBackground = false;
    QByteArray background;
    quint32 profileFlags = 0;
    QByteArray profile;
    qint64 tagCount = 0;
    QByteArray tags;
    quint64 pitch = 0, pixelOffset = 0, pixelBytes = 0;

    // The kinds the program converts to 32 bits itself, which read their
    // pixels where the decoder left them.
    bool standard() const { return type == FIT_BITMAP && (bpp == 8 || bpp == 24 || bpp == 32); }
};

bool readDescription(TransferReader &r, const DecodedImageBounds &bounds, qint64 metadataBytes, BitmapDescription &d)
{
    d.type = r.i32();
    d.width = r.u32();
    d.height = r.u32();
    d.bpp = r.i32();
    d.red = r.u32();
    d.green = r.u32();
    d.blue = r.u32();
    d.dpmX = r.u32();
    d.dpmY = r.u32();
    d.hasPixels = r.u8() != 0;
    d.colours = r.u32();
    d.palette = r.blob(256 * qint64(sizeof(RGBQUAD)));
    d.transparent = r.u8() != 0;
    d.transparency = r.blob(256);
    d.hasBackground = r.u8() != 0;
    d.background = r.blob(sizeof(RGBQUAD));
    d.profileFlags = r.u32();
    d.profile = r.blob(metadataBytes);
    d.tagCount = r.u32();
    d.tags = r.blob(metadataBytes);
    d.pitch = r.u64();
    d.pixelOffset = r.u64();
    d.pixelBytes = r.u64();
    const bool bitmapBpp = d.bpp == 1 || d.bpp == 4 || d.bpp == 8 || d.bpp == 16 || d.bpp == 24 || d.bpp == 32;
    // Sixteen bytes a pixel is the most any type takes.
    return r.ok() && r.atEnd() && d.type >= FIT_BITMAP && d.type <= FIT_RGBAF && (d.type != FIT_BITMAP || bitmapBpp)
           && importSizeAllowed(d.width, d.height, bounds.maxBytes) && d.width * d.height <= bounds.maxBytes / 4
           && d.palette.size() == d.colours * qint64(sizeof(RGBQUAD)) && d.background.size() == qint64(sizeof(RGBQUAD));
}

// The bitmap the description gives, with its pixels at bits (left where
// they are) or pixels of its own, or none; null when it is not what the
// description says.
FIBITMAP *buildBitmap(const BitmapDescription &d, BYTE *bits)
{
    // Only a colour JPEG comes without its pixels.
    if (!d.hasPixels && (d.type != FIT_BITMAP || d.bpp != 24 || d.colours != 0))
        return nullptr;
    FIBITMAP *bitmap = nullptr;
    if (!d.hasPixels)
        bitmap = headerOnlyBitmap(d.width, d.height);
    else if (bits)
        bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, bits, FREE_IMAGE_TYPE(d.type), int(d.width), int(d.height),
                                                int(d.pitch), unsigned(d.bpp), d.red, d.green, d.blue, FALSE);
    else
        bitmap = FreeImage_AllocateT(FREE_IMAGE_TYPE(d.type), int(d.width), int(d.height), d.bpp, d.red, d.green,
                                     d.blue);
    if (!bitmap)
        return nullptr;
    const bool sameKind = int(FreeImage_GetBPP(bitmap)) == d.bpp && FreeImage_GetRedMask(bitmap) == d.red
                          && FreeImage_GetGreenMask(bitmap) == d.green && FreeImage_GetBlueMask(bitmap) == d.blue
                          && FreeImage_GetPitch(bitmap) == d.pitch;
    const qint64 expectedColours = FreeImage_GetPalette(bitmap) ? FreeImage_GetColorsUsed(bitmap) : 0;
    if (!sameKind || d.colours != expectedColours) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    if (d.colours > 0)
        std::memcpy(FreeImage_GetPalette(bitmap), d.palette.constData(), size_t(d.palette.size()));
    if (!d.transparency.isEmpty())
        FreeImage_SetTransparencyTable(bitmap, reinterpret_cast<BYTE *>(const_cast<char *>(d.transparency.constData())),
                                       int(d.transparency.size()));
    FreeImage_SetTransparent(bitmap, d.transparent ? TRUE : FALSE);
    if (d.hasBackground) {
        RGBQUAD colour;
        std::memcpy(&colour, d.background.constData(), sizeof colour);
        FreeImage_SetBackgroundColor(bitmap, &colour);
    }
    if (!d.profile.isEmpty()) {
        FIICCPROFILE *copy = FreeImage_CreateICCProfile(bitmap, const_cast<char *>(d.profile.constData()),
                                                        long(d.profile.size()));
        if (copy)
            copy->flags = WORD(d.profileFlags);
    }
    FreeImage_SetDotsPerMeterX(bitmap, d.dpmX);
    FreeImage_SetDotsPerMeterY(bitmap, d.dpmY);
    return bitmap;
}

bool applyMetadata(FIBITMAP *bitmap, const BitmapDescription &d)
{
    TransferReader t(d.tags);
    for (qint64 i = 0; i < d.tagCount; ++i) {
        const int model = t.i32();
        const QByteArray key = t.blob(d.tags.size());
        const QByteArray description = t.blob(d.tags.size());
        const quint32 id = t.u16();
        const int type = int(t.u16());
        const quint32 n = t.u32();
        const QByteArray value = t.blob(d.tags.size());
        if (!t.ok() || model < FIMD_COMMENTS || model > LastMetadataModel || key.isEmpty() || key.contains('\0')
            || description.contains('\0') || type < FIDT_BYTE || type > LastTagType)
            return false;
        FITAG *tag = FreeImage_CreateTag();
        if (!tag)
            return false;
        bool set = FreeImage_SetTagKey(tag, key.constData()) && FreeImage_SetTagID(tag, WORD(id))
                   && FreeImage_SetTagType(tag, FREE_IMAGE_MDTYPE(type)) && FreeImage_SetTagCount(tag, n)
                   && FreeImage_SetTagLength(tag, DWORD(value.size()));
        if (set && !description.isEmpty())
            set = FreeImage_SetTagDescription(tag, description.constData());
        // The value is checked against count and type as it is stored.
        if (set && !value.isEmpty())
            set = FreeImage_SetTagValue(tag, value.constData());
        if (set)
            set = FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), bitmap, key.constData(), tag);
        FreeImage_DeleteTag(tag);
        if (!set)
            return false;
    }
    return t.atEnd();
}

// The decoder's file, which nothing may change any more while the program
// reads it: a decoder that left a way to write it behind is not believed.
bool sealed(int fd)
{
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    return fcntl(fd, F_ADD_SEALS, seals | F_SEAL_SEAL) == 0 || (fcntl(fd, F_GET_SEALS) & seals) == seals;
}

} // namespace

bool writeDecodedImage(int fd, const DecodedImage &image)
{
    TransferWriter w;
    w.u8(image.bitmap ? 1 : 0);
    w.blob(image.error.toUtf8().left(MaxErrorBytes));
    w.u32(quint32(image.orientation));
    w.u8(image.bottomUp ? 1 : 0);
    w.u8(image.jpegPending ? 1 : 0);
    w.u32(quint32(image.patches.size()));
    for (const auto &[offset, bytes] : image.patches) {
        w.u64(quint64(offset));
        w.blob(bytes);
    }
    const bool hasPixels = image.bitmap && FreeImage_HasPixels(image.bitmap);
    qint64 pixelBytes = 0;
    qint64 pixelOffset = 0;
    if (image.bitmap) {
        writeBitmap(w, image.bitmap);
        pixelBytes = hasPixels ? qint64(FreeImage_GetPitch(image.bitmap)) * FreeImage_GetHeight(image.bitmap) : 0;
        w.u64(FreeImage_GetPitch(image.bitmap));
    }
    const qint64 metaEnd = TransferHeaderBytes + w.bytes().size() + 16;
    pixelOffset = (metaEnd + PixelAlignment - 1) / PixelAlignment * PixelAlignment;
    w.u64(quint64(pixelOffset));
    w.u64(quint64(pixelBytes));

    TransferWriter header;
    header.u32(TransferMagic);
    header.u32(TransferVersion);
    header.u64(quint64(w.bytes().size()));
    return writeAt(fd, header.bytes().constData(), header.bytes().size(), 0)
           && writeAt(fd, w.bytes().constData(), w.bytes().size(), TransferHeaderBytes)
           && (!hasPixels || writeAt(fd, FreeImage_GetBits(image.bitmap), pixelBytes, pixelOffset));
}

DecodedImage readDecodedImage(int fd, const DecodedImageBounds &bounds)
{
    DecodedImage result;
    result.error = transferError();
    struct stat info;
    if (!sealed(fd) || fstat(fd, &info) != 0 || info.st_size < TransferHeaderBytes)
        return result;
    const qint64 fileBytes = info.st_size;
    const qint64 metadataBytes = 4 * qMax<qint64>(0, bounds.inputBytes) + MetadataBytesBeyondFile;

    QByteArray head(TransferHeaderBytes, '\0');
    if (readAt(fd, head.data(), head.size(), 0) != head.size())
        return result;
    TransferReader h(head);
    const quint32 magic = h.u32();
    const quint32 version = h.u32();
    const quint64 metaBytes = h.u64();
    if (magic != TransferMagic || version != TransferVersion
        || metaBytes > quint64(qMin(fileBytes - TransferHeaderBytes, 2 * metadataBytes + MaxErrorBytes)))
        return result;
    QByteArray meta(qsizetype(metaBytes), Qt::Uninitialized);
    if (readAt(fd, meta.data(), meta.size(), TransferHeaderBytes) != meta.size())
        return result;

    TransferReader r(meta);
    const bool hasBitmap = r.u8() != 0;
    const QString error = QString::fromUtf8(r.blob(MaxErrorBytes));
    const quint32 orientation = r.u32();
    const bool bottomUp = r.u8() != 0;
    const bool jpegPending = r.u8() != 0;
    const qint64 patchCount = r.u32();
    if (!r.ok() || patchCount > MaxPatches || orientation > 0xffff)
        return result;
    BytePatches patches;
    for (qint64 i = 0; i < patchCount; ++i) {
        const quint64 offset = r.u64();
        const QByteArray bytes = r.blob(bounds.inputBytes);
        if (!r.ok() || bytes.isEmpty() || offset > quint64(bounds.inputBytes - bytes.size()))
            return result;
        patches.append({qint64(offset), bytes});
    }
    if (!hasBitmap) {
        if (!r.ok() || error.isEmpty())
            return result;
        result.error = error;
        return result;
    }

    BitmapDescription d;
    if (!readDescription(r, bounds, metadataBytes, d))
        return result;
    const quint64 expectedBytes = d.hasPixels ? d.pitch * quint64(d.height) : 0;
    const bool pixelsInPlace = d.pixelBytes == expectedBytes
                               && (d.pixelBytes == 0
                                   || (d.pixelOffset >= quint64(TransferHeaderBytes) + metaBytes
                                       && d.pixelOffset % PixelAlignment == 0 && d.pixelOffset <= quint64(fileBytes)
                                       && d.pixelBytes <= quint64(fileBytes) - d.pixelOffset));
    // A header-only bitmap is a JPEG left to the program, and only that.
    if (!pixelsInPlace || d.hasPixels == jpegPending || d.pitch > quint64(bounds.maxBytes))
        return result;

    std::shared_ptr<void> store;
    if (d.hasPixels && d.standard()) {
        void *bits = mmap(nullptr, size_t(d.pixelBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd,
                          off_t(d.pixelOffset));
        if (bits == MAP_FAILED)
            return result;
        const size_t length = size_t(d.pixelBytes);
        store = std::shared_ptr<void>(bits, [length](void *p) { munmap(p, length); });
    }
    FIBITMAP *bitmap = buildBitmap(d, static_cast<BYTE *>(store.get()));
    if (!bitmap)
        return result;
    const bool complete = applyMetadata(bitmap, d)
                          && (store || !d.hasPixels
                              || readAt(fd, FreeImage_GetBits(bitmap), qint64(d.pixelBytes), qint64(d.pixelOffset))
                                     == qint64(d.pixelBytes));
    if (!complete) {
        FreeImage_Unload(bitmap);
        return result;
    }
    result.bitmap = bitmap;
    result.pixelStore = store;
    result.orientation = int(orientation);
    result.bottomUp = bottomUp;
    result.jpegPending = jpegPending;
    result.patches = patches;
    result.error.clear();
    return result;
}
