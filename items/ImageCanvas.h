#ifndef DAUBRICK_IMAGECANVAS_H
#define DAUBRICK_IMAGECANVAS_H

#include "CanvasView.h"
#include "ImageCanvasAnts.h"
#include "MainView.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRect>
#include <QVariant>

class Filter;
class ImageSurfaceBase;
class Project;
class QKeyEvent;
class QTimer;
class Tool;
Q_MOC_INCLUDE("Project.h")
Q_MOC_INCLUDE("Tool.h")

// The item that shows the current project and maps between item pixels and
// image pixels. Zoom is item pixels per image pixel; pan is the offset, in
// image pixels, of the view's centre from the image's centre.
//
// It paints only what the project's render threads have composited (the
// display level of the current view step) and routes pointer, wheel and key
// input to the filter being edited, else to the current tool.
class ImageCanvas : public QQuickPaintedItem, public CanvasView
{
    Q_OBJECT
    Q_PROPERTY(Project *project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(float panX READ panX WRITE setPanX NOTIFY panChanged)
    Q_PROPERTY(float panY READ panY WRITE setPanY NOTIFY panChanged)
    Q_PROPERTY(Tool *tool READ tool WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(QPoint mousePos READ mousePos NOTIFY mousePosChanged)
    Q_PROPERTY(int mouseColR READ mouseColR NOTIFY mouseColChanged)
    Q_PROPERTY(int mouseColG READ mouseColG NOTIFY mouseColChanged)
    Q_PROPERTY(int mouseColB READ mouseColB NOTIFY mouseColChanged)
    Q_PROPERTY(int mouseColA READ mouseColA NOTIFY mouseColChanged)
    Q_PROPERTY(bool showSelection READ showSelection WRITE setShowSelection NOTIFY showSelectionChanged)
    Q_PROPERTY(bool showGrid READ showGrid WRITE setShowGrid NOTIFY showGridChanged)
    Q_PROPERTY(bool snapToGrid READ snapToGrid WRITE setSnapToGrid NOTIFY snapToGridChanged)
    Q_PROPERTY(int gridSizeX READ gridSizeX WRITE setGridSizeX NOTIFY gridSizeXChanged)
    Q_PROPERTY(int gridSizeY READ gridSizeY WRITE setGridSizeY NOTIFY gridSizeYChanged)
    Q_PROPERTY(float gridOpacity READ gridOpacity WRITE setGridOpacity NOTIFY gridOpacityChanged)
public:
    explicit ImageCanvas(QQuickItem *parent = nullptr);
    ~ImageCanvas() override;

    Project *project() const override;
    void setProject(Project *project);
    Tool *tool() const;
    void setTool(Tool *tool);
    float zoom() const override { return m_zoom; }
    float panX() const override { return m_panX; }
    float panY() const override { return m_panY; }
    QPoint mousePos() const override { return m_mousePos; }
    qreal width() const override { return QQuickItem::width(); }
    qreal height() const override { return QQuickItem::height(); }
    QObject *canvasObject() override { return this; }
    int mouseColR() const { return m_mouseColour.red(); }
    int mouseColG() const { return m_mouseColour.green(); }
    int mouseColB() const { return m_mouseColour.blue(); }
    int mouseColA() const { return m_mouseColour.alpha(); }
    bool showSelection() const { return m_showSelection; }
    bool showGrid() const { return m_showGrid; }
    bool snapToGrid() const { return m_snapToGrid; }
    int gridSizeX() const { return m_gridSizeX; }
    int gridSizeY() const { return m_gridSizeY; }
    float gridOpacity() const { return m_gridOpacity; }

    void paint(QPainter *painter) override;

    // Image point to item pixel, and back.
    QPoint mapToView(const float p[2]) const override;
    void mapToCanvas(int x, int y, float out[2]) const override;
    // The image pixels visible in the item, clipped to the image.
    QRect visibleCanvasRect() const override;
    // Keeps zoom within its steps' limits and the image within reach of the
    // view; the caller announces what it changed.
    void constrainView();
    // The zoom rule of the wheel: one notch (120) is 12 %, without snapping
    // to the zoom steps.
    void zoomByWheel(double delta);
    // The main view's record of the pen; the canvas reads and writes its
    // pressure. Null gives the canvas its own record back.
    void setTabletState(TabletState *state);
    TabletState *tabletState() const { return m_tablet; }
    void animateProperty(QObject *target, const char *property, const QVariant &endValue, int durationMs);

    // Key routing for the main window: true when the filter being edited or
    // the current tool used the key, so that it is not taken as a shortcut.
    // The window may offer the same event more than once (a shortcut override
    // and the key press that follows carry the same key and time stamp); the
    // receiver sees it once and the first answer is repeated.
    bool handleKeyPress(QKeyEvent *event);
    bool handleKeyRelease(QKeyEvent *event);

    Q_INVOKABLE float nextZoomInFactor(float zoom) const;
    Q_INVOKABLE float nextZoomOutFactor(float zoom) const;
    Q_INVOKABLE float fitScreenZoom() const;

    // Steps of the marching ants, for the tests of the animation.
    int antsPhase() const { return m_antsPhase; }

public slots:
    void setZoom(float zoom);
    void setPanX(float dx) override;
    void setPanY(float dy) override;
    void setPan(float dx, float dy);
    void setPan(QPointF pan);
    void setShowSelection(bool b);
    void setShowGrid(bool b);
    void setSnapToGrid(bool b);
    void setGridSizeX(int sx);
    void setGridSizeY(int sy);
    void setGridOpacity(float a);

    void onViewRectChanged();
    void redrawAll() override;
    void redrawView(QRect bound) override;
    void redrawCanvas(QRectF bound);
    void advanceAnts();
    void recalcSelectionBoundary() override;

    void onMousePressed(int x, int y, int button);
    void onMouseReleased(int x, int y, int button);
    void onMouseMoved(int x, int y, int buttons);
    void onMouseEntered();
    void onMouseExited();
    void onToolCursorChanged();

signals:
    void projectChanged();
    void zoomChanged();
    void panChanged();
    void toolChanged();
    void mousePosChanged();
    void mouseColChanged();
    void showSelectionChanged();
    void showGridChanged();
    void snapToGridChanged();
    void gridSizeXChanged();
    void gridSizeYChanged();
    void gridOpacityChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // Item pixel of image pixel (0, 0) is (-offset x, -offset y).
    void viewOffset(int &ox, int &oy) const;
    // A pointer position as a receiver gets it: in image pixels, snapped to
    // the grid when snapping is on.
    void receiverPosition(int x, int y, float out[2]) const;
    // Notes the image pixel under the pointer, truncated and never snapped,
    // where the receiver of the event reads it; true when it changed.
    bool notePointer(int x, int y);
    Filter *activeFilter() const;
    void setCursorIndex(int index);
    void drawMarchingAnts(QPainter *painter, int x0, int y0, int x1, int y1, const ImageSurfaceBase *mask);
    void drawGrid(QPainter *painter, int ox, int oy, int w, int h);

    struct KeySeen
    {
        bool valid = false;
        int key = 0;
        quint64 timestamp = 0;
        bool handled = false;
    };
    bool routeKey(QKeyEvent *event, KeySeen &seen, bool press);

    TabletState m_ownTablet;
    TabletState *m_tablet = &m_ownTablet;
    QPointer<Project> m_project;
    QPointer<Tool> m_tool;
    QTimer *m_antsTimer = nullptr;
    int m_antsPhase = 0;
    int m_antsCachePhase = -1;
    MarchingAnts m_ants;
    QPixmap m_checkerboard;
    bool m_mouseInside = true;
    // Whether the receiver has had a move since the pointer entered (or ever).
    bool m_movedSinceEntered = false;
    float m_panX = 0.0f;
    float m_panY = 0.0f;
    float m_zoom = 1.0f;
    // The view is the first fit of its project, not yet zoomed or panned.
    bool m_fitsUntilMoved = false;
    QPoint m_mousePos;
    QColor m_mouseColour;
    bool m_showSelection = false;
    bool m_showGrid = false;
    bool m_snapToGrid = false;
    int m_gridSizeX = 32;
    int m_gridSizeY = 32;
    float m_gridOpacity = 0.5f;
    bool m_showToolCursor = false;
    QPoint m_lastViewPos;
    KeySeen m_lastPress;
    KeySeen m_lastRelease;
};

// The tile drawn under transparent pixels, anchored at the image's corner.
QPixmap transparencyCheckerboard();

#endif
