#ifndef DAUBRICK_IMAGECANVAS_H
#define DAUBRICK_IMAGECANVAS_H

#include <QPoint>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRect>

class Project;
Q_MOC_INCLUDE("Project.h")

// The item that shows the current project and maps between item pixels and
// image pixels. Zoom is item pixels per image pixel; pan is the offset, in
// image pixels, of the view's centre from the image's centre.
class ImageCanvas : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(Project *project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(float panX READ panX WRITE setPanX NOTIFY panChanged)
    Q_PROPERTY(float panY READ panY WRITE setPanY NOTIFY panChanged)
public:
    explicit ImageCanvas(QQuickItem *parent = nullptr);

    Project *project() const { return m_project; }
    void setProject(Project *project);
    float zoom() const { return m_zoom; }
    float panX() const { return m_panX; }
    float panY() const { return m_panY; }

    void paint(QPainter *painter) override;

    // Image point to item pixel, and back.
    QPoint mapToView(const float p[2]) const;
    void mapToCanvas(int x, int y, float out[2]) const;
    // The image pixels visible in the item, clipped to the image.
    QRect visibleCanvasRect() const;
    // Keeps zoom within its steps' limits and the image within reach of the
    // view; the caller announces what it changed.
    void constrainView();

    Q_INVOKABLE float nextZoomInFactor(float zoom) const;
    Q_INVOKABLE float nextZoomOutFactor(float zoom) const;
    Q_INVOKABLE float fitScreenZoom() const;

public slots:
    void setZoom(float zoom);
    void setPanX(float dx);
    void setPanY(float dy);
    void setPan(float dx, float dy);
    void redrawAll();
    void onViewRectChanged();

signals:
    void projectChanged();
    void zoomChanged();
    void panChanged();

private:
    // Item pixel of image pixel (0, 0) is (-offset x, -offset y).
    void viewOffset(int &ox, int &oy) const;

    QPointer<Project> m_project;
    float m_panX = 0.0f;
    float m_panY = 0.0f;
    float m_zoom = 1.0f;
};

#endif
