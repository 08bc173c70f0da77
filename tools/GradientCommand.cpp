/*
 * Fills the selected layer with a gradient, split into strips of rows that run in parallel. apply
 * checks its inputs, captures and grows the target, then lets each strip render the gradient into
 * its rows of the project's stroke buffer and blend them from there into the layer. The strips
 * share one colour table and the same start and end points, so the gradient runs on across their
 * borders. They write disjoint rows of both surfaces, and the target is cropped and announced only
 * after the last one is done.
 */
#include "GradientCommand.h"

#include "BlendOp.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"
#include "TsanAnnotations.h"

#include <QList>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

namespace {

// Rows of one fill job; jobs write disjoint rows of the target.
constexpr int GradientStripRows = 256;

// The inputs of one job. The pointers are borrowed from apply, whose locals outlive the jobs
// because it waits for them.
struct GradientFillStrip
{
    ImageSurfaceBase *target;
    ImageSurfaceBase *work;
    const ImageSurfaceBase *mask;
    const GradientCommand *command;
    const std::vector<Gradient::Values> *colours;
    int x1, y1, x2, y2;
};

// Blends in place, with the target as both base and destination, then clears its rows of the work
// surface so that no gradient stays in the stroke buffer. The result is not checked because apply
// has already tested the blend mode.
void runGradientStrip(GradientFillStrip &s)
{
    const GradientCommand *c = s.command;
    const StepRect rows(s.x1, s.y1, s.x2, s.y2, 1);
    renderGradientOver(s.target, s.target, s.work, s.mask, rows, *s.colours, c->start, c->end, c->blendMode,
                       c->opacity, c->dither, c->wrap, c->reverse, c->gradientType);
    s.work->clearRect(rows);
}

} // namespace

// Every check comes before the first write, so a false result leaves both surfaces untouched. The
// gradient stays in work afterwards; clearing it is up to the caller.
bool renderGradientOver(ImageSurfaceBase *dst, const ImageSurfaceBase *base, ImageSurfaceBase *work,
                        const ImageSurfaceBase *mask, const StepRect &rect, const std::vector<Gradient::Values> &colours,
                        const QPoint &start, const QPoint &end, int blendMode, float opacity, bool dither, bool wrap,
                        bool reverse, Gradient::GradientType type)
{
    const std::unique_ptr<BlendOp> op(createBlendOp(blendMode));
    if (!op || !dst || !base || !work)
        return false;
    Gradient::fillFromTable(colours, work, start, end, dither, wrap, reverse, type, rect);
    op->blendMasked(dst, base, work, mask, rect, opacity);
    return true;
}

GradientCommand::GradientCommand()
    : BitmapCommand(tr("Gradient Fill"))
{
}

GradientCommand::GradientCommand(const QVariant &gradient, const QPoint &startPoint, const QPoint &endPoint,
                                 int mode, float fillOpacity, bool ditherOn, bool wrapOn, bool reverseOn,
                                 Gradient::GradientType type)
    : GradientCommand()
{
    m_gradient.fromVariant(gradient);
    start = startPoint;
    end = endPoint;
    blendMode = mode;
    opacity = fillOpacity;
    dither = ditherOn;
    wrap = wrapOn;
    reverse = reverseOn;
    gradientType = type;
}

void GradientCommand::apply(Project *project)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    Paint16Surface *work = project ? project->strokeBuffer : nullptr;
    const QRect image = project ? QRect(0, 0, project->width, project->height) : QRect();
    // Made only to test the mode; each strip creates its own operator.
    const std::unique_ptr<BlendOp> op(createBlendOp(blendMode));
    // Everything that can fail comes before the surface changes.
    if (!surface || !work || image.isEmpty() || !work->bounds().contains(image) || !op) {
        failed = true;
        return;
    }
    ScopedWaitCursor waitCursor;
    target = surface;
    // The whole image area of the layer is filled and recorded, whatever the
    // drag; the selection limits what changes.
    dirtyRegion = image;
    if (!capture(target) || !growTarget(target, image)) {
        failed = true;
        return;
    }
    const Selection *selection = project->selection;
    // An absent or clear selection gives a null mask.
    const ImageSurfaceBase *mask = selection && !selection->isClear() ? selection->mask() : nullptr;
    const std::vector<Gradient::Values> colours = m_gradient.colourTable();
    QList<GradientFillStrip> strips;
    for (int y = image.top(); y <= image.bottom(); y += GradientStripRows) {
        // Both ends are inclusive. An image of 600 rows gives 0 to 255, 256 to 511 and 512 to 599.
        const int last = std::min(image.bottom(), y + GradientStripRows - 1);
        strips.append(GradientFillStrip{target, work, mask, this, &colours, image.left(), y, image.right(), last});
    }
    // Blocks until all strips are done, which cropping the target below depends on.
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, runGradientStrip));
    Tsan::joined(&strips);
    cropTarget(target);
    emit target->dataChanged();
}
