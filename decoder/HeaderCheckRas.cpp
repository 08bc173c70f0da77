#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// Sun raster. The decoder allocates the picture from the header, then reads
// its rows after the 32-byte header and the colour map (its length as the
// header gives it), and takes a file that ends among them for a whole
// picture, the missing part blank. A row is width x depth bits padded to 16
// bits, and the file has to hold all the rows but the last one's padding:
// 32 + map length + (height - 1) x row + ceil(width x depth / 8) bytes, for
// the uncompressed kinds (old, standard and RGB) of 1, 8, 24 or 32 bits;
// byte-encoded ones and others are left to the decoder.

void readRas(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, true);
    if (c.u32() != 0x59a66a95)
        return;
    const qint64 width = c.u32();
    const qint64 height = c.u32();
    const qint64 depth = c.u32();
    c.skip(4);
    const quint32 type = c.u32();
    c.skip(4);
    const qint64 mapBytes = c.u32();
    if (!c.ok() || width == 0 || height == 0 || (type != 0 && type != 1 && type != 3)
        || (depth != 1 && depth != 8 && depth != 24 && depth != 32))
        return;
    v.claim(width, height);
    const qint64 row = ceilDiv(width * depth, 16) * 2;
    if (!v.refused() && 32 + mapBytes + (height - 1) * row + ceilDiv(width * depth, 8) > source.size())
        v.damaged();
}

} // namespace HeaderCheck
