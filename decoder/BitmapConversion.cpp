/*
 * Prepares decoded FreeImage bitmaps for import: it brings them to 32 bits, turns them upright and
 * undoes multiplication by alpha. Conversions and rotations pass through replaceBitmap, which
 * carries metadata and resolution over and releases the old bitmap, so a caller must go on with
 * the returned pointer alone. Flips and unpremultiply change the pixels in place.
 */
#include "BitmapConversion.h"

#include <QtGlobal>

bool importWritable(FIBITMAP *bitmap)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap) || FreeImage_GetImageType(bitmap) != FIT_BITMAP)
        return false;
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    // Transparent palette entries take FreeImage's own conversion.
    return bpp == 24 || bpp == 32 || (bpp == 8 && FreeImage_GetPalette(bitmap) && !FreeImage_IsTransparent(bitmap));
}

// FreeImage's conversions do not all keep metadata and resolution.
FIBITMAP *replaceBitmap(FIBITMAP *source, FIBITMAP *result)
{
    if (result && result != source) {
        FreeImage_CloneMetadata(result, source);
        FreeImage_SetDotsPerMeterX(result, FreeImage_GetDotsPerMeterX(source));
        FreeImage_SetDotsPerMeterY(result, FreeImage_GetDotsPerMeterY(source));
    }
    // The source goes even when result is null, so a failed conversion leaves the caller nothing
    // to free.
    if (result != source)
        FreeImage_Unload(source);
    return result;
}

FIBITMAP *convertTo32BitBitmap(FIBITMAP *bitmap)
{
    if (!bitmap)
        return nullptr;
    FIBITMAP *standard = bitmap;
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        if (FreeImage_GetBPP(bitmap) == 32)
            return bitmap;
        break;
    // These need no step in between, as FreeImage_ConvertTo32Bits takes 16-bit colour directly.
    case FIT_RGB16:
    case FIT_RGBA16:
        break;
    case FIT_UINT16:
        // The high byte of each sample, as 16-bit grey is usually meant.
        standard = replaceBitmap(bitmap, FreeImage_ConvertTo8Bits(bitmap));
        break;
    case FIT_RGBF:
    case FIT_RGBAF:
        // Tone mapping compresses the open-ended range of float colours into 24-bit colour.
        standard = replaceBitmap(bitmap, FreeImage_ToneMapping(bitmap, FITMO_DRAGO03));
        break;
    default:
        // TRUE stretches the samples linearly, so the smallest becomes 0 and the largest 255.
        standard = replaceBitmap(bitmap, FreeImage_ConvertToStandardType(bitmap, TRUE));
        break;
    }
    // The failed step has already released the original through replaceBitmap.
    if (!standard)
        return nullptr;
    return replaceBitmap(standard, FreeImage_ConvertTo32Bits(standard));
}

int exifOrientation(FIBITMAP *bitmap)
{
    FITAG *tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return 1;
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1
        || FreeImage_GetTagLength(tag) < 2 || !FreeImage_GetTagValue(tag))
        return 1;
    // The value is not checked against 1 to 8; applyOrientation leaves the bitmap as it is for any
    // other number.
    return *static_cast<const WORD *>(FreeImage_GetTagValue(tag));
}

namespace {

FIBITMAP *rotated(FIBITMAP *bitmap, double angle)
{
    return replaceBitmap(bitmap, FreeImage_Rotate(bitmap, angle, nullptr));
}

// Divides by alpha, rounding to nearest: colour 64 at alpha 128 with max 255 gives (16320 + 64) /
// 128 = 128. A colour larger than its alpha would overshoot, so the result is capped at max.
quint32 straightened(quint64 colour, quint64 alpha, quint64 max)
{
    return alpha == 0 ? 0 : quint32(qMin(max, (colour * max + alpha / 2) / alpha));
}

} // namespace

// FreeImage_Rotate turns counterclockwise, so 270 is a quarter turn clockwise. Cases 5 and 7
// mirror first and then turn; reversing the two steps would swap their results. Quarter turns
// exchange width and height.
FIBITMAP *applyOrientation(FIBITMAP *bitmap, int orientation)
{
    switch (orientation) {
    case 2:
        FreeImage_FlipHorizontal(bitmap);
        return bitmap;
    case 3:
        FreeImage_FlipHorizontal(bitmap);
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 4:
        FreeImage_FlipVertical(bitmap);
        return bitmap;
    case 5:
        FreeImage_FlipHorizontal(bitmap);
        return rotated(bitmap, 90);
    case 6:
        return rotated(bitmap, 270);
    case 7:
        FreeImage_FlipHorizontal(bitmap);
        return rotated(bitmap, 270);
    case 8:
        return rotated(bitmap, 90);
    default:
        return bitmap;
    }
}

// Where alpha is zero nothing of the colour is left, and it becomes black.
void unpremultiply(FIBITMAP *bitmap)
{
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        BYTE *row = FreeImage_GetScanLine(bitmap, int(y));
        // Types matching none of these branches are left untouched, and alpha itself is never
        // changed.
        if (type == FIT_RGBA16) {
            for (auto *p = reinterpret_cast<FIRGBA16 *>(row), *end = p + width; p != end; ++p) {
                p->red = WORD(straightened(p->red, p->alpha, 0xffff));
                p->green = WORD(straightened(p->green, p->alpha, 0xffff));
                p->blue = WORD(straightened(p->blue, p->alpha, 0xffff));
            }
        } else if (type == FIT_RGBAF) {
            for (auto *p = reinterpret_cast<FIRGBAF *>(row), *end = p + width; p != end; ++p) {
                // Floats are not capped, so values above 1 survive: 0.75 at alpha 0.5 becomes 1.5.
                const float scale = p->alpha > 0 ? 1.0f / p->alpha : 0.0f;
                p->red *= scale;
                p->green *= scale;
                p->blue *= scale;
            }
        } else if (type == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 32) {
            for (BYTE *p = row, *end = row + 4 * width; p != end; p += 4) {
                // The FI_RGBA constants give each channel's byte position, which depends on the
                // platform's colour order.
                const BYTE alpha = p[FI_RGBA_ALPHA];
                p[FI_RGBA_RED] = BYTE(straightened(p[FI_RGBA_RED], alpha, 0xff));
                p[FI_RGBA_GREEN] = BYTE(straightened(p[FI_RGBA_GREEN], alpha, 0xff));
                p[FI_RGBA_BLUE] = BYTE(straightened(p[FI_RGBA_BLUE], alpha, 0xff));
            }
        }
    }
}
