/*
 * Loads and stores the save options in the settings store and converts between format numbers and
 * file suffixes. One suffix table serves both directions, with the format number as its index.
 */
#include "SaveSettings.h"

#include <QFileInfo>
#include <QSettings>

void SaveSettings::load()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("SaveSettings"));
    // The current value is the fallback, so a missing key leaves its field as it was.
    compress = settings.value(QStringLiteral("Compress"), compress).toBool();
    format = settings.value(QStringLiteral("Format"), format).toInt();
    quality = settings.value(QStringLiteral("Quality"), quality).toInt();
    storeAlpha = settings.value(QStringLiteral("StoreAlpha"), storeAlpha).toBool();
    settings.endGroup();
}

void SaveSettings::store() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("SaveSettings"));
    settings.setValue(QStringLiteral("Compress"), compress);
    settings.setValue(QStringLiteral("Format"), format);
    settings.setValue(QStringLiteral("Quality"), quality);
    settings.setValue(QStringLiteral("StoreAlpha"), storeAlpha);
    settings.endGroup();
}

SaveSettings SaveSettings::forOpenedFile(const QString &path)
{
    SaveSettings settings;
    // Only the format follows the path; the other options keep the struct's defaults, not the
    // stored ones.
    settings.format = formatFromSuffix(QFileInfo(path).suffix());
    return settings;
}

namespace {
// The order must follow FileFormat, because the index is the format number.
const char *const formatSuffixes[SaveSettings::NumFormats] = {"dkw", "jpg", "png", "tiff", "tga", "bmp", "dds"};
} // namespace

int formatFromSuffix(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("jpeg"))
        return SaveSettings::Jpg;
    for (int i = 0; i < SaveSettings::NumFormats; ++i) {
        if (s == QLatin1String(formatSuffixes[i]))
            return i;
    }
    return SaveSettings::Unknown;
}

QString suffixForFormat(int format)
{
    // Unknown equals NumFormats, so this test covers it as well.
    if (format < 0 || format >= SaveSettings::NumFormats)
        return QString();
    return QLatin1String(formatSuffixes[format]);
}
