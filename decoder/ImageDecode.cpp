#include "ImageDecode.h"

#include "BitmapConversion.h"
#include "DecodedImageTransfer.h"
#include "FreeImageQtIO.h"
#include "ImageImportHeaders.h"
#include "JpegDecode.h"
#include "SplicedDevice.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSize>

#include <SOIL/stb_image_aug.h>
// SOIL's DDS header lacks C linkage guards of its own.
extern "C" {
#include <SOIL/stbi_DDS_aug.h>
}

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

// The decoder stacks a cube map's six faces into one tall image.
int ddsFaces(const QByteArray &data)
{
    return (readLE32(data, DdsCaps2) & 0x200) && readLE32(data, DdsWidth) == readLE32(data, DdsHeight) ? 6 : 1;
}

void declare(DecodeMonitor *monitor, qint64 pixels, qint64 bytes, FREE_IMAGE_FORMAT format, QSize upright = QSize())
{
    if (monitor && pixels > 0)
        monitor->sizeDeclared({pixels, qMax(bytes, 4 * pixels), format, upright.width(), upright.height()});
}

DecodedImage failed(const QString &error)
{
    DecodedImage result;
    result.error = error;
    return result;
}

DecodedImage loadDds(QIODevice *device, qint64 maxBytes, DecodeMonitor *monitor)
{
    const QString refused = importText("The DDS file is damaged, too large, or of a kind that cannot be opened.");
    // SOIL takes an int length.
    const qint64 available = device->size() - device->pos();
    if (available < DdsHeaderBytes || available > INT_MAX)
        return failed(refused);
    const QByteArray data = device->read(available);
    if (!ddsDataAcceptable(data, maxBytes))
        return failed(refused);
    declare(monitor, qint64(readLE32(data, DdsWidth)) * readLE32(data, DdsHeight) * ddsFaces(data), 0, FIF_DDS);

    int w = 0, h = 0, channels = 0;
    stbi_uc *rgba = stbi_dds_load_from_memory(reinterpret_cast<const stbi_uc *>(data.constData()),
                                              int(data.size()), &w, &h, &channels, 4);
    if (!rgba)
        return failed(refused);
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
        return failed(refused);
    DecodedImage result;
    result.bitmap = bitmap;
    return result;
}

// A colour JPEG that libjpeg can decode is decoded by it straight into the
// room where its pixels are handed back, upright and at 32 bits a pixel,
// with the settings FreeImage decodes with; the header pass's bitmap lends
// the result its metadata, colour profile and resolution. Null, with
// nothing kept, where libjpeg will not or cannot decode the file, which
// FreeImage then decides on as it always has.
FIBITMAP *decodeColourJpeg(FIBITMAP *bare, SplicedDevice *input, DecodeMonitor *monitor, std::shared_ptr<void> &store)
{
    if (FreeImage_GetImageType(bare) != FIT_BITMAP || FreeImage_GetBPP(bare) != 24)
        return nullptr;
    const qint64 fileBytes = input->size();
    if (fileBytes < 1 || fileBytes > MaxDirectJpegBytes || !input->seek(0))
        return nullptr;
    const std::shared_ptr<char> file = fileMemory(fileBytes);
    if (!file || input->read(file.get(), fileBytes) != fileBytes)
        return nullptr;
    const QByteArray jpeg = QByteArray::fromRawData(file.get(), qsizetype(fileBytes));
    const QSize frame(int(FreeImage_GetWidth(bare)), int(FreeImage_GetHeight(bare)));
    if (decodableJpegSize(jpeg) != frame)
        return nullptr;
    const int orientation = exifOrientation(bare);
    const QSize upright = orientation >= 5 && orientation <= 8 ? frame.transposed() : frame;
    const qint64 bytes = 4 * qint64(frame.width()) * frame.height();
    std::shared_ptr<void> room = monitor ? monitor->pixelRoom(bytes) : nullptr;
    std::shared_ptr<PixelMemory> memory;
    if (!room && (memory = PixelMemory::allocate(bytes)))
        room = std::shared_ptr<void>(memory, memory->data());
    const auto rowsDone = [&](int rows) { monitor->pixelsDone(room.get(), qint64(rows) * 4 * upright.width()); };
    if (!room
        || !decodeJpeg(jpeg, orientation, static_cast<quint32 *>(room.get()), upright.width(),
                       monitor ? std::function<void(int)>(rowsDone) : std::function<void(int)>()))
        return nullptr;
    FIBITMAP *bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, static_cast<BYTE *>(room.get()), FIT_BITMAP,
                                                      upright.width(), upright.height(), 4 * upright.width(), 32,
                                                      FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    if (!bitmap)
        return nullptr;
    FreeImage_CloneMetadata(bitmap, bare);
    if (const FIICCPROFILE *profile = FreeImage_GetICCProfile(bare); profile && profile->data && profile->size > 0) {
        if (FIICCPROFILE *copy = FreeImage_CreateICCProfile(bitmap, profile->data, profile->size))
            copy->flags = profile->flags;
    }
    FreeImage_SetDotsPerMeterX(bitmap, FreeImage_GetDotsPerMeterX(bare));
    FreeImage_SetDotsPerMeterY(bitmap, FreeImage_GetDotsPerMeterY(bare));
    store = room;
    return bitmap;
}

} // namespace

std::shared_ptr<void> DecodeMonitor::pixelRoom(qint64)
{
    return nullptr;
}

void DecodeMonitor::pixelsDone(const void *, qint64) {}

DecodedImage decodeImage(QIODevice *device, const QString &fileName, qint64 maxBytes, DecodeMonitor *monitor)
{
    if (!device || !device->isReadable())
        return failed(importText("The file cannot be read."));
    silenceCodecMessages();
    if (QFileInfo(fileName).suffix() == QLatin1String("dds"))
        return loadDds(device, maxBytes, monitor);

    const QString unknown = importText("The file is not an image in a format that can be opened.");
    const QString damaged = importText("The image is damaged or of a kind that cannot be opened.");
    FreeImageIO io = qtFreeImageIO();
    const qint64 start = device->pos();
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, device, 0);
    if (!device->seek(start))
        return failed(importText("The file cannot be read."));
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(fileName.toUtf8().constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return failed(unknown);

    // Refuse a size before the decoder allocates for it: from the format's
    // own header where FreeImage's decoder cannot be trusted with it, else
    // from the decoder's header pass. A format with neither is not decoded
    // blind.
    const ImageHeaderCheck header = checkImageHeader(format, device, maxBytes);
    if (!header.error.isEmpty())
        return failed(header.error);
    declare(monitor, header.declaredPixels, header.declaredBytes, format);
    // The decoder reads the file with the bytes the check replaced, on every
    // pass, and a JPEG only as far as its scans can use, ended there.
    const QByteArray jpegEnd("\xff\xd9", 2);
    const bool cut = header.decodeEnd >= 0 && format == FIF_JPEG;
    SplicedDevice input(device, start, header.patches, cut ? QList<QPair<qint64, qint64>>{{0, header.decodeEnd}}
                                                           : QList<QPair<qint64, qint64>>{},
                        cut ? jpegEnd : QByteArray());
    FreeImageIO splicedIo = SplicedDevice::io();
    DecodedImage result;
    FIBITMAP *bitmap = nullptr;
    if (!header.checked) {
        if (!FreeImage_FIFSupportsNoPixels(format))
            return failed(unknown);
        // A JPEG's header pass is shown the segments before its first scan
        // and none of the scans, which it would otherwise decode.
        std::unique_ptr<SplicedDevice> headerOnly;
        if (!header.headerPassPieces.isEmpty())
            headerOnly = std::make_unique<SplicedDevice>(device, start, header.patches, header.headerPassPieces,
                                                         jpegEnd);
        FIBITMAP *bare = FreeImage_LoadFromHandle(format, &splicedIo, headerOnly ? headerOnly.get() : &input,
                                                  FIF_LOAD_NOPIXELS);
        if (!bare)
            return failed(damaged);
        const qint64 width = FreeImage_GetWidth(bare);
        const qint64 height = FreeImage_GetHeight(bare);
        if (!importSizeAllowed(width, height, maxBytes)) {
            FreeImage_Unload(bare);
            return failed(tooLargeMessage(width, height));
        }
        // A colour JPEG comes back as libjpeg decodes it, upright.
        QSize upright;
        if (format == FIF_JPEG && FreeImage_GetImageType(bare) == FIT_BITMAP && FreeImage_GetBPP(bare) == 24) {
            const int orientation = exifOrientation(bare);
            upright = orientation >= 5 && orientation <= 8 ? QSize(int(height), int(width)) : QSize(int(width), int(height));
        }
        declare(monitor, width * height, qint64(FreeImage_GetPitch(bare)) * height, format, upright);
        if (format == FIF_JPEG)
            bitmap = decodeColourJpeg(bare, &input, monitor, result.pixelStore);
        FreeImage_Unload(bare);
        if (bitmap) {
            result.bitmap = bitmap;
            return result;
        }
        input.seek(0);
    }

    // A PNG's samples are taken as stored, gamma chunk or not, as every
    // other format's are: the program manages no colour anywhere, a PNG
    // exported again carries no gamma chunk, and what the PNG library
    // corrects by default (truecolour always, palettes only at some patch
    // levels) is not a thing an image's pixels may depend on.
    const int flags = format == FIF_PNG ? PNG_IGNOREGAMMA : 0;
    bitmap = FreeImage_LoadFromHandle(format, &splicedIo, &input, flags);
    if (!bitmap || !FreeImage_HasPixels(bitmap)) {
        if (bitmap)
            FreeImage_Unload(bitmap);
        return failed(damaged);
    }
    const qint64 width = FreeImage_GetWidth(bitmap);
    const qint64 height = FreeImage_GetHeight(bitmap);
    if (!importSizeAllowed(width, height, maxBytes)) {
        FreeImage_Unload(bitmap);
        return failed(tooLargeMessage(width, height));
    }
    // What the decoder made is what is handed back, whatever the header
    // said.
    declare(monitor, width * height, qint64(FreeImage_GetPitch(bitmap)) * height, format);

    // The raw developer has oriented the picture already, and the camera-raw
    // layer wants its 16-bit samples.
    if (format == FIF_RAW) {
        FreeImage_FlipVertical(bitmap);
        result.bitmap = bitmap;
        return result;
    }

    if (!header.iccProfile.isEmpty()) {
        FreeImage_CreateICCProfile(bitmap, const_cast<char *>(header.iccProfile.constData()),
                                   long(header.iccProfile.size()));
    }
    if (header.premultipliedAlpha)
        unpremultiply(bitmap);
    const int orientation = exifOrientation(bitmap);
    if (importWritable(bitmap)) {
        result.bitmap = bitmap;
        result.orientation = orientation;
        result.bottomUp = true;
        return result;
    }
    // Converted before turning: 32-bit bitmaps are the ones every FreeImage
    // rotation and flip supports.
    bitmap = convertTo32BitBitmap(bitmap);
    if (bitmap)
        bitmap = applyOrientation(bitmap, orientation);
    if (!bitmap)
        return failed(importText("There is not enough memory to open the image."));
    result.bitmap = bitmap;
    result.bottomUp = true;
    return result;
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
    const int faces = ddsFaces(data);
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
