#ifndef DAUBRICK_SAVEPROJECTDIALOG_H
#define DAUBRICK_SAVEPROJECTDIALOG_H

#include "ObjectModel.h"
#include "SaveSettings.h"

#include <QObject>
#include <QString>

class Project;
Q_MOC_INCLUDE("Project.h")

// The Save As dialog's controller: the file name and folder to save to, the
// recent folders to pick from and the export options. The file name's suffix
// follows the chosen format.
class SaveProjectController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(Project *project READ project CONSTANT)
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    Q_PROPERTY(QString filepath READ filepath WRITE setFilepath NOTIFY filepathChanged)
    Q_PROPERTY(QObject *recentPaths READ recentPaths NOTIFY recentPathsChanged)
    Q_PROPERTY(FileFormat format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY qualityChanged)
    Q_PROPERTY(bool compressed READ compressed WRITE setCompressed NOTIFY compressedChanged)
    Q_PROPERTY(bool storeAlpha READ storeAlpha WRITE setStoreAlpha NOTIFY storeAlphaChanged)
    Q_PROPERTY(bool showQualityControl READ showQualityControl NOTIFY formatChanged)
    Q_PROPERTY(bool showCompressionControl READ showCompressionControl NOTIFY formatChanged)
    Q_PROPERTY(bool showAlphaControl READ showAlphaControl NOTIFY formatChanged)
public:
    // The formats of SaveSettings, under the same numbers.
    enum FileFormat {
        Dkw = SaveSettings::Dkw,
        Jpg = SaveSettings::Jpg,
        Png = SaveSettings::Png,
        Tiff = SaveSettings::Tiff,
        Tga = SaveSettings::Tga,
        Bmp = SaveSettings::Bmp,
        Dds = SaveSettings::Dds,
        Unknown = SaveSettings::Unknown,
        NumFormats = SaveSettings::NumFormats
    };
    Q_ENUM(FileFormat)

    // Most recent folders the list keeps.
    static constexpr int maxRecentPaths = 8;

    SaveProjectController(Project *project, const SaveSettings &settings);
    ~SaveProjectController() override;

    QString controls() const { return QStringLiteral("Dialogs/SaveProjectDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/SaveCancelButtons.qml"); }
    Project *project() const { return m_project; }
    QString filename() const { return m_filename; }
    void setFilename(const QString &filename);
    QString filepath() const { return m_filepath; }
    void setFilepath(const QString &filepath);
    QObject *recentPaths() { return &m_recentPaths; }
    FileFormat format() const { return m_format; }
    void setFormat(FileFormat format);
    int quality() const { return m_quality; }
    void setQuality(int quality);
    bool compressed() const { return m_compressed; }
    void setCompressed(bool compressed);
    bool storeAlpha() const { return m_storeAlpha; }
    void setStoreAlpha(bool storeAlpha);
    bool showQualityControl() const { return m_format == Jpg; }
    bool showCompressionControl() const { return m_format == Tga || m_format == Bmp; }
    bool showAlphaControl() const { return m_format == Png || m_format == Tga || m_format == Dds; }

    // Gives the file name the suffix of the format, unless it already names
    // that format.
    void matchSuffixToFormat();
    // Takes the file name, folder and format of a path, and puts its folder
    // first in the recent folders.
    void setFromPath(const QString &path);
    void addRecentPath(const QString &folder);
    // The file to write, its suffix matched to the format first.
    QString fullPath();
    SaveSettings currentSettings() const;

    // Lets the user pick the file in the system's Save dialog.
    Q_INVOKABLE void browseFilename();

    // The filters of the Save dialog, one a format in the order of FileFormat.
    static QStringList browseFilters();

    // Whether the caller asks before replacing an existing file: cleared
    // when the file was chosen in the Save dialog, which asked already, set
    // again by any edit of the name or folder.
    bool askOverwrite = true;

signals:
    void filenameChanged();
    void filepathChanged();
    void recentPathsChanged();
    void formatChanged();
    void qualityChanged();
    void compressedChanged();
    void storeAlphaChanged();

private:
    Project *m_project;
    QString m_filename;
    QString m_filepath;
    // Holds StringObjects this controller owns.
    ObjectModel m_recentPaths;
    FileFormat m_format = Dkw;
    int m_quality = 80;
    bool m_compressed = true;
    bool m_storeAlpha = true;
};

#endif
