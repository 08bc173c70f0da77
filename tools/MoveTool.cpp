/*
 * Moves either the whole selected layer or the pixels lifted from it through the selection.
 * prepareMove chooses the mode on activation, and mouseMove turns pointer travel into m_offset,
 * with snapping and axis lock. In layer mode each change of m_offset is queued as a real move of
 * the layer; in selection mode the layer stays as it is and compositePreview draws the lifted
 * pixels at the offset. commitMove first puts the live state back, then runs one history command
 * for the whole distance. m_offset is shared with the compositor's threads, so drags and key steps
 * change it under projectMutex.
 */
#include "MoveTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "LayerCommands.h"
#include "MoveLayerFunc.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "StencilOps.h"
#include "TransformCommand.h"
#include "TransformGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A QSet has no fixed order and snapAxis lets the last match win. Sorting makes that the largest
// matching target, the same one on every run.
QList<int> sortedTargets(const QSet<int> &set)
{
    QList<int> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// The offset along one axis that brings one of the references (left, right
// and centre) within threshold of a target; the last target that does wins.
bool snapAxis(const QList<int> &targets, const int refs[3], int wanted, float threshold, int &offset, int &guide)
{
    bool snapped = false;
    for (int target : targets) {
        for (int k = 0; k < 3; ++k) {
            // With a left edge at 10, a wanted offset of 87 and a threshold of 5, the edge would
            // land at 97, which is 3 from a target at 100: the offset becomes 90 and the guide
            // 100. Without a match both keep the values the caller put in.
            if (std::fabs(float(refs[k] + wanted - target)) < threshold) {
                offset = target - refs[k];
                guide = target;
                snapped = true;
                break;
            }
        }
    }
    return snapped;
}

} // namespace

MoveTool::MoveTool()
{
    setShortcut(QKeySequence(Qt::Key_V));
    cursorIndex = 21;
}

MoveTool::~MoveTool()
{
    // The tool owns the two surfaces but not the layers, which are merely listed.
    releaseSurfaces();
    m_layers.clear();
}

void MoveTool::setSnapEnabled(bool enabled)
{
    if (enabled == m_snapEnabled)
        return;
    m_snapEnabled = enabled;
    emit snapEnabledChanged();
}

QString MoveTool::toolName()
{
    return tr("Move");
}
QString MoveTool::basicControls()
{
    return QStringLiteral("ToolControls/Move.qml");
}
QString MoveTool::icon()
{
    return QStringLiteral("Images/Icons/Move");
}
bool MoveTool::hasPreview()
{
    // At a zero offset the lifted pixels lie where they came from, so no preview is needed.
    return !m_layerMode && m_floating && !m_offset.isNull();
}

ImageSurfaceBase *MoveTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                             const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                             const StepRect &rect)
{
    if (!m_floating)
        return dst;
    float quad[4][2];
    movedQuad(quad);
    // The live selection shows the moved pixels' coverage while dragging.
    compositeTransformed(dst, base, m_floating, const_cast<Paint16Surface *>(stroke),
                         const_cast<ImageSurfaceBase *>(selectionMask), m_savedMask, quad, false, rect);
    return dst;
}

void MoveTool::onActivate(Project *p)
{
    m_dragging = false;
    // A move always starts where the layer is now.
    m_offset = QPoint();
    m_offsetAtPress = QPoint();
    if (!p)
        return;
    // prepareMove takes no lock itself, so it is held here while the layer and the mask are read.
    QMutexLocker locker(&p->projectMutex);
    prepareMove(p);
}

// In selection mode commitMove runs even at a zero offset, because it also restores the mask and
// frees the lifted surfaces. An idle layer mode has nothing to settle.
void MoveTool::onDeactivate(Project *p)
{
    // A layer drag cut short by a change of tool or a command still lands
    // where the user left it, as one history entry.
    if (!m_layerMode || m_dragging || !m_offset.isNull())
        commitMove(p);
    m_dragging = false;
}

void MoveTool::prepareMove(Project *p)
{
    // Layer mode is the fallback: it is set first and left only on the last line, so each early
    // return below still leaves a usable state. With no selected layer m_layers stays empty, and
    // presses and keys are then ignored.
    m_layers.clear();
    m_layerMode = true;
    Layer *layer = p ? p->selectedLayer() : nullptr;
    if (!layer)
        return;
    m_layers.append(layer);
    m_bounds = layer->bounds();
    Selection *selection = p->selection;
    ImageSurfaceBase *surface = layer->editSurface();
    if (!selection || selection->isClear() || !selection->bounds().isValid() || !surface)
        return;
    // Surfaces from an earlier lift would leak when the pointers are set below.
    releaseSurfaces();
    const QRect r = selection->bounds();
    auto *floating = new ImageSurfaceBase(r);
    auto *saved = new ImageSurfaceBase(r);
    if (floating->size() != r.size() || saved->size() != r.size()) {
        // No memory to lift the pixels: the layer moves whole instead.
        delete floating;
        delete saved;
        return;
    }
    const BlendStencilStepLuma lift {};
    lift.blend(floating, surface, selection->mask(), StepRect(r, 1), 1.0f);
    // The mask is saved because the preview draws the moved coverage into the live one; commitMove
    // restores it from this copy.
    saved->copyFromRect(selection->mask(), StepRect(r, 1));
    m_floating = floating;
    m_savedMask = saved;
    m_bounds = r;
    m_layerMode = false;
}

// delta is the step since the last call, not the whole offset, since queued moves add up. In
// selection mode this just asks for a new composite.
void MoveTool::queueLayerMoves(Project *p, const QPoint &delta)
{
    if (!p)
        return;
    if (m_layerMode)
        for (Layer *layer : std::as_const(m_layers))
            p->queueLayerMove(new MoveLayerFunc(layer, delta));
    p->recomposite();
}

void MoveTool::movedQuad(float quad[4][2]) const
{
    // The corners run from top left, to the right, then down and back. The far edges are
    // exclusive: x = 10 with width 20 and an offset of 5 gives 15 and 35.
    const QRect r = m_floating ? m_floating->bounds() : m_bounds;
    const float x0 = float(r.x() + m_offset.x());
    const float y0 = float(r.y() + m_offset.y());
    const float x1 = x0 + float(r.width());
    const float y1 = y0 + float(r.height());
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &quad[0][0]);
}

void MoveTool::commitMove(Project *p)
{
    m_dragging = false;
    // Without a project there is nothing to restore or commit, so the move is simply forgotten.
    if (!p) {
        m_offset = QPoint();
        m_layerMode = true;
        releaseSurfaces();
        return;
    }
    QMutexLocker locker(&p->projectMutex);
    // The preview moved the live selection; the command lifts from the
    // selection as it was, and a move back to the start leaves it so.
    if (!m_layerMode && m_floating && p->selection) {
        Selection *selection = p->selection;
        // The whole mask is blanked first, because the moved coverage can lie outside the saved
        // rectangle and the copy reaches no further than that. The bounds are then worked out
        // again from the restored mask.
        selection->mask()->fill(0xff000000u);
        selection->mask()->copyFromRect(m_savedMask, StepRect(m_floating->bounds(), 1));
        selection->updateBounds();
    }
    // Moves the preview queued and the compositor has not run yet land now,
    // so that a drag back to its start leaves the layer exactly as it was.
    if (m_layerMode)
        p->runLayerMoves();
    // A move that ends where it began leaves no history entry.
    if (!m_offset.isNull()) {
        HistoryCommand *command = nullptr;
        if (m_layerMode) {
            // Back to where the drag started, so that the command makes the
            // whole move itself.
            for (Layer *layer : std::as_const(m_layers))
                p->queueLayerMove(new MoveLayerFunc(layer, -m_offset));
            // The return has to run before the command does. After a drag by (30, -4) the layer
            // goes back by (-30, 4), and the command then moves it by (30, -4); otherwise it would
            // end up at twice the distance.
            p->runLayerMoves();
            if (!m_layers.isEmpty())
                command = new MoveLayerCommand(m_offset);
        } else if (m_floating) {
            // The quad is built from m_offset and m_floating, so it must be taken before both are
            // reset below.
            float quad[4][2];
            movedQuad(quad);
            command = new TransformCommand(quad);
            command->setName(tr("Move Selection"));
        }
        if (command) {
            if (AppServices *services = AppServices::instance())
                services->executeCommand(command, this);
            else
                delete command;
        }
    }
    // The next drag counts from zero again, and the lifted pixels are no longer needed.
    m_offset = QPoint();
    m_layerMode = true;
    releaseSurfaces();
}

void MoveTool::collectSnapTargets(Project *p, QSet<int> *xs, QSet<int> *ys)
{
    xs->clear();
    ys->clear();
    if (!p)
        return;
    *xs << 0 << p->width << p->width / 2;
    *ys << 0 << p->height << p->height / 2;
    for (Layer *layer : std::as_const(p->layers)) {
        // A layer being moved would otherwise snap to its own edges. In selection mode the layer
        // stays put, so it remains a target.
        if (m_layerMode && m_layers.contains(layer))
            continue;
        // QRect::right() is the last pixel inside, so the edge is one further: a layer at 10 with
        // width 20 gives edges at 10 and 30.
        const QRect b = layer->bounds();
        *xs << b.left() << b.right() + 1 << (b.left() + b.right()) / 2;
        *ys << b.top() << b.bottom() + 1 << (b.top() + b.bottom()) / 2;
    }
}

bool MoveTool::snapActive(Qt::KeyboardModifiers modifiers) const
{
    // Control inverts the setting for as long as it is held: it turns snapping off when enabled
    // and on when disabled.
    return m_snapEnabled != bool(modifiers & Qt::ControlModifier);
}

void MoveTool::mousePress(ImageCanvas *, Project *, const float pos[2], float)
{
    if (m_layers.isEmpty())
        return;
    m_dragging = true;
    m_lastPointer[0] = m_pressPointer[0] = pos[0];
    m_lastPointer[1] = m_pressPointer[1] = pos[1];
    m_axisLock = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    m_snappedX = m_snappedY = false;
    // In selection mode a release does not commit, so a second drag goes on from the offset the
    // first one left.
    m_offsetAtPress = m_offset;
    // The layer may have moved since prepareMove, so its bounds are read again. They exclude
    // m_offset, which the snapping and the overlay add themselves.
    m_bounds = m_layerMode ? m_layers.first()->bounds() : (m_floating ? m_floating->bounds() : m_bounds);
}

void MoveTool::mouseMove(ImageCanvas *canvas, Project *p, const float pos[2], float pressure)
{
    // A move without pressure is the release. Layer mode commits at once; a lifted selection stays
    // floating so that more drags and arrow keys can add to it until the tool is left.
    if (pressure <= 0.0f) {
        if (!m_dragging)
            return;
        if (m_layerMode)
            commitMove(p);
        m_dragging = false;
        emit repaintRequired(QRectF());
        return;
    }
    if (!m_dragging)
        return;
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    m_axisLock = modifiers & Qt::ShiftModifier;
    const float dx = pos[0] - m_lastPointer[0];
    const float dy = pos[1] - m_lastPointer[1];
    // Far beyond any image: the pointer reading is not usable.
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1.0e8f || std::fabs(dy) > 1.0e8f)
        return;
    // The casts cut towards zero and the rest is not lost, because m_lastPointer advances by the
    // whole part alone. A travel of 0.6 does nothing yet; at 1.3 the offset moves by 1 and 0.3
    // stays for the next event.
    const int ix = int(dx);
    const int iy = int(dy);
    if (ix == 0 && iy == 0) {
        emit repaintRequired(QRectF());
        return;
    }
    // The preview reads the offset from the compositor's threads.
    QMutexLocker locker(p ? &p->projectMutex : nullptr);
    const QPoint previous = m_offset;
    m_snappedX = m_snappedY = false;
    // The offset the pointer asks for, from the press: whole pixels, as the
    // last pointer only ever advances by whole pixels. Taken whole rather
    // than added step by step, so that a step the axis lock held back is not
    // lost once the lock lets that axis go.
    const float travelX = m_lastPointer[0] + float(ix) - m_pressPointer[0];
    const float travelY = m_lastPointer[1] + float(iy) - m_pressPointer[1];
    const int rx = int(travelX) + m_offsetAtPress.x();
    const int ry = int(travelY) + m_offsetAtPress.y();
    m_offset = QPoint(rx, ry);
    if (snapActive(modifiers)) {
        const QRect &b = m_bounds;
        // The left edge, exclusive right edge and centre before the move: a left of 10 with width
        // 20 gives 10, 30 and 20. snapAxis adds the wanted offset to them.
        const int refsX[3] = {b.left(), b.right() + 1, b.left() + (b.right() - b.left() + 1) / 2};
        const int refsY[3] = {b.top(), b.bottom() + 1, b.top() + (b.bottom() - b.top() + 1) / 2};
        QSet<int> xs, ys;
        collectSnapTargets(p, &xs, &ys);
        const CanvasView *view = CanvasView::of(canvas);
        const float zoom = view && view->zoom() > 0.0f ? view->zoom() : 1.0f;
        // The reach is 5 view pixels whatever the zoom: 2.5 image pixels at zoom 2, and 10 at zoom
        // 0.5.
        const float threshold = 5.0f / zoom;
        // These start as the unsnapped offset, which is what remains on an axis that finds no
        // target.
        int ox = rx, oy = ry;
        int gx = m_snapGuide.x(), gy = m_snapGuide.y();
        m_snappedX = snapAxis(sortedTargets(xs), refsX, rx, threshold, ox, gx);
        m_snappedY = snapAxis(sortedTargets(ys), refsY, ry, threshold, oy, gy);
        m_offset = QPoint(ox, oy);
        m_snapGuide = QPoint(gx, gy);
    }
    // The lock comes after snapping, so that a snap cannot shift the held axis. The axis with less
    // travel goes back to its offset at the press; on a tie x is held.
    if (m_axisLock) {
        if (std::fabs(travelX) > std::fabs(travelY))
            m_offset.setY(m_offsetAtPress.y());
        else
            m_offset.setX(m_offsetAtPress.x());
    }
    locker.unlock();
    // The layer already stands at the previous offset, so just the difference is queued: from 12
    // to 15 queues 3. A snap can make the step larger than the pointer's own, or turn it back.
    queueLayerMoves(p, m_offset - previous);
    m_lastPointer[0] += float(ix);
    m_lastPointer[1] += float(iy);
    emit repaintRequired(QRectF());
}

bool MoveTool::keyPress(ImageCanvas *canvas, Project *p, QKeyEvent *event)
{
    // Arrow keys are ignored during a drag, which works out m_offset from the press and would
    // overwrite their step.
    if (m_dragging || !event || m_layers.isEmpty())
        return false;
    float step[2];
    if (!arrowKeyStep(event->key(), event->modifiers(), canvas ? CanvasView::of(canvas)->zoom() : 1.0f, false, step))
        return false;
    const QPoint delta {int(step[0]), int(step[1])};
    queueLayerMoves(p, delta);
    {
        // The lock is confined to this block because commitMove below takes the same mutex.
        QMutexLocker locker(p ? &p->projectMutex : nullptr);
        m_offset += delta;
    }
    // Each arrow press is a history entry of its own in layer mode, while a lifted selection
    // gathers the steps in m_offset.
    if (m_layerMode)
        commitMove(p);
    else
        emit repaintRequired(QRectF());
    return true;
}

void MoveTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (!m_dragging || !painter || !canvas)
        return;
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->setPen(QPen(QColor(255, 255, 255, 180), 1, Qt::DashLine));
    const float a[2] = {float(m_bounds.left() + m_offset.x()), float(m_bounds.top() + m_offset.y())};
    const float b[2] = {float(m_bounds.right() + m_offset.x()), float(m_bounds.bottom() + m_offset.y())};
    const CanvasView *view = CanvasView::of(canvas);
    const QPoint va = view->mapToView(a);
    const QPoint vb = view->mapToView(b);
    painter->drawRect(QRect(va, vb - QPoint(1, 1)));
    if (snapActive(QApplication::keyboardModifiers())) {
        // A guide line crosses the whole view at the target, and is drawn only for an axis that
        // snapped on the last move.
        const float g[2] = {float(m_snapGuide.x()), float(m_snapGuide.y())};
        const QPoint vg = view->mapToView(g);
        if (m_snappedX)
            painter->drawLine(vg.x(), 0, vg.x(), int(view->height()));
        if (m_snappedY)
            painter->drawLine(0, vg.y(), int(view->width()), vg.y());
    }
    // The painter is not saved here, so the mode is put back for whatever is drawn next.
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void MoveTool::releaseSurfaces()
{
    // Setting the pointers to null makes repeated calls harmless, and m_floating is also the test
    // for lifted pixels elsewhere.
    delete m_floating;
    m_floating = nullptr;
    delete m_savedMask;
    m_savedMask = nullptr;
}
