/*
 * Blurs the image by an amount chosen for each row from its distance to a horizontal focus line.
 * setupPass gathers the focus settings and a table of sigmas, and processTile has
 * blurTileWithVaryingSigma pick entries through sigmaIndex. The mouse handlers move the line and
 * paintOverlay draws it, also remembering the view that the setters redraw.
 */
#include "TiltShiftFilter.h"

#include "CanvasView.h"
#include "ParameterRange.h"
#include "Project.h"

#include <QPainter>
#include <algorithm>

namespace {

struct TiltShiftTables : GaussianTables
{
    float focusHeight = 0.5f;
    float falloff = 0.75f;
    // Shared with the filter's cache, so a running pass keeps its table when a later setupPass
    // replaces the cached one.
    std::shared_ptr<const SigmaTable> sigmas;
};

} // namespace

TiltShiftFilter::TiltShiftFilter()
    : GaussianBlurFilter(tr("Tilt Shift"))
{
    setRadius(20.0f);
}

TiltShiftFilter::~TiltShiftFilter() = default;

void TiltShiftFilter::setFocusHeight(float f)
{
    f = clampParameter(f, 0.0f, 1.0f);
    if (!replaceParameter(m_focusHeight, f))
        return;
    emit focusHeightChanged();
    emit parameterChanged();
    redrawCanvas();
}

void TiltShiftFilter::setFalloff(float f)
{
    f = clampParameter(f, 0.0f, 2.0f);
    if (!replaceParameter(m_falloff, f))
        return;
    emit falloffChanged();
    emit parameterChanged();
    redrawCanvas();
}

void TiltShiftFilter::redrawCanvas()
{
    // initForTarget clears the view, so until the next paintOverlay a parameter change redraws
    // nothing from here.
    if (CanvasView *view = m_canvas.get())
        view->redrawAll();
}

// Maps a row to a table entry that grows with the squared distance from the focus line and shrinks
// with the step. With height 1000, focus 0.5, falloff 0.75 and step 1, f is 375 and row 600 gives
// 10000 * 4096 / 140625, entry 291 if the table reaches that far; step 2 gives 145.
int TiltShiftFilter::sigmaIndex(int y, int imageHeight, float focusHeight, float falloff, int step)
{
    step = std::max(step, 1);
    const float h = float(imageHeight);
    // The two lower bounds keep k finite when the falloff or the height is zero.
    const float f = std::max(falloff, 0.05f) * 0.5f * h;
    const float f2 = std::max(f * f, 1.0f);
    const float k = 4096.0f / (f2 * float(step));
    const float d = float(y) - h * focusHeight;
    const int lastIndex = (sigmaTableSize - 1) / step;
    // The squared distance of a row far outside the image overflows int;
    // taken in 64 bits and the index held at the last entry.
    const double dd = double(d) * double(d);
    // Written as a negation so that NaN also takes the last entry. The limit lies below the
    // largest qint64, about 9.2e18, which keeps the conversion below defined.
    if (!(dd < 4.0e18))
        return lastIndex;
    const float v = float(qint64(dd)) * k;
    return v < float(lastIndex) ? int(v) : lastIndex;
}

QString TiltShiftFilter::controls()
{
    return QStringLiteral("FilterDialogs/TiltShiftControls.qml");
}

void TiltShiftFilter::initForTarget(Project *project, ImageSurfaceBase *target)
{
    if (project)
        m_image = QRect(0, 0, project->width, project->height);
    else
        m_image = target ? QRect(QPoint(0, 0), target->size()) : QRect();
    m_canvas = nullptr;
}

void TiltShiftFilter::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float)
{
    const int h = project ? project->height : m_image.height();
    if (h > 0)
        setFocusHeight(clampParameter(pos[1] / float(h), 0.0f, 1.0f));
    // setFocusHeight redraws only after a change, and only the remembered view, so the pressed
    // canvas is redrawn here in any case.
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

void TiltShiftFilter::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    // A move with pressure is a drag and sets the line as a press does; without it the line stays
    // put.
    if (pressure > 0.0f)
        mousePress(canvas, project, pos, pressure);
}

void TiltShiftFilter::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    CanvasView *view = CanvasView::of(canvas);
    // Stored before the early return, so a canvas without a view clears the remembered one.
    m_canvas = view;
    if (!painter || !view || m_image.isEmpty())
        return;
    const float w = float(m_image.width());
    const float h = float(m_image.height());
    const float focus = float(int(h * m_focusHeight));
    auto line = [&](float y) {
        const float a[2] = {0.0f, y};
        const float b[2] = {w, y};
        return QLine(view->mapToView(a), view->mapToView(b));
    };
    painter->save();
    // Difference with mid grey turns black into 128 and white into 127, so the lines show on both.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    const QLine focusLine = line(focus);
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(focusLine);
    // The same distance as f in sigmaIndex, apart from its lower bounds: the dashed lines mark
    // where the index, before its cap, is 4096 / step.
    const float reach = h * m_falloff * 0.5f;
    QPen dashed(QColor(128, 128, 128));
    dashed.setDashPattern({20.0, 50.0});
    painter->setPen(dashed);
    painter->drawLine(line(focus - reach));
    painter->drawLine(line(focus + reach));
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setPen(QColor(0, 0, 0, 180));
    painter->setBrush(QColor(250, 250, 250, 100));
    painter->setRenderHint(QPainter::Antialiasing, true);
    const int right = focusLine.x2();
    for (int x = focusLine.x1() + 50; x < right - 20; x += 200)
        painter->drawEllipse(QPoint(x, focusLine.y1()), 5, 5);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->restore();
}

FilterPassTablesPtr TiltShiftFilter::setupPass(int)
{
    // The table is made from the radius alone, so moving the focus line or changing the falloff
    // reuses it.
    if (radius() != m_cachedRadius || !m_sigmaTable) {
        m_sigmaTable = makeSigmaTable(radius());
        m_cachedRadius = radius();
    }
    auto tables = std::make_shared<TiltShiftTables>();
    tables->radius = radius();
    tables->focusHeight = m_focusHeight;
    tables->falloff = m_falloff;
    tables->sigmas = m_sigmaTable;
    return tables;
}

void TiltShiftFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    if (job->tile.isEmpty())
        return;
    const int m = job->tile.step;
    const TiltShiftTables *tables = job->tablesAs<TiltShiftTables>();
    const std::shared_ptr<const SigmaTable> sigmas = tables ? tables->sigmas : makeSigmaTable(radius());
    const float focus = tables ? tables->focusHeight : m_focusHeight;
    const float falloff = tables ? tables->falloff : m_falloff;
    // The bounds include their last row, so 0 to 799 makes 800.
    const int imageHeight = job->imageBounds[3] - job->imageBounds[1] + 1;
    auto indexAt = [&](int, int y) { return sigmaIndex(y, imageHeight, focus, falloff, m); };
    // A tile that cannot have its line buffers would leave its part of the
    // result unwritten: the run fails rather than hand out such a result.
    if (!blurTileWithVaryingSigma(dst, src, job, *sigmas, indexAt) && job->filter)
        job->filter->aborted.store(true, std::memory_order_relaxed);
}
