#include "JpegDecode.h"

#include <QByteArray>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE declared first.
extern "C" {
#include <jpeglib.h>
}

namespace {

// Rows decoded in one call; also the height of the strips a turned image is
// written through, so that each output row of a quarter turn gets a cache
// line at a time.
constexpr int JpegStripRows = 16;

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// libjpeg's own error exit ends the process: this one jumps back to the
// decoding call, which owns nothing with a destructor.
void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->escape, 1);
}

// Corrupt data and an early end are warnings the decoder recovers from, as
// FreeImage lets it.
void jpegIgnoreMessage(j_common_ptr, int) {}

// Where the decoded pixels go: the target rows, and the source's size.
struct JpegTarget {
    int orientation = 1;
    int width = 0;
    int height = 0;
    quint32 *pixels = nullptr;
    qsizetype stride = 0;
    // Rows of the source for orientations that cannot be decoded in place.
    quint32 *strip = nullptr;
};

// Orientations 1 and 4 keep each row as it is and are decoded straight into
// the target.
bool jpegRowsInPlace(int orientation)
{
    return orientation == 1 || orientation == 4;
}

// Where source row y of a call's rows starting at top is decoded to.
quint32 *jpegTargetRow(const JpegTarget &target, int top, int y)
{
    if (target.orientation == 1)
        return target.pixels + target.stride * y;
    if (target.orientation == 4)
        return target.pixels + target.stride * (target.height - 1 - y);
    return target.strip + qsizetype(target.width) * (y - top);
}

// Writes source rows [top, top + count), held in the strip, where the
// orientation puts them.
void jpegScatter(const JpegTarget &target, int top, int count)
{
    const int w = target.width;
    const int h = target.height;
    const int o = target.orientation;
    if (o == 2 || o == 3) {
        for (int i = 0; i < count; ++i) {
            const int sy = top + i;
            const quint32 *in = target.strip + qsizetype(w) * i;
            quint32 *out = target.pixels + target.stride * (o == 3 ? h - 1 - sy : sy);
            for (int sx = 0; sx < w; ++sx)
                out[w - 1 - sx] = in[sx];
        }
        return;
    }
    // A quarter turn: source columns become output rows.
    const bool columnsReversed = o == 7 || o == 8;
    const bool rowsReversed = o == 6 || o == 7;
    for (int sx = 0; sx < w; ++sx) {
        quint32 *out = target.pixels + target.stride * (columnsReversed ? w - 1 - sx : sx);
        const quint32 *in = target.strip + sx;
        if (rowsReversed) {
            for (int i = 0; i < count; ++i)
                out[h - 1 - (top + i)] = in[qsizetype(w) * i];
        } else {
            for (int i = 0; i < count; ++i)
                out[top + i] = in[qsizetype(w) * i];
        }
    }
}

// Reads the header, and with a target decodes the pixels into it. Nothing
// with a destructor may live in this frame: a decoder error jumps back into
// it.
QSize jpegRun(const unsigned char *data, unsigned long size, const JpegTarget *target)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegIgnoreMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return QSize();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3
        || info.jpeg_color_space != JCS_YCbCr || info.data_precision != 8 || info.image_width < 1
        || info.image_height < 1 || info.image_width > INT_MAX || info.image_height > INT_MAX) {
        jpeg_destroy_decompress(&info);
        return QSize();
    }
    const QSize found(int(info.image_width), int(info.image_height));
    if (!target) {
        jpeg_destroy_decompress(&info);
        return found;
    }
    if (found != QSize(target->width, target->height)) {
        jpeg_destroy_decompress(&info);
        return QSize();
    }
    // FreeImage's settings for its default load: the fast integer transform
    // and plain (not smoothed) chroma upsampling.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.out_color_space = JCS_EXT_BGRA;
#else
    info.out_color_space = JCS_EXT_ARGB;
#endif
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height
        || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return QSize();
    }
    JSAMPROW rows[JpegStripRows];
    while (info.output_scanline < info.output_height) {
        const int top = int(info.output_scanline);
        const int count = qMin(JpegStripRows, target->height - top);
        for (int i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(jpegTargetRow(*target, top, top + i));
        const int got = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count)));
        // The memory source never suspends; no rows means no progress.
        if (got < 1) {
            jpeg_destroy_decompress(&info);
            return QSize();
        }
        if (!jpegRowsInPlace(target->orientation))
            jpegScatter(*target, top, got);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return found;
}

} // namespace

QSize decodableJpegSize(const QByteArray &jpeg)
{
    return jpegRun(reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size(), nullptr);
}

bool decodeJpeg(const QByteArray &jpeg, int orientation, quint32 *pixels, qsizetype stride)
{
    const QSize size = decodableJpegSize(jpeg);
    if (size.isEmpty())
        return false;
    JpegTarget target;
    target.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    target.width = size.width();
    target.height = size.height();
    target.pixels = pixels;
    target.stride = stride;
    std::vector<quint32> strip;
    if (!jpegRowsInPlace(target.orientation)) {
        strip.resize(size_t(target.width) * JpegStripRows);
        target.strip = strip.data();
    }
    return !jpegRun(reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size(), &target)
                .isEmpty();
}
