#include "JpegDecode.h"

#include <QByteArray>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// jpeglib.h needs FILE declared first.
extern "C" {
#include <jpeglib.h>
}

namespace {

// Rows asked for in one call of the decoder, which gives fewer (a row or
// two of a 4:2:0 picture a call) where the picture is written in place.
constexpr int JpegStripRows = 16;
// The height of the strips a turned picture is decoded into whole and
// written from: a quarter turn writes each strip's columns as output rows,
// and 64 source rows write a whole four cache lines of each, where fewer
// write a part of a line of every output row again and again.
constexpr int JpegTurnedStripRows = 64;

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
    // Told of the top rows written for good, where they are written top row
    // first.
    const std::function<void(int)> *rowsDone = nullptr;
};

// How often the rows written are told: every this many rows, and at the
// end.
constexpr int JpegRowsDoneStep = 256;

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
    // A quarter turn: source columns become output rows, four by four
    // where the strip has them.
    const bool columnsReversed = o == 7 || o == 8;
    const bool rowsReversed = o == 6 || o == 7;
    const auto outputRow = [&](int sx) { return target.pixels + target.stride * (columnsReversed ? w - 1 - sx : sx); };
    int sx = 0;
#ifdef __SSE2__
    for (; sx + 4 <= w; sx += 4) {
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            const quint32 *in = target.strip + qsizetype(w) * i + sx;
            __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + w));
            __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * qsizetype(w)));
            __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * qsizetype(w)));
            if (rowsReversed) {
                std::swap(r0, r3);
                std::swap(r1, r2);
            }
            // Lane k of column c is row k's pixel c.
            const __m128i lo01 = _mm_unpacklo_epi32(r0, r1), hi01 = _mm_unpackhi_epi32(r0, r1);
            const __m128i lo23 = _mm_unpacklo_epi32(r2, r3), hi23 = _mm_unpackhi_epi32(r2, r3);
            const __m128i columns[4] = {_mm_unpacklo_epi64(lo01, lo23), _mm_unpackhi_epi64(lo01, lo23),
                                        _mm_unpacklo_epi64(hi01, hi23), _mm_unpackhi_epi64(hi01, hi23)};
            const int at = rowsReversed ? h - (top + i + 4) : top + i;
            for (int c = 0; c < 4; ++c)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(outputRow(sx + c) + at), columns[c]);
        }
        for (int c = 0; c < 4; ++c) {
            quint32 *out = outputRow(sx + c);
            for (int j = i; j < count; ++j)
                out[rowsReversed ? h - 1 - (top + j) : top + j] = target.strip[qsizetype(w) * j + sx + c];
        }
    }
#endif
    for (; sx < w; ++sx) {
        quint32 *out = outputRow(sx);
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
    const bool inPlace = jpegRowsInPlace(target->orientation);
    const int stripRows = inPlace ? JpegStripRows : JpegTurnedStripRows;
    JSAMPROW rows[JpegTurnedStripRows];
    while (info.output_scanline < info.output_height) {
        const int top = int(info.output_scanline);
        const int count = qMin(stripRows, target->height - top);
        // Rows written in place are taken as they come; a strip of a
        // turned picture is decoded whole before it is written out.
        for (int filled = 0; filled < count;) {
            for (int i = filled; i < count; ++i)
                rows[i - filled] = reinterpret_cast<JSAMPROW>(jpegTargetRow(*target, top, top + i));
            const int got = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count - filled)));
            // The memory source never suspends; no rows means no progress.
            if (got < 1) {
                jpeg_destroy_decompress(&info);
                return QSize();
            }
            if (inPlace)
                break;
            filled += got;
        }
        if (!inPlace)
            jpegScatter(*target, top, count);
        const int written = int(info.output_scanline);
        if (target->rowsDone && (written / JpegRowsDoneStep > top / JpegRowsDoneStep || written == target->height))
            (*target->rowsDone)(written);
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

bool decodeJpeg(const QByteArray &jpeg, int orientation, quint32 *pixels, qsizetype stride,
                const std::function<void(int rows)> &rowsDone)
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
    if (rowsDone && (target.orientation == 1 || target.orientation == 2))
        target.rowsDone = &rowsDone;
    std::vector<quint32> strip;
    if (!jpegRowsInPlace(target.orientation)) {
        strip.resize(size_t(target.width) * JpegTurnedStripRows);
        target.strip = strip.data();
    }
    return !jpegRun(reinterpret_cast<const unsigned char *>(jpeg.constData()), (unsigned long)jpeg.size(), &target)
                .isEmpty();
}
