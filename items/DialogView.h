#ifndef DAUBRICK_DIALOGVIEW_H
#define DAUBRICK_DIALOGVIEW_H

#include "ColourDropper.h"

#include <QPoint>
#include <QQuickWidget>
#include <QVariant>
#include <QUrl>

#include <functional>

class QDialog;
class QmlToolTips;
class QQuickItem;

// "qrc:///" followed by the path: how every QML file of the program is named.
QUrl qmlUrl(const QString &path);

// The QML view inside every dialog. A dialog is a QDialog holding one view
// that shows "Qml/DialogView.qml", which loads the body and button bar that
// the controller names (its properties "controls" and "buttonBarControls").
class DialogView : public QQuickWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
public:
    // The QDialog result codes: exec() returns them.
    enum DialogResult { Reject = 0, Accept = 1, Discard = 2 };
    Q_ENUM(DialogResult)

    explicit DialogView(QWidget *dialog);
    ~DialogView() override;

    // A hidden dialog showing `qml` with the given controller (not owned;
    // may be null). Only the filter progress dialog is translucent.
    static QDialog *createDialog(QWidget *parent, const QUrl &qml, QObject *controller, bool translucent);

    // Runs a dialog modally. Every modal dialog of the program goes through
    // here, so that tests can answer dialogs without blocking.
    static int execDialog(QDialog *dialog);
    // A dialog controller's run: "Qml/DialogView.qml" with the controller,
    // run modally through execDialog and deleted; the result code.
    static int runController(QWidget *parent, QObject *controller);
    using Runner = std::function<int(QDialog *dialog)>;
    // Returns the runner that was installed before; an empty one restores
    // QDialog::exec.
    static Runner setRunner(Runner runner);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QWidget *dialog() const { return m_dialog; }

    // The dropper of a colour control in a modal dialog. The window below
    // takes no input while the dialog is open, so the dialog's view takes
    // the pointer: a left press outside the dialog picks the colour there
    // (and a drag goes on picking) and its release ends the mode; a press
    // on the dialog itself ends the mode and acts as usual. Closing the
    // dialog ends it too.
    void setColourDropping(bool enable);
    bool isColourDropping() const { return m_dropper.isOn(); }

    Q_INVOKABLE void close(DialogView::DialogResult result);
    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void startDrag();
    Q_INVOKABLE void drag();
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE QQuickItem *toolTipItem() const;

signals:
    void titleChanged();
    // A colour the dropper picked (a QColor, invalid where the screen
    // cannot be read).
    void colourPicked(const QVariant &col);

public slots:
    void showToolTip();
    void hideToolTip();
    void onToolTipItemDestroyed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QWidget *m_dialog;
    QPoint m_dragOffset;
    QmlToolTips *m_tips;
    ColourDropper m_dropper;
    // The left button went down outside the dialog with the dropper on.
    bool m_picking = false;
};

#endif
