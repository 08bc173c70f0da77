#ifndef DAUBRICK_RAWBITMAP_H
#define DAUBRICK_RAWBITMAP_H

#include <FreeImage.h>

// Helpers for the decoded camera raw bitmaps a camera-raw layer keeps: 16-bit
// RGB (FIT_RGB16), scanline 0 the top row. Every helper that makes a bitmap
// returns null when FreeImage cannot, and leaves its input alone then.

// Takes a bitmap over and returns it as 16-bit RGB of at least 1 x 1 pixels,
// converting other kinds; null (the input released) when that fails.
FIBITMAP *adoptAsRawBitmap(FIBITMAP *bitmap);

// Half the width and height (at least 1 each), bicubic.
FIBITMAP *halvedRawBitmap(FIBITMAP *bitmap);

// Turned clockwise as seen with the top row first, by 90, 180 or 270
// degrees: a new bitmap.
FIBITMAP *rotatedRawBitmap(FIBITMAP *bitmap, int degrees);

// Mirrored in place; returns the bitmap, or null when it is unchanged.
FIBITMAP *flippedRawBitmap(FIBITMAP *bitmap, bool horizontally);

// Whether the rectangle lies inside a 16-bit RGB bitmap.
bool rawRectFits(FIBITMAP *bitmap, int x, int y, int w, int h);

// What the camera recorded about the shot; 0 for anything the bitmap's
// metadata does not say.
struct ShotInformation
{
    float aperture = 0.0f;     // f-number
    float focalLength = 0.0f;  // millimetres
    float shutterSpeed = 0.0f; // seconds
    float iso = 0.0f;
};
ShotInformation readShotInformation(FIBITMAP *bitmap);

#endif
