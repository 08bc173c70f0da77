/*
 * Turns a press, drag and release into a tolerance and a live fill preview. After seedAt accepts
 * the press, begin starts the preview and registers end with the project, so either the tool or
 * the project can finish the gesture. In between, drag turns pointer distance into tolerance, and
 * composite and paintOverlay draw only while m_previewing is set.
 */
#include "FloodFillGesture.h"

#include "CanvasView.h"
#include "Paint16Surface.h"
#include "Project.h"

#include <algorithm>
#include <cmath>

bool FloodFillGesture::seedAt(ImageCanvas *canvas, Project *project, QPoint *seed)
{
    // begin dereferences the stroke buffer without a check, so a project lacking one is refused
    // here.
    if (!canvas || !project || !project->strokeBuffer)
        return false;
    // The pixel under the press, not the grid point the tool is handed.
    *seed = CanvasView::of(canvas)->mousePos();
    return QRect(0, 0, project->width, project->height).contains(*seed);
}

// The caller owns the copy and must delete it.
ImageSurfaceBase *FloodFillGesture::copyComposite(Project *project)
{
    const ImageSurfaceBase *composite = project ? project->compositeSurface() : nullptr;
    if (!composite)
        return nullptr;
    auto *copy = new ImageSurfaceBase(composite->bounds());
    if (copy->size() != composite->size()) {
        delete copy;
        return nullptr;
    }
    copy->setDefaultPixel(composite->defaultPixel());
    copy->copyFrom(composite);
    return copy;
}

FloodFillGesture::~FloodFillGesture()
{
    // The registered callback captures this, so it must not outlive the gesture.
    if (m_project)
        m_project->removeBackgroundWork(&preview);
}

void FloodFillGesture::begin(ImageCanvas *canvas, Project *project, const QPoint &at, const ImageSurfaceBase *sample,
                             QRgb colour, int blendMode, float opacity, bool contiguous, bool lumaOnly)
{
    const float seedPos[2] = {float(at.x()), float(at.y())};
    preview.start(canvas, project, seedPos, project->strokeBuffer->lowPlane(), sample, colour, blendMode, opacity,
                  contiguous, lumaOnly);
    seed = at;
    m_seedViewPos = m_pointerViewPos = CanvasView::of(canvas)->mapToView(seedPos);
    // Set only once the preview has started, since the compositor reads this flag to decide
    // whether to call it.
    m_previewing.store(true);
    // Otherwise a command in the previous project would still end this preview.
    if (m_project && m_project != project)
        m_project->removeBackgroundWork(&preview);
    m_project = project;
    project->addBackgroundWork(&preview, [this] { end(); });
    project->recomposite();
}

void FloodFillGesture::drag(ImageCanvas *canvas)
{
    CanvasView *view = CanvasView::of(canvas);
    if (!m_previewing.load() || !view)
        return;
    // The pointer of this move, unsnapped as the seed is.
    const QPoint mouse = view->mousePos();
    const float p[2] = {float(mouse.x()), float(mouse.y())};
    m_pointerViewPos = view->mapToView(p);
    const QPoint d = m_pointerViewPos - m_seedViewPos;
    const float distance = std::sqrt(float(d.x()) * float(d.x()) + float(d.y()) * float(d.y()));
    // A drag of 100 view pixels gives 0.25; 400 or more gives 1.0.
    tolerance = std::min(distance, 400.0f) * 0.0025f;
    preview.setTolerance(tolerance);
    view->redrawAll();
}

bool FloodFillGesture::end()
{
    if (m_project)
        m_project->removeBackgroundWork(&preview);
    m_project = nullptr;
    preview.stop();
    // The exchange lets just one call per preview return true, so a release after the project has
    // already ended it reports nothing to fill.
    if (!m_previewing.exchange(false))
        return false;
    preview.releaseMap();
    return true;
}

ImageSurfaceBase *FloodFillGesture::composite(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                              const Paint16Surface *stroke, const ImageSurfaceBase *mask,
                                              const StepRect &rect)
{
    if (!m_previewing.load())
        return dst;
    // The stroke buffer is the current tool's: its low plane holds the
    // distance map, its high plane is scratch.
    return preview.composite(dst, base, const_cast<Paint16Surface *>(stroke), mask, rect);
}

void FloodFillGesture::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (m_previewing.load())
        preview.paintOverlay(painter, canvas, 400, m_pointerViewPos.x(), m_pointerViewPos.y());
}
