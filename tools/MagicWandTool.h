#ifndef DAUBRICK_MAGICWANDTOOL_H
#define DAUBRICK_MAGICWANDTOOL_H

#include "FloodFillGesture.h"
#include "SelectionToolBase.h"

// Selects the pixels whose colour is close to a clicked seed pixel's: the
// press starts the live preview, the drag distance sets the tolerance as for
// the flood fill, and the release combines the region into the selection
// through one FloodFillSelectionCommand.
class MagicWandTool : public SelectionToolBase
{
    Q_OBJECT
    Q_PROPERTY(bool contiguous READ contiguous WRITE setContiguous NOTIFY contiguousChanged)
    Q_PROPERTY(bool sampleAllLayers READ sampleAllLayers WRITE setSampleAllLayers NOTIFY sampleAllLayersChanged)
    Q_PROPERTY(bool lumaOnly READ lumaOnly WRITE setLumaOnly NOTIFY lumaOnlyChanged)
public:
    MagicWandTool();
    ~MagicWandTool() override;

    bool contiguous() const { return m_contiguous; }
    void setContiguous(bool on);
    bool sampleAllLayers() const { return m_sampleAllLayers; }
    void setSampleAllLayers(bool on);
    bool lumaOnly() const { return m_lumaOnly; }
    void setLumaOnly(bool on);

    float tolerance() const { return m_gesture.tolerance; }
    // The preview's colour for a seed pixel of the composite.
    static QRgb overlayColourFor(unsigned int compositePixel);

    bool hasPreview() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;
    void beginShape(ImageCanvas *canvas, Project *project, const float pos[2],
                    Qt::KeyboardModifiers modifiers) override;
    void dragShape(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers) override;
    void endDrag(ImageCanvas *canvas, Project *project, const float pos[2], Qt::KeyboardModifiers modifiers) override;
    SelectionToolCommand *createSelectionCommand() override;

signals:
    void contiguousChanged();
    void sampleAllLayersChanged();
    void lumaOnlyChanged();

private:
    bool samplesComposite(Project *project) const;
    const ImageSurfaceBase *sampleFor(Project *project) const;

    ImageSurfaceBase *m_sampleCopy = nullptr;
    bool m_contiguous = true;
    bool m_sampleAllLayers = true;
    bool m_lumaOnly = false;
    FloodFillGesture m_gesture;
};

#endif
