#ifndef DAUBRICK_GRIDOPTIONSDIALOG_H
#define DAUBRICK_GRIDOPTIONSDIALOG_H

#include <QObject>
#include <QPointer>

class ImageCanvas;

// The Grid Options dialog's controller. It keeps nothing of its own: every
// property is the canvas's grid setting, so the grid changes on screen while
// the dialog is open.
class GridOptionsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(int xRes READ xRes WRITE setXRes NOTIFY xResChanged)
    Q_PROPERTY(int yRes READ yRes WRITE setYRes NOTIFY yResChanged)
    Q_PROPERTY(bool showGrid READ showGrid WRITE setShowGrid NOTIFY showGridChanged)
    Q_PROPERTY(bool snapToGrid READ snapToGrid WRITE setSnapToGrid NOTIFY snapToGridChanged)
public:
    explicit GridOptionsController(ImageCanvas *canvas);

    QString controls() const { return QStringLiteral("Dialogs/GridOptionsDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    int xRes() const;
    void setXRes(int size);
    int yRes() const;
    void setYRes(int size);
    bool showGrid() const;
    void setShowGrid(bool on);
    bool snapToGrid() const;
    void setSnapToGrid(bool on);

    // Runs the dialog on the canvas modally; unless it is accepted the grid
    // goes back to what it was.
    static void showDialog(ImageCanvas *canvas);

signals:
    void xResChanged();
    void yResChanged();
    void showGridChanged();
    void snapToGridChanged();

private:
    // Owned by the main view's QML, which a reload replaces.
    QPointer<ImageCanvas> m_canvas;
};

#endif
