#pragma once

#include <FreeImage.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>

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
#define DAUBRICK_COMPARE_FIELD(what, f)                                                                                \
    if (qint64(f(a)) != qint64(f(b)))                                                                                  \
        return differs(what, qint64(f(a)), qint64(f(b)));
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
            if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)))
                return QStringLiteral("pixels of row %1").arg(y);
        }
    }
    if (FreeImage_GetPalette(a)
        && std::memcmp(FreeImage_GetPalette(a), FreeImage_GetPalette(b), FreeImage_GetColorsUsed(a) * sizeof(RGBQUAD)))
        return QStringLiteral("palette");
    if (FreeImage_GetTransparencyCount(a)
        && std::memcmp(FreeImage_GetTransparencyTable(a), FreeImage_GetTransparencyTable(b),
                       FreeImage_GetTransparencyCount(a)))
        return QStringLiteral("transparency table");
    RGBQUAD backgroundA = {}, backgroundB = {};
    if (FreeImage_HasBackgroundColor(a)) {
        FreeImage_GetBackgroundColor(a, &backgroundA);
        FreeImage_GetBackgroundColor(b, &backgroundB);
        if (std::memcmp(&backgroundA, &backgroundB, sizeof backgroundA))
            return QStringLiteral("background colour");
    }
    const FIICCPROFILE *profileA = FreeImage_GetICCProfile(a);
    const FIICCPROFILE *profileB = FreeImage_GetICCProfile(b);
    if (profileA->size != profileB->size || profileA->flags != profileB->flags
        || (profileA->size && std::memcmp(profileA->data, profileB->data, profileA->size)))
        return QStringLiteral("colour profile");
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model) {
        const auto model_ = FREE_IMAGE_MDMODEL(model);
        if (FreeImage_GetMetadataCount(model_, a) != FreeImage_GetMetadataCount(model_, b))
            return differs("tags of a metadata model", FreeImage_GetMetadataCount(model_, a),
                           FreeImage_GetMetadataCount(model_, b))
                   + QStringLiteral(" (model %1)").arg(model);
        FITAG *tag = nullptr;
        FIMETADATA *search = FreeImage_FindFirstMetadata(model_, a, &tag);
        if (!search)
            continue;
        QString difference;
        do {
            const char *key = FreeImage_GetTagKey(tag);
            FITAG *other = nullptr;
            if (!FreeImage_GetMetadata(model_, b, key, &other) || !other) {
                difference = QStringLiteral("tag %1 missing").arg(QLatin1String(key));
                break;
            }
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
