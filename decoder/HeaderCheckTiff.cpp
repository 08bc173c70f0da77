#include "HeaderCheckReaders.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>

namespace HeaderCheck {

// TIFF: the first directory, which is the page FreeImage decodes. FreeImage
// keeps the TIFF library's pointer to the ICC profile while it reads the
// EXIF directory, which frees it, and copies the profile afterwards, in its
// header pass and in decoding alike. The profile's entry is therefore given
// a type the library ignores, and the profile is read here instead.

namespace {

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

} // namespace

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
    // - 256 MiB, and a tile of 1024 x 1024 of its pixels. Tiles of thousands
    //   of pixels a side are written for small pictures too (4096 x 4096 for
    //   one of 3000 x 40), and 4096 x 4096 of the widest pixels FreeImage
    //   reads, four 32-bit floats, take 256 MiB: any such tile opens, while
    //   the tile buffer or two the decoder holds at once stay within the
    //   gigabyte it may take before it knows its picture's size.
    if (!v.refused() && (tileWidth > 0 || tileHeight > 0)) {
        const qint64 pixelBytes = product({samples, sampleBytes});
        const qint64 tileBytes =
            product({tileWidth > 0 ? tileWidth : width, tileHeight > 0 ? tileHeight : height, pixelBytes});
        const qint64 oneTile = product({ceilDiv(width, 16) * 16, ceilDiv(height, 16) * 16, pixelBytes});
        const qint64 anyTile = qMax(qint64(256) << 20, product({1024, 1024, pixelBytes}));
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

} // namespace HeaderCheck
