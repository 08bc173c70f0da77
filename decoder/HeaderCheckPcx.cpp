#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// PCX. The decoder allocates the picture from the header, then reads the
// lines after the 128-byte header, height x planes of them, each of the
// line bytes the header gives, and takes a file that ends among them for a
// whole picture, the missing part blank. Uncompressed, the file has to hold
// all of them but the last one's padding: 128 + (height x planes - 1) x line
// bytes + ceil(width x bits / 8). Run-length coded, a pair of bytes gives at
// most 63 bytes of the lines and a single byte one, so that n bytes of lines
// take at least 2 x floor(n / 63) + min(n mod 63, 2) bytes after the header;
// a file shorter than that cannot hold them. A header whose lines are too
// short for their pixels is refused as well.

void readPcx(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    if (c.u8() != 10)
        return;
    c.skip(1);
    const quint32 encoding = c.u8();
    const qint64 bits = c.u8();
    const qint64 xMin = c.u16(), yMin = c.u16(), xMax = c.u16(), yMax = c.u16();
    c.seek(65);
    const qint64 planes = c.u8();
    const qint64 lineBytes = c.u16();
    const qint64 width = xMax - xMin + 1, height = yMax - yMin + 1;
    if (!c.ok() || source.size() < 128 || width <= 0 || height <= 0 || planes == 0 || bits == 0)
        return;
    // The decoder takes each row's pixels from its line whatever that holds,
    // reading past the line's buffer when it is too short for them.
    if (lineBytes * 8 < width * bits) {
        v.damaged();
        return;
    }
    v.claim(width, height);
    const qint64 lines = height * planes;
    qint64 needed;
    if (encoding == 0) {
        needed = (lines - 1) * lineBytes + ceilDiv(width * bits, 8);
    } else if (encoding == 1) {
        const qint64 decoded = lines * lineBytes;
        needed = 2 * (decoded / 63) + qMin<qint64>(decoded % 63, 2);
    } else {
        return;
    }
    if (!v.refused() && needed > source.size() - 128)
        v.damaged();
}

} // namespace HeaderCheck
