#include "HeaderCheckReaders.h"

#include <QByteArray>

#include <iterator>

namespace HeaderCheck {

// OpenEXR. OpenEXR reads a header's attributes, and the names of a channel
// list, until the zero that ends them, and a value of a type it knows as that
// type holds it, whatever size the attribute declares; where it reads on past
// the end of the file it never stops. So a header the file ends inside is
// refused, and so is one in which a value of a type of fixed size declares
// another size, a channel list does not end where its attribute does, or a
// preview holds other than its pixels: OpenEXR reads the rest of the header
// out of step, and never opens such a file. For single-part scanline files,
// FreeImage allocates the picture from the header, and OpenEXR buffers of its
// own, before a line is read, and fails only once one is missing. After the
// header come the offsets of the chunks (8 bytes each), then the chunks, each
// a line number and a size (8 bytes) before its data; a chunk holds 1 line
// uncompressed, or with RLE or ZIPS, 16 with ZIP and PXR24, 32 with PIZ, B44,
// B44A and DWAA, 256 with DWAB. Uncompressed, with every channel sampled at
// every pixel, a line's data is width x the bytes of a pixel (2 for a half
// channel, 4 for a float or uint one), and the file has to hold all of it;
// compressed, at least the offsets and chunk heads. A file shorter than that
// is refused before the allocation. A multi-part file has a header for each
// part, each ended by its zero, and an empty one after the last; OpenEXR
// reads them all, as above, before any part, so each is checked the same
// way, and the rest of such a file is left to the decoder, as are headers
// read otherwise (a name of more than 255 bytes, a negative size).

namespace {

enum class ExrText { Read, Cut, TooLong };

// The bytes a value of each type of fixed size takes.
struct ExrFixedType
{
    const char *type;
    qint64 bytes;
};
constexpr ExrFixedType exrFixedTypes[] = {
    {"box2i", 16},   {"box2f", 16},  {"chromaticities", 32}, {"compression", 1}, {"double", 8}, {"envmap", 1},
    {"float", 4},    {"int", 4},     {"keycode", 28},        {"lineOrder", 1},   {"m33f", 36},  {"m44f", 64},
    {"m33d", 72},    {"m44d", 128},  {"rational", 8},        {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
    {"v2f", 8},      {"v2d", 16},    {"v3i", 12},            {"v3f", 12},        {"v3d", 24},   {"deepImageState", 1},
};

// The next text of a header, up to its terminating zero.
ExrText exrText(Cursor &c, QByteArray &text)
{
    text.clear();
    while (text.size() < 256) {
        const quint32 ch = c.u8();
        if (!c.ok())
            return ExrText::Cut;
        if (ch == 0)
            return ExrText::Read;
        text.append(char(ch));
    }
    return ExrText::TooLong;
}

} // namespace

void readExr(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    if (c.u32() != 20000630)
        return;
    const quint32 version = c.u32();
    if (!c.ok())
        return v.damaged();
    if ((version & 0xff) != 2)
        return;
    const bool multiPart = version & 0x1000;
    qint64 pixelBytes = 0, compression = -1, xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    bool channels = false, window = false, sampled = false;
    QByteArray name, type, channel;
    // The attributes of the first part's header, then of each further one.
    for (int part = 0, attributes = 0;; ++attributes) {
        ExrText read = exrText(c, name);
        if (read == ExrText::Read && !name.isEmpty())
            read = exrText(c, type);
        if (read == ExrText::Cut)
            return v.damaged();
        if (read == ExrText::TooLong)
            return;
        if (name.isEmpty()) {
            // A single part's header ends here; the list of a multi-part
            // file's ends with an empty header.
            if (!multiPart || (part > 0 && attributes == 0))
                break;
            ++part;
            attributes = -1;
            continue;
        }
        const qint64 size = qint32(c.u32());
        const qint64 value = c.pos();
        if (!c.ok() || size > c.left())
            return v.damaged();
        if (size < 0)
            return;
        for (const ExrFixedType &fixed : exrFixedTypes) {
            if (type == fixed.type && size != fixed.bytes)
                return v.damaged();
        }
        if (type == "preview") {
            Cursor preview(source, value, false);
            const qint64 previewWidth = preview.u32();
            if (size < 8 || product({previewWidth, preview.u32(), 4}) != size - 8)
                return v.damaged();
        }
        if (type == "chlist") {
            // The picture's own list gives the bytes of a pixel.
            const bool own = name == "channels" && part == 0;
            channels = channels || own;
            Cursor list(source, value, false);
            for (;;) {
                const ExrText listed = exrText(list, channel);
                if (listed == ExrText::Cut)
                    return v.damaged();
                if (listed == ExrText::TooLong)
                    return;
                if (channel.isEmpty())
                    break;
                const quint32 pixelType = list.u32();
                list.skip(4);
                const quint32 xSampling = list.u32();
                const quint32 ySampling = list.u32();
                if (!list.ok())
                    return v.damaged();
                if (own) {
                    sampled = sampled || xSampling != 1 || ySampling != 1;
                    pixelBytes += pixelType == 1 ? 2 : 4;
                    channels = channels && pixelType <= 2;
                }
            }
            if (list.pos() != value + size)
                return v.damaged();
        } else if (part == 0 && name == "compression" && type == "compression" && size == 1) {
            compression = Cursor(source, value, false).u8();
        } else if (part == 0 && name == "dataWindow" && type == "box2i" && size == 16) {
            Cursor box(source, value, false);
            xMin = qint32(box.u32());
            yMin = qint32(box.u32());
            xMax = qint32(box.u32());
            yMax = qint32(box.u32());
            window = true;
        }
        c.seek(value);
        c.skip(size);
    }
    static const qint64 linesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    const qint64 width = xMax - xMin + 1, height = yMax - yMin + 1;
    // The data window sizes the picture, and OpenEXR's table of the bytes of
    // each line (8 bytes a line, before a line is read), whatever else the
    // header holds: a compression attribute misnamed left the size of
    // 603979777 x 361651617 unchecked and OpenEXR allocating 2.9 GB.
    if (window && width > 0 && height > 0)
        v.claim(width, height);
    if (v.refused() || (version & (0x200 | 0x800 | 0x1000)) || !channels || !window || compression < 0
        || compression >= qint64(std::size(linesPerChunk)) || width <= 0 || height <= 0)
        return;
    const qint64 chunks = ceilDiv(height, linesPerChunk[compression]);
    const qint64 lines = compression == 0 && !sampled ? product({height, width, pixelBytes}) : 0;
    if (!v.refused() && chunks * 16 + lines > c.left())
        v.damaged();
}

} // namespace HeaderCheck
