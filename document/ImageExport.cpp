/*
 * Saves a project or a bitmap to disk. For a flat image, saveProjectToFile holds the project's
 * mutex and passes the composite to exportImage, which sends ".dds" paths to writeDds and wraps
 * other pixels in a FreeImage bitmap for saveBitmapFile. Both writers fill a second file and swap
 * it in at the end, so a failed save leaves the old target alone. The lower functions just return
 * false; saveProjectToFile turns that into a message for the user.
 */
#include "ImageExport.h"
#include "ProjectFile.h"

#include "AppServices.h"
#include "ExportMetadata.h"
#include "FreeImageQtIO.h"
#include "ImageMetadata.h"
#include "ImageSurface.h"
#include "Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTemporaryFile>

#include <SOIL/SOIL.h>

#include <cstdio>
#include <memory>
#include <new>

namespace {

// DDS goes through SOIL, which writes by path and checks nothing it writes,
// so it writes a private file beside the target that replaces the target only
// once it is known to be complete.
bool writeDds(const QString &path, const unsigned int *pixels, int width, int height, bool storeAlpha)
{
    const int channels = storeAlpha ? 4 : 3;
    std::unique_ptr<unsigned char[]> bytes(
        new (std::nothrow) unsigned char[size_t(width) * size_t(height) * size_t(channels)]);
    // The nothrow allocation makes a lack of memory an ordinary failed save instead of an
    // exception.
    if (!bytes)
        return false;
    unsigned char *out = bytes.get();
    const size_t count = size_t(width) * size_t(height);
    // Shifting gives the bytes in R, G, B, A order on any byte order: 0x80FF4020 becomes FF 40 20,
    // then 80 if alpha is stored.
    for (size_t i = 0; i < count; ++i) {
        const unsigned int p = pixels[i];
        *out++ = quint8(p >> 16);
        *out++ = quint8(p >> 8);
        *out++ = quint8(p);
        if (storeAlpha)
            *out++ = quint8(p >> 24);
    }

    const QFileInfo target(path);
    // The temporary file sits in the target's own directory because rename() cannot move a file
    // across file systems.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    const QString tempPath = temp.fileName();
    // Closing keeps the file and its name, so SOIL can open it by path; temp still removes it on
    // each early return below.
    temp.close();
    const QByteArray nativeTemp = QFile::encodeName(tempPath);
    if (!SOIL_save_image(nativeTemp.constData(), SOIL_SAVE_TYPE_DDS, width, height, channels, bytes.get()))
        return false;

    // SOIL does not report short writes: check the size it must have written
    // (header, then DXT1 or DXT5 blocks of 8 or 16 bytes).
    const qint64 blocks = qint64((width + 3) / 4) * qint64((height + 3) / 4);
    // A 5x4 image has 2 x 1 blocks, partial blocks counting whole, so 144 bytes are expected
    // without alpha and 160 with it.
    const qint64 expected = 128 + blocks * (storeAlpha ? 16 : 8);
    if (QFileInfo(tempPath).size() != expected)
        return false;

    // QTemporaryFile creates its file for the owner alone, and the rename would carry that over.
    // An existing target passes on its own permissions, a new one gets these.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (target.exists())
        permissions = QFile::permissions(path);
    QFile::setPermissions(tempPath, permissions);
    // rename() replaces the target in one step; Qt's rename refuses to.
    if (std::rename(nativeTemp.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return false;
    // The file now bears the target's name, so there is nothing left for temp to remove.
    temp.setAutoRemove(false);
    return true;
}

// What the number means depends on the format: a quality for JPEG, a flag for TGA and BMP.
// FreeImage's writer is picked from the path, so settings.format has to agree with the path.
int saveFlags(const SaveSettings &settings)
{
    switch (settings.format) {
    case SaveSettings::Jpg:
        // 0 asks FreeImage for its default quality.
        return settings.quality <= 0 ? 0 : qMin(settings.quality, 100);
    case SaveSettings::Tga:
        return settings.compress ? TARGA_SAVE_RLE : 0;
    case SaveSettings::Bmp:
        return settings.compress ? BMP_SAVE_RLE : 0;
    default:
        return 0;
    }
}

// Shared by canExport and exportImage so that both send the same paths to SOIL, whatever the case
// of the suffix.
bool endsWithDds(const QString &path)
{
    return path.toLower().endsWith(QLatin1String(".dds"));
}

void showSaveError(const QString &path, const QString &reason)
{
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    // Both values go into one arg() call, so a "%2" inside a file name is not taken for the
    // placeholder of the reason.
    services->showMessage(QCoreApplication::translate("ImageExport", "Error Saving Image"),
                          QCoreApplication::translate("ImageExport", "Error: Could not save file\n%1\n%2")
                              .arg(path.toHtmlEscaped(), reason.toHtmlEscaped()));
}

} // namespace

bool saveBitmapFile(const QString &path, FIBITMAP *bitmap, int flags)
{
    if (!bitmap)
        return false;
    silenceCodecMessages();
    stampExportMetadata(bitmap, ExportSoftwareName);
    // A depth the format cannot store is refused, not converted; exportImage brings its bitmap
    // down to 24 bits before it calls here. The bitmap stays the caller's to unload, whatever the
    // result.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(QFile::encodeName(path).constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(format)
        || !FreeImage_FIFSupportsExportBPP(format, int(FreeImage_GetBPP(bitmap))))
        return false;

    QSaveFile file(path);
    // Writing straight into the target would lose it when the save fails.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    FreeImageIO io = qtFreeImageIO();
    if (!FreeImage_SaveToHandle(format, bitmap, &io, static_cast<QIODevice *>(&file), flags)) {
        file.cancelWriting();
        return false;
    }
    // commit() also fails if an earlier write to the file failed, which catches errors that
    // FreeImage did not report.
    return file.commit();
}

bool exportImage(const QString &path, const unsigned int *pixels, int width, int height, int dpi,
                 const SaveSettings &settings, const ImageMetadata *metadata)
{
    if (!pixels || width < 1 || height < 1)
        return false;
    if (endsWithDds(path))
        return writeDds(path, pixels, width, height, settings.storeAlpha);

    // An unknown format is not turned away here; saveBitmapFile refuses it later.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(QFile::encodeName(path).constData());
    // FreeImage only reads the pixels; its signature is not const.
    FIBITMAP *bitmap = FreeImage_ConvertFromRawBits(
        reinterpret_cast<BYTE *>(const_cast<unsigned int *>(pixels)), width, height, width * 4, 32,
        FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
    if (!bitmap)
        return false;
    // FreeImage's 32-bit JPEG is CMYK, which a BGRA bitmap is not: JPEG
    // takes 24 bits like any format without 32.
    const bool opaqueFormat = format == FIF_JPEG
                              || (!FreeImage_FIFSupportsExportBPP(format, 32) && FreeImage_FIFSupportsExportBPP(format, 24));
    // The conversion drops alpha without blending: a fully transparent 0x00FF0000 is saved as
    // solid red.
    if (!settings.storeAlpha || opaqueFormat) {
        FIBITMAP *opaque = FreeImage_ConvertTo24Bits(bitmap);
        FreeImage_Unload(bitmap);
        if (!opaque)
            return false;
        bitmap = opaque;
    }
    if (metadata && metadata->holder())
        FreeImage_CloneMetadata(bitmap, metadata->holder());
    // Dots per inch become dots per metre, cut to a whole number: 72 gives 2834. This comes after
    // FreeImage_CloneMetadata, which copies the source's resolution too and would otherwise
    // replace the project's.
    const unsigned perMetre = unsigned(dpi * 39.3700787);
    FreeImage_SetDotsPerMeterX(bitmap, perMetre);
    FreeImage_SetDotsPerMeterY(bitmap, perMetre);
    const bool saved = saveBitmapFile(path, bitmap, saveFlags(settings));
    FreeImage_Unload(bitmap);
    return saved;
}

bool canExport(const QString &path)
{
    if (endsWithDds(path))
        return true;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(QFile::encodeName(path).constData());
    // Either depth is enough, since exportImage can reduce its 32-bit bitmap to 24 bits.
    if (format != FIF_UNKNOWN)
        return FreeImage_FIFSupportsWriting(format)
               && (FreeImage_FIFSupportsExportBPP(format, 32) || FreeImage_FIFSupportsExportBPP(format, 24));
    return formatFromSuffix(QFileInfo(path).suffix()) != SaveSettings::Unknown;
}

bool saveProjectToFile(Project *project, const QString &path, const SaveSettings &settings)
{
    const QFileInfo info(path);
    // A path that does not exist yet passes this check; failure to create it shows up when
    // writing.
    if (info.exists() && !info.isWritable()) {
        showSaveError(path, QCoreApplication::translate("ImageExport", "File is not writable"));
        return false;
    }

    if (settings.format == SaveSettings::Dkw) {
        const int error = saveProjectFile(path, project);
        if (error != ProjectFileOk) {
            showSaveError(path, projectFileErrorText(error));
            return false;
        }
        // Set only after the file is written, so a failed save keeps the former name. A flat
        // export leaves the name as it was.
        project->setFilename(path);
        return true;
    }

    if (!canExport(path)) {
        showSaveError(path, QCoreApplication::translate("ImageExport", "Unsupported image format"));
        return false;
    }
    bool written;
    {
        // Held while the composite is read so that no command or pass changes
        // it under the export.
        QMutexLocker locker(&project->projectMutex);
        // exportImage gets the project's size, not the composite's, so a composite of another size
        // must be refused or rows would be read at the wrong offsets.
        const ImageSurfaceBase *composite = project->compositeSurface();
        written = composite && composite->width() == project->width && composite->height() == project->height
                  && exportImage(path, composite->constPixels(), project->width, project->height, project->dpi,
                                 settings, project->metadata);
    }
    // The lock went with the block above, so the project is not held while the message is shown.
    if (!written) {
        showSaveError(path, QCoreApplication::translate("ImageExport", "Error writing file"));
        return false;
    }
    return true;
}
