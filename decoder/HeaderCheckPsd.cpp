#include "HeaderCheckReaders.h"
#include "HeaderCheckJpeg.h"

#include <QByteArray>

#include <cstring>

namespace HeaderCheck {

// Photoshop. FreeImage reads the image resources one after another, but
// several of its resource readers take fewer bytes than the resource
// declares and its thumbnail reader moves on by a count of its own, so where
// it looks for the next resource is not where the resources' sizes say. Its
// walk is therefore followed here step by step, and each resource header it
// reads is judged where it reads it:
// - an EXIF block is walked as its EXIF reader walks it (the block itself,
//   with no "Exif" signature in front);
// - the second EXIF resource it reads only when the first is missing, and
//   then it stops the program on an assertion;
// - thumbnails it decodes at whatever size they declare, and reads JPEG ones
//   on past the resource; nothing here uses them;
// - a resource that runs past the end of the file it allocates in full.
// Such a resource gets an identifier FreeImage passes over, and the picture
// opens without it. Bytes that only look like a resource header, in a
// resource's data, the layers or the pixels, are never touched: FreeImage
// does not read them as one, and a replaced byte there would change the
// picture or the structure the checks below found sound.

namespace {

// The identifiers of the resources above, and one the reader skips (4000;
// PsdSkipped is the same big-endian, as the file stores it).
constexpr qint16 PsdThumbnail4 = 1033, PsdThumbnail = 1036, PsdIptc = 1028, PsdIcc = 1039, PsdExif = 1058,
                 PsdExif3 = 1059, PsdXmp = 1060, PsdPassedOver = 4000;
constexpr char PsdSkipped[] = "\x0f\xa0";

// The run-length rows of a Photoshop picture, after their lengths at c:
// channels x height of them, of which the decoder unpacks the first
// planes x height (the planes it reads, as for raw pixels). It allocates a
// buffer of the longest row and unpacks each into one line of lineBytes that
// it keeps from row to row, with no check that a packet stays within the
// row's bytes or starts within the line (it cuts only the packet that runs
// past the line's end), so every packet has to. A row the file ends inside
// leaves it unpacking what an earlier row left in its buffer. A row whose
// packets write less than its line leaves the rest as the row before left it
// (or as the allocator did, for the first), and rows of no bytes at all make
// a picture of nothing, allocated in full: so each row it unpacks has to
// write its whole line, as writers code them (one whose last packet runs
// past the line is cut there, and opens). At the fewest bytes the
// coding takes, a run of 128 bytes in 2, a row of n bytes takes at least
// 2 x ceil(n / 128); a file that cannot hold that many for every row the
// decoder unpacks is refused before any row is walked.
bool psdRowsAreSound(HeaderSource &source, const Cursor &c, quint32 version, quint32 channels, quint32 height,
                     qint64 lineBytes, qint64 planes)
{
    const qint64 rows = qint64(channels) * height;
    const qint64 unpacked = planes * height;
    const int lengthBytes = version == 1 ? 2 : 4;
    qint64 data = c.pos() + rows * lengthBytes;
    if (product({unpacked, 2 * ceilDiv(lineBytes, 128)}) > source.size() - data)
        return false;
    // The lengths are taken from a copy, so that reading them does not move
    // the source's window away from the rows, one window read a row.
    const uchar *table = source.at(c.pos(), rows * lengthBytes);
    if (!table)
        return false;
    const QByteArray lengths(reinterpret_cast<const char *>(table), rows * lengthBytes);
    for (qint64 row = 0; row < rows; ++row) {
        qint64 length = 0;
        for (int i = 0; i < lengthBytes; ++i)
            length = length << 8 | quint8(lengths[row * lengthBytes + i]);
        if (length > source.size() - data)
            return false;
        Cursor packets(source, data, true);
        qint64 left = length, written = 0;
        while (left > 0) {
            const quint32 head = packets.u8();
            --left;
            if (written > lineBytes || !packets.ok())
                return false;
            if (head < 128) {
                if (head + 1 > left)
                    return false;
                packets.skip(head + 1);
                left -= head + 1;
                written += head + 1;
            } else if (head > 128) {
                if (left < 1)
                    return false;
                packets.skip(1);
                left -= 1;
                written += 257 - head;
            }
        }
        if (row < unpacked && written < lineBytes)
            return false;
        data += length;
    }
    return true;
}

// A resource's declared size, read past its name: n bytes led by n, and a
// pad byte after them when n is even.
quint32 psdResourceSize(Cursor &c)
{
    const quint32 nameBytes = c.u8();
    c.skip(nameBytes + (nameBytes % 2 == 0 ? 1 : 0));
    return c.u32();
}

// Whether FreeImage may read the resource of this identifier whose data,
// of the size it will take, starts at data; one it may not is hidden.
bool psdResourceIsSafe(HeaderSource &source, JpegWalk &walk, qint64 id, qint64 data, qint64 size)
{
    if (id == PsdThumbnail4 || id == PsdThumbnail || id == PsdExif3 || size > source.size() - data)
        return false;
    if (id != PsdExif)
        return true;
    ExifCamera camera;
    return exifIsSafe(walk, ExifBlock(source, data, size), 0, camera);
}

// FreeImage's reader of the image resources, step by step. A resource it
// cannot read safely is hidden where its header is read (its identifier
// replaced in patches), and the walk goes on as the reader then goes on: it
// passes over a hidden resource by its declared size, so hiding one changes
// where the next header is read. It counts what its resource readers say
// they read, which is not always how far the reading moved: a skip past the
// end of the file is counted though the reading stays where it was, and a
// skip cut to the section's end as counted can be one backwards, which the
// reader takes for a skip of nearly 4 GB. The sections after the resources
// and the pixels are checked where the format puts them, so the reader has
// to end there too; where it would end elsewhere, or fail, the file is
// refused. When it ends in place, every byte it read, and so every patch,
// lies inside the section.
bool psdResourcesEndInPlace(HeaderSource &source, qint64 start, JpegWalk &walk, Patches &patches)
{
    Cursor c(source, start, true);
    const qint32 total = qint32(c.u32());
    if (!c.ok() || total < 0)
        return false;
    const qint64 sectionEnd = c.pos() + total;
    // The reader's count, an int that wraps as it does.
    quint32 counted = 0;
    while (qint32(counted) < total) {
        const qint64 at = c.pos();
        const uchar *type = c.take(4);
        if (!type)
            return false;
        counted += 4;
        if (qint32(counted) % 2 != 0)
            return false;
        if (std::memcmp(type, "8BIM", 4) != 0)
            continue;
        qint16 id = qint16(c.u16());
        const qint64 name = c.pos();
        quint32 size = psdResourceSize(c);
        // Where the file ends inside the header, the reader goes on with
        // what it never read.
        if (!c.ok())
            return false;
        counted += quint32(2 + c.pos() - name);
        if (size % 2 != 0)
            ++size;
        if (qint32(size) <= 0)
            continue;
        switch (id) {
        case PsdThumbnail4:
        case PsdThumbnail:
        case PsdIptc:
        case PsdIcc:
        case PsdExif:
        case PsdExif3:
        case PsdXmp:
            if (!psdResourceIsSafe(source, walk, id, c.pos(), qint32(size))) {
                patches.append({at + 4, QByteArray(PsdSkipped, 2)});
                id = PsdPassedOver;
            }
            break;
        default:
            break;
        }
        qint64 fixed;
        switch (id) {
        case 1000:
            fixed = 10;
            break;
        case 1005:
            fixed = 16;
            break;
        case 1007: {
            // Its reader throws on an opacity beyond 100 or a pad byte.
            const uchar *display = c.take(14);
            if (!display)
                return false;
            const qint16 opacity = qint16((display[10] << 8) | display[11]);
            if (opacity < 0 || opacity > 100 || display[13] != 0)
                return false;
            counted += 14;
            continue;
        }
        case 1034:
        case 1046:
        case 1047:
            fixed = 2;
            break;
        case 1037:
            fixed = 4;
            break;
        case PsdIptc:
        case PsdIcc:
        case PsdExif:
        case PsdXmp:
            fixed = qint32(size);
            break;
        default: {
            const quint32 skip = quint32(qMin(qint32(size), qint32(quint32(total) - counted)));
            if (qint64(skip) <= c.left())
                c.seek(c.pos() + skip);
            counted += skip;
            continue;
        }
        }
        if (!c.take(fixed))
            return false;
        counted += quint32(fixed);
    }
    return qint32(counted) == total && c.pos() == sectionEnd;
}

} // namespace

void readPsd(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    // The decoder checks little of its header: a negative height, a depth
    // of no kind or more channels than there are make it write past its
    // buffers. What the format allows is all it is given.
    Cursor header(source, 4, true);
    const quint32 version = header.u16();
    header.skip(6);
    const quint32 channels = header.u16();
    const quint32 height = header.u32();
    const quint32 width = header.u32();
    const quint32 depth = header.u16();
    const quint32 mode = header.u16();
    if (!header.ok() || (version != 1 && version != 2))
        return; // the decoder refuses it
    const quint32 maxSide = version == 1 ? 30000 : 300000;
    const bool knownMode = mode <= 4 || (mode >= 7 && mode <= 9);
    if (channels < 1 || channels > 56 || height < 1 || height > maxSide || width < 1 || width > maxSide
        || (depth != 1 && depth != 8 && depth != 16 && depth != 32) || !knownMode) {
        v.damaged();
        return;
    }
    v.claim(width, height);
    if (v.refused())
        return;
    // The sections before the pixels, each led by its length, have to be
    // in the file: the decoder allocates the colour data in full, and where
    // it skips past the end of what it reads, the reading stays where it was
    // and takes what follows for the next section.
    Cursor sections(source, 26, true);
    sections.skip(sections.u32());
    JpegWalk walk{source};
    const bool resourcesInPlace =
        sections.ok() && psdResourcesEndInPlace(source, sections.pos(), walk, v.result.patches);
    sections.skip(sections.u32());
    sections.skip(qint64(version == 1 ? sections.u32() : sections.u64()));
    const quint32 compression = sections.u16();
    const qint64 lineBytes = depth == 1 ? (qint64(width) + 7) / 8 : qint64(width) * (depth / 8);
    // The decoder reads the planes of the picture one after another, each
    // height rows of lineBytes bytes: one plane for bitmap, grey, indexed and
    // duotone pictures and for fewer than three channels, and otherwise the
    // first four at most.
    const bool onePlane = mode == 0 || mode == 1 || mode == 2 || mode == 8 || channels < 3;
    const qint64 planes = onePlane ? 1 : qMin<qint64>(channels, 4);
    // The rows are read here as the file holds them, which is as the decoder
    // sees them: every patch lies in the resources, which end before them.
    // A run-length picture of 32 bits the decoder refuses before it
    // allocates anything; its rows are held to the same rule all the same.
    if (!sections.ok() || !resourcesInPlace
        || (compression == 1
            && !psdRowsAreSound(source, sections, version, channels, height, lineBytes, planes))) {
        v.damaged();
        return;
    }
    // Raw pixels: the decoder allocates the picture, then reads its planes
    // with no padding between rows or planes, and takes a file that ends
    // among them for a whole picture (the missing part blank). The file has
    // to hold those planes; what follows them, further channels included,
    // may be missing.
    if (compression == 0 && product({planes, height, lineBytes}) > sections.left())
        v.damaged();
}

} // namespace HeaderCheck
