/*
 * Runs a warp drag from press to commit. mousePress calls beginWarp to copy the pixels and then
 * creates the gesture; mouseMove updates it and requests recomposition, during which
 * compositePreview draws the warp from the untouched copies. A move without pressure, or
 * deactivation, leads to commitWarp, which restores the selection mask, hands the gesture to a
 * WarpCommand and drops the copies. Changes to the gesture and copies are made under the project
 * mutex.
 */
#include "WarpTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "StencilOps.h"
#include "WarpCommand.h"
#include "WarpStroke.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

WarpTool::WarpTool()
{
    setShortcut(QKeySequence(QStringLiteral("W")));
}

WarpTool::~WarpTool() = default;

bool WarpTool::hasPreview()
{
    return m_source != nullptr;
}

ImageSurfaceBase *WarpTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                             const Paint16Surface *, const ImageSurfaceBase *, const StepRect &rect)
{
    // The compositor holds the project mutex, under which the gesture and
    // the copies change.
    if (!m_gesture || !m_source || !m_project || (!m_wholeLayer && !m_project->strokeBuffer))
        return dst;
    warpComposite(dst, base, m_source.get(), m_project->strokeBuffer, m_maskScratch.get(), m_selectionCopy.get(),
                  *m_gesture, m_wholeLayer, rect);
    if (!m_wholeLayer && m_maskScratch && m_project->selection) {
        // The marching ants follow the warped selection.
        m_project->selection->mask()->copyFromRect(m_maskScratch.get(), StepRect(rect.rect(), 1));
    }
    return dst;
}

void WarpTool::paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos)
{
    if (!painter || !canvas)
        return;
    const CanvasView *view = CanvasView::of(canvas);
    const qreal r = qreal(m_radius) * qreal(view->zoom());
    QPointF centre(viewPos);
    // Scale and Rotate act about the press point, so their ring stays there during the drag, while
    // Pull's ring follows the pointer.
    if (m_gesture && m_gesture->mode != WarpStroke::Pull)
        centre = view->mapToView(m_gesture->centre);
    drawCursorRing(painter, centre, r);
}

QSize WarpTool::cursorRadius()
{
    const int k = int(std::ceil(m_radius));
    return QSize(k, k);
}

QString WarpTool::toolName()
{
    return tr("Warp");
}

void WarpTool::onWheel(ImageCanvas *, Project *, int delta)
{
    // A delta of 120 multiplies the radius by 1.12, so 60 becomes 67.2, and -120 gives 52.8.
    setRadius(m_radius * (1.0f + float(delta) * 0.001f));
}

bool WarpTool::keyPress(ImageCanvas *, Project *, QKeyEvent *event)
{
    const float factor = sizeKeyFactor(event);
    // A factor of 0 marks a key that does not change the size, and false reports it as unhandled.
    if (factor == 0.0f)
        return false;
    setRadius(m_radius * factor);
    return true;
}

void WarpTool::mousePress(ImageCanvas *, Project *project, const float pos[2], float)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    if (!layer || !layer->editSurface()) {
        showErrorTip(tr("Please select a Bitmap Layer to warp"));
        return;
    }
    // A second press during a drag must not replace the copies that the running gesture samples.
    if (m_gesture)
        return;
    QMutexLocker locker(&project->projectMutex);
    beginWarp(project);
    if (!m_source)
        return;
    m_gesture = std::make_unique<WarpStroke>();
    m_gesture->radius = m_radius;
    m_gesture->mode = int(m_mode);
    m_gesture->centre[0] = m_gesture->current[0] = pos[0];
    m_gesture->centre[1] = m_gesture->current[1] = pos[1];
    m_lastPos[0] = pos[0];
    m_lastPos[1] = pos[1];
}

// Expects a selected layer with an edit surface and the project mutex held, both of which
// mousePress ensures. An absent or empty selection means the whole layer is warped.
void WarpTool::beginWarp(Project *project)
{
    ImageSurfaceBase *surface = project->selectedLayer()->editSurface();
    const Selection *selection = project->selection;
    const QRect selected = selection ? selection->bounds() : QRect();
    m_wholeLayer = selected.isEmpty();
    QRect copied;
    if (m_wholeLayer) {
        copied = surface->bounds();
        m_source = std::make_unique<ImageSurfaceBase>(copied);
        m_source->copyFrom(surface);
    } else {
        copied = selected;
        m_source = std::make_unique<ImageSurfaceBase>(copied);
        const BlendStencilStepLuma limit;
        // The source holds only the selected pixels, limited by the mask, so the warp cannot drag
        // unselected neighbours along.
        limit.blend(m_source.get(), surface, selection->mask(), StepRect(copied, 1), 1.0f);
        m_selectionCopy = std::make_unique<ImageSurfaceBase>(copied);
        m_selectionCopy->copyFrom(selection->mask());
        // The scratch mask spans the project rather than the selection, since warped pixels can
        // land outside the old selection bounds.
        m_maskScratch = std::make_unique<ImageSurfaceBase>(project->width, project->height);
    }
    m_project = project;
    project->recompositeRect(copied);
}

void WarpTool::mouseMove(ImageCanvas *, Project *project, const float pos[2], float pressure)
{
    if (pressure > 0.0f && m_gesture) {
        QMutexLocker locker(&m_project->projectMutex);
        // The old bounds are taken before the update because pixels that the gesture no longer
        // covers must be redrawn unwarped. Holding Shift slows the movement to a fifth.
        const QRect old = m_gesture->bounds();
        const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        m_gesture->update(pos, shift ? 0.2f : 1.0f);
        m_project->recompositeRect(old | m_gesture->bounds());
    } else if (pressure <= 0.0f && m_gesture) {
        // Losing pressure ends the drag. No lock is held in this branch, as commitWarp takes it
        // itself.
        commitWarp(project);
    }
    emit repaintRequired(ringArea(m_lastPos, m_radius) | ringArea(pos, m_radius));
    m_lastPos[0] = pos[0];
    m_lastPos[1] = pos[1];
}

QRectF WarpTool::ringArea(const float centre[2], float radius) const
{
    // The half-side is four times the rounded-up radius, so radius 60 gives a square of 480 about
    // the centre, well clear of the ring.
    const float h = 4.0f * std::ceil(radius);
    return QRectF(centre[0] - h, centre[1] - h, 2.0f * h, 2.0f * h);
}

void WarpTool::commitWarp(Project *)
{
    // With no gesture running this does nothing, so onDeactivate can call it at any time.
    if (!m_gesture || !m_project)
        return;
    Project *project = m_project;
    QMutexLocker locker(&project->projectMutex);
    if (!m_wholeLayer && m_selectionCopy && project->selection) {
        ImageSurfaceBase *mask = project->selection->mask();
        // The preview may have written warped selection beyond the area of the saved copy, so the
        // whole mask is reset before the copy is put back.
        mask->fill(0xff000000u);
        mask->copyFrom(m_selectionCopy.get());
    }
    // The press's copy of the whole layer can serve the command as its undo
    // copy.
    auto *command = new WarpCommand(std::move(m_gesture), m_wholeLayer ? std::move(m_source) : nullptr);
    // The copies go before the command is executed, so hasPreview is already false and the preview
    // cannot apply the warp a second time. A source moved into the command is null here.
    m_source.reset();
    m_selectionCopy.reset();
    m_maskScratch.reset();
    m_project = nullptr;
    if (AppServices *services = AppServices::instance())
        services->executeCommand(command, this);
    else
        delete command;
}

QString WarpTool::basicControls()
{
    return QStringLiteral("ToolControls/Warp.qml");
}

QString WarpTool::icon()
{
    return QStringLiteral("Images/Icons/Warp");
}

void WarpTool::onActivate(Project *) { }

// Switching tools in the middle of a drag commits the warp as it stands instead of discarding it.
void WarpTool::onDeactivate(Project *project)
{
    commitWarp(project);
}

void WarpTool::setMode(WarpMode mode)
{
    if (mode == m_mode)
        return;
    // A running gesture keeps the mode it copied at the press, so the new one takes effect with
    // the next press.
    m_mode = mode;
    emit modeChanged();
}

void WarpTool::setRadius(float radius)
{
    radius = std::min(radius, MaxRadius);
    if (radius == m_radius)
        return;
    const float old = m_radius;
    if (m_gesture && m_project) {
        QMutexLocker locker(&m_project->projectMutex);
        const QRect before = m_gesture->bounds();
        m_radius = radius;
        m_gesture->radius = radius;
        // Rerunning the update at the stored point refreshes values that depend on the radius: a
        // Scale drag of 60 drops from 0.5 at radius 60 to 0.25 at 120. Damping 1 leaves Pull's
        // point where it is.
        m_gesture->update(m_gesture->current, 1.0f);
        m_project->recompositeRect(before | m_gesture->bounds());
    }
    m_radius = radius;
    // The ring has not moved but its size has, so the areas of both sizes are repainted.
    emit repaintRequired(ringArea(m_lastPos, old) | ringArea(m_lastPos, radius));
    emit radiusChanged();
}
