/*
 * Holds the two texts of a naming dialog as properties its QML can bind to, each with its own
 * change signal, and names the QML files for the dialog's body and its buttons.
 */
#ifndef DAUBRICK_SETNAMEDIALOG_H
#define DAUBRICK_SETNAMEDIALOG_H

#include <QObject>
#include <QString>

// The controller of a dialog that asks for one name, under a title the
// caller may change.
class SetNameController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
public:
    // The name starts as a fixed "Name", while the title's default goes through translation.
    SetNameController();

    QString controls() const { return QStringLiteral("Dialogs/SetNameDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString title() const { return m_title; }
    void setTitle(const QString &title);

signals:
    void nameChanged();
    void titleChanged();

private:
    QString m_name;
    QString m_title;
};

#endif
