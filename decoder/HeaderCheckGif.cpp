#include "HeaderCheckReaders.h"

#include <cstring>

namespace HeaderCheck {

// GIF: the screen and every frame. The decoder ignores a short read while it
// walks the data sub-blocks of a frame and so would loop for ever on a chain
// that the file cuts short; every chain has to end inside the file, and the
// file with its trailer.

namespace {

void skipSubBlocks(Cursor &c)
{
    for (quint32 length = c.u8(); c.ok() && length != 0; length = c.u8())
        c.skip(length);
}

} // namespace

void readGif(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    const uchar *signature = c.take(6);
    if (!signature || (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0))
        return v.damaged();
    const qint64 screenWidth = c.u16();
    const qint64 screenHeight = c.u16();
    const quint32 flags = c.u8();
    c.skip(2);
    if (flags & 0x80)
        c.skip(3 * (qint64(2) << (flags & 7)));
    v.claim(screenWidth, screenHeight);
    while (c.ok() && !v.refused()) {
        const quint32 block = c.u8();
        if (block == 0x3b)
            return;
        if (block == 0x2c) {
            c.skip(4);
            const qint64 width = c.u16();
            const qint64 height = c.u16();
            const quint32 frameFlags = c.u8();
            if (frameFlags & 0x80)
                c.skip(3 * (qint64(2) << (frameFlags & 7)));
            // Beyond 11 bits the decoder's code size runs past its table.
            if (c.u8() > 11)
                return v.damaged();
            v.claim(width, height);
        } else if (block == 0x21) {
            c.u8();
        } else {
            return v.damaged();
        }
        skipSubBlocks(c);
    }
    if (!c.ok())
        v.damaged();
}

} // namespace HeaderCheck
