#ifndef DAUBRICK_CROPTOOL_H
#define DAUBRICK_CROPTOOL_H

#include "CanvasView.h"
#include "Tool.h"

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTimer>

// Draws and adjusts a crop rectangle, optionally held to an aspect ratio, and
// crops the canvas to it as one "Crop Canvas" command. Handles 0 to 3 are the
// corners from the top left clockwise, 4 to 7 the top, right, bottom and left
// edges. A present rectangle is committed when the tool is deactivated.
class CropTool : public Tool {
    Q_OBJECT
    Q_PROPERTY(int positionX READ positionX WRITE setPositionX NOTIFY positionChanged)
    Q_PROPERTY(int positionY READ positionY WRITE setPositionY NOTIFY positionChanged)
    Q_PROPERTY(int sizeX READ sizeX WRITE setSizeX NOTIFY sizeChanged)
    Q_PROPERTY(int sizeY READ sizeY WRITE setSizeY NOTIFY sizeChanged)
    Q_PROPERTY(bool hasActiveCrop READ hasActiveCrop NOTIFY hasActiveCropChanged)
    Q_PROPERTY(QSize aspectLock READ aspectLock WRITE setAspectLock NOTIFY aspectLockChanged)
    Q_PROPERTY(bool aspectLandscape READ aspectLandscape WRITE setAspectLandscape NOTIFY aspectLandscapeChanged)
public:
    enum DragMode { NoDrag = 0, MoveRect = 1, DragSides = 2, DragTopBottom = 3, DragCorner = 4 };

    CropTool();

    int positionX() const;
    void setPositionX(int x);
    int positionY() const;
    void setPositionY(int y);
    int sizeX() const;
    void setSizeX(int w);
    int sizeY() const;
    void setSizeY(int h);
    bool hasActiveCrop() const;
    QSize aspectLock() const { return m_aspectLock; }
    void setAspectLock(const QSize &lock);
    bool aspectLandscape() const { return m_aspectLandscape; }
    void setAspectLandscape(bool landscape);

    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void blockKeyboardInput(bool block);

    void onSelected(Project *project) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

    // A move with the pen down under the given modifiers (mouseMove reads
    // them from the application).
    void dragTo(ImageCanvas *canvas, const float pos[2], Qt::KeyboardModifiers modifiers);

    void commitCrop();
    void fitAspect(float ratio, bool fromHeight);
    float aspectRatio() const;
    bool hasAspectLock() const;
    static void handlePoints(const QRect &rect, QPointF points[8]);
    int handleAt(const QPointF &pos, float radius) const;
    void updateAutoScroll(ImageCanvas *canvas, const float pos[2]);

    QRect cropRect() const { return m_crop; }
    void setCropRect(const QRect &rect) { m_crop = rect; }
    QRect imageBounds() const { return m_imageBounds; }
    int dragMode() const { return m_dragMode; }
    int hoveredHandle() const { return m_hovered; }
    QPointF autoScrollDirection() const { return m_scrollDirection; }
    bool isAutoScrolling() const { return m_autoScrolling; }

signals:
    void positionChanged();
    void sizeChanged();
    void hasActiveCropChanged();
    void aspectLockChanged();
    void aspectLandscapeChanged();

private slots:
    void onAutoScroll();

private:
    bool hasCrop() const { return m_crop.isValid(); }
    void clearCrop();
    void repaintAll();
    void moveRect(const float pos[2], Qt::KeyboardModifiers modifiers);
    void resizeRect(const float pos[2], Qt::KeyboardModifiers modifiers);
    // The whole-pixel rectangle of a resize with a locked ratio (width over
    // height), the fixed point's sides kept in place.
    QRect lockedRect(float left, float top, float right, float bottom, float ratio, QPointF fixed) const;
    void paintHandles(QPainter *painter, ImageCanvas *canvas);
    void drawHandle(QPainter *painter, const QPoint &at, bool hovered);
    void drawReadout(QPainter *painter, const QPoint &topLeft);

    QRect m_crop = QRect(QPoint(0, 0), QPoint(-1, -1));
    QRect m_imageBounds = QRect(QPoint(0, 0), QPoint(-1, -1));
    QSize m_aspectLock = QSize(-1, -1);
    bool m_aspectLandscape = true;
    int m_dragMode = NoDrag;
    QRect m_pressRect;
    QPointF m_pressPoint;
    int m_hovered = -1;
    bool m_keyboardBlocked = false;
    QTimer m_autoScrollTimer;
    QPointF m_scrollDirection;
    CanvasViewPointer m_scrollCanvas;
    bool m_autoScrolling = false;
};

#endif
