#include "SaveSettings.h"

#include <QSettings>

void SaveSettings::load()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("SaveSettings"));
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
