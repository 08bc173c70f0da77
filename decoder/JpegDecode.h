#ifndef DAUBRICK_JPEGDECODE_H
#define DAUBRICK_JPEGDECODE_H

#include <QSize>
#include <QtGlobal>

class QByteArray;

// Colour JPEGs (three components, 8 bits, YCbCr) are decoded here by libjpeg
// straight into 32-bit BGRA rows with the same settings FreeImage decodes them
// with, so that the pixels are FreeImage's to the bit. Anything else is left to
// FreeImage.

// The size of the JPEG when it is one decodeJpeg takes; an empty size when its
// header cannot be read or it is of another kind.
QSize decodableJpegSize(const QByteArray &jpeg);

// Decodes the JPEG into rows that lie stride pixels apart, turned as the EXIF
// orientation (1 to 8) says, top row first, alpha 255. False on any decoder
// error, with the rows then holding anything; a file that ends early decodes
// as FreeImage decodes it, its missing part filled by the decoder.
bool decodeJpeg(const QByteArray &jpeg, int orientation, quint32 *pixels, qsizetype stride);

#endif // DAUBRICK_JPEGDECODE_H
