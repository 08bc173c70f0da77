#ifndef DAUBRICK_IMAGEDECODE_H
#define DAUBRICK_IMAGEDECODE_H

#include <FreeImage.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <memory>

class QIODevice;

// The largest image that opens: width x height x 4 bytes must stay below this.
constexpr qint64 MaxImportBytes = qint64(1) << 31;

// Whether an image of this size may be decoded at 32 bits a pixel.
bool importSizeAllowed(qint64 width, qint64 height, qint64 maxBytes = MaxImportBytes);

// The largest JPEG file read whole to be decoded by libjpeg straight into
// the bitmap handed back; beyond it FreeImage decodes the file.
constexpr qint64 MaxDirectJpegBytes = qint64(256) << 20;

// What decoding one image file gives. The bitmap is the caller's.
struct DecodedImage
{
    FIBITMAP *bitmap = nullptr;
    // The EXIF orientation still to be applied, and whether scanline 0 is
    // the bottom row, as FreeImage's decoders leave it.
    int orientation = 1;
    bool bottomUp = false;
    // Why there is no bitmap.
    QString error;
    // Where the bitmap's pixels lie when they are not its own (the file the
    // decoder handed them over in, mapped, or memory they were decoded or
    // copied into). The bitmap reads them only while this lives.
    std::shared_ptr<void> pixelStore;
    // The same, where it is memory that a layer may take over.
    std::shared_ptr<class PixelMemory> pixelMemory;
    // Memory made ready for the picture at 32 bits a pixel while it was
    // decoded, that its pixels, of fewer bits, were not read into: a
    // layer's to take over, for the program's conversion to write into.
    std::shared_ptr<class PixelMemory> layerMemory;
};

// How large a picture is: its pixels, the most bytes its decoded form takes
// at once, the format that decodes it, and, where it comes back upright, top
// row first and at 32 bits a pixel as it is decoded (a colour JPEG), its
// sides as it comes back (else 0). Of the picture handed back, its sides,
// FreeImage type and bits a pixel too.
struct DeclaredSize
{
    qint64 pixels = 0;
    qint64 bytes = 0;
    int format = FIF_UNKNOWN;
    int width = 0;
    int height = 0;
    int type = FIT_UNKNOWN;
    int bpp = 0;
};

// Told how large the picture is as soon as that is known, before a decoder
// allocates for it, and asked where pixels decoded by the program's own code
// go.
class DecodeMonitor
{
public:
    virtual ~DecodeMonitor() = default;
    virtual void sizeDeclared(const DeclaredSize &size) = 0;
    // Room for bytes of pixels where they are handed back, so that they are
    // written once; null to take memory of the decoder's own.
    virtual std::shared_ptr<void> pixelRoom(qint64 bytes);
    // The first bytes of the room at room hold their pixels for good.
    virtual void pixelsDone(const void *room, qint64 bytes);
};

// Decodes the image that starts at the device's current position with
// FreeImage (DDS, by a suffix of exactly "dds", with SOIL; a colour JPEG
// with libjpeg), after the checks of its header. fileName chooses the DDS
// decoder and names the format when the content does not. Anything but
// camera raw comes back either as an 8-bit (opaque palette), 24-bit or
// 32-bit bitmap still to be turned, or converted to 32 bits and turned;
// camera raw comes back as FreeImage's 16-bit RGB development, top row
// first. This is the work of the decoder process: it parses the file's
// bytes.
DecodedImage decodeImage(QIODevice *device, const QString &fileName, qint64 maxBytes,
                         DecodeMonitor *monitor = nullptr);

// Whether SOIL's DDS decoder, which reads without bounds checks, can be given
// this buffer: a header it accepts, a pixel format it decodes, a size within
// the limit, and every byte it will read present.
bool ddsDataAcceptable(const QByteArray &data, qint64 maxBytes = MaxImportBytes);

#endif
