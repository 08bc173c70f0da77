#ifndef DAUBRICK_NEWPROJECTDIALOG_H
#define DAUBRICK_NEWPROJECTDIALOG_H

#include "ImageProvider.h"

#include <QColor>
#include <QImage>
#include <QObject>

class Project;
class QTimer;
Q_MOC_INCLUDE("Project.h")

// The image on the system clipboard, as the New Project dialog offers it. An
// image once seen stays offered when the clipboard changes to something that
// is not an image.
class ClipboardProvider : public ImageProvider
{
    Q_OBJECT
public:
    ClipboardProvider() = default;

    QImage image() override { return m_image; }
    // The held image, without a copy.
    const QImage &heldImage() const { return m_image; }

    // Looks at the clipboard; true when it took a new image. The poll passes
    // sizeOnly, which takes an image only when its size differs, so that
    // polling never compares pixels; a clipboard change takes the image
    // whatever its size.
    bool refresh(bool sizeOnly);

private:
    QImage m_image;
};

// The New Project dialog's controller: the size, resolution and fill of the
// project to create, or the clipboard image to create it from.
class NewProjectController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(int projectWidth READ projectWidth WRITE setProjectWidth NOTIFY paramChanged)
    Q_PROPERTY(int projectHeight READ projectHeight WRITE setProjectHeight NOTIFY paramChanged)
    Q_PROPERTY(int projectDpi READ projectDpi WRITE setProjectDpi NOTIFY paramChanged)
    Q_PROPERTY(bool hasClipboardImage READ hasClipboardImage NOTIFY paramChanged)
    Q_PROPERTY(bool createFromClipboard READ createFromClipboard WRITE setCreateFromClipboard NOTIFY paramChanged)
    Q_PROPERTY(ImageProvider *clipboardImage READ clipboardImage NOTIFY clipboardImageChanged)
    Q_PROPERTY(bool fillTransparent READ fillTransparent WRITE setFillTransparent NOTIFY fillTransparentChanged)
    Q_PROPERTY(QColor fillCol READ fillCol WRITE setFillCol NOTIFY fillColChanged)
public:
    NewProjectController();
    ~NewProjectController() override;

    QString controls() const { return QStringLiteral("Dialogs/NewProjectDialog.qml"); }
    QString buttonBarControls() const { return QStringLiteral("Dialogs/OkCancelButtons.qml"); }
    int projectWidth() const { return m_width; }
    void setProjectWidth(int width);
    int projectHeight() const { return m_height; }
    void setProjectHeight(int height);
    int projectDpi() const { return m_dpi; }
    void setProjectDpi(int dpi);
    bool hasClipboardImage() const { return !m_clipboard->heldImage().isNull(); }
    bool createFromClipboard() const { return m_createFromClipboard; }
    void setCreateFromClipboard(bool on);
    ImageProvider *clipboardImage() const { return m_clipboard; }
    bool fillTransparent() const { return m_fillTransparent; }
    void setFillTransparent(bool on);
    QColor fillCol() const { return m_fillCol; }
    void setFillCol(const QColor &colour);

    // The size the project will have: the clipboard image's, or the entered
    // size with each side at least one pixel.
    QSize createdSize() const;

    // A new project as the dialog describes it (the caller owns it); null
    // when its pixels do not fit in memory.
    Project *createProject() const;

signals:
    void paramChanged();
    void clipboardImageChanged();
    void fillTransparentChanged();
    void fillColChanged();

public slots:
    void onTimerTicked();
    void onClipboardChanged();

private:
    void takeClipboardSize();

    QTimer *m_timer;
    int m_width = 800;
    int m_height = 600;
    int m_dpi = 72;
    ClipboardProvider *m_clipboard;
    bool m_createFromClipboard = false;
    bool m_fillTransparent = false;
    QColor m_fillCol = QColor(255, 255, 255, 255);
};

#endif
