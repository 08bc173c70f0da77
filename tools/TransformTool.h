#ifndef DAUBRICK_TRANSFORMTOOL_H
#define DAUBRICK_TRANSFORMTOOL_H

#include "Tool.h"

#include <QPoint>
#include <QRect>
#include <QRectF>

// The base of the transform tools. Activation lifts the selected pixels of
// the selected layer (or, with nothing selected, the layer's content) into a
// floating surface; the transform is the quad those pixels land on. While the
// tool is active the compositor shows them warped onto the current quad, and
// deactivation commits one transform command when the quad moved.
// Transform tools are transient: the window never returns to them, and they
// hand control back to the tool that was current before.
class TransformTool : public Tool {
    Q_OBJECT
public:
    TransformTool();
    ~TransformTool() override;

    bool hasPreview() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    bool showInToolPanel() override;
    bool isTransient() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

    // The handle under an image point: 0 to 3 the edges (top, right, bottom,
    // left), 4 to 7 the corners, -1 none. Tested in the lifted pixels' own
    // coordinates, so the hit zones stretch and turn with the transform.
    virtual int handleAt(const float pos[2], float radius);

    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void blockKeyboardInput(bool block);

    // An image point in the coordinates of the lifted pixels.
    void mapToSource(const float pos[2], float out[2]) const;
    // Whether every corner is within 0.01 pixel of where it started.
    bool isUnchanged() const;
    void updateHandles();
    void paintHandles(QPainter *painter, ImageCanvas *canvas);
    void drawHandle(QPainter *painter, const QPoint &centre, bool highlighted, int size);

    bool isOpen() const { return m_floating != nullptr; }
    QRect sourceRect() const { return m_sourceRect; }
    int hoveredHandle() const { return m_hovered; }
    float corner(int i, int axis) const { return m_current[i & 3][axis & 1]; }
    float handlePoint(int i, int axis) const { return m_handles[i & 7][axis & 1]; }
    bool keyboardBlocked() const { return m_keyboardBlocked; }
    // The whole pixels the current quad covers.
    QRect quadPixelBounds() const;

    // The hit radius of the handles: 8 view pixels in image pixels.
    static float handleRadius(ImageCanvas *canvas);

protected:
    // Back to the tool that was current before this one.
    static void returnToPreviousTool();
    // After the current quad changed: new handles, the union of the old and
    // new covered pixels recomposited, and a repaint of the view.
    void quadChanged(Project *project, const QRect &oldBounds);
    // Whether an image point, truncated, lies on the lifted pixels.
    bool insideSource(const float pos[2]) const;
    // Adds a rectangle of the view, in which the overlay was drawn, to what
    // is to be repainted when the transform ends.
    void noteOverlay(ImageCanvas *canvas, const QRect &viewRect);
    // The transform has ended: the overlay drawn is repainted away.
    void repaintOverlay();

    float m_current[4][2] = {};
    float m_source[4][2] = {};
    float m_handles[8][2] = {};
    int m_hovered = -1;
    QRect m_sourceRect;
    ImageSurfaceBase *m_floating = nullptr;
    ImageSurfaceBase *m_savedMask = nullptr;
    ImageSurfaceBase *m_maskScratch = nullptr;
    bool m_keyboardBlocked = false;
    // Where the overlay was drawn, in image pixels: the frame and handles
    // reach past the image, where no recompositing repaints them.
    QRectF m_overlayBounds;

private:
    // Nothing selected back over the image, then the selection as it was at
    // activation. Caller holds the project mutex.
    void restoreSelection(Project *project);
    void releaseSurfaces();
};

#endif
