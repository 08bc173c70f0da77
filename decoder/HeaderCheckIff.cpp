#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// IFF (ILBM and PBM). The decoder walks the chunks of the form by their
// sizes and on past its end once they do not add up, allocates at every
// bitmap header, and unpacks compressed PBM rows without a bound: a run that
// crosses the end of the first row runs past the bitmap.

void readIff(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, true);
    if (c.u32() != tag4('F', 'O', 'R', 'M'))
        return v.damaged();
    qint64 formLeft = qint64(c.u32()) - 4;
    const quint32 type = c.u32();
    if (!c.ok() || (type != tag4('I', 'L', 'B', 'M') && type != tag4('P', 'B', 'M', ' ')))
        return v.damaged();
    qint64 width = 0, height = 0, pixelBytes = 1, planeCount = 0;
    bool compressed = false, header = false, masked = false;
    while (formLeft > 0) {
        const quint32 chunk = c.u32();
        const qint64 size = c.u32();
        const qint64 data = c.pos();
        if (!c.ok() || size > c.left())
            return v.damaged();
        if (chunk == tag4('B', 'M', 'H', 'D')) {
            if (size < 20)
                return v.damaged();
            width = c.u16();
            height = c.u16();
            c.skip(4);
            quint32 planes = c.u8();
            masked = c.u8() & 1;
            if (masked) // a mask plane
                ++planes;
            planeCount = planes;
            compressed = c.u8() != 0;
            if (planes > 8 && planes != 24)
                return v.damaged();
            pixelBytes = planes > 8 ? 3 : 1;
            header = true;
            v.claim(width, height);
            if (v.refused())
                return;
        } else if (chunk == tag4('B', 'O', 'D', 'Y')) {
            if (!header)
                return v.damaged();
            if (type == tag4('P', 'B', 'M', ' ') && compressed) {
                const qint64 line = (width * pixelBytes + 1) & ~qint64(1);
                for (qint64 y = 0; y < height; ++y) {
                    for (qint64 x = 0; x < line;) {
                        const quint32 count = c.u8();
                        if (count < 128) {
                            c.skip(count + 1);
                            x += count + 1;
                        } else if (count > 128) {
                            c.skip(1);
                            x += 257 - count;
                        }
                        if (!c.ok() || x > line)
                            return v.damaged();
                    }
                }
            }
            // Uncompressed rows the decoder reads from the body on, whatever
            // the body's size, and it takes a file that ends among them for a
            // whole picture, the missing part blank. An ILBM line is a row of
            // ceil(width / 16) x 2 bytes for each plane, a PBM line one row of
            // width x pixel bytes padded to an even count; the file has to
            // hold all of them but the last one's padding. With a mask plane
            // the reading is left to the decoder.
            if (!compressed && !masked) {
                const bool ilbm = type == tag4('I', 'L', 'B', 'M');
                const qint64 rows = ilbm ? height * planeCount : height;
                const qint64 row = ilbm ? ceilDiv(width, 16) * 2 : (width * pixelBytes + 1) & ~qint64(1);
                const qint64 last = ilbm ? ceilDiv(width, 8) : width * pixelBytes;
                if (rows > 0 && (rows - 1) * row + last > source.size() - data)
                    v.damaged();
            }
            return;
        }
        const qint64 padded = size + (size & 1);
        c.seek(data);
        c.skip(padded);
        formLeft -= padded + 8;
        if (!c.ok() || formLeft < 0)
            return v.damaged();
    }
    v.damaged(); // no pixels
}

} // namespace HeaderCheck
