#include "ImageImportHeaders.h"

#include "ImageDecode.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

QString importText(const char *text)
{
    return QCoreApplication::translate("ImageImport", text);
}

namespace {

// The file from where the check started, read through a window so that
// walking many small blocks costs few device reads. Nothing past the end of
// the file can be read.
class HeaderSource
{
public:
    explicit HeaderSource(QIODevice *device)
        : m_device(device)
        , m_start(device->pos())
        , m_size(qMax<qint64>(0, device->size() - device->pos()))
    {
    }
    ~HeaderSource() { m_device->seek(m_start); }
    HeaderSource(const HeaderSource &) = delete;
    HeaderSource &operator=(const HeaderSource &) = delete;

    qint64 size() const { return m_size; }

    // The n bytes at offset, or null when the file ends before them.
    const uchar *at(qint64 offset, qint64 n)
    {
        if (offset < 0 || n < 0 || n > m_size || offset > m_size - n)
            return nullptr;
        if (offset < m_windowStart || offset + n > m_windowStart + m_window.size()) {
            m_window.clear();
            m_windowStart = offset;
            if (!m_device->seek(m_start + offset))
                return nullptr;
            m_window = m_device->read(qMin(m_size - offset, qMax(n, WindowBytes)));
            if (m_window.size() < n)
                return nullptr;
        }
        return reinterpret_cast<const uchar *>(m_window.constData()) + (offset - m_windowStart);
    }

private:
    static constexpr qint64 WindowBytes = 64 * 1024;
    QIODevice *m_device;
    qint64 m_start;
    qint64 m_size;
    qint64 m_windowStart = 0;
    QByteArray m_window;
};

// Reads numbers one after another. A read past the end of the file fails
// the cursor for good and gives zeros, so that a header is read straight
// through and checked once.
class Cursor
{
public:
    Cursor(HeaderSource &source, qint64 pos, bool bigEndian)
        : m_source(source)
        , m_pos(pos)
        , m_bigEndian(bigEndian)
    {
    }

    bool ok() const { return m_ok; }
    qint64 pos() const { return m_pos; }
    qint64 left() const { return m_source.size() - m_pos; }
    void seek(qint64 pos) { m_pos = pos; }
    void setBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }

    // Moves on without reading; failing when that leaves the file.
    void skip(qint64 n)
    {
        if (n < 0 || n > left())
            m_ok = false;
        else
            m_pos += n;
    }

    const uchar *take(qint64 n)
    {
        const uchar *p = m_ok ? m_source.at(m_pos, n) : nullptr;
        if (!p) {
            m_ok = false;
            return nullptr;
        }
        m_pos += n;
        return p;
    }

    quint64 number(int bytes)
    {
        const uchar *p = take(bytes);
        if (!p)
            return 0;
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(p[m_bigEndian ? bytes - 1 - i : i]) << (8 * i);
        return v;
    }
    quint32 u8() { return quint32(number(1)); }
    quint32 u16() { return quint32(number(2)); }
    quint32 u32() { return quint32(number(4)); }
    quint64 u64() { return number(8); }

private:
    HeaderSource &m_source;
    qint64 m_pos;
    bool m_bigEndian;
    bool m_ok = true;
};

// Collects what a header reader found: the first reason to refuse wins.
class Verdict
{
public:
    Verdict(const char *format, qint64 maxBytes)
        : m_format(QString::fromLatin1(format))
        , m_maxBytes(maxBytes)
    {
        result.checked = true;
    }

    bool refused() const { return !result.error.isEmpty(); }
    // For a family of formats, the member the file turned out to be.
    void setFormat(const char *format) { m_format = QString::fromLatin1(format); }

    // A bitmap the decoder allocates. A zero side is left to the decoder,
    // which refuses it without allocating.
    void claim(qint64 width, qint64 height)
    {
        if (width <= 0 || height <= 0)
            return;
        if (!importSizeAllowed(width, height, m_maxBytes))
            refuse(importText("The image is too large to open (%1 x %2 pixels).").arg(width).arg(height));
        else
            result.declaredPixels = qMax(result.declaredPixels, width * height);
    }

    // Buffers of the decoder's own, which may hold up to four times what
    // the 32-bit result holds (128-bit float pixels).
    void claimBytes(qint64 bytes)
    {
        if (bytes < 0 || bytes / 4 >= m_maxBytes)
            tooMuchMemory();
        else
            result.declaredBytes = qMax(result.declaredBytes, bytes);
    }

    // A buffer of the decoder's own far larger than the picture needs.
    void tooMuchMemory()
    {
        refuse(importText("The image is too large to open: its %1 file asks for more memory than an image may take.")
                   .arg(m_format));
    }

    // The structure the decoder walks is broken, or the file ends inside it.
    void damaged() { refuse(importText("The %1 file is damaged or incomplete.").arg(m_format)); }

    void refuse(const QString &message)
    {
        if (result.error.isEmpty())
            result.error = message;
    }

    ImageHeaderCheck result;

private:
    QString m_format;
    qint64 m_maxBytes;
};

constexpr quint32 tag4(char a, char b, char c, char d)
{
    return quint32(quint8(a)) << 24 | quint32(quint8(b)) << 16 | quint32(quint8(c)) << 8 | quint32(quint8(d));
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// The product of sizes read from a file, which may not fit: the largest
// value stands for anything beyond it.
qint64 product(std::initializer_list<qint64> factors)
{
    qint64 p = 1;
    for (qint64 f : factors) {
        if (f < 0)
            return -1;
        if (f != 0 && p > std::numeric_limits<qint64>::max() / f)
            return std::numeric_limits<qint64>::max();
        p *= f;
    }
    return p;
}

// ---------------------------------------------------------------------------
// TIFF: the first directory, which is the page FreeImage decodes. FreeImage
// keeps the TIFF library's pointer to the ICC profile while it reads the
// EXIF directory, which frees it, and copies the profile afterwards, in its
// header pass and in decoding alike. The profile's entry is therefore given
// a type the library ignores, and the profile is read here instead.

struct TiffEntry
{
    quint32 tag = 0;
    quint32 type = 0;
    quint64 count = 0;
    qint64 valuePos = 0; // where the value, or the offset of the value, is
};

// A single integer value, as the TIFF library reads the size fields: any
// integer type, one value, not negative. -1 when it is none of that.
qint64 tiffInteger(HeaderSource &source, const TiffEntry &e, bool bigEndian)
{
    if (e.count != 1)
        return -1;
    Cursor c(source, e.valuePos, bigEndian);
    qint64 v;
    switch (e.type) {
    case 1: v = c.u8(); break;
    case 3: v = c.u16(); break;
    case 4: case 13: v = c.u32(); break;
    case 6: v = qint8(c.u8()); break;
    case 8: v = qint16(c.u16()); break;
    case 9: v = qint32(c.u32()); break;
    case 16: case 18: v = qint64(c.u64()); break;
    case 17: v = qint64(c.u64()); break;
    default: return -1;
    }
    return c.ok() && v >= 0 ? v : -1;
}

// Uncompressed pixels. The decoder allocates the picture, then reads each
// strip of rows from its offset, as many bytes as its rows take whatever
// its byte count says, and takes a file that ends among them for a whole
// picture, the missing part blank; a tile it reads whole, padding past the
// picture's edge included, and fails on one the file ends inside after the
// allocation. So for an uncompressed picture in strips, every strip has to
// be in the file: rowsPerStrip rows (the last strip the rows left) of
// ceil(width x samples x bits / 8) bytes, or of ceil(width x bits / 8) for
// each sample's own strips when the samples are stored in planes; and in
// tiles of one plane, every tile of ceil(tileWidth x samples x bits / 8) x
// tileLength bytes. Colours stored as luma and chroma are read otherwise
// (subsampled), and are left to the decoder, as are fields it reads some
// other way than these: a field given twice, a missing or short list of
// offsets, tiles stored in planes (which it refuses).
bool tiffPixelsInFile(HeaderSource &source, const TiffEntry &offsets, bool bigEndian, bool bigTiff, qint64 planes,
                      qint64 chunks, qint64 rowBytes, qint64 rows, qint64 lastRows)
{
    const int bytes = offsets.type == 3 ? 2 : offsets.type == 4 ? 4 : offsets.type == 16 ? 8 : 0;
    if (bytes == 0 || offsets.count != quint64(product({planes, chunks})))
        return true;
    Cursor c(source, offsets.valuePos, bigEndian);
    if (offsets.count * bytes > quint64(bigTiff ? 8 : 4))
        c.seek(qint64(bigTiff ? c.u64() : c.u32()));
    // With the samples in planes, a sample's chunks follow the sample before.
    for (qint64 plane = 0; plane < planes; ++plane) {
        for (qint64 i = 0; i < chunks; ++i) {
            const qint64 offset = qint64(c.number(bytes));
            if (!c.ok())
                return true; // the list itself is cut short: left to the decoder
            const qint64 chunkBytes = product({i + 1 == chunks ? lastRows : rows, rowBytes});
            if (offset > source.size() || chunkBytes > source.size() - offset)
                return false;
        }
    }
    return true;
}

void readTiff(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    const uchar *order = c.take(2);
    if (!order || order[0] != order[1] || (order[0] != 'I' && order[0] != 'M'))
        return v.damaged();
    const bool bigEndian = order[0] == 'M';
    c.setBigEndian(bigEndian);
    const quint32 version = c.u16();
    const bool bigTiff = version == 43;
    quint64 directory;
    if (version == 42) {
        directory = c.u32();
    } else if (bigTiff) {
        if (c.u16() != 8 || c.u16() != 0)
            return v.damaged();
        directory = c.u64();
    } else {
        return v.damaged();
    }
    if (!c.ok() || directory > quint64(source.size()))
        return v.damaged();
    c.seek(qint64(directory));
    const quint64 entries = bigTiff ? c.u64() : c.u16();
    const int entryBytes = bigTiff ? 20 : 12;
    const int valueBytes = bigTiff ? 8 : 4;
    if (!c.ok() || entries == 0 || entries > quint64(c.left() / entryBytes))
        return v.damaged();

    // A tag given twice counts at its largest: which one the TIFF library
    // keeps is its business, the size check has to hold for both.
    qint64 width = 0, height = 0, tileWidth = 0, tileHeight = 0, samples = 1, bits = 1;
    int extraSample = -1;
    auto &patches = v.result.patches;
    // What says where the pixels are, for the check that they are in the
    // file; every tag is counted, as one given twice voids that check.
    qint64 compression = 1, photometric = -1, rowsPerStrip = 0xffffffff, planar = 1;
    TiffEntry stripOffsets, tileOffsets;
    QSet<quint32> seen;
    bool layoutUnknown = false;
    // Every value given for the layouts FreeImage cannot read (below), as
    // a tag given twice may be read either way.
    QSet<qint64> planarValues, photometricValues, sampleCounts, sampleBits;
    for (quint64 i = 0; i < entries; ++i) {
        const qint64 start = c.pos();
        TiffEntry e;
        e.tag = c.u16();
        e.type = c.u16();
        e.count = bigTiff ? c.u64() : c.u32();
        e.valuePos = c.pos();
        c.seek(start + entryBytes);
        qint64 *field = nullptr;
        if (seen.contains(e.tag))
            layoutUnknown = true;
        seen.insert(e.tag);
        switch (e.tag) {
        case 259: field = &compression; break;
        case 262: field = &photometric; break;
        case 278: field = &rowsPerStrip; break;
        case 284: field = &planar; break;
        case 273: stripOffsets = e; break;
        case 324: tileOffsets = e; break;
        case 256: field = &width; break;
        case 257: field = &height; break;
        case 277: field = &samples; break;
        case 322: field = &tileWidth; break;
        case 323: field = &tileHeight; break;
        case 258: // one value a sample; the first stands for all
            if (e.type == 3 && e.count >= 1) {
                Cursor value(source, e.valuePos, bigEndian);
                if (e.count * 2 > quint64(valueBytes))
                    value.seek(qint64(bigTiff ? value.u64() : value.u32()));
                const qint64 given = value.u16();
                bits = qMax(bits, given);
                sampleBits.insert(given);
                if (!value.ok())
                    return v.damaged();
            }
            break;
        case 34675: // ICC profile
            patches.append({start + 2, QByteArray(2, '\0')});
            if (v.result.iccProfile.isEmpty() && (e.type == 1 || e.type == 7) && e.count > 0
                && e.count <= quint64(source.size())) {
                Cursor value(source, e.valuePos, bigEndian);
                if (e.count > quint64(valueBytes))
                    value.seek(qint64(bigTiff ? value.u64() : value.u32()));
                if (const uchar *profile = value.take(qint64(e.count)))
                    v.result.iccProfile = QByteArray(reinterpret_cast<const char *>(profile), qint64(e.count));
            }
            break;
        case 338: // ExtraSamples: what the first sample past the colours is
            if (extraSample < 0 && e.type == 3 && e.count >= 1) {
                Cursor value(source, e.valuePos, bigEndian);
                if (e.count * 2 > quint64(valueBytes))
                    value.seek(qint64(bigTiff ? value.u64() : value.u32()));
                extraSample = int(value.u16());
                if (!value.ok())
                    return v.damaged();
            }
            break;
        default:
            break;
        }
        // The pixels' layout as given (read otherwise, the check of their
        // bytes is left out); the sizes at their largest.
        const bool layout = e.tag == 259 || e.tag == 262 || e.tag == 278 || e.tag == 284;
        if (field) {
            const qint64 value = tiffInteger(source, e, bigEndian);
            if (value < 0 && layout)
                layoutUnknown = true;
            else if (value < 0)
                return v.damaged();
            else
                *field = layout ? value : qMax(*field, value);
            if (value >= 0) {
                if (e.tag == 284)
                    planarValues.insert(value);
                else if (e.tag == 262)
                    photometricValues.insert(value);
                else if (e.tag == 277)
                    sampleCounts.insert(value);
            }
        }
    }
    if (width == 0 || height == 0)
        return v.damaged();
    // Layouts FreeImage opens none of, and fails one of its assertions on
    // (which ends the decoder) for some: planes of their own (planar
    // configuration 2) of samples of fewer than 8 bits; samples of 1 bit,
    // more than 4 a pixel; and planes of their own of a separated (CMYK)
    // picture of two samples of 8 bits.
    if (!seen.contains(258))
        sampleBits.insert(1);
    if (!seen.contains(277))
        sampleCounts.insert(1);
    const bool separatePlanes = planarValues.contains(2);
    const bool fewerThan8Bits = std::any_of(sampleBits.cbegin(), sampleBits.cend(), [](qint64 b) { return b < 8; });
    if ((separatePlanes && fewerThan8Bits) || (sampleBits.contains(1) && samples > 4)
        || (separatePlanes && photometricValues.contains(5) && sampleCounts.contains(2) && sampleBits.contains(8)))
        return v.refuse(importText("This kind of TIFF image cannot be opened."));
    v.claim(width, height);
    // The decoder reads the samples of a strip or a tile into a buffer of
    // its own before it converts them.
    const qint64 sampleBytes = ceilDiv(bits, 8);
    if (!v.refused())
        v.claimBytes(product({width, height, samples, sampleBytes}));
    if (!v.refused())
        v.claimBytes(product({tileWidth, tileHeight, samples, sampleBytes}));
    // A tile side given without the other makes the decoder take the image's
    // side for the missing one, which can only be seen when both are bounded.
    if (!v.refused())
        v.claimBytes(product({width, tileHeight, samples, sampleBytes}));
    if (!v.refused())
        v.claimBytes(product({tileWidth, height, samples, sampleBytes}));
    // Within that limit a tile can still ask for gigabytes a small picture
    // never uses: a tile length of 32 million rows without a tile width made
    // a buffer of 8.4 GB for a picture of 33 x 129. So a tile's buffer
    // (tileWidth x tileLength x samples x bytes a sample, a missing side
    // taken as the picture's) may not exceed the largest of:
    // - the picture's own decoded bytes, its sides rounded up to multiples of
    //   16 as tiles' sides are (ceil16(width) x ceil16(height) x samples x
    //   bytes a sample), which one tile covering all of it takes;
    // - 16 MiB, and a tile of 1024 x 1024 of its pixels. Writers make tiles
    //   of 16 to 1024 pixels a side, often larger than a small picture
    //   (256 x 256 for one of 100 x 40); these leave room for any of them,
    //   whatever the picture's size.
    if (!v.refused() && (tileWidth > 0 || tileHeight > 0)) {
        const qint64 pixelBytes = product({samples, sampleBytes});
        const qint64 tileBytes =
            product({tileWidth > 0 ? tileWidth : width, tileHeight > 0 ? tileHeight : height, pixelBytes});
        const qint64 oneTile = product({ceilDiv(width, 16) * 16, ceilDiv(height, 16) * 16, pixelBytes});
        const qint64 anyTile = qMax(qint64(16) << 20, product({1024, 1024, pixelBytes}));
        if (tileBytes > qMax(oneTile, anyTile))
            v.tooMuchMemory();
    }
    v.result.premultipliedAlpha = extraSample == 1;
    if (v.refused() || layoutUnknown || compression != 1 || photometric == 6 || rowsPerStrip == 0 || planar < 1)
        return;
    if (tileWidth > 0 || tileHeight > 0) {
        if (tileWidth == 0 || tileHeight == 0 || planar != 1)
            return;
        const qint64 tiles = product({ceilDiv(width, tileWidth), ceilDiv(height, tileHeight)});
        const qint64 tileRowBytes = ceilDiv(product({tileWidth, samples, bits}), 8);
        if (!tiffPixelsInFile(source, tileOffsets, bigEndian, bigTiff, 1, tiles, tileRowBytes, tileHeight, tileHeight))
            v.damaged();
        return;
    }
    if (planar > 2)
        return;
    const qint64 rows = qMin(rowsPerStrip, height);
    const qint64 strips = ceilDiv(height, rows);
    const qint64 rowBytes = ceilDiv(product({width, planar == 2 ? 1 : samples, bits}), 8);
    if (!tiffPixelsInFile(source, stripOffsets, bigEndian, bigTiff, planar == 2 ? samples : 1, strips, rowBytes, rows,
                          height - (strips - 1) * rows))
        v.damaged();
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// BMP. The decoder allocates the picture from the header, then reads the
// rows of an uncompressed bitmap in one go from the offset the file header
// gives (whatever it is), and takes a file that ends among them for a whole
// picture, the missing part blank. A row is ceil(width x bits / 32) x 4
// bytes, and the file has to hold all the rows but the last one's padding:
// offset + (|height| - 1) x row + ceil(width x bits / 8) bytes. Uncompressed
// here is BI_RGB, or BI_BITFIELDS of 16 or 32 bits, with a core (12-byte)
// header or one of 40 bytes or more; run-length and other compressed
// bitmaps, and headers it reads otherwise, are left to the decoder.

void readBmp(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    const uchar *magic = c.take(2);
    if (!magic || magic[0] != 'B' || magic[1] != 'M')
        return;
    c.skip(8);
    const qint64 offset = c.u32();
    const quint32 headerBytes = c.u32();
    qint64 width = 0, height = 0;
    quint32 bits = 0, compression = 0;
    if (headerBytes == 12) {
        width = c.u16();
        height = c.u16();
        c.skip(2);
        bits = c.u16();
    } else if (headerBytes >= 40) {
        width = qint32(c.u32());
        height = qAbs(qint64(qint32(c.u32())));
        c.skip(2);
        bits = c.u16();
        compression = c.u32();
    }
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!c.ok() || width <= 0 || height == 0 || !knownBits
        || (compression != 0 && (compression != 3 || (bits != 16 && bits != 32))))
        return;
    v.claim(width, height);
    const qint64 row = ceilDiv(width * bits, 32) * 4;
    if (!v.refused() && offset + (height - 1) * row + ceilDiv(width * bits, 8) > source.size())
        v.damaged();
}

// ---------------------------------------------------------------------------
// PCX. The decoder allocates the picture from the header, then reads the
// lines after the 128-byte header, height x planes of them, each of the
// line bytes the header gives, and takes a file that ends among them for a
// whole picture, the missing part blank. Uncompressed, the file has to hold
// all of them but the last one's padding: 128 + (height x planes - 1) x line
// bytes + ceil(width x bits / 8). Run-length coded, a pair of bytes gives at
// most 63 bytes of the lines and a single byte one, so that n bytes of lines
// take at least 2 x floor(n / 63) + min(n mod 63, 2) bytes after the header;
// a file shorter than that cannot hold them. A header whose lines are too
// short for their pixels is refused as well.

void readPcx(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    if (c.u8() != 10)
        return;
    c.skip(1);
    const quint32 encoding = c.u8();
    const qint64 bits = c.u8();
    const qint64 xMin = c.u16(), yMin = c.u16(), xMax = c.u16(), yMax = c.u16();
    c.seek(65);
    const qint64 planes = c.u8();
    const qint64 lineBytes = c.u16();
    const qint64 width = xMax - xMin + 1, height = yMax - yMin + 1;
    if (!c.ok() || source.size() < 128 || width <= 0 || height <= 0 || planes == 0 || bits == 0)
        return;
    // The decoder takes each row's pixels from its line whatever that holds,
    // reading past the line's buffer when it is too short for them.
    if (lineBytes * 8 < width * bits) {
        v.damaged();
        return;
    }
    v.claim(width, height);
    const qint64 lines = height * planes;
    qint64 needed;
    if (encoding == 0) {
        needed = (lines - 1) * lineBytes + ceilDiv(width * bits, 8);
    } else if (encoding == 1) {
        const qint64 decoded = lines * lineBytes;
        needed = 2 * (decoded / 63) + qMin<qint64>(decoded % 63, 2);
    } else {
        return;
    }
    if (!v.refused() && needed > source.size() - 128)
        v.damaged();
}

// ---------------------------------------------------------------------------
// OpenEXR. OpenEXR reads a header's attributes, and the names of a channel
// list, until the zero that ends them, and a value of a type it knows as that
// type holds it, whatever size the attribute declares; where it reads on past
// the end of the file it never stops. So a header the file ends inside is
// refused, and so is one in which a value of a type of fixed size declares
// another size, a channel list does not end where its attribute does, or a
// preview holds other than its pixels: OpenEXR reads the rest of the header
// out of step, and never opens such a file. For single-part scanline files,
// FreeImage allocates the picture from the header, and OpenEXR buffers of its
// own, before a line is read, and fails only once one is missing. After the
// header come the offsets of the chunks (8 bytes each), then the chunks, each
// a line number and a size (8 bytes) before its data; a chunk holds 1 line
// uncompressed, or with RLE or ZIPS, 16 with ZIP and PXR24, 32 with PIZ, B44,
// B44A and DWAA, 256 with DWAB. Uncompressed, with every channel sampled at
// every pixel, a line's data is width x the bytes of a pixel (2 for a half
// channel, 4 for a float or uint one), and the file has to hold all of it;
// compressed, at least the offsets and chunk heads. A file shorter than that
// is refused before the allocation. A multi-part file has a header for each
// part, each ended by its zero, and an empty one after the last; OpenEXR
// reads them all, as above, before any part, so each is checked the same
// way, and the rest of such a file is left to the decoder, as are headers
// read otherwise (a name of more than 255 bytes, a negative size).

enum class ExrText { Read, Cut, TooLong };

// The bytes a value of each type of fixed size takes.
struct ExrFixedType
{
    const char *type;
    qint64 bytes;
};
constexpr ExrFixedType exrFixedTypes[] = {
    {"box2i", 16},   {"box2f", 16},  {"chromaticities", 32}, {"compression", 1}, {"double", 8}, {"envmap", 1},
    {"float", 4},    {"int", 4},     {"keycode", 28},        {"lineOrder", 1},   {"m33f", 36},  {"m44f", 64},
    {"m33d", 72},    {"m44d", 128},  {"rational", 8},        {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
    {"v2f", 8},      {"v2d", 16},    {"v3i", 12},            {"v3f", 12},        {"v3d", 24},   {"deepImageState", 1},
};

// The next text of a header, up to its terminating zero.
ExrText exrText(Cursor &c, QByteArray &text)
{
    text.clear();
    while (text.size() < 256) {
        const quint32 ch = c.u8();
        if (!c.ok())
            return ExrText::Cut;
        if (ch == 0)
            return ExrText::Read;
        text.append(char(ch));
    }
    return ExrText::TooLong;
}

void readExr(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    if (c.u32() != 20000630)
        return;
    const quint32 version = c.u32();
    if (!c.ok())
        return v.damaged();
    if ((version & 0xff) != 2)
        return;
    const bool multiPart = version & 0x1000;
    qint64 pixelBytes = 0, compression = -1, xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    bool channels = false, window = false, sampled = false;
    QByteArray name, type, channel;
    // The attributes of the first part's header, then of each further one.
    for (int part = 0, attributes = 0;; ++attributes) {
        ExrText read = exrText(c, name);
        if (read == ExrText::Read && !name.isEmpty())
            read = exrText(c, type);
        if (read == ExrText::Cut)
            return v.damaged();
        if (read == ExrText::TooLong)
            return;
        if (name.isEmpty()) {
            // A single part's header ends here; the list of a multi-part
            // file's ends with an empty header.
            if (!multiPart || (part > 0 && attributes == 0))
                break;
            ++part;
            attributes = -1;
            continue;
        }
        const qint64 size = qint32(c.u32());
        const qint64 value = c.pos();
        if (!c.ok() || size > c.left())
            return v.damaged();
        if (size < 0)
            return;
        for (const ExrFixedType &fixed : exrFixedTypes) {
            if (type == fixed.type && size != fixed.bytes)
                return v.damaged();
        }
        if (type == "preview") {
            Cursor preview(source, value, false);
            const qint64 previewWidth = preview.u32();
            if (size < 8 || product({previewWidth, preview.u32(), 4}) != size - 8)
                return v.damaged();
        }
        if (type == "chlist") {
            // The picture's own list gives the bytes of a pixel.
            const bool own = name == "channels" && part == 0;
            channels = channels || own;
            Cursor list(source, value, false);
            for (;;) {
                const ExrText listed = exrText(list, channel);
                if (listed == ExrText::Cut)
                    return v.damaged();
                if (listed == ExrText::TooLong)
                    return;
                if (channel.isEmpty())
                    break;
                const quint32 pixelType = list.u32();
                list.skip(4);
                const quint32 xSampling = list.u32();
                const quint32 ySampling = list.u32();
                if (!list.ok())
                    return v.damaged();
                if (own) {
                    sampled = sampled || xSampling != 1 || ySampling != 1;
                    pixelBytes += pixelType == 1 ? 2 : 4;
                    channels = channels && pixelType <= 2;
                }
            }
            if (list.pos() != value + size)
                return v.damaged();
        } else if (part == 0 && name == "compression" && type == "compression" && size == 1) {
            compression = Cursor(source, value, false).u8();
        } else if (part == 0 && name == "dataWindow" && type == "box2i" && size == 16) {
            Cursor box(source, value, false);
            xMin = qint32(box.u32());
            yMin = qint32(box.u32());
            xMax = qint32(box.u32());
            yMax = qint32(box.u32());
            window = true;
        }
        c.seek(value);
        c.skip(size);
    }
    static const qint64 linesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    const qint64 width = xMax - xMin + 1, height = yMax - yMin + 1;
    // The data window sizes the picture, and OpenEXR's table of the bytes of
    // each line (8 bytes a line, before a line is read), whatever else the
    // header holds: a compression attribute misnamed left the size of
    // 603979777 x 361651617 unchecked and OpenEXR allocating 2.9 GB.
    if (window && width > 0 && height > 0)
        v.claim(width, height);
    if (v.refused() || (version & (0x200 | 0x800 | 0x1000)) || !channels || !window || compression < 0
        || compression >= qint64(std::size(linesPerChunk)) || width <= 0 || height <= 0)
        return;
    const qint64 chunks = ceilDiv(height, linesPerChunk[compression]);
    const qint64 lines = compression == 0 && !sampled ? product({height, width, pixelBytes}) : 0;
    if (!v.refused() && chunks * 16 + lines > c.left())
        v.damaged();
}

// ---------------------------------------------------------------------------
// Kodak PhotoCD, which only its name makes: the decoder reads the base
// picture, 768 x 512 pixels as pairs of rows of luma (768 bytes each) and
// their two chroma rows (384 bytes each), from byte 0x30000 on, and takes a
// file that ends before them for a whole picture, the missing part blank.
// The file has to hold them: 0x30000 + 256 x 2304 bytes.

void readPcd(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    if (source.size() < 0x30000 + 256 * 2304)
        v.damaged();
}

// ---------------------------------------------------------------------------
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


// ---------------------------------------------------------------------------
// GIF: the screen and every frame. The decoder ignores a short read while it
// walks the data sub-blocks of a frame and so would loop for ever on a chain
// that the file cuts short; every chain has to end inside the file, and the
// file with its trailer.

void skipSubBlocks(Cursor &c)
{
    for (quint32 length = c.u8(); c.ok() && length != 0; length = c.u8())
        c.skip(length);
}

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

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// WBMP, which only its name makes: multi-byte integers and extension
// headers. The decoder loops on a stale byte when an extension header runs
// out of file, and reads the pixels a byte a call.

bool wbmpInteger(Cursor &c, quint32 &value)
{
    quint64 v = 0;
    for (int i = 0; i < 5; ++i) {
        const quint32 b = c.u8();
        if (!c.ok())
            return false;
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80)) {
            value = quint32(v);
            return true;
        }
    }
    return false;
}

void readWbmp(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, true);
    quint32 type = 0, width = 0, height = 0;
    if (!wbmpInteger(c, type) || type != 0)
        return v.damaged();
    if (c.u8() & 0x80) {
        quint32 extension = 0x80;
        while (c.ok() && (extension & 0x80)) {
            extension = c.u8();
            quint32 ignored;
            if ((extension & 0x60) == 0x00 && !wbmpInteger(c, ignored))
                return v.damaged();
            if ((extension & 0x60) == 0x60)
                c.skip(((extension & 0x70) >> 4) + (extension & 0x0f));
        }
    }
    // The decoder keeps 16 bits of each.
    if (!wbmpInteger(c, width) || !wbmpInteger(c, height) || width > 0xffff || height > 0xffff)
        return v.damaged();
    v.claim(width, height);
    if (!v.refused() && ceilDiv(width, 8) * qint64(height) > c.left())
        v.damaged();
}

// ---------------------------------------------------------------------------
// XBM: text. The decoder reads the header a line at a time, then the C array
// after the declaration a character a call and, once the file ends, loops on
// whatever its last read left, so every value it reads has to be in the file.
// Its lines are read here as it reads them: up to 512 characters through the
// first line feed, the first that names the array being the declaration
// whatever follows the name.

int hexDigit(int ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

void readXbm(HeaderSource &source, Verdict &v)
{
    constexpr int LineBytes = 512; // the decoder's line buffer
    Cursor c(source, 0, false);
    int width = -1, height = -1;
    bool shorts = false;
    for (;;) {
        char line[LineBytes + 1];
        int n = 0;
        bool ended = false;
        while (n < LineBytes && c.left() > 0) {
            line[n++] = char(c.u8());
            if (line[n - 1] == '\n') {
                ended = true;
                break;
            }
        }
        // A full buffer leaves no room for the decoder's terminator, which it
        // writes past the end; a line the file ends inside it never reads,
        // and so it finds no declaration.
        if (n == LineBytes || !ended)
            return v.damaged();
        line[n] = '\0';
        if (std::strlen(line) == LineBytes - 1)
            return v.damaged();
        char name[LineBytes];
        int value = 0;
        if (std::sscanf(line, "#define %511s %d", name, &value) == 2) {
            const char *suffix = std::strrchr(name, '_');
            suffix = suffix ? suffix + 1 : name;
            if (std::strcmp(suffix, "width") == 0)
                width = value;
            else if (std::strcmp(suffix, "height") == 0)
                height = value;
            continue;
        }
        if (std::sscanf(line, "static short %511s = {", name) == 1) {
            shorts = true;
            break;
        }
        if (std::sscanf(line, "static char %511s = {", name) == 1
            || std::sscanf(line, "static unsigned char %511s = {", name) == 1)
            break;
    }
    if (width <= 0 || height <= 0)
        return v.damaged();
    v.claim(width, height);
    if (v.refused())
        return;
    const qint64 rowBytes = (qint64(width) + 7) / 8 + (shorts && width % 16 >= 1 && width % 16 <= 8 ? 1 : 0);
    const qint64 values = rowBytes * height;
    // Each value takes at least one character.
    if (values > c.left())
        return v.damaged();

    auto next = [&c]() { return c.left() > 0 ? int(c.u8()) : -1; };
    if (shorts) {
        for (qint64 done = 0; done < values; done += 2) {
            int ch;
            while ((ch = next()) != 'x') {
                if (ch < 0)
                    return v.damaged();
            }
            for (int digit = 0; digit < 4; ++digit) {
                ch = next();
                if (ch < 0)
                    return v.damaged();
                if (hexDigit(ch) < 0)
                    return; // the decoder stops there with an error
            }
        }
        return;
    }
    for (qint64 done = 0; done < values; ++done) {
        int ch, value;
        do {
            ch = next();
            if (ch < 0)
                return v.damaged();
            value = hexDigit(ch);
        } while (value < 0);
        for (;;) {
            ch = next();
            if (ch < 0)
                return v.damaged();
            const int digit = hexDigit(ch);
            if (digit >= 0) {
                value = value << 4 | digit;
                if (value >= 256)
                    return;
            } else if (ch == 'x' || ch == 'X') {
                if (value != 0)
                    return;
            } else {
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Koala: always 320 x 200 from 10,001 bytes, after a two-byte load address
// when the file starts with one.

void readKoala(HeaderSource &source, Verdict &v)
{
    const uchar *start = source.at(0, 2);
    const qint64 needed = start && start[0] == 0x00 && start[1] == 0x60 ? 10003 : 10001;
    if (source.size() < needed)
        return v.damaged();
    v.claim(320, 200);
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// MNG and JNG share one chunk reader in FreeImage. It reallocates for a
// chunk's claimed length before it checks it against the file, loops on a
// stale chunk once the file ends, reads fixed fields out of pHYs and bKGD
// chunks of any length, and a tEXt chunk without a terminator runs its
// string off the end. The first PNG, or the JPEG with its alpha, is what it
// decodes.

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

// ---------------------------------------------------------------------------
// JPEG 2000. The codestream's size marker sets what OpenJPEG allocates: a
// plane of 32-bit samples per component, and coding parameters for every
// component of every tile.

void readJ2kCodestream(HeaderSource &source, qint64 start, Verdict &v, qint64 paletteChannels)
{
    Cursor c(source, start, true);
    if (c.u16() != 0xff4f || c.u16() != 0xff51)
        return v.damaged();
    c.skip(4); // length, capabilities
    const qint64 x1 = c.u32(), y1 = c.u32(), x0 = c.u32(), y0 = c.u32();
    const qint64 tileWidth = c.u32(), tileHeight = c.u32(), tileX0 = c.u32(), tileY0 = c.u32();
    const qint64 components = c.u16();
    if (!c.ok() || x1 <= x0 || y1 <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0
        || components == 0)
        return v.damaged();
    const qint64 width = x1 - x0;
    const qint64 height = y1 - y0;
    v.claim(width, height);
    if (v.refused())
        return;
    qint64 samples = 0;
    for (qint64 i = 0; i < components; ++i) {
        c.u8();
        const qint64 dx = c.u8();
        const qint64 dy = c.u8();
        if (!c.ok() || dx == 0 || dy == 0)
            return v.damaged();
        samples += (ceilDiv(width, dx) + 1) * (ceilDiv(height, dy) + 1);
    }
    samples += paletteChannels * width * height;
    v.claimBytes(product({samples, 4}));
    if (!v.refused())
        v.claimBytes(product({ceilDiv(x1 - tileX0, tileWidth), ceilDiv(y1 - tileY0, tileHeight), components, 2048}));
}

void readJ2k(HeaderSource &source, Verdict &v)
{
    readJ2kCodestream(source, 0, v, 0);
}

// The boxes of a JP2 file: the codestream, and a palette that OpenJPEG
// expands into a plane per palette column.
void readJp2(HeaderSource &source, Verdict &v)
{
    qint64 paletteChannels = 0;
    struct Range { qint64 pos, end; };
    Range ranges[2] = {{0, source.size()}, {0, 0}};
    int depth = 0;
    while (depth >= 0) {
        Range &r = ranges[depth];
        if (r.pos >= r.end) {
            --depth;
            continue;
        }
        Cursor c(source, r.pos, true);
        qint64 length = c.u32();
        const quint32 type = c.u32();
        qint64 header = 8;
        if (length == 1) {
            const quint64 large = c.u64();
            length = large > quint64(r.end - r.pos) ? -1 : qint64(large);
            header = 16;
        } else if (length == 0) {
            length = r.end - r.pos;
        }
        if (!c.ok() || length < header || length > r.end - r.pos)
            return v.damaged();
        const qint64 data = r.pos + header;
        r.pos += length;
        if (type == tag4('j', 'p', '2', 'c'))
            return readJ2kCodestream(source, data, v, paletteChannels);
        if (type == tag4('j', 'p', '2', 'h') && depth == 0) {
            ranges[1] = {data, data + length - header};
            depth = 1;
        } else if (type == tag4('p', 'c', 'l', 'r')) {
            Cursor palette(source, data + 2, true);
            paletteChannels = palette.u8();
        }
    }
    v.damaged(); // no codestream
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// TGA has no signature, and its decoder trusts the header for everything it
// reads. Once the file ends inside a run-length image it goes back and reads
// again for every pixel left (minutes for a header and two bytes); its
// run-length cache holds the file's data divided by the rows, so a row of
// less data than a pixel takes is read past; and a packet that runs past the
// last row writes past the bitmap. So an uncompressed image's pixels must be
// in the file, and a compressed one's packets, each within the image. A
// version 2 footer may point to a postage stamp, which the decoder copies
// whole at the size the stamp states.

void readTgaStamp(HeaderSource &source, Verdict &v)
{
    static const char signature[] = "TRUEVISION-XFILE.";
    const uchar *end = source.at(source.size() - 18, 18);
    if (!end || std::memcmp(end, signature, 18) != 0)
        return;
    const qint64 footer = source.size() - 26;
    if (footer < 18)
        return v.damaged();
    Cursor c(source, footer, false);
    const qint64 extension = c.u32();
    if (extension == 0)
        return;
    constexpr qint64 ExtensionBytes = 495;
    if (extension > source.size() - ExtensionBytes)
        return v.damaged();
    c.seek(extension + 486);
    const qint64 stamp = c.u32();
    if (stamp == 0 || stamp >= footer)
        return;
    c.seek(stamp);
    const qint64 stampWidth = c.u8();
    const qint64 stampHeight = c.u8();
    Cursor header(source, 16, false);
    const qint64 depth = header.u8();
    if (!c.ok() || !header.ok() || stampHeight * (depth * stampWidth / 8) > footer - stamp - 2)
        v.damaged();
}

void readTga(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    const qint64 idLength = c.u8();
    const bool mapped = c.u8() != 0;
    const quint32 type = c.u8();
    c.skip(2);
    const qint64 mapLength = c.u16();
    const qint64 mapBits = c.u8();
    c.skip(4);
    const qint64 width = c.u16();
    const qint64 height = c.u16();
    const quint32 depth = c.u8();
    if (!c.ok())
        return v.damaged();
    v.claim(width, height);
    if (v.refused() || width == 0 || height == 0)
        return;
    readTgaStamp(source, v);
    if (v.refused())
        return;

    // Where the decoder looks for the pixels, and their bytes in the file.
    // It skips a colour map only for the depths that use one. Any other
    // pairing of depth and type it refuses, but only after it has allocated
    // the bitmap.
    qint64 start = 18 + idLength;
    qint64 pixelBytes = 0;
    const bool compressed = type >= 9;
    if (depth == 8 && (type == 1 || type == 3 || type == 9 || type == 11)) {
        // Its palette has 256 entries.
        if (mapped && mapLength > 256)
            return v.damaged();
        start += mapped ? mapLength * mapBits / 8 : 0;
        pixelBytes = 1;
    } else if ((depth == 15 || depth == 16) && (type == 2 || type == 10)) {
        start += mapped ? (mapBits + 7) / 8 * mapLength : 0;
        pixelBytes = 2;
    } else if ((depth == 24 || depth == 32) && (type == 2 || type == 10)) {
        pixelBytes = depth / 8;
    } else {
        return v.damaged();
    }
    const qint64 pixels = width * height;
    if (!compressed) {
        if (start + pixels * pixelBytes > source.size())
            v.damaged();
        return;
    }
    if (start > source.size() || (source.size() - start) / height < pixelBytes)
        return v.damaged();
    Cursor packets(source, start, false);
    for (qint64 left = pixels; left > 0;) {
        const quint32 packet = packets.u8();
        const qint64 count = (packet & 0x7f) + 1;
        packets.skip(packet & 0x80 ? pixelBytes : count * pixelBytes);
        if (!packets.ok() || count > left)
            return v.damaged();
        left -= count;
    }
}

// ---------------------------------------------------------------------------
// Netpbm (PBM, PGM, PPM, plain and raw). The decoder reads the samples one
// at a time, and keeps asking for them once the file has ended, so a header
// of a large image over a few bytes takes minutes. The samples have to be in
// the file: raw ones whole, plain ones at least a digit and a separator each.

// A header number: whitespace and comments before it; false for anything
// else, or a number beyond what any side can be. The decoder reads a header
// its own way, and a header it would read differently is refused too: it
// ends a comment only at a line feed, where the format ends it at a carriage
// return as well, and it takes the character after a number as part of the
// number, so a comment that starts right there is read as numbers.
bool pnmNumber(Cursor &c, qint64 &value)
{
    int ch = int(c.u8());
    for (;;) {
        if (!c.ok())
            return false;
        if (ch == '#') {
            while (c.ok() && ch != '\n') {
                ch = int(c.u8());
                // A carriage return and line feed end the comment for both.
                if (ch == '\r') {
                    ch = int(c.u8());
                    if (c.ok() && ch != '\n')
                        return false;
                }
            }
        } else if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') {
            ch = int(c.u8());
        } else {
            break;
        }
    }
    if (ch < '0' || ch > '9')
        return false;
    value = 0;
    while (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
        if (value > std::numeric_limits<qint32>::max())
            return false;
        if (c.left() == 0)
            return true;
        ch = int(c.u8());
    }
    if (ch == '#')
        return false;
    // Leave the character after the number unread.
    c.seek(c.pos() - 1);
    return true;
}

void readPnm(HeaderSource &source, Verdict &v)
{
    Cursor c(source, 0, false);
    if (c.u8() != 'P')
        return v.damaged();
    const int kind = int(c.u8()) - '0';
    if (!c.ok() || kind < 1 || kind > 6)
        return v.damaged();
    static const char *const names[] = {"PBM", "PGM", "PPM"};
    v.setFormat(names[(kind - 1) % 3]);
    qint64 width = 0, height = 0, maxValue = 1;
    if (!pnmNumber(c, width) || !pnmNumber(c, height))
        return v.damaged();
    const bool bitmap = kind == 1 || kind == 4;
    if (!bitmap && (!pnmNumber(c, maxValue) || maxValue < 1 || maxValue > 65535))
        return v.damaged();
    v.claim(width, height);
    if (v.refused())
        return;
    const qint64 channels = kind == 3 || kind == 6 ? 3 : 1;
    const qint64 samples = product({width, height, channels});
    qint64 needed;
    if (kind >= 4) {
        c.skip(1); // the one whitespace character before the samples
        needed = bitmap ? product({ceilDiv(width, 8), height}) : product({samples, maxValue > 255 ? 2 : 1});
    } else {
        needed = bitmap ? samples : product({samples, 2}) - 1;
    }
    if (!c.ok() || needed > c.left())
        v.damaged();
}

// ---------------------------------------------------------------------------
// PFM (portable float map). The decoder allocates the picture from the
// header, 4 or 12 bytes a pixel, before it reads a sample, and refuses the
// file only once a row is missing. Its header: "PF" (colour) or "Pf" (grey),
// then the width and the height, each found by passing over anything but a
// digit (a '#' passing over everything through the next line feed), read as
// digits into a 32-bit int that wraps, and ended by the one character after
// them, which is taken with the number; then the scale, on a line of at most
// 256 bytes through its line feed. The samples follow that line feed:
// height rows of width x channels 32-bit floats. A file shorter than that is
// refused before the decoder allocates; a header it reads otherwise is left
// to it, and it refuses it.

void readPfm(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    const uchar *magic = c.take(2);
    if (!magic || magic[0] != 'P' || (magic[1] != 'F' && magic[1] != 'f'))
        return;
    const qint64 channels = magic[1] == 'F' ? 3 : 1;
    qint64 sides[2] = {};
    for (qint64 &side : sides) {
        quint32 ch = 0;
        for (;;) {
            if (c.left() == 0)
                return;
            ch = c.u8();
            if (ch >= '0' && ch <= '9')
                break;
            if (ch == '#') {
                while (c.left() > 0 && c.u8() != '\n') {
                }
            }
        }
        quint32 value = 0;
        while (ch >= '0' && ch <= '9') {
            value = value * 10 + (ch - '0');
            if (c.left() == 0)
                return;
            ch = c.u8();
        }
        side = qint32(value);
        if (side <= 0)
            return;
    }
    for (int n = 0;; ++n) {
        if (n == 256 || c.left() == 0)
            return;
        if (c.u8() == '\n')
            break;
    }
    v.claim(sides[0], sides[1]);
    if (!v.refused() && product({sides[0], sides[1], channels, 4}) > c.left())
        v.damaged();
}

// ---------------------------------------------------------------------------
// Radiance HDR. The decoder allocates the picture from the header, 12 bytes
// a pixel, before it reads a scanline, and refuses the file only once one is
// missing. Its header: lines of at most 256 bytes through their line feed,
// the first starting "#?", up to one that starts with a line feed or a NUL
// byte, then the resolution line. The decoder reads each line as a C string,
// so up to its first NUL byte, and the resolution with sscanf: "-Y %d +X %d",
// else "+X %d +Y %d", both of which it takes as height, then width. The
// scanlines follow that line's line feed, each of one of two forms. Flat: 4
// bytes a pixel. Run-length, which the decoder tries only for widths of 8 to
// 32767: a 4-byte head, then each of the 4 components in packets, the
// shortest of which is a run of up to 127 pixels in 2 bytes. The fewest
// bytes a scanline can take are therefore 4 + 4 x 2 x ceil(width / 127) for
// those widths and 4 x width for the others, and a file that cannot hold
// height of them is refused before the decoder allocates, as is a side of no
// pixels or fewer (a number past an int is cut to one, as sscanf leaves it).
// A header the decoder cannot read is left to it.

// The next header line of the decoder's reading, through its line feed.
bool hdrLine(Cursor &c, QByteArray &line)
{
    line.clear();
    while (line.size() < 256 && c.left() > 0) {
        line.append(char(c.u8()));
        if (line.endsWith('\n'))
            return true;
    }
    return false;
}

bool hdrSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// A number as sscanf's %d reads it: spaces, a sign, digits, held to a long
// and then cut to an int. False without a digit.
bool hdrNumber(const QByteArray &line, qsizetype &i, qint64 &value)
{
    while (i < line.size() && hdrSpace(line[i]))
        ++i;
    const bool negative = i < line.size() && line[i] == '-';
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9')
        return false;
    constexpr quint64 Beyond = quint64(1) << 63; // beyond any long, either way
    quint64 magnitude = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        magnitude = magnitude > Beyond / 10 ? Beyond : qMin(Beyond, magnitude * 10 + quint64(line[i] - '0'));
    const qint64 held = negative ? (magnitude == Beyond ? std::numeric_limits<qint64>::min() : -qint64(magnitude))
                                 : qint64(qMin(magnitude, Beyond - 1));
    value = qint32(quint32(quint64(held)));
    return true;
}

// The two numbers of a resolution line in one of its forms, as sscanf reads
// "<first> %d <second> %d" from the line's text.
bool hdrSides(const QByteArray &text, const char *first, const char *second, qint64 &a, qint64 &b)
{
    if (!text.startsWith(first))
        return false;
    qsizetype i = 2;
    if (!hdrNumber(text, i, a))
        return false;
    while (i < text.size() && hdrSpace(text[i]))
        ++i;
    if (text.mid(i, 2) != second)
        return false;
    i += 2;
    return hdrNumber(text, i, b);
}

void readHdr(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    Cursor c(source, 0, false);
    QByteArray line;
    if (!hdrLine(c, line) || !line.startsWith("#?"))
        return;
    do {
        if (!hdrLine(c, line))
            return;
    } while (!line.startsWith('\n') && !line.startsWith('\0'));
    if (!hdrLine(c, line))
        return;
    const QByteArray text = line.left(line.indexOf('\0') < 0 ? line.size() : line.indexOf('\0'));
    qint64 height = 0, width = 0;
    if (!hdrSides(text, "-Y", "+X", height, width) && !hdrSides(text, "+X", "+Y", height, width))
        return;
    // No picture has a side of none or fewer pixels; the decoder, given one,
    // allocates from it all the same and writes wherever that leads.
    if (width <= 0 || height <= 0) {
        v.damaged();
        return;
    }
    v.claim(width, height);
    const qint64 scanline = width >= 8 && width <= 32767 ? 4 + 4 * 2 * ceilDiv(width, 127) : 4 * width;
    if (!v.refused() && product({height, scanline}) > c.left())
        v.damaged();
}

// ---------------------------------------------------------------------------
// JPEG. Once libjpeg has read the segments, wherever they come (all of them
// for a progressive file), FreeImage reads the APP0 and APP1 ones itself. Its
// EXIF reader follows directory offsets and entry counts it barely checks,
// and both readers decode an embedded thumbnail as a JPEG of whatever size it
// declares. Each such segment is walked here as those readers walk it; one
// they cannot read within its bounds, or in bounded time, becomes an APP15
// segment, which nothing reads, and the picture opens without it. The size
// the decoder's header pass gives is checked as well, but a frame too large
// is refused here already, as that pass already decompresses.

using Patches = QList<QPair<qint64, QByteArray>>;

// Thumbnails inside thumbnails, and the pixels of all the thumbnails of a
// file together, which the decoder decodes in full on every pass.
constexpr int MaxJpegNesting = 4;
constexpr qint64 MaxThumbnailPixels = qint64(1) << 22;
// Directory entries of all the EXIF blocks of a file together.
constexpr qint64 MaxExifEntries = qint64(1) << 16;

// A colour component of a frame: its identifier and how many of its samples
// go to one of the largest across and down.
struct JpegComponent
{
    int id = 0;
    int across = 1, down = 1;
};

struct JpegWalk
{
    HeaderSource &source;
    qint64 thumbnailPixels = 0;
    qint64 exifEntries = 0;
    // The picture's own frame, the first the decoder meets; 0 x 0 when the
    // walk met none. Its marker's code and components, which stay empty
    // where the decoder refuses them.
    qint64 frameWidth = 0, frameHeight = 0;
    quint32 frameCode = 0;
    QList<JpegComponent> frameComponents = {};
    // The frame's first scan: the components it codes, and where its coded
    // data starts; -1 when the walk met no scan after the frame.
    QList<int> firstScanComponents = {};
    qint64 firstScanData = -1;
    // What a header pass needs of the picture: everything up to the end of
    // its first scan's header, then the segments after it that FreeImage
    // would read metadata from; empty when the walk met no scan.
    QList<QPair<qint64, qint64>> headerPieces = {};
};

// What the EXIF reader keeps of one block for the next, in the same bitmap:
// the camera's make and model, which pick how it reads a maker note.
struct ExifCamera
{
    bool hasMake = false, makeIsText = false;
    QByteArray make;
    bool hasModel = false, modelIsText = false;
    qint64 modelBytes = 0;
};

bool jpegIsSafe(JpegWalk &w, qint64 start, qint64 end, int depth, Patches *patches);

// The block after "Exif\0\0": a TIFF header and its directories, with every
// offset taken from the start of the header.
class ExifBlock
{
public:
    ExifBlock(HeaderSource &source, qint64 start, qint64 length)
        : m_source(source)
        , m_start(start)
        , length(length)
    {
    }
    // Callers keep offset + bytes within the block.
    quint32 u16(qint64 offset) const { return Cursor(m_source, m_start + offset, bigEndian).u16(); }
    quint32 u32(qint64 offset) const { return quint32(Cursor(m_source, m_start + offset, bigEndian).u32()); }
    QByteArray bytes(qint64 offset, qint64 n) const
    {
        const uchar *p = m_source.at(m_start + offset, n);
        return p ? QByteArray(reinterpret_cast<const char *>(p), n) : QByteArray(int(n), '\0');
    }
    qint64 start() const { return m_start; }

private:
    HeaderSource &m_source;
    qint64 m_start;

public:
    const qint64 length;
    bool bigEndian = false;
};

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
    bool framed = false, scanned = false;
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
            // The decoder refuses a scan before a frame, and one whose length
            // is not that of 1 to 4 components.
            if (code == 0xda && framed && !scanned) {
                scanned = true;
                Cursor scan(w.source, data, true);
                const qint64 components = scan.u8();
                if (components >= 1 && components <= 4 && dataBytes == 4 + 2 * components) {
                    for (qint64 i = 0; i < components; ++i) {
                        w.firstScanComponents.append(int(scan.u8()));
                        scan.u8();
                    }
                    if (scan.ok())
                        w.firstScanData = pos;
                }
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
                w.frameWidth = width;
                w.frameHeight = height;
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
                        w.frameComponents.clear();
                        break;
                    }
                    w.frameComponents.append(component);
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
// that data starts to the end of the file; 0 where no rule applies.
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
    if ((!huffman && !arithmetic) || w.firstScanData < 0 || w.frameComponents.isEmpty())
        return 0;
    int acrossMost = 1, downMost = 1;
    for (const JpegComponent &c : w.frameComponents) {
        acrossMost = qMax(acrossMost, c.across);
        downMost = qMax(downMost, c.down);
    }
    // libjpeg takes the first of the frame's components with a scan's
    // identifier, and refuses a scan naming one component twice.
    QSet<int> counted;
    qint64 blocks = 0;
    for (int id : w.firstScanComponents) {
        for (qsizetype i = 0; i < w.frameComponents.size(); ++i) {
            const JpegComponent &c = w.frameComponents[i];
            if (c.id != id)
                continue;
            if (!counted.contains(int(i))) {
                counted.insert(int(i));
                const qint64 width = ceilDiv(w.frameWidth * c.across, acrossMost);
                const qint64 height = ceilDiv(w.frameHeight * c.down, downMost);
                blocks += ceilDiv(width, 8) * ceilDiv(height, 8);
            }
            break;
        }
    }
    return huffman ? ceilDiv(blocks, 8) : ceilDiv(blocks, qint64(8) * 65536);
}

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
    v.claim(walk.frameWidth, walk.frameHeight);
    if (walk.frameWidth * walk.frameHeight > MaxThumbnailPixels
        && source.size() - walk.firstScanData < jpegFirstScanLeastBytes(walk))
        v.damaged();
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// JPEG-XR: Debian 12's FreeImage reads such a file's header but decodes none
// of its pixels, and jxrlib's reading of the container stops the program on
// files it cannot read (an assertion, a directory pointing to itself). No
// decoder is given one.

void readJxr(HeaderSource &, Verdict &v)
{
    v.refuse(importText("JPEG-XR images cannot be opened."));
}

// ---------------------------------------------------------------------------
// Macintosh PICT: the size comes from the drawing opcodes, and the decoder
// unpacks rows and colour tables without bounds on buffers of its own.

void readPict(HeaderSource &, Verdict &v)
{
    v.refuse(importText("Macintosh PICT images cannot be opened."));
}

struct HeaderReader
{
    FREE_IMAGE_FORMAT format;
    const char *name;
    void (*read)(HeaderSource &, Verdict &);
};

// One reader per format whose decoder cannot be trusted with its own header.
const HeaderReader headerReaders[] = {
    {FIF_TIFF, "TIFF", readTiff},   {FIF_DDS, "DDS", readDds},     {FIF_GIF, "GIF", readGif},
    {FIF_SGI, "SGI", readSgi},      {FIF_WBMP, "WBMP", readWbmp},  {FIF_XBM, "XBM", readXbm},
    {FIF_KOALA, "Koala", readKoala}, {FIF_IFF, "IFF", readIff},     {FIF_MNG, "MNG", readMng},
    {FIF_JNG, "JNG", readMng},      {FIF_J2K, "JPEG 2000", readJ2k}, {FIF_JP2, "JPEG 2000", readJp2},
    {FIF_ICO, "ICO", readIco},      {FIF_PICT, "PICT", readPict},  {FIF_TARGA, "TGA", readTga},
    {FIF_PBM, "Netpbm", readPnm},   {FIF_PBMRAW, "Netpbm", readPnm}, {FIF_PGM, "Netpbm", readPnm},
    {FIF_PGMRAW, "Netpbm", readPnm}, {FIF_PPM, "Netpbm", readPnm},  {FIF_PPMRAW, "Netpbm", readPnm},
    {FIF_JPEG, "JPEG", readJpeg}, {FIF_PSD, "Photoshop", readPsd},
    {FIF_WEBP, "WebP", readWebp},
    {FIF_JXR, "JPEG-XR", readJxr},  {FIF_PFM, "PFM", readPfm},     {FIF_HDR, "HDR", readHdr},
    {FIF_BMP, "BMP", readBmp},      {FIF_RAS, "Sun raster", readRas}, {FIF_PCX, "PCX", readPcx},
    {FIF_EXR, "OpenEXR", readExr},  {FIF_PCD, "PhotoCD", readPcd},
};

} // namespace

ImageHeaderCheck checkImageHeader(FREE_IMAGE_FORMAT format, QIODevice *device, qint64 maxBytes)
{
    for (const HeaderReader &reader : headerReaders) {
        if (reader.format != format)
            continue;
        Verdict verdict(reader.name, maxBytes);
        {
            HeaderSource source(device);
            reader.read(source, verdict);
        }
        return verdict.result;
    }
    return ImageHeaderCheck();
}
