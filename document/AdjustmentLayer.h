#ifndef DAUBRICK_ADJUSTMENTLAYER_H
#define DAUBRICK_ADJUSTMENTLAYER_H

#include "Layer.h"

#include <memory>
#include <vector>

class FilterPassTables;
class IconProvider;
class PointFilter;

// A layer that shows its filter applied to the composite of everything below
// it, blended with its own mode, opacity and mask.
class AdjustmentLayer : public Layer
{
    Q_OBJECT
public:
    AdjustmentLayer(Project *project, PointFilter *filter, QObject *parent = nullptr);
    ~AdjustmentLayer() override;

    PointFilter *filter() const { return m_filter; }
    void setFilter(PointFilter *filter);

    // False for a layer just made from the menu until its filter's settings
    // are first accepted: cancelling that first edit takes the layer away.
    bool isCommitted() const { return m_committed; }
    void setCommitted(bool committed) { m_committed = committed; }

    ImageProvider *layerThumbnail() override;
    void resizeCanvas(const QRect &rect, bool clip) override;
    void resizeImage(const QRect &oldRect, const QRect &newRect) override;
    void rotateFlip(int code) override;
    Layer *duplicate() override;
    void prepareForComposite() override;
    ImageSurfaceBase *sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                    const StepRect &r) override;

private:
    void releaseFilter();

    PointFilter *m_filter = nullptr;
    bool m_committed = true;
    // Prepared before each compositing pass and read by its blocks, one per
    // filter pass that the layer runs.
    std::vector<std::shared_ptr<const FilterPassTables>> m_passTables;
    IconProvider *m_icon;
};

#endif
