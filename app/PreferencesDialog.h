#ifndef DAUBRICK_PREFERENCESDIALOG_H
#define DAUBRICK_PREFERENCESDIALOG_H

#include <QObject>
#include <QPointer>
#include <QString>

class Daubrick;
class QDialog;

// The Preferences dialog's controller: the interface scale, changed on the
// window at once. The dialog's own size follows the scale, so a change closes
// it and showDialog opens it again at the new scale.
class PreferencesController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(float uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
public:
    explicit PreferencesController(Daubrick *window);

    QString controls() const { return QStringLiteral("Dialogs/PreferencesDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    float uiScale() const;
    void setUiScale(float scale);

    // Runs the dialog modally until it closes without asking to be rebuilt;
    // unless the last run was accepted the window gets its scale back.
    static void showDialog(Daubrick *window);

signals:
    void uiScaleChanged();

private:
    QPointer<Daubrick> m_window;
};

#endif
