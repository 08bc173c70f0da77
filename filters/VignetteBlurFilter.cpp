/*
 * Blurs a pixel more the further it lies from a movable centre. Presses and drags move the centre
 * and redraw the canvas; setupPass copies the settings and a shared sigma table into the pass's
 * tables; processTile turns squared distances into table indices and leaves the blurring to
 * blurTileWithVaryingSigma.
 */
#include "VignetteBlurFilter.h"

#include "CanvasView.h"

#include <algorithm>

namespace {

struct VignetteTables : GaussianTables
{
    QPoint centre;
    std::shared_ptr<const SigmaTable> sigmas;
};

} // namespace

VignetteBlurFilter::VignetteBlurFilter()
    : GaussianBlurFilter(tr("Vignette Blur"))
{
    setRadius(20.0f);
}

void VignetteBlurFilter::setCentre(const QPoint &centre)
{
    storeParameter(m_centre, centre, &VignetteBlurFilter::centreChanged);
}

QString VignetteBlurFilter::controls()
{
    return QStringLiteral("FilterDialogs/VignetteBlurControls.qml");
}

void VignetteBlurFilter::initForTarget(Project *project, ImageSurfaceBase *)
{
    m_centre = CentreMarker::imageMiddle(project);
}

void VignetteBlurFilter::mousePress(ImageCanvas *canvas, Project *, const float pos[2], float)
{
    setCentre(CentreMarker::pixelAt(pos));
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

void VignetteBlurFilter::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    // Moves without pressure are ignored, so hovering leaves the centre where it is.
    if (pressure > 0.0f)
        mousePress(canvas, project, pos, pressure);
}

void VignetteBlurFilter::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    m_marker.paint(painter, canvas, m_centre);
}

FilterPassTablesPtr VignetteBlurFilter::setupPass(int)
{
    // Moving the centre reuses the table. A new radius makes a new one, and passes still holding
    // the old table keep it alive through their shared pointer.
    if (radius() != m_cachedRadius || !m_sigmaTable) {
        m_sigmaTable = makeSigmaTable(radius());
        m_cachedRadius = radius();
    }
    auto tables = std::make_shared<VignetteTables>();
    tables->radius = radius();
    tables->centre = m_centre;
    tables->sigmas = m_sigmaTable;
    return tables;
}

void VignetteBlurFilter::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    if (job->tile.isEmpty())
        return;
    const int m = job->tile.step;
    const VignetteTables *tables = job->tablesAs<VignetteTables>();
    const std::shared_ptr<const SigmaTable> sigmas = tables ? tables->sigmas : makeSigmaTable(radius());
    const QPoint centre = tables ? tables->centre : m_centre;

    // Table index from the squared distance to the centre, scaled so that
    // the image's corners reach the last entry of this step. The centre may
    // lie anywhere, so the distance is taken in floats and the index capped.
    const qint64 hw = (job->imageBounds[2] - job->imageBounds[0] + 1) / 2;
    const qint64 hh = (job->imageBounds[3] - job->imageBounds[1] + 1) / 2;
    // Samples lie m pixels apart, so a sigma counted in samples is m times smaller. For a 200 by
    // 100 image the squared corner distance is 12500; at half that distance the index is 1024 at
    // step 1 and 512 at step 2. The lower limit of 1 covers a one-pixel image, where hw and hh are
    // both 0.
    const float q = 4096.0f * (1.0f / (float(std::max<qint64>(1, hw * hw + hh * hh)) * float(m)));
    const int lastIndex = (sigmaTableSize - 1) / m;
    auto indexAt = [&](int x, int y) {
        const float dx = float(centre.x()) - float(x);
        const float dy = float(centre.y()) - float(y);
        const float v = (dx * dx + dy * dy) * q;
        // The comparison is made in floats before the cast, since converting a float too large for
        // int is undefined.
        return v < float(lastIndex) ? int(v) : lastIndex;
    };
    blurTileWithVaryingSigma(dst, src, job, *sigmas, indexAt);
}
