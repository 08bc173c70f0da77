#include "FreeImageQtIO.h"
#include "BitmapLayer.h"
#include "CostlyJpegs.h"
#include "FreeImageHandles.h"
#include "ImageImport.h"
#include "ImageImportHeaders.h"
#include "JpegDecode.h"
#include "Project.h"
#include "TestData.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPoint>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace tst_imageimport {

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

BitmapHandle loadBytes(const QByteArray &bytes, const QString &name, qint64 maxBytes = MaxImportBytes,
                       QString *error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return BitmapHandle(loadImageFromDevice(&buffer, name, maxBytes, error));
}

// The decoder's own work on the bytes, done in this process: where the
// decoder process would only end, a fault here fails the test and the
// sanitizers say where. An error, when given, says why nothing came of it.
bool decodesInProcess(const QByteArray &bytes, const QString &name, QString *error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const DecodedImage decoded = decodeImage(&buffer, name, MaxImportBytes);
    const BitmapHandle bitmap(decoded.bitmap);
    if (error)
        *error = decoded.error;
    return bitmap.get() != nullptr;
}

quint32 pixel(FIBITMAP *b, int x, int y)
{
    return reinterpret_cast<const quint32 *>(FreeImage_GetScanLine(b, y))[x];
}

void putLE32(QByteArray &d, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[offset + i] = char(v >> (8 * i));
}

quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// A PNG that is nothing but a header claiming the given size.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h})
        for (int i = 3; i >= 0; --i)
            ihdr.append(char(v >> (8 * i)));
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append("\x00\x00\x00\x0d", 4);
    png.append(ihdr);
    const quint32 crc = crc32(ihdr);
    for (int i = 3; i >= 0; --i)
        png.append(char(crc >> (8 * i)));
    return png;
}

enum DdsKind { Dxt1, Dxt5, Rgb24, Rgba32 };

// A DDS header of the kind SOIL writes, with room for level 0 of every face.
QByteArray ddsFile(DdsKind kind, quint32 w, quint32 h, bool cube = false, quint32 mipmaps = 0)
{
    QByteArray d(128, '\0');
    d.replace(0, 4, "DDS ");
    putLE32(d, 4, 124);
    putLE32(d, 8, 0x1 | 0x2 | 0x4 | 0x1000);
    putLE32(d, 12, h);
    putLE32(d, 16, w);
    putLE32(d, 28, mipmaps);
    putLE32(d, 76, 32);
    qint64 level0 = 0;
    const qint64 blocks = qint64((w + 3) / 4) * ((h + 3) / 4);
    switch (kind) {
    case Dxt1:
        putLE32(d, 80, 0x4);
        d.replace(84, 4, "DXT1");
        level0 = blocks * 8;
        break;
    case Dxt5:
        putLE32(d, 80, 0x4);
        d.replace(84, 4, "DXT5");
        level0 = blocks * 16;
        break;
    case Rgb24:
        putLE32(d, 80, 0x40);
        putLE32(d, 88, 24);
        level0 = qint64(w) * h * 3;
        break;
    case Rgba32:
        putLE32(d, 80, 0x41);
        putLE32(d, 88, 32);
        level0 = qint64(w) * h * 4;
        break;
    }
    putLE32(d, 108, 0x1000 | (mipmaps > 1 ? 0x400000 : 0));
    putLE32(d, 112, cube ? 0x200 : 0);
    if (level0 < (1 << 24))
        d.append(QByteArray(level0 * (cube ? 6 : 1), '\x7f'));
    return d;
}

// Bytes of a file being made, in the byte order of its format.
class Bytes
{
public:
    explicit Bytes(bool bigEndian = false) : m_bigEndian(bigEndian) {}
    Bytes &n(quint64 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_data.append(char(value >> (8 * (m_bigEndian ? bytes - 1 - i : i))));
        return *this;
    }
    Bytes &u8(quint32 v) { return n(v, 1); }
    Bytes &u16(quint32 v) { return n(v, 2); }
    Bytes &u32(quint32 v) { return n(v, 4); }
    Bytes &raw(const QByteArray &bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    Bytes &zeros(qsizetype count) { return raw(QByteArray(count, '\0')); }
    QByteArray data() const { return m_data; }

private:
    bool m_bigEndian;
    QByteArray m_data;
};

// An ICC profile header and an empty tag table: what the TIFF library and
// FreeImage read of it.
QByteArray iccProfile()
{
    Bytes b(true);
    b.u32(132).raw("none").u32(0x02100000).raw("mntrRGB XYZ ").zeros(12).raw("acsp").zeros(24);
    b.zeros(128 - b.data().size()).u32(0);
    return b.data();
}

// A little-endian TIFF of RGBA samples in one uncompressed strip; with a
// profile, also an EXIF directory, as cameras and editors write them.
QByteArray tiffFile(int width, int height, int bits, int extraSamples, const QList<quint32> &samples,
                    bool profileAndExif = false)
{
    const QByteArray icc = profileAndExif ? iccProfile() : QByteArray();
    const int tags = profileAndExif ? 13 : 11;
    const quint32 bitsOffset = 8 + 2 + 12 * tags + 4;
    const quint32 iccOffset = bitsOffset + 8;
    const quint32 exifOffset = iccOffset + quint32(icc.size());
    const quint32 dataOffset = exifOffset + (profileAndExif ? 18 : 0);
    Bytes b;
    b.raw("II").u16(42).u32(8).u16(tags);
    auto tag = [&b](quint32 id, quint32 type, quint32 count, quint32 value) {
        b.u16(id).u16(type).u32(count);
        type == 3 && count == 1 ? b.u16(value).u16(0) : b.u32(value);
    };
    tag(256, 3, 1, width);
    tag(257, 3, 1, height);
    tag(258, 3, 4, bitsOffset);
    tag(259, 3, 1, 1);
    tag(262, 3, 1, 2);
    tag(273, 4, 1, dataOffset);
    tag(277, 3, 1, 4);
    tag(278, 3, 1, height);
    tag(279, 4, 1, quint32(width) * quint32(height) * 4 * quint32(bits) / 8);
    tag(284, 3, 1, 1);
    tag(338, 3, 1, extraSamples);
    if (profileAndExif) {
        tag(34665, 4, 1, exifOffset);
        tag(34675, 7, quint32(icc.size()), iccOffset);
    }
    b.u32(0);
    for (int i = 0; i < 4; ++i)
        b.u16(bits);
    b.raw(icc);
    if (profileAndExif) // one entry: the EXIF version
        b.u16(1).u16(0x9000).u16(7).u32(4).raw("0230").u32(0);
    for (quint32 v : samples)
        b.n(v, bits / 8);
    return b.data();
}

// A little-endian TIFF of 3 x 1 pixels in one uncompressed strip, in the
// given layout: samples a pixel, bits a sample, planar configuration (2:
// each sample in a plane of its own) and photometric interpretation.
QByteArray tiffLayout(quint32 samples, quint32 bits, quint32 planar, quint32 photometric)
{
    const quint32 width = 3;
    const quint32 rowBytes = (width * (planar == 2 ? 1 : samples) * bits + 7) / 8;
    const quint32 bytes = rowBytes * (planar == 2 ? samples : 1);
    const int tags = 10;
    const quint32 dataOffset = 8 + 2 + 12 * tags + 4;
    Bytes b;
    b.raw("II").u16(42).u32(8).u16(tags);
    const auto tag = [&b](quint32 id, quint32 type, quint32 value) {
        b.u16(id).u16(type).u32(1);
        type == 3 ? b.u16(value).u16(0) : b.u32(value);
    };
    tag(256, 3, width);
    tag(257, 3, 1);
    tag(258, 3, bits);
    tag(259, 3, 1);
    tag(262, 3, photometric);
    tag(273, 4, dataOffset);
    tag(277, 3, samples);
    tag(278, 3, 1);
    tag(279, 4, bytes);
    tag(284, 3, planar);
    b.u32(0);
    for (quint32 i = 0; i < bytes; ++i)
        b.u8((i * 37 + 11) & 0xff);
    return b.data();
}

// A GIF of one frame whose one coded pixel is colour 0; the decoder leaves
// the rest of the frame at 0.
QByteArray gifFile(int screenWidth, int screenHeight, int width, int height)
{
    Bytes b;
    b.raw("GIF89a").u16(screenWidth).u16(screenHeight).u8(0x80).u8(0).u8(0);
    b.raw(QByteArray("\x00\x00\x00\xff\xff\xff", 6));
    b.u8(0x2c).u16(0).u16(0).u16(width).u16(height).u8(0);
    // Code size 2: clear, 0, end in 3-bit codes.
    b.u8(2).u8(2).u8(0x44).u8(0x01).u8(0).u8(0x3b);
    return b.data();
}

QByteArray sgiFile(int width, int height, int channels = 1, int dimensions = 3)
{
    Bytes b(true);
    b.u16(474).u8(0).u8(1).u16(dimensions).u16(width).u16(height).u16(channels).u32(0).u32(255);
    b.zeros(512 - b.data().size());
    b.raw(QByteArray(qsizetype(width) * height * channels, '\x80'));
    return b.data();
}

QByteArray wbmpFile(int width, int height)
{
    Bytes b(true);
    b.u8(0).u8(0);
    for (int v : {width, height}) {
        if (v >= 128 * 128)
            b.u8(0x80 | (v >> 14));
        if (v >= 128)
            b.u8(0x80 | ((v >> 7) & 0x7f));
        b.u8(v & 0x7f);
    }
    b.raw(QByteArray(qsizetype((width + 7) / 8) * height, '\x55'));
    return b.data();
}

// An XBM with its first values, all of them unless told.
QByteArray xbmFile(int width, int height, int values = -1)
{
    QByteArray text = QStringLiteral("#define t_width %1\n#define t_height %2\nstatic char t_bits[] = {\n")
                          .arg(width)
                          .arg(height)
                          .toLatin1();
    if (values < 0)
        values = (width + 7) / 8 * height;
    for (int i = 0; i < values; ++i)
        text += i + 1 < values ? "0x5a, " : "0x5a };\n";
    return text;
}

QByteArray koalaFile()
{
    return QByteArray("\x00\x60", 2) + QByteArray(10001, '\x11');
}

// A compressed PBM form: each row one literal run of its bytes, or the
// given run byte when it is not zero.
QByteArray iffPbmFile(int width, int height, quint32 runByte = 0, int planes = 8)
{
    const int line = (width * (planes > 8 ? 3 : 1) + 1) & ~1;
    Bytes body(true);
    for (int y = 0; y < height; ++y) {
        body.u8(runByte ? runByte : quint32(line - 1));
        body.raw(QByteArray(runByte ? 1 : line, '\x03'));
    }
    Bytes chunks(true);
    chunks.raw("BMHD").u32(20).u16(width).u16(height).zeros(4).u8(planes).u8(0).u8(1).zeros(9);
    QByteArray data = body.data();
    chunks.raw("BODY").u32(quint32(data.size())).raw(data);
    if (data.size() & 1)
        chunks.u8(0);
    Bytes b(true);
    b.raw("FORM").u32(quint32(chunks.data().size()) + 4).raw("PBM ").raw(chunks.data());
    return b.data();
}

QByteArray pngChunk(const char *name, const QByteArray &data)
{
    const QByteArray named = QByteArray(name) + data;
    Bytes b(true);
    b.u32(quint32(data.size())).raw(named).u32(crc32(named));
    return b.data();
}

// An MNG that holds the PNG of a width x height image, with the chunks
// given before it.
QByteArray mngFile(int width, int height, const QByteArray &before = QByteArray())
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    Bytes header(true);
    header.u32(width).u32(height).u32(1).zeros(16);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", header.data()) + before + png.mid(8)
           + pngChunk("MEND", QByteArray());
}

QByteArray j2kHeader(quint32 width, quint32 height, int components = 1)
{
    Bytes b(true);
    b.u16(0xff4f).u16(0xff51).u16(38 + 3 * components).u16(0);
    b.u32(width).u32(height).u32(0).u32(0).u32(width).u32(height).u32(0).u32(0).u16(components);
    for (int i = 0; i < components; ++i)
        b.u8(7).u8(1).u8(1);
    return b.data();
}

QByteArray jp2Header(quint32 width, quint32 height)
{
    const QByteArray codestream = j2kHeader(width, height);
    Bytes b(true);
    b.u32(12).raw("jP  ").u32(0x0d0a870a);
    b.u32(20).raw("ftypjp2 ").u32(0).raw("jp2 ");
    b.u32(8 + quint32(codestream.size())).raw("jp2c").raw(codestream);
    return b.data();
}

// An icon whose one entry is a 32-bit bitmap of the given size (height as
// the file stores it: the image and its mask).
QByteArray icoFile(qint32 width, qint32 storedHeight, int pixelBytes)
{
    Bytes b;
    b.u16(0).u16(1).u16(1).u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(40 + pixelBytes).u32(22);
    b.u32(40).u32(quint32(width)).u32(quint32(storedHeight)).u16(1).u16(32).u32(0).u32(pixelBytes).zeros(16);
    b.raw(QByteArray(pixelBytes, '\x40'));
    return b.data();
}

QByteArray pictFile()
{
    Bytes b(true);
    b.zeros(512).u16(0).u16(0).u16(0).u16(2).u16(2).u16(0x0011).u16(0x02ff).u16(0x0c00).zeros(24);
    b.u16(0x00ff);
    return b.data();
}

// The file as Qt's own readers decode it (EXIF orientation applied), as
// 32-bit ARGB; 16-bit samples keep their high byte, as import keeps it.
QImage decodedByQt(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    if (image.format() == QImage::Format_Grayscale16) {
        QImage out(image.size(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            const auto *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            auto *to = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                to[x] = 0xff000000u | (in[x] >> 8) * 0x010101u;
        }
        return out;
    }
    if (image.depth() == 64) {
        const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
        QImage out(image.size(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            const auto *in = reinterpret_cast<const QRgba64 *>(wide.constScanLine(y));
            auto *to = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                to[x] = quint32(in[x].alpha() >> 8) << 24 | quint32(in[x].red() >> 8) << 16
                        | quint32(in[x].green() >> 8) << 8 | quint32(in[x].blue() >> 8);
        }
        return out;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The file as FreeImage decodes it, top row first, as 32-bit ARGB: 8-bit
// kinds through FreeImage's own conversion, 16-bit samples by their high
// byte.
QImage decodedByFreeImage(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData());
    const BitmapHandle b(FreeImage_Load(format, name.constData(), format == FIF_PNG ? PNG_IGNOREGAMMA : 0));
    if (!b)
        return QImage();
    const int w = int(FreeImage_GetWidth(b));
    const int h = int(FreeImage_GetHeight(b));
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b);
    const BitmapHandle converted(type == FIT_BITMAP ? FreeImage_ConvertTo32Bits(b) : nullptr);
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *to = reinterpret_cast<quint32 *>(out.scanLine(y));
        const int stored = h - 1 - y;
        for (int x = 0; x < w; ++x) {
            if (type == FIT_BITMAP) {
                to[x] = reinterpret_cast<const quint32 *>(FreeImage_GetScanLine(converted, stored))[x];
            } else if (type == FIT_UINT16) {
                const WORD v = reinterpret_cast<const WORD *>(FreeImage_GetScanLine(b, stored))[x];
                to[x] = 0xff000000u | quint32(v >> 8) * 0x010101u;
            } else if (type == FIT_RGB16) {
                const FIRGB16 &p = reinterpret_cast<const FIRGB16 *>(FreeImage_GetScanLine(b, stored))[x];
                to[x] = 0xff000000u | quint32(p.red >> 8) << 16 | quint32(p.green >> 8) << 8 | quint32(p.blue >> 8);
            } else if (type == FIT_RGBA16) {
                const FIRGBA16 &p = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(b, stored))[x];
                to[x] = quint32(p.alpha >> 8) << 24 | quint32(p.red >> 8) << 16 | quint32(p.green >> 8) << 8
                        | quint32(p.blue >> 8);
            } else {
                return QImage();
            }
        }
    }
    return out;
}

// The bitmaps, metadata aside, hold the same image.
bool samePixels(FIBITMAP *a, FIBITMAP *b)
{
    if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b)
        || FreeImage_GetBPP(a) != FreeImage_GetBPP(b) || FreeImage_GetLine(a) != FreeImage_GetLine(b))
        return false;
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y) {
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)))
            return false;
    }
    return true;
}

// The layer of a project opened from a bitmap holds the bitmap's rows.
bool layerHolds(Project *project, FIBITMAP *b)
{
    if (!project->isValid() || project->layers.size() != 1)
        return false;
    auto *layer = qobject_cast<BitmapLayer *>(project->layers.first());
    if (!layer)
        return false;
    ImageSurfaceBase *surface = layer->surface();
    const int w = int(FreeImage_GetWidth(b));
    const int h = int(FreeImage_GetHeight(b));
    if (surface->size() != QSize(w, h))
        return false;
    for (int y = 0; y < h; ++y) {
        if (std::memcmp(surface->pixelPtr(0, y), FreeImage_GetScanLine(b, y), size_t(w) * 4))
            return false;
    }
    return true;
}

// A JPEG with an EXIF block that holds nothing but the orientation, saved
// with FreeImage's JPEG flags.
QByteArray jpegWithOrientation(FIBITMAP *image, int orientation, int flags = 90)
{
    const QByteArray jpeg = savedToMemory(FIF_JPEG, image, flags);
    const unsigned char exif[] = {0xff, 0xe1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                  0x12, 0x01, 3, 0, 1, 0, 0, 0, BYTE(orientation), 0, 0, 0, 0, 0, 0, 0};
    QByteArray withExif = jpeg;
    withExif.insert(2, reinterpret_cast<const char *>(exif), int(sizeof exif));
    return withExif;
}

// The JPEG as decodeImageFromDevice leaves it for a project to finish.
BitmapHandle decodedBytes(const QByteArray &jpeg, ImportLayout *layout)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    return BitmapHandle(decodeImageFromDevice(&buffer, QStringLiteral("x.jpg"), layout));
}

// How import turned and laid out pixels before it wrote them in one pass:
// FreeImage's own conversion, rotations and flips.
BitmapHandle loadedTheLongWay(const QByteArray &bytes)
{
    FIMEMORY *memory = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData())),
                                            DWORD(bytes.size()));
    FIBITMAP *b = FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(memory, 0), memory, 0);
    FreeImage_CloseMemory(memory);
    if (!b)
        return BitmapHandle();
    int orientation = 1;
    FITAG *tag = nullptr;
    if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, b, "Orientation", &tag) && tag)
        orientation = *static_cast<const WORD *>(FreeImage_GetTagValue(tag));
    b = convertTo32BitBitmap(b);
    const auto turn = [&b](double angle) {
        FIBITMAP *r = FreeImage_Rotate(b, angle, nullptr);
        FreeImage_Unload(b);
        b = r;
    };
    if (orientation == 2 || orientation == 3 || orientation == 5 || orientation == 7)
        FreeImage_FlipHorizontal(b);
    if (orientation == 3 || orientation == 4)
        FreeImage_FlipVertical(b);
    if (orientation == 5 || orientation == 8)
        turn(90);
    if (orientation == 6 || orientation == 7)
        turn(270);
    FreeImage_FlipVertical(b);
    return BitmapHandle(b);
}

// Where the pixels a test image should open with come from.
enum Reference {
    ByQt,
    ByFreeImage,
    ByFreeImageTurned, // with the EXIF orientation FreeImage's own way
    ByFreeImageUnpremultiplied,
};

QImage decodedBy(Reference reference, const QString &path)
{
    if (reference == ByQt)
        return decodedByQt(path);
    if (reference == ByFreeImageTurned) {
        const BitmapHandle b = loadedTheLongWay(readAll(path));
        if (!b)
            return QImage();
        QImage out(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b)), QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y)
            std::memcpy(out.scanLine(y), FreeImage_GetScanLine(b, y), size_t(out.width()) * 4);
        return out;
    }
    QImage out = decodedByFreeImage(path);
    if (reference == ByFreeImageUnpremultiplied) {
        for (int y = 0; y < out.height(); ++y) {
            auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                const quint32 a = row[x] >> 24;
                quint32 p = a << 24;
                for (int shift = 0; a && shift < 24; shift += 8)
                    p |= qMin(255u, (((row[x] >> shift) & 0xff) * 255 + a / 2) / a) << shift;
                row[x] = p;
            }
        }
    }
    return out;
}

// A plain JPEG of 8 x 4 pixels as FreeImage writes it: SOI, then JFIF.
QByteArray plainJpeg()
{
    const BitmapHandle image(FreeImage_Allocate(8, 4, 24));
    return savedToMemory(FIF_JPEG, image, 90);
}

// The plain JPEG declaring 60000 x 60000 pixels in its frame.
QByteArray hugeFrameJpeg()
{
    QByteArray jpeg = plainJpeg();
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame >= 0)
        jpeg.replace(frame + 5, 4, QByteArray("\xea\x60\xea\x60", 4));
    return jpeg;
}

QByteArray segment(quint32 marker, const QByteArray &data)
{
    Bytes b(true);
    return b.u16(marker).u16(quint32(data.size()) + 2).raw(data).data();
}

// A 16 x 16 JPEG as FreeImage writes it with the given flags, its colours
// changing from pixel to pixel.
QByteArray smallJpeg(int flags)
{
    const BitmapHandle image(FreeImage_Allocate(16, 16, 24));
    for (int y = 0; y < 16; ++y) {
        BYTE *row = FreeImage_GetScanLine(image, y);
        for (unsigned i = 0; i < FreeImage_GetLine(image); ++i)
            row[i] = BYTE(i * 11 + unsigned(y) * 29 + (i * unsigned(y)) % 7);
    }
    return savedToMemory(FIF_JPEG, image, 90 | flags);
}

// The JPEG with its frame declaring another size, the frame found by its
// place among the segments; empty when there is none.
QByteArray withFrameSize(QByteArray jpeg, quint32 width, quint32 height)
{
    qsizetype at = 2;
    while (at + 9 <= jpeg.size() && quint8(jpeg[at]) == 0xff) {
        const quint32 marker = quint8(jpeg[at + 1]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return jpeg.replace(at + 5, 4, Bytes(true).u16(height).u16(width).data());
        at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
    }
    return QByteArray();
}

// A JPEG up to where its first scan's coded data starts: a frame of the
// given marker and size, of components (identifier, sampling across and
// down), and a scan of the given components' coefficients from the first
// one given; with the scan before the frame when told.
using JpegComponents = QList<std::array<quint32, 3>>;
QByteArray jpegUpToFirstScan(quint32 frameMarker, quint32 width, quint32 height, const JpegComponents &components,
                             const QList<quint32> &scan, quint32 firstCoefficient = 0, bool scanFirst = false)
{
    Bytes frame(true);
    frame.u8(8).u16(height).u16(width).u8(quint32(components.size()));
    for (const auto &[id, across, down] : components)
        frame.u8(id).u8(across << 4 | down).u8(0);
    Bytes sos(true);
    sos.u8(quint32(scan.size()));
    for (quint32 id : scan)
        sos.u8(id).u8(0);
    sos.u8(firstCoefficient).u8(firstCoefficient ? 63 : 0).u8(0);
    const QByteArray frameSegment = segment(frameMarker, frame.data());
    const QByteArray scanSegment = segment(0xffda, sos.data());
    return QByteArray("\xff\xd8", 2) + (scanFirst ? scanSegment + frameSegment : frameSegment + scanSegment);
}

// An APP1 EXIF segment around a big-endian TIFF block whose first directory,
// at 8, starts with the orientation 6 and goes on with the given entries
// (tag, type, count, value). What follows the directory starts at
// exifAfter(entries).
using ExifEntries = QList<std::array<quint32, 4>>;
quint32 exifAfter(const ExifEntries &entries)
{
    return 8 + 2 + 12 * quint32(entries.size() + 1) + 4;
}
QByteArray exifSegment(const ExifEntries &entries, quint32 next = 0, const QByteArray &after = QByteArray(),
                       quint32 declaredEntries = 0)
{
    Bytes b(true);
    b.raw("MM").u16(42).u32(8).u16(declaredEntries ? declaredEntries : quint32(entries.size() + 1));
    b.u16(0x112).u16(3).u32(1).u16(6).u16(0);
    for (const auto &[tag, type, count, value] : entries)
        b.u16(tag).u16(type).u32(count).u32(value);
    b.u32(next).raw(after);
    return segment(0xffe1, QByteArray("Exif\0\0", 6) + b.data());
}

// A thumbnail directory pointing to a JPEG right after it.
QByteArray exifWithThumbnail(const QByteArray &thumbnail)
{
    const quint32 at = exifAfter({});
    Bytes thumbnailDirectory(true);
    thumbnailDirectory.u16(2).u16(0x201).u16(4).u32(1).u32(at + 30).u16(0x202).u16(4).u32(1);
    thumbnailDirectory.u32(quint32(thumbnail.size())).u32(0).raw(thumbnail);
    return exifSegment({}, at, thumbnailDirectory.data());
}

// A Photoshop file of 8 x 4 RGB pixels, raw, with the given image resources.
QByteArray psd(const QByteArray &resources)
{
    Bytes b(true);
    b.raw("8BPS").u16(1).zeros(6).u16(3).u32(4).u32(8).u16(8).u16(3);
    b.u32(0).u32(quint32(resources.size())).raw(resources).u32(0);
    return b.u16(0).zeros(3 * 8 * 4).data();
}

// An image resource with an empty name, padded to an even size.
QByteArray psdResource(quint32 id, const QByteArray &data, quint32 declared = 0)
{
    Bytes b(true);
    b.raw("8BIM").u16(id).u16(0).u32(declared ? declared : quint32(data.size())).raw(data);
    if (data.size() % 2)
        b.u8(0);
    return b.data();
}

// The TIFF block of exifSegment, without the segment and its signature.
QByteArray exifBlock(quint32 declaredEntries = 0)
{
    return exifSegment({}, 0, QByteArray(), declaredEntries).mid(4 + 6);
}

// An 8 x 4 WebP as FreeImage writes it, carrying the given raw EXIF block
// as its EXIF chunk when there is one.
QByteArray webpWithExif(const QByteArray &exif)
{
    const BitmapHandle image(FreeImage_Allocate(8, 4, 24));
    if (!exif.isNull())
        attachRawExif(image, exif);
    return savedToMemory(FIF_WEBP, image, 0);
}

// The 16 x 16 JPEG-XR ramp with its container's directory moved to the end
// and given one more entry, of the given tag, for the directory made by
// `directory` from its offset in the file, which follows.
QByteArray jxrWithDirectory(quint32 tag, const std::function<QByteArray(quint32)> &directory)
{
    QByteArray jxr = readAll(QStringLiteral(":/imageimport-bases/ramp-jxrlib.jxr"));
    if (jxr.size() < 8)
        return jxr;
    jxr.append(QByteArray(jxr.size() & 1, '\0'));
    const quint32 old = qFromLittleEndian<quint32>(jxr.constData() + 4);
    const quint32 entries = qFromLittleEndian<quint16>(jxr.constData() + old);
    const quint32 moved = quint32(jxr.size());
    const quint32 at = moved + 2 + 12 * (entries + 1) + 4;
    Bytes pfd;
    pfd.u16(entries + 1).raw(jxr.mid(old + 2, 12 * entries)).u16(tag).u16(4).u32(1).u32(at).u32(0);
    putLE32(jxr, 4, moved);
    return jxr + pfd.data() + directory(at);
}


// A raw Photoshop file of the given colour mode, every channel's plane
// stored, each byte of them different from its neighbours. Its pixels start
// at byte 40.
QByteArray psdPlanes(quint32 mode, quint32 channels, quint32 depth, quint32 width, quint32 height)
{
    Bytes b(true);
    b.raw("8BPS").u16(1).zeros(6).u16(channels).u32(height).u32(width).u16(depth).u16(mode);
    b.u32(0).u32(0).u32(0).u16(0);
    const quint32 line = depth == 1 ? (width + 7) / 8 : width * depth / 8;
    for (quint32 i = 0; i < channels * height * line; ++i)
        b.u8((i * 7 + 3) & 0xff);
    return b.data();
}

// A grey TIFF of 8-bit samples, uncompressed, in strips of the given rows
// or in square tiles of the given side, its pixels after its directory.
QByteArray tiffGrey(int width, int height, int rowsPerStrip, int tileSide)
{
    const int chunks = tileSide ? ((width + tileSide - 1) / tileSide) * ((height + tileSide - 1) / tileSide)
                                : (height + rowsPerStrip - 1) / rowsPerStrip;
    QList<quint32> sizes;
    for (int i = 0; i < chunks; ++i)
        sizes.append(quint32(tileSide ? tileSide * tileSide : width * qMin(rowsPerStrip, height - i * rowsPerStrip)));
    const int tags = tileSide ? 11 : 10;
    const quint32 offsetsAt = 8 + 2 + 12 * tags + 4;
    const quint32 sizesAt = offsetsAt + 4 * quint32(chunks);
    quint32 at = sizesAt + 4 * quint32(chunks);
    Bytes b;
    b.raw("II").u16(42).u32(8).u16(tags);
    const auto tag = [&b](quint32 id, quint32 type, quint32 value, quint32 count = 1) {
        b.u16(id).u16(type).u32(count).u32(value);
    };
    tag(256, 4, quint32(width));
    tag(257, 4, quint32(height));
    tag(258, 3, 8);
    tag(259, 3, 1);
    tag(262, 3, 1);
    if (tileSide) {
        // Without the samples and their configuration FreeImage reads a
        // tiled picture by scanlines, and fails.
        tag(277, 3, 1);
        tag(284, 3, 1);
        tag(322, 4, quint32(tileSide));
        tag(323, 4, quint32(tileSide));
        tag(324, 4, offsetsAt, quint32(chunks));
        tag(325, 4, sizesAt, quint32(chunks));
    } else {
        tag(273, 4, offsetsAt, quint32(chunks));
        tag(277, 3, 1);
        tag(278, 4, quint32(rowsPerStrip));
        tag(279, 4, sizesAt, quint32(chunks));
        tag(284, 3, 1);
    }
    b.u32(0);
    for (quint32 size : std::as_const(sizes)) {
        b.u32(at);
        at += size;
    }
    for (quint32 size : std::as_const(sizes))
        b.u32(size);
    for (int i = 0; i < chunks; ++i)
        for (quint32 k = 0; k < sizes[i]; ++k)
            b.u8((k * 7 + quint32(i) * 31) & 0xff);
    return b.data();
}

// The directory of an uncompressed tiled TIFF and nothing else: no tile
// offsets, no pixels; a tile side of 0 is left out.
QByteArray tiffTiledHeader(quint32 width, quint32 height, quint32 samples, quint32 bits, quint32 tileWidth,
                           quint32 tileLength)
{
    QList<std::array<quint32, 2>> tags = {
        {256, width}, {257, height}, {258, bits}, {259, 1}, {262, samples < 3 ? 1u : 2u}, {277, samples}, {284, 1}};
    if (tileWidth)
        tags.append({322, tileWidth});
    if (tileLength)
        tags.append({323, tileLength});
    Bytes b;
    b.raw("II").u16(42).u32(8).u16(quint32(tags.size()));
    // Sides as longs, the rest as shorts, which the value's first two bytes
    // hold in this byte order.
    for (const auto &[tag, value] : std::as_const(tags))
        b.u16(tag).u16(tag == 256 || tag == 257 || tag >= 322 ? 4 : 3).u32(1).u32(value);
    return b.u32(0).data();
}

// A chunky RGB TIFF (a fourth sample being straight alpha) of 8- or 16-bit
// samples in one deflated square tile of the given side, which covers the
// picture. The picture's samples run through every byte value, 16-bit ones
// with both bytes alike, so that any conversion to 8 bits keeps them; the
// tile past its edge holds zeros, which deflate to next to nothing.
QByteArray tiffOneDeflatedTile(quint32 width, quint32 height, quint32 samples, quint32 bits, quint32 side)
{
    const quint32 sampleBytes = bits / 8;
    QByteArray tile(qsizetype(side) * side * samples * sampleBytes, '\0');
    for (quint32 y = 0; y < height; ++y) {
        for (quint32 x = 0; x < width; ++x) {
            const qsizetype at = (qsizetype(y) * side + x) * samples * sampleBytes;
            for (quint32 s = 0; s < samples; ++s)
                for (quint32 k = 0; k < sampleBytes; ++k)
                    tile[at + s * sampleBytes + k] = char(x * 7 + y * 13 + s * 29);
        }
    }
    // qCompress leads with the length; the zlib stream after it is what a
    // deflated TIFF holds.
    const QByteArray deflated = qCompress(tile).mid(4);
    const quint32 tags = samples == 4 ? 12 : 11;
    const quint32 bitsAt = 8 + 2 + 12 * tags + 4;
    Bytes b;
    b.raw("II").u16(42).u32(8).u16(tags);
    const auto tag = [&b](quint32 id, quint32 type, quint32 n, quint32 value) { b.u16(id).u16(type).u32(n).u32(value); };
    tag(256, 4, 1, width);
    tag(257, 4, 1, height);
    tag(258, 3, samples, bitsAt);
    tag(259, 3, 1, 8);
    tag(262, 3, 1, 2);
    tag(277, 3, 1, samples);
    tag(284, 3, 1, 1);
    tag(322, 4, 1, side);
    tag(323, 4, 1, side);
    tag(324, 4, 1, bitsAt + 2 * samples);
    tag(325, 4, 1, quint32(deflated.size()));
    if (samples == 4)
        tag(338, 3, 1, 2);
    b.u32(0);
    for (quint32 s = 0; s < samples; ++s)
        b.u16(bits);
    return b.raw(deflated).data();
}

// The row of the cut-short table whose file opens with pixels no reader
// defines.
constexpr const char *PixelsUndefined = "PCX, runs of 63";

// A PCX of three 8-bit planes after its 128-byte header, as the given lines.
QByteArray pcxFile(int width, int height, int lineBytes, bool runLength, const QByteArray &lines)
{
    Bytes b;
    b.u8(10).u8(5).u8(runLength ? 1 : 0).u8(8).u16(0).u16(0).u16(quint32(width - 1)).u16(quint32(height - 1));
    b.zeros(65 - b.data().size()).u8(3).u16(quint32(lineBytes)).u16(1);
    return b.zeros(128 - b.data().size()).raw(lines).data();
}

// A float map after the given header, its samples a ramp from 0.
QByteArray pfmFile(const QByteArray &header, int samples)
{
    Bytes b;
    b.raw(header);
    for (int i = 0; i < samples; ++i) {
        const float value = float(i) / float(samples);
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        b.u32(bits);
    }
    return b.data();
}

// A Radiance picture whose scanlines are flat, or run-length coded in runs
// of at most 127 pixels: the fewest bytes either form can take.
QByteArray hdrFile(int width, int height, bool runs)
{
    Bytes b(true);
    b.raw(QStringLiteral("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %1 +X %2\n").arg(height).arg(width).toLatin1());
    for (int y = 0; y < height; ++y) {
        if (!runs) {
            for (int x = 0; x < width; ++x)
                b.u8(quint32(x * 9) & 0x7f).u8(quint32(y * 5) & 0x7f).u8(40).u8(128);
            continue;
        }
        b.u8(2).u8(2).u16(quint32(width));
        for (int component = 0; component < 4; ++component) {
            for (int left = width; left > 0; left -= 127)
                b.u8(128 + quint32(qMin(left, 127))).u8(component == 3 ? 128 : quint32(20 * component + y));
        }
    }
    return b.data();
}

} // namespace

class TestImageImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        // The references some tests decode with FreeImage here.
        silenceCodecMessages();
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void opensTestFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("opens");
        QFile manifest(testDataPath(QStringLiteral("MANIFEST.tsv")));
        if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // A table without rows is a fatal error to Qt Test; the manifest's
            // own name makes the one row that fails.
            QTest::newRow("MANIFEST.tsv missing") << QStringLiteral("MANIFEST.tsv") << QSize() << false;
            return;
        }
        manifest.readLine();
        while (!manifest.atEnd()) {
            const QStringList cols = QString::fromUtf8(manifest.readLine()).split(QLatin1Char('\t'));
            if (cols.size() < 7)
                continue;
            QStringList wh = cols.at(5).section(QLatin1Char(' '), 0, 0).split(QLatin1Char('x'));
            const bool opens = !cols.at(6).contains(QLatin1String("FAIL"));
            // The photos of the orientation set all stand as the first one.
            if (cols.at(0).startsWith(QLatin1String("orientation/")))
                wh = QStringList{QStringLiteral("1800"), QStringLiteral("1200")};
            QTest::newRow(qPrintable(cols.at(0)))
                << cols.at(0) << QSize(wh.value(0).toInt(), wh.value(1).toInt()) << opens;
        }
    }
    // Every kind of file the program meets opens at its size, as 32-bit BGRA
    // (camera raw as FreeImage's 16-bit RGB development).
    void opensTestFiles()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(bool, opens);
        const QString file = testDataPath(path);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        const BitmapHandle b(loadImageFile(file));
        QCOMPARE(b != nullptr, opens);
        if (!b)
            return;
        QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), size);
        if (path.startsWith(QLatin1String("raw/"))) {
            QCOMPARE(FreeImage_GetImageType(b), FIT_RGB16);
        } else {
            QCOMPARE(FreeImage_GetImageType(b), FIT_BITMAP);
            QCOMPARE(FreeImage_GetBPP(b), 32u);
        }
    }

    // The decoded high byte of 16-bit grey, not a scaled or clipped value.
    void sixteenBitGreyKeepsTheHighByte()
    {
        const QString path = testDataPath(QStringLiteral("png/basn0g16.png"));
        const BitmapHandle raw(FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), PNG_IGNOREGAMMA));
        QVERIFY(raw);
        QCOMPARE(FreeImage_GetImageType(raw), FIT_UINT16);
        const int h = int(FreeImage_GetHeight(raw));
        // Bottom-up in FreeImage; top-down in what import hands out.
        const quint16 sample = reinterpret_cast<const quint16 *>(FreeImage_GetScanLine(raw, h - 1))[5];
        const BitmapHandle b(loadImageFile(path));
        QVERIFY(b);
        const quint32 p = pixel(b, 5, 0);
        QCOMPARE(p & 0xff, quint32(sample >> 8));
        QCOMPARE(p >> 24, 0xffu);
    }

    void convertsEveryImageType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("bpp");
        QTest::newRow("uint16") << int(FIT_UINT16) << 16;
        QTest::newRow("int16") << int(FIT_INT16) << 16;
        QTest::newRow("uint32") << int(FIT_UINT32) << 32;
        QTest::newRow("int32") << int(FIT_INT32) << 32;
        QTest::newRow("float") << int(FIT_FLOAT) << 32;
        QTest::newRow("double") << int(FIT_DOUBLE) << 64;
        QTest::newRow("rgb16") << int(FIT_RGB16) << 48;
        QTest::newRow("rgba16") << int(FIT_RGBA16) << 64;
        QTest::newRow("rgbf") << int(FIT_RGBF) << 96;
        QTest::newRow("rgbaf") << int(FIT_RGBAF) << 128;
        QTest::newRow("8-bit palette") << int(FIT_BITMAP) << 8;
        QTest::newRow("1-bit") << int(FIT_BITMAP) << 1;
    }
    // Each type becomes 32-bit BGRA with its resolution and metadata kept.
    void convertsEveryImageType()
    {
        QFETCH(int, type);
        QFETCH(int, bpp);
        // convertTo32BitBitmap takes the bitmap it is given.
        FIBITMAP *b = FreeImage_AllocateT(FREE_IMAGE_TYPE(type), 6, 4, bpp);
        QVERIFY(b);
        for (unsigned y = 0; y < 4; ++y) {
            BYTE *row = FreeImage_GetScanLine(b, y);
            for (unsigned i = 0; i < FreeImage_GetLine(b); ++i)
                row[i] = BYTE(i * 7 + y * 13);
        }
        if (type == FIT_RGBF) {
            auto *f = reinterpret_cast<float *>(FreeImage_GetScanLine(b, 0));
            for (int i = 0; i < 18; ++i)
                f[i] = float(i) / 7.0f;
        }
        FreeImage_SetDotsPerMeterX(b, 3780);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, b, "Comment", "kept");
        const BitmapHandle c(convertTo32BitBitmap(b));
        QVERIFY(c);
        QCOMPARE(FreeImage_GetImageType(c), FIT_BITMAP);
        QCOMPARE(FreeImage_GetBPP(c), 32u);
        QCOMPARE(FreeImage_GetWidth(c), 6u);
        QCOMPARE(FreeImage_GetDotsPerMeterX(c), 3780u);
        FITAG *tag = nullptr;
        QVERIFY(FreeImage_GetMetadata(FIMD_COMMENTS, c, "Comment", &tag));
    }

    // What import hands out for every test image is what a second decoder
    // reads from the file, so that no patch level of a format library can
    // turn this red: Qt's own readers where Qt reads the format as import
    // does, else FreeImage's decode with its samples taken as import takes
    // them. PNG samples arrive as stored, with no gamma applied, palette and
    // truecolour alike. "Open" puts the same pixels into the project's layer.
    void keepsTheDecodedPixels_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("reference");
        const QList<QPair<const char *, Reference>> files = {
            {"bmp/g08rle.bmp", ByQt},
            {"bmp/g24.bmp", ByQt},
            // FreeImage reads the fourth byte of bit fields without an
            // alpha mask as alpha, and import keeps what it read.
            {"bmp/g32bf.bmp", ByFreeImage},
            {"gif/gif_oiio_logo_with_alpha.gif", ByFreeImage},
            {"ico/oiio.ico", ByFreeImage},
            {"jpeg2000/16bit.cropped.j2k", ByFreeImage},
            {"jpeg2000/test-card-lossless.jp2", ByFreeImage},
            {"orientation/Landscape_1.jpg", ByFreeImageTurned},
            {"orientation/Landscape_2.jpg", ByFreeImageTurned},
            {"orientation/Landscape_3.jpg", ByFreeImageTurned},
            {"orientation/Landscape_4.jpg", ByFreeImageTurned},
            {"orientation/Landscape_5.jpg", ByFreeImageTurned},
            {"orientation/Landscape_6.jpg", ByFreeImageTurned},
            {"orientation/Landscape_7.jpg", ByFreeImageTurned},
            {"orientation/Landscape_8.jpg", ByFreeImageTurned},
            {"png/basi0g08.png", ByQt},
            {"png/basi2c08.png", ByQt},
            {"png/basi3p08.png", ByQt},
            {"png/basi6a08.png", ByQt},
            {"png/basn0g01.png", ByQt},
            {"png/basn0g04.png", ByQt},
            {"png/basn0g08.png", ByQt},
            {"png/basn0g16.png", ByQt},
            {"png/basn2c08.png", ByQt},
            {"png/basn2c16.png", ByQt},
            {"png/basn3p01.png", ByQt},
            {"png/basn3p08.png", ByQt},
            {"png/basn4a08.png", ByQt},
            {"png/basn4a16.png", ByQt},
            {"png/basn6a08.png", ByQt},
            {"png/basn6a16.png", ByQt},
            {"png/tbrn2c08.png", ByQt},
            {"png/tp1n3p08.png", ByQt},
            {"pnm/hopper.ppm", ByQt},
            {"pnm/hopper_16bit.pgm", ByFreeImage},
            {"raw/LG-H815_sample_1mp.dng", ByFreeImage},
            {"tiff/flower-minisblack-16.tif", ByFreeImage},
            {"tiff/flower-rgb-contig-16.tif", ByFreeImage},
            {"tiff/jello.tif", ByFreeImage},
            {"tiff/ladoga.tif", ByFreeImage},
            {"tiff/quad-lzw.tif", ByFreeImage},
            // Colours stored multiplied by alpha arrive straight.
            {"tiff/strike.tif", ByFreeImageUnpremultiplied},
            {"tiff/tiff_16bit_RGB.tiff", ByFreeImage},
        };
        for (const auto &[path, reference] : files)
            QTest::newRow(path) << QString::fromLatin1(path) << int(reference);
    }
    void keepsTheDecodedPixels()
    {
        QFETCH(QString, path);
        QFETCH(int, reference);
        const QString file = testDataPath(path);
        const BitmapHandle b(loadImageFile(file));
        QVERIFY(b);
        if (FreeImage_GetImageType(b) == FIT_RGB16) {
            // A camera raw file keeps FreeImage's development, top row first.
            const BitmapHandle raw(FreeImage_Load(FIF_RAW, QFile::encodeName(file).constData(), 0));
            QVERIFY(raw);
            const int h = int(FreeImage_GetHeight(raw));
            QCOMPARE(FreeImage_GetHeight(b), FreeImage_GetHeight(raw));
            QCOMPARE(FreeImage_GetLine(b), FreeImage_GetLine(raw));
            for (int y = 0; y < h; ++y)
                QVERIFY(!std::memcmp(FreeImage_GetScanLine(b, y), FreeImage_GetScanLine(raw, h - 1 - y),
                                     FreeImage_GetLine(b)));
            return;
        }
        const QImage expected = decodedBy(Reference(reference), file);
        QVERIFY(!expected.isNull());
        QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), expected.size());
        for (int y = 0; y < expected.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(expected.constScanLine(y));
            for (int x = 0; x < expected.width(); ++x) {
                if (pixel(b, x, y) != row[x])
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): 0x%3, expected 0x%4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(pixel(b, x, y), 8, 16, QLatin1Char('0'))
                                         .arg(row[x], 8, 16, QLatin1Char('0'))));
            }
        }
        std::unique_ptr<Project> project(Project::fromImageFile(file));
        QVERIFY(project);
        QVERIFY(layerHolds(project.get(), b));
    }

    // Palette PNGs with a gamma chunk, by the colours of their palettes: the
    // PNG library of one patch level corrected them and of the next not.
    void pngPaletteIsNotGammaCorrected_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("basn3p08") << QStringLiteral("png/basn3p08.png") << QPoint(0, 0) << 0xff010000u;
        QTest::newRow("basn3p01") << QStringLiteral("png/basn3p01.png") << QPoint(0, 0) << 0xffeeff22u;
    }
    void pngPaletteIsNotGammaCorrected()
    {
        QFETCH(QString, path);
        QFETCH(QPoint, at);
        QFETCH(quint32, colour);
        const BitmapHandle b(loadImageFile(testDataPath(path)));
        QVERIFY(b);
        QCOMPARE(pixel(b, at.x(), at.y()), colour);
    }

    // Each orientation of odd-sized colour and grey pictures comes out pixel
    // for pixel as FreeImage's own rotations and flips made it.
    void turnsAsFreeImageDid_data()
    {
        QTest::addColumn<int>("bpp");
        QTest::addColumn<int>("orientation");
        for (int bpp : {24, 8}) {
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%d-bit %d", bpp, orientation) << bpp << orientation;
        }
    }
    void turnsAsFreeImageDid()
    {
        QFETCH(int, bpp);
        QFETCH(int, orientation);
        const int w = 37, h = 21;
        FIBITMAP *image = FreeImage_Allocate(w, h, bpp);
        if (bpp == 8) {
            RGBQUAD *palette = FreeImage_GetPalette(image);
            for (int i = 0; i < 256; ++i)
                palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        }
        for (int y = 0; y < h; ++y) {
            BYTE *row = FreeImage_GetScanLine(image, y);
            for (unsigned i = 0; i < FreeImage_GetLine(image); ++i)
                row[i] = BYTE(i * 11 + y * 29 + (i * y) % 7);
        }
        const QByteArray jpeg = jpegWithOrientation(image, orientation);
        FreeImage_Unload(image);
        const BitmapHandle expected = loadedTheLongWay(jpeg);
        QVERIFY(expected);
        const BitmapHandle b = loadBytes(jpeg, QStringLiteral("x.jpg"));
        QVERIFY(b);
        QVERIFY(samePixels(b, expected));
        ImportLayout layout;
        BitmapHandle decoded = decodedBytes(jpeg, &layout);
        QVERIFY(decoded);
        Project project(decoded.release(), layout);
        QVERIFY(layerHolds(&project, expected));
    }

    // Colour JPEGs are decoded by libjpeg straight into the bitmap handed
    // back, upright and at 32 bits: every kind of them, whole and cut short,
    // comes out as FreeImage decodes it; a grey one is still FreeImage's.
    void decodesJpegsAsFreeImage_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("direct");
        QList<QPair<QString, QByteArray>> files;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const QString path = QStringLiteral("orientation/Landscape_%1.jpg").arg(orientation);
            files.append({path, readAll(testDataPath(path))});
        }
        const int w = 61, h = 45;
        FIBITMAP *colour = FreeImage_Allocate(w, h, 24);
        for (int y = 0; y < h; ++y) {
            BYTE *row = FreeImage_GetScanLine(colour, y);
            for (unsigned i = 0; i < FreeImage_GetLine(colour); ++i)
                row[i] = BYTE(i * 11 + y * 29 + (i * y) % 7);
        }
        FIBITMAP *grey = FreeImage_ConvertToGreyscale(colour);
        const QList<QPair<const char *, int>> kinds = {
            {"4:1:1", JPEG_SUBSAMPLING_411},       {"4:2:0", JPEG_SUBSAMPLING_420},
            {"4:2:2", JPEG_SUBSAMPLING_422},       {"4:4:4", JPEG_SUBSAMPLING_444},
            {"progressive", JPEG_PROGRESSIVE},     {"progressive 4:4:4", JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444},
            {"optimised", JPEG_OPTIMIZE},
        };
        for (const auto &[name, flags] : kinds) {
            for (int orientation : {1, 3, 6, 7})
                files.append({QStringLiteral("%1 turned %2").arg(QLatin1String(name)).arg(orientation),
                              jpegWithOrientation(colour, orientation, 90 | flags)});
        }
        const char profile[] = "not a real profile, carried as it is";
        FreeImage_CreateICCProfile(colour, const_cast<char *>(profile), long(sizeof profile));
        FreeImage_SetDotsPerMeterX(colour, 11811);
        FreeImage_SetDotsPerMeterY(colour, 11811);
        files.append({QStringLiteral("colour profile, 300 dpi"), jpegWithOrientation(colour, 8)});
        files.append({QStringLiteral("grey"), jpegWithOrientation(grey, 6)});
        FreeImage_Unload(grey);
        FreeImage_Unload(colour);
        for (const auto &[name, bytes] : files) {
            const bool direct = !name.startsWith(QLatin1String("grey"));
            QTest::addRow("%s", qPrintable(name)) << bytes << direct;
            // The photos differ only in their orientation: one stored upright
            // and one stored turned are cut in their coded data, all in their
            // headers.
            const bool photo = name.startsWith(QLatin1String("orientation/"));
            const bool cutInData = !photo || name.endsWith(QLatin1String("_1.jpg"))
                                   || name.endsWith(QLatin1String("_6.jpg"));
            for (const int length : {int(bytes.size() / 2), int(bytes.size() / 5), 700, 200}) {
                if (length < bytes.size() && (cutInData || length <= 700))
                    QTest::addRow("%s, first %d bytes", qPrintable(name), length) << bytes.left(length) << false;
            }
        }
    }
    void decodesJpegsAsFreeImage()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, direct);
        QVERIFY(!jpeg.isEmpty());
        const BitmapHandle expected = loadedTheLongWay(jpeg);
        const BitmapHandle b = loadBytes(jpeg, QStringLiteral("x.jpg"));
        QCOMPARE(b != nullptr, expected != nullptr);
        if (!expected)
            return;
        QVERIFY(samePixels(b, expected));
        QCOMPARE(FreeImage_GetDotsPerMeterX(b), FreeImage_GetDotsPerMeterX(expected));
        // A colour JPEG keeps its colour profile, as every picture handed
        // over at 32 bits does; one converted keeps none, as in FreeImage's
        // conversion.
        MemoryHandle memory(FreeImage_OpenMemory(reinterpret_cast<BYTE *>(jpeg.data()), DWORD(jpeg.size())));
        const BitmapHandle header(FreeImage_LoadFromMemory(FIF_JPEG, memory, FIF_LOAD_NOPIXELS));
        QVERIFY(header);
        const bool colour = FreeImage_GetBPP(header) == 24;
        QCOMPARE(FreeImage_GetICCProfile(b)->size,
                 colour ? FreeImage_GetICCProfile(header)->size : FreeImage_GetICCProfile(expected)->size);

        ImportLayout layout;
        BitmapHandle decoded = decodedBytes(jpeg, &layout);
        QVERIFY(decoded);
        // libjpeg's own rows, upright, not FreeImage's behind it.
        if (direct) {
            QCOMPARE(FreeImage_GetBPP(decoded), 32u);
            QCOMPARE(layout.orientation, 1);
            QVERIFY(!layout.bottomUp);
            for (unsigned y = 0; y < FreeImage_GetHeight(expected); ++y)
                QVERIFY(!std::memcmp(FreeImage_GetScanLine(decoded, int(y)), FreeImage_GetScanLine(expected, int(y)),
                                     FreeImage_GetLine(expected)));
        }
        Project project(decoded.release(), layout);
        QVERIFY(layerHolds(&project, expected));
    }

    // Top row first in memory, whatever order the format stores.
    void topRowComesFirst()
    {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(qRgb(0, 0, 255));
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, 0, qRgb(255, 0, 0));
        for (const char *format : {"PNG", "BMP"}) {
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QVERIFY(image.save(&out, format));
            const BitmapHandle b = loadBytes(bytes, QStringLiteral("x.") + QString::fromLatin1(format).toLower());
            QVERIFY(b);
            QCOMPARE(pixel(b, 0, 0), 0xffff0000u);
            QCOMPARE(pixel(b, 2, 1), 0xff0000ffu);
        }
    }

    // All eight EXIF orientations stand upright: each looks like the one
    // stored upright (the files differ only by the JPEG encoding).
    void appliesExifOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        for (int i = 2; i <= 8; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void appliesExifOrientation()
    {
        QFETCH(int, orientation);
        const QString dir = testDataPath(QStringLiteral("orientation/"));
        static FIBITMAP *upright = nullptr;
        if (!upright)
            upright = loadImageFile(dir + QStringLiteral("Landscape_1.jpg"));
        QVERIFY(upright);
        const BitmapHandle b(loadImageFile(dir + QStringLiteral("Landscape_%1.jpg").arg(orientation)));
        QVERIFY(b);
        QCOMPARE(FreeImage_GetWidth(b), FreeImage_GetWidth(upright));
        QCOMPARE(FreeImage_GetHeight(b), FreeImage_GetHeight(upright));
        const int w = int(FreeImage_GetWidth(b));
        const int h = int(FreeImage_GetHeight(b));
        // Mean difference of a sparse grid against the upright picture, and
        // against the picture turned upside down as a measure of a mismatch.
        qint64 same = 0, turned = 0, n = 0;
        for (int y = 0; y < h; y += 37) {
            for (int x = 0; x < w; x += 41) {
                const quint32 p = pixel(b, x, y);
                const quint32 q = pixel(upright, x, y);
                const quint32 r = pixel(upright, w - 1 - x, h - 1 - y);
                for (int s = 0; s < 24; s += 8) {
                    same += qAbs(int((p >> s) & 0xff) - int((q >> s) & 0xff));
                    turned += qAbs(int((p >> s) & 0xff) - int((r >> s) & 0xff));
                }
                ++n;
            }
        }
        QVERIFY2(same < n * 3 * 4, qPrintable(QString::number(double(same) / (n * 3))));
        QVERIFY(turned > same * 4);
    }

    // A size a header check computes from several fields can be far beyond
    // 32 bits a side; as the fuzzer found, its check must not overflow.
    void refusesSizesBeyondSixtyFourBits()
    {
        const qint64 huge = 7812738664693235717;
        QVERIFY(!importSizeAllowed(1, huge, MaxImportBytes));
        QVERIFY(!importSizeAllowed(huge, 1, MaxImportBytes));
        QVERIFY(!importSizeAllowed(huge, huge, MaxImportBytes));
        QVERIFY(importSizeAllowed(1, (MaxImportBytes - 1) / 4, MaxImportBytes));
        QVERIFY(!importSizeAllowed(1, (MaxImportBytes - 1) / 4 + 1, MaxImportBytes));
    }

    // A claimed size is refused before any pixel memory is taken for it.
    void refusesSizesBeyondTheLimit_data()
    {
        QTest::addColumn<quint32>("w");
        QTest::addColumn<quint32>("h");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("just below 2^31 bytes") << 16383u << 32768u << true;
        QTest::newRow("exactly 2^31 bytes") << 16384u << 32768u << false;
        QTest::newRow("2^32 a side") << 0xffffffffu << 0xffffffffu << false;
        QTest::newRow("zero width") << 0u << 10u << false;
        QTest::newRow("zero height") << 10u << 0u << false;
    }
    void refusesSizesBeyondTheLimit()
    {
        QFETCH(quint32, w);
        QFETCH(quint32, h);
        QFETCH(bool, allowed);
        QCOMPARE(importSizeAllowed(w, h), allowed);
        if (!allowed && w > 0 && h > 0 && w < 0x80000000u && h < 0x80000000u) {
            // A bare PNG header: the decoder would allocate before noticing
            // that the data is missing.
            QCOMPARE(loadBytes(pngHeaderOnly(w, h), QStringLiteral("x.png")), nullptr);
        }
    }
    void refusesAHugeHeaderWithALowLimit()
    {
        QCOMPARE(loadBytes(pngHeaderOnly(100, 100), QStringLiteral("x.png"), 100 * 100 * 4), nullptr);
    }

    // Like fread, a short read writes only the bytes that were there: a
    // decoder may ask for more than its buffer holds.
    void readCallbackWritesOnlyWhatItReads()
    {
        QBuffer device;
        device.setData(QByteArray(10, 'x'));
        device.open(QIODevice::ReadOnly);
        char buffer[64];
        std::memset(buffer, 0x55, sizeof buffer);
        QCOMPARE(qtIoRead(buffer, 4, 16, &device), 2u);
        QCOMPARE(QByteArray(buffer, 10), QByteArray(10, 'x'));
        QCOMPARE(QByteArray(buffer + 10, 54), QByteArray(54, '\x55'));
        QCOMPARE(qtIoRead(buffer, 1, 8, &device), 0u);
        QCOMPARE(buffer[0], 'x');
    }

    // With a profile beside an EXIF directory, the decoder copied a profile
    // the TIFF library had already freed. The profile still arrives.
    void readsTiffWithProfileAndExif()
    {
        const QByteArray tiff = tiffFile(2, 1, 8, 2, {0x10, 0x20, 0x30, 0xff, 1, 2, 3, 0x80}, true);
        const BitmapHandle b = loadBytes(tiff, QStringLiteral("x.tif"));
        QVERIFY(b);
        QCOMPARE(pixel(b, 0, 0), 0xff102030u);
        QCOMPARE(pixel(b, 1, 0), 0x80010203u);
        QCOMPARE(FreeImage_GetICCProfile(b)->size, 132);
    }

    void unpremultipliesAssociatedAlpha_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("extraSamples");
        QTest::addColumn<quint32>("translucent");
        QTest::addColumn<quint32>("overfull");
        QTest::newRow("16-bit associated") << 16 << 1 << 0x33a05028u << 0x33ff0000u;
        QTest::newRow("16-bit unassociated") << 16 << 2 << 0x33201008u << 0x33400000u;
        QTest::newRow("8-bit associated") << 8 << 1 << 0x33a05028u << 0x33ff0000u;
        QTest::newRow("8-bit unassociated") << 8 << 2 << 0x33201008u << 0x33400000u;
    }
    // ExtraSamples 1 marks colours stored multiplied by alpha; they arrive
    // straight. Alpha is a fifth of full, so the straight colours are exactly
    // five times the stored ones. A colour beyond its alpha clips, and a
    // clear pixel has no colour left.
    void unpremultipliesAssociatedAlpha()
    {
        QFETCH(int, bits);
        QFETCH(int, extraSamples);
        QFETCH(quint32, translucent);
        QFETCH(quint32, overfull);
        const quint32 full = bits == 16 ? 0xffff : 0xff;
        const quint32 unit = bits == 16 ? 0x100 : 1;
        const QList<quint32> samples = {0x20 * unit, 0x10 * unit, 0x08 * unit, full / 5,
                                        full,        0x80 * unit, 0,           full,
                                        0,           0,           0,           0,
                                        0x40 * unit, 0,           0,           full / 5};
        const BitmapHandle b = loadBytes(tiffFile(4, 1, bits, extraSamples, samples), QStringLiteral("x.tif"));
        QVERIFY(b);
        QCOMPARE(pixel(b, 0, 0), translucent);
        QCOMPARE(pixel(b, 1, 0), 0xffff8000u);
        QCOMPARE(pixel(b, 2, 0), 0u);
        QCOMPARE(pixel(b, 3, 0), overfull);
    }

    void checkedFormatsOpen_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("GIF") << gifFile(6, 5, 6, 5) << "x.gif" << QSize(6, 5);
        QTest::newRow("SGI") << sgiFile(5, 3, 3) << "x.sgi" << QSize(5, 3);
        QTest::newRow("SGI of two dimensions") << sgiFile(6, 4, 1, 2) << "x.sgi" << QSize(6, 4);
        QTest::newRow("WBMP") << wbmpFile(130, 3) << "x.wbmp" << QSize(130, 3);
        QTest::newRow("XBM") << xbmFile(12, 3) << "x.xbm" << QSize(12, 3);
        QTest::newRow("Koala") << koalaFile() << "x.koa" << QSize(320, 200);
        QTest::newRow("IFF PBM") << iffPbmFile(5, 3) << "x.lbm" << QSize(5, 3);
        QTest::newRow("IFF PBM of 24 planes") << iffPbmFile(5, 3, 0, 24) << "x.lbm" << QSize(5, 3);
        QTest::newRow("MNG") << mngFile(7, 4) << "x.mng" << QSize(7, 4);
        QTest::newRow("TIFF") << tiffFile(3, 2, 16, 2, QList<quint32>(24, 0x8000)) << "x.tif" << QSize(3, 2);
        QTest::newRow("ICO") << icoFile(4, 8, 64) << "x.ico" << QSize(4, 4);
        // OpenEXR read a header the file ends inside for ever.
        for (const char *name : {"ramp-imagemagick-zip.exr", "ramp-imagemagick-piz.exr"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-made/") + name) << "x.exr" << QSize(37, 23);
    }
    // Each format whose header is read before decoding opens at its size,
    // and every shorter piece of it ends, as an image or with a reason.
    void checkedFormatsOpen()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QString error;
        const BitmapHandle b = loadBytes(data, name, MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), size);
        // Every cut, decoded in this process.
        const int step = qMax(1, int(data.size()) / 300);
        for (int len = 0; len < data.size(); len += (len < 600 ? 1 : step)) {
            error.clear();
            if (!decodesInProcess(data.left(len), name, &error))
                QVERIFY(!error.isEmpty());
        }
    }

    void refusesClaimsBeyondTheLimitFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        Bytes ihdr(true);
        ihdr.u32(65535).u32(65535).u8(8).u8(2).zeros(3);
        const QByteArray mng = QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr.data())
                               + pngChunk("IEND", QByteArray()) + pngChunk("MEND", QByteArray());
        QTest::newRow("GIF frame") << gifFile(16, 16, 57311, 57311) << "x.gif";
        QTest::newRow("GIF screen") << gifFile(60000, 60000, 4, 4) << "x.gif";
        QTest::newRow("SGI") << sgiFile(300, 300).left(513).replace(6, 4, QByteArray("\x75\x30\x75\x30", 4))
                             << "x.sgi";
        QTest::newRow("WBMP") << wbmpFile(2, 2).left(2) + QByteArray("\x83\xd4\x60\x83\xd4\x60", 6) << "x.wbmp";
        QTest::newRow("XBM") << xbmFile(60000, 60000, 4) << "x.xbm";
        QTest::newRow("IFF") << iffPbmFile(60000, 60000, 0x81).left(200) << "x.iff";
        QTest::newRow("MNG") << mng << "x.mng";
        QTest::newRow("J2K") << j2kHeader(60000, 60000) << "x.j2k";
        QTest::newRow("J2K components") << j2kHeader(4000, 4000, 200) << "x.j2k";
        QTest::newRow("JP2") << jp2Header(60000, 60000) << "x.jp2";
        QTest::newRow("TIFF") << tiffFile(60000, 60000, 8, 2, {}) << "x.tif";
        QTest::newRow("ICO") << icoFile(60000, 120000, 0) << "x.ico";
        // What the fuzzer found: a tile length of 40 million rows without a
        // tile width, which the decoder sized its buffer by with the width.
        QTest::newRow("tiff-tilelength-without-tilewidth-265b")
            << readAll(QStringLiteral(":/imageimport-regressions/tiff-tilelength-without-tilewidth-265b")).mid(1)
            << "x.tif";
        // The same with 32 million rows, a buffer of 8.4 GB just within the
        // limit for a picture of 33 x 129, which took 15 s and 4.6 GB.
        QTest::newRow("tiff-tilelength-32000000-without-tilewidth-265b")
            << readAll(QStringLiteral(":/imageimport-regressions/tiff-tilelength-32000000-without-tilewidth-265b"))
                   .mid(1)
            << "x.tif";
        // An OpenEXR header whose compression attribute is misnamed, which
        // left its data window of 603979777 x 361651617 unchecked: OpenEXR
        // allocated 2.9 GB for its table of lines.
        QTest::newRow("exr-compression-misnamed-603979777x361651617-343b")
            << readAll(QStringLiteral(":/imageimport-regressions/exr-compression-misnamed-603979777x361651617-343b"))
                   .mid(1)
            << "x.exr";
    }
    // A header claiming more than an image may take is refused by the header
    // check, before the decoder allocates for it, in well under the seconds
    // a decoder took; the files hold no pixels at all.
    void refusesClaimsBeyondTheLimitFromTheHeader()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QVERIFY(!data.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QString checked =
            checkImageHeader(FreeImage_GetFIFFromFilename(qPrintable(name)), &buffer, MaxImportBytes).error;
        QString error;
        QCOMPARE(loadBytes(data, name, MaxImportBytes, &error), nullptr);
        QVERIFY2(error.contains(QLatin1String("too large")), qPrintable(error));
        QCOMPARE(checked, error);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // TIFF layouts FreeImage opens none of, where for some it fails an
    // assertion, which ends the decoder: refused by the header check
    // before it runs, while the layouts beside them still open.
    void tiffLayoutFreeImageCannotReadIsRefused_data()
    {
        QTest::addColumn<QByteArray>("tiff");
        QTest::addColumn<bool>("refused");
        QTest::newRow("planes of their own of 1-bit samples") << tiffLayout(1, 1, 2, 1) << true;
        QTest::newRow("planes of their own of 4-bit samples, 4 a pixel") << tiffLayout(4, 4, 2, 1) << true;
        QTest::newRow("eight 1-bit samples a pixel") << tiffLayout(8, 1, 1, 1) << true;
        QTest::newRow("planes of their own of CMYK of two 8-bit samples") << tiffLayout(2, 8, 2, 5) << true;
        // What the fuzzer found: planes of their own given twice over, the
        // samples' bits left out (1 bit, by default).
        QTest::newRow("tiff-planes-of-1-bit-samples-assertion-164b")
            << readAll(QStringLiteral(":/imageimport-regressions/tiff-planes-of-1-bit-samples-assertion-164b")).mid(1)
            << true;
        QTest::newRow("one 1-bit sample a pixel") << tiffLayout(1, 1, 1, 1) << false;
        QTest::newRow("four 1-bit samples a pixel") << tiffLayout(4, 1, 1, 1) << false;
        QTest::newRow("planes of their own of 8-bit samples, 2 a pixel") << tiffLayout(2, 8, 2, 1) << false;
        QTest::newRow("planes of their own of RGB of 8-bit samples") << tiffLayout(3, 8, 2, 2) << false;
        QTest::newRow("planes of their own of CMYK of two 16-bit samples") << tiffLayout(2, 16, 2, 5) << false;
    }
    void tiffLayoutFreeImageCannotReadIsRefused()
    {
        QFETCH(QByteArray, tiff);
        QFETCH(bool, refused);
        QBuffer buffer(&tiff);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QString cannot = QStringLiteral("This kind of TIFF image cannot be opened.");
        QCOMPARE(checkImageHeader(FIF_TIFF, &buffer, MaxImportBytes).error, refused ? cannot : QString());
        // Decoded here, where an assertion that failed would end the test.
        QString error;
        QCOMPARE(decodesInProcess(tiff, QStringLiteral("x.tif"), &error), !refused);
        if (refused)
            QCOMPARE(error, cannot);
    }

    void refusesStructuresTheDecoderCannotWalk_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        const QByteArray gif = gifFile(4, 4, 4, 4);
        QTest::newRow("GIF chain cut short") << gif.left(gif.size() - 3) << "x.gif";
        QTest::newRow("GIF without trailer") << gif.chopped(1) << "x.gif";
        QByteArray codeSize = gif;
        codeSize[codeSize.size() - 6] = 12;
        QTest::newRow("GIF code size 12") << codeSize << "x.gif";
        QTest::newRow("SGI samples missing") << sgiFile(40, 40).chopped(1) << "x.sgi";
        QTest::newRow("WBMP extension header cut") << QByteArray("\x00\x80\x80\x80", 4) << "x.wbmp";
        QTest::newRow("WBMP pixels missing") << wbmpFile(64, 64).chopped(1) << "x.wbmp";
        const QByteArray xbm = xbmFile(16, 16);
        QTest::newRow("XBM values cut") << xbm.left(xbm.size() - 12) << "x.xbm";
        QTest::newRow("IFF run past its row") << iffPbmFile(4, 4, 0x7f) << "x.iff";
        QTest::newRow("IFF chunk past the end") << iffPbmFile(4, 4).chopped(2) << "x.iff";
        QTest::newRow("MNG pHYs too short") << mngFile(2, 2, pngChunk("pHYs", QByteArray(2, '\0'))) << "x.mng";
        QTest::newRow("MNG tEXt without terminator") << mngFile(2, 2, pngChunk("tEXt", "key")) << "x.mng";
        QTest::newRow("MNG chunk past the end") << mngFile(2, 2).left(60) << "x.mng";
        QTest::newRow("ICO negative height") << icoFile(4, -8, 4096) << "x.ico";
        // Sides the HDR decoder allocates from, and then crashed on: a
        // height past an int reads as -1.
        const QByteArray hdr = hdrFile(5, 3, false);
        for (const char *sides : {"-Y 22222222222222222222 +X 5", "-Y 3 +X -5", "-Y 0 +X 5", "+X -3 +Y 5"})
            QTest::newRow(sides) << QByteArray(hdr).replace("-Y 3 +X 5", sides) << "x.hdr";
        // The decoder read a row of 65,501 pixels from a line of one byte.
        QTest::newRow("PCX lines shorter than their pixels")
            << pcxFile(65501, 2, 1, true, QByteArray::fromHex("c1ffc1ffc1ffc1ffc1ffc1ff")) << "x.pcx";
        QTest::newRow("HDR, NUL in the first line")
            << QByteArray(hdr).replace("#?RADIANCE", QByteArray("#?RA\0DIANCE", 11)).replace("-Y 3", "-Y -3")
            << "x.hdr";
        QTest::newRow("PICT") << pictFile() << "x.pct";
        // What the fuzzer found: a declaration line longer than the decoder's
        // buffer, after which it never found a value.
        QTest::newRow("xbm-static-char-without-brace-574b")
            << readAll(QStringLiteral(":/imageimport-regressions/xbm-static-char-without-brace-574b")).mid(1)
            << "x.xbm";
        // Channel lists whose attributes declare other sizes than they take,
        // after which OpenEXR read the header out of step and past the end
        // of the file for ever.
        // The fourth: the check itself read a channel list out of step once
        // a channel was subsampled. The last two: multi-part headers whose
        // attributes end past the end of the file.
        for (const char *name : {"exr-channel-sampled-19999-178b", "exr-channel-list-out-of-step-848b",
                                 "exr-channel-list-of-ff-373b", "exr-sampling-read-by-halves-1465b",
                                 "exr-multipart-attribute-past-the-end-179b", "exr-multipart-header-past-the-end-172b"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1)
                                << "x.exr";
    }
    // Files that made a decoder loop for ever once the data ended, or write
    // past its buffers, are refused with a reason before it starts. Decoded
    // here, where a decoder that started would fail the test, not merely end
    // its process.
    void refusesStructuresTheDecoderCannotWalk()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QString error;
        QVERIFY(!decodesInProcess(data, name, &error));
        QVERIFY(!error.isEmpty());
        QString throughDecoder;
        QCOMPARE(loadBytes(data, name, MaxImportBytes, &throughDecoder), nullptr);
        QCOMPARE(throughDecoder, error);
    }

    // Every prefix of real files of each family fails cleanly or decodes.
    void survivesTruncation_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *p : {"png/basn6a08.png", "png/basi0g08.png", "bmp/g08rle.bmp", "bmp/g24.bmp",
                              "gif/gif_oiio_logo_with_alpha.gif", "tiff/strike.tif", "pnm/hopper.ppm",
                              "dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds",
                              "dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", "jpeg2000/16bit.cropped.j2k",
                              "ico/oiio.ico", "orientation/Landscape_6.jpg"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void survivesTruncation()
    {
        QFETCH(QString, path);
        const QByteArray whole = readAll(testDataPath(path));
        QVERIFY2(!whole.isEmpty(), qPrintable(path));
        // Byte by byte through the headers, then cuts spread over the coded
        // data, where every cut meets the decoder in the same state; decoded
        // in this process.
        const int size = int(whole.size());
        const int step = qMax(1, size / 31);
        for (int len = 0; len < size; len += (len < 300 ? 1 : step))
            decodesInProcess(whole.left(len), path);
    }

    void readsDds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dxt1") << ddsFile(Dxt1, 5, 3) << true << QSize(5, 3);
        QTest::newRow("dxt5") << ddsFile(Dxt5, 8, 8) << true << QSize(8, 8);
        QTest::newRow("rgb24") << ddsFile(Rgb24, 3, 2) << true << QSize(3, 2);
        QTest::newRow("rgba32") << ddsFile(Rgba32, 3, 2) << true << QSize(3, 2);
        QTest::newRow("cube map, six faces stacked") << ddsFile(Dxt1, 4, 4, true) << true << QSize(4, 24);

        QByteArray shortData = ddsFile(Dxt5, 8, 8);
        shortData.chop(1);
        QTest::newRow("one byte short") << shortData << false << QSize();
        QByteArray cubeShort = ddsFile(Dxt1, 4, 4, true);
        cubeShort.chop(8);
        QTest::newRow("cube map missing its last face") << cubeShort << false << QSize();
        QByteArray between = ddsFile(Dxt1, 8, 8, true, 2);
        QTest::newRow("cube map without the mipmaps between faces") << between << false << QSize();
        QTest::newRow("header only") << ddsFile(Dxt1, 4, 4).left(128) << false << QSize();
        QTest::newRow("zero width") << ddsFile(Dxt1, 0, 4) << false << QSize();
        QTest::newRow("zero height") << ddsFile(Dxt1, 4, 0) << false << QSize();
        QTest::newRow("beyond the limit") << ddsFile(Dxt1, 65536, 65536) << false << QSize();
        QTest::newRow("2^32-1 wide") << ddsFile(Dxt1, 0xffffffffu, 1) << false << QSize();
        QTest::newRow("endless mipmap count") << ddsFile(Dxt1, 4, 4, false, 0xffffffffu) << false << QSize();
        QByteArray ati = ddsFile(Dxt1, 4, 4);
        ati.replace(84, 4, "ATI1");
        QTest::newRow("fourcc SOIL would misread") << ati << false << QSize();
        QByteArray deep = ddsFile(Rgba32, 2, 2);
        putLE32(deep, 88, 16);
        QTest::newRow("16-bit uncompressed") << deep << false << QSize();
        QByteArray magic = ddsFile(Dxt1, 4, 4);
        magic[0] = 'X';
        QTest::newRow("bad magic") << magic << false << QSize();
        QTest::newRow("empty") << QByteArray() << false << QSize();
    }
    // The decoder reads without bounds checks, so every byte it will read is
    // required up front.
    void readsDds()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(QSize, size);
        QCOMPARE(ddsDataAcceptable(data), accepted);
        const BitmapHandle b = loadBytes(data, QStringLiteral("x.dds"));
        QCOMPARE(b != nullptr, accepted);
        if (b) {
            QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), size);
            QCOMPARE(FreeImage_GetBPP(b), 32u);
        }
    }

    // The suffix test is case-sensitive: ".DDS" is FreeImage's to read.
    void upperCaseDdsGoesThroughFreeImage()
    {
        // Uncompressed 16-bit data is beyond SOIL but FreeImage reads it.
        QByteArray d = ddsFile(Rgba32, 2, 2);
        putLE32(d, 88, 16);
        putLE32(d, 80, 0x41);
        putLE32(d, 92, 0x0f00);
        putLE32(d, 96, 0x00f0);
        putLE32(d, 100, 0x000f);
        putLE32(d, 104, 0xf000);
        QVERIFY(!loadBytes(d, QStringLiteral("x.dds")).get());
        const BitmapHandle b = loadBytes(d, QStringLiteral("x.DDS"));
        QVERIFY(b);
        QCOMPARE(FreeImage_GetWidth(b), 2u);
    }

    void exifBlocks_data()
    {
        QTest::addColumn<QByteArray>("segments");
        QTest::addColumn<bool>("kept");
        QTest::newRow("sound") << exifSegment({}) << true;
        QTest::newRow("sound, with a thumbnail") << exifWithThumbnail(plainJpeg()) << true;
        // What the fuzzer found: a directory claiming 0xfbf7 entries, whose
        // end the reader looks in for the thumbnail directory.
        QTest::newRow("more entries than the block") << exifSegment({}, 0, QByteArray(), 0xfbf7) << false;
        // The reader reads the offset of the thumbnail directory past the end.
        QByteArray cut = exifSegment({});
        cut.chop(3);
        cut[3] = char(cut.size() - 2);
        QTest::newRow("next directory past the end") << cut << false;
        // Offset and length that the reader adds in 32 bits.
        Bytes wrap(true);
        wrap.u16(2).u16(0x201).u16(4).u32(1).u32(0xfffffff0u).u16(0x202).u16(4).u32(1).u32(0x20).u32(0);
        QTest::newRow("thumbnail wrapping past 2^32") << exifSegment({}, exifAfter({}), wrap.data()) << false;
        QTest::newRow("thumbnail of 60000 x 60000") << exifWithThumbnail(hugeFrameJpeg()) << false;
        // A maker note whose directory the note's own offset puts past the
        // end of the block.
        ExifEntries toSub = {{0x8769, 4, 1, 0}};
        toSub[0][3] = exifAfter(toSub);
        const quint32 note = exifAfter(toSub) + 18;
        Bytes fuji(true);
        fuji.u16(1).u16(0x927c).u16(7).u32(32).u32(note).u32(0).raw("FUJIFILM").u32(note + 31).zeros(20);
        QTest::newRow("maker note beyond the block") << exifSegment(toSub, 0, fuji.data()) << false;
        // A Canon maker note entry that the reader splits into 16-bit values,
        // of the given type and count.
        const auto canon = [](quint32 type, quint32 count) {
            const ExifEntries entries = {{0x10f, 2, 6, 0}, {0x8769, 4, 1, 0}};
            const quint32 make = exifAfter(entries);
            const quint32 sub = make + 8;
            const quint32 note = sub + 18;
            Bytes after(true);
            after.raw(QByteArray("Canon\0\0\0", 8));
            after.u16(1).u16(0x927c).u16(7).u32(32).u32(note).u32(0);
            after.u16(1).u16(1).u16(type).u32(count).u32(note + 32).u32(0).zeros(14).zeros(16);
            return exifSegment({{0x10f, 2, 6, make}, {0x8769, 4, 1, sub}}, 0, after.data());
        };
        QTest::newRow("Canon values wider than the entry") << canon(1, 16) << false;
        QTest::newRow("Canon values of 16 bits") << canon(3, 8) << true;
        // FreeImage has libjpeg pass over a marker it does not know, without
        // a segment, and go on to the next one, as the fuzzer found.
        const QByteArray unknown("\xff\xf2\x8c\xf3", 4);
        QTest::newRow("sound, behind a marker libjpeg does not know") << unknown + exifSegment({}) << true;
        QTest::newRow("more entries, behind a marker libjpeg does not know")
            << unknown + exifSegment({}, 0, QByteArray(), 0xfbf7) << false;
        // An APPn length below 2 libjpeg takes for an empty segment, and reads
        // on right after it, as the fuzzer found.
        const QByteArray empty("\xff\xe1\x00\x00", 4);
        QTest::newRow("more entries, behind an APP1 of length 0")
            << empty + exifSegment({}, 0, QByteArray(), 0xfbf7) << false;
        QTest::newRow("shorter than its signature") << segment(0xffe1, "Exi") + exifSegment({}) << true;
        // An APP0 thumbnail the reader decodes in full, beside a sound block.
        QTest::newRow("JFXX thumbnail of 60000 x 60000")
            << segment(0xffe0, QByteArray("JFXX\0\x10", 6) + hugeFrameJpeg()) + exifSegment({}) << true;
    }
    // A JPEG's EXIF block is read by FreeImage's own reader, which trusts its
    // offsets and counts and decodes the thumbnail in it whatever its size.
    // A block it cannot read safely is dropped and the picture opens without
    // it, upright as stored; a sound one turns it (orientation 6).
    void exifBlocks()
    {
        QFETCH(QByteArray, segments);
        QFETCH(bool, kept);
        QByteArray jpeg = plainJpeg();
        jpeg.insert(2, segments);
        QString error;
        const BitmapHandle b = loadBytes(jpeg, QStringLiteral("x.jpg"), MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        const QSize size(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b)));
        QCOMPARE(size, kept ? QSize(4, 8) : QSize(8, 4));
    }

    void webpExifChunks_data()
    {
        QTest::addColumn<QByteArray>("webp");
        QTest::addColumn<QSize>("size");
        // The raw block FreeImage keeps of an EXIF segment: "Exif\0\0", then
        // the TIFF block.
        const QByteArray sound = exifSegment({}).mid(4);
        const QByteArray damaged = exifSegment({}, 0, QByteArray(), 0xfbf7).mid(4);
        QTest::newRow("sound") << webpWithExif(sound) << QSize(4, 8);
        QTest::newRow("sound, of an odd length") << webpWithExif(sound + '\0') << QSize(4, 8);
        QTest::newRow("sound, with a thumbnail") << webpWithExif(exifWithThumbnail(plainJpeg()).mid(4)) << QSize(4, 8);
        QTest::newRow("none") << webpWithExif(QByteArray()) << QSize(8, 4);
        QTest::newRow("more entries than the block") << webpWithExif(damaged) << QSize(8, 4);
        QTest::newRow("more entries, of an odd length") << webpWithExif(damaged + '\0') << QSize(8, 4);
        QTest::newRow("thumbnail of 60000 x 60000")
            << webpWithExif(exifWithThumbnail(hugeFrameJpeg()).mid(4)) << QSize(8, 4);
        // The reader compares six bytes of signature whatever the chunk holds.
        QTest::newRow("shorter than its signature") << webpWithExif("Exi") << QSize(8, 4);
        // A bare TIFF block, as other writers store it, the reader passes over.
        QTest::newRow("without its signature") << webpWithExif(damaged.mid(6)) << QSize(8, 4);
        // Containers libwebp refuses, which have to end cleanly.
        const QByteArray file = webpWithExif(damaged);
        QTest::newRow("cut short in the EXIF chunk") << file.left(file.indexOf("EXIF") + 20) << QSize();
        QByteArray endless = file;
        putLE32(endless, int(endless.indexOf("EXIF")) + 4, 0xfffffff0u);
        QTest::newRow("EXIF chunk larger than the file") << endless << QSize();
        QByteArray riff = file;
        putLE32(riff, 4, 0xfffffff0u);
        QTest::newRow("RIFF larger than the file") << riff << QSize();
    }
    // FreeImage hands a WebP's EXIF chunk to the JPEG EXIF reader. A block
    // it cannot read safely is dropped and the picture opens without it,
    // upright as stored; a sound one turns it (orientation 6). No size: the
    // file may fail to open, but ends cleanly.
    void webpExifChunks()
    {
        QFETCH(QByteArray, webp);
        QFETCH(QSize, size);
        QVERIFY(webp.startsWith("RIFF"));
        QString error;
        const BitmapHandle b = loadBytes(webp, QStringLiteral("x.webp"), MaxImportBytes, &error);
        if (!size.isValid())
            return;
        QVERIFY2(b, qPrintable(error));
        QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), size);
    }

    void jpegXrIsRefused_data()
    {
        QTest::addColumn<QByteArray>("jxr");
        QTest::newRow("plain") << readAll(QStringLiteral(":/imageimport-bases/ramp-jxrlib.jxr"));
        const struct
        {
            const char *name;
            quint32 tag;
        } pointers[] = {{"EXIF", 0x8769}, {"GPS", 0x8825}};
        for (const auto &[name, tag] : pointers) {
            const auto row = [name](const char *what) -> QTestData & { return QTest::addRow("%s, %s", name, what); };
            row("sound") << jxrWithDirectory(tag, [](quint32) {
                return Bytes().u16(1).u16(0x9000).u16(7).u32(4).raw("0230").u32(0).data();
            });
            // A thumbnail directory, inside a value jxrlib counts, whose
            // offset and length the reader adds in 32 bits.
            row("thumbnail wrapping past 2^32") << jxrWithDirectory(tag, [](quint32 at) {
                Bytes b;
                b.u16(1).u16(0x9286).u16(7).u32(40).u32(at + 18).u32(18);
                b.u16(2).u16(0x201).u16(4).u32(1).u32(0xfffffff0u).u16(0x202).u16(4).u32(1).u32(0x20).u32(0);
                return b.zeros(10).data();
            });
            // jxrlib sizes the directories a directory points to by walking
            // them, this one for ever.
            row("pointing to itself") << jxrWithDirectory(tag, [tag](quint32 at) {
                return Bytes().u16(1).u16(tag).u16(4).u32(1).u32(at).u32(0).data();
            });
        }
        // A value jxrlib counts into the directory's size, which FreeImage
        // then reads whole.
        QTest::newRow("value beyond the file") << jxrWithDirectory(0x8769, [](quint32) {
            return Bytes().u16(1).u16(0x9286).u16(7).u32(0x10000000).u32(0).u32(0).data();
        });
        QTest::newRow("more entries than the file") << jxrWithDirectory(0x8769, [](quint32) {
            return Bytes().u16(0xfbf7).u16(0x9000).u16(7).u32(4).raw("0230").u32(0).data();
        });
        // What the fuzzer found: files on which jxrlib stops the program.
        for (const char *name : {"jxr-abort-3673b", "jxr-abort-2635b"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1);
    }
    // Debian 12's FreeImage decodes no JPEG-XR picture, and jxrlib's reading
    // of the container crashes on files such as these, in the header pass
    // already: every JPEG-XR file is refused before any decoder sees it.
    void jpegXrIsRefused()
    {
        QFETCH(QByteArray, jxr);
        QVERIFY(jxr.startsWith("II\xbc"));
        const QString refused = QStringLiteral("JPEG-XR images cannot be opened.");
        QBuffer buffer(&jxr);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FIF_JXR, &buffer, MaxImportBytes).error, refused);
        QString error;
        QVERIFY(!loadBytes(jxr, QStringLiteral("x.jxr"), MaxImportBytes, &error).get());
        QCOMPARE(error, refused);
    }

    void jpegFrameTooLargeIsRefusedBeforeDecoding_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("error");
        QByteArray progressive = hugeFrameJpeg();
        progressive.replace(progressive.indexOf(QByteArray("\xff\xc0", 2)), 2, QByteArray("\xff\xc2", 2));
        const QString tooLarge = QStringLiteral("The image is too large to open (%1 x %2 pixels).");
        QTest::newRow("progressive, 60000 x 60000") << progressive << MaxImportBytes << tooLarge.arg(60000).arg(60000);
        QTest::newRow("baseline, 60000 x 60000") << hugeFrameJpeg() << MaxImportBytes << tooLarge.arg(60000).arg(60000);
        QTest::newRow("behind a marker libjpeg does not know")
            << progressive.left(2) + QByteArray("\xff\xf2\x8c\xf3", 4) + progressive.mid(2) << MaxImportBytes
            << tooLarge.arg(60000).arg(60000);
        // Only the picture's own frame counts, not a thumbnail's.
        QByteArray thumbnailed = plainJpeg();
        thumbnailed.insert(2, exifWithThumbnail(progressive));
        QTest::newRow("thumbnail of 60000 x 60000") << thumbnailed << MaxImportBytes << QString();
        QTest::newRow("within the limit") << plainJpeg() << qint64(8 * 4 * 4 + 1) << QString();
        QTest::newRow("one pixel beyond the limit") << plainJpeg() << qint64(8 * 4 * 4) << tooLarge.arg(8).arg(4);
        // What the fuzzer found, under the harness's limit of 64 MB: an EXIF
        // block, a marker libjpeg does not know, then a progressive frame.
        const qint64 fuzzLimit = qint64(64) << 20;
        QTest::newRow("jpeg-unknown-marker-2gb-454b")
            << readAll(QStringLiteral(":/imageimport-regressions/jpeg-unknown-marker-2gb-454b")).mid(1) << fuzzLimit
            << tooLarge.arg(18761).arg(18761);
        QTest::newRow("jpeg-progressive-63540x486-873b")
            << readAll(QStringLiteral(":/imageimport-regressions/jpeg-progressive-63540x486-873b")).mid(1) << fuzzLimit
            << tooLarge.arg(63540).arg(486);
    }
    // FreeImage's header pass starts decompression, and for a progressive
    // picture libjpeg then allocates and clears the coefficients of all of
    // it: 2.4 GB and minutes for a 454-byte file. The picture's frame is
    // refused from the header check, before any decoder sees the file.
    void jpegFrameTooLargeIsRefusedBeforeDecoding()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, error);
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FIF_JPEG, &buffer, maxBytes).error, error);
        QCOMPARE(buffer.pos(), qint64(0));
        if (error.isEmpty())
            return;
        QString loadError;
        QVERIFY(!loadBytes(jpeg, QStringLiteral("x.jpg"), maxBytes, &loadError).get());
        QCOMPARE(loadError, error);
    }

    void tiffTileBeyondWhatThePictureNeedsIsRefused_data()
    {
        QTest::addColumn<QByteArray>("tiff");
        QTest::addColumn<bool>("refused");
        // Tiles larger than a small picture, up to 256 MiB, or 1024 x 1024 of
        // wider pixels; 16 MiB was once the bound, and refused tiles
        // FreeImage opens.
        QTest::newRow("256 x 256 tiles of RGB 16 bits, 100 x 40") << tiffTiledHeader(100, 40, 3, 16, 256, 256) << false;
        QTest::newRow("16 MiB tile, grey 16 x 16") << tiffTiledHeader(16, 16, 1, 8, 16, 1 << 20) << false;
        QTest::newRow("16 MiB and a row, grey 16 x 16") << tiffTiledHeader(16, 16, 1, 8, 16, (1 << 20) + 1) << false;
        QTest::newRow("256 MiB tile, grey 16 x 16") << tiffTiledHeader(16, 16, 1, 8, 16, 1 << 24) << false;
        QTest::newRow("256 MiB and a row, grey 16 x 16") << tiffTiledHeader(16, 16, 1, 8, 16, (1 << 24) + 1) << true;
        QTest::newRow("1024 x 1024 tile of RGBA 64 bits, 16 x 16")
            << tiffTiledHeader(16, 16, 4, 64, 1024, 1024) << false;
        QTest::newRow("1024 x 1040 tile of RGBA 64 bits, 16 x 16")
            << tiffTiledHeader(16, 16, 4, 64, 1024, 1040) << false;
        QTest::newRow("4096 x 4096 tile of RGBA 32 bits, 16 x 16")
            << tiffTiledHeader(16, 16, 4, 32, 4096, 4096) << false;
        QTest::newRow("4096 x 4112 tile of RGBA 32 bits, 16 x 16")
            << tiffTiledHeader(16, 16, 4, 32, 4096, 4112) << true;
        QTest::newRow("1024 x 1024 tile of 40 samples of 64 bits, 16 x 16")
            << tiffTiledHeader(16, 16, 40, 64, 1024, 1024) << false;
        QTest::newRow("1024 x 1040 tile of 40 samples of 64 bits, 16 x 16")
            << tiffTiledHeader(16, 16, 40, 64, 1024, 1040) << true;
        // One tile covering a picture larger than that, its sides multiples
        // of 16, and one 16 rows longer.
        QTest::newRow("one tile, grey 20000 x 20000") << tiffTiledHeader(20000, 20000, 1, 8, 20000, 20000) << false;
        QTest::newRow("one tile and 16 rows, grey 20000 x 20000")
            << tiffTiledHeader(20000, 20000, 1, 8, 20000, 20016) << true;
        // A side left out is the picture's: what the fuzzer found, 33 x 129
        // of RGBA 16 bits with tiles of 32 million rows.
        QTest::newRow("no tile width, 32 million rows") << tiffTiledHeader(33, 129, 4, 16, 0, 32000000) << true;
        QTest::newRow("no tile width, 144 rows") << tiffTiledHeader(33, 129, 4, 16, 0, 144) << false;
    }
    // A tile's buffer larger than both the picture and any tile a writer
    // makes is refused by the header check, before the decoder allocates it.
    void tiffTileBeyondWhatThePictureNeedsIsRefused()
    {
        QFETCH(QByteArray, tiff);
        QFETCH(bool, refused);
        QBuffer buffer(&tiff);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FIF_TIFF, &buffer, MaxImportBytes).error,
                 refused ? QStringLiteral("The image is too large to open: its TIFF file asks for more memory than an "
                                          "image may take.")
                         : QString());
    }

    void tiledTiffsOpenAsFreeImageOpensThem_data()
    {
        QTest::addColumn<QByteArray>("tiff");
        // Tiles far larger than their picture, as writers make them, each
        // past 16 MiB; FreeImage opens them in a tenth of a second.
        QTest::newRow("RGB 1000 x 1000, tiles of 3072") << tiffOneDeflatedTile(1000, 1000, 3, 8, 3072);
        QTest::newRow("RGB 1000 x 1000, tiles of 4096") << tiffOneDeflatedTile(1000, 1000, 3, 8, 4096);
        QTest::newRow("RGBA 16 bits 1000 x 1000, tiles of 2048") << tiffOneDeflatedTile(1000, 1000, 4, 16, 2048);
        QTest::newRow("RGB 3000 x 40, tiles of 4096") << tiffOneDeflatedTile(3000, 40, 3, 8, 4096);
    }
    // A TIFF whose tiles FreeImage opens opens, through Open Onto Layer and
    // Open alike, with FreeImage's pixels.
    void tiledTiffsOpenAsFreeImageOpensThem()
    {
        QFETCH(QByteArray, tiff);
        const BitmapHandle expected = loadedTheLongWay(tiff);
        QVERIFY(expected);
        // The writer's samples arrived, so that what is compared is a picture.
        const auto sample = [](quint32 s) { return (999 * 7 + 39 * 13 + s * 29) & 0xff; };
        QCOMPARE(pixel(expected, 999, 39) & 0xffffff, sample(0) << 16 | sample(1) << 8 | sample(2));
        QString error;
        const BitmapHandle b = loadBytes(tiff, QStringLiteral("x.tif"), MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        QVERIFY(samePixels(b, expected));
        QBuffer buffer(&tiff);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        ImportLayout layout;
        BitmapHandle decoded(decodeImageFromDevice(&buffer, QStringLiteral("x.tif"), &layout, MaxImportBytes, &error));
        QVERIFY2(decoded, qPrintable(error));
        Project project(decoded.release(), layout);
        QVERIFY(layerHolds(&project, expected));
    }

    void jpegThatCannotHoldItsFirstScanIsRefused_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QString>("error");
        const QString damaged = QStringLiteral("The JPEG file is damaged or incomplete.");
        // Each kind of small JPEG opens; its few hundred bytes of coded data
        // under a frame declaring far more, as the fuzzer made them, do not.
        const QList<QPair<const char *, int>> kinds = {
            {"baseline 4:4:4", JPEG_SUBSAMPLING_444},
            {"baseline 4:2:0", JPEG_SUBSAMPLING_420},
            {"progressive 4:4:4", JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444},
            {"progressive 4:2:0", JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_420},
        };
        for (const auto &[name, flags] : kinds) {
            const QByteArray small = smallJpeg(flags);
            QTest::addRow("%s, 16 x 16", name) << small << QString();
            for (quint32 side : {12000u, 23170u})
                QTest::addRow("%s, 16 x 16 declaring %u x %u", name, side, side)
                    << withFrameSize(small, side, side) << damaged;
        }
        // What the fuzzer found: a blank 12000 x 12000 picture after 14 to
        // 64 s.
        QTest::newRow("jpeg-progressive-444-12000x12000-524b")
            << readAll(QStringLiteral(":/imageimport-regressions/jpeg-progressive-444-12000x12000-524b")).mid(1)
            << damaged;
        // A photo cut short, as a broken download leaves it, opens as far as
        // it goes, the rest grey: 1800 x 1200 in 4:2:0 as the camera wrote
        // it, and enlarged to 3600 x 2400, more pixels than the header check
        // lets through whatever their data, baseline and progressive as
        // FreeImage writes it.
        QByteArray photo = readAll(testDataPath(QStringLiteral("orientation/Landscape_1.jpg")));
        QList<std::pair<const char *, QByteArray>> photos = {{"photo", photo}};
        {
            MemoryHandle memory(FreeImage_OpenMemory(reinterpret_cast<BYTE *>(photo.data()), DWORD(photo.size())));
            const BitmapHandle decoded(FreeImage_LoadFromMemory(FIF_JPEG, memory, 0));
            const BitmapHandle larger(decoded ? FreeImage_Rescale(decoded, 3600, 2400, FILTER_BILINEAR) : nullptr);
            photos.append({"photo at 3600 x 2400", larger ? savedToMemory(FIF_JPEG, larger, 90) : QByteArray()});
            photos.append({"progressive photo at 3600 x 2400",
                           larger ? savedToMemory(FIF_JPEG, larger, 90 | JPEG_PROGRESSIVE) : QByteArray()});
        }
        for (const auto &[name, bytes] : std::as_const(photos)) {
            for (int percent : {5, 25, 50})
                QTest::addRow("%s cut at %d %%", name, percent)
                    << bytes.left(bytes.size() * percent / 100) << QString();
        }
    }
    // libjpeg takes the data missing from a scan for zeros and fills the
    // whole picture the frame declares, gigabytes and minutes for a file of
    // a few hundred bytes. A file that cannot hold its first scan is refused
    // by the header check, at once; one that can opens as FreeImage decodes
    // it, however short of its later scans.
    void jpegThatCannotHoldItsFirstScanIsRefused()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QString, error);
        QVERIFY(!jpeg.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FIF_JPEG, &buffer, MaxImportBytes).error, error);
        QString message;
        const BitmapHandle b = loadBytes(jpeg, QStringLiteral("x.jpg"), MaxImportBytes, &message);
        if (!error.isEmpty()) {
            QVERIFY(!b);
            QCOMPARE(message, error);
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            return;
        }
        QVERIFY2(b, qPrintable(message));
        const BitmapHandle expected = loadedTheLongWay(jpeg);
        QVERIFY(expected);
        QVERIFY(samePixels(b, expected));
    }

    void jpegFirstScanTakesItsFewestBytes_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("least");
        // Where even the fewest bytes the first scan takes buy less work than
        // its blocks cost, so that the file is refused at that length too.
        QTest::addColumn<bool>("costly");
        const JpegComponents full = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}};
        const JpegComponents quarter = {{1, 2, 2}, {2, 1, 1}, {3, 1, 1}};
        const JpegComponents half = {{1, 2, 1}, {2, 1, 1}, {3, 1, 1}};
        // Huffman coding, a bit a block at the least. 3001 x 2999 in 4:2:0:
        // 376 x 375 blocks of luma, 188 x 188 of each chroma (1501 x 1500
        // samples); 4001 x 2001 in 4:2:2: 501 x 251 of luma, 251 x 251 of
        // each chroma.
        QTest::newRow("baseline 4:2:0, 3001 x 2999")
            << jpegUpToFirstScan(0xffc0, 3001, 2999, quarter, {1, 2, 3}) << (141000 + 2 * 35344 + 7) / 8 << false;
        QTest::newRow("baseline 4:2:2, 4001 x 2001")
            << jpegUpToFirstScan(0xffc0, 4001, 2001, half, {1, 2, 3}) << (125751 + 2 * 63001 + 7) / 8 << false;
        QTest::newRow("extended grey, 2560 x 1920")
            << jpegUpToFirstScan(0xffc1, 2560, 1920, {{1, 1, 1}}, {1}) << 320 * 240 / 8 << false;
        QTest::newRow("CMYK, 2100 x 2100")
            << jpegUpToFirstScan(0xffc0, 2100, 2100, {{'C', 1, 1}, {'M', 1, 1}, {'Y', 1, 1}, {'K', 1, 1}},
                                 {'C', 'M', 'Y', 'K'})
            << (263 * 263 * 4 + 7) / 8 << false;
        // A progressive picture's first scan, of some of its components.
        QTest::newRow("progressive, luma DC first")
            << jpegUpToFirstScan(0xffc2, 3001, 2999, quarter, {1}) << 141000 / 8 << false;
        QTest::newRow("progressive, one chroma's DC first")
            << jpegUpToFirstScan(0xffc2, 3001, 2999, quarter, {3}) << 35344 / 8 << false;
        QTest::newRow("progressive, AC first, out of order")
            << jpegUpToFirstScan(0xffc2, 3001, 2999, quarter, {1}, 1) << 141000 / 8 << false;
        QTest::newRow("lossless") << jpegUpToFirstScan(0xffc3, 2560, 1920, {{1, 1, 1}}, {1}) << 320 * 240 / 8 << false;
        // A picture of more pixels than the thumbnails a file may hold, 2^22,
        // and one of no more, which opens whatever it holds.
        QTest::newRow("grey, 2049 x 2048")
            << jpegUpToFirstScan(0xffc0, 2049, 2048, {{1, 1, 1}}, {1}) << 257 * 256 / 8 << false;
        QTest::newRow("grey, 2048 x 2048") << jpegUpToFirstScan(0xffc0, 2048, 2048, {{1, 1, 1}}, {1}) << 0 << false;
        // Arithmetic coding, a bit for every 65536 blocks: 2897 x 2897 blocks
        // a full component of 23170 x 23170, 1449 x 1449 a quarter one, far
        // more than those bytes buy; 512 x 512 a grey 4096 x 4096, within
        // the blocks any file may cost.
        QTest::newRow("arithmetic, 23170 x 23170")
            << jpegUpToFirstScan(0xffc9, 23170, 23170, full, {1, 2, 3}) << 49 << true;
        QTest::newRow("arithmetic progressive 4:2:0, 23170 x 23170")
            << jpegUpToFirstScan(0xffca, 23170, 23170, quarter, {1, 2, 3}) << 25 << true;
        QTest::newRow("arithmetic grey, 4096 x 4096")
            << jpegUpToFirstScan(0xffc9, 4096, 4096, {{1, 1, 1}}, {1}) << 1 << false;
        // Nothing libjpeg fills a picture from: no scan, a scan before the
        // frame, sampling it refuses.
        QTest::newRow("no scan") << jpegUpToFirstScan(0xffc0, 12000, 12000, full, {1, 2, 3}).chopped(14) << 0 << false;
        QTest::newRow("scan before the frame")
            << jpegUpToFirstScan(0xffc0, 12000, 12000, full, {1, 2, 3}, 0, true) << 0 << false;
        QTest::newRow("sampling of 5")
            << jpegUpToFirstScan(0xffc0, 12000, 12000, {{1, 5, 1}, {2, 1, 1}}, {1, 2}) << 0 << false;
    }
    // The header check's bound on a file's first scan: a file holding
    // exactly the fewest bytes that scan can take passes it, one byte short
    // of them is refused; where no bound applies, no data at all passes.
    // Only the scan's own bytes count, not those after the marker that ends
    // it.
    void jpegFirstScanTakesItsFewestBytes()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, least);
        QFETCH(bool, costly);
        const QString damaged = QStringLiteral("The JPEG file is damaged or incomplete.");
        const auto check = [](QByteArray jpeg) {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::ReadOnly);
            return checkImageHeader(FIF_JPEG, &buffer, MaxImportBytes).error;
        };
        QCOMPARE(check(header + QByteArray(least, '\0')), costly ? damaged : QString());
        if (least > 0) {
            QCOMPARE(check(header + QByteArray(least - 1, '\0')), damaged);
            QCOMPARE(check(header + QByteArray(least - 1, '\0') + QByteArray("\xff\xd9", 2) + QByteArray(least, '\0')),
                     damaged);
        }
    }

    void jpegScansCostOnlyWhatTheirBytesBuy_data()
    {
        using namespace costlyjpegs;
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("refused");
        // A grey 2048 x 2048 of 65536 blocks a scan, too small for the
        // first scan's rule: forty scans cost 2621440 blocks, the 1966080
        // any file may cost and 64 for each of 10240 bytes.
        QTest::newRow("forty scans that their bytes buy") << emptyScans(2048, 10240, 39) << false;
        QTest::newRow("forty scans a byte short") << emptyScans(2048, 10239, 39) << true;
        // What the fuzzer found: an arithmetic-coded first scan of 21 bytes
        // repeated 210 times, under a frame of 12000 x 12000, opened after
        // 134 s; its Huffman-coded twin, a first scan of zeros and 500 empty
        // ones, after 20 s.
        QTest::newRow("jpeg-arith-progressive-210-scans-12000x12000-4653b")
            << readAll(QStringLiteral(":/imageimport-regressions/jpeg-arith-progressive-210-scans-12000x12000-4653b"))
                   .mid(1)
            << true;
        QTest::newRow("Huffman, 500 empty scans") << emptyScans(12000, 1500 * 1500 / 8, 500) << true;
        // Every way the decoder still meets those scans: behind bytes it
        // passes over after a scan, fill bytes or a restart marker (which
        // count as the scan's), a second frame (which it refuses only once
        // it meets it), a segment ending the picture's lines, or naming a
        // component it does not know beside one it does.
        const QByteArray sof = segment(0xffc2, QByteArray("\x08\x07\xd0\x07\xd0\x01\x01\x11\x00", 9));
        const QList<std::tuple<const char *, QByteArray, int>> between = {
            {"bytes between segments", QByteArray("\x00\x12\x34", 3), 3},
            {"fill bytes", QByteArray("\xff\xff\xff", 3), 3},
            {"restart marker", QByteArray("\xff\xd3", 2), 2},
            {"second frame", sof, 0},
            {"lines ended", segment(0xffdc, QByteArray("\x2e\xe0", 2)), 0},
        };
        for (const auto &[name, bytes, counted] : between) {
            QTest::addRow("forty scans that their bytes buy, %s", name)
                << emptyScans(2048, 10240 - 39 * counted, 39, bytes) << false;
            QTest::addRow("forty scans a byte short, %s", name)
                << emptyScans(2048, 10239 - 39 * counted, 39, bytes) << true;
        }
        QByteArray unknown = emptyScans(2048, 10239, 39);
        unknown.replace(QByteArray("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10),
                        QByteArray("\xff\xda\x00\x0a\x02\x01\x00\x09\x00\x01\x3f\x00", 12));
        QTest::newRow("forty scans a byte short, an unknown component") << unknown << true;
        // A few hundred bytes of arithmetic coding under a frame of 23170 x
        // 23170: a blank picture after 13 to 33 s and 2.1 GB.
        for (const bool progressive : {false, true}) {
            const QByteArray small = gradient(true, progressive);
            QTest::addRow("arithmetic%s, 16 x 16", progressive ? " progressive" : "") << small << false;
            QTest::addRow("arithmetic%s, 16 x 16 declaring 23170 x 23170", progressive ? " progressive" : "")
                << declaring(small, 23170, 23170) << true;
        }
        // Zeros after the end of the picture are no part of its scans.
        QTest::newRow("zeros after the end, 23170 x 23170")
            << declaring(gradient(false, false), 23170, 23170) + QByteArray(1500000, '\0') << true;
        // A smooth picture coded progressive at a low quality, nearly all of
        // it runs of empty blocks, 19 blocks a byte.
        const BitmapHandle tiny(FreeImage_Allocate(18, 12, 24));
        for (int y = 0; y < 12; ++y) {
            BYTE *row = FreeImage_GetScanLine(tiny, y);
            for (unsigned i = 0; i < FreeImage_GetLine(tiny); ++i)
                row[i] = BYTE(i * 7 + unsigned(y) * 13);
        }
        const BitmapHandle smooth(FreeImage_Rescale(tiny, 3600, 2400, FILTER_BSPLINE));
        QTest::newRow("smooth 3600 x 2400, progressive at quality 30")
            << savedToMemory(FIF_JPEG, smooth, 30 | JPEG_PROGRESSIVE) << false;
    }
    // libjpeg decodes every scan over every block it names, however few its
    // bytes: the scans may cost only in proportion to the bytes that code
    // them, beyond what a small picture costs. A file whose scans cost more
    // is refused by the header check.
    void jpegScansCostOnlyWhatTheirBytesBuy()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, refused);
        QVERIFY(!jpeg.isEmpty());
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FIF_JPEG, &buffer, MaxImportBytes).error,
                 refused ? QStringLiteral("The JPEG file is damaged or incomplete.") : QString());
    }

    void jpegIsShownOnlyWhatItsScansCanUse_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("cut");
        // A 16 x 16 picture without its end, padded with zeros: its last
        // scan can take a few kilobytes, not the megabyte after it.
        for (const auto &[name, flags] : QList<QPair<const char *, int>>{
                 {"baseline", JPEG_SUBSAMPLING_420}, {"progressive", JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444}}) {
            const QByteArray small = smallJpeg(flags);
            QTest::addRow("%s, whole", name) << small << 0 << false;
            QTest::addRow("%s, zeros after its end", name) << small << 1 << false;
            QTest::addRow("%s, cut short", name) << small.chopped(40) << 0 << false;
            QTest::addRow("%s, zeros in place of its end", name) << small.chopped(2) << 1 << true;
        }
        QTest::addRow("arithmetic, zeros in place of its end")
            << costlyjpegs::gradient(true, false).chopped(2) << 4 << true;
        QTest::addRow("arithmetic progressive, zeros in place of its end")
            << costlyjpegs::gradient(true, true).chopped(2) << 4 << true;
    }
    // The decoder is shown a JPEG only as far as its scans can use, and the
    // picture comes out as from the whole file.
    void jpegIsShownOnlyWhatItsScansCanUse()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, padding);
        QFETCH(bool, cut);
        QByteArray padded = jpeg + QByteArray(padding << 20, '\0');
        QBuffer buffer(&padded);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const qint64 end = checkImageHeader(FIF_JPEG, &buffer, MaxImportBytes).decodeEnd;
        QCOMPARE(end >= 0, cut);
        if (cut)
            QVERIFY2(end > jpeg.size() - 2 && end < jpeg.size() + (qint64(1) << 20), qPrintable(QString::number(end)));
        const BitmapHandle expected = loadedTheLongWay(jpeg);
        QVERIFY(expected);
        const BitmapHandle b = loadBytes(padded, QStringLiteral("x.jpg"));
        QVERIFY(b);
        QVERIFY(samePixels(b, expected));
    }

    void psdHeaderOutsideTheFormatIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        // The 8 x 4 file with its header's fields replaced: version,
        // channels, height, width, depth and colour mode.
        const auto header = [](quint32 version, quint32 channels, quint32 height, quint32 width, quint32 depth,
                               quint32 mode) {
            Bytes b(true);
            b.raw("8BPS").u16(version).zeros(6).u16(channels).u32(height).u32(width).u16(depth).u16(mode);
            return b.data() + psd(QByteArray()).mid(26);
        };
        const QString damaged = QStringLiteral("The Photoshop file is damaged or incomplete.");
        QTest::newRow("sound") << header(1, 3, 4, 8, 8, 3) << QString();
        QTest::newRow("negative height") << header(1, 3, quint32(-5), 8, 8, 3) << damaged;
        QTest::newRow("no width") << header(1, 3, 4, 0, 8, 3) << damaged;
        QTest::newRow("30001 wide, version 1") << header(1, 3, 4, 30001, 8, 3) << damaged;
        QTest::newRow("depth 9") << header(1, 3, 4, 8, 9, 3) << damaged;
        QTest::newRow("57 channels") << header(1, 57, 4, 8, 8, 3) << damaged;
        QTest::newRow("colour mode 5") << header(1, 3, 4, 8, 8, 5) << damaged;
        QTest::newRow("beyond the import limit") << header(2, 3, 300000, 300000, 8, 3)
                                                 << QStringLiteral("The image is too large to open (300000 x 300000 pixels).");
        QByteArray colourData = header(1, 3, 4, 8, 8, 3);
        colourData[28] = char(0x40);
        QTest::newRow("colour data past the end") << colourData << damaged;
        QByteArray resources = header(1, 3, 4, 8, 8, 3);
        resources[32] = char(0x40);
        QTest::newRow("image resources past the end") << resources << damaged;
        QTest::newRow("cut short before its pixels") << header(1, 3, 4, 8, 8, 3).left(36) << damaged;
        // FreeImage's resource reader counts what each resource's reader
        // says it read. A sound section of every kind it reads ends where
        // the section does, and opens.
        QByteArray display(14, '\0');
        display[11] = char(100); // opacity
        const QByteArray everyKind = psdResource(1000, QByteArray(10, '\1'))
            + psdResource(1005, QByteArray(16, '\0')) + psdResource(1007, display)
            + psdResource(1034, QByteArray(1, '\1')) + psdResource(1037, QByteArray(4, '\0'))
            + psdResource(1046, QByteArray(2, '\0')) + psdResource(1047, QByteArray(2, '\0'))
            + psdResource(1060, QByteArray("<x:xmpmeta/>")) + psdResource(1077, QByteArray(20, '\2'));
        QTest::newRow("resources of every kind FreeImage reads") << psd(everyKind) << QString();
        display[11] = char(101);
        QTest::newRow("display information FreeImage throws on") << psd(psdResource(1007, display)) << damaged;
        // A header longer than the whole section: the skip cut to the
        // section's end as counted is one backwards, which FreeImage takes
        // for a skip of 4 GB that fails, and it counts the section read.
        // It would read the pixels from inside the resource.
        // A name of 143 bytes, and the section's length cut to 52.
        QByteArray longName = psdResource(2000, QByteArray(4, '\0'));
        longName.replace(6, 2, QByteArray(1, char(143)) + QByteArray(143, '\0'));
        QByteArray backwards = psd(longName);
        backwards[33] = char(52);
        QTest::newRow("a resource skip counted backwards") << backwards << damaged;
        // Run-length rows, 3 channels x 4 rows of 8 bytes, each a run of 8
        // copies of a byte but the sixth, which is given; lengths of 2
        // bytes in version 1 and of 4 in version 2.
        const auto rle = [](quint32 version, const QByteArray &sixth, quint32 sixthLength = 0) {
            Bytes b(true);
            b.raw("8BPS").u16(version).zeros(6).u16(3).u32(4).u32(8).u16(8).u16(3).u32(0).u32(0);
            if (version == 1)
                b.u32(0);
            else
                b.u32(0).u32(0);
            b.u16(1);
            for (int row = 0; row < 3 * 4; ++row) {
                const quint32 length = row == 5 ? (sixthLength ? sixthLength : quint32(sixth.size())) : 2;
                b.n(length, version == 1 ? 2 : 4);
            }
            for (int row = 0; row < 3 * 4; ++row) {
                if (row == 5)
                    b.raw(sixth);
                else
                    b.u8(0xf9).u8(quint32(row * 20));
            }
            return b.data();
        };
        const QByteArray run = QByteArray::fromHex("f964");
        QTest::newRow("run-length") << rle(1, run) << QString();
        QTest::newRow("run-length, version 2") << rle(2, run) << QString();
        QTest::newRow("run-length, literal and run") << rle(1, QByteArray::fromHex("0211223efc44")) << QString();
        QTest::newRow("run-length, literal past its row") << rle(1, QByteArray::fromHex("051122")) << damaged;
        QTest::newRow("run-length, run without its byte") << rle(1, QByteArray::fromHex("0011f9")) << damaged;
        QTest::newRow("run-length, a packet after the line is full")
            << rle(1, QByteArray::fromHex("f964f964f964")) << damaged;
        QTest::newRow("run-length, a row the file ends inside") << rle(1, run, 0x4000) << damaged;
        QTest::newRow("run-length, version 2, a row longer than the file") << rle(2, run, 0xfffffff0u) << damaged;
        // FreeImage unpacks each row into a line it keeps from row to row: a
        // row that writes less than its line leaves the rest as the row
        // before left it, and rows of no bytes make a picture of nothing.
        // Where the last packet runs past the line it is cut there. Rows of
        // planes the decoder does not read (the second and third channel of
        // a grey picture) are not unpacked.
        QTest::newRow("run-length, a row that writes half its line") << rle(1, QByteArray::fromHex("fd64")) << damaged;
        QTest::newRow("run-length, a row of no bytes") << rle(1, QByteArray()) << damaged;
        QTest::newRow("run-length, version 2, a row of no bytes") << rle(2, QByteArray()) << damaged;
        QTest::newRow("run-length, a run past the line's end") << rle(1, QByteArray::fromHex("f464")) << QString();
        QTest::newRow("run-length, packets that write nothing") << rle(1, QByteArray::fromHex("80f96480")) << QString();
        QByteArray greyOfThree = rle(1, QByteArray());
        greyOfThree[25] = char(1); // colour mode
        QTest::newRow("run-length grey of three channels, a row of no bytes in a plane it does not read")
            << greyOfThree << QString();
        // What the fuzzer found, after the byte that picks the name.
        for (const char *name : {"psd-negative-height-253-channels", "psd-depth-9", "psd-rle-lengths-past-the-end-115b",
                                 "psd-resources-past-the-end-63b", "psd-rle-after-a-skip-past-the-end-5154b",
                                 "psd-resource-skip-counted-backwards-588b"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1)
                                << damaged;
    }
    // FreeImage's Photoshop decoder writes past its buffers for a header the
    // format does not allow; such a header is refused before it runs.
    void psdHeaderOutsideTheFormatIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QString loadError;
        const BitmapHandle b = loadBytes(file, QStringLiteral("x.psd"), MaxImportBytes, &loadError);
        QCOMPARE(loadError, error);
        QCOMPARE(bool(b.get()), error.isEmpty());
    }

    void psdResources_data()
    {
        QTest::addColumn<QByteArray>("resources");
        QTest::addColumn<bool>("turned");
        QTest::newRow("sound EXIF") << psdResource(1058, exifBlock()) << true;
        // FreeImage's EXIF reader crashes on this block, as in a JPEG.
        QTest::newRow("EXIF with more entries than the block") << psdResource(1058, exifBlock(0xfbf7)) << false;
        QTest::newRow("sound EXIF after a damaged one")
            << psdResource(1058, exifBlock(0xfbf7)) + psdResource(1058, exifBlock()) << true;
        // FreeImage stops the program on an assertion when it reads this
        // resource and not the first EXIF one.
        QTest::newRow("second EXIF resource alone") << psdResource(1059, exifBlock()) << false;
        QTest::newRow("second EXIF resource beside the first")
            << psdResource(1058, exifBlock()) + psdResource(1059, exifBlock(0xfbf7)) << true;
        // Thumbnails FreeImage decodes at the size they declare.
        Bytes raw(true);
        raw.u32(0).u32(60000).u32(60000).u32(180000).u32(0).u32(0).u16(24).u16(1);
        QTest::newRow("raw thumbnail of 60000 x 60000") << psdResource(1036, raw.data()) << false;
        Bytes jpeg(true);
        jpeg.u32(1).u32(60000).u32(60000).u32(180000).u32(0).u32(0).u16(24).u16(1).raw(hugeFrameJpeg());
        QTest::newRow("JPEG thumbnail of 60000 x 60000") << psdResource(1033, jpeg.data()) << false;
        // The resolution reader takes 16 bytes of however many the resource
        // has, and FreeImage reads the next resource from inside this one.
        QByteArray resolution(16, '\0');
        resolution[1] = char(72);
        resolution[9] = char(72);
        QTest::newRow("damaged EXIF inside another resource")
            << psdResource(1005, resolution + psdResource(1058, exifBlock(0xfbf7))) << false;
        QTest::newRow("EXIF running past the end of the resources")
            << psdResource(1058, exifBlock(), 4096) << false;
        // A header the file ends inside: FreeImage goes on with a size it
        // never read. The fuzzer's case is kept among the regression inputs.
        QTest::newRow("thumbnail header cut short") << QByteArray("8BIM\x04\x09\x8f", 7) << false;
    }
    // A Photoshop file's image resources are read by FreeImage's own
    // readers, which trust what they declare. What they cannot read safely
    // is hidden from them, and the picture opens without it, upright as
    // stored; a sound EXIF block turns it (orientation 6).
    void psdResources()
    {
        QFETCH(QByteArray, resources);
        QFETCH(bool, turned);
        QString error;
        QByteArray file = psd(resources);
        if (QByteArray(QTest::currentDataTag()).endsWith("cut short")) {
            // The resource ends the file.
            file = file.left(file.indexOf("8BIM") + resources.size());
            QVERIFY(!loadBytes(file, QStringLiteral("x.psd"), MaxImportBytes, &error).get());
            QCOMPARE(error, QStringLiteral("The Photoshop file is damaged or incomplete."));
            return;
        }
        const BitmapHandle b = loadBytes(file, QStringLiteral("x.psd"), MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        const QSize size(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b)));
        QCOMPARE(size, turned ? QSize(4, 8) : QSize(8, 4));
    }

    void psdPixelsLookingLikeAResourceOpenAsStored_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Rows holding "8BIM" and a thumbnail's identifier, which the check
        // took for a resource and patched: the run-length row then unpacked
        // past its bytes, the raw one read 15 160 for 4 12.
        for (const char *name : {"psd-rle-8bim-in-pixel-row-55b", "psd-raw-8bim-in-pixel-row-56b"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1);
        // An EXIF resource's header running past the end of the file, in
        // the pixels of an RGB file.
        QByteArray rgb = psd(QByteArray());
        rgb.replace(rgb.size() - 40, 12, QByteArray("8BIM\x04\x22\0\0\x7f\xff\xff\xf0", 12));
        QTest::newRow("EXIF header in the pixels") << rgb;
    }
    // FreeImage reads image resources only in their section: bytes of the
    // pixels that look like one are left as they are, and the picture opens
    // as FreeImage alone decodes it.
    void psdPixelsLookingLikeAResourceOpenAsStored()
    {
        QFETCH(QByteArray, file);
        QString error;
        const BitmapHandle b = loadBytes(file, QStringLiteral("x.psd"), MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        const BitmapHandle expected = loadedTheLongWay(file);
        QVERIFY(expected);
        QVERIFY(samePixels(b, expected));
    }

    void fileCutShortOfItsPixelsIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("pixelsEnd"); // where the last byte the decoder reads ends
        QTest::addColumn<QString>("error");    // for a file one byte shorter
        const auto whole = [](const QByteArray &file) { return qint64(file.size()); };
        const auto made = [](const char *name) { return readAll(QStringLiteral(":/imageimport-made/") + name); };
        const QString tiffError = QStringLiteral("The TIFF file is damaged or incomplete.");
        // Strips of their rows, the last one shorter; tiles whole, the
        // padding past the picture's edge included.
        const QByteArray strips = tiffGrey(37, 23, 5, 0);
        QTest::newRow("TIFF, strips") << strips << int(FIF_TIFF) << whole(strips) << tiffError;
        const QByteArray tiles = tiffGrey(37, 23, 0, 16);
        QTest::newRow("TIFF, tiles") << tiles << int(FIF_TIFF) << whole(tiles) << tiffError;
        const QByteArray rgba = tiffFile(3, 2, 16, 2, QList<quint32>(24, 0x8000));
        QTest::newRow("TIFF, RGBA of 16 bits") << rgba << int(FIF_TIFF) << whole(rgba) << tiffError;
        // Rows of whole 32-bit words, of 16 bits in a Sun raster; the last
        // row's padding is not read for pixels, and need not be there.
        const QString bmpError = QStringLiteral("The BMP file is damaged or incomplete.");
        for (const char *name : {"ramp-imagemagick.bmp", "ramp-imagemagick-os2.bmp"})
            QTest::newRow(name) << made(name) << int(FIF_BMP) << whole(made(name)) - 1 << bmpError;
        const QString rasError = QStringLiteral("The Sun raster file is damaged or incomplete.");
        for (const char *name : {"ramp-imagemagick.ras", "ramp-imagemagick-palette.ras"})
            QTest::newRow(name) << made(name) << int(FIF_RAS) << whole(made(name)) - 1 << rasError;
        // DDS through FreeImage reads the whole blocks of the first level,
        // or its pixels, and nothing of the level's edge whole blocks miss.
        const QString ddsError = QStringLiteral("The DDS file is damaged or incomplete.");
        QTest::newRow("DDS, DXT1") << ddsFile(Dxt1, 37, 23) << int(FIF_DDS) << qint64(128 + 9 * 5 * 8) << ddsError;
        QTest::newRow("DDS, DXT5") << ddsFile(Dxt5, 37, 23) << int(FIF_DDS) << qint64(128 + 9 * 5 * 16) << ddsError;
        QTest::newRow("DDS, 24 bits") << ddsFile(Rgb24, 37, 23) << int(FIF_DDS) << qint64(128 + 37 * 23 * 3)
                                      << ddsError;
        // An uncompressed IFF's rows are read from its body on, whatever
        // size the body declares.
        const QString iffError = QStringLiteral("The IFF file is damaged or incomplete.");
        for (const char *name : {"twocolour-netpbm.iff", "ramp-netpbm.iff"})
            QTest::newRow(name) << made(name) << int(FIF_IFF) << whole(made(name)) << iffError;
        QByteArray emptyBody = made("twocolour-netpbm.iff");
        emptyBody.replace(emptyBody.indexOf("BODY") + 4, 4, QByteArray(4, '\0'));
        QTest::newRow("IFF whose body declares no bytes")
            << emptyBody << int(FIF_IFF) << whole(emptyBody) - 1 << iffError;
        // PCX lines of even length; run-length pairs of 63 bytes, which
        // may run on into the next line, are the fewest bytes they take.
        const QString pcxError = QStringLiteral("The PCX file is damaged or incomplete.");
        QByteArray pcxLines;
        for (int i = 0; i < 23 * 3 * 38; ++i)
            pcxLines.append(char(i * 7 % 192));
        const QByteArray pcxRaw = pcxFile(37, 23, 38, false, pcxLines);
        QTest::newRow("PCX, uncompressed") << pcxRaw << int(FIF_PCX) << whole(pcxRaw) - 1 << pcxError;
        // FreeImage itself carries no run on into the next line: it reads
        // past these bytes into a buffer of its own it never filled, so that
        // what the file shows is not defined, only that it opens.
        const QByteArray pcxRuns = pcxFile(63, 2, 64, true, QByteArray::fromHex("ff0aff14ff1eff28ff32ff3cc646"));
        QTest::newRow(PixelsUndefined) << pcxRuns << int(FIF_PCX) << whole(pcxRuns) << pcxError;
        // An uncompressed OpenEXR file holds every line, after the offsets
        // of its chunks and their heads.
        QTest::newRow("OpenEXR by ImageMagick") << made("ramp-imagemagick.exr") << int(FIF_EXR)
                                                << whole(made("ramp-imagemagick.exr"))
                                                << QStringLiteral("The OpenEXR file is damaged or incomplete.");
        // FreeImage reads one plane of a grey picture, and four at most of
        // a colour one; rows of bits are whole bytes.
        const QString psdError = QStringLiteral("The Photoshop file is damaged or incomplete.");
        const QByteArray rgb = psdPlanes(3, 3, 8, 8, 4);
        QTest::newRow("Photoshop RGB") << rgb << int(FIF_PSD) << whole(rgb) << psdError;
        QTest::newRow("Photoshop grey of three channels")
            << psdPlanes(1, 3, 8, 8, 4) << int(FIF_PSD) << qint64(40 + 8 * 4) << psdError;
        QTest::newRow("Photoshop RGB of five channels, 16 bits")
            << psdPlanes(3, 5, 16, 7, 3) << int(FIF_PSD) << qint64(40 + 4 * 3 * 14) << psdError;
        QTest::newRow("Photoshop bitmap 9 wide") << psdPlanes(0, 1, 1, 9, 5) << int(FIF_PSD) << qint64(40 + 5 * 2)
                                                 << psdError;
        const QByteArray psdMade = made("ramp-imagemagick-raw.psd");
        QTest::newRow("Photoshop by ImageMagick") << psdMade << int(FIF_PSD) << whole(psdMade) << psdError;
        // Run-length rows end the file, the last one running past its end
        // when it is cut; at their fewest bytes they are runs of 128, a row
        // of 256 bytes in 4.
        for (const char *name : {"ramp-imagemagick-rle.psd", "ramp-imagemagick-rle.psb", "ramp-imagemagick-rle-8.psb",
                                 "ramp-imagemagick-rle-grey.psb"})
            QTest::newRow(name) << made(name) << int(FIF_PSD) << whole(made(name)) << psdError;
        Bytes psdRuns(true);
        psdRuns.raw("8BPS").u16(1).zeros(6).u16(1).u32(2).u32(256).u16(8).u16(1).u32(0).u32(0).u32(0);
        psdRuns.u16(1).u16(4).u16(4).raw(QByteArray::fromHex("8110812081308140"));
        QTest::newRow("Photoshop run-length, runs of 128")
            << psdRuns.data() << int(FIF_PSD) << whole(psdRuns.data()) << psdError;
        // The header as FreeImage reads it: a comment, the scale after the
        // size on its line.
        const QString pfmError = QStringLiteral("The PFM file is damaged or incomplete.");
        const QByteArray pfm = pfmFile("PF\n# made here\n3 2 -1.0\n", 3 * 2 * 3);
        QTest::newRow("PFM") << pfm << int(FIF_PFM) << whole(pfm) << pfmError;
        for (const char *name : {"ramp-imagemagick.pfm", "ramp-netpbm.pfm"})
            QTest::newRow(name) << made(name) << int(FIF_PFM) << whole(made(name)) << pfmError;
        // Radiance scanlines at their fewest bytes: flat below 8 pixels,
        // runs of 127 from there.
        const QString hdrError = QStringLiteral("The HDR file is damaged or incomplete.");
        const QByteArray flat = hdrFile(5, 3, false);
        QTest::newRow("HDR, flat") << flat << int(FIF_HDR) << whole(flat) << hdrError;
        const QByteArray runs = hdrFile(300, 2, true);
        QTest::newRow("HDR, runs") << runs << int(FIF_HDR) << whole(runs) << hdrError;
        // Each line read up to its first NUL byte, the header ended by a line
        // that starts with one, and the sides in the other order, which the
        // decoder takes as height, then width.
        QByteArray nuls = flat;
        nuls.replace("#?RADIANCE\n", QByteArray("#?RA\0DIANCE\n", 12));
        nuls.replace("rgbe\n\n-Y 3 +X 5\n", QByteArray("rgbe\n\0\n+X 3 +Y 5\0 +X 1\n", 23));
        QTest::newRow("HDR, NUL bytes, sides the other way") << nuls << int(FIF_HDR) << whole(nuls) << hdrError;
        QTest::newRow("HDR by ImageMagick, one colour")
            << made("red-imagemagick.hdr") << int(FIF_HDR) << whole(made("red-imagemagick.hdr")) << hdrError;
    }
    // A file that holds every byte of pixels its decoder reads opens as
    // FreeImage decodes the whole of it; one byte fewer is refused by the
    // header check, before the decoder allocates the picture and takes the
    // missing part for blank or fails after seconds.
    void fileCutShortOfItsPixelsIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, format);
        QFETCH(qint64, pixelsEnd);
        QFETCH(QString, error);
        QVERIFY(pixelsEnd <= file.size());
        QString message;
        const BitmapHandle b = loadBytes(file.left(pixelsEnd), QStringLiteral("x"), MaxImportBytes, &message);
        QVERIFY2(b, qPrintable(message));
        if (qstrcmp(QTest::currentDataTag(), PixelsUndefined) != 0) {
            const BitmapHandle expected = loadedTheLongWay(file);
            QVERIFY(expected);
            QVERIFY(samePixels(b, expected));
        }

        QByteArray cut = file.left(pixelsEnd - 1);
        QBuffer buffer(&cut);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FREE_IMAGE_FORMAT(format), &buffer, MaxImportBytes).error, error);
        QVERIFY(!loadBytes(cut, QStringLiteral("x"), MaxImportBytes, &message).get());
        QCOMPARE(message, error);
    }

    void headerOnlyFileIsRefusedByTheCheck_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("error");
        // What took seconds and gigabytes: a Photoshop file opened blank
        // after 20 s, the others failed after allocating the picture.
        // After the byte that picks the name.
        const auto found = [](const char *name) {
            return readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1);
        };
        QTest::newRow("psd") << found("psd-raw-rgba32f-8000x8000-header-only-40b") << int(FIF_PSD)
                             << "The Photoshop file is damaged or incomplete.";
        // Run-length rows of no bytes: a Photoshop file of 72 KB opened blank
        // as 12000 x 12000 after 9.5 s and 1 GB, a grey one of 46 KB as
        // 23170 x 23170 with 2.6 GB. Alike in version 2 (lengths of 4
        // bytes) and at every depth, 32 bits included, which FreeImage does
        // not decode.
        QTest::newRow("psd, run-length") << found("psd-rle-empty-rows-rgb8-12000x12000-72kb") << int(FIF_PSD)
                                         << "The Photoshop file is damaged or incomplete.";
        const auto emptyRows = [](quint32 version, quint32 channels, quint32 side, quint32 depth, quint32 mode) {
            Bytes b(true);
            b.raw("8BPS").u16(version).zeros(6).u16(channels).u32(side).u32(side).u16(depth).u16(mode);
            b.u32(0).u32(0).zeros(version == 1 ? 4 : 8).u16(1);
            return b.zeros(qsizetype(channels) * side * (version == 1 ? 2 : 4)).data();
        };
        const struct
        {
            const char *name;
            quint32 version, channels, side, depth, mode;
        } empty[] = {{"psd, run-length grey", 1, 1, 23170, 8, 1},
                     {"psd, run-length bitmap", 1, 1, 23170, 1, 0},
                     {"psd, run-length of 32 bits", 1, 3, 8000, 32, 3},
                     {"psb, run-length of 16 bits", 2, 3, 12000, 16, 3}};
        for (const auto &e : empty)
            QTest::newRow(e.name) << emptyRows(e.version, e.channels, e.side, e.depth, e.mode) << int(FIF_PSD)
                                  << "The Photoshop file is damaged or incomplete.";
        QTest::newRow("pfm") << found("pfm-rgb-12000x12000-header-only-20b") << int(FIF_PFM)
                             << "The PFM file is damaged or incomplete.";
        QTest::newRow("hdr") << found("hdr-8000x8000-header-only-51b") << int(FIF_HDR)
                             << "The HDR file is damaged or incomplete.";
        QTest::newRow("exr") << found("exr-20000x20000-header-only-313b") << int(FIF_EXR)
                             << "The OpenEXR file is damaged or incomplete.";
        // Headers alone that FreeImage opened blank after 6 to 13 seconds
        // and 1.2 to 1.6 GB.
        Bytes bmp;
        bmp.raw("BM").u32(54).u32(0).u32(54).u32(40).u32(20000).u32(20000).u16(1).u16(32).zeros(24);
        QTest::newRow("bmp") << bmp.data() << int(FIF_BMP) << "The BMP file is damaged or incomplete.";
        Bytes ras(true);
        ras.u32(0x59a66a95).u32(20000).u32(20000).u32(32).u32(0).u32(1).u32(0).u32(0);
        QTest::newRow("ras") << ras.data() << int(FIF_RAS) << "The Sun raster file is damaged or incomplete.";
        QTest::newRow("pcx") << pcxFile(23000, 23000, 23000, true, QByteArray()) << int(FIF_PCX)
                             << "The PCX file is damaged or incomplete.";
        QTest::newRow("dds") << ddsFile(Dxt1, 16384, 16384).left(128) << int(FIF_DDS)
                             << "The DDS file is damaged or incomplete.";
        Bytes iff(true);
        iff.raw("FORM").u32(48).raw("ILBM").raw("BMHD").u32(20).u16(20000).u16(20000).zeros(4).u8(24).zeros(11);
        QTest::newRow("iff") << iff.raw("BODY").u32(0).data() << int(FIF_IFF) << "The IFF file is damaged or incomplete.";
        // Any file named so opened as a blank PhotoCD picture.
        QTest::newRow("pcd") << QByteArray(1000, '\x11') << int(FIF_PCD) << "The PhotoCD file is damaged or incomplete.";
    }
    void headerOnlyFileIsRefusedByTheCheck()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, format);
        QFETCH(QString, error);
        QVERIFY(!file.isEmpty());
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(checkImageHeader(FREE_IMAGE_FORMAT(format), &buffer, MaxImportBytes).error, error);
        QString message;
        const QString name = format == FIF_PCD ? QStringLiteral("x.pcd") : QStringLiteral("x");
        QVERIFY(!loadBytes(file, name, MaxImportBytes, &message).get());
        QCOMPARE(message, error);
    }

    void filesMadeByOtherProgramsOpen_data()
    {
        QTest::addColumn<QString>("name");
        const QDir dir(QStringLiteral(":/imageimport-made"));
        for (const QString &name : dir.entryList(QDir::Files))
            QTest::newRow(qPrintable(name)) << name;
    }
    // What other programs write passes the header checks and opens as
    // FreeImage alone decodes it, the photos turned by their EXIF block.
    void filesMadeByOtherProgramsOpen()
    {
        QFETCH(QString, name);
        const QByteArray data = readAll(QStringLiteral(":/imageimport-made/") + name);
        QString error;
        const BitmapHandle b = loadBytes(data, name, MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        const QSize size(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b)));
        QCOMPARE(size, name.startsWith(QLatin1String("photo")) ? QSize(23, 37) : QSize(37, 23));
        const BitmapHandle expected = loadedTheLongWay(data);
        QVERIFY(expected);
        QVERIFY(samePixels(b, expected));
    }

    void fuzzerFindingsEndCleanly_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(":/imageimport-regressions"));
        for (const QString &name : dir.entryList(QDir::Files))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    // Inputs the import fuzzer found. Its first byte picks the file name the
    // reader is given, as in the harness.
    void fuzzerFindingsEndCleanly()
    {
        QFETCH(QString, path);
        static const char *const names[] = {"input.dds", "input.png",  "input.jpg", "input.tif", "input.bmp",
                                            "input.tga", "input.gif",  "input.DDS", "input.wbmp", "input.sgi",
                                            "input.xbm", "input.iff",  "input.koa", "input.j2k", "input.mng",
                                            "input.DDS"};
        const QByteArray input = readAll(path);
        QVERIFY(!input.isEmpty());
        const QString name = QString::fromLatin1(names[quint8(input.at(0)) % 16]);
        loadBytes(input.mid(1), name, qint64(64) << 20);
    }

    void missingAndUnknownFilesFail()
    {
        QTemporaryDir dir;
        QCOMPARE(loadImageFile(dir.filePath(QStringLiteral("absent.png"))), nullptr);
        QFile f(dir.filePath(QStringLiteral("noise.xyz")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
        f.close();
        QCOMPARE(loadImageFile(f.fileName()), nullptr);
        QCOMPARE(loadBytes(QByteArray(), QStringLiteral("x.png")), nullptr);
    }

    // TGA files as writers lay them out: an 18-byte header, a colour map
    // for the 8-bit kinds, then rows from the bottom (or from the top with
    // descriptor bit 5), raw or in run-length packets.
    static QByteArray tga(int type, int depth, int width, int height, const QByteArray &pixels,
                          int descriptor = 0, const QByteArray &map = QByteArray(), int mapBits = 0)
    {
        Bytes b;
        b.u8(0).u8(map.isEmpty() ? 0 : 1).u8(quint32(type));
        b.u16(0).u16(mapBits ? quint32(map.size() * 8 / mapBits) : 0).u8(quint32(mapBits));
        b.u16(0).u16(0).u16(quint32(width)).u16(quint32(height)).u8(quint32(depth)).u8(quint32(descriptor));
        return b.raw(map).raw(pixels).data();
    }
    void tgaOpens_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<quint32>>("topRowThenBottomRow");
        const QByteArray bgr = QByteArray::fromHex("0000ff" "00ff00" "ff0000" "ffffff");
        QTest::newRow("24-bit") << tga(2, 24, 2, 2, bgr) << QList<quint32>{0xff0000ffu, 0xffffffffu, 0xffff0000u,
                                                                         0xff00ff00u};
        QTest::newRow("24-bit from the top")
            << tga(2, 24, 2, 2, bgr, 0x20) << QList<quint32>{0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
        QTest::newRow("32-bit") << tga(2, 32, 1, 2, QByteArray::fromHex("10203080" "405060ff"), 8)
                                << QList<quint32>{0xff605040u, 0x80302010u};
        // 5 bits a channel, which convert exactly at 0 and 31.
        QTest::newRow("16-bit") << tga(2, 16, 2, 1, QByteArray::fromHex("007c" "1f00"))
                                << QList<quint32>{0xffff0000u, 0xff0000ffu};
        QTest::newRow("grey") << tga(3, 8, 1, 2, QByteArray::fromHex("4080")) << QList<quint32>{0xff808080u,
                                                                                               0xff404040u};
        const QByteArray map = QByteArray::fromHex("0000ff" "00ff00");
        QTest::newRow("colour-mapped") << tga(1, 8, 2, 1, QByteArray::fromHex("0100"), 0, map, 24)
                                       << QList<quint32>{0xff00ff00u, 0xffff0000u};
        QTest::newRow("colour-mapped, run-length")
            << tga(9, 8, 3, 1, QByteArray::fromHex("8101" "0000"), 0, map, 24)
            << QList<quint32>{0xff00ff00u, 0xff00ff00u, 0xffff0000u};
        // A row of a run and a row of raw pixels.
        QTest::newRow("32-bit run-length")
            << tga(10, 32, 2, 2, QByteArray::fromHex("81" "0000ffff" "01" "00ff00ff" "ff0000ff"), 0x28)
            << QList<quint32>{0xffff0000u, 0xffff0000u, 0xff00ff00u, 0xff0000ffu};
        // A run that goes on into the next row, as some writers make them.
        QTest::newRow("24-bit run across rows")
            << tga(10, 24, 3, 2, QByteArray::fromHex("00" "ffffff" "83" "0000ff" "00" "00ff00"))
            << QList<quint32>{0xffff0000u, 0xffff0000u, 0xff00ff00u, 0xffffffffu, 0xffff0000u, 0xffff0000u};
        QTest::newRow("16-bit run-length") << tga(10, 16, 2, 1, QByteArray::fromHex("81" "e003"))
                                           << QList<quint32>{0xff00ff00u, 0xff00ff00u};
        // A version 2 file whose extension area points to a postage stamp of
        // 1 x 1 pixels.
        QByteArray stamped = tga(2, 24, 2, 2, bgr);
        const qint64 stampAt = stamped.size();
        stamped += QByteArray::fromHex("0101" "102030");
        const qint64 extensionAt = stamped.size();
        QByteArray extension(495, '\0');
        extension[0] = char(0xef);
        extension[1] = char(0x01);
        putLE32(extension, 486, quint32(stampAt));
        stamped += extension;
        Bytes footer;
        footer.u32(quint32(extensionAt)).u32(0).raw(QByteArray("TRUEVISION-XFILE.", 18));
        stamped += footer.data();
        QTest::newRow("version 2 with a postage stamp")
            << stamped << QList<quint32>{0xff0000ffu, 0xffffffffu, 0xffff0000u, 0xff00ff00u};
    }
    // Each kind of TGA the decoder reads opens with its pixels where they
    // belong: the header check leaves sound files alone.
    void tgaOpens()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<quint32>, topRowThenBottomRow);
        QString error;
        const BitmapHandle b = loadBytes(data, QStringLiteral("x.tga"), MaxImportBytes, &error);
        QVERIFY2(b, qPrintable(error));
        const int width = int(FreeImage_GetWidth(b));
        QCOMPARE(int(FreeImage_GetHeight(b)) * width, int(topRowThenBottomRow.size()));
        QList<quint32> pixels;
        for (int y = 0; y < int(FreeImage_GetHeight(b)); ++y)
            for (int x = 0; x < width; ++x)
                pixels.append(pixel(b, x, y));
        QCOMPARE(pixels, topRowThenBottomRow);
    }

    void tgaThatCannotHoldItsPixelsIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray rle = tga(10, 32, 2, 2, QByteArray::fromHex("81" "000000ff" "01" "00ff00ff" "ff0000ff"));
        QTest::newRow("uncompressed pixels cut short") << tga(2, 24, 2, 2, QByteArray(11, 'x'));
        QTest::newRow("packets cut short") << rle.chopped(1);
        QTest::newRow("packets run out") << tga(10, 32, 2, 2, QByteArray::fromHex("01" "000000ff" "000000ff"));
        QTest::newRow("run past the last row") << tga(10, 32, 2, 2, QByteArray::fromHex("84" "000000ff" "000000"));
        // Less data than a pixel for each row: the decoder's cache is that small.
        QTest::newRow("rows shorter than a pixel") << tga(10, 32, 1, 16, QByteArray::fromHex("8f" "000000ff"));
        // The decoder allocates the bitmap before it finds it cannot read
        // such pixels.
        QTest::newRow("depth and type apart") << tga(9, 32, 1, 1, QByteArray(4, 'x'));
        QTest::newRow("colour map beyond 256 entries")
            << tga(1, 8, 1, 1, QByteArray(1, '\0'), 0, QByteArray(257 * 3, 'x'), 24);
        QByteArray stamp = tga(2, 24, 1, 1, QByteArray(3, 'x')) + QByteArray::fromHex("ffff") + QByteArray(495, '\0');
        putLE32(stamp, stamp.size() - 9, 21);
        Bytes footer;
        footer.u32(23).u32(0).raw(QByteArray("TRUEVISION-XFILE.", 18));
        QTest::newRow("postage stamp beyond its data") << stamp + footer.data();
        // What the fuzzer found, after the byte that picks the name.
        for (const char *name : {"tga-rle-593x25982-20b", "tga-rle-runs-out-133b", "tga-type-9-of-32-bits"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1);
    }
    // A header and two bytes made the decoder declare 593 x 25982 pixels and
    // spend minutes going back over the end of the data for each of them.
    // Files that cannot hold what their header declares are refused first.
    void tgaThatCannotHoldItsPixelsIsRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(data.size() >= 18);
        QString error;
        QCOMPARE(loadBytes(data, QStringLiteral("x.tga"), MaxImportBytes, &error), nullptr);
        QCOMPARE(error, QStringLiteral("The TGA file is damaged or incomplete."));
    }

    // A 74-byte icon declaring two pixels by eight million rows kept the
    // decoder reading for seconds; an icon whose colour rows lie beyond the
    // file is refused first.
    void icoThatCannotHoldItsRowsIsRefused()
    {
        const QByteArray data =
            readAll(QStringLiteral(":/imageimport-regressions/ico-rows-beyond-file-74b")).mid(1);
        QString error;
        QCOMPARE(loadBytes(data, QStringLiteral("x.ico"), MaxImportBytes, &error), nullptr);
        QCOMPARE(error, QStringLiteral("The ICO file is damaged or incomplete."));
    }

    void netpbmFiles_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error"); // empty: the file opens
        const QString ppm = QStringLiteral("The PPM file is damaged or incomplete.");
        const QString pgm = QStringLiteral("The PGM file is damaged or incomplete.");
        const QString pbm = QStringLiteral("The PBM file is damaged or incomplete.");
        QTest::newRow("raw colour") << QByteArray("P6 2 1 255\n" "abcdef") << QString();
        QTest::newRow("raw colour, comment") << QByteArray("P6\n# made here\n2 1\n255\n" "abcdef") << QString();
        QTest::newRow("raw grey of 16 bits") << QByteArray("P5 2 1 65535\n" "abcd") << QString();
        QTest::newRow("plain colour") << QByteArray("P3 1 1 255 1 2 3\n") << QString();
        QTest::newRow("raw bitmap") << QByteArray("P4 9 2\n" "abcd") << QString();
        QTest::newRow("raw colour cut short") << QByteArray("P6 2 1 255\n" "abcde") << ppm;
        QTest::newRow("raw grey of 16 bits cut short") << QByteArray("P5 2 1 256\n" "abc") << pgm;
        QTest::newRow("raw bitmap cut short") << QByteArray("P4 9 2\n" "abc") << pbm;
        QTest::newRow("plain colour cut short") << QByteArray("P3 2 1 255 1 2 3 4 5") << ppm;
        QTest::newRow("no samples after the header") << QByteArray("P6 2 1 255") << ppm;
        QTest::newRow("no depth") << QByteArray("P6 2 1") << ppm;
        QTest::newRow("depth beyond 16 bits") << QByteArray("P5 1 1 65536\n" "ab") << pgm;
        QTest::newRow("noise in the header") << QByteArray("P6 2 \xe8 1 255\n" "abcdef") << ppm;
        QTest::newRow("side beyond any size") << QByteArray("P5 99999999999 1 255\n" "a") << pgm;
        // What the fuzzer found, after the byte that picks the name: a header
        // of 55255 columns over a hundred bytes, read a sample at a time.
        QTest::newRow("ppm-cut-short-55255-wide-104b")
            << readAll(QStringLiteral(":/imageimport-regressions/ppm-cut-short-55255-wide-104b")).mid(1) << ppm;
        // FreeImage ends a comment at a line feed only, and takes the
        // character after a number as its end: headers it reads otherwise
        // than the format are refused.
        QTest::newRow("comment ended by a carriage return and a line feed")
            << QByteArray("P5\n# made\r\n2 1\n255\n" "ab") << QString();
        QTest::newRow("comment ended by a carriage return") << QByteArray("P5\n# x\r2 1\n255\n" "ab") << pgm;
        QTest::newRow("comment right after a number") << QByteArray("P5 2#x\n1 255\n" "ab") << pgm;
        for (const char *name : {"pgm-comment-ended-by-cr-35b", "pgm-hash-right-after-number"})
            QTest::newRow(name) << readAll(QStringLiteral(":/imageimport-regressions/") + QLatin1String(name)).mid(1)
                                << pgm;
    }
    // The decoder goes on asking for samples after the end of the file, so a
    // header over a few bytes cost seconds; such files are refused first.
    void netpbmFiles()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QString message;
        const BitmapHandle b = loadBytes(data, QStringLiteral("x.pnm"), MaxImportBytes, &message);
        QCOMPARE(message, error);
        QCOMPARE(b != nullptr, error.isEmpty());
    }

    // Going back on a device being read needs no look at its size, which is
    // a system call for a file; forward past the end still fails, and a
    // device being written may be sought past its end.
    void seekingBackAsksNoSize()
    {
        class Counted : public QBuffer
        {
        public:
            qint64 size() const override
            {
                ++sizes;
                return QBuffer::size();
            }
            mutable int sizes = 0;
        };
        Counted device;
        device.setData(QByteArray(100, 'x'));
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(qtIoSeek(&device, 60, SEEK_SET), 0);
        device.sizes = 0;
        QCOMPARE(qtIoSeek(&device, -10, SEEK_CUR), 0);
        QCOMPARE(qtIoSeek(&device, 20, SEEK_SET), 0);
        QCOMPARE(qtIoSeek(&device, 0, SEEK_CUR), 0);
        QCOMPARE(device.sizes, 0);
        QCOMPARE(qtIoTell(&device), 20L);
        QCOMPARE(qtIoSeek(&device, 101, SEEK_SET), -1);
        QCOMPARE(qtIoSeek(&device, 100, SEEK_SET), 0);
        QCOMPARE(qtIoSeek(&device, -101, SEEK_CUR), -1);
        Counted written;
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(qtIoSeek(&written, 8, SEEK_SET), 0);
        char ab[] = "ab";
        QCOMPARE(qtIoWrite(ab, 1, 2, &written), 2u);
        QCOMPARE(written.data(), QByteArray(8, '\0') + "ab");
    }
};

QTEST_MAIN(TestImageImport)

} // namespace tst_imageimport

#include "tst_imageimport.moc"
