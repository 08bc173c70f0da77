/*
 * Compares two FreeImage bitmaps for tests and names the first difference found, or returns an
 * empty string. The full comparison settles type, dimensions and counts first, since the later
 * byte comparisons take their lengths from the first bitmap alone, and it ends with the metadata
 * comparison, which can also be used by itself. A separate function reads through one bitmap's
 * memory so that bad accesses surface. None of them changes or frees the bitmaps.
 */
#pragma once

#include <FreeImage.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>

// What a decoded bitmap says besides its pixels, compared between two of
// them: resolution, colour profile and every metadata tag. Empty when they
// are the same, else what differs first.
inline QString metadataDifference(FIBITMAP *a, FIBITMAP *b)
{
    // Two null bitmaps also count as a difference, so a pair of failed loads cannot pass as equal.
    if (!a || !b)
        return QStringLiteral("a bitmap is missing");
    if (FreeImage_GetDotsPerMeterX(a) != FreeImage_GetDotsPerMeterX(b)
        || FreeImage_GetDotsPerMeterY(a) != FreeImage_GetDotsPerMeterY(b))
        return QStringLiteral("resolution");
    const auto differs = [](const char *what, qint64 x, qint64 y) {
        return QStringLiteral("%1: %2 against %3").arg(QLatin1String(what)).arg(x).arg(y);
    };
    const FIICCPROFILE *profileA = FreeImage_GetICCProfile(a);
    const FIICCPROFILE *profileB = FreeImage_GetICCProfile(b);
    // Sizes are compared before the bytes, so the length holds for both profiles; a size of zero
    // skips the byte comparison, as there may be no data pointer.
    if (profileA->size != profileB->size || profileA->flags != profileB->flags
        || (profileA->size && std::memcmp(profileA->data, profileB->data, profileA->size)))
        return QStringLiteral("colour profile");
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        const auto model_ = FREE_IMAGE_MDMODEL(model);
        // Keys are unique within a model, so equal counts plus finding each of a's tags in b prove
        // that b has no extra ones. No second pass from b to a is needed.
        if (FreeImage_GetMetadataCount(model_, a) != FreeImage_GetMetadataCount(model_, b))
            return differs("tags of a metadata model", FreeImage_GetMetadataCount(model_, a),
                           FreeImage_GetMetadataCount(model_, b))
                   + QStringLiteral(" (model %1)").arg(model);
        FITAG *tag = nullptr;
        FIMETADATA *search = FreeImage_FindFirstMetadata(model_, a, &tag);
        // No handle means that a has no tags in this model, and the equal counts say the same of
        // b.
        if (!search)
            continue;
        QString difference;
        do {
            const char *key = FreeImage_GetTagKey(tag);
            FITAG *other = nullptr;
            if (!FreeImage_GetMetadata(model_, b, key, &other) || !other) {
                difference = QStringLiteral("tag %1 missing").arg(QLatin1String(key));
                // Leaves the loop instead of returning, so that the search handle is still closed
                // below.
                break;
            }
            // The order matters: the lengths are known to be equal before the values are compared
            // over that length. A missing description equals an empty one, because QByteArray
            // treats null and empty as equal.
            const bool same = FreeImage_GetTagID(tag) == FreeImage_GetTagID(other)
                              && FreeImage_GetTagType(tag) == FreeImage_GetTagType(other)
                              && FreeImage_GetTagCount(tag) == FreeImage_GetTagCount(other)
                              && FreeImage_GetTagLength(tag) == FreeImage_GetTagLength(other)
                              && QByteArray(FreeImage_GetTagDescription(tag))
                                     == QByteArray(FreeImage_GetTagDescription(other))
                              && (!FreeImage_GetTagLength(tag)
                                  || !std::memcmp(FreeImage_GetTagValue(tag), FreeImage_GetTagValue(other),
                                                  FreeImage_GetTagLength(tag)));
            if (!same)
                difference = QStringLiteral("tag %1").arg(QLatin1String(key));
        } while (difference.isEmpty() && FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
        if (!difference.isEmpty())
            return difference + QStringLiteral(" (model %1)").arg(model);
    }
    return QString();
}

// Everything a decoded bitmap carries, compared between two of them: kind,
// size, resolution, pixels (line by line, without the padding), palette and
// transparency, background, colour profile and every metadata tag. Empty when
// they are the same, else what differs first.
inline QString bitmapDifference(FIBITMAP *a, FIBITMAP *b)
{
    if (!a || !b)
        return QStringLiteral("a bitmap is missing");
    const auto differs = [](const char *what, qint64 x, qint64 y) {
        return QStringLiteral("%1: %2 against %3").arg(QLatin1String(what)).arg(x).arg(y);
    };
// Returns from the enclosing function on a mismatch: widths 4 and 5 give "width: 4 against 5".
// Values are widened to qint64 so that one format serves enums, flags and unsigned numbers.
#define DAUBRICK_COMPARE_FIELD(what, f)                                                                                \
    if (qint64(f(a)) != qint64(f(b)))                                                                                  \
        return differs(what, qint64(f(a)), qint64(f(b)));
    // These checks must come before the pixel, palette and table comparisons, which rely on both
    // bitmaps having the same layout and entry counts.
    DAUBRICK_COMPARE_FIELD("type", FreeImage_GetImageType)
    DAUBRICK_COMPARE_FIELD("width", FreeImage_GetWidth)
    DAUBRICK_COMPARE_FIELD("height", FreeImage_GetHeight)
    DAUBRICK_COMPARE_FIELD("bits a pixel", FreeImage_GetBPP)
    DAUBRICK_COMPARE_FIELD("red mask", FreeImage_GetRedMask)
    DAUBRICK_COMPARE_FIELD("green mask", FreeImage_GetGreenMask)
    DAUBRICK_COMPARE_FIELD("blue mask", FreeImage_GetBlueMask)
    DAUBRICK_COMPARE_FIELD("dots a metre across", FreeImage_GetDotsPerMeterX)
    DAUBRICK_COMPARE_FIELD("dots a metre down", FreeImage_GetDotsPerMeterY)
    DAUBRICK_COMPARE_FIELD("pixels", FreeImage_HasPixels)
    DAUBRICK_COMPARE_FIELD("colours", FreeImage_GetColorsUsed)
    DAUBRICK_COMPARE_FIELD("transparency", FreeImage_IsTransparent)
    DAUBRICK_COMPARE_FIELD("transparent entries", FreeImage_GetTransparencyCount)
    DAUBRICK_COMPARE_FIELD("background", FreeImage_HasBackgroundColor)
#undef DAUBRICK_COMPARE_FIELD
    if (FreeImage_HasPixels(a)) {
        for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y) {
            // The line length leaves out the alignment bytes: three 24-bit pixels take 9 bytes of
            // a 12-byte row. Below 8 bits a pixel, unused bits in the last byte still count.
            // FreeImage stores rows bottom up, so the row 0 reported is the lowest one.
            if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)))
                return QStringLiteral("pixels of row %1").arg(y);
        }
    }
    // Only bitmaps of low depth have a palette. Depth and colour count already match, so b has one
    // of the same length.
    if (FreeImage_GetPalette(a)
        && std::memcmp(FreeImage_GetPalette(a), FreeImage_GetPalette(b), FreeImage_GetColorsUsed(a) * sizeof(RGBQUAD)))
        return QStringLiteral("palette");
    if (FreeImage_GetTransparencyCount(a)
        && std::memcmp(FreeImage_GetTransparencyTable(a), FreeImage_GetTransparencyTable(b),
                       FreeImage_GetTransparencyCount(a)))
        return QStringLiteral("transparency table");
    // The colours are fetched only when a has one, and by the check above b then has one too. The
    // comparison covers all four bytes, including the reserved one.
    RGBQUAD backgroundA = {}, backgroundB = {};
    if (FreeImage_HasBackgroundColor(a)) {
        FreeImage_GetBackgroundColor(a, &backgroundA);
        FreeImage_GetBackgroundColor(b, &backgroundB);
        if (std::memcmp(&backgroundA, &backgroundB, sizeof backgroundA))
            return QStringLiteral("background colour");
    }
    return metadataDifference(a, b);
}

// Reads every byte of a bitmap that anything may read of it (each row's
// line, the palette, the transparency table, the colour profile and every
// tag's value) and sums them, so that a bitmap that reaches past what it was
// built from is a fault the sanitizers or the kernel report.
inline quint64 everyByteSum(FIBITMAP *b)
{
    // Returning the sum gives the reads a visible result, so the compiler has less reason to drop
    // them. The value itself has no meaning beyond that.
    quint64 sum = 0;
    // The bitmap must have pixels: one loaded as a header only still reports a height but gives
    // null scan lines.
    for (unsigned y = 0; y < FreeImage_GetHeight(b); ++y) {
        const BYTE *row = FreeImage_GetScanLine(b, int(y));
        for (unsigned i = 0; i < FreeImage_GetLine(b); ++i)
            sum += row[i];
    }
    if (const RGBQUAD *palette = FreeImage_GetPalette(b)) {
        for (unsigned i = 0; i < FreeImage_GetColorsUsed(b); ++i)
            sum += palette[i].rgbRed + palette[i].rgbGreen + palette[i].rgbBlue + palette[i].rgbReserved;
    }
    if (const BYTE *table = FreeImage_GetTransparencyTable(b)) {
        for (unsigned i = 0; i < FreeImage_GetTransparencyCount(b); ++i)
            sum += table[i];
    }
    // The profile structure can exist without data, so both pointers are tested.
    if (const FIICCPROFILE *profile = FreeImage_GetICCProfile(b); profile && profile->data) {
        for (DWORD i = 0; i < profile->size; ++i)
            sum += static_cast<const BYTE *>(profile->data)[i];
    }
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        FITAG *tag = nullptr;
        FIMETADATA *search = FreeImage_FindFirstMetadata(FREE_IMAGE_MDMODEL(model), b, &tag);
        if (!search)
            continue;
        do {
            const auto *value = static_cast<const BYTE *>(FreeImage_GetTagValue(tag));
            // A tag without a value is skipped by the condition, whatever length it states.
            for (DWORD i = 0; value && i < FreeImage_GetTagLength(tag); ++i)
                sum += value[i];
        } while (FreeImage_FindNextMetadata(search, &tag));
        // Reached only with a valid handle, since models without tags were skipped above.
        FreeImage_FindCloseMetadata(search);
    }
    return sum;
}
