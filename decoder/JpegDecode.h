#ifndef DAUBRICK_JPEGDECODE_H
#define DAUBRICK_JPEGDECODE_H

#include <QSize>
#include <QtGlobal>

#include <functional>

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
// as FreeImage decodes it, its missing part filled by the decoder. Where the
// rows come out top row first as they are decoded (orientations 1 and 2),
// rowsDone is told, now and then, how many of the top rows are written for
// good.
bool decodeJpeg(const QByteArray &jpeg, int orientation, quint32 *pixels, qsizetype stride,
                const std::function<void(int rows)> &rowsDone = {});

#endif // DAUBRICK_JPEGDECODE_H
