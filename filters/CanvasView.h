#ifndef DAUBRICK_CANVASVIEW_H
#define DAUBRICK_CANVASVIEW_H

#include "LateUpcast.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

class ImageCanvas;
class Project;

// What filters and tools ask of the canvas that hands them input and paints
// their overlays: the mapping between image and item pixels, the view's zoom
// and pan, and redraws. The canvas item implements it, and code below the
// items reaches it from the ImageCanvas pointer it was given.
class CanvasView
{
public:
    // Null for null.
    static CanvasView *of(ImageCanvas *canvas) { return LateUpcast<CanvasView, ImageCanvas>::of(canvas); }

    virtual Project *project() const = 0;
    // Item size in item pixels.
    virtual qreal width() const = 0;
    virtual qreal height() const = 0;
    virtual float zoom() const = 0;
    virtual float panX() const = 0;
    virtual float panY() const = 0;
    virtual void setPanX(float dx) = 0;
    virtual void setPanY(float dy) = 0;
    // The image pixel under the pointer.
    virtual QPoint mousePos() const = 0;
    virtual QPoint mapToView(const float p[2]) const = 0;
    virtual void mapToCanvas(int x, int y, float out[2]) const = 0;
    virtual QRect visibleCanvasRect() const = 0;
    virtual void redrawAll() = 0;
    virtual void redrawView(QRect bound) = 0;
    virtual void recalcSelectionBoundary() = 0;
    // The canvas as an object, to notice when it is destroyed.
    virtual QObject *canvasObject() = 0;

protected:
    ~CanvasView() = default;
};

// A canvas kept past the call that handed it over; null once the canvas is
// destroyed.
class CanvasViewPointer
{
public:
    CanvasViewPointer &operator=(CanvasView *view)
    {
        m_view = view;
        m_object = view ? view->canvasObject() : nullptr;
        return *this;
    }
    CanvasView *get() const { return m_object ? m_view : nullptr; }

private:
    CanvasView *m_view = nullptr;
    QPointer<QObject> m_object;
};

#endif
