#ifndef DAUBRICK_COLOURDIALOG_H
#define DAUBRICK_COLOURDIALOG_H

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>

// The colour dialog's controller: the colour being chosen, written live
// into a property of the object being edited (when there is one) so that it
// shows the colour while the dialog is open.
class ColourController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
public:
    // target may be null; it is not owned.
    ColourController(const QColor &colour, QObject *target, const char *propertyName);

    QString controls() const { return QStringLiteral("Dialogs/ColourDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);

    QObject *target() const { return m_target; }

signals:
    void colourChanged();

private:
    QColor m_colour;
    // The edited object can go away while the dialog is open (its layer or
    // tool deleted); a late change must not write into it then.
    QPointer<QObject> m_target;
    QByteArray m_propertyName;
};

#endif
