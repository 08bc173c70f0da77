#ifndef DAUBRICK_SAVESETTINGS_H
#define DAUBRICK_SAVESETTINGS_H

#include <QString>

// How a project is saved: the file format (0 is the native project format)
// and the export options of flat formats.
struct SaveSettings
{
    // The save formats; their numbers are kept in the settings store.
    enum FileFormat {
        Dkw = 0,
        Jpg = 1,
        Png = 2,
        Tiff = 3,
        Tga = 4,
        Bmp = 5,
        Dds = 6,
        Unknown = 7,
        NumFormats = Unknown
    };

    int format = 0;
    int quality = 80;
    bool compress = true;
    bool storeAlpha = true;

    bool isNativeFormat() const { return format == 0; }

    // The application default in the settings store, group "SaveSettings".
    void load();
    void store() const;

    // What a project opened from this file saves as by default.
    static SaveSettings forOpenedFile(const QString &path);
};

// Any case; "jpeg" is a JPEG, "tif" is not a TIFF.
int formatFromSuffix(const QString &suffix);
// Empty for Unknown and anything out of range.
QString suffixForFormat(int format);

#endif
