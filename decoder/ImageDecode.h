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

// The largest JPEG file read whole to be decoded straight into the layer;
// beyond it FreeImage decodes the file.
constexpr qint64 MaxDirectJpegBytes = qint64(256) << 20;

// Bytes a decoder is shown in place of a file's own, at offsets from where
// the image starts.
using BytePatches = QList<QPair<qint64, QByteArray>>;

// What decoding one image file gives. The bitmap is the caller's.
struct DecodedImage
{
    FIBITMAP *bitmap = nullptr;
    // The EXIF orientation still to be applied, and whether scanline 0 is
    // the bottom row, as FreeImage's decoders leave it.
    int orientation = 1;
    bool bottomUp = false;
    // A colour JPEG that the program decodes itself, straight into its
    // layer: the bitmap holds its header and metadata only, and the bytes
    // the decoders were shown instead of the file's own are in patches.
    bool jpegPending = false;
    BytePatches patches;
    // Why there is no bitmap.
    QString error;
    // Where the bitmap's pixels lie when they are not its own: left in the
    // file the decoder handed them over in, mapped. The bitmap reads them
    // only while this lives.
    std::shared_ptr<void> pixelStore;
};

enum class DecodeMode {
    // A file being opened, of any format.
    Import,
    // A colour JPEG whose pixels the program could not decode itself, as
    // FreeImage decodes it, without turning it or converting it.
    Jpeg,
};

// Told how large the picture is as soon as that is known, before a decoder
// allocates for it.
class DecodeMonitor
{
public:
    virtual ~DecodeMonitor() = default;
    // Its pixels, and the most bytes its decoded form takes at once.
    virtual void sizeDeclared(qint64 pixels, qint64 bytes) = 0;
};

// Decodes the image that starts at the device's current position with
// FreeImage (DDS, by a suffix of exactly "dds", with SOIL), after the checks
// of its header. fileName chooses the DDS decoder and names the format when
// the content does not. Anything but camera raw comes back either as an
// 8-bit (opaque palette), 24-bit or 32-bit bitmap still to be turned, or
// converted to 32 bits and turned; camera raw comes back as FreeImage's
// 16-bit RGB development, top row first. This is the work of the decoder
// process: it parses the file's bytes.
DecodedImage decodeImage(QIODevice *device, const QString &fileName, qint64 maxBytes, DecodeMode mode,
                         DecodeMonitor *monitor = nullptr);

// Whether SOIL's DDS decoder, which reads without bounds checks, can be given
// this buffer: a header it accepts, a pixel format it decodes, a size within
// the limit, and every byte it will read present.
bool ddsDataAcceptable(const QByteArray &data, qint64 maxBytes = MaxImportBytes);

#endif
