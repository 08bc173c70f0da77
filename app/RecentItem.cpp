/*
 * Gives a recently used file an entry whose preview is cached as a PNG file. The entry's
 * constructor resolves the path and derives the preview's path from it; loadPreview then has the
 * provider show the cached picture or, failing that, make one from the file and cache it. The
 * provider holds the picture and emits imageChanged after replacing it. Saving a project's
 * thumbnail or deleting the preview touches only the cached file, not the picture the provider
 * holds.
 */
#include "RecentItem.h"

#include "Project.h"
#include "ProjectFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {
// Written through a temporary file, so that an interrupted write never leaves
// half a picture under the preview's name.
void writePreview(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return;
    QSaveFile file(path);
    // Without the commit, QSaveFile drops what was written and an earlier preview stays as it was.
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG"))
        file.commit();
}
} // namespace

QImage RecentPreviewProvider::image()
{
    return m_image;
}

QImage RecentPreviewProvider::reduced(const QImage &image)
{
    if (image.isNull())
        return QImage();
    // A sliver keeps a row (or column) rather than vanishing.
    const qint64 width = image.width();
    const qint64 height = image.height();
    // The other side is rounded to the nearest pixel: 400 by 300 gives (300 * 200 + 200) / 400 =
    // 150 rows, while 1000 by 1 gives 0, raised to 1. A square image takes the second case and
    // becomes 120 by 120.
    const QSize size = width > height ? QSize(200, int(std::max<qint64>(1, (height * 200 + width / 2) / width)))
                                      : QSize(int(std::max<qint64>(1, (width * 120 + height / 2) / height)), 120);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void RecentPreviewProvider::updatePreview(const QString &file, const QString &previewPath)
{
    // Cleared first, so that an image that does not load leaves a null picture, for which
    // writePreview writes nothing.
    m_image = QImage();
    if (QFileInfo(file).suffix() == QLatin1String("dkw")) {
        m_image = readProjectThumbnail(file);
    } else {
        QImage image;
        if (!file.isEmpty() && image.load(file))
            m_image = reduced(image);
    }
    writePreview(m_image, previewPath);
    emit imageChanged();
}

bool RecentPreviewProvider::setImageFile(const QString &path)
{
    m_image = QImage();
    const bool loaded = !path.isEmpty() && m_image.load(path);
    emit imageChanged();
    return loaded;
}

RecentItem::RecentItem(const QString &path)
    : m_provider(new RecentPreviewProvider(this))
{
    const QFileInfo info(path);
    QString key;
    if (info.exists() && info.isFile()) {
        // The canonical path resolves symbolic links, so different paths to one file share one
        // preview.
        m_fullPath = info.canonicalFilePath();
        m_filename = info.fileName();
        key = m_fullPath;
    } else if (!path.isEmpty()) {
        // The entries are stored canonical already; a file since deleted
        // keeps the name its preview was cached under.
        key = QDir::cleanPath(info.absoluteFilePath());
    }
    const QString folder = previewFolder();
    if (key.isEmpty() || folder.isEmpty())
        return;
    if (isValid())
        QDir().mkpath(folder);
    m_previewPath = QDir(folder).filePath(previewFileName(key));
}

RecentItem::~RecentItem() = default;

QString RecentItem::previewFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("RecentFiles"));
}

QString RecentItem::previewFileName(const QString &canonicalPath)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : canonicalPath.toUtf8()) {
        // The cast to quint8 matters where char is signed: a byte above 127 would otherwise carry
        // its sign into the upper bits and change the hash, and previews cached before would not
        // be found.
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1.png").arg(hash);
}

void RecentItem::loadPreview()
{
    if (!isValid())
        return;
    // A cached picture that no longer reads is made again.
    if (!m_previewPath.isEmpty() && QFileInfo::exists(m_previewPath) && m_provider->setImageFile(m_previewPath))
        return;
    m_provider->updatePreview(m_fullPath, m_previewPath);
}

void RecentItem::savePreviewFromProject(Project *project)
{
    if (project)
        writePreview(project->thumbnailImage(), m_previewPath);
}

void RecentItem::deletePreview()
{
    if (!m_previewPath.isEmpty() && QFileInfo::exists(m_previewPath))
        QFile::remove(m_previewPath);
}
