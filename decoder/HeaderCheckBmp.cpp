#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// BMP. The decoder allocates the picture from the header, then reads the
// rows of an uncompressed bitmap in one go from the offset the file header
// gives (whatever it is), and takes a file that ends among them for a whole
// picture, the missing part blank. A row is ceil(width x bits / 32) x 4
// bytes, and the file has to hold all the rows but the last one's padding:
// offset + (|height| - 1) x row + ceil(width x bits / 8) bytes. Uncompressed
// here is BI_RGB, or BI_BITFIELDS of 16 or 32 bits, with a core (12-byte)
// header or one of 40 bytes or more; run-length and other compressed
// bitmaps, and headers it reads otherwise, are left to the decoder.

void readBmp(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    const uchar *magic = c.take(2);
    if (!magic || magic[0] != 'B' || magic[1] != 'M')
        return;
    c.skip(8);
    const qint64 offset = c.u32();
    const quint32 headerBytes = c.u32();
    qint64 width = 0, height = 0;
    quint32 bits = 0, compression = 0;
    if (headerBytes == 12) {
        width = c.u16();
        height = c.u16();
        c.skip(2);
        bits = c.u16();
    } else if (headerBytes >= 40) {
        width = qint32(c.u32());
        height = qAbs(qint64(qint32(c.u32())));
        c.skip(2);
        bits = c.u16();
        compression = c.u32();
    }
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!c.ok() || width <= 0 || height == 0 || !knownBits
        || (compression != 0 && (compression != 3 || (bits != 16 && bits != 32))))
        return;
    v.claim(width, height);
    const qint64 row = ceilDiv(width * bits, 32) * 4;
    if (!v.refused() && offset + (height - 1) * row + ceilDiv(width * bits, 8) > source.size())
        v.damaged();
}

} // namespace HeaderCheck
