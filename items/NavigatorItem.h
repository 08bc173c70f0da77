#ifndef DAUBRICK_NAVIGATORITEM_H
#define DAUBRICK_NAVIGATORITEM_H

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRect>

class ImageCanvas;
class Project;
Q_MOC_INCLUDE("ImageCanvas.h")
Q_MOC_INCLUDE("Project.h")

// The overview of the whole image: the project's thumbnail with a frame
// around what the canvas shows. Dragging the frame pans the canvas and the
// wheel zooms it. The item sizes itself to the image's shape within
// 200 x 120.
class NavigatorItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(ImageCanvas *canvas READ canvas WRITE setCanvas NOTIFY canvasChanged)
    Q_PROPERTY(Project *project READ project WRITE setProject NOTIFY projectChanged)
public:
    explicit NavigatorItem(QQuickItem *parent = nullptr);
    ~NavigatorItem() override;

    ImageCanvas *canvas() const;
    void setCanvas(ImageCanvas *canvas);
    Project *project() const;
    void setProject(Project *project);

    void paint(QPainter *painter) override;
    // What the canvas shows, in item pixels (inclusive); empty while the
    // canvas shows nothing.
    QRect viewFrame() const;

public slots:
    void onMousePressed(int x, int y, int button);
    void onMouseReleased(int x, int y, int button);
    void onMouseMoved(int x, int y, int buttons);
    void onProjectSizeChanged();
    void redraw();

signals:
    void canvasChanged();
    void projectChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    // Item pixels per image pixel; 0 when there is nothing to scale.
    float frameScale() const;
    Project *shownProject() const;

    QPointer<ImageCanvas> m_canvas;
    QPointer<Project> m_project;
    QPixmap m_checkerboard;
    QPoint m_lastDrag;
    bool m_dragging = false;
};

#endif
