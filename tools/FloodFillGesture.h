#ifndef DAUBRICK_FLOODFILLGESTURE_H
#define DAUBRICK_FLOODFILLGESTURE_H

#include "InteractiveFloodFillPreview.h"

#include <QPoint>
#include <QPointer>

#include <atomic>

class Paint16Surface;

// The press, drag and release that the flood fill and the magic wand share:
// the seed under the pointer, the tolerance the drag distance sets (400 view
// pixels for all of it) and the live preview shown meanwhile.
class FloodFillGesture
{
public:
    FloodFillGesture() = default;
    ~FloodFillGesture();
    FloodFillGesture(const FloodFillGesture &) = delete;
    FloodFillGesture &operator=(const FloodFillGesture &) = delete;

    // Whether the pixel under the pressing pointer, truncated and never
    // snapped to the grid, lies inside the image; it is the seed a press
    // takes.
    static bool seedAt(ImageCanvas *canvas, Project *project, QPoint *seed);
    // A copy of the project's full-resolution composite, or null when it
    // cannot be had.
    static ImageSurfaceBase *copyComposite(Project *project);

    // Starts the preview at seed; the tolerance is left as it is.
    void begin(ImageCanvas *canvas, Project *project, const QPoint &seed, const ImageSurfaceBase *sample,
               QRgb colour, int blendMode, float opacity, bool contiguous, bool lumaOnly);
    // A move with the button held: the tolerance follows the pointer.
    void drag(ImageCanvas *canvas);
    // Stops the preview; true when one was shown. A command the project
    // runs, an undo or redo, or the project going inactive ends it as well:
    // the map lies in the project's stroke buffer, which a resize frees, and
    // the sample may be a layer the command changes.
    bool end();

    bool isPreviewing() const { return m_previewing.load(); }
    // What the tools' compositePreview and paintOverlay show.
    ImageSurfaceBase *composite(ImageSurfaceBase *dst, const ImageSurfaceBase *base, const Paint16Surface *stroke,
                                const ImageSurfaceBase *mask, const StepRect &rect);
    void paintOverlay(QPainter *painter, ImageCanvas *canvas);

    QPoint seed;
    float tolerance = 0.0f;
    InteractiveFloodFillPreview preview;

private:
    // Read by the compositor.
    std::atomic<bool> m_previewing{false};
    // The project whose commands end the preview.
    QPointer<Project> m_project;
    QPoint m_seedViewPos;
    QPoint m_pointerViewPos;
};

#endif
