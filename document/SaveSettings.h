#ifndef DAUBRICK_SAVESETTINGS_H
#define DAUBRICK_SAVESETTINGS_H

// How a project is saved: the file format (0 is the native project format)
// and the export options of flat formats.
struct SaveSettings
{
    int format = 0;
    int quality = 80;
    bool compress = true;
    bool storeAlpha = true;

    bool isNativeFormat() const { return format == 0; }

    // The application default in the settings store, group "SaveSettings".
    void load();
    void store() const;
};

#endif
