#ifndef DAUBRICK_FLOODFILLTOOL_H
#define DAUBRICK_FLOODFILLTOOL_H

#include "FloodFillGesture.h"
#include "Tool.h"

#include <QColor>

// Fills the region around a clicked pixel of the selected layer with a
// colour. The press fixes the seed and starts the live preview, the drag
// distance from the seed sets the tolerance (400 view pixels for all of it),
// and the release hands one FloodFillCommand to the main window.
class FloodFillTool : public Tool
{
    Q_OBJECT
    Q_PROPERTY(bool antialias READ antialias WRITE setAntialias NOTIFY antialiasChanged)
    Q_PROPERTY(bool contiguous READ contiguous WRITE setContiguous NOTIFY contiguousChanged)
    Q_PROPERTY(bool sampleAllLayers READ sampleAllLayers WRITE setSampleAllLayers NOTIFY sampleAllLayersChanged)
    Q_PROPERTY(QColor fillColour READ fillColour WRITE setFillColour NOTIFY fillColourChanged)
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(int blendMode READ blendMode WRITE setBlendMode NOTIFY blendModeChanged)
public:
    FloodFillTool();
    ~FloodFillTool() override;

    bool antialias() const { return m_antialias; }
    void setAntialias(bool on);
    bool contiguous() const { return m_contiguous; }
    void setContiguous(bool on);
    bool sampleAllLayers() const { return m_sampleAllLayers; }
    void setSampleAllLayers(bool on);
    QColor fillColour() const { return m_fillColour; }
    void setFillColour(const QColor &colour);
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    int blendMode() const { return m_blendMode; }
    void setBlendMode(int mode);

    float tolerance() const { return m_gesture.tolerance; }

    bool hasPreview() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

signals:
    void antialiasChanged();
    void contiguousChanged();
    void sampleAllLayersChanged();
    void fillColourChanged();
    void opacityChanged();
    void blendModeChanged();

private:
    void endPreview();

    bool m_antialias = true;
    bool m_contiguous = true;
    bool m_sampleAllLayers = false;
    QColor m_fillColour;
    float m_opacity = 1.0f;
    int m_blendMode = 0;
    // The composite copy made at a press; the command takes it at the
    // release.
    ImageSurfaceBase *m_sampleCopy = nullptr;
    // A press does not reset its tolerance: a click fills with the last
    // drag's.
    FloodFillGesture m_gesture;
};

#endif
