#include "HeaderCheckReaders.h"
#include "HeaderCheckJpeg.h"

#include <QByteArray>
#include <QList>

#include <cstring>
#include <utility>

namespace HeaderCheck {

// WebP. FreeImage takes the EXIF chunk, when the VP8X flags announce one, to
// the EXIF reader of JPEG, which reads its signature and TIFF header without
// looking at the chunk's size. An EXIF chunk that reader cannot read safely
// is renamed to a chunk libwebp keeps without knowing it, and the EXIF flag
// is cleared, as libwebp refuses a file whose flag and chunks disagree; the
// picture opens without its EXIF.

void readWebp(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    const uchar *riff = c.take(4);
    const qint64 riffBytes = c.u32();
    const uchar *webp = c.take(4);
    if (!riff || !webp || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(webp, "WEBP", 4) != 0)
        return; // libwebp refuses it
    // libwebp reads no chunk past the RIFF chunk's end.
    const qint64 end = qMin(source.size(), 8 + riffBytes + (riffBytes & 1));
    QList<qint64> flags, exifChunks;
    bool safe = true;
    JpegWalk walk{source};
    while (c.ok() && end - c.pos() >= 8) {
        const qint64 chunk = c.pos();
        const uchar *name = c.take(4);
        const qint64 bytes = c.u32();
        const qint64 data = c.pos();
        if (!name || bytes > end - data)
            break; // libwebp refuses the file there
        if (std::memcmp(name, "VP8X", 4) == 0 && bytes >= 1) {
            flags.append(data);
        } else if (std::memcmp(name, "EXIF", 4) == 0) {
            exifChunks.append(chunk);
            // The reader compares six bytes of signature, whatever the size.
            const uchar *head = bytes >= 6 ? source.at(data, 6) : nullptr;
            if (!head) {
                safe = false;
            } else if (std::memcmp(head, "Exif\0\0", 6) == 0) {
                ExifCamera camera;
                safe = safe && exifIsSafe(walk, ExifBlock(source, data + 6, bytes - 6), 0, camera);
            }
        }
        c.skip(bytes + (bytes & 1));
    }
    if (safe)
        return;
    for (qint64 chunk : std::as_const(exifChunks))
        v.result.patches.append({chunk, QByteArray("exif", 4)});
    for (qint64 at : std::as_const(flags)) {
        const uchar *flag = source.at(at, 1);
        if (flag && (*flag & 0x08))
            v.result.patches.append({at, QByteArray(1, char(*flag & ~0x08))});
    }
}

} // namespace HeaderCheck
