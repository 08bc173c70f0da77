#ifndef DAUBRICK_RESIZECANVASDIALOG_H
#define DAUBRICK_RESIZECANVASDIALOG_H

#include <QObject>
#include <QRect>

class Project;

// The Resize Canvas dialog's controller: the new canvas size in pixels and
// where the old image sits in it. Nothing is scaled.
class ResizeCanvasController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(int originalWidth READ originalWidth CONSTANT)
    Q_PROPERTY(int originalHeight READ originalHeight CONSTANT)
    Q_PROPERTY(int projectWidth READ projectWidth WRITE setProjectWidth NOTIFY paramChanged)
    Q_PROPERTY(int projectHeight READ projectHeight WRITE setProjectHeight NOTIFY paramChanged)
    Q_PROPERTY(int projectDpi READ projectDpi NOTIFY paramChanged)
    Q_PROPERTY(HorizontalAlignment alignH READ alignH WRITE setAlignH NOTIFY paramChanged)
    Q_PROPERTY(VerticalAlignment alignV READ alignV WRITE setAlignV NOTIFY paramChanged)
public:
    enum HorizontalAlignment { Left = 0, HCentre = 1, Right = 2 };
    Q_ENUM(HorizontalAlignment)
    enum VerticalAlignment { Top = 0, VCentre = 1, Bottom = 2 };
    Q_ENUM(VerticalAlignment)

    explicit ResizeCanvasController(Project *project);

    QString controls() const { return QStringLiteral("Dialogs/ResizeCanvasDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    int originalWidth() const { return m_originalWidth; }
    int originalHeight() const { return m_originalHeight; }
    int projectWidth() const { return m_width; }
    void setProjectWidth(int width);
    int projectHeight() const { return m_height; }
    void setProjectHeight(int height);
    int projectDpi() const { return m_dpi; }
    HorizontalAlignment alignH() const { return m_alignH; }
    void setAlignH(HorizontalAlignment align);
    VerticalAlignment alignV() const { return m_alignV; }
    void setAlignV(VerticalAlignment align);

    // The new canvas in the old image's coordinates: a canvas larger than
    // the image starts left of or above it (negative x or y).
    QRect targetRect() const;

signals:
    void paramChanged();

private:
    void storeSize(int &field, int value);

    int m_originalWidth;
    int m_originalHeight;
    int m_width;
    int m_height;
    int m_dpi;
    HorizontalAlignment m_alignH = HCentre;
    VerticalAlignment m_alignV = VCentre;
};

#endif
