#ifndef DAUBRICK_BRUSHTOOL_H
#define DAUBRICK_BRUSHTOOL_H

#include "BrushSettings.h"
#include "BrushStroke.h"
#include "Tool.h"

#include <QColor>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRectF>

class BitmapCommand;

// How a stroke is laid onto its layer: fixed when the stroke is committed, so
// that a stroke still waiting for the command thread keeps the look it was
// painted with whatever the settings become meanwhile.
struct StrokeLook {
    int blendMode = 0;
    float opacity = 1.0f;
    // Where a stroke that copies pixels takes them: the surface, and the
    // offset from a stroke pixel to its source pixel.
    const ImageSurfaceBase *source = nullptr;
    QPoint sourceOffset;
};

// The base of every tool that paints with dabs: turns pointer input into a
// stroke on the project's paint surface, shows the stroke buffer live through
// compositePreview and commits each stroke as one undoable command.
class BrushTool : public Tool {
    Q_OBJECT
    Q_PROPERTY(BrushSettings *settings READ brushSettings CONSTANT)
    Q_PROPERTY(
        float sizePreviewOpacity READ sizePreviewOpacity WRITE setSizePreviewOpacity NOTIFY previewOpacityChanged)
public:
    BrushTool();
    ~BrushTool() override;

    bool hasPreview() override;
    // Composites with the look the settings had when they last changed (see
    // shownLook); the stroke command hands the look it took when the stroke
    // was committed to the overload below.
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) final;
    // What painting tools override. Runs on compositing and commit workers
    // at once, each on its own rows: it reads nothing but its arguments.
    virtual ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                               const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                               const StepRect &rect, const StrokeLook &look);
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    void paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos) override;
    QSize cursorRadius() override;
    void onWheel(ImageCanvas *canvas, Project *project, int delta) override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    virtual BitmapCommand *createStrokeCommand();

    BrushSettings *brushSettings() { return &settings; }
    // The look of the settings now. GUI thread only.
    StrokeLook currentLook() const;
    // The look the compositor shows the stroke under way with. It composites
    // on the render threads while the option bar may change the settings,
    // so it reads a copy of their part of the look, taken on the GUI thread
    // each time they change.
    StrokeLook shownLook() const;
    float sizePreviewOpacity() const { return m_sizePreviewOpacity; }
    void setSizePreviewOpacity(float opacity);
    bool isPainting() const { return painting; }

    void commitStroke(Project *project);
    void drawSizeRing(QPainter *painter, ImageCanvas *canvas, const QPoint &centre, float opacity);

public slots:
    void onBrushSizeChanged();
    // Dabs queued on the project the tool last painted on hold its tip: they
    // are painted before the tip is freed.
    void settleQueuedDabs();

signals:
    void previewOpacityChanged();

protected:
    // Adds where the stroke takes its pixels from, for tools that copy
    // pixels. Called on the GUI thread and, under the project mutex, on the
    // compositor's.
    virtual void addSource(StrokeLook &look) const;

    BrushStroke stroke;
    BrushSettings settings;
    bool painting = false;
    float lastSize = 0.0f;
    float m_sizePreviewOpacity = 0.0f;
    float outlinePos[2] = {0.0f, 0.0f};
    float lastStrokePos[2] = {0.0f, 0.0f};
    QPointer<Project> dabProject;
    QRectF lastRepaintRect;

private:
    void takeShownLook();

    // A leaf: nothing else is taken while it is held.
    mutable QMutex m_shownLookMutex;
    StrokeLook m_shownLook;
};

// Paints in the brush colour with the settings' blend mode; Alt picks colours.
class PaintBrush : public BrushTool {
    Q_OBJECT
public:
    PaintBrush();

    using BrushTool::compositePreview;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect, const StrokeLook &look) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    void paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    bool keyRelease(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;

    bool isPicking() const { return pickMode; }
    QColor pickedColourShown() const { return pickedColour; }

protected:
    bool pickMode = false;
    bool strokeActive = false;
    QColor pickedColour;
    float lastPos[2] = {0.0f, 0.0f};
};

// Removes alpha from a layer; on a layer mask it paints the stroke into it.
class EraserBrush : public BrushTool {
    Q_OBJECT
public:
    using BrushTool::BrushTool;

    using BrushTool::compositePreview;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect, const StrokeLook &look) override;
    QString toolName() override;
    QString basicControls() override;
    QString icon() override;
};

#endif
