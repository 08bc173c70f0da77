#ifndef DAUBRICK_PROJECTFILE_H
#define DAUBRICK_PROJECTFILE_H

#include <QtGlobal>

class ImageSurfaceBase;
class Project;
class QImage;
class QIODevice;
class QString;
class TaggedStream;

// The native layered project file (.dkw): one tree of the tagged stream
// holding the header, a thumbnail and every layer with its content.
//
// Result codes of saving and loading.
enum ProjectFileResult {
    ProjectFileOk = 0,
    ProjectFileNoAccess = 1,      // cannot be opened, or the old file cannot be replaced
    ProjectFileMissing = 2,       // loading: no such file
    ProjectFileUnrecognised = 3,  // loading: not a project file
    ProjectFileMalformed = 4,     // loading: broken or hostile content
    ProjectFileWriteFailed = 5,   // saving: not all the data was written
    ProjectFileUnstorable = 6     // saving: content the file could not give back
};

// The largest picture a project file may describe: width x height x 4 bytes
// must stay below this, as for imported images. Every surface and raw bitmap
// in the file is held to the same limit, and so is what opening the file
// makes for all of them together: surfaces at 4 bytes a pixel, raw bitmaps at
// 8 with their reduced copies, the canvas at what the project makes for it
// (Project::openingBytes, about 9 bytes a pixel). Before it makes any of them
// the reader also checks that the file stores enough compressed data to fill
// each picture larger than 64 KiB, so that a small file cannot claim
// gigabytes. A text layer's rendering, which the file does not store, takes
// what the stored pictures leave of the limit.
constexpr qint64 MaxProjectImageBytes = qint64(1) << 31;

// Writes the project through a temporary file that replaces the old one only
// once everything was written, so a failed save leaves the old file intact.
// On success the undo stack is marked clean.
int saveProjectFile(const QString &path, Project *project);
// Reads a project; only ProjectFileOk hands one out (the caller owns it).
int loadProjectFile(const QString &path, Project **out);
QImage readProjectThumbnail(const QString &path);
QString projectFileErrorText(int code);

// The same on an open device. maxImageBytes bounds every picture the file
// describes (tests and fuzzing use a smaller one). The device is read twice,
// so a sequential one is refused with ProjectFileNoAccess.
int writeProjectToDevice(QIODevice *device, Project *project);
int loadProjectFromDevice(QIODevice *device, Project **out, qint64 maxImageBytes = MaxProjectImageBytes);

void writeSurfaceElement(TaggedStream &stream, const char *id, const ImageSurfaceBase *surface);
// Reads a surface element whose opening tag was just read into an existing
// resizable surface. False (the stream's error flag set) for anything
// malformed: a size beyond the limit, a tile outside the surface, a plane
// that does not inflate to exactly its tile, too many planes.
bool readSurfaceElement(TaggedStream &stream, const char *id, ImageSurfaceBase *surface,
                        qint64 maxImageBytes = MaxProjectImageBytes);

#endif
