#ifndef DAUBRICK_IMAGEEXPORT_H
#define DAUBRICK_IMAGEEXPORT_H

#include "SaveSettings.h"

#include <FreeImage.h>
#include <QString>

class ImageMetadata;
class Project;

// Writes 32-bit 0xAARRGGBB pixels, rows top to bottom, as a flat image file
// in the format the path names (".dds" through SOIL, the rest through
// FreeImage). The previous file stays untouched unless the new one is
// complete.
bool exportImage(const QString &path, const unsigned int *pixels, int width, int height, int dpi,
                 const SaveSettings &settings, const ImageMetadata *metadata);

// Stamps the export metadata and writes the bitmap in the format FreeImage
// derives from the file name, replacing the file only once it is complete.
bool saveBitmapFile(const QString &path, FIBITMAP *bitmap, int flags);

// Whether a path names something a save can write.
bool canExport(const QString &path);

// Saves the project in the settings' format and reports a failure itself
// (one message). On a native save it sets the project's filename; recording
// the settings and the clean state is the caller's.
bool saveProjectToFile(Project *project, const QString &path, const SaveSettings &settings);

// The writer of the native project file: 0 on success, else an error code
// whose text errorText gives. Until one is installed a native save fails.
struct ProjectFileWriter
{
    int (*save)(Project *project, const QString &path) = nullptr;
    QString (*errorText)(int error) = nullptr;
};
void setProjectFileWriter(const ProjectFileWriter &writer);

#endif
