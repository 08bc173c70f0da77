/*
 * Changes the project's selection mask, where opaque black means unselected and white means
 * selected. The commands set dirtyRegion, call capture so that the old mask can be restored, write
 * the mask and finally have the selection update its bounds. Shapes and moves pass through the
 * project's stroke buffer, which has to be empty beforehand and is cleared again afterwards.
 * Select all, select none and loading from a layer write the mask directly.
 */
#include "SelectionCommands.h"

#include "BlendModes.h"
#include "BlurFilter.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "SelectionRasterisers.h"

#include <algorithm>
#include <cmath>

namespace {

QRect imageRect(const Project *project)
{
    return QRect(0, 0, project->width, project->height);
}

// The shapes are drawn in the stroke buffer, which only the active project
// holds at the image's size.
bool scratchCoversImage(const Project *project)
{
    return project->strokeBuffer && project->strokeBuffer->bounds().contains(imageRect(project));
}

} // namespace

void SelectionToolCommand::apply(Project *project)
{
    selection = project->selection;
    ImageSurfaceBase *mask = selection ? selection->mask() : nullptr;
    ImageSurfaceBase *scratch = project->strokeBuffer;
    if (!mask || !scratchCoversImage(project)) {
        failed = true;
        return;
    }
    // Replace clears the whole previous selection, so the command must be
    // able to restore all of it, whoever built it.
    if (combineMode == 0)
        dirtyRegion |= selection->computeBounds();
    // The shape is drawn before the capture because its bounds decide which region must be
    // captured.
    const QRect shape = renderShape(scratch);
    dirtyRegion |= shape;
    BlurFilter blur;
    if (featherSize > 0) {
        blur.setBlurSize(float(featherSize));
        // Blurring spreads the shape past its own bounds, so the region grows before it is clipped
        // and captured.
        dirtyRegion = blur.affectedRect(dirtyRegion);
    }
    dirtyRegion &= imageRect(project);
    if (!capture(mask)) {
        // The shape is already in the stroke buffer and would show up in its next use if it
        // stayed. The blur has not run, so the shape's own bounds are enough.
        scratch->clearRect(StepRect(shape & imageRect(project), 1));
        return;
    }
    const StepRect region(dirtyRegion, 1);
    if (featherSize > 0 && !dirtyRegion.isEmpty()) {
        FilterProcess job(project, &blur, scratch, scratch, scratch, region, true, 0, QRect(0, 0, -1, -1));
        // The blur reads and writes the same buffer, so the feathered shape replaces the hard one.
        blur.runTile(scratch, scratch, &job);
    }
    if (combineMode == 0)
        mask->fill(0xff000000u);
    if (!dirtyRegion.isEmpty()) {
        // Painting at full strength serves every mode: adding puts 255 over the mask, subtracting
        // puts 0 over it, and replacing puts 255 on the black filled in just before. Where the
        // buffer is empty the mask stays as it is.
        BlendNormal().blend(mask, mask, scratch, region, 1.0f);
        scratch->clearRect(region);
    }
    selection->updateBounds();
}

SelectBoxCommand::SelectBoxCommand()
    : SelectionToolCommand(tr("Select Box"))
{
}

SelectBoxCommand::SelectBoxCommand(const QString &name)
    : SelectionToolCommand(name)
{
}

QRect SelectBoxCommand::renderShape(ImageSurfaceBase *scratch)
{
    drawMaskRect(scratch, bound, shapeLevel());
    return bound;
}

SelectEllipseCommand::SelectEllipseCommand()
    : SelectBoxCommand(tr("Select Ellipse"))
{
}

// Takes the same rectangle as the box, here as the frame around the ellipse, so the base class's
// bound property serves both.
QRect SelectEllipseCommand::renderShape(ImageSurfaceBase *scratch)
{
    drawMaskEllipse(scratch, bound, shapeLevel());
    return bound;
}

SelectLassoCommand::SelectLassoCommand()
    : SelectionToolCommand(tr("Lasso Select"))
{
}

QVariant SelectLassoCommand::verts() const
{
    QVariantList list;
    list.reserve(vertices.size());
    for (const QPointF &p : vertices)
        list.append(p);
    return list;
}

void SelectLassoCommand::setVerts(const QVariant &value)
{
    vertices.clear();
    for (const QVariant &v : value.toList()) {
        const QPointF p = v.toPointF();
        // One NaN or infinite coordinate would spoil the bounds and the clamping in apply, so such
        // a vertex is left out.
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            vertices.append(p);
    }
    shapeBounds = boundsOf(vertices);
}

QRect SelectLassoCommand::boundsOf(const QVector<QPointF> &points)
{
    // The null rectangle adds nothing when it is united with dirtyRegion.
    if (points.isEmpty())
        return QRect();
    double x0 = points.first().x(), x1 = x0, y0 = points.first().y(), y1 = y0;
    for (const QPointF &p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    // Limited to what an int holds; apply() clamps to the image anyway.
    auto toInt = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    // Rounds outwards, and a QRect built from two points includes both: x from 1.2 to 3.5 gives
    // columns 1 to 4, a width of 4.
    return QRect(QPoint(toInt(std::floor(x0)), toInt(std::floor(y0))),
                 QPoint(toInt(std::ceil(x1)), toInt(std::ceil(y1))));
}

void SelectLassoCommand::apply(Project *project)
{
    // Vertices far outside the image paint nothing more than clamped ones
    // but would give bounds no surface can hold.
    const double w = project->width, h = project->height;
    // On an image 100 wide, x of -20 becomes 0 and 130 becomes 100. Column 100 lies just outside
    // the image and is cut off when the base class clips the region.
    for (QPointF &p : vertices)
        p = QPointF(std::clamp(p.x(), 0.0, w), std::clamp(p.y(), 0.0, h));
    shapeBounds = boundsOf(vertices);
    SelectionToolCommand::apply(project);
}

QRect SelectLassoCommand::renderShape(ImageSurfaceBase *scratch)
{
    // Fewer than three points enclose no area, so nothing is drawn. In replace mode the command
    // still runs on and leaves nothing selected.
    if (vertices.size() >= 3)
        drawMaskPolygon(scratch, vertices, shapeLevel());
    return shapeBounds;
}

MoveSelectionCommand::MoveSelectionCommand()
{
    setName(tr("Move Selection"));
}

void MoveSelectionCommand::apply(Project *project)
{
    selection = project->selection;
    ImageSurfaceBase *mask = selection ? selection->mask() : nullptr;
    ImageSurfaceBase *scratch = project->strokeBuffer;
    if (!mask || !scratchCoversImage(project)) {
        failed = true;
        return;
    }
    // The whole mask is refilled below, so all of it must be restorable.
    dirtyRegion |= imageRect(project);
    // Union and clip together leave exactly the image rectangle, whatever dirtyRegion held before.
    dirtyRegion &= imageRect(project);
    if (!capture(mask))
        return;
    // The origin is shifted only for the copy: with an offset of (10, 0), the mask's column 0
    // lands in column 10 of the stroke buffer. The mask then returns to (0, 0), where it has to
    // lie over the canvas.
    mask->setOrigin(offset);
    scratch->copyFrom(mask);
    mask->setOrigin(0, 0);
    // Black goes in before the blend, so places the shifted copy does not reach end up unselected.
    mask->fill(0xff000000u);
    const StepRect region(dirtyRegion, 1);
    BlendNormal().blend(mask, mask, scratch, region, 1.0f);
    scratch->clearRect(region);
    selection->updateBounds();
}

SelectAllCommand::SelectAllCommand()
    : SelectAllCommand(tr("Select All"))
{
}

SelectAllCommand::SelectAllCommand(const QString &name)
{
    setName(name);
}

void SelectAllCommand::apply(Project *project)
{
    selection = project->selection;
    ImageSurfaceBase *mask = selection ? selection->mask() : nullptr;
    // A mask that already holds this value throughout is refused, as the command would change
    // nothing.
    if (!mask || selection->isUniform(fillValue)) {
        failed = true;
        return;
    }
    dirtyRegion = imageRect(project);
    if (!capture(mask))
        return;
    mask->fill(fillValue);
    selection->updateBounds();
}

SelectNoneCommand::SelectNoneCommand()
    : SelectAllCommand(tr("Select None"))
{
    // The inherited apply does the clearing; the fill value is the only difference from selecting
    // all.
    fillValue = 0xff000000u;
}

LoadSelectionFromLayerCommand::LoadSelectionFromLayerCommand()
{
    setName(tr("Load Selection"));
}

LoadSelectionFromLayerCommand::LoadSelectionFromLayerCommand(int index, bool mask)
    : LoadSelectionFromLayerCommand()
{
    layerIdx = index;
    useMask = mask;
}

void LoadSelectionFromLayerCommand::prepare(Project *project)
{
    // An index outside the list leaves the layer unset, which apply reports as a failure. prepare
    // has to run before apply, since apply looks up neither the layer nor the selection itself.
    if (layerIdx >= 0 && layerIdx < project->layers.size())
        layer = project->layers.at(layerIdx);
    selection = project->selection;
}

void LoadSelectionFromLayerCommand::apply(Project *project)
{
    ImageSurfaceBase *mask = selection ? selection->mask() : nullptr;
    if (!layer || !mask) {
        failed = true;
        return;
    }
    // A layer without a mask has nothing to load from it.
    const ImageSurfaceBase *source = useMask ? layer->mask() : layer->bitmapSurface();
    if (!source) {
        failed = true;
        return;
    }
    // Stands for the area the source does not cover: a mask counts there with its default pixel,
    // while a bitmap has no alpha to give and leaves it unselected.
    const unsigned int fillValue = useMask ? source->defaultPixel() : 0xff000000u;
    dirtyRegion = imageRect(project);
    if (!capture(mask))
        return;
    mask->fill(fillValue);
    if (useMask)
        mask->copyFrom(source);
    else
        mask->copyAlphaAsGrey(source);
    selection->updateBounds();
}
