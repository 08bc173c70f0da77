/*
 * Prepares 16-bit RGB FreeImage bitmaps for use as raw layers, and derives smaller, turned and
 * mirrored versions. A bitmap enters through adoptAsRawBitmap, which takes ownership; the other
 * functions recheck the format and refuse what does not match. Halving and rotating return a new
 * bitmap and leave the source to the caller, while flipping works in place. Shot data is read
 * separately from the metadata.
 */
#include "RawBitmap.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The upper limit on both sides keeps the later casts to int lossless.
bool isUsableRaw(FIBITMAP *bitmap)
{
    return bitmap && FreeImage_GetImageType(bitmap) == FIT_RGB16 && FreeImage_GetWidth(bitmap) > 0
        && FreeImage_GetHeight(bitmap) > 0 && FreeImage_GetWidth(bitmap) <= 0x7fffffffu
        && FreeImage_GetHeight(bitmap) <= 0x7fffffffu;
}

// The first value of a numeric tag, or NaN when it has none.
double tagNumber(FITAG *tag)
{
    const void *value = FreeImage_GetTagValue(tag);
    const DWORD count = FreeImage_GetTagCount(tag);
    const DWORD length = FreeImage_GetTagLength(tag);
    // NaN marks a missing or unreadable value, which shotValue's isfinite test then skips.
    if (!value || count == 0)
        return std::nan("");
    switch (FreeImage_GetTagType(tag)) {
    case FIDT_SHORT: {
        WORD v;
        if (length < sizeof v)
            break;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    case FIDT_LONG: {
        DWORD v;
        if (length < sizeof v)
            break;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    case FIDT_RATIONAL: {
        DWORD v[2];
        if (length < sizeof v)
            break;
        std::memcpy(v, value, sizeof v);
        // A zero denominator counts as no value; otherwise 28/10 gives 2.8.
        if (v[1] == 0)
            break;
        return double(v[0]) / double(v[1]);
    }
    case FIDT_SRATIONAL: {
        LONG v[2];
        if (length < sizeof v)
            break;
        std::memcpy(v, value, sizeof v);
        if (v[1] == 0)
            break;
        return double(v[0]) / double(v[1]);
    }
    default:
        break;
    }
    return std::nan("");
}

float shotValue(FIBITMAP *bitmap, const char *key)
{
    // Decoders put the shot fields in the EXIF sub-directory; some writers
    // leave them in the main one.
    for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_EXIF, FIMD_EXIF_MAIN}) {
        FITAG *tag = nullptr;
        if (!FreeImage_GetMetadata(model, bitmap, key, &tag) || !tag)
            continue;
        const double v = tagNumber(tag);
        // An unusable value does not end the search: the next directory is still tried, and 0 is
        // returned when neither has one.
        if (std::isfinite(v) && v >= 0.0 && v < 1e9)
            return float(v);
    }
    return 0.0f;
}

} // namespace

// Consumes the argument on every path, so the caller must use only the returned pointer, which is
// null on failure.
FIBITMAP *adoptAsRawBitmap(FIBITMAP *bitmap)
{
    if (!bitmap)
        return nullptr;
    if (FreeImage_GetImageType(bitmap) != FIT_RGB16) {
        FIBITMAP *converted = FreeImage_ConvertToRGB16(bitmap);
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
    if (!isUsableRaw(bitmap)) {
        if (bitmap)
            FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

FIBITMAP *halvedRawBitmap(FIBITMAP *bitmap)
{
    if (!isUsableRaw(bitmap))
        return nullptr;
    // Odd sizes round down and a side never drops below 1: 5x1 becomes 2x1.
    const int w = std::max(1, int(FreeImage_GetWidth(bitmap) / 2));
    const int h = std::max(1, int(FreeImage_GetHeight(bitmap) / 2));
    return FreeImage_Rescale(bitmap, w, h, FILTER_BICUBIC);
}

FIBITMAP *rotatedRawBitmap(FIBITMAP *bitmap, int degrees)
{
    if (!isUsableRaw(bitmap) || (degrees != 90 && degrees != 180 && degrees != 270))
        return nullptr;
    // FreeImage turns anticlockwise in its bottom-up row order, which is
    // clockwise for our top-first rows.
    FIBITMAP *turned = FreeImage_Rotate(bitmap, double(degrees), nullptr);
    if (turned && !isUsableRaw(turned)) {
        FreeImage_Unload(turned);
        return nullptr;
    }
    return turned;
}

// Returns the same pointer it was given, not a copy, so it must not be unloaded twice; null means
// no flip, and the caller still owns the bitmap.
FIBITMAP *flippedRawBitmap(FIBITMAP *bitmap, bool horizontally)
{
    if (!isUsableRaw(bitmap))
        return nullptr;
    const BOOL done = horizontally ? FreeImage_FlipHorizontal(bitmap) : FreeImage_FlipVertical(bitmap);
    return done ? bitmap : nullptr;
}

bool rawRectFits(FIBITMAP *bitmap, int x, int y, int w, int h)
{
    if (!isUsableRaw(bitmap) || x < 0 || y < 0 || w < 0 || h < 0)
        return false;
    // The sums are 64-bit because x + w can exceed int. An empty rectangle on the far edge still
    // fits: x = 100, w = 0 in a width of 100.
    return qint64(x) + w <= qint64(FreeImage_GetWidth(bitmap)) && qint64(y) + h <= qint64(FreeImage_GetHeight(bitmap));
}

ShotInformation readShotInformation(FIBITMAP *bitmap)
{
    ShotInformation shot;
    if (!bitmap)
        return shot;
    shot.aperture = shotValue(bitmap, "FNumber");
    shot.focalLength = shotValue(bitmap, "FocalLength");
    shot.shutterSpeed = shotValue(bitmap, "ExposureTime");
    shot.iso = shotValue(bitmap, "ISOSpeedRatings");
    return shot;
}
