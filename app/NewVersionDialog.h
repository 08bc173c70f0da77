#ifndef DAUBRICK_NEWVERSIONDIALOG_H
#define DAUBRICK_NEWVERSIONDIALOG_H

#include <QObject>
#include <QString>
#include <QStringList>

// The notice of a newer version: what it is and, for one of the same major
// version, what is new in it. The feature texts come from the network and
// are escaped before they join the rich text.
class NewVersionController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(QString infoStr READ infoStr CONSTANT)
    Q_PROPERTY(QString yourVersion READ yourVersion CONSTANT)
    Q_PROPERTY(QString latestVersion READ latestVersion CONSTANT)
public:
    NewVersionController(int major, int minor, int bugfix, const QStringList &features);

    QString controls() const { return QStringLiteral("Dialogs/NewVersionDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkButtons.qml"); }
    QString infoStr() const { return m_infoStr; }
    QString yourVersion() const;
    QString latestVersion() const { return m_latestVersion; }

private:
    QString m_infoStr;
    QString m_latestVersion;
};

#endif
