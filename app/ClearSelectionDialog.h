#ifndef DAUBRICK_CLEARSELECTIONDIALOG_H
#define DAUBRICK_CLEARSELECTIONDIALOG_H

#include <QColor>
#include <QObject>

// The Clear Selection dialog's controller: whether the selection is cleared
// to transparency or filled with a solid colour. The choice starts from the
// settings and is kept there when the caller saves it.
class ClearSelectionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(bool fillTransparent READ fillTransparent WRITE setFillTransparent NOTIFY fillTransparentChanged)
    Q_PROPERTY(QColor fillCol READ fillCol WRITE setFillCol NOTIFY fillColourChanged)
public:
    ClearSelectionController();

    QString controls() const { return QStringLiteral("Dialogs/ClearSelectionDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    bool fillTransparent() const { return m_fillTransparent; }
    void setFillTransparent(bool on);
    QColor fillCol() const { return m_fillCol; }
    void setFillCol(const QColor &colour);

    void saveSettings() const;

signals:
    void fillTransparentChanged();
    void fillColourChanged();

private:
    bool m_fillTransparent = true;
    QColor m_fillCol;
};

#endif
