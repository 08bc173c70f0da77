#ifndef DAUBRICK_ABOUTDIALOG_H
#define DAUBRICK_ABOUTDIALOG_H

#include <QObject>
#include <QString>

// The running program's version and where the maker publishes it.
inline constexpr int ProgramVersionMajor = 1;
inline constexpr int ProgramVersionMinor = 6;
inline constexpr int ProgramVersionBugfix = 0;
QString programVersion();
QString makerWebSite();
QString makerDownloadPage();

// The About box's controller. The dialog's QML shows its own texts; these
// strings are offered to it.
class AboutController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(QString versionStr READ versionStr CONSTANT)
    Q_PROPERTY(QString infoStr READ infoStr CONSTANT)
    Q_PROPERTY(QString creditStr READ creditStr CONSTANT)
public:
    QString controls() const { return QStringLiteral("Dialogs/AboutDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkButtons.qml"); }
    QString versionStr() const;
    QString infoStr() const;
    QString creditStr() const;
};

#endif
