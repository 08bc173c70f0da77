#pragma once

// Valid image files of many formats, written from a picture of our own: a
// tests' table opens each through the decoder and compares the pixels, and
// bench_imageio times opening each. The picture is smooth gradients with a
// little pseudo-random noise, as a photograph is, so that run-length coders,
// LZW and the wavelet coders see realistic work. The simple formats are
// written here byte by byte; the others by FreeImage's writers, whose bytes
// may change with a library update while the pixels of the lossless ones
// cannot. Where the program's pixels for a file are exactly known (every
// lossless format), the writer gives them too, as 32-bit BGRA (0xAARRGGBB),
// top row first: what opening the file must give.

#include <FreeImage.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace madeimages {

enum class Kind {
    PgmPlain,
    PgmRaw,
    PpmPlain,
    PpmRaw,
    PbmPlain,
    PbmRaw,
    Xpm,
    Xbm,
    SgiRle,
    IlbmRle,
    PcxRle,
    BmpRle,
    TgaRle,
    Gif,
    PsdRle,
    Hdr,
    Exr,
    Jpeg2000,
    WebpLossless,
    CameraRaw,
};

struct Format {
    Kind kind;
    const char *name;   // names a row of a table
    const char *suffix; // of the file written
};

// Every format, in the order of the tables.
inline const std::vector<Format> &formats()
{
    static const std::vector<Format> all = {
        {Kind::PgmPlain, "pgm-plain", "pgm"},
        {Kind::PgmRaw, "pgm-raw", "pgm"},
        {Kind::PpmPlain, "ppm-plain", "ppm"},
        {Kind::PpmRaw, "ppm-raw", "ppm"},
        {Kind::PbmPlain, "pbm-plain", "pbm"},
        {Kind::PbmRaw, "pbm-raw", "pbm"},
        {Kind::Xpm, "xpm", "xpm"},
        {Kind::Xbm, "xbm", "xbm"},
        {Kind::SgiRle, "sgi-rle", "sgi"},
        {Kind::IlbmRle, "iff-ilbm-rle", "iff"},
        {Kind::PcxRle, "pcx-rle", "pcx"},
        {Kind::BmpRle, "bmp-rle8", "bmp"},
        {Kind::TgaRle, "tga-rle", "tga"},
        {Kind::Gif, "gif", "gif"},
        {Kind::PsdRle, "psd-rle", "psd"},
        {Kind::Hdr, "hdr", "hdr"},
        {Kind::Exr, "exr", "exr"},
        {Kind::Jpeg2000, "jp2-lossless", "jp2"},
        {Kind::WebpLossless, "webp-lossless", "webp"},
        {Kind::CameraRaw, "dng", "dng"},
    };
    return all;
}

// Camera raw has no writer: the tests' lossless-JPEG DNG, as it is, relative
// to tests/data.
inline const char *cameraRawSample()
{
    return "raw/LG-H815_sample_1mp.dng";
}

// Whether opening the file gives exactly the pixels the writer gives back:
// not for the floating-point formats, which are tone-mapped to 8 bits, nor
// for camera raw, which LibRaw develops.
inline bool pixelsKnown(Kind kind)
{
    return kind != Kind::Hdr && kind != Kind::Exr && kind != Kind::CameraRaw;
}

// ---------------------------------------------------------------------------
// The picture.

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<quint32> pixels; // 0xffRRGGBB, top row first
    quint32 at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Gradients across, down and along the diagonal, each with a little noise of
// its own from one linear congruential sequence.
inline Picture picture(int width, int height)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(size_t(width) * size_t(height));
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const quint32 noise = (seed >> 28) & 7;
            const quint32 r = std::min<quint32>(255, quint32(qint64(x) * 255 / width) + noise);
            const quint32 g = std::min<quint32>(255, quint32(qint64(y) * 255 / height) + (noise ^ 5));
            const quint32 b = std::min<quint32>(255, quint32(qint64(x + y) * 255 / (width + height)) + (noise >> 1));
            p.pixels[size_t(y) * size_t(width) + size_t(x)] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return p;
}

inline quint32 redOf(quint32 c) { return (c >> 16) & 0xff; }
inline quint32 greenOf(quint32 c) { return (c >> 8) & 0xff; }
inline quint32 blueOf(quint32 c) { return c & 0xff; }

inline quint32 grey(quint32 c)
{
    return (77 * redOf(c) + 150 * greenOf(c) + 29 * blueOf(c) + 128) >> 8;
}

inline quint32 greyColour(quint32 level)
{
    return 0xff000000u | level << 16 | level << 8 | level;
}

// The 256 colours of the palette formats: three bits of red and green, two
// of blue.
inline quint32 paletteColour(int index)
{
    const quint32 r = quint32(index >> 5) * 255 / 7;
    const quint32 g = quint32((index >> 2) & 7) * 255 / 7;
    const quint32 b = quint32(index & 3) * 85;
    return 0xff000000u | r << 16 | g << 8 | b;
}

inline int paletteIndex(quint32 c)
{
    return int((redOf(c) >> 5) << 5 | (greenOf(c) >> 5) << 2 | blueOf(c) >> 6);
}

// Black and white by an ordered dither of the grey, so that the bilevel
// formats carry the gradients as well.
inline bool blackAt(const Picture &p, int x, int y)
{
    static const quint32 bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return grey(p.at(x, y)) < bayer[y & 3][x & 3] * 16 + 8;
}

// ---------------------------------------------------------------------------
// Bytes.

inline void appendBigEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

inline void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

inline void putBigEndian32(QByteArray &out, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(value >> (8 * (3 - i)));
}

inline void appendDecimal(QByteArray &out, quint32 value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        out.append(digits[--n]);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The length of the run of equal bytes at `at`, up to `most`.
inline int runAt(const uchar *data, int size, int at, int most)
{
    int run = 1;
    while (at + run < size && run < most && data[at + run] == data[at])
        ++run;
    return run;
}

// PackBits (IFF's ByteRun1, Photoshop's run-length): n + 1 literal bytes
// after a count n of 0 to 127, a byte repeated 1 - n times after n of -1 to
// -127.
inline void appendPackBits(QByteArray &out, const uchar *data, int size)
{
    for (int i = 0; i < size;) {
        const int run = runAt(data, size, i, 128);
        if (run >= 3) {
            out.append(char(1 - run));
            out.append(char(data[i]));
            i += run;
            continue;
        }
        const int start = i;
        while (i < size && i - start < 128 && runAt(data, size, i, 3) < 3)
            ++i;
        out.append(char(i - start - 1));
        out.append(reinterpret_cast<const char *>(data + start), i - start);
    }
}

// ---------------------------------------------------------------------------
// Netpbm.

inline QByteArray netpbmHeader(const char *magic, const Picture &p, bool maxValue)
{
    QByteArray out(magic);
    out.append("\n# made by Daubrick's tests\n");
    appendDecimal(out, quint32(p.width));
    out.append(' ');
    appendDecimal(out, quint32(p.height));
    out.append(maxValue ? "\n255\n" : "\n");
    return out;
}

// Plain samples, at most 70 characters a line as the format asks.
inline QByteArray plainNetpbm(const char *magic, const Picture &p, int channels, bool bilevel,
                              std::vector<quint32> *expected)
{
    QByteArray out = netpbmHeader(magic, p, !bilevel);
    out.reserve(out.size() + qsizetype(p.width) * p.height * channels * (bilevel ? 2 : 4));
    qsizetype lineStart = out.size();
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const quint32 c = p.at(x, y);
            quint32 samples[3];
            quint32 shown;
            if (bilevel) {
                const bool black = blackAt(p, x, y);
                samples[0] = black ? 1 : 0;
                shown = black ? 0xff000000u : 0xffffffffu;
            } else if (channels == 1) {
                samples[0] = grey(c);
                shown = greyColour(samples[0]);
            } else {
                samples[0] = redOf(c);
                samples[1] = greenOf(c);
                samples[2] = blueOf(c);
                shown = c;
            }
            for (int i = 0; i < channels; ++i) {
                if (out.size() - lineStart > 66) {
                    out.append('\n');
                    lineStart = out.size();
                } else if (out.size() > lineStart) {
                    out.append(' ');
                }
                appendDecimal(out, samples[i]);
            }
            if (expected)
                expected->push_back(shown);
        }
    }
    out.append('\n');
    return out;
}

inline QByteArray rawNetpbm(const char *magic, const Picture &p, int channels, bool bilevel,
                            std::vector<quint32> *expected)
{
    QByteArray out = netpbmHeader(magic, p, !bilevel);
    for (int y = 0; y < p.height; ++y) {
        if (bilevel) {
            // Eight pixels a byte, the first in the high bit; 1 is black.
            QByteArray row((p.width + 7) / 8, '\0');
            for (int x = 0; x < p.width; ++x) {
                const bool black = blackAt(p, x, y);
                if (black)
                    row[x >> 3] = char(uchar(row[x >> 3]) | (0x80 >> (x & 7)));
                if (expected)
                    expected->push_back(black ? 0xff000000u : 0xffffffffu);
            }
            out.append(row);
            continue;
        }
        for (int x = 0; x < p.width; ++x) {
            const quint32 c = p.at(x, y);
            if (channels == 1) {
                out.append(char(grey(c)));
                if (expected)
                    expected->push_back(greyColour(grey(c)));
            } else {
                out.append(char(redOf(c))).append(char(greenOf(c))).append(char(blueOf(c)));
                if (expected)
                    expected->push_back(c);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// X11 pixmap and bitmap (C source).

// 256 colours of two characters each.
inline QByteArray xpmFile(const Picture &p, std::vector<quint32> *expected)
{
    static const char letters[] = "abcdefghijklmnop";
    QByteArray out("/* XPM */\nstatic char *made[] = {\n\"");
    appendDecimal(out, quint32(p.width));
    out.append(' ');
    appendDecimal(out, quint32(p.height));
    out.append(" 256 2\",\n");
    for (int i = 0; i < 256; ++i) {
        const quint32 c = paletteColour(i);
        char entry[32];
        std::snprintf(entry, sizeof entry, "\"%c%c c #%02X%02X%02X\",\n", letters[i >> 4], letters[i & 15],
                      unsigned(redOf(c)), unsigned(greenOf(c)), unsigned(blueOf(c)));
        out.append(entry);
    }
    out.reserve(out.size() + qsizetype(p.height) * (2 * p.width + 4));
    for (int y = 0; y < p.height; ++y) {
        out.append('"');
        for (int x = 0; x < p.width; ++x) {
            const int index = paletteIndex(p.at(x, y));
            out.append(letters[index >> 4]).append(letters[index & 15]);
            if (expected)
                expected->push_back(paletteColour(index));
        }
        out.append(y + 1 < p.height ? "\",\n" : "\"\n");
    }
    out.append("};\n");
    return out;
}

// Eight pixels a byte, the first in the low bit; 1 is the foreground, black.
inline QByteArray xbmFile(const Picture &p, std::vector<quint32> *expected)
{
    QByteArray out("#define made_width ");
    appendDecimal(out, quint32(p.width));
    out.append("\n#define made_height ");
    appendDecimal(out, quint32(p.height));
    out.append("\nstatic char made_bits[] = {\n");
    static const char hex[] = "0123456789abcdef";
    const int rowBytes = (p.width + 7) / 8;
    const qsizetype values = qsizetype(rowBytes) * p.height;
    out.reserve(out.size() + values * 6 + 8);
    qsizetype done = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int byte = 0; byte < rowBytes; ++byte) {
            quint32 bits = 0;
            for (int bit = 0; bit < 8 && byte * 8 + bit < p.width; ++bit) {
                if (blackAt(p, byte * 8 + bit, y))
                    bits |= 1u << bit;
            }
            out.append(done % 12 ? " 0x" : "   0x").append(hex[bits >> 4]).append(hex[bits & 15]);
            ++done;
            out.append(done == values ? "\n" : done % 12 ? "," : ",\n");
        }
        if (expected) {
            for (int x = 0; x < p.width; ++x)
                expected->push_back(blackAt(p, x, y) ? 0xff000000u : 0xffffffffu);
        }
    }
    out.append("};\n");
    return out;
}

// ---------------------------------------------------------------------------
// SGI, run-length: a table of where each row of each channel starts and one
// of its length after the 512-byte header, rows counted from the bottom.

inline QByteArray sgiRow(const uchar *data, int size)
{
    QByteArray out;
    for (int i = 0; i < size;) {
        const int run = runAt(data, size, i, 127);
        if (run >= 3) {
            out.append(char(run));
            out.append(char(data[i]));
            i += run;
            continue;
        }
        const int start = i;
        while (i < size && i - start < 127 && runAt(data, size, i, 3) < 3)
            ++i;
        out.append(char(0x80 | (i - start)));
        out.append(reinterpret_cast<const char *>(data + start), i - start);
    }
    out.append('\0');
    return out;
}

inline QByteArray sgiFile(const Picture &p, std::vector<quint32> *expected)
{
    constexpr int Channels = 3;
    QByteArray out;
    appendBigEndian(out, 474, 2);
    out.append(char(1)).append(char(1)); // run-length, a byte a sample
    appendBigEndian(out, 3, 2);
    appendBigEndian(out, quint32(p.width), 2);
    appendBigEndian(out, quint32(p.height), 2);
    appendBigEndian(out, Channels, 2);
    appendBigEndian(out, 0, 4);
    appendBigEndian(out, 255, 4);
    out.append(QByteArray(4, '\0'));
    QByteArray name("made by Daubrick's tests");
    name.resize(80, '\0');
    out.append(name);
    appendBigEndian(out, 0, 4); // ordinary pixels, no colour map
    out.resize(512, '\0');
    const qsizetype rows = qsizetype(p.height) * Channels;
    const qsizetype tables = out.size();
    out.append(QByteArray(rows * 8, '\0'));
    std::vector<uchar> line(static_cast<size_t>(p.width));
    for (int channel = 0; channel < Channels; ++channel) {
        for (int row = 0; row < p.height; ++row) {
            const int y = p.height - 1 - row;
            for (int x = 0; x < p.width; ++x)
                line[size_t(x)] = uchar(p.at(x, y) >> (16 - 8 * channel));
            const QByteArray coded = sgiRow(line.data(), p.width);
            const qsizetype entry = qsizetype(channel) * p.height + row;
            putBigEndian32(out, tables + 4 * entry, quint32(out.size()));
            putBigEndian32(out, tables + 4 * (rows + entry), quint32(coded.size()));
            out.append(coded);
        }
    }
    if (expected)
        expected->insert(expected->end(), p.pixels.begin(), p.pixels.end());
    return out;
}

// ---------------------------------------------------------------------------
// IFF ILBM of 24 bitplanes, ByteRun1: each row is the eight planes of red,
// of green and of blue, low bit first, each plane's row packed on its own.

inline void appendIffChunk(QByteArray &out, const char *id, const QByteArray &data)
{
    out.append(id, 4);
    appendBigEndian(out, quint32(data.size()), 4);
    out.append(data);
    if (data.size() & 1)
        out.append('\0');
}

inline QByteArray ilbmFile(const Picture &p, std::vector<quint32> *expected)
{
    QByteArray header;
    appendBigEndian(header, quint32(p.width), 2);
    appendBigEndian(header, quint32(p.height), 2);
    appendBigEndian(header, 0, 4);   // position
    header.append(char(24));         // planes
    header.append(char(0));          // no mask
    header.append(char(1));          // ByteRun1
    header.append(char(0));          // padding
    appendBigEndian(header, 0, 2);   // transparent colour
    header.append(char(1)).append(char(1)); // square pixels
    appendBigEndian(header, quint32(p.width), 2);
    appendBigEndian(header, quint32(p.height), 2);

    const int planeBytes = (p.width + 15) / 16 * 2;
    QByteArray body;
    std::vector<uchar> plane(static_cast<size_t>(planeBytes));
    for (int y = 0; y < p.height; ++y) {
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 16 - 8 * channel;
            for (int bit = 0; bit < 8; ++bit) {
                std::fill(plane.begin(), plane.end(), uchar(0));
                for (int x = 0; x < p.width; ++x) {
                    if ((p.at(x, y) >> (shift + bit)) & 1)
                        plane[size_t(x >> 3)] |= uchar(0x80 >> (x & 7));
                }
                appendPackBits(body, plane.data(), planeBytes);
            }
        }
    }
    QByteArray form("ILBM");
    appendIffChunk(form, "BMHD", header);
    appendIffChunk(form, "BODY", body);
    QByteArray out;
    appendIffChunk(out, "FORM", form);
    if (expected)
        expected->insert(expected->end(), p.pixels.begin(), p.pixels.end());
    return out;
}

// ---------------------------------------------------------------------------
// PCX version 5, run-length, 24 bits as three planes of a byte a pixel: each
// line is the red, green and blue plane, each coded on its own.

inline QByteArray pcxFile(const Picture &p, std::vector<quint32> *expected)
{
    const int lineBytes = (p.width + 1) & ~1;
    QByteArray out;
    out.append(char(10)).append(char(5)).append(char(1)).append(char(8));
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, quint32(p.width - 1), 2);
    appendLittleEndian(out, quint32(p.height - 1), 2);
    appendLittleEndian(out, 72, 2);
    appendLittleEndian(out, 72, 2);
    out.append(QByteArray(48, '\0')); // no 16-colour palette
    out.append(char(0));              // reserved
    out.append(char(3));              // planes
    appendLittleEndian(out, quint32(lineBytes), 2);
    appendLittleEndian(out, 1, 2); // colour
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, 0, 2);
    out.resize(128, '\0');
    std::vector<uchar> line(static_cast<size_t>(lineBytes), 0);
    for (int y = 0; y < p.height; ++y) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int x = 0; x < p.width; ++x)
                line[size_t(x)] = uchar(p.at(x, y) >> (16 - 8 * channel));
            for (int i = 0; i < lineBytes;) {
                const int run = runAt(line.data(), lineBytes, i, 63);
                if (run > 1 || line[size_t(i)] >= 0xc0)
                    out.append(char(0xc0 | run));
                out.append(char(line[size_t(i)]));
                i += run;
            }
        }
    }
    if (expected)
        expected->insert(expected->end(), p.pixels.begin(), p.pixels.end());
    return out;
}

// ---------------------------------------------------------------------------
// BMP, 8-bit run-length (RLE8), rows from the bottom. FreeImage's own writer
// ends the last row with an end of line before the end of the bitmap, which
// its reader refuses, so the file is written here: the last row ends with
// the end of the bitmap alone, as other writers end it.

inline QByteArray bmpRle8File(const Picture &p, std::vector<quint32> *expected)
{
    QByteArray data;
    std::vector<uchar> row(static_cast<size_t>(p.width));
    for (int line = 0; line < p.height; ++line) {
        const int y = p.height - 1 - line;
        for (int x = 0; x < p.width; ++x)
            row[size_t(x)] = uchar(paletteIndex(p.at(x, y)));
        for (int i = 0; i < p.width;) {
            const int run = runAt(row.data(), p.width, i, 255);
            if (run >= 3) {
                data.append(char(run)).append(char(row[size_t(i)]));
                i += run;
                continue;
            }
            const int start = i;
            while (i < p.width && i - start < 255 && runAt(row.data(), p.width, i, 3) < 3)
                ++i;
            const int n = i - start;
            if (n >= 3) {
                // Absolute: the indices as they are, padded to a whole word.
                data.append(char(0)).append(char(n));
                data.append(reinterpret_cast<const char *>(row.data() + start), n);
                if (n & 1)
                    data.append(char(0));
            } else {
                for (int k = start; k < i; ++k)
                    data.append(char(1)).append(char(row[size_t(k)]));
            }
        }
        data.append(char(0)).append(char(line + 1 < p.height ? 0 : 1));
    }
    constexpr quint32 PixelsAt = 14 + 40 + 256 * 4;
    QByteArray out("BM");
    appendLittleEndian(out, PixelsAt + quint32(data.size()), 4);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, PixelsAt, 4);
    appendLittleEndian(out, 40, 4);
    appendLittleEndian(out, quint32(p.width), 4);
    appendLittleEndian(out, quint32(p.height), 4);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, 8, 2);
    appendLittleEndian(out, 1, 4); // BI_RLE8
    appendLittleEndian(out, quint32(data.size()), 4);
    appendLittleEndian(out, 2835, 4); // 72 dots an inch
    appendLittleEndian(out, 2835, 4);
    appendLittleEndian(out, 256, 4);
    appendLittleEndian(out, 0, 4);
    for (int i = 0; i < 256; ++i)
        appendLittleEndian(out, paletteColour(i) & 0xffffff, 4);
    out.append(data);
    if (expected) {
        for (const quint32 c : p.pixels)
            expected->push_back(paletteColour(paletteIndex(c)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Photoshop, the merged picture run-length coded: the header, empty colour
// mode, resource and layer sections, then compression 1 (PackBits), the
// coded length of every row of every channel, and the rows, red first.
// FreeImage's writer of run-length Photoshop files loses an allocation of
// its own on every file, so it is written here.

inline QByteArray psdRleFile(const Picture &p, std::vector<quint32> *expected)
{
    constexpr int Channels = 3;
    QByteArray out("8BPS");
    appendBigEndian(out, 1, 2);
    out.append(QByteArray(6, '\0'));
    appendBigEndian(out, Channels, 2);
    appendBigEndian(out, quint32(p.height), 4);
    appendBigEndian(out, quint32(p.width), 4);
    appendBigEndian(out, 8, 2); // bits a sample
    appendBigEndian(out, 3, 2); // RGB
    for (int section = 0; section < 3; ++section)
        appendBigEndian(out, 0, 4);
    appendBigEndian(out, 1, 2);
    const qsizetype lengths = out.size();
    out.append(QByteArray(qsizetype(Channels) * p.height * 2, '\0'));
    std::vector<uchar> line(static_cast<size_t>(p.width));
    for (int channel = 0; channel < Channels; ++channel) {
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x)
                line[size_t(x)] = uchar(p.at(x, y) >> (16 - 8 * channel));
            const qsizetype start = out.size();
            appendPackBits(out, line.data(), p.width);
            const quint32 length = quint32(out.size() - start);
            const qsizetype at = lengths + 2 * (qsizetype(channel) * p.height + y);
            out[at] = char(length >> 8);
            out[at + 1] = char(length);
        }
    }
    if (expected)
        expected->insert(expected->end(), p.pixels.begin(), p.pixels.end());
    return out;
}

// ---------------------------------------------------------------------------
// Through FreeImage's writers. Its bitmaps keep the bottom row first.

inline FIBITMAP *trueColourBitmap(const Picture &p)
{
    FIBITMAP *b = FreeImage_Allocate(p.width, p.height, 24);
    if (!b)
        return nullptr;
    for (int y = 0; y < p.height; ++y) {
        BYTE *row = FreeImage_GetScanLine(b, p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const quint32 c = p.at(x, y);
            row[3 * x + FI_RGBA_RED] = BYTE(redOf(c));
            row[3 * x + FI_RGBA_GREEN] = BYTE(greenOf(c));
            row[3 * x + FI_RGBA_BLUE] = BYTE(blueOf(c));
        }
    }
    return b;
}

inline FIBITMAP *paletteBitmap(const Picture &p, std::vector<quint32> *expected)
{
    FIBITMAP *b = FreeImage_Allocate(p.width, p.height, 8);
    if (!b)
        return nullptr;
    RGBQUAD *palette = FreeImage_GetPalette(b);
    for (int i = 0; i < 256; ++i) {
        const quint32 c = paletteColour(i);
        palette[i].rgbRed = BYTE(redOf(c));
        palette[i].rgbGreen = BYTE(greenOf(c));
        palette[i].rgbBlue = BYTE(blueOf(c));
        palette[i].rgbReserved = 0;
    }
    for (int y = 0; y < p.height; ++y) {
        BYTE *row = FreeImage_GetScanLine(b, p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const int index = paletteIndex(p.at(x, y));
            row[x] = BYTE(index);
            if (expected)
                expected->push_back(paletteColour(index));
        }
    }
    return b;
}

// Radiance of up to 4, brighter than a screen shows, so that the tone
// mapping has work to do.
inline FIBITMAP *floatBitmap(const Picture &p)
{
    FIBITMAP *b = FreeImage_AllocateT(FIT_RGBF, p.width, p.height);
    if (!b)
        return nullptr;
    const auto radiance = [](quint32 level) {
        const float v = float(level) / 255.0f;
        return 4.0f * v * v;
    };
    for (int y = 0; y < p.height; ++y) {
        auto *row = reinterpret_cast<FIRGBF *>(FreeImage_GetScanLine(b, p.height - 1 - y));
        for (int x = 0; x < p.width; ++x) {
            const quint32 c = p.at(x, y);
            row[x].red = radiance(redOf(c));
            row[x].green = radiance(greenOf(c));
            row[x].blue = radiance(blueOf(c));
        }
    }
    return b;
}

inline bool savedBy(FREE_IMAGE_FORMAT format, FIBITMAP *bitmap, const QString &path, int flags)
{
    if (!bitmap)
        return false;
    const bool saved = FreeImage_Save(format, bitmap, QFile::encodeName(path).constData(), flags);
    FreeImage_Unload(bitmap);
    return saved;
}

// ---------------------------------------------------------------------------

// Writes a file of the kind, width x height pixels, at path; expected, when
// given, receives the pixels opening it must give where pixelsKnown(kind)
// (and is left empty otherwise). False when the file could not be written,
// and always for camera raw, which has no writer (cameraRawSample()).
inline bool writeMadeImage(Kind kind, const QString &path, int width, int height,
                           std::vector<quint32> *expected = nullptr)
{
    if (expected)
        expected->clear();
    if (width < 1 || height < 1 || kind == Kind::CameraRaw)
        return false;
    const Picture p = picture(width, height);
    std::vector<quint32> known;
    std::vector<quint32> *pixels = expected ? &known : nullptr;
    if (pixels)
        pixels->reserve(p.pixels.size());
    bool written = false;
    switch (kind) {
    case Kind::PgmPlain:
        written = writeBytes(path, plainNetpbm("P2", p, 1, false, pixels));
        break;
    case Kind::PgmRaw:
        written = writeBytes(path, rawNetpbm("P5", p, 1, false, pixels));
        break;
    case Kind::PpmPlain:
        written = writeBytes(path, plainNetpbm("P3", p, 3, false, pixels));
        break;
    case Kind::PpmRaw:
        written = writeBytes(path, rawNetpbm("P6", p, 3, false, pixels));
        break;
    case Kind::PbmPlain:
        written = writeBytes(path, plainNetpbm("P1", p, 1, true, pixels));
        break;
    case Kind::PbmRaw:
        written = writeBytes(path, rawNetpbm("P4", p, 1, true, pixels));
        break;
    case Kind::Xpm:
        written = writeBytes(path, xpmFile(p, pixels));
        break;
    case Kind::Xbm:
        written = writeBytes(path, xbmFile(p, pixels));
        break;
    case Kind::SgiRle:
        written = writeBytes(path, sgiFile(p, pixels));
        break;
    case Kind::IlbmRle:
        written = writeBytes(path, ilbmFile(p, pixels));
        break;
    case Kind::PcxRle:
        written = writeBytes(path, pcxFile(p, pixels));
        break;
    case Kind::BmpRle:
        written = writeBytes(path, bmpRle8File(p, pixels));
        break;
    case Kind::TgaRle:
        written = savedBy(FIF_TARGA, trueColourBitmap(p), path, TARGA_SAVE_RLE);
        if (pixels)
            known = p.pixels;
        break;
    case Kind::Gif:
        written = savedBy(FIF_GIF, paletteBitmap(p, pixels), path, GIF_DEFAULT);
        break;
    case Kind::PsdRle:
        written = writeBytes(path, psdRleFile(p, pixels));
        break;
    case Kind::Hdr:
        written = savedBy(FIF_HDR, floatBitmap(p), path, HDR_DEFAULT);
        break;
    case Kind::Exr:
        written = savedBy(FIF_EXR, floatBitmap(p), path, EXR_DEFAULT);
        break;
    case Kind::Jpeg2000:
        // A rate of 1:1 is FreeImage's lossless setting.
        written = savedBy(FIF_JP2, trueColourBitmap(p), path, 1);
        if (pixels)
            known = p.pixels;
        break;
    case Kind::WebpLossless:
        written = savedBy(FIF_WEBP, trueColourBitmap(p), path, WEBP_LOSSLESS);
        if (pixels)
            known = p.pixels;
        break;
    case Kind::CameraRaw:
        break;
    }
    if (written && expected && pixelsKnown(kind))
        expected->swap(known);
    return written;
}

// A 64-bit FNV-1a of a decoded bitmap's rows, scanline 0 first and without
// their padding, to compare decodes of the same file by their numbers.
inline quint64 pixelChecksum(FIBITMAP *bitmap)
{
    quint64 hash = 14695981039346656037ull;
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return hash;
    const unsigned rowBytes = FreeImage_GetLine(bitmap);
    for (unsigned y = 0; y < FreeImage_GetHeight(bitmap); ++y) {
        const BYTE *row = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned i = 0; i < rowBytes; ++i) {
            hash ^= row[i];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

} // namespace madeimages
