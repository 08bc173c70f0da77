/*
 * Turns mouse and key input into brush strokes, previews them and commits them as commands. A
 * press starts the stroke on the project's paint surface, moves extend it, and a point of zero
 * pressure ends it and leads to commitStroke, which wraps the touched area in a command.
 * Compositing goes through one fixed entry that adds the look of the stroke and calls the overload
 * each painting tool overrides. Settings are changed on the GUI thread while compositing may run
 * elsewhere, so the look is passed through a copy guarded by a mutex. The paint brush adds colour
 * picking, and the eraser swaps the blend operation.
 */
#include "BrushTool.h"

#include "AppServices.h"
#include "BlendModes.h"
#include "BlendOp.h"
#include "CanvasView.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "StencilOps.h"
#include "StrokeCommand.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// The size ring's square about a centre, half side h.
QRectF squareAbout(const float centre[2], float h)
{
    return QRectF(centre[0] - h, centre[1] - h, 2.0f * h, 2.0f * h);
}

// The settings' part of a stroke's look.
StrokeLook lookOf(const BrushSettings &settings)
{
    StrokeLook look;
    look.blendMode = settings.blendMode();
    look.opacity = settings.opacity();
    return look;
}

} // namespace

BrushTool::BrushTool()
{
    cursorIndex = 0;
    lastSize = settings.size();
    connect(&settings, &BrushSettings::sizeChanged, this, &BrushTool::onBrushSizeChanged);
    connect(&settings, &BrushSettings::tipAboutToBeFreed, this, &BrushTool::settleQueuedDabs);
    connect(&settings, &BrushSettings::blendModeChanged, this, &BrushTool::takeShownLook);
    connect(&settings, &BrushSettings::opacityChanged, this, &BrushTool::takeShownLook);
    // The signals only report later changes, so without this first copy the preview would use the
    // defaults of StrokeLook.
    takeShownLook();
}

BrushTool::~BrushTool()
{
    // The settings free their tip as they go, after this object is no
    // longer a brush tool.
    disconnect(&settings, &BrushSettings::tipAboutToBeFreed, this, &BrushTool::settleQueuedDabs);
    // Runs while settings and its tip still exist, since members are destroyed only after this
    // body ends.
    settleQueuedDabs();
}

void BrushTool::settleQueuedDabs()
{
    // dabProject is a QPointer and reads null once its project is gone, in which case there is
    // nothing to settle.
    if (!dabProject)
        return;
    // Strokes still queued commit their own dabs; what is left belongs to
    // the stroke under way.
    QMutexLocker locker(&dabProject->projectMutex);
    dabProject->commandThread.flush();
    dabProject->paintPendingDabs();
}

bool BrushTool::hasPreview()
{
    return true;
}

StrokeLook BrushTool::currentLook() const
{
    StrokeLook look = lookOf(settings);
    addSource(look);
    return look;
}

StrokeLook BrushTool::shownLook() const
{
    StrokeLook look;
    {
        QMutexLocker locker(&m_shownLookMutex);
        look = m_shownLook;
    }
    // Called after the lock is released, so an override that takes a lock of its own does not nest
    // it inside m_shownLookMutex.
    addSource(look);
    return look;
}

void BrushTool::addSource(StrokeLook &) const
{
}

void BrushTool::takeShownLook()
{
    const StrokeLook look = lookOf(settings);
    QMutexLocker locker(&m_shownLookMutex);
    m_shownLook = look;
}

ImageSurfaceBase *BrushTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                              const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                              const StepRect &rect)
{
    return compositePreview(dst, base, stroke, selectionMask, rect, shownLook());
}

// A tool that does not override this leaves dst as it was, so its stroke does not show.
ImageSurfaceBase *BrushTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *, const Paint16Surface *,
                                              const ImageSurfaceBase *, const StepRect &, const StrokeLook &)
{
    return dst;
}

void BrushTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    // The preview ring sits in the middle of the view, not at the pointer, and is drawn only while
    // its opacity is above 0.
    if (m_sizePreviewOpacity > 0.0f && canvas) {
        const CanvasView *view = CanvasView::of(canvas);
        drawSizeRing(painter, canvas, QPoint(int(view->width() * 0.5), int(view->height() * 0.5)),
                     m_sizePreviewOpacity);
    }
}

void BrushTool::paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos)
{
    drawSizeRing(painter, canvas, viewPos, 1.0f);
}

QSize BrushTool::cursorRadius()
{
    // Rounded up so that the rectangles built from it cover the whole ring: size 25 gives 13.
    const int k = int(std::ceil(0.5f * settings.size()));
    return QSize(k, k);
}

void BrushTool::onWheel(ImageCanvas *, Project *, int delta)
{
    // Scales in proportion to the current size: a delta of 120 takes 50 to 56, and -120 takes it
    // to 44.
    settings.setSize((float(delta) * 0.001f + 1.0f) * settings.size());
}

bool BrushTool::keyPress(ImageCanvas *, Project *, QKeyEvent *event)
{
    const float factor = sizeKeyFactor(event);
    // A factor of 0 marks a key that does not change the size; returning false reports it as not
    // handled.
    if (factor == 0.0f)
        return false;
    settings.setSize(settings.size() * factor);
    return true;
}

void BrushTool::mousePress(ImageCanvas *, Project *project, const float pos[2], float pressure)
{
    if (!project)
        return;
    Layer *layer = project->selectedLayer();
    if (!layer || !layer->editSurface()) {
        showErrorTip(tr("Please select a Bitmap Layer to paint on"));
        return;
    }
    // A stroke still open is committed first, because begin clears dirtyRect and the area it had
    // painted would be lost to its command.
    if (painting)
        commitStroke(project);
    // Dabs on the former project must be settled before the pointer moves on, since
    // settleQueuedDabs knows only the project in dabProject.
    if (dabProject != project) {
        settleQueuedDabs();
        dabProject = project;
    }
    painting = true;
    lastRepaintRect = QRectF(0, 0, 0, 0);

    // Smudging samples the nearest bitmap below the layer (the list runs top
    // first), or the layer itself; never a mask.
    const ImageSurfaceBase *sample = nullptr;
    // With a mask selected sample stays null, and pickUpColour then supplies opaque black.
    if (!layer->isMaskSelected()) {
        const qsizetype index = project->layers.indexOf(layer);
        for (qsizetype i = index + 1; index >= 0 && i < project->layers.size() && !sample; ++i)
            sample = project->layers.at(i)->bitmapSurface();
        if (!sample)
            sample = layer->bitmapSurface();
    }
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    // With Shift the stroke starts where the last one was left, giving a straight line to the
    // click. start then points into lastStrokePos itself, so begin has to read it before the array
    // is overwritten below.
    const float *start = shift ? lastStrokePos : pos;
    stroke.begin(&settings, &project->paintSurface, sample, start, pressure);
    // A Shift-click reaches the clicked point at once: a click need not move
    // before its release, and the straight line must not wait for a move.
    if (shift) {
        lastStrokePos[0] = pos[0];
        lastStrokePos[1] = pos[1];
        painting = stroke.addPoint(&settings, &project->paintSurface, pos, pressure);
        if (!painting)
            commitStroke(project);
    }
}

// Runs for hovering as well as painting: the outline is tracked either way, but the stroke grows
// only while painting is set. A pressure of 0 makes addPoint return false, which commits the
// stroke.
void BrushTool::mouseMove(ImageCanvas *, Project *project, const float pos[2], float pressure)
{
    const QSize radius = cursorRadius();
    const float rx = float(radius.width());
    const float ry = float(radius.height());
    const QRectF oldRect(outlinePos[0] - rx, outlinePos[1] - ry, 2.0f * rx, 2.0f * ry);
    const QRectF newRect(pos[0] - rx, pos[1] - ry, 2.0f * rx, 2.0f * ry);
    if (painting && project) {
        lastStrokePos[0] = pos[0];
        lastStrokePos[1] = pos[1];
        painting = stroke.addPoint(&settings, &project->paintSurface, pos, pressure);
        if (!painting)
            commitStroke(project);
    }
    outlinePos[0] = pos[0];
    outlinePos[1] = pos[1];
    lastRepaintRect = newRect | oldRect;
    // Covers the old and new outline, widened by two radii: at size 20 the area reaches 30 from
    // each position. A soft dab can extend past the ring, up to twice its radius at hardness 0.
    // lastRepaintRect keeps the area without the margin.
    emit repaintRequired(lastRepaintRect.adjusted(-2.0 * rx, -2.0 * ry, 2.0 * rx, 2.0 * ry));
}

BitmapCommand *BrushTool::createStrokeCommand()
{
    return new StrokeCommand(this);
}

// Clears painting and dirtyRect before the command is made, so a second call finds an empty area
// and does nothing. Without a project only painting is cleared.
void BrushTool::commitStroke(Project *project)
{
    painting = false;
    if (!project)
        return;
    // Dab bounds may hang over the canvas edge: a dirty area at (-10, -10) of 50 by 50 is cut to
    // 40 by 40 at the origin. A stroke wholly outside creates no command.
    const QRect r = stroke.dirtyRect & QRect(0, 0, project->width, project->height);
    stroke.dirtyRect = QRect();
    if (r.isEmpty())
        return;
    BitmapCommand *command = createStrokeCommand();
    command->setName(toolName());
    command->dirtyRegion |= r;
    // executeCommand is handed the command; with no services to take it, it is deleted here.
    if (AppServices *services = AppServices::instance())
        services->executeCommand(command, this);
    else
        delete command;
}

void BrushTool::drawSizeRing(QPainter *painter, ImageCanvas *canvas, const QPoint &centre, float opacity)
{
    if (!painter || !canvas)
        return;
    // The brush size is a diameter in canvas units, the ring radius is in view units: size 40 at
    // zoom 2 gives 40.
    const qreal r = 0.5 * qreal(CanvasView::of(canvas)->zoom()) * qreal(settings.size());
    drawCursorRing(painter, QPointF(centre), r, int(opacity * 255.0f));
}

void BrushTool::setSizePreviewOpacity(float opacity)
{
    if (opacity == m_sizePreviewOpacity)
        return;
    m_sizePreviewOpacity = opacity;
    emit previewOpacityChanged();
    emit repaintRequired(QRectF(0, 0, 0, 0));
}

// The old square needs lastSize, so that is updated only after the signal. Going from size 20 to
// 30, the squares reach 20 and 60 from the pointer, while the rings have radii of 10 and 15. While
// the preview ring shows, an empty rectangle is sent instead, as that ring is not at the pointer.
void BrushTool::onBrushSizeChanged()
{
    const float size = settings.size();
    if (m_sizePreviewOpacity <= 0.0f)
        emit repaintRequired(squareAbout(outlinePos, lastSize) | squareAbout(outlinePos, 2.0f * size));
    else
        emit repaintRequired(QRectF(0, 0, 0, 0));
    lastSize = size;
}

PaintBrush::PaintBrush()
{
    setShortcut(QKeySequence(QStringLiteral("B")));
    // Size and flow both follow the pen here, so light pressure gives small, faint dabs: at
    // pressure 0.5 a size of 20 gives 10 before scatter and softening. The eraser keeps the
    // controls the settings start with.
    settings.setSizeControl(BrushSettings::Pressure);
    settings.setFlowControl(BrushSettings::Pressure);
}

ImageSurfaceBase *PaintBrush::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                               const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                               const StepRect &rect, const StrokeLook &look)
{
    // The operation is created for each call and owned by it, so workers compositing different
    // rows share none. If no operation comes back, dst is returned unchanged.
    const std::unique_ptr<BlendOp> op(createBlendOp(look.blendMode));
    if (op)
        op->blendMasked(dst, base, stroke, selectionMask, rect, look.opacity);
    return dst;
}

void PaintBrush::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (pickMode && canvas && painter) {
        const QPoint p = CanvasView::of(canvas)->mapToView(lastPos);
        // Both corners are inclusive, which makes the swatch 48 by 32, below the pointer and
        // centred on it.
        const QRect swatch(QPoint(p.x() - 24, p.y() + 16), QPoint(p.x() + 23, p.y() + 47));
        painter->fillRect(swatch, pickedColour);
        // The weights add up to 256, so white gives 65280 and the test splits at half of that:
        // grey 128 gives 32768 and a black outline, grey 127 gives 32512 and a white one.
        const int luma = 77 * pickedColour.red() + 150 * pickedColour.green() + 29 * pickedColour.blue();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(luma > 32639 ? Qt::black : Qt::white);
        painter->drawRect(swatch);
    }
    BrushTool::paintOverlay(painter, canvas);
}

void PaintBrush::paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos)
{
    if (!pickMode)
        BrushTool::paintCursor(painter, canvas, viewPos);
}

QString PaintBrush::toolName()
{
    return tr("Paintbrush");
}

bool PaintBrush::keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    // Alt is ignored during a stroke: in pick mode mouseMove stops feeding points, which would
    // leave a gap in the stroke.
    if (event->key() == Qt::Key_Alt && !strokeActive) {
        pickMode = true;
        setCursorIndex(23);
        emit repaintRequired(QRectF(0, 0, 0, 0));
        return true;
    }
    if (event->key() == Qt::Key_Z && event->modifiers() == Qt::NoModifier) {
        const QColor white(255, 255, 255);
        // White turns to black, and every other colour turns to white first.
        settings.setBaseCol(settings.baseCol() == white ? QColor(0, 0, 0) : white);
        return true;
    }
    return BrushTool::keyPress(canvas, project, event);
}

bool PaintBrush::keyRelease(ImageCanvas *, Project *, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Alt)
        return false;
    pickMode = false;
    setCursorIndex(0);
    emit repaintRequired(QRectF(0, 0, 0, 0));
    return true;
}

void PaintBrush::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    if (pickMode)
        return;
    BrushTool::mousePress(canvas, project, pos, pressure);
    // Set even if the base refused the press, for instance without a bitmap layer; the next move
    // with zero pressure clears it.
    strokeActive = true;
}

void PaintBrush::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    // The former position is kept because the swatch has to be erased there as well as drawn at
    // the new one.
    const float previous[2] = {lastPos[0], lastPos[1]};
    lastPos[0] = pos[0];
    lastPos[1] = pos[1];
    const auto colourAt = [&] {
        QColor c = project ? project->compositeColourAt(pos) : QColor();
        c.setAlpha(255);
        return c;
    };
    // Zero pressure is a hover or the end of a stroke: the swatch colour is refreshed without
    // changing the brush, and the base call must come through so that an open stroke gets
    // committed. With pressure, pick mode sets the brush colour and paints nothing.
    if (pressure == 0.0f) {
        pickedColour = colourAt();
        BrushTool::mouseMove(canvas, project, pos, pressure);
        strokeActive = false;
    } else if (pickMode) {
        pickedColour = colourAt();
        settings.setBaseCol(pickedColour);
    } else {
        BrushTool::mouseMove(canvas, project, pos, pressure);
    }
    if (pickMode && canvas) {
        CanvasView *view = CanvasView::of(canvas);
        const QPoint a = view->mapToView(previous);
        const QPoint b = view->mapToView(lastPos);
        // Encloses the swatch of paintOverlay, which spans -24 to 23 across and 16 to 47 down,
        // with room for its outline. Moving or enlarging the swatch means changing this too.
        const QRect around(QPoint(-32, 0), QPoint(32, 64));
        view->redrawView(around.translated(a) | around.translated(b));
    }
}

QString PaintBrush::basicControls()
{
    return QStringLiteral("ToolControls/Brush.qml");
}

QString PaintBrush::icon()
{
    return QStringLiteral("Images/Icons/Brush");
}

void PaintBrush::onActivate(Project *)
{
    // If Alt or the button was let go while another tool was active, the flags would still be set
    // and presses would pick instead of paint.
    pickMode = false;
    strokeActive = false;
    setCursorIndex(0);
}

ImageSurfaceBase *EraserBrush::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                const StepRect &rect, const StrokeLook &look)
{
    // A layer mask takes the stroke's grey; a layer loses alpha under it.
    if (dst->isMonochrome()) {
        const BlendNormal op;
        op.blendMasked(dst, base, stroke, selectionMask, rect, look.opacity);
    } else {
        // Of the look only the opacity counts here; the blend mode in the settings has no effect
        // on erasing. The operation is a local, so concurrent workers do not share it.
        const BlendStencilInvAlpha op;
        op.blendMasked(dst, base, stroke, selectionMask, rect, look.opacity);
    }
    return dst;
}

QString EraserBrush::toolName()
{
    return tr("Eraser");
}

QString EraserBrush::basicControls()
{
    return QStringLiteral("ToolControls/Erasor.qml");
}

QString EraserBrush::icon()
{
    return QStringLiteral("Images/Icons/Erasor");
}
