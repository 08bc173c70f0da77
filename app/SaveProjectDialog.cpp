/*
 * Collects where and how a project is to be saved, without writing the project itself. The
 * constructor fills in the recent folders, a proposed name and the given settings; edits and the
 * system's Save dialog then change them, and the caller reads the result through fullPath and
 * currentSettings. Name and format are kept in step both ways: a new format rewrites the suffix,
 * and a browsed path sets the format. Changes of name or folder pass through setFilename and
 * setFilepath, which turn askOverwrite back on.
 */
#include "SaveProjectDialog.h"

#include "FileDialogs.h"
#include "MainWindow.h"
#include "Project.h"
#include "StringObject.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

// Unknown equals the number of formats, so it lies one past the last entry of browseFilters.
static_assert(int(SaveProjectController::NumFormats) == 7 && int(SaveProjectController::Unknown) == 7,
              "the dialog's formats are the save formats");

SaveProjectController::SaveProjectController(Project *project, const SaveSettings &settings)
    : m_project(project)
{
    QStringList dirs = QSettings().value(QStringLiteral("RecentDirs")).toStringList();
    const QString home = QDir::homePath();
    // The home folder also keeps the list from being empty, which first() below requires.
    if (!dirs.contains(home))
        dirs.append(home);
    const QString lastUsed = dirs.first();
    for (const QString &dir : std::as_const(dirs))
        m_recentPaths.append(new StringObject(dir));

    const QString projectFile = project ? project->filename() : QString();
    if (!projectFile.isEmpty()) {
        // The project's own name, proposed in the folder last saved to, with
        // the project's folder next in the list.
        setFromPath(projectFile);
        setFilepath(lastUsed);
        // setFromPath has just put the project's folder first; adding this one afterwards moves it
        // ahead.
        addRecentPath(lastUsed);
    } else {
        setFilename(QStringLiteral("Untitled.dkw"));
        setFilepath(lastUsed);
    }

    // Comes after the name is set, because a format other than the current one rewrites that
    // name's suffix.
    setFormat(FileFormat(settings.format));
    setCompressed(settings.compress);
    setQuality(settings.quality);
    setStoreAlpha(settings.storeAlpha);
}

SaveProjectController::~SaveProjectController()
{
    m_recentPaths.deleteAll();
}

void SaveProjectController::setFilename(const QString &filename)
{
    if (filename == m_filename)
        return;
    m_filename = filename;
    askOverwrite = true;
    emit filenameChanged();
}

void SaveProjectController::setFilepath(const QString &filepath)
{
    if (filepath == m_filepath)
        return;
    m_filepath = filepath;
    askOverwrite = true;
    emit filepathChanged();
}

void SaveProjectController::setFormat(FileFormat format)
{
    if (format == m_format)
        return;
    m_format = format;
    matchSuffixToFormat();
    emit formatChanged();
}

void SaveProjectController::setQuality(int quality)
{
    if (quality == m_quality)
        return;
    m_quality = quality;
    emit qualityChanged();
}

void SaveProjectController::setCompressed(bool compressed)
{
    if (compressed == m_compressed)
        return;
    m_compressed = compressed;
    emit compressedChanged();
}

void SaveProjectController::setStoreAlpha(bool storeAlpha)
{
    if (storeAlpha == m_storeAlpha)
        return;
    m_storeAlpha = storeAlpha;
    emit storeAlphaChanged();
}

void SaveProjectController::matchSuffixToFormat()
{
    // A format without a suffix of its own (a browsed ".tif", say) leaves
    // the name alone rather than ending it in a bare dot.
    const QString suffix = suffixForFormat(m_format);
    if (suffix.isEmpty())
        return;
    const QFileInfo info(m_filename);
    // Formats are compared rather than suffix texts, so a suffix that already maps to the format
    // keeps its spelling.
    if (formatFromSuffix(info.suffix()) == m_format)
        return;
    // Only the part after the last dot is replaced: "photo.v2.jpg" saved as PNG becomes
    // "photo.v2.png".
    setFilename(info.completeBaseName() + QLatin1Char('.') + suffix);
}

void SaveProjectController::setFromPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().absolutePath();
    setFilename(info.fileName());
    setFilepath(folder);
    const auto format = FileFormat(formatFromSuffix(info.suffix()));
    // The path decides the format here. If the old format stayed, the next fullPath would rename a
    // picked "a.png" to suit it.
    if (format != m_format) {
        m_format = format;
        matchSuffixToFormat();
        emit formatChanged();
    }
    addRecentPath(folder);
}

void SaveProjectController::addRecentPath(const QString &folder)
{
    for (int i = 0; i < m_recentPaths.count(); ++i) {
        QObject *item = m_recentPaths.get(i);
        auto *entry = qobject_cast<StringObject *>(item);
        if (entry && entry->name() == folder) {
            // Taken out of the model before it is deleted, so that the model never holds a
            // dangling pointer. The folder then returns at the front as a new entry, which keeps
            // it from being listed twice.
            m_recentPaths.remove(item);
            delete item;
            break;
        }
    }
    m_recentPaths.prepend(new StringObject(folder));
    while (m_recentPaths.count() > maxRecentPaths) {
        QObject *last = m_recentPaths.get(m_recentPaths.count() - 1);
        m_recentPaths.remove(last);
        delete last;
    }
    emit recentPathsChanged();
}

QString SaveProjectController::fullPath()
{
    // A rename here goes through setFilename and turns askOverwrite on, so the flag is only up to
    // date after this call.
    matchSuffixToFormat();
    return QDir(m_filepath).absoluteFilePath(m_filename);
}

SaveSettings SaveProjectController::currentSettings() const
{
    SaveSettings settings;
    settings.format = m_format;
    settings.quality = m_quality;
    settings.compress = m_compressed;
    settings.storeAlpha = m_storeAlpha;
    return settings;
}

QStringList SaveProjectController::browseFilters()
{
    // Not translated: they name file types.
    return {QStringLiteral("Daubrick Project (*.dkw)"),
            QStringLiteral("JPEG (*.jpg *.jpeg *.jpe)"),
            QStringLiteral("PNG (*.png)"),
            QStringLiteral("TIFF (*.tif *.tiff)"),
            QStringLiteral("Targa (*.tga)"),
            QStringLiteral("BMP (*.bmp)"),
            QStringLiteral("DDS (*.dds)")};
}

void SaveProjectController::browseFilename()
{
    const QStringList filters = browseFilters();
    QString filterString;
    for (const QString &filter : filters)
        filterString += filter + QStringLiteral(";;");
    FileDialogs::Request request;
    request.parent = appWindow;
    request.caption = tr("Save Project");
    // fullPath may change the suffix of the stored name, and that change stays even when the
    // dialog is cancelled.
    request.folder = fullPath();
    request.filters = filterString;
    // Unknown is 7 and there are seven filters, so it preselects none instead of reading past the
    // end.
    if (int(m_format) >= 0 && int(m_format) < filters.size())
        request.selectedFilter = filters.at(m_format);
    const QString chosen = FileDialogs::saveFileName(request);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    if (info.exists() && !info.isWritable())
        return;
    setFromPath(chosen);
    // Must follow setFromPath, whose setters turn the flag on whenever the name or folder changes.
    askOverwrite = false;
}
