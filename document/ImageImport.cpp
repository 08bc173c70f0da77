#include "ImageImport.h"

#include "FreeImageQtIO.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <SOIL/stb_image_aug.h>
// SOIL's DDS header lacks C linkage guards of its own.
extern "C" {
#include <SOIL/stbi_DDS_aug.h>
}

#include <climits>

bool importSizeAllowed(qint64 width, qint64 height, qint64 maxBytes)
{
    if (width < 1 || height < 1 || maxBytes < 1)
        return false;
    // Divided rather than multiplied: a header may claim 2^32 on each side.
    return width <= (maxBytes - 1) / (4 * height);
}

namespace {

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

FIBITMAP *loadDds(QIODevice *device, qint64 maxBytes)
{
    // SOIL takes an int length.
    const qint64 available = device->size() - device->pos();
    if (available < DdsHeaderBytes || available > INT_MAX)
        return nullptr;
    const QByteArray data = device->read(available);
    if (!ddsDataAcceptable(data, maxBytes))
        return nullptr;

    int w = 0, h = 0, channels = 0;
    stbi_uc *rgba = stbi_dds_load_from_memory(reinterpret_cast<const stbi_uc *>(data.constData()),
                                              int(data.size()), &w, &h, &channels, 4);
    if (!rgba)
        return nullptr;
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

} // namespace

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

FIBITMAP *loadImageFromDevice(QIODevice *device, const QString &fileName, qint64 maxBytes)
{
    if (!device || !device->isReadable())
        return nullptr;
    silenceCodecMessages();
    if (QFileInfo(fileName).suffix() == QLatin1String("dds"))
        return loadDds(device, maxBytes);

    FreeImageIO io = qtFreeImageIO();
    const qint64 start = device->pos();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, device, 0);
    if (!device->seek(start))
        return nullptr;
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(fileName.toUtf8().constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return nullptr;
    // FreeImage's own DDS decoder allocates whatever size the header claims,
    // skips the magic and cannot read the header alone.
    if (format == FIF_DDS) {
        const QByteArray header = device->peek(DdsHeaderBytes);
        if (header.size() < DdsHeaderBytes || readLE32(header, DdsMagic) != fourCC('D', 'D', 'S', ' ')
            || !importSizeAllowed(readLE32(header, DdsWidth), readLE32(header, DdsHeight), maxBytes))
            return nullptr;
    }

    // Refuse a size before the decoder allocates for it, where the format
    // lets the header be read alone.
    if (FreeImage_FIFSupportsNoPixels(format)) {
        FIBITMAP *header = FreeImage_LoadFromHandle(format, &io, device, FIF_LOAD_NOPIXELS);
        if (!header)
            return nullptr;
        const bool fits = importSizeAllowed(FreeImage_GetWidth(header), FreeImage_GetHeight(header), maxBytes);
        FreeImage_Unload(header);
        if (!fits || !device->seek(start))
            return nullptr;
    }

    FIBITMAP *bitmap = FreeImage_LoadFromHandle(format, &io, device, 0);
    if (!bitmap)
        return nullptr;
    if (!FreeImage_HasPixels(bitmap)
        || !importSizeAllowed(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap), maxBytes)) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }

    // The raw developer has oriented the picture already, and the camera-raw
    // layer wants its 16-bit samples.
    if (format == FIF_RAW) {
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    }

    const int orientation = exifOrientation(bitmap);
    // Converted before turning: 32-bit bitmaps are the ones every FreeImage
    // rotation and flip supports.
    bitmap = convertTo32BitBitmap(bitmap);
    if (!bitmap)
        return nullptr;
    bitmap = applyOrientation(bitmap, orientation);
    if (!bitmap)
        return nullptr;
    FreeImage_FlipVertical(bitmap);
    return bitmap;
}

FIBITMAP *loadImageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return loadImageFromDevice(&file, path);
}
