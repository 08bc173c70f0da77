#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// SGI. The decoder reads one byte a call, whatever is missing, so an
// uncompressed file has to hold all its samples and a compressed one its
// row tables.

void readSgi(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, true);
    if (source.size() < 512 || c.u16() != 474)
        return v.damaged();
    const bool compressed = c.u8() == 1;
    const quint32 bytesPerSample = c.u8();
    const quint32 dimensions = c.u16();
    const qint64 width = c.u16();
    const qint64 height = dimensions < 2 ? 1 : c.u16();
    c.seek(10);
    const qint64 channels = dimensions < 3 ? 1 : c.u16();
    if (bytesPerSample != 1 || (channels != 1 && channels != 3 && channels != 4))
        return v.refuse(importText("This kind of SGI image cannot be opened."));
    v.claim(width, height);
    if (v.refused())
        return;
    const qint64 needed = compressed ? 2 * 4 * height * channels : width * height * channels;
    if (needed > source.size() - 512)
        v.damaged();
}

} // namespace HeaderCheck
