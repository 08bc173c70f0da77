#include "HeaderCheckReaders.h"

#include <cstring>

namespace HeaderCheck {

// ICO: the first icon, which FreeImage decodes. For a bitmap icon it reads
// height x pitch bytes into a bitmap of |height| rows, so a negative size
// makes it read without bound, and it reads the colour rows whole whatever
// the file holds, so a short file declaring millions of rows costs seconds.

void readIco(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    if (c.u16() != 0 || c.u16() != 1 || c.u16() == 0)
        return v.damaged();
    c.skip(12);
    const qint64 offset = c.u32();
    if (!c.ok())
        return v.damaged();
    const uchar *start = source.at(offset, 8);
    if (start && std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0) {
        Cursor png(source, offset + 16, true);
        const qint64 width = png.u32();
        const qint64 height = png.u32();
        if (!png.ok())
            return v.damaged();
        return v.claim(width, height);
    }
    Cursor bmp(source, offset + 4, false);
    const qint32 width = qint32(bmp.u32());
    const qint32 height = qint32(bmp.u32());
    bmp.skip(2);
    const quint32 bits = bmp.u16();
    if (!bmp.ok() || source.size() - offset < 40 || width <= 0 || height <= 0
        || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return v.damaged();
    v.claim(width, height / 2);
    const qint64 pitch = (qint64(width) * bits + 31) / 32 * 4;
    if (!v.refused() && offset + 40 + qint64(height / 2) * pitch > source.size())
        v.damaged();
}

} // namespace HeaderCheck
