#ifndef DAUBRICK_IMAGEIMPORT_H
#define DAUBRICK_IMAGEIMPORT_H

#include <FreeImage.h>
#include <QtGlobal>

class QByteArray;
class QIODevice;
class QString;

// The largest image that opens: width x height x 4 bytes must stay below this.
constexpr qint64 MaxImportBytes = qint64(1) << 31;

// Whether an image of this size may be decoded at 32 bits a pixel.
bool importSizeAllowed(qint64 width, qint64 height, qint64 maxBytes = MaxImportBytes);

// Decodes a flat image or camera raw file. Everything but camera raw comes
// back as 32-bit BGRA with the EXIF orientation applied and straight (not
// premultiplied) alpha; camera raw comes back as FreeImage's 16-bit RGB
// development. Scanline 0 is the top row. Null when the file cannot be read,
// is not an image, or is too large; then error, when given, says why. The
// caller owns the bitmap.
FIBITMAP *loadImageFile(const QString &path, QString *error = nullptr);

// The same from an open device; fileName only chooses the DDS decoder (by a
// suffix of exactly "dds") and names the format when the content does not.
FIBITMAP *loadImageFromDevice(QIODevice *device, const QString &fileName,
                              qint64 maxBytes = MaxImportBytes, QString *error = nullptr);

// Whether SOIL's DDS decoder, which reads without bounds checks, can be given
// this buffer: a header it accepts, a pixel format it decodes, a size within
// the limit, and every byte it will read present.
bool ddsDataAcceptable(const QByteArray &data, qint64 maxBytes = MaxImportBytes);

// Brings any decoded bitmap to 32-bit BGRA, keeping its metadata and
// resolution. Takes the bitmap over; null when it cannot be converted.
FIBITMAP *convertTo32BitBitmap(FIBITMAP *bitmap);

#endif
