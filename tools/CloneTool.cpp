/*
 * Paints with pixels read from elsewhere in a layer: the brush base class lays down the dabs, and
 * their coverage decides how much of the source shows. A press while picking records the sample
 * point and the source layer; the next press that paints turns the point into an offset, and
 * addSource hands surface and offset to the stroke look that compositePreview reads. With a
 * project at hand, the source pointer is changed under the project mutex. Picking is on while the
 * one-shot flag or a held Alt or Ctrl says so, and a successful pick clears both.
 */
#include "CloneTool.h"

#include "BlendOp.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"

#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <climits>
#include <memory>

CloneTool::CloneTool()
{
    settings.setSize(40.0f);
    settings.setHardness(0.0f);
    settings.setFlowControl(BrushSettings::Pressure);
    setShortcut(QKeySequence(QStringLiteral("C")));
    targetImage.load(QStringLiteral(":/UI/Qml/Images/Target.png"));
}

ImageSurfaceBase *CloneTool::cloneSourceSurface(Project *project)
{
    Layer *source = project ? project->cloneSourceLayer() : nullptr;
    Layer *selected = project ? project->selectedLayer() : nullptr;
    if (!source || !selected)
        return nullptr;
    return selected->isMaskSelected() ? source->mask() : source->bitmapSurface();
}

// Needs a project, since its mutex is locked without a check; onActivate handles the case without
// one itself.
void CloneTool::setSource(Project *project, const ImageSurfaceBase *surface)
{
    // The compositor reads the source while it holds the project mutex.
    QMutexLocker locker(&project->projectMutex);
    sourceSurface = surface;
}

void CloneTool::onSelected(Project *)
{
    selectSamplePoint();
}

// Arms a pick that lasts until a press inside the project. The old sample point, offset and source
// stay in force until then.
void CloneTool::selectSamplePoint()
{
    setCursorIndex(2);
    pickingSource = true;
    showStatusTip(tr("Left click to set the clone source"));
    emit repaintRequired(QRectF(0, 0, 0, 0));
}

void CloneTool::setKeepSamplePoint(bool keep)
{
    // Setting the value it already has emits nothing, so a two-way binding on the property
    // settles.
    if (keep == m_keepSamplePoint)
        return;
    m_keepSamplePoint = keep;
    emit keepSamplePointChanged();
}

bool CloneTool::hasPreview()
{
    return sourceSurface != nullptr;
}

void CloneTool::addSource(StrokeLook &look) const
{
    look.source = sourceSurface;
    // The offset is added to a stroke pixel to find its source pixel: with (-30, 10), the pixel at
    // (100, 50) reads (70, 60).
    look.sourceOffset = QPoint(sampleOffset[0], sampleOffset[1]);
}

// Works in two passes: the first finds the tight box of pixels with coverage, the second fills a
// scratch of that box with source colour, and the blend op then merges it with base into dst. The
// blend runs even when the scratch is empty. If there is no op for the mode, dst is returned as it
// came in.
ImageSurfaceBase *CloneTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                              const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                              const StepRect &rect, const StrokeLook &look)
{
    // The dabs give only coverage; their colour comes from the source. The
    // source-coloured stroke goes to a scratch of this call's own: calls
    // run side by side on the compositing workers, and the stroke buffer
    // must keep its coverage for the next pass and for the commit.
    const int s = rect.step;
    // Both loops advance by the step, so at step 4 about one pixel in sixteen is read.
    const QRect region = alignToStep(rect, stroke->bounds() & rect.rect());
    // The extremes start inverted, so a region without coverage leaves left above right and the
    // scratch is made empty.
    int left = INT_MAX;
    int right = INT_MIN;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (int y = region.top(); y <= region.bottom(); y += s) {
        const unsigned int *p = stroke->constPixelPtr(region.left(), y);
        for (int x = region.left(); x <= region.right(); x += s, p += s) {
            if (!(*p >> 24))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ImageSurfaceBase scratch(left <= right ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect());
    if (!scratch.isEmpty()) {
        const int ox = look.sourceOffset.x();
        const int oy = look.sourceOffset.y();
        for (int y = top; y <= bottom; y += s) {
            const unsigned int *p = stroke->constPixelPtr(left, y);
            unsigned int *out = scratch.pixelPtr(left, y);
            for (int x = left; x <= right; x += s, p += s, out += s) {
                const unsigned int coverage = *p >> 24;
                if (!coverage)
                    continue;
                // The source colour is kept and its alpha scaled by the coverage: alpha 200 under
                // coverage 128 gives 200 x 128 / 255 = 100, rounded down. Without a source the
                // pixel becomes 0, fully transparent.
                const unsigned int src = look.source ? look.source->pixelAt(x + ox, y + oy) : 0u;
                *out = (src & 0x00ffffffu) | (((src >> 24) * coverage / 255u) << 24);
            }
        }
    }
    const std::unique_ptr<BlendOp> op(createBlendOp(look.blendMode));
    if (op)
        op->blendMasked(dst, base, &scratch, selectionMask, rect, look.opacity);
    return dst;
}

// Once the offset is fixed the marker travels with the pointer; before that it rests on the picked
// point.
void CloneTool::markerCentre(float centre[2]) const
{
    if (offsetSet) {
        centre[0] = float(sampleOffset[0]) + lastMousePos[0];
        centre[1] = float(sampleOffset[1]) + lastMousePos[1];
    } else {
        centre[0] = float(samplePoint[0]);
        centre[1] = float(samplePoint[1]);
    }
}

// The marker keeps its size on screen, so its extent on the canvas shrinks as the zoom grows. h is
// the whole image width, not half of it, which leaves a margin: a 32-pixel image at zoom 2 covers
// 16 canvas pixels and gets a rectangle 32 wide. Without a usable zoom, 1 stands in and the
// division stays valid.
QRect CloneTool::markerRect(ImageCanvas *canvas) const
{
    float c[2];
    markerCentre(c);
    const CanvasView *view = CanvasView::of(canvas);
    const float zoom = view && view->zoom() > 0.0f ? view->zoom() : 1.0f;
    const float h = float(targetImage.width()) / zoom;
    const int x0 = int(c[0] - h);
    const int y0 = int(c[1] - h);
    const int side = int(2.0f * h);
    return QRect(QPoint(x0, y0), QPoint(x0 + side - 1, y0 + side - 1));
}

void CloneTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (sourceSurface && !isPicking() && painter && canvas && !targetImage.isNull()) {
        float c[2];
        markerCentre(c);
        const QPoint at = CanvasView::of(canvas)->mapToView(c);
        // Half the image is taken off after mapping, in view pixels, so the marker stays centred
        // at any zoom.
        painter->drawImage(at - QPoint(targetImage.width() / 2, targetImage.height() / 2), targetImage);
    }
    BrushTool::paintOverlay(painter, canvas);
}

// Also records the pointer's canvas position, which markerCentre uses; without a view the last
// position stays. The brush cursor is left out while picking.
void CloneTool::paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos)
{
    if (const CanvasView *view = CanvasView::of(canvas))
        view->mapToCanvas(viewPos.x(), viewPos.y(), lastMousePos);
    if (!isPicking())
        BrushTool::paintCursor(painter, canvas, viewPos);
}

QString CloneTool::toolName()
{
    return tr("Clone");
}

bool CloneTool::keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    // Either key turns presses into picks while it is held. The event is consumed here and does
    // not reach the brush.
    if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_Control) {
        modifierHeld = true;
        setCursorIndex(2);
        emit repaintRequired(QRectF(0, 0, 0, 0));
        return true;
    }
    return BrushTool::keyPress(canvas, project, event);
}

bool CloneTool::keyRelease(ImageCanvas *, Project *, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Alt && event->key() != Qt::Key_Control)
        return false;
    // Ends only the pick by modifier; one armed by selectSamplePoint has its own flag and goes on.
    modifierHeld = false;
    setCursorIndex(0);
    emit repaintRequired(QRectF(0, 0, 0, 0));
    return true;
}

// Either picks a source or starts a stroke. Both need a selected layer with an editable surface,
// as a pick makes that very layer the source.
void CloneTool::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    if (!project)
        return;
    Layer *layer = project->selectedLayer();
    if (!layer || !layer->editSurface()) {
        showErrorTip(tr("Please select a Bitmap Layer to paint on"));
        return;
    }
    lastMousePos[0] = pos[0];
    lastMousePos[1] = pos[1];
    const int px = int(pos[0]);
    const int py = int(pos[1]);
    if (isPicking()) {
        // A press outside the project leaves the pick armed, so the next press can still set the
        // source.
        if (!QRect(0, 0, project->width, project->height).contains(px, py))
            return;
        samplePoint[0] = px;
        samplePoint[1] = py;
        // The layer must be set before cloneSourceSurface looks it up for setSource below.
        project->setCloneSourceLayer(layer);
        // Makes the next painting press measure a new offset from the new sample point.
        offsetSet = false;
        setSource(project, cloneSourceSurface(project));
        pickingSource = false;
        modifierHeld = false;
        setCursorIndex(0);
        return;
    }
    // A stroke whose release never arrived keeps the source and offset it
    // was painted with.
    if (painting)
        commitStroke(project);
    // Looked up afresh at each stroke, since the selection may have moved between mask and bitmap
    // after the pick.
    setSource(project, cloneSourceSurface(project));
    if (!sourceSurface) {
        showStatusTip(tr("Alt left click to set the clone source"));
        return;
    }
    if (!offsetSet) {
        QMutexLocker locker(&project->projectMutex);
        offsetSet = true;
        // The offset runs from stroke to source: a sample point at (300, 200) and a first press at
        // (120, 250) give (180, -50).
        sampleOffset[0] = samplePoint[0] - px;
        sampleOffset[1] = samplePoint[1] - py;
    }
    // The base class starts the stroke last, when source and offset are both in place.
    BrushTool::mousePress(canvas, project, pos, pressure);
}

void CloneTool::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    BrushTool::mouseMove(canvas, project, pos, pressure);
    if (sourceSurface) {
        lastMousePos[0] = pos[0];
        lastMousePos[1] = pos[1];
        const QRect r = markerRect(canvas);
        // The old rectangle is repainted with the new one, so that the marker is erased where it
        // was.
        emit repaintRequired(QRectF(r | markerBounds));
        markerBounds = r;
    }
    // Zero pressure means no stroke is being drawn. Dropping the offset here makes the next stroke
    // start again from the sample point.
    if (pressure == 0.0f && m_keepSamplePoint)
        offsetSet = false;
}

QString CloneTool::basicControls()
{
    return QStringLiteral("ToolControls/CloneTool.qml");
}

QString CloneTool::icon()
{
    return QStringLiteral("Images/Icons/Stamp");
}

// Drops the source pointer, so that a surface from an earlier project is not read. Sample point
// and offset stay, and the next press finds the surface again through the project's source layer.
void CloneTool::onActivate(Project *project)
{
    modifierHeld = false;
    if (project) {
        setSource(project, nullptr);
    } else {
        sourceSurface = nullptr;
    }
}
