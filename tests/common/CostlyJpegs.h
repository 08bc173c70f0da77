#pragma once

// JPEGs whose scans ask the decoder for far more work than their bytes pay
// for, as a fuzzer finds them, and the small pictures they are made from.
// libjpeg decodes every scan over every block of its components however
// little the scan holds, so a few bytes a scan under a large frame cost
// seconds to minutes.

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE declared first.
extern "C" {
#include <jpeglib.h>
}

namespace costlyjpegs {

inline QByteArray u16(quint32 value)
{
    return QByteArray(1, char(value >> 8)) + QByteArray(1, char(value & 0xff));
}

inline QByteArray segment(quint32 marker, const QByteArray &data)
{
    return u16(marker) + u16(quint32(data.size()) + 2) + data;
}

// A 16 x 16 colour gradient as libjpeg codes it: Huffman or arithmetic,
// sequential or progressive.
inline QByteArray gradient(bool arithmetic, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    unsigned char row[16 * 3];
    while (info.next_scanline < 16) {
        const unsigned y = info.next_scanline;
        for (unsigned x = 0; x < 16; ++x) {
            row[3 * x] = static_cast<unsigned char>(x * 15);
            row[3 * x + 1] = static_cast<unsigned char>(y * 15);
            row[3 * x + 2] = static_cast<unsigned char>((x + y) * 7);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray jpeg(reinterpret_cast<const char *>(out), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return jpeg;
}

// The JPEG with its frame declaring another size; empty when it has none.
inline QByteArray declaring(QByteArray jpeg, quint32 width, quint32 height)
{
    qsizetype at = 2;
    while (at + 9 <= jpeg.size() && quint8(jpeg[at]) == 0xff) {
        const quint32 marker = quint8(jpeg[at + 1]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return jpeg.replace(at + 5, 4, u16(height) + u16(width));
        at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
    }
    return QByteArray();
}

// A progressive grey picture of side x side whose first scan codes its DC
// values in dcBytes zero bytes (a bit a block: the one code of its tables
// is a single bit), then empty scans of its AC values, each after the
// given bytes, and its end.
inline QByteArray emptyScans(quint32 side, int dcBytes, int scans, const QByteArray &before = QByteArray())
{
    // Sixteen counts of codes by length, then the symbols.
    const QByteArray oneCode = QByteArray(1, '\x01') + QByteArray(15, '\0') + QByteArray(1, '\0');
    QByteArray jpeg = u16(0xffd8) + segment(0xffdb, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    jpeg += segment(0xffc2, QByteArray(1, '\x08') + u16(side) + u16(side) + QByteArray("\x01\x01\x11\x00", 4));
    jpeg += segment(0xffc4, QByteArray(1, '\x00') + oneCode + QByteArray(1, '\x10') + oneCode);
    jpeg += segment(0xffda, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) + QByteArray(dcBytes, '\0');
    for (int i = 0; i < scans; ++i)
        jpeg += before + segment(0xffda, QByteArray("\x01\x01\x00\x01\x3f\x00", 6));
    return jpeg + u16(0xffd9);
}

} // namespace costlyjpegs
