#ifndef DAUBRICK_CLONETOOL_H
#define DAUBRICK_CLONETOOL_H

#include "BrushTool.h"

#include <QImage>
#include <QRect>

// The clone stamp: strokes lay down pixels copied from another place of a
// source layer. A pick (on choosing the tool, from the option bar, or with
// Alt or Ctrl held) sets the source point; the first stroke after it fixes
// the offset from stroke to source, which later strokes keep unless the
// sample point is kept.
class CloneTool : public BrushTool {
    Q_OBJECT
    Q_PROPERTY(bool keepSamplePoint READ keepSamplePoint WRITE setKeepSamplePoint NOTIFY keepSamplePointChanged)
public:
    CloneTool();

    // The surface a clone on project samples: the source layer's mask while
    // the selected layer's mask is edited, else its bitmap; none without a
    // source layer or a selected layer.
    static ImageSurfaceBase *cloneSourceSurface(Project *project);

    void onSelected(Project *project) override;
    bool hasPreview() override;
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

    Q_INVOKABLE void selectSamplePoint();

    bool keepSamplePoint() const { return m_keepSamplePoint; }
    void setKeepSamplePoint(bool keep);

    bool isPicking() const { return pickingSource || modifierHeld; }
    bool isAligned() const { return offsetSet; }
    QPoint samplePosition() const { return QPoint(samplePoint[0], samplePoint[1]); }
    QPoint offset() const { return QPoint(sampleOffset[0], sampleOffset[1]); }
    const ImageSurfaceBase *source() const { return sourceSurface; }
    QRect markerRect(ImageCanvas *canvas) const;

signals:
    void keepSamplePointChanged();

protected:
    void addSource(StrokeLook &look) const override;

private:
    void markerCentre(float centre[2]) const;
    void setSource(Project *project, const ImageSurfaceBase *surface);

    int samplePoint[2] = {0, 0};
    int sampleOffset[2] = {0, 0};
    bool offsetSet = false;
    bool pickingSource = false;
    bool modifierHeld = false;
    bool m_keepSamplePoint = false;
    const ImageSurfaceBase *sourceSurface = nullptr;
    float lastMousePos[2] = {0.0f, 0.0f};
    QRect markerBounds;
    QImage targetImage;
};

#endif
