#include "HeaderCheckReaders.h"

#include <QByteArray>

#include <cstring>

namespace HeaderCheck {

// MNG and JNG share one chunk reader in FreeImage. It reallocates for a
// chunk's claimed length before it checks it against the file, loops on a
// stale chunk once the file ends, reads fixed fields out of pHYs and bKGD
// chunks of any length, and a tEXt chunk without a terminator runs its
// string off the end. The first PNG, or the JPEG with its alpha, is what it
// decodes.

namespace {

// JPEG frame header, for the JPEG streams inside other formats.
bool jpegFrameSize(const QByteArray &jpeg, qint64 &width, qint64 &height)
{
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    const qint64 n = jpeg.size();
    if (n < 4 || p[0] != 0xff || p[1] != 0xd8)
        return false;
    qint64 i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xff)
            return false;
        const uchar marker = p[i + 1];
        if (marker == 0xff) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda)
            return false;
        const qint64 length = p[i + 2] << 8 | p[i + 3];
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7 || i + 9 > n)
                return false;
            height = p[i + 5] << 8 | p[i + 6];
            width = p[i + 7] << 8 | p[i + 8];
            return true;
        }
        if (length < 2)
            return false;
        i += 2 + length;
    }
    return false;
}

} // namespace

void readMng(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 8, true);
    constexpr qint64 MaxJpegHeader = 16 << 20;
    QByteArray jpeg;
    bool jpegTooLong = false;
    for (;;) {
        const qint64 length = c.u32();
        const quint32 name = c.u32();
        const qint64 data = c.pos();
        if (!c.ok() || length > c.left() - 4)
            return v.damaged();
        switch (name) {
        case tag4('M', 'E', 'N', 'D'):
            return;
        case tag4('I', 'H', 'D', 'R'):
            if (length >= 8) {
                Cursor size(source, data, true);
                const qint64 width = size.u32();
                v.claim(width, size.u32());
            }
            return;
        case tag4('J', 'H', 'D', 'R'):
            if (length != 16)
                return;
            {
                Cursor size(source, data, true);
                const qint64 width = size.u32();
                v.claim(width, size.u32());
            }
            if (v.refused())
                return;
            break;
        case tag4('J', 'D', 'A', 'T'):
            if (jpeg.size() + length > MaxJpegHeader) {
                jpegTooLong = true;
            } else if (length > 0) {
                const uchar *bytes = source.at(data, length);
                if (!bytes)
                    return v.damaged();
                jpeg.append(reinterpret_cast<const char *>(bytes), length);
            }
            break;
        case tag4('I', 'E', 'N', 'D'):
            if (jpeg.isEmpty() && !jpegTooLong)
                return;
            {
                qint64 width = 0, height = 0;
                if (!jpegFrameSize(jpeg, width, height))
                    return v.damaged();
                v.claim(width, height);
            }
            return;
        case tag4('p', 'H', 'Y', 's'):
            if (length < 8)
                return v.damaged();
            break;
        case tag4('b', 'K', 'G', 'D'):
            if (length < 6)
                return v.damaged();
            break;
        case tag4('t', 'E', 'X', 't'): {
            const uchar *text = length > 0 ? source.at(data, length) : nullptr;
            if (!text || !std::memchr(text, 0, size_t(length)))
                return v.damaged();
            break;
        }
        default:
            break;
        }
        c.skip(length + 4);
    }
}

} // namespace HeaderCheck
