#ifndef DAUBRICK_DECODEDIMAGETRANSFER_H
#define DAUBRICK_DECODEDIMAGETRANSFER_H

#include "ImageDecode.h"

// How a decoded image crosses from the decoder process to the program: one
// anonymous shared file that the decoder writes and the program reads once
// the decoder has ended. It carries everything the program takes from the
// bitmap: its type, size, pixels, palette and transparency, background,
// resolution, colour profile and every metadata tag, and what is left to be
// done to it.

// Writes the image at the start of the file. False when the file cannot
// take it.
bool writeDecodedImage(int fd, const DecodedImage &image);

// What the program accepts from a decoder: a picture within the import
// limit, bytes patched within the file it handed over, and metadata in
// proportion to that file.
struct DecodedImageBounds
{
    qint64 maxBytes = MaxImportBytes;
    qint64 inputBytes = 0;
};

// Reads what a decoder wrote, sealing the file first against any further
// writes: the file has to allow sealing. The decoder has parsed a hostile
// file and may have been subverted by it, so nothing here is trusted:
// anything malformed or out of bounds gives an error and no bitmap. A standard bitmap (palette,
// 24 or 32 bits) reads its pixels where the decoder left them, in the file
// mapped copy-on-write (see DecodedImage::pixelStore), so that they are not
// copied before the program converts them; other kinds get pixels of their
// own.
DecodedImage readDecodedImage(int fd, const DecodedImageBounds &bounds);

#endif
