// What one compositing block renders: the visible layers bottom up, with the
// selected layer replaced by a tool's or filter's live preview, or its mask
// shown alone. Everything here runs under the project mutex held by the pass;
// compositeRect runs concurrently for disjoint blocks, so it writes only
// inside the rectangle it is given.
#include "Project.h"

#include "Filter.h"
#include "Paint16Surface.h"
#include "ProjectTool.h"
#include "Selection.h"

namespace {

ImageSurfaceBase *selectionMaskOf(const Selection *selection)
{
    return (selection && !selection->isClear()) ? selection->mask() : nullptr;
}

bool isSinglePass(Filter *filter)
{
    return filter->passCount(false) == 1;
}

} // namespace

bool Project::isSelectionFilterActive()
{
    return activeFilter && activeFilter->isSelectionFilter();
}

ImageSurfaceBase *Project::displayedSelectionMask()
{
    if (isSelectionFilterActive() && activeFilter->showPreview() && strokeBuffer)
        return strokeBuffer->lowPlane();
    return selection ? selection->mask() : nullptr;
}

bool Project::isPreviewShown()
{
    QMutexLocker locker(&projectMutex);
    if (activeFilter)
        return activeFilter->showPreview();
    if (ProjectTool *tool = ProjectTool::of(currentTool); tool && tool->hasPreview())
        return true;
    return m_previewLayerMasks && m_selectedLayer && m_selectedLayer->hasMask() && m_selectedLayer->isMaskSelected();
}

void Project::compositeRect(ImageSurfaceBase *destination, const StepRect &r, bool changed, bool interactive,
                            bool updateHistogram)
{
    ImageSurfaceBase *selectionMask = selectionMaskOf(selection);
    if (interactive && changed && activeFilter && activeFilter->isSelectionFilter() && isSinglePass(activeFilter)) {
        // A selection filter edits the mask even while nothing is selected
        // (Invert Selection then selects everything), as its full-resolution
        // run does.
        ImageSurfaceBase *mask = selection->mask();
        filterSurface->clearRect(r);
        FilterProcess job(this, activeFilter, mask, mask, filterSurface, r, false, 0, QRect(0, 0, width, height));
        job.tables = previewPassTables;
        activeFilter->runTile(filterSurface, mask, &job);
    }
    Layer *selected = m_selectedLayer;
    // Passes that render level 0 for saving (not interactive) never show the
    // mask alone.
    if (interactive && m_previewLayerMasks && !updateHistogram && selected && selected->hasMask()
        && selected->isMaskSelected())
        compositeMaskPreview(selected->mask(), destination, r, changed);
    else
        compositeLayers(destination, r, changed, interactive, updateHistogram);
    ProjectTool *tool = ProjectTool::of(currentTool);
    if (interactive && !activeFilter && tool && tool->previewsOverComposite() && tool->hasPreview())
        tool->compositePreview(destination, destination, strokeBuffer, selectionMask, r);
}

void Project::compositeLayers(ImageSurfaceBase *destination, const StepRect &r, bool changed, bool interactive,
                              bool updateHistogram)
{
    ImageSurfaceBase *selectionMask = selectionMaskOf(selection);
    // The lowest layer drawn may write the block whole; otherwise the block
    // is cleared just before it.
    bool first = true;
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        Layer *layer = layers.at(i);
        if (!layer->isVisible() || layer->opacity() <= 0.0f)
            continue;
        const ImageSurfaceBase *preview = nullptr;
        if (interactive && layer == m_selectedLayer) {
            ImageSurfaceBase *edit = layer->editSurface();
            if (activeFilter) {
                if (edit && !activeFilter->isSelectionFilter() && activeFilter->showPreview()) {
                    if (changed && isSinglePass(activeFilter))
                        applyFilterPreview(edit, r, false);
                    preview = filterSurface;
                }
            } else if (ProjectTool *tool = ProjectTool::of(currentTool);
                       tool && !tool->previewsOverComposite() && tool->hasPreview()) {
                if (edit)
                    preview = tool->compositePreview(scratchSurface, edit, strokeBuffer, selectionMask, r);
                else if (tool->previewsCameraRawLayer() && layer->layerType() == Layer::LayerType_CameraRaw)
                    preview = tool->compositeLayerPreview(scratchSurface, layer, strokeBuffer, r);
            }
        }
        const bool writtenWhole = first && !preview && layer->compositeOntoEmpty(destination, r);
        if (!writtenWhole) {
            if (first)
                destination->clearRect(r);
            if (preview)
                layer->compositePreview(destination, preview, r);
            else
                layer->composite(destination, scratchSurface, r);
        }
        first = false;
        if (updateHistogram && layer == m_selectedLayer)
            m_currentLayerHistogram->compute(destination, r);
    }
    if (first)
        destination->clearRect(r);
}

void Project::compositeMaskPreview(ImageSurfaceBase *mask, ImageSurfaceBase *destination, const StepRect &r,
                                   bool changed)
{
    destination->fillRect(mask->defaultPixel(), r);
    if (activeFilter) {
        if (activeFilter->isSelectionFilter() || !activeFilter->showPreview()) {
            destination->copyFromRect(mask, r);
            return;
        }
        if (changed && isSinglePass(activeFilter))
            applyFilterPreview(mask, r, false);
        destination->copyFromRect(filterSurface, r);
        return;
    }
    ProjectTool *tool = ProjectTool::of(currentTool);
    if (!tool || tool->previewsOverComposite() || !tool->hasPreview()) {
        destination->copyFromRect(mask, r);
        return;
    }
    const ImageSurfaceBase *preview =
        tool->compositePreview(scratchSurface, mask, strokeBuffer, selectionMaskOf(selection), r);
    destination->copyFromRect(preview, r);
}

QRect Project::filterRegion(const ImageSurfaceBase *target)
{
    Filter *filter = activeFilter;
    const QRect image(0, 0, width, height);
    const bool covers = filter->coversWholeImage();
    if (!selection->isClear())
        return covers ? filterRect : (filter->affectedRect(filterRect & target->bounds()) & filterRect);
    return covers ? (target->bounds() | image) : filter->affectedRect(target->bounds());
}

void Project::applyFilterPreview(ImageSurfaceBase *target, const StepRect &r, bool multiPass)
{
    Filter *filter = activeFilter;
    if (!filter || !target)
        return;
    const QRect image(0, 0, width, height);
    const bool prepared = !multiPass && previewRegion.target == target && previewRegion.bounds == target->bounds();
    const QRect region = prepared ? previewRegion.region : filterRegion(target);
    const StepRect area(alignToStep(r, r.rect() & region), r.step);

    filterSurface->fillRect(target->defaultPixel(), r);
    if (area.rect() != r.rect())
        filterSurface->copyFromRect(target, r);
    if (!area.isEmpty()) {
        if (multiPass) {
            // The tiles of each pass run side by side, as for the result;
            // a tile writes only inside itself and reads the previous pass,
            // whole by then, so they show what one tile over the area would.
            Filter::runPasses(filter, this, filterSurface, scratchSurface, target, area, false, nullptr);
        } else {
            FilterProcess job(this, filter, target, target, filterSurface, area, false, 0, image);
            job.tables = previewPassTables;
            filter->runTile(filterSurface, target, &job);
        }
    }
    if (ImageSurfaceBase *mask = selectionMaskOf(selection))
        filterSurface->mixMasked(target, filterSurface, mask, r);
}

void Project::runFilterPrePass(const StepRect &r)
{
    Filter *filter = activeFilter;
    if (isSinglePass(filter)) {
        previewPassTables = filter->beginPass(0);
        if (filter->isSelectionFilter()) {
            selection->updateBounds();
        } else if (m_selectedLayer && m_selectedLayer->editSurface()) {
            const ImageSurfaceBase *target = m_selectedLayer->editSurface();
            previewRegion = PreviewRegion{target, target->bounds(), filterRegion(target)};
        }
        return;
    }
    if (filter->isSelectionFilter()) {
        filterSurface->clearRect(r);
        Filter::runPasses(filter, this, filterSurface, scratchSurface, selection->mask(), r, false, nullptr);
        return;
    }
    // Only a layer with pixels of its own can be previewed through a
    // multi-pass filter; the shell never starts one on another.
    if (m_selectedLayer && m_selectedLayer->editSurface())
        applyFilterPreview(m_selectedLayer->editSurface(), r, true);
}

void Project::storeCompositedRect(ImageSurfaceBase *source, const StepRect &r)
{
    const int k = levelIndex(r.step);
    if (k >= 0 && (1 << k) == r.step)
        levels.at(k)->copyDownsampled(source, r);
    if (isSelectionFilterActive() && strokeBuffer) {
        filterSurface->fillStepGaps(r);
        strokeBuffer->lowPlane()->copyFromRect(filterSurface, StepRect(r.rect(), 1));
    }
}
