#ifndef DAUBRICK_RECENTITEM_H
#define DAUBRICK_RECENTITEM_H

#include "ImageProvider.h"

#include <QImage>
#include <QObject>
#include <QString>

class Project;

// The cached preview of a recently used file, as the welcome screen shows it.
class RecentPreviewProvider : public ImageProvider {
    Q_OBJECT
public:
    using ImageProvider::ImageProvider;

    QImage image() override;

    // Makes the preview from the file itself (a project file's embedded
    // thumbnail, else the image reduced) and caches it at previewPath.
    void updatePreview(const QString &file, const QString &previewPath);
    // Shows the picture of that file; false when it does not read.
    bool setImageFile(const QString &path);

    // The preview of an image: 200 pixels wide when it is wider than high,
    // else 120 pixels high.
    static QImage reduced(const QImage &image);

private:
    QImage m_image;
};

// One entry of the recent files: the file, and its preview cached as
// "<hash>.png" in the folder "RecentFiles" of the user's data location.
class RecentItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fullPath READ fullPath CONSTANT)
    Q_PROPERTY(QString filename READ filename CONSTANT)
    Q_PROPERTY(ImageProvider *preview READ preview CONSTANT)
    Q_PROPERTY(bool isValid READ isValid CONSTANT)
public:
    // fullPath and filename stay empty when no regular file is there; the
    // preview path is known all the same, so that the preview of a file
    // since deleted can still be removed.
    explicit RecentItem(const QString &path);
    ~RecentItem() override;

    QString fullPath() const { return m_fullPath; }
    QString filename() const { return m_filename; }
    QString previewPath() const { return m_previewPath; }
    ImageProvider *preview() const { return m_provider; }
    bool isValid() const { return !m_fullPath.isEmpty(); }

    // The cached preview, made from the file when none is cached.
    void loadPreview();
    // Caches the project's thumbnail as the preview; nothing is written
    // while the project has no thumbnail.
    void savePreviewFromProject(Project *project);
    void deletePreview();

    // The folder of the cached previews (not created).
    static QString previewFolder();
    // The name of a file's preview: the 64-bit FNV-1a hash of the UTF-8
    // bytes of its canonical path, in unsigned decimal, so that it stays the
    // same from one run (and one Qt version) to the next.
    static QString previewFileName(const QString &canonicalPath);

private:
    QString m_fullPath;
    QString m_filename;
    QString m_previewPath;
    RecentPreviewProvider *m_provider;
};

#endif
