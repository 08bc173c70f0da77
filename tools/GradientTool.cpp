/*
 * Runs the gradient drag from press to release and draws its live preview. The press sets both end
 * points, moves with pressure shift the end, and the first move without pressure closes the
 * preview and builds a GradientCommand. Settings and drag state sit together in m_look behind a
 * mutex, because compositing reads them while the GUI changes them; readers work on a copy from
 * look(). Preview and command both go through renderGradientOver with the same whole-pixel end
 * points.
 */
#include "GradientTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "GradientCommand.h"
#include "GradientGuide.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "StepGrid.h"

#include <QMutexLocker>

namespace {

// Exact comparison is enough: the press stores the same values in both points, so they are equal
// until a move changes the end.
bool samePoint(const float a[2], const float b[2])
{
    return a[0] == b[0] && a[1] == b[1];
}

QPoint wholePixel(const float p[2])
{
    return QPoint(clampedCoordinate(p[0]), clampedCoordinate(p[1]));
}

} // namespace

GradientTool::GradientTool()
{
    setShortcut(QKeySequence(QStringLiteral("G")));
    m_gradient.loadFromPreset(0);
}

// Copies the whole state under one lock, so the values belong together. The mutex is not
// recursive, so this must not be called with m_lookLock already held.
GradientTool::Look GradientTool::look() const
{
    QMutexLocker locker(&m_lookLock);
    return m_look;
}

// Sets one field of m_look through a member pointer and reports whether it differed. Setters emit
// after this returns, with the lock released, so a slot can read the property back through look()
// without a deadlock.
template<class T>
bool GradientTool::change(T Look::*field, T value)
{
    QMutexLocker locker(&m_lookLock);
    if (m_look.*field == value)
        return false;
    m_look.*field = value;
    return true;
}

void GradientTool::setOpacity(float opacity)
{
    if (change(&Look::opacity, opacity))
        emit opacityChanged();
}

void GradientTool::setBlendMode(int mode)
{
    if (change(&Look::blendMode, mode))
        emit blendModeChanged();
}

void GradientTool::setDither(bool on)
{
    if (change(&Look::dither, on))
        emit ditherChanged();
}

void GradientTool::setWrap(bool on)
{
    if (change(&Look::wrap, on))
        emit wrapChanged();
}

void GradientTool::setReverse(bool on)
{
    if (change(&Look::reverse, on))
        emit reverseChanged();
}

void GradientTool::setType(Gradient::GradientType type)
{
    if (change(&Look::type, type))
        emit typeChanged();
}

// A press alone shows no fill, because its two points are still equal.
bool GradientTool::hasPreview()
{
    const Look l = look();
    return l.previewing && !samePoint(l.start, l.end);
}

ImageSurfaceBase *GradientTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                 const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                 const StepRect &rect)
{
    const Look l = look();
    if (!l.previewing || samePoint(l.start, l.end) || !stroke)
        return dst;
    // The project's stroke buffer is free while this tool is current; each
    // block writes its own rectangle of it and leaves it clear again, so a
    // brush never finds a gradient in it.
    auto *work = const_cast<Paint16Surface *>(stroke);
    // The gradient is computed from the full drag points, not from rect, so neighbouring blocks
    // fit together.
    renderGradientOver(dst, base, work, selectionMask, rect, m_gradient.colourTable(), wholePixel(l.start),
                       wholePixel(l.end), l.blendMode, l.opacity, l.dither, l.wrap, l.reverse, l.type);
    work->clearRect(rect);
    return dst;
}

void GradientTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    const Look l = look();
    // Unlike the fill, the guide is drawn while the two points still coincide.
    if (!l.previewing)
        return;
    paintGradientGuide(painter, canvas, &m_gradient, QPointF(l.start[0], l.start[1]), QPointF(l.end[0], l.end[1]),
                       l.reverse, l.type, 3);
}

QString GradientTool::toolName()
{
    return tr("Gradient Fill");
}

// Without a layer that has an edit surface the drag never starts, and later moves do nothing
// because previewing stays false.
void GradientTool::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    if (!layer || !layer->editSurface()) {
        showErrorTip(tr("Please select a Bitmap Layer to paint on"));
        return;
    }
    {
        QMutexLocker locker(&m_lookLock);
        m_look.previewing = true;
        m_look.start[0] = m_look.end[0] = pos[0];
        m_look.start[1] = m_look.end[1] = pos[1];
    }
    // Called after the lock is released, since compositing takes it again through look().
    project->recomposite();
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

// Pressure tells a drag from a release. The release position is not used: the gradient ends at the
// last point that came with pressure.
void GradientTool::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    if (!isPreviewing())
        return;
    if (pressure != 0.0f) {
        {
            QMutexLocker locker(&m_lookLock);
            m_look.end[0] = pos[0];
            m_look.end[1] = pos[1];
        }
        if (project)
            project->recomposite();
        if (CanvasView *view = CanvasView::of(canvas))
            view->redrawAll();
        return;
    }
    Look l;
    {
        // The preview is switched off and the state copied under one lock, so the command gets
        // exactly the settings that were in force at the release.
        QMutexLocker locker(&m_lookLock);
        m_look.previewing = false;
        l = m_look;
    }
    // A click without a drag makes no command.
    if (!samePoint(l.start, l.end)) {
        auto *command = new GradientCommand(m_gradient.toVariant(), wholePixel(l.start), wholePixel(l.end),
                                            l.blendMode, l.opacity, l.dither, l.wrap, l.reverse, l.type);
        // Without the services nothing takes the command over, so it is deleted here.
        if (AppServices *services = AppServices::instance())
            services->executeCommand(command, this);
        else
            delete command;
    }
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

QString GradientTool::basicControls()
{
    return QStringLiteral("ToolControls/GradientFill.qml");
}

QString GradientTool::icon()
{
    return QStringLiteral("Images/Icons/Gradient");
}

// Drops an unfinished drag but keeps the settings, so a stray move cannot commit a gradient begun
// earlier. onDeactivate does the same when the tool is left.
void GradientTool::onActivate(Project *)
{
    QMutexLocker locker(&m_lookLock);
    m_look.previewing = false;
}

void GradientTool::onDeactivate(Project *)
{
    QMutexLocker locker(&m_lookLock);
    m_look.previewing = false;
}
