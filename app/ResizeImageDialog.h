#ifndef DAUBRICK_RESIZEIMAGEDIALOG_H
#define DAUBRICK_RESIZEIMAGEDIALOG_H

#include <QObject>
#include <QRect>

class Project;

// The Resize Image dialog's controller: the size in pixels and the
// resolution every layer is scaled to. The dialog converts units and keeps
// the proportions itself; the controller only holds pixels.
class ResizeImageController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(int originalWidth READ originalWidth CONSTANT)
    Q_PROPERTY(int originalHeight READ originalHeight CONSTANT)
    Q_PROPERTY(int projectWidth READ projectWidth WRITE setProjectWidth NOTIFY paramChanged)
    Q_PROPERTY(int projectHeight READ projectHeight WRITE setProjectHeight NOTIFY paramChanged)
    Q_PROPERTY(int projectDpi READ projectDpi WRITE setProjectDpi NOTIFY paramChanged)
    Q_PROPERTY(bool constrainProportions READ constrainProportions WRITE setConstrainProportions NOTIFY paramChanged)
public:
    explicit ResizeImageController(Project *project);

    QString controls() const { return QStringLiteral("Dialogs/ResizeImageDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    int originalWidth() const { return m_originalWidth; }
    int originalHeight() const { return m_originalHeight; }
    int projectWidth() const { return m_width; }
    void setProjectWidth(int width);
    int projectHeight() const { return m_height; }
    void setProjectHeight(int height);
    int projectDpi() const { return m_dpi; }
    void setProjectDpi(int dpi);
    bool constrainProportions() const { return m_constrain; }
    void setConstrainProportions(bool on);

    // The new image, at the origin.
    QRect targetRect() const { return QRect(0, 0, m_width, m_height); }

signals:
    void paramChanged();

private:
    void store(int &field, int value);

    int m_originalWidth;
    int m_originalHeight;
    int m_width;
    int m_height;
    int m_dpi;
    bool m_constrain = true;
};

#endif
