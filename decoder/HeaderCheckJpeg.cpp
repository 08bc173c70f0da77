#include "HeaderCheckJpeg.h"
#include "HeaderCheckReaders.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <cstring>

namespace HeaderCheck {

// JPEG. Once libjpeg has read the segments, wherever they come (all of them
// for a progressive file), FreeImage reads the APP0 and APP1 ones itself. Its
// EXIF reader follows directory offsets and entry counts it barely checks,
// and both readers decode an embedded thumbnail as a JPEG of whatever size it
// declares. Each such segment is walked here as those readers walk it; one
// they cannot read within its bounds, or in bounded time, becomes an APP15
// segment, which nothing reads, and the picture opens without it. The size
// the decoder's header pass gives is checked as well, but a frame too large
// is refused here already, as that pass already decompresses.

namespace {

// Thumbnails inside thumbnails, and the pixels of all the thumbnails of a
// file together, which the decoder decodes in full on every pass.
constexpr int MaxJpegNesting = 4;
constexpr qint64 MaxThumbnailPixels = qint64(1) << 22;
// Directory entries of all the EXIF blocks of a file together.
constexpr qint64 MaxExifEntries = qint64(1) << 16;

bool jpegIsSafe(JpegWalk &w, qint64 start, qint64 end, int depth, Patches *patches);

enum class ExifDirectory { Main, Sub, CanonNote, Unknown };

// Whether text starts with prefix, ignoring the case of ASCII letters only.
bool startsWithCaseless(const QByteArray &text, const char *prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    if (text.size() < n)
        return false;
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    for (qsizetype i = 0; i < n; ++i) {
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// Which directory a maker note holds and where it starts from the note, as
// the reader decides from the note's first bytes and the camera's make. The
// note has at least 22 bytes in the block. False when deciding reads past
// the model's text.
bool makerNote(const ExifBlock &block, qint64 note, const ExifCamera &camera, quint32 &offset, ExifDirectory &kind)
{
    char head[22] = {};
    const QByteArray bytes = block.bytes(note, sizeof head);
    std::memcpy(head, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), sizeof head)));
    const auto starts = [&head](const char *signature, size_t n) { return std::memcmp(head, signature, n) == 0; };
    const auto made = [&camera](const char *name) { return camera.hasMake && startsWithCaseless(camera.make, name); };
    offset = 0;
    kind = ExifDirectory::Sub;
    if (starts("OLYMP\0\1", 7) || starts("OLYMP\0\2", 7) || starts("EPSON", 5) || starts("AGFA", 4))
        offset = 8;
    else if (starts("OLYMPUS\0II\3\0", 12))
        kind = ExifDirectory::Unknown;
    else if (starts("Nikon", 5) && head[6] == 1)
        offset = 8;
    else if (starts("Nikon", 5) && head[6] == 2)
        offset = 18;
    else if (starts("Nikon", 5))
        kind = ExifDirectory::Unknown;
    else if (made("NIKON"))
        ;
    else if (made("Canon"))
        kind = ExifDirectory::CanonNote;
    else if (made("Casio"))
        offset = starts("QVC\0\0\0", 6) ? 6 : 0;
    else if (starts("FUJIFILM", 8) || made("Fujifilm"))
        offset = block.u32(note + 8);
    else if (starts("KYOCERA            \0\0\0", 22))
        offset = 22;
    else if (made("Minolta"))
        ;
    else if (starts("Panasonic\0\0\0", 12))
        offset = 12;
    else if (made("LEICA"))
        kind = ExifDirectory::Unknown;
    else if (made("Pentax") || made("Asahi"))
        offset = starts("AOC\0", 4) ? 6 : 0;
    else if (starts("SONY CAM \0\0\0", 12) || starts("SONY DSC \0\0\0", 12))
        offset = 12;
    else if (starts("SIGMA\0\0\0", 8) || starts("FOVEON\0\0", 8)) {
        // The model is compared over ten bytes, text or not.
        if (camera.hasModel && (!camera.modelIsText || camera.modelBytes + 1 < 10))
            return false;
        offset = 10;
    } else
        kind = ExifDirectory::Unknown;
    return true;
}

// The bytes of a value of each TIFF type the reader knows; 0 for type 0,
// which it lets through.
constexpr quint32 exifTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// A Canon maker note entry that the reader splits into 16-bit values, from
// the first value it takes; -1 for the other entries.
int canonArrayStart(quint32 tag)
{
    switch (tag) {
    case 0x01: case 0x04: case 0xa0: case 0xe0: return 1;
    case 0x02: case 0x12: return 0;
    default: return -1;
    }
}

// Walks the directories of an EXIF block as the reader does: the first one,
// at first, every directory an EXIF, GPS, interoperability or maker note
// pointer leads to (each entry once), then the thumbnail directory and the
// thumbnail itself. False when it would read outside the block or do
// unbounded work.
bool exifDirectoriesAreSafe(JpegWalk &w, const ExifBlock &block, qint64 first, ExifDirectory firstKind, int depth,
                            ExifCamera &camera)
{
    const qint64 length = block.length;
    struct Place
    {
        qint64 directory;
        quint32 entry;
        ExifDirectory kind;
    };
    QList<Place> stack;
    QSet<QPair<qint64, quint32>> visited;
    Place at{first, 0, firstKind};
    do {
        if (!stack.isEmpty())
            at = stack.takeLast();
        if (visited.contains({at.directory, at.entry}))
            continue;
        visited.insert({at.directory, at.entry});
        if (at.directory + 2 > length)
            return false;
        const qint64 entries = block.u16(at.directory);
        // Directories beyond the block the reader passes over, and it reads
        // its entries up to two bytes further than it checks.
        if (at.directory + 12 * entries > length)
            continue;
        if (at.directory + 2 + 12 * entries > length)
            return false;
        for (qint64 i = at.entry; i < entries; ++i) {
            if (++w.exifEntries > MaxExifEntries)
                return false;
            const qint64 entry = at.directory + 2 + 12 * i;
            const quint32 tag = block.u16(entry);
            const quint32 type = block.u16(entry + 2);
            if (type >= std::size(exifTypeBytes))
                break;
            const quint32 count = block.u32(entry + 4);
            const quint32 typeBytes = exifTypeBytes[type];
            if (typeBytes != 0 && count > 0xffffffffu / typeBytes)
                continue;
            const qint64 bytes = qint64(count) * typeBytes;
            qint64 value = entry + 8;
            if (bytes > 4) {
                value = block.u32(entry + 8);
                if (value > length || bytes > length - value)
                    continue;
            }
            if (tag == 0x8769 || tag == 0x8825 || tag == 0xa005 || tag == 0x927c) {
                quint32 offset;
                ExifDirectory kind = ExifDirectory::Sub;
                qint64 target;
                if (tag == 0x927c) {
                    if (value + 22 > length)
                        return false;
                    if (camera.hasMake && !camera.makeIsText)
                        return false; // compared as text without an end
                    if (!makerNote(block, value, camera, offset, kind))
                        return false;
                    target = value + offset;
                } else {
                    offset = block.u32(value);
                    target = offset;
                }
                if (offset < length && kind != ExifDirectory::Unknown) {
                    stack.append({at.directory, quint32(i + 1), at.kind});
                    stack.append({target, 0, kind});
                    break;
                }
            }
            const int canon = at.kind == ExifDirectory::CanonNote ? canonArrayStart(tag) : -1;
            if (canon >= 0 && typeBytes < 2 && count > quint32(canon))
                return false; // split into more 16-bit values than it holds
            if (at.kind == ExifDirectory::Main && tag == 0x010f) {
                camera.hasMake = true;
                camera.makeIsText = type == 2;
                const QByteArray text = block.bytes(value, bytes);
                camera.make = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
            } else if (at.kind == ExifDirectory::Main && tag == 0x0110) {
                camera.hasModel = true;
                camera.modelIsText = type == 2;
                camera.modelBytes = bytes;
            }
        }
    } while (!stack.isEmpty());

    // The thumbnail: the directory after the first, read whatever the first
    // one held.
    const qint64 entries = block.u16(first);
    if (first + 2 + 12 * entries + 4 > length)
        return false;
    const qint64 next = block.u32(first + 2 + 12 * entries);
    if (next == 0 || next >= length)
        return true;
    if (next + 2 > length)
        return false;
    const qint64 thumbnailEntries = block.u16(next);
    quint32 thumbnail = 0, thumbnailBytes = 0;
    for (qint64 i = 0; i < thumbnailEntries; ++i) {
        const qint64 entry = next + 2 + 12 * i;
        if (entry + 12 >= length)
            return true; // the reader gives the thumbnail up
        const quint32 tag = block.u16(entry);
        if (tag == 0x0201)
            thumbnail = block.u32(entry + 8);
        else if (tag == 0x0202)
            thumbnailBytes = block.u32(entry + 8);
    }
    // Its own bound, in 32 bits, which a large offset wraps.
    if (thumbnail == 0 || thumbnailBytes == 0 || quint32(thumbnail + thumbnailBytes) > length)
        return true;
    if (qint64(thumbnail) + thumbnailBytes > length)
        return false;
    return jpegIsSafe(w, block.start() + thumbnail, block.start() + thumbnail + thumbnailBytes, depth + 1, nullptr);
}

} // namespace

// The block after "Exif\0\0": its TIFF header, then its directories.
bool exifIsSafe(JpegWalk &w, ExifBlock block, int depth, ExifCamera &camera)
{
    if (block.length < 8)
        return false;
    const QByteArray order = block.bytes(0, 4);
    if (order == QByteArray("MM\0*", 4))
        block.bigEndian = true;
    else if (order != QByteArray("II*\0", 4))
        return false;
    const qint64 first = block.u32(4);
    if (first > block.length)
        return false;
    return exifDirectoriesAreSafe(w, block, first, ExifDirectory::Main, depth, camera);
}

namespace {

// The offset of the next 0xff byte from pos, or end. Asked for in pieces
// well within the source's window, as a 0xff comes every few hundred bytes
// of coded data.
qint64 nextFf(HeaderSource &source, qint64 pos, qint64 end)
{
    while (pos < end) {
        const qint64 n = qMin<qint64>(end - pos, 4096);
        const uchar *p = source.at(pos, n);
        if (!p)
            return end;
        if (const void *ff = std::memchr(p, 0xff, size_t(n)))
            return pos + (static_cast<const uchar *>(ff) - p);
        pos += n;
    }
    return end;
}

// Skips the coded data of a scan of the picture that starts at pos, up to
// the marker that ends it, and counts its bytes. False where the data runs
// on past the most its blocks can take: the decoder's view of the file ends
// there, and so does the walk.
bool skipJpegScanData(JpegWalk &w, JpegScanWork::Scan &scan, qint64 pos, qint64 end)
{
    const qint64 blocks = JpegScanWork::scanBlocks(w.frame, scan.components);
    const qint64 limit = qMin(end, pos + JpegScanWork::scanByteBound(blocks, w.frame.arithmetic));
    bool afterFf = false;
    for (qint64 at = pos; at < limit;) {
        const qint64 n = qMin<qint64>(limit - at, 4096);
        const uchar *p = w.source.at(at, n);
        if (!p)
            break;
        if (const qint64 code = JpegScanWork::codedDataEnd(p, n, afterFf); code >= 0) {
            scan.codedBytes = at + code - 1 - pos;
            return true;
        }
        at += n;
    }
    scan.codedBytes = limit - pos;
    if (limit == end)
        return true;
    w.decodeEnd = limit;
    return false;
}

// Walks the segments of the JPEG in [start, end) as libjpeg meets them,
// skipping entropy-coded data, and checks those FreeImage reads. A segment
// that is not safe is patched when patches is given; otherwise the JPEG is
// not safe. Thumbnails are walked the same way, one level deeper.
bool jpegIsSafe(JpegWalk &w, qint64 start, qint64 end, int depth, Patches *patches)
{
    if (depth > MaxJpegNesting)
        return false;
    const uchar *soi = end - start >= 2 ? w.source.at(start, 2) : nullptr;
    if (!soi || soi[0] != 0xff || soi[1] != 0xd8)
        return true; // libjpeg refuses it before any segment is read
    ExifCamera camera;
    bool framed = false;
    qint64 pos = start + 2;
    for (;;) {
        pos = nextFf(w.source, pos, end);
        while (pos < end && *w.source.at(pos, 1) == 0xff)
            ++pos;
        if (pos >= end)
            return true;
        const qint64 codeAt = pos;
        const quint32 code = *w.source.at(pos++, 1);
        if (code == 0xd8 || code == 0xd9)
            return true; // libjpeg ends there, or refuses the file
        // A stuffed byte, a marker without a segment, or one libjpeg does
        // not know: FreeImage has it pass over that one as if it had no
        // segment and look for the next.
        const bool segmented = (code >= 0xc0 && code <= 0xcf && code != 0xc8) || (code >= 0xda && code <= 0xdd)
                               || (code >= 0xe0 && code <= 0xef) || code == 0xfe;
        if (!segmented)
            continue;
        Cursor c(w.source, pos, true);
        const qint64 length = c.u16();
        if (!c.ok())
            return true;
        if (length < 2) {
            // libjpeg refuses such a length in a segment it reads itself; one
            // it keeps or skips for others it takes as empty, and goes on
            // right after it.
            if (code < 0xdc || (code > 0xdc && code < 0xe0) || (code > 0xef && code != 0xfe))
                return true;
            pos += 2;
            continue;
        }
        const qint64 data = pos + 2;
        const qint64 dataBytes = length - 2;
        pos = data + dataBytes;
        if (depth == 0 && pos <= end) {
            // libjpeg reads no further than the first scan's header before
            // a header pass starts decompressing; a progressive picture then
            // has every scan read, and the segments between them kept.
            if (code == 0xda && w.headerPieces.isEmpty())
                w.headerPieces.append({0, pos});
            else if (!w.headerPieces.isEmpty() && ((code >= 0xe0 && code <= 0xef) || code == 0xfe))
                w.headerPieces.append({codeAt - 1, pos});
            // Each scan of the frame, which the decoder decodes over all its
            // blocks. It refuses a scan before a frame, and one whose length
            // is not that of 1 to 4 components: those code nothing.
            if (code == 0xda && framed) {
                JpegScanWork::Scan scan;
                Cursor header(w.source, data, true);
                const qint64 components = header.u8();
                if (components >= 1 && components <= 4 && dataBytes == 4 + 2 * components) {
                    for (qint64 i = 0; i < components; ++i) {
                        scan.components.append(int(header.u8()));
                        header.u8();
                    }
                }
                if (!skipJpegScanData(w, scan, pos, end))
                    return true;
                w.scans.append(scan);
                pos += scan.codedBytes;
                continue;
            }
        }
        const bool app0 = code == 0xe0, app1 = code == 0xe1;
        const bool sof = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
        if (!app0 && !app1 && !sof)
            continue;
        if (sof) {
            if (framed)
                continue; // libjpeg refuses a second frame
            framed = true;
            // Its size, even when the file ends later in the frame: libjpeg
            // reads it before the end markers it fills out with.
            Cursor frame(w.source, data + 1, true);
            const qint64 height = frame.u16();
            const qint64 width = frame.u16();
            if (!frame.ok())
                continue;
            if (depth == 0) {
                w.frame.width = width;
                w.frame.height = height;
                w.frame.arithmetic = code >= 0xc9;
                w.frameCode = code;
                // The decoder refuses a frame whose length is not that of
                // its components, or whose sampling is not 1 to 4 each way.
                const qint64 components = frame.u8();
                if (!frame.ok() || components < 1 || dataBytes != 6 + 3 * components || pos > end)
                    continue;
                for (qint64 i = 0; i < components; ++i) {
                    JpegComponent component;
                    component.id = int(frame.u8());
                    const quint32 sampling = frame.u8();
                    frame.u8();
                    component.across = int(sampling >> 4);
                    component.down = int(sampling & 15);
                    if (!frame.ok() || component.across < 1 || component.across > 4 || component.down < 1
                        || component.down > 4) {
                        w.frame.components.clear();
                        break;
                    }
                    w.frame.components.append(component);
                }
                continue;
            }
            // What a thumbnail costs.
            w.thumbnailPixels += width * height;
            if (w.thumbnailPixels > MaxThumbnailPixels)
                return false;
            continue;
        }
        bool safe = true;
        if (pos > end) {
            // Filled out by libjpeg with end markers: only a frame is harmless.
            safe = false;
        } else if (app0) {
            // The reader compares five bytes, and takes a "JFXX" extension of
            // type 0x10 for a thumbnail.
            const uchar *head = dataBytes >= 6 ? w.source.at(data, 6) : nullptr;
            if (dataBytes < 5)
                safe = false;
            else if (head && std::memcmp(head, "JFXX\0\x10", 6) == 0)
                safe = jpegIsSafe(w, data + 6, pos, depth + 1, nullptr);
        } else {
            const uchar *head = dataBytes >= 6 ? w.source.at(data, 6) : nullptr;
            if (!head) {
                safe = false; // compared over six bytes
            } else if (std::memcmp(head, "Exif\0\0", 6) == 0) {
                ExifCamera next = camera;
                safe = exifIsSafe(w, ExifBlock(w.source, data + 6, dataBytes - 6), depth, next);
                if (safe)
                    camera = next;
            }
        }
        if (safe)
            continue;
        if (!patches)
            return false;
        patches->append({codeAt, QByteArray(1, char(0xef))});
    }
}

// The fewest bytes of coded data the picture's first scan takes, from where
// that data starts to the marker that ends it; 0 where no rule applies.
//
// libjpeg takes a scan that ends early for one whose missing data is all
// zeros, and goes on to fill the whole picture the frame declares: a file of
// 524 bytes whose frame says 12000 x 12000 opened as a blank picture of that
// size after 14 to 64 s. Every 8 x 8 block of a component the scan codes
// costs some bits, however plain the picture, so a file too short to hold
// its first scan at the fewest bits a block can take is not a picture of
// that size. In a frame of W x H pixels, a component sampled h times across
// and v times down, the largest of the frame's being Hmax and Vmax, has
// ceil(W x h / Hmax) x ceil(H x v / Vmax) samples, in ceil(that / 8) blocks
// each way. A scan of several components codes whole units of blocks,
// padding past the edges included, and one of a single component just its
// blocks: counting the latter keeps the bound below what either takes.
// - Huffman coding (frame markers FFC0 to FFC3, FFC5 to FFC7): each block
//   codes at least one symbol, the difference of its DC value in a
//   sequential scan or the first DC scan of a progressive picture, and
//   every Huffman code is at least 1 bit long; a scan refining the DC
//   values takes exactly 1 bit a block. So a block takes at least 1 bit,
//   and the scan ceil(blocks / 8) bytes. A real file holds far more: a
//   sequential block also ends its AC values, and a photo spends a few bits
//   a block on its DC value alone. Lossless frames code a symbol for every
//   sample, more still. A first scan of AC values alone is out of order, as
//   the DC values have to come first, and libjpeg decodes it with a
//   warning; runs of empty blocks could code it in fewer bits, but it is
//   counted the same way, which only refuses a file far too short for its
//   picture.
// - Arithmetic coding (FFC9 to FFCB, FFCD to FFCF): each block takes at
//   least one binary decision. The coder's interval is at most 65536 wide
//   and each of the two parts it splits into at least 1, so a decision
//   keeps at most 65535 / 65536 of it and costs at least
//   log2(65536 / 65535) = 2.2e-5 bits, more than 1 / 65536 = 1.5e-5. The
//   scan takes at least a bit for every 65536 blocks, ceil(blocks / 524288)
//   bytes: 49 bytes for a frame of 23170 x 23170 in three full components.
//   That barely constrains, but it is all that can be said.
// - No frame, no scan after it, or a frame or scan libjpeg refuses: no rule,
//   as libjpeg fails before it fills anything.
// A picture of no more pixels than the thumbnails a file may hold, 2^22, is
// let through whatever its data: filling it costs no more than decoding
// them, which any file may ask for, and a photo of that size cut within the
// first few hundred bytes of its first scan opens grey below them, as it
// always has.
qint64 jpegFirstScanLeastBytes(const JpegWalk &w)
{
    const quint32 code = w.frameCode;
    const bool huffman = (code >= 0xc0 && code <= 0xc3) || (code >= 0xc5 && code <= 0xc7);
    const bool arithmetic = (code >= 0xc9 && code <= 0xcb) || (code >= 0xcd && code <= 0xcf);
    if ((!huffman && !arithmetic) || w.scans.isEmpty() || w.frame.components.isEmpty())
        return 0;
    // libjpeg takes the first of the frame's components with a scan's
    // identifier, and refuses a scan naming one component twice.
    QSet<int> counted;
    qint64 blocks = 0;
    for (int id : w.scans.first().components) {
        for (qsizetype i = 0; i < w.frame.components.size(); ++i) {
            const JpegComponent &c = w.frame.components[i];
            if (c.id != id)
                continue;
            if (!counted.contains(int(i))) {
                counted.insert(int(i));
                blocks += JpegScanWork::componentBlocks(w.frame, c);
            }
            break;
        }
    }
    return huffman ? ceilDiv(blocks, 8) : ceilDiv(blocks, qint64(8) * 65536);
}

} // namespace

void readJpeg(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    JpegWalk walk{source};
    jpegIsSafe(walk, 0, source.size(), 0, &v.result.patches);
    v.result.headerPassPieces = walk.headerPieces;
    // The decoder's header pass starts decompression: for a progressive
    // picture, or one whose scans each hold one colour, that allocates and
    // fills the coefficients of the whole picture, so its size is refused
    // here first.
    v.claim(walk.frame.width, walk.frame.height);
    if (walk.frame.width * walk.frame.height > MaxThumbnailPixels && !walk.scans.isEmpty()
        && walk.scans.first().codedBytes < jpegFirstScanLeastBytes(walk))
        v.damaged();
    if (JpegScanWork::costsMoreThanItsBytes(walk.frame, walk.scans))
        v.damaged();
    v.result.decodeEnd = walk.decodeEnd;
}

} // namespace HeaderCheck
