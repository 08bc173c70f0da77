/*
 * Brings image files in through the decoder process and turns the result into upright 32-bit
 * pixels. The decode functions return the bitmap as the decoder left it, with an ImportLayout that
 * tells how its rows lie and holds memory the bitmap may read from, so the layout has to live as
 * long as those pixels are needed. A caller can then take that memory over or have
 * writeImportedPixels fill a buffer, which is done in parallel strips. The load functions do these
 * steps themselves and return a bitmap that stands without the layout.
 */
#include "ImageImport.h"

#include "ImageDecoderProcess.h"
#include "ImageImportHeaders.h"
#include "RegularFile.h"
#include "TsanAnnotations.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QVector>
#include <QtConcurrent>

#include <cstring>

namespace {

// Callers that do not want the text may pass null.
void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// The pixels of a decoded bitmap as rows counted from the top.
struct ImportSource {
    // The top row of the picture, which is the last one in memory when pitch is negative.
    const BYTE *bits = nullptr;
    qsizetype pitch = 0;
    int width = 0;
    int height = 0;
    int bpp = 0;
    // Filled for 8-bit sources only, as 0xAARRGGBB with full alpha.
    quint32 palette[256] = {};

    const BYTE *row(int y) const { return bits + pitch * y; }
};

// Gives one source pixel as 0xAARRGGBB. Sources of 24 bits get alpha 0xff, and a depth other than
// 32 or 24 is read as one palette index per byte. The depth is a template argument so that the
// inner loops carry no test for it.
template<int Bpp>
inline quint32 importPixel(const ImportSource &source, const BYTE *row, int x)
{
    if constexpr (Bpp == 32) {
        // Copied by memcpy because row is a byte pointer with no promise of alignment for a 32-bit
        // read.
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
    // These are the source's sides. For orientations 5 to 8 the output is h wide and w high, so
    // top and bottom then count source columns.
    const int w = source.width;
    const int h = source.height;
    if (orientation < 5) {
        // Orientation 2 mirrors, 4 turns upside down and 3 does both, which is a half turn. In a
        // mirrored row 4 pixels wide, output x = 0 reads source pixel 3.
        const bool mirrored = orientation == 2 || orientation == 3;
        const bool upsideDown = orientation == 3 || orientation == 4;
        for (int y = top; y < bottom; ++y) {
            const BYTE *row = source.row(upsideDown ? h - 1 - y : y);
            quint32 *out = pixels + stride * y;
            // Only 32-bit rows already have the output's layout, so an unmirrored one is copied
            // whole.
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
    // With orientation 6 a source 3 wide and 2 high becomes 2 wide and 3 high: output (0, 0) reads
    // source (0, 1), and output (1, 0) reads source (0, 0).
    const bool columnsReversed = orientation == 7 || orientation == 8; // sx from the right
    const bool rowsReversed = orientation == 6 || orientation == 7;    // sy from the bottom
    for (int x0 = 0; x0 < outWidth; x0 += ImportTile) {
        const int x1 = qMin(outWidth, x0 + ImportTile);
        // The source row depends on the output x alone, so the pointers are worked out once per
        // tile; a tile is at most ImportTile wide, which bounds the array.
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
    // An output height of 150 gives the strips 0 to 64, 64 to 128 and 128 to 150. They share no
    // output row, so the jobs write without a lock.
    QVector<ImportStrip> strips;
    for (int top = 0; top < outHeight; top += ImportStripRows)
        strips.append({top, qMin(outHeight, top + ImportStripRows)});
    // Capturing by reference is sound because blockingMap returns only after the last strip is
    // done.
    const auto run = [&](ImportStrip &strip) {
        writeImportStrip<Bpp>(source, orientation, pixels, stride, strip.top, strip.bottom);
    };
    // An image of up to 64 output rows is written on the calling thread, without the cost of
    // starting jobs.
    if (strips.size() <= 1) {
        for (ImportStrip &strip : strips)
            run(strip);
        return;
    }
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, run));
    Tsan::joined(&strips);
}

// A bitmap with pixels of its own, in place of one that reads them from
// where the decoder left them; FreeImage's clone copies the pixels row by
// row with everything attached to the bitmap.
FIBITMAP *ownedBitmap(FIBITMAP *bitmap)
{
    // The bitmap passed in is gone even when the clone fails, so on null the caller has nothing
    // left to unload.
    FIBITMAP *copy = FreeImage_Clone(bitmap);
    FreeImage_Unload(bitmap);
    return copy;
}

} // namespace

// Hands over the decoder's memory without a copy, which works only if it already is the finished
// picture: upright, top row first, 32 bits, starting at the first byte and with no padding, so a
// width of 100 needs a pitch of 400. Otherwise it returns null and the layout keeps the memory.
unsigned int *takeImportedPixels(FIBITMAP *bitmap, const ImportLayout &layout)
{
    if (!layout.memory || layout.orientation != 1 || layout.bottomUp || !bitmap
        || FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 32
        || FreeImage_GetBits(bitmap) != layout.memory->data()
        || qint64(FreeImage_GetPitch(bitmap)) != 4 * qint64(FreeImage_GetWidth(bitmap))
        || layout.memory->size() < qint64(FreeImage_GetPitch(bitmap)) * FreeImage_GetHeight(bitmap))
        return nullptr;
    return static_cast<unsigned int *>(layout.memory->take());
}

// Hands over the layout's spare memory if it can hold a picture of this size. Only the size is
// checked, so the caller still has to write the pixels. The product is taken in 64 bits, as 40000
// x 40000 pixels need 6,400,000,000 bytes, more than an int holds.
unsigned int *takeImportRoom(const ImportLayout &layout, int width, int height)
{
    if (!layout.layerMemory || width < 0 || height < 0
        || layout.layerMemory->size() < 4 * qint64(width) * qint64(height))
        return nullptr;
    return static_cast<unsigned int *>(layout.layerMemory->take());
}

// The size after turning: 4000 x 3000 with orientation 6 gives 3000 x 4000. Values outside 1 to 8
// keep the sides, in line with writeImportedPixels, which treats them as 1.
QSize importedSize(FIBITMAP *bitmap, const ImportLayout &layout)
{
    const int w = int(FreeImage_GetWidth(bitmap));
    const int h = int(FreeImage_GetHeight(bitmap));
    return layout.orientation >= 5 && layout.orientation <= 8 ? QSize(h, w) : QSize(w, h);
}

// pixels must have room for importedSize() rows of stride each, and stride counts pixels, not
// bytes. A false return comes before anything is written.
bool writeImportedPixels(FIBITMAP *bitmap, const ImportLayout &layout, quint32 *pixels, qsizetype stride)
{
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
        // Negated only after bits has moved by the positive pitch. With 3 rows of 8 bytes, bits
        // moves on by 16 and row(2) lands back on the first byte.
        source.pitch = -source.pitch;
    }
    // All 256 entries are filled, so a pixel whose index lies past the used colours still finds
    // one: with 16 colours, entries 16 to 255 repeat entry 15.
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

namespace {

// As decodeImageFromDevice, with the pixels made ready for the target.
FIBITMAP *decodeForTarget(QIODevice *device, const QString &fileName, ImportLayout *layout, qint64 maxBytes,
                          QString *error, const QString &decoder, PixelTarget target)
{
    *layout = ImportLayout();
    // The layout is reset before this check, so a failure never leaves the values of an earlier
    // image in it.
    if (!device || !device->isReadable()) {
        setError(error, importText("The file cannot be read."));
        return nullptr;
    }
    DecodedImage decoded = decodeInDecoderProcess(device, fileName, maxBytes, decoder, target);
    if (!decoded.bitmap) {
        setError(error, decoded.error);
        return nullptr;
    }
    // The bitmap may read its pixels from memory held by these members, so they go to the caller
    // along with it.
    layout->orientation = decoded.orientation;
    layout->bottomUp = decoded.bottomUp;
    layout->pixels = decoded.pixelStore;
    layout->memory = decoded.pixelMemory;
    layout->layerMemory = decoded.layerMemory;
    return decoded.bitmap;
}

} // namespace

// Nothing is turned or converted here; the caller has to heed the layout when it reads the rows.
FIBITMAP *decodeImageFromDevice(QIODevice *device, const QString &fileName, ImportLayout *layout, qint64 maxBytes,
                                QString *error, const QString &decoder)
{
    return decodeForTarget(device, fileName, layout, maxBytes, error, decoder, PixelTarget::Layer);
}

// Returns a bitmap the caller owns, or null with error set. The layout ends with this function, so
// each way out needs a bitmap with pixels of its own.
FIBITMAP *loadImageFromDevice(QIODevice *device, const QString &fileName, qint64 maxBytes, QString *error,
                              const QString &decoder)
{
    ImportLayout layout;
    FIBITMAP *bitmap = decodeForTarget(device, fileName, &layout, maxBytes, error, decoder, PixelTarget::Bitmap);
    if (!bitmap)
        return nullptr;
    // The case left out of the cloning below, other than 32-bit with rows from the bottom, is
    // copied into a new bitmap further down while the layout still lives.
    const bool standard32 = FreeImage_GetBPP(bitmap) == 32 && FreeImage_GetImageType(bitmap) == FIT_BITMAP;
    // A bitmap handed back as it is has to hold its pixels itself, to
    // outlive the layout.
    if (layout.pixels && (standard32 || !layout.bottomUp)) {
        bitmap = ownedBitmap(bitmap);
        if (!bitmap) {
            setError(error, importText("There is not enough memory to open the image."));
            return nullptr;
        }
    }
    // The top row is already first, so the bitmap goes back in the depth it has.
    if (!layout.bottomUp)
        return bitmap;
    if (standard32) {
        // Turned in place, keeping all the decoder attached to the bitmap.
        bitmap = applyOrientation(bitmap, layout.orientation);
        if (!bitmap) {
            setError(error, importText("There is not enough memory to open the image."));
            return nullptr;
        }
        // Puts the top row first, as in the other results. It has to follow the turn, because a
        // flip and a quarter turn give a different picture in the other order.
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    }
    // Written once into the 32-bit bitmap, upright and top row first.
    const QSize size = importedSize(bitmap, layout);
    FIBITMAP *result =
        FreeImage_Allocate(size.width(), size.height(), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!result) {
        // The decoded bitmap is still held here, so each failure from here on has to unload it.
        FreeImage_Unload(bitmap);
        setError(error, importText("There is not enough memory to open the image."));
        return nullptr;
    }
    // The pitch is in bytes and the stride in pixels, hence the division: a width of 100 has a
    // pitch of 400 and a stride of 100.
    if (!writeImportedPixels(bitmap, layout, reinterpret_cast<quint32 *>(FreeImage_GetBits(result)),
                             qsizetype(FreeImage_GetPitch(result) / 4))) {
        FreeImage_Unload(result);
        FreeImage_Unload(bitmap);
        setError(error, importText("The image is damaged or of a kind that cannot be opened."));
        return nullptr;
    }
    return replaceBitmap(bitmap, result);
}

FIBITMAP *loadImageFile(const QString &path, QString *error, const QString &decoder)
{
    QFile file;
    // openRegularFile gets the error pointer itself, so its failure needs no text here.
    if (!openRegularFile(file, path, error))
        return nullptr;
    return loadImageFromDevice(&file, path, MaxImportBytes, error, decoder);
}

FIBITMAP *decodeImageFile(const QString &path, ImportLayout *layout, QString *error, const QString &decoder)
{
    *layout = ImportLayout();
    // The layout is cleared before the file is opened, so a file that fails to open leaves an
    // empty one.
    QFile file;
    if (!openRegularFile(file, path, error))
        return nullptr;
    return decodeImageFromDevice(&file, path, layout, MaxImportBytes, error, decoder);
}
