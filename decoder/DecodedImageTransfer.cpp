#include "DecodedImageTransfer.h"

#include "DescriptorIo.h"
#include "ImageImportHeaders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr quint32 TransferMagic = 0x4944424b; // "KBDI"
constexpr quint32 TransferVersion = 2;
// The magic, the version, and where the description lies and how long it is.
constexpr qint64 TransferHeaderBytes = 24;
// The pixels come first, on the file's second page, so that a decoder can
// write them before it knows what it will say of them; the description
// follows them, on a page of its own.
constexpr qint64 PageBytes = 4096;
constexpr qint64 PixelOffset = PageBytes;
// Limits on what a decoder may send besides the pixels: a message, and
// metadata that grows with the file it came from.
constexpr qint64 MaxErrorBytes = 64 * 1024;
constexpr qint64 MetadataBytesBeyondFile = qint64(64) << 20;
constexpr int LastMetadataModel = FIMD_EXIF_RAW;
constexpr int LastTagType = FIDT_IFD8;

// The most bytes of colour profile, and of tags, for a file of inputBytes.
qint64 metadataBound(qint64 inputBytes)
{
    return 4 * qMax<qint64>(0, inputBytes) + MetadataBytesBeyondFile;
}

// The most bytes the description takes: the message, a little of each
// field, the profile and the tags.
qint64 largestDescription(qint64 inputBytes)
{
    return 2 * metadataBound(inputBytes) + MaxErrorBytes + PageBytes;
}

qint64 pageRounded(qint64 bytes)
{
    return (bytes + PageBytes - 1) / PageBytes * PageBytes;
}

// Bytes an element of a tag's type takes; 0 for no type.
quint64 tagElementBytes(int type)
{
    switch (type) {
    case FIDT_BYTE:
    case FIDT_ASCII:
    case FIDT_SBYTE:
    case FIDT_UNDEFINED:
        return 1;
    case FIDT_SHORT:
    case FIDT_SSHORT:
        return 2;
    case FIDT_LONG:
    case FIDT_SLONG:
    case FIDT_FLOAT:
    case FIDT_IFD:
    case FIDT_PALETTE:
        return 4;
    case FIDT_RATIONAL:
    case FIDT_SRATIONAL:
    case FIDT_DOUBLE:
    case FIDT_LONG8:
    case FIDT_SLONG8:
    case FIDT_IFD8:
        return 8;
    default:
        return 0;
    }
}

// Whether a tag's value holds exactly count elements of its type, counted in
// 64 bits: FreeImage's own check multiplies in 32, where a count near 2^32
// wraps to a small length and readers of the tag then read count elements.
bool tagValueFits(int type, quint64 count, quint64 valueBytes)
{
    const quint64 element = tagElementBytes(type);
    return element > 0 && count <= valueBytes / element && count * element == valueBytes;
}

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

    const unsigned colours = FreeImage_GetPalette(bitmap) ? FreeImage_GetColorsUsed(bitmap) : 0;
    w.u32(colours);
    w.blob(FreeImage_GetPalette(bitmap), qint64(colours) * qint64(sizeof(RGBQUAD)));
    // Only a palette's transparency is a flag of the bitmap's own: for any
    // other kind FreeImage tells it from the pixels (for 32 bits, by reading
    // every one of them), as it will again where the bitmap is read.
    w.u8(FreeImage_GetBPP(bitmap) <= 8 && FreeImage_IsTransparent(bitmap) ? 1 : 0);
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
            const void *value = FreeImage_GetTagValue(tag);
            const quint64 valueBytes = value ? FreeImage_GetTagLength(tag) : 0;
            // Metadata is kept by key: one without is nowhere to be found.
            // A value that is not what its count and type say is not sent.
            if (!key || !*key || !tagValueFits(FreeImage_GetTagType(tag), FreeImage_GetTagCount(tag), valueBytes))
                continue;
            tags.u32(quint32(model));
            tags.blob(key, qint64(std::strlen(key)));
            tags.blob(description, description ? qint64(std::strlen(description)) : 0);
            tags.u16(FreeImage_GetTagID(tag));
            tags.u16(quint32(FreeImage_GetTagType(tag)));
            tags.u32(FreeImage_GetTagCount(tag));
            tags.blob(value, qint64(valueBytes));
            ++count;
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }
    w.u32(count);
    w.blob(tags.bytes());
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
    quint64 pitch = 0, pixelBytes = 0;
    // Where the pixels lie in the decoder's memory; 0 where they are in the
    // file.
    quint64 pixelAddress = 0;

    // The pitch FreeImage gives a bitmap of this kind and width: its line
    // rounded up to whole 32-bit words.
    quint64 ownPitch() const { return ((quint64(width) * quint64(bpp) + 7) / 8 + 3) / 4 * 4; }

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
    d.pixelBytes = r.u64();
    d.pixelAddress = r.u64();
    const bool bitmapBpp = d.bpp == 1 || d.bpp == 4 || d.bpp == 8 || d.bpp == 16 || d.bpp == 24 || d.bpp == 32;
    // Sixteen bytes a pixel is the most any type takes. Rows lie exactly
    // as far apart as in a bitmap FreeImage allocates: whatever reads them
    // (a clone, a conversion, the program's own) reads a whole line of
    // each.
    return r.ok() && r.atEnd() && d.type >= FIT_BITMAP && d.type <= FIT_RGBAF && (d.type != FIT_BITMAP || bitmapBpp)
           && d.bpp > 0 && d.bpp <= 128 && importSizeAllowed(d.width, d.height, bounds.maxBytes)
           && d.width * d.height <= bounds.maxBytes / 4 && d.pitch == d.ownPitch()
           && d.pixelBytes == d.pitch * quint64(d.height) && d.palette.size() == d.colours * qint64(sizeof(RGBQUAD))
           && d.background.size() == qint64(sizeof(RGBQUAD));
}

// The bitmap, which it takes over, given what the description says of it
// besides its pixels; null, the bitmap freed, when it is not of the kind
// the description says.
FIBITMAP *adoptBitmap(const BitmapDescription &d, FIBITMAP *bitmap)
{
    if (!bitmap)
        return nullptr;
    const bool sameKind = int(FreeImage_GetImageType(bitmap)) == d.type && qint64(FreeImage_GetWidth(bitmap)) == d.width
                          && qint64(FreeImage_GetHeight(bitmap)) == d.height && int(FreeImage_GetBPP(bitmap)) == d.bpp
                          && FreeImage_GetRedMask(bitmap) == d.red
                          && FreeImage_GetGreenMask(bitmap) == d.green && FreeImage_GetBlueMask(bitmap) == d.blue
                          && FreeImage_GetPitch(bitmap) == d.pitch && FreeImage_GetLine(bitmap) <= d.pitch;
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

// The bitmap the description gives, with its pixels at bits (left where
// they are) or pixels of its own, or none; null when it is not what the
// description says.
FIBITMAP *buildBitmap(const BitmapDescription &d, BYTE *bits)
{
    if (bits) {
        return adoptBitmap(d, FreeImage_ConvertFromRawBitsEx(FALSE, bits, FREE_IMAGE_TYPE(d.type), int(d.width),
                                                             int(d.height), int(d.pitch), unsigned(d.bpp), d.red,
                                                             d.green, d.blue, FALSE));
    }
    return adoptBitmap(d, FreeImage_AllocateT(FREE_IMAGE_TYPE(d.type), int(d.width), int(d.height), d.bpp, d.red,
                                              d.green, d.blue));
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
            || description.contains('\0') || type < FIDT_BYTE || type > LastTagType
            || !tagValueFits(type, n, quint64(value.size())))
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

// The same into a bitmap's pixels, a stretch at a time through memory of
// huge pages: the system copies from another process into whole huge pages
// several times faster than into the small pages of FreeImage's
// allocation, and the copy from there costs little.
bool readDecoderPixels(const DecoderProcess &decoder, quint64 address, void *into, quint64 bytes)
{
    constexpr quint64 StretchBytes = quint64(8) << 20;
    if (bytes <= StretchBytes)
        return readDecoderMemory(decoder, address, into, bytes);
    const std::shared_ptr<PixelMemory> stretch = PixelMemory::allocate(qint64(StretchBytes));
    if (!stretch)
        return readDecoderMemory(decoder, address, into, bytes);
    for (quint64 done = 0; done < bytes; done += StretchBytes) {
        const quint64 n = qMin(StretchBytes, bytes - done);
        if (!readDecoderMemory(decoder, address + done, stretch->data(), n))
            return false;
        std::memcpy(static_cast<char *>(into) + done, stretch->data(), size_t(n));
    }
    return true;
}

// Whether the description is of the picture the decoder reported.
bool asReported(const BitmapDescription &d, const DeclaredSize &reported)
{
    return d.type == reported.type && d.width == reported.width && d.height == reported.height
           && d.bpp == reported.bpp;
}

bool copyFromDecoder(pid_t pid, quint64 address, char *into, quint64 bytes)
{
    quint64 done = 0;
    while (done < bytes) {
        const size_t n = size_t(qMin<quint64>(bytes - done, quint64(1) << 30));
        iovec local{into + done, n};
        iovec remote{reinterpret_cast<void *>(quintptr(address + done)), n};
        const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += quint64(got);
    }
    return true;
}

// Pictures of this many bytes and more are copied by two threads at once,
// halving the wait for them where memory is quicker than one core.
constexpr quint64 SharedCopyBytes = quint64(32) << 20;

} // namespace

// Copies bytes of pixels from where the decoder says they lie in its
// memory. The decoder has to have run throughout: once it has ended, its pid
// may have been given to another process, whose memory would then have
// been read.
bool readDecoderMemory(const DecoderProcess &decoder, quint64 address, void *into, quint64 bytes)
{
    const pid_t pid = pid_t(decoder.pid);
    char *const to = static_cast<char *>(into);
    bool copied = false;
    if (bytes >= SharedCopyBytes) {
        const quint64 half = bytes / 2 / 4096 * 4096;
        bool firstHalf = false;
        std::thread helper([&] { firstHalf = copyFromDecoder(pid, address, to, half); });
        copied = copyFromDecoder(pid, address + half, to + half, bytes - half);
        helper.join();
        copied = copied && firstHalf;
    } else {
        copied = copyFromDecoder(pid, address, to, bytes);
    }
    pollfd ended{decoder.pidfd, POLLIN, 0};
    return copied && decoder.pidfd >= 0 && poll(&ended, 1, 0) == 0;
}

// The decoder's file, which nothing may change any more while the program
// reads it: a decoder that left a way to write it behind is not believed.
bool sealDecodedImage(int fd)
{
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    return fcntl(fd, F_ADD_SEALS, seals | F_SEAL_SEAL) == 0 || (fcntl(fd, F_GET_SEALS) & seals) == seals;
}

qint64 largestTransfer(qint64 pixelBytes, qint64 inputBytes)
{
    return PixelOffset + pageRounded(qMax<qint64>(0, pixelBytes)) + largestDescription(inputBytes);
}

namespace {

constexpr size_t HugePage = size_t(2) << 20;

// Whole huge pages for anything of a few of them; the small rest stays in
// small pages.
void *hugeAllocation(size_t bytes)
{
    void *memory = nullptr;
    if (posix_memalign(&memory, bytes >= 2 * HugePage ? HugePage : 64, bytes) != 0)
        return nullptr;
    if (bytes >= 2 * HugePage)
        madvise(memory, bytes / HugePage * HugePage, MADV_HUGEPAGE);
    return memory;
}

void *reserveData = nullptr;
qint64 reserveBytes = 0;

} // namespace

std::shared_ptr<char> fileMemory(qint64 bytes)
{
    if (bytes < 1)
        return nullptr;
    if (size_t(bytes) < HugePage / 2)
        return std::shared_ptr<char>(static_cast<char *>(std::malloc(size_t(bytes))), &std::free);
    // Mapped with a huge page's room to spare, so that its pages start on
    // one.
    const size_t length = (size_t(bytes) + HugePage - 1) / HugePage * HugePage;
    void *mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char *start = reinterpret_cast<char *>((quintptr(mapped) + HugePage - 1) / HugePage * HugePage);
    madvise(start, length, MADV_HUGEPAGE);
    return std::shared_ptr<char>(start, [mapped, length](char *) { munmap(mapped, length + HugePage); });
}

PixelMemory::PixelMemory(void *data, qint64 bytes, bool reserved)
    : m_data(data)
    , m_bytes(bytes)
    , m_reserved(reserved)
{
}

PixelMemory::~PixelMemory()
{
    if (!m_reserved)
        std::free(m_data);
}

std::shared_ptr<PixelMemory> PixelMemory::allocate(qint64 bytes)
{
    if (bytes < 1)
        return nullptr;
    if (reserveData && bytes <= reserveBytes) {
        void *data = reserveData;
        reserveData = nullptr;
        return std::shared_ptr<PixelMemory>(new PixelMemory(data, bytes, true));
    }
    void *data = hugeAllocation(size_t(bytes));
    if (!data)
        return nullptr;
    return std::shared_ptr<PixelMemory>(new PixelMemory(data, bytes, false));
}

void *PixelMemory::take()
{
    if (m_reserved)
        return nullptr;
    void *data = m_data;
    m_data = nullptr;
    return data;
}

void PixelMemory::populate(qint64 from, qint64 to)
{
    const qint64 page = 4096;
    const qint64 first = qMax<qint64>(0, from) / page * page;
    const qint64 last = qMin(to, m_bytes) / page * page;
    if (m_data && last > first)
        madvise(static_cast<char *>(m_data) + first, size_t(last - first), MADV_POPULATE_WRITE);
}

void PixelMemory::reserve(qint64 bytes, const std::function<bool()> &keepGoing)
{
    if (bytes < qint64(2 * HugePage) || reserveData)
        return;
    const size_t length = (size_t(bytes) + HugePage - 1) / HugePage * HugePage;
    void *data = hugeAllocation(length);
    if (!data)
        return;
    populateWhile(data, length, keepGoing);
    reserveData = data;
    reserveBytes = qint64(length);
}

void populateWhile(void *data, size_t bytes, const std::function<bool()> &keepGoing)
{
    // Four huge pages, a millisecond or two of work.
    constexpr size_t Step = 4 * HugePage;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(data) + page - 1) / page * page;
    const quintptr last = (quintptr(data) + bytes) / page * page;
    for (quintptr at = first; at < last && keepGoing(); at += Step)
        madvise(reinterpret_cast<void *>(at), size_t(qMin<quintptr>(Step, last - at)), MADV_POPULATE_WRITE);
}

std::shared_ptr<void> mapResultPixels(int fd, qint64 bytes)
{
    if (bytes < 1 || ftruncate(fd, off_t(PixelOffset + pageRounded(bytes))) != 0)
        return nullptr;
    void *room = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(PixelOffset));
    if (room == MAP_FAILED)
        return nullptr;
    const size_t length = size_t(bytes);
    return std::shared_ptr<void>(room, [length](void *p) { munmap(p, length); });
}

bool writeDecodedImage(int fd, const DecodedImage &image, PixelCrossing crossing, const void *pixelsInFile)
{
    TransferWriter w;
    w.u8(image.bitmap ? 1 : 0);
    w.blob(image.error.toUtf8().left(MaxErrorBytes));
    w.u32(quint32(image.orientation));
    w.u8(image.bottomUp ? 1 : 0);
    const bool hasPixels = image.bitmap && FreeImage_HasPixels(image.bitmap);
    if (image.bitmap && !hasPixels)
        return false;
    const bool leftInDecoder = hasPixels && crossing == PixelCrossing::FromDecoderMemory;
    qint64 pixelBytes = 0;
    if (image.bitmap) {
        writeBitmap(w, image.bitmap);
        pixelBytes = qint64(FreeImage_GetPitch(image.bitmap)) * FreeImage_GetHeight(image.bitmap);
        w.u64(FreeImage_GetPitch(image.bitmap));
        w.u64(quint64(pixelBytes));
        w.u64(leftInDecoder ? quint64(quintptr(FreeImage_GetBits(image.bitmap))) : 0);
    }
    const qint64 metaOffset = PixelOffset + (leftInDecoder ? 0 : pageRounded(pixelBytes));

    TransferWriter header;
    header.u32(TransferMagic);
    header.u32(TransferVersion);
    header.u64(quint64(metaOffset));
    header.u64(quint64(w.bytes().size()));
    const bool pixelsWritten = !hasPixels || leftInDecoder
                               || (pixelsInFile && FreeImage_GetBits(image.bitmap) == pixelsInFile)
                               || writeAt(fd, FreeImage_GetBits(image.bitmap), pixelBytes, PixelOffset);
    return pixelsWritten && writeAt(fd, w.bytes().constData(), w.bytes().size(), metaOffset)
           && writeAt(fd, header.bytes().constData(), header.bytes().size(), 0);
}

DecodedImage readDecodedImage(int fd, const DecodedImageBounds &bounds, const DecoderProcess &decoder)
{
    // Taken over, whatever comes of the result.
    std::unique_ptr<FIBITMAP, void (*)(FIBITMAP *)> prepared(decoder.bitmap, [](FIBITMAP *b) { FreeImage_Unload(b); });
    DecodedImage result;
    result.error = transferError();
    struct stat info;
    if (!sealDecodedImage(fd) || fstat(fd, &info) != 0 || info.st_size < TransferHeaderBytes)
        return result;
    const qint64 fileBytes = info.st_size;
    const qint64 metadataBytes = metadataBound(bounds.inputBytes);

    QByteArray head(TransferHeaderBytes, '\0');
    if (readAt(fd, head.data(), head.size(), 0) != head.size())
        return result;
    TransferReader h(head);
    const quint32 magic = h.u32();
    const quint32 version = h.u32();
    const quint64 metaOffset = h.u64();
    const quint64 metaBytes = h.u64();
    if (magic != TransferMagic || version != TransferVersion || metaOffset < quint64(PixelOffset)
        || metaOffset > quint64(fileBytes) || metaBytes > quint64(fileBytes) - metaOffset
        || metaBytes > quint64(largestDescription(bounds.inputBytes)))
        return result;
    QByteArray meta(qsizetype(metaBytes), Qt::Uninitialized);
    if (readAt(fd, meta.data(), meta.size(), qint64(metaOffset)) != meta.size())
        return result;

    TransferReader r(meta);
    const bool hasBitmap = r.u8() != 0;
    const QString error = QString::fromUtf8(r.blob(MaxErrorBytes));
    const quint32 orientation = r.u32();
    const bool bottomUp = r.u8() != 0;
    if (!r.ok() || orientation > 0xffff)
        return result;
    if (!hasBitmap) {
        if (!r.atEnd() || error.isEmpty())
            return result;
        result.error = error;
        return result;
    }

    BitmapDescription d;
    // Pixels in the file lie between the header's page and the
    // description; pixels in the decoder are read from there.
    if (!readDescription(r, bounds, metadataBytes, d)
        || (d.pixelAddress == 0 && d.pixelBytes > metaOffset - quint64(PixelOffset))
        || (d.pixelAddress != 0 && decoder.pid <= 0) || (bounds.reported && !asReported(d, *bounds.reported)))
        return result;

    // A bitmap made ready for the pixels is taken where it is of their
    // kind.
    const bool intoBitmap = d.standard() && d.pixelAddress != 0 && decoder.bitmapOwnsPixels;
    if (prepared
        && (!intoBitmap || int(FreeImage_GetImageType(prepared.get())) != d.type
            || qint64(FreeImage_GetWidth(prepared.get())) != d.width
            || qint64(FreeImage_GetHeight(prepared.get())) != d.height || int(FreeImage_GetBPP(prepared.get())) != d.bpp
            || FreeImage_GetPitch(prepared.get()) != d.pitch))
        prepared.reset();
    // What the program copied of the pixels into the memory or bitmap made
    // ready, while the decoder worked, is not read again.
    const auto copiedAlready = [&](bool intoPrepared) {
        return intoPrepared && d.pixelAddress == decoder.copiedFrom ? qMin(decoder.copiedBytes, d.pixelBytes)
                                                                   : quint64(0);
    };
    quint64 copied = 0;
    std::shared_ptr<void> store;
    std::shared_ptr<PixelMemory> memory;
    if (d.standard() && d.pixelAddress != 0 && !decoder.bitmapOwnsPixels) {
        // A palette's pixels take a quarter of the memory made ready for
        // them at 32 bits: that memory is kept for the program's conversion
        // to write into, and the pixels, far fewer pages, are read into
        // memory of their own.
        const bool keptForLayer = d.bpp == 8 && decoder.memory
                                  && decoder.memory->size() >= 4 * qint64(d.width) * qint64(d.height);
        const bool madeReady = !keptForLayer && decoder.memory && decoder.memory->size() >= qint64(d.pixelBytes);
        if (keptForLayer)
            result.layerMemory = decoder.memory;
        memory = madeReady ? decoder.memory : PixelMemory::allocate(qint64(d.pixelBytes));
        copied = copiedAlready(madeReady);
        if (!memory
            || !readDecoderMemory(decoder, d.pixelAddress + copied, static_cast<char *>(memory->data()) + copied,
                                  d.pixelBytes - copied))
            return result;
        store = memory;
    } else if (d.standard() && d.pixelAddress == 0) {
        // Mapped for reading, which maps the decoder's pages themselves, and
        // only then made writable: a page is copied only if it is written.
        const size_t length = size_t(d.pixelBytes);
        void *bits = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, off_t(PixelOffset));
        if (bits == MAP_FAILED)
            return result;
        store = std::shared_ptr<void>(bits, [length](void *p) { munmap(p, length); });
        if (mprotect(bits, length, PROT_READ | PROT_WRITE) != 0)
            return result;
    }
    const bool bitmapMadeReady = bool(prepared);
    if (bitmapMadeReady)
        copied = copiedAlready(true);
    FIBITMAP *bitmap =
        prepared ? adoptBitmap(d, prepared.release()) : buildBitmap(d, static_cast<BYTE *>(memory ? memory->data() : store.get()));
    if (!bitmap)
        return result;
    // A bitmap made ready has its pages already, which the copy fills
    // straight; one allocated now is filled through memory of huge pages.
    const auto readPixels = [&] {
        BYTE *bits = FreeImage_GetBits(bitmap);
        if (d.pixelAddress == 0)
            return readAt(fd, bits, qint64(d.pixelBytes), PixelOffset) == qint64(d.pixelBytes);
        if (bitmapMadeReady)
            return readDecoderMemory(decoder, d.pixelAddress + copied, bits + copied, d.pixelBytes - copied);
        return readDecoderPixels(decoder, d.pixelAddress, bits, d.pixelBytes);
    };
    const bool complete = applyMetadata(bitmap, d) && (store || readPixels());
    if (!complete) {
        FreeImage_Unload(bitmap);
        return result;
    }
    result.bitmap = bitmap;
    result.pixelStore = store;
    result.pixelMemory = memory;
    result.orientation = int(orientation);
    result.bottomUp = bottomUp;
    result.error.clear();
    return result;
}
