#include "ImageImport.h"

#include "FreeImageQtIO.h"
#include "ImageImportHeaders.h"
#include "JpegDecode.h"
#include "TsanAnnotations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QVector>
#include <QtConcurrent>

#include <SOIL/stb_image_aug.h>
// SOIL's DDS header lacks C linkage guards of its own.
extern "C" {
#include <SOIL/stbi_DDS_aug.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

bool importSizeAllowed(qint64 width, qint64 height, qint64 maxBytes)
{
    if (width < 1 || height < 1 || maxBytes < 1)
        return false;
    // Divided rather than multiplied: a header may claim 2^32 on each side,
    // and a size computed from several of its fields far more.
    if (height > (maxBytes - 1) / 4)
        return false;
    return width <= (maxBytes - 1) / (4 * height);
}

namespace {

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

QString tooLargeMessage(qint64 width, qint64 height)
{
    return importText("The image is too large to open (%1 x %2 pixels).").arg(width).arg(height);
}

quint32 readLE32(const QByteArray &data, int offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

constexpr int DdsHeaderBytes = 128;

// Header fields as SOIL's decoder lays them out (little-endian).
enum DdsOffset {
    DdsMagic = 0,
    DdsSize = 4,
    DdsFlags = 8,
    DdsHeight = 12,
    DdsWidth = 16,
    DdsMipMapCount = 28,
    DdsPixelFormatSize = 76,
    DdsPixelFormatFlags = 80,
    DdsFourCC = 84,
    DdsRgbBitCount = 88,
    DdsCaps1 = 108,
    DdsCaps2 = 112,
};

constexpr quint32 fourCC(char a, char b, char c, char d)
{
    return quint32(quint8(a)) | quint32(quint8(b)) << 8 | quint32(quint8(c)) << 16 | quint32(quint8(d)) << 24;
}

FIBITMAP *loadDds(QIODevice *device, qint64 maxBytes, QString *error)
{
    const QString refused = importText("The DDS file is damaged, too large, or of a kind that cannot be opened.");
    // SOIL takes an int length.
    const qint64 available = device->size() - device->pos();
    if (available < DdsHeaderBytes || available > INT_MAX) {
        setError(error, refused);
        return nullptr;
    }
    const QByteArray data = device->read(available);
    if (!ddsDataAcceptable(data, maxBytes)) {
        setError(error, refused);
        return nullptr;
    }

    int w = 0, h = 0, channels = 0;
    stbi_uc *rgba = stbi_dds_load_from_memory(reinterpret_cast<const stbi_uc *>(data.constData()),
                                              int(data.size()), &w, &h, &channels, 4);
    if (!rgba) {
        setError(error, refused);
        return nullptr;
    }
    FIBITMAP *bitmap = nullptr;
    if (importSizeAllowed(w, h, maxBytes))
        bitmap = FreeImage_Allocate(w, h, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (bitmap) {
        // The first decoded row becomes scanline 0, which is the top row that
        // callers expect.
        for (int y = 0; y < h; ++y) {
            const stbi_uc *in = rgba + qsizetype(y) * w * 4;
            auto *out = reinterpret_cast<quint32 *>(FreeImage_GetScanLine(bitmap, y));
            for (int x = 0; x < w; ++x, in += 4)
                out[x] = quint32(in[3]) << 24 | quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
        }
    }
    stbi_image_free(rgba);
    if (!bitmap)
        setError(error, refused);
    return bitmap;
}

// Makes a conversion's result carry what the source carried; FreeImage's
// conversions do not all keep metadata and resolution.
FIBITMAP *replaceBitmap(FIBITMAP *source, FIBITMAP *result)
{
    if (result && result != source) {
        FreeImage_CloneMetadata(result, source);
        FreeImage_SetDotsPerMeterX(result, FreeImage_GetDotsPerMeterX(source));
        FreeImage_SetDotsPerMeterY(result, FreeImage_GetDotsPerMeterY(source));
    }
    if (result != source)
        FreeImage_Unload(source);
    return result;
}

int exifOrientation(FIBITMAP *bitmap)
{
    FITAG *tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return 1;
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1
        || FreeImage_GetTagLength(tag) < 2 || !FreeImage_GetTagValue(tag))
        return 1;
    return *static_cast<const WORD *>(FreeImage_GetTagValue(tag));
}

FIBITMAP *rotated(FIBITMAP *bitmap, double angle)
{
    return replaceBitmap(bitmap, FreeImage_Rotate(bitmap, angle, nullptr));
}

// Turns the bitmap so that it stands as the EXIF orientation means it to be
// seen. Null when a rotation fails.
FIBITMAP *applyOrientation(FIBITMAP *bitmap, int orientation)
{
    switch (orientation) {
    case 2:
        FreeImage_FlipHorizontal(bitmap);
        return bitmap;
    case 3:
        FreeImage_FlipHorizontal(bitmap);
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 4:
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 5:
        FreeImage_FlipHorizontal(bitmap);
        return rotated(bitmap, 90);
    case 6:
        return rotated(bitmap, 270);
    case 7:
        FreeImage_FlipHorizontal(bitmap);
        return rotated(bitmap, 270);
    case 8:
        return rotated(bitmap, 90);
    default:
        return bitmap;
    }
}

// The device as a decoder is to see it: the same bytes with a few replaced.
class PatchedDevice : public QIODevice
{
public:
    PatchedDevice(QIODevice *source, qint64 start, const QList<QPair<qint64, QByteArray>> &patches)
        : m_source(source)
        , m_start(start)
        , m_patches(patches)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        seek(source->pos());
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source->size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        if (!m_source->seek(at))
            return -1;
        const qint64 got = m_source->read(data, maxSize);
        for (const auto &[offset, bytes] : m_patches) {
            const qint64 patchStart = m_start + offset;
            const qint64 from = qMax(at, patchStart);
            const qint64 to = qMin(at + got, patchStart + bytes.size());
            for (qint64 i = from; i < to; ++i)
                data[i - at] = bytes[i - patchStart];
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_source;
    qint64 m_start;
    QList<QPair<qint64, QByteArray>> m_patches;
};

quint32 straightened(quint64 colour, quint64 alpha, quint64 max)
{
    return alpha == 0 ? 0 : quint32(qMin(max, (colour * max + alpha / 2) / alpha));
}

// Turns colours stored multiplied by alpha back into straight colours.
// Where alpha is zero nothing of the colour is left, and it becomes black.
void unpremultiply(FIBITMAP *bitmap)
{
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        BYTE *row = FreeImage_GetScanLine(bitmap, int(y));
        if (type == FIT_RGBA16) {
            for (auto *p = reinterpret_cast<FIRGBA16 *>(row), *end = p + width; p != end; ++p) {
                p->red = WORD(straightened(p->red, p->alpha, 0xffff));
                p->green = WORD(straightened(p->green, p->alpha, 0xffff));
                p->blue = WORD(straightened(p->blue, p->alpha, 0xffff));
            }
        } else if (type == FIT_RGBAF) {
            for (auto *p = reinterpret_cast<FIRGBAF *>(row), *end = p + width; p != end; ++p) {
                const float scale = p->alpha > 0 ? 1.0f / p->alpha : 0.0f;
                p->red *= scale;
                p->green *= scale;
                p->blue *= scale;
            }
        } else if (type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32) {
            for (BYTE *p = row, *end = row + 4 * width; p != end; p += 4) {
                const BYTE alpha = p[FI_RGBA_ALPHA];
                p[FI_RGBA_RED] = BYTE(straightened(p[FI_RGBA_RED], alpha, 0xff));
                p[FI_RGBA_GREEN] = BYTE(straightened(p[FI_RGBA_GREEN], alpha, 0xff));
                p[FI_RGBA_BLUE] = BYTE(straightened(p[FI_RGBA_BLUE], alpha, 0xff));
            }
        }
    }
}


// The pixels of a decoded bitmap as rows counted from the top.
struct ImportSource {
    const BYTE *bits = nullptr;
    qsizetype pitch = 0;
    int width = 0;
    int height = 0;
    int bpp = 0;
    quint32 palette[256] = {};

    const BYTE *row(int y) const { return bits + pitch * y; }
};

template<int Bpp>
inline quint32 importPixel(const ImportSource &source, const BYTE *row, int x)
{
    if constexpr (Bpp == 32) {
        quint32 p;
        std::memcpy(&p, row + 4 * qsizetype(x), 4);
        return p;
    } else if constexpr (Bpp == 24) {
        const BYTE *p = row + 3 * qsizetype(x);
        return 0xff000000u | quint32(p[FI_RGBA_RED]) << 16 | quint32(p[FI_RGBA_GREEN]) << 8 | p[FI_RGBA_BLUE];
    } else {
        return source.palette[row[x]];
    }
}

constexpr int ImportStripRows = 64;
constexpr int ImportTile = 64;

// Output rows [top, bottom) of the upright image; sx/sy name the source pixel
// of output pixel (x, y) for each orientation.
template<int Bpp>
void writeImportStrip(const ImportSource &source, int orientation, quint32 *pixels, qsizetype stride, int top,
                      int bottom)
{
    const int w = source.width;
    const int h = source.height;
    if (orientation < 5) {
        const bool mirrored = orientation == 2 || orientation == 3;
        const bool upsideDown = orientation == 3 || orientation == 4;
        for (int y = top; y < bottom; ++y) {
            const BYTE *row = source.row(upsideDown ? h - 1 - y : y);
            quint32 *out = pixels + stride * y;
            if constexpr (Bpp == 32) {
                if (!mirrored) {
                    std::memcpy(out, row, size_t(w) * 4);
                    continue;
                }
            }
            if (mirrored) {
                for (int x = 0; x < w; ++x)
                    out[x] = importPixel<Bpp>(source, row, w - 1 - x);
            } else {
                for (int x = 0; x < w; ++x)
                    out[x] = importPixel<Bpp>(source, row, x);
            }
        }
        return;
    }
    // Turned a quarter: output rows are source columns, walked in tiles so
    // that the source rows of a tile stay in the cache.
    const int outWidth = h;
    const bool columnsReversed = orientation == 7 || orientation == 8; // sx from the right
    const bool rowsReversed = orientation == 6 || orientation == 7;    // sy from the bottom
    for (int x0 = 0; x0 < outWidth; x0 += ImportTile) {
        const int x1 = qMin(outWidth, x0 + ImportTile);
        const BYTE *rows[ImportTile];
        for (int x = x0; x < x1; ++x)
            rows[x - x0] = source.row(rowsReversed ? h - 1 - x : x);
        for (int y = top; y < bottom; ++y) {
            const int sx = columnsReversed ? w - 1 - y : y;
            quint32 *out = pixels + stride * y;
            for (int x = x0; x < x1; ++x)
                out[x] = importPixel<Bpp>(source, rows[x - x0], sx);
        }
    }
}

struct ImportStrip {
    int top = 0;
    int bottom = 0;
};

template<int Bpp>
void writeImport(const ImportSource &source, int orientation, quint32 *pixels, qsizetype stride, int outHeight)
{
    QVector<ImportStrip> strips;
    for (int top = 0; top < outHeight; top += ImportStripRows)
        strips.append({top, qMin(outHeight, top + ImportStripRows)});
    const auto run = [&](ImportStrip &strip) {
        writeImportStrip<Bpp>(source, orientation, pixels, stride, strip.top, strip.bottom);
    };
    if (strips.size() <= 1) {
        for (ImportStrip &strip : strips)
            run(strip);
        return;
    }
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, run));
    Tsan::joined(&strips);
}

// The largest JPEG file read whole to be decoded straight into the layer;
// beyond it FreeImage streams the file.
constexpr qint64 MaxDirectJpegBytes = qint64(256) << 20;

// Keeps a colour JPEG's header-only bitmap, with the file in layout, for the
// pixels to be decoded straight into their final place.
bool pendingJpeg(FIBITMAP *bare, QIODevice *device, qint64 start, ImportLayout *layout)
{
    if (FreeImage_GetImageType(bare) != FIT_BITMAP || FreeImage_GetBPP(bare) != 24)
        return false;
    const qint64 size = device->size() - start;
    if (device->isSequential() || size < 1 || size > MaxDirectJpegBytes || !device->seek(start))
        return false;
    QByteArray jpeg = device->read(size);
    if (decodableJpegSize(jpeg) != QSize(int(FreeImage_GetWidth(bare)), int(FreeImage_GetHeight(bare))))
        return false;
    *layout = {exifOrientation(bare), true, jpeg};
    return true;
}

} // namespace

bool importWritable(FIBITMAP *bitmap)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap) || FreeImage_GetImageType(bitmap) != FIT_BITMAP)
        return false;
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    // Transparent palette entries take FreeImage's own conversion.
    return bpp == 24 || bpp == 32 || (bpp == 8 && FreeImage_GetPalette(bitmap) && !FreeImage_IsTransparent(bitmap));
}

QSize importedSize(FIBITMAP *bitmap, const ImportLayout &layout)
{
    const int w = int(FreeImage_GetWidth(bitmap));
    const int h = int(FreeImage_GetHeight(bitmap));
    return layout.orientation >= 5 && layout.orientation <= 8 ? QSize(h, w) : QSize(w, h);
}

bool importWritable(FIBITMAP *bitmap, const ImportLayout &layout)
{
    return importWritable(bitmap) || (bitmap && !layout.jpeg.isEmpty() && !FreeImage_HasPixels(bitmap));
}

bool writeImportedPixels(FIBITMAP *bitmap, const ImportLayout &layout, quint32 *pixels, qsizetype stride)
{
    if (!importWritable(bitmap) && importWritable(bitmap, layout)) {
        if (decodeJpeg(layout.jpeg, layout.orientation, pixels, stride))
            return true;
        // Whatever libjpeg refused here, FreeImage decides on as it always has.
        FIMEMORY *memory = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(const_cast<char *>(layout.jpeg.constData())),
                                                DWORD(layout.jpeg.size()));
        FIBITMAP *decoded = FreeImage_LoadFromMemory(FIF_JPEG, memory, 0);
        FreeImage_CloseMemory(memory);
        const bool same = decoded && FreeImage_GetWidth(decoded) == FreeImage_GetWidth(bitmap)
                          && FreeImage_GetHeight(decoded) == FreeImage_GetHeight(bitmap);
        const bool written = same && writeImportedPixels(decoded, {layout.orientation, true, {}}, pixels, stride);
        if (decoded)
            FreeImage_Unload(decoded);
        return written;
    }
    if (!importWritable(bitmap))
        return false;
    ImportSource source;
    source.width = int(FreeImage_GetWidth(bitmap));
    source.height = int(FreeImage_GetHeight(bitmap));
    source.bpp = int(FreeImage_GetBPP(bitmap));
    source.pitch = qsizetype(FreeImage_GetPitch(bitmap));
    source.bits = FreeImage_GetBits(bitmap);
    if (layout.bottomUp) {
        // Rows counted from the top: start at the last scanline, step back.
        source.bits += source.pitch * (source.height - 1);
        source.pitch = -source.pitch;
    }
    if (source.bpp == 8) {
        const RGBQUAD *palette = FreeImage_GetPalette(bitmap);
        const unsigned colours = FreeImage_GetColorsUsed(bitmap);
        for (unsigned i = 0; i < 256; ++i) {
            const RGBQUAD c = palette[qMin(i, colours ? colours - 1 : 0)];
            source.palette[i] = 0xff000000u | quint32(c.rgbRed) << 16 | quint32(c.rgbGreen) << 8 | c.rgbBlue;
        }
    }
    const int orientation = layout.orientation >= 1 && layout.orientation <= 8 ? layout.orientation : 1;
    const int outHeight = importedSize(bitmap, layout).height();
    if (source.bpp == 32)
        writeImport<32>(source, orientation, pixels, stride, outHeight);
    else if (source.bpp == 24)
        writeImport<24>(source, orientation, pixels, stride, outHeight);
    else
        writeImport<8>(source, orientation, pixels, stride, outHeight);
    return true;
}

bool ddsDataAcceptable(const QByteArray &data, qint64 maxBytes)
{
    if (data.size() < DdsHeaderBytes)
        return false;
    if (readLE32(data, DdsMagic) != fourCC('D', 'D', 'S', ' ') || readLE32(data, DdsSize) != 124)
        return false;
    const quint32 requiredFlags = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
    if ((readLE32(data, DdsFlags) & requiredFlags) != requiredFlags)
        return false;
    if (readLE32(data, DdsPixelFormatSize) != 32)
        return false;
    const quint32 pfFlags = readLE32(data, DdsPixelFormatFlags);
    const bool compressed = pfFlags & 0x4;
    const bool rgb = pfFlags & 0x40;
    const bool alpha = pfFlags & 0x1;
    if (!compressed && !rgb)
        return false;
    const quint32 caps1 = readLE32(data, DdsCaps1);
    if (!(caps1 & 0x1000))
        return false;

    const qint64 w = readLE32(data, DdsWidth);
    const qint64 h = readLE32(data, DdsHeight);
    const int faces = ((readLE32(data, DdsCaps2) & 0x200) && w == h) ? 6 : 1;
    // The decoder stacks the faces into one tall image.
    if (!importSizeAllowed(w, h * faces, maxBytes))
        return false;

    const quint32 levels = readLE32(data, DdsMipMapCount);
    const bool hasMipmaps = (caps1 & 0x400000) && levels > 1;
    // The decoder shifts the size right once per level; past 30 levels the
    // shift would exceed the width of the type.
    if (hasMipmaps && levels > 30)
        return false;

    qint64 level0 = 0;
    qint64 mipmaps = 0;
    if (compressed) {
        const quint32 code = readLE32(data, DdsFourCC);
        qint64 blockBytes;
        if (code == fourCC('D', 'X', 'T', '1'))
            blockBytes = 8;
        else if (code == fourCC('D', 'X', 'T', '2') || code == fourCC('D', 'X', 'T', '3')
                 || code == fourCC('D', 'X', 'T', '4') || code == fourCC('D', 'X', 'T', '5'))
            blockBytes = 16;
        else
            return false;
        level0 = ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
        if (hasMipmaps) {
            for (quint32 i = 1; i < levels; ++i)
                mipmaps += qMax<qint64>(1, w >> (i + 2)) * qMax<qint64>(1, h >> (i + 2)) * blockBytes;
        }
    } else {
        // The decoder reads three or four bytes a pixel whatever the header
        // says, so any other depth would be decoded as garbage.
        const qint64 bytesPerPixel = alpha ? 4 : 3;
        if (readLE32(data, DdsRgbBitCount) != quint32(bytesPerPixel * 8))
            return false;
        level0 = w * h * bytesPerPixel;
        if (hasMipmaps) {
            for (quint32 i = 1; i < levels; ++i)
                mipmaps += qMax<qint64>(1, w >> i) * qMax<qint64>(1, h >> i) * bytesPerPixel;
        }
    }
    // Each face is read in full; the mipmaps between faces are skipped over,
    // so only those after the last face may be missing.
    const qint64 needed = DdsHeaderBytes + faces * level0 + (faces - 1) * mipmaps;
    return needed <= data.size();
}

FIBITMAP *convertTo32BitBitmap(FIBITMAP *bitmap)
{
    if (!bitmap)
        return nullptr;
    FIBITMAP *standard = bitmap;
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        if (FreeImage_GetBPP(bitmap) == 32)
            return bitmap;
        break;
    case FIT_RGB16:
    case FIT_RGBA16:
        break;
    case FIT_UINT16:
        // The high byte of each sample, as 16-bit grey is usually meant.
        standard = replaceBitmap(bitmap, FreeImage_ConvertTo8Bits(bitmap));
        break;
    case FIT_RGBF:
    case FIT_RGBAF:
        standard = replaceBitmap(bitmap, FreeImage_ToneMapping(bitmap, FITMO_DRAGO03));
        break;
    default:
        standard = replaceBitmap(bitmap, FreeImage_ConvertToStandardType(bitmap, TRUE));
        break;
    }
    if (!standard)
        return nullptr;
    return replaceBitmap(standard, FreeImage_ConvertTo32Bits(standard));
}

FIBITMAP *decodeImageFromDevice(QIODevice *device, const QString &fileName, ImportLayout *layout, qint64 maxBytes,
                                QString *error)
{
    *layout = ImportLayout();
    if (!device || !device->isReadable()) {
        setError(error, importText("The file cannot be read."));
        return nullptr;
    }
    silenceCodecMessages();
    if (QFileInfo(fileName).suffix() == QLatin1String("dds"))
        return loadDds(device, maxBytes, error);

    const QString unknown = importText("The file is not an image in a format that can be opened.");
    FreeImageIO io = qtFreeImageIO();
    const qint64 start = device->pos();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, device, 0);
    if (!device->seek(start)) {
        setError(error, importText("The file cannot be read."));
        return nullptr;
    }
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(fileName.toUtf8().constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        setError(error, unknown);
        return nullptr;
    }

    // Refuse a size before the decoder allocates for it: from the format's
    // own header where FreeImage's decoder cannot be trusted with it, else
    // from the decoder's header pass. A format with neither is not decoded
    // blind.
    const ImageHeaderCheck header = checkImageHeader(format, device, maxBytes);
    if (!header.error.isEmpty()) {
        setError(error, header.error);
        return nullptr;
    }
    // The decoder reads the file with the bytes the check replaced, on every
    // pass.
    std::unique_ptr<PatchedDevice> patched;
    if (!header.patches.isEmpty())
        patched = std::make_unique<PatchedDevice>(device, start, header.patches);
    QIODevice *input = patched ? patched.get() : device;
    if (!header.checked) {
        if (!FreeImage_FIFSupportsNoPixels(format)) {
            setError(error, unknown);
            return nullptr;
        }
        FIBITMAP *bare = FreeImage_LoadFromHandle(format, &io, input, FIF_LOAD_NOPIXELS);
        if (!bare) {
            setError(error, importText("The image is damaged or of a kind that cannot be opened."));
            return nullptr;
        }
        const qint64 width = FreeImage_GetWidth(bare);
        const qint64 height = FreeImage_GetHeight(bare);
        if (!importSizeAllowed(width, height, maxBytes)) {
            FreeImage_Unload(bare);
            setError(error, tooLargeMessage(width, height));
            return nullptr;
        }
        if (format == FIF_JPEG && pendingJpeg(bare, input, start, layout))
            return bare;
        FreeImage_Unload(bare);
        if (!input->seek(start)) {
            setError(error, importText("The file cannot be read."));
            return nullptr;
        }
    }

    // A PNG's samples are taken as stored, gamma chunk or not, as every
    // other format's are: the program manages no colour anywhere, a PNG
    // exported again carries no gamma chunk, and what the PNG library
    // corrects by default (truecolour always, palettes only at some patch
    // levels) is not a thing an image's pixels may depend on.
    const int flags = format == FIF_PNG ? PNG_IGNOREGAMMA : 0;
    FIBITMAP *bitmap = FreeImage_LoadFromHandle(format, &io, input, flags);
    if (!bitmap || !FreeImage_HasPixels(bitmap)) {
        if (bitmap)
            FreeImage_Unload(bitmap);
        setError(error, importText("The image is damaged or of a kind that cannot be opened."));
        return nullptr;
    }
    const qint64 width = FreeImage_GetWidth(bitmap);
    const qint64 height = FreeImage_GetHeight(bitmap);
    if (!importSizeAllowed(width, height, maxBytes)) {
        FreeImage_Unload(bitmap);
        setError(error, tooLargeMessage(width, height));
        return nullptr;
    }

    // The raw developer has oriented the picture already, and the camera-raw
    // layer wants its 16-bit samples.
    if (format == FIF_RAW) {
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    }

    if (!header.iccProfile.isEmpty()) {
        FreeImage_CreateICCProfile(bitmap, const_cast<char *>(header.iccProfile.constData()),
                                   long(header.iccProfile.size()));
    }
    if (header.premultipliedAlpha)
        unpremultiply(bitmap);
    const int orientation = exifOrientation(bitmap);
    if (importWritable(bitmap)) {
        *layout = {orientation, true, {}};
        return bitmap;
    }
    // Converted before turning: 32-bit bitmaps are the ones every FreeImage
    // rotation and flip supports.
    bitmap = convertTo32BitBitmap(bitmap);
    if (bitmap)
        bitmap = applyOrientation(bitmap, orientation);
    if (!bitmap) {
        setError(error, importText("There is not enough memory to open the image."));
        return nullptr;
    }
    *layout = {1, true, {}};
    return bitmap;
}

FIBITMAP *loadImageFromDevice(QIODevice *device, const QString &fileName, qint64 maxBytes, QString *error)
{
    ImportLayout layout;
    FIBITMAP *bitmap = decodeImageFromDevice(device, fileName, &layout, maxBytes, error);
    if (!bitmap || !layout.bottomUp)
        return bitmap;
    if (FreeImage_GetBPP(bitmap) == 32 && FreeImage_GetImageType(bitmap) == FIT_BITMAP) {
        // Turned in place, keeping all the decoder attached to the bitmap.
        bitmap = applyOrientation(bitmap, layout.orientation);
        if (!bitmap) {
            setError(error, importText("There is not enough memory to open the image."));
            return nullptr;
        }
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    }
    // Written once into the 32-bit bitmap, upright and top row first.
    const QSize size = importedSize(bitmap, layout);
    FIBITMAP *result =
        FreeImage_Allocate(size.width(), size.height(), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!result) {
        FreeImage_Unload(bitmap);
        setError(error, importText("There is not enough memory to open the image."));
        return nullptr;
    }
    if (!writeImportedPixels(bitmap, layout, reinterpret_cast<quint32 *>(FreeImage_GetBits(result)),
                             qsizetype(FreeImage_GetPitch(result) / 4))) {
        FreeImage_Unload(result);
        FreeImage_Unload(bitmap);
        setError(error, importText("The image is damaged or of a kind that cannot be opened."));
        return nullptr;
    }
    return replaceBitmap(bitmap, result);
}

FIBITMAP *loadImageFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, importText("The file cannot be opened: %1").arg(file.errorString()));
        return nullptr;
    }
    return loadImageFromDevice(&file, path, MaxImportBytes, error);
}

FIBITMAP *decodeImageFile(const QString &path, ImportLayout *layout, QString *error)
{
    *layout = ImportLayout();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, importText("The file cannot be opened: %1").arg(file.errorString()));
        return nullptr;
    }
    return decodeImageFromDevice(&file, path, layout, MaxImportBytes, error);
}
