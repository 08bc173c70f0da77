#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// DDS through FreeImage (a suffix other than "dds"): its decoder allocates
// whatever the header claims and cannot read the header alone.

void readDds(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    if (c.u32() != 0x20534444) // "DDS "
        return v.damaged();
    c.skip(8);
    const qint64 height = c.u32();
    const qint64 width = c.u32();
    if (!c.ok() || source.size() < 128 || width == 0 || height == 0)
        return v.damaged();
    v.claim(width, height);
    if (v.refused())
        return;
    // The decoder allocates the picture, then reads the first level of the
    // first face from byte 128 on, and takes a file that ends inside it for
    // a whole picture, the missing part blank. That level is, for DXT1 and
    // for DXT3 and DXT5, floor(width / 4) x floor(height / 4) blocks of 8 and
    // of 16 bytes (it decodes no partial block, and drops the edge they would
    // cover); for uncompressed pixels of 24 or 32 bits, width x height of
    // them, rows unpadded. The file has to hold it; other kinds are left to
    // the decoder.
    c.seek(80);
    const quint32 flags = c.u32();
    const quint32 fourCC = Cursor(source, 84, true).u32();
    c.seek(88);
    const qint64 bits = c.u32();
    qint64 level = -1;
    if ((flags & 0x4) && fourCC == tag4('D', 'X', 'T', '1'))
        level = (width / 4) * (height / 4) * 8;
    else if ((flags & 0x4) && (fourCC == tag4('D', 'X', 'T', '3') || fourCC == tag4('D', 'X', 'T', '5')))
        level = (width / 4) * (height / 4) * 16;
    else if (!(flags & 0x4) && (flags & 0x40) && (bits == 24 || bits == 32))
        level = width * height * (bits / 8);
    if (c.ok() && level > source.size() - 128)
        v.damaged();
}

} // namespace HeaderCheck
