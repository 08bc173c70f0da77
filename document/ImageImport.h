#ifndef DAUBRICK_IMAGEIMPORT_H
#define DAUBRICK_IMAGEIMPORT_H

#include "BitmapConversion.h"
#include "DecodedImageTransfer.h"
#include "ImageDecode.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <memory>

class QIODevice;

// Image files are parsed in a decoder process of their own (see
// ImageDecoderProcess.h); decoder names the program to run, empty for the
// one beside the program.

// Decodes a flat image or camera raw file. Everything but camera raw comes
// back as 32-bit BGRA with the EXIF orientation applied and straight (not
// premultiplied) alpha; camera raw comes back as FreeImage's 16-bit RGB
// development. Scanline 0 is the top row. Null when the file cannot be read,
// is not an image, or is too large; then error, when given, says why. The
// caller owns the bitmap.
FIBITMAP *loadImageFile(const QString &path, QString *error = nullptr, const QString &decoder = QString());

// The same from an open device; fileName only chooses the DDS decoder (by a
// suffix of exactly "dds") and names the format when the content does not.
FIBITMAP *loadImageFromDevice(QIODevice *device, const QString &fileName, qint64 maxBytes = MaxImportBytes,
                              QString *error = nullptr, const QString &decoder = QString());

// What is still to be done to a decoded bitmap's pixels: the EXIF orientation
// to apply, and whether scanline 0 is the bottom row, as FreeImage's decoders
// leave it.
struct ImportLayout {
    int orientation = 1;
    bool bottomUp = false;
    // Where the bitmap's pixels lie when they are not its own: the file the
    // decoder handed them over in, mapped, or memory they were copied into.
    // Kept with the bitmap while its pixels are read.
    std::shared_ptr<void> pixels = {};
    // The same where it is memory that a layer may take over
    // (takeImportedPixels).
    std::shared_ptr<PixelMemory> memory = {};
    // Memory made ready for the picture at 32 bits that holds none of its
    // pixels (takeImportRoom).
    std::shared_ptr<PixelMemory> layerMemory = {};
};

// Decodes as loadImageFile does, with the same errors, but leaves 8-bit
// (without transparency), 24-bit and 32-bit bitmaps as the decoder made them
// for writeImportedPixels to bring upright and to 32 bits in one pass; layout
// receives what is left to do. Such a bitmap reads its pixels where the
// decoder left them, which layout keeps. Other kinds come back as
// loadImageFile would give them, but bottom row first.
FIBITMAP *decodeImageFile(const QString &path, ImportLayout *layout, QString *error = nullptr,
                          const QString &decoder = QString());
FIBITMAP *decodeImageFromDevice(QIODevice *device, const QString &fileName, ImportLayout *layout,
                                qint64 maxBytes = MaxImportBytes, QString *error = nullptr,
                                const QString &decoder = QString());

// The pixels of a bitmap that stands upright with its top row first at 32
// bits, in memory a layer may take over, handed over to be freed with
// std::free by whoever takes them; null where they cannot be, and
// writeImportedPixels copies them.
unsigned int *takeImportedPixels(FIBITMAP *bitmap, const ImportLayout &layout);

// Memory for the picture at 32 bits, width by height, that was made ready
// while it was decoded and that writeImportedPixels may fill, handed over
// to be freed with std::free by whoever takes it; null where there is none,
// and the layer allocates its own.
unsigned int *takeImportRoom(const ImportLayout &layout, int width, int height);

// The size of the bitmap once upright.
QSize importedSize(FIBITMAP *bitmap, const ImportLayout &layout);

// Writes the bitmap's pixels upright, top row first, as 32-bit BGRA rows that
// lie stride pixels apart, the same values FreeImage's conversion to 32 bits
// gives. False, writing nothing, for a bitmap importWritable refuses.
bool writeImportedPixels(FIBITMAP *bitmap, const ImportLayout &layout, quint32 *pixels, qsizetype stride);

#endif
