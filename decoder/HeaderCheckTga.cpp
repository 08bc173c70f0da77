#include "HeaderCheckReaders.h"

#include <cstring>

namespace HeaderCheck {

// TGA has no signature, and its decoder trusts the header for everything it
// reads. Once the file ends inside a run-length image it goes back and reads
// again for every pixel left (minutes for a header and two bytes); its
// run-length cache holds the file's data divided by the rows, so a row of
// less data than a pixel takes is read past; and a packet that runs past the
// last row writes past the bitmap. So an uncompressed image's pixels must be
// in the file, and a compressed one's packets, each within the image. A
// version 2 footer may point to a postage stamp, which the decoder copies
// whole at the size the stamp states.

namespace {

void readTgaStamp(HeaderSource &source, Verdict &v)
{
    static const char signature[] = "TRUEVISION-XFILE.";
    const uchar *end = source.at(source.size() - 18, 18);
    if (!end || std::memcmp(end, signature, 18) != 0)
        return;
    const qint64 footer = source.size() - 26;
    if (footer < 18)
        return v.damaged();
    Cursor c(source, footer, false);
    const qint64 extension = c.u32();
    if (extension == 0)
        return;
    constexpr qint64 ExtensionBytes = 495;
    if (extension > source.size() - ExtensionBytes)
        return v.damaged();
    c.seek(extension + 486);
    const qint64 stamp = c.u32();
    if (stamp == 0 || stamp >= footer)
        return;
    c.seek(stamp);
    const qint64 stampWidth = c.u8();
    const qint64 stampHeight = c.u8();
    Cursor header(source, 16, false);
    const qint64 depth = header.u8();
    if (!c.ok() || !header.ok() || stampHeight * (depth * stampWidth / 8) > footer - stamp - 2)
        v.damaged();
}

} // namespace

void readTga(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    const qint64 idLength = c.u8();
    const bool mapped = c.u8() != 0;
    const quint32 type = c.u8();
    c.skip(2);
    const qint64 mapLength = c.u16();
    const qint64 mapBits = c.u8();
    c.skip(4);
    const qint64 width = c.u16();
    const qint64 height = c.u16();
    const quint32 depth = c.u8();
    if (!c.ok())
        return v.damaged();
    v.claim(width, height);
    if (v.refused() || width == 0 || height == 0)
        return;
    readTgaStamp(source, v);
    if (v.refused())
        return;

    // Where the decoder looks for the pixels, and their bytes in the file.
    // It skips a colour map only for the depths that use one. Any other
    // pairing of depth and type it refuses, but only after it has allocated
    // the bitmap.
    qint64 start = 18 + idLength;
    qint64 pixelBytes = 0;
    const bool compressed = type >= 9;
    if (depth == 8 && (type == 1 || type == 3 || type == 9 || type == 11)) {
        // Its palette has 256 entries.
        if (mapped && mapLength > 256)
            return v.damaged();
        start += mapped ? mapLength * mapBits / 8 : 0;
        pixelBytes = 1;
    } else if ((depth == 15 || depth == 16) && (type == 2 || type == 10)) {
        start += mapped ? (mapBits + 7) / 8 * mapLength : 0;
        pixelBytes = 2;
    } else if ((depth == 24 || depth == 32) && (type == 2 || type == 10)) {
        pixelBytes = depth / 8;
    } else {
        return v.damaged();
    }
    const qint64 pixels = width * height;
    if (!compressed) {
        if (start + pixels * pixelBytes > source.size())
            v.damaged();
        return;
    }
    if (start > source.size() || (source.size() - start) / height < pixelBytes)
        return v.damaged();
    Cursor packets(source, start, false);
    for (qint64 left = pixels; left > 0;) {
        const quint32 packet = packets.u8();
        const qint64 count = (packet & 0x7f) + 1;
        packets.skip(packet & 0x80 ? pixelBytes : count * pixelBytes);
        if (!packets.ok() || count > left)
            return v.damaged();
        left -= count;
    }
}

} // namespace HeaderCheck
