#ifndef DAUBRICK_BITMAPCONVERSION_H
#define DAUBRICK_BITMAPCONVERSION_H

#include <FreeImage.h>

// What import does to a decoded bitmap before the program takes its pixels,
// in the decoder and in the program alike.

// Whether the program writes this bitmap's pixels to 32 bits itself (8 bits
// with an opaque palette, 24 and 32 bits); any other kind is converted first.
bool importWritable(FIBITMAP *bitmap);

// Brings any decoded bitmap to 32-bit BGRA, keeping its metadata and
// resolution. Takes the bitmap over; null when it cannot be converted.
FIBITMAP *convertTo32BitBitmap(FIBITMAP *bitmap);

// Makes a conversion's result carry what the source carried, and releases the
// source unless it is the result.
FIBITMAP *replaceBitmap(FIBITMAP *source, FIBITMAP *result);

// The EXIF orientation a bitmap's metadata gives, 1 when it gives none.
int exifOrientation(FIBITMAP *bitmap);

// Turns the bitmap so that it stands as the EXIF orientation means it to be
// seen. Takes the bitmap over; null when a rotation fails.
FIBITMAP *applyOrientation(FIBITMAP *bitmap, int orientation);

// Turns colours stored multiplied by alpha back into straight colours.
void unpremultiply(FIBITMAP *bitmap);

#endif
