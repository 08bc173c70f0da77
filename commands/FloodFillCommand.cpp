/*
 * Recomputes the region around the seed, paints the colour into the project's stroke buffer with
 * the coverage as alpha, and blends that buffer into the target in parallel strips. The sample is
 * needed for the coverage only, so apply() releases it before the surface is captured. The stroke
 * buffer belongs to the project, so the painted area is emptied again whether the blend runs or a
 * later step fails.
 */
#include "FloodFillCommand.h"

#include "BlendOp.h"
#include "FloodFillCoverage.h"
#include "ImageSurface.h"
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

// Rows of one blend job; jobs write disjoint rows of the target.
constexpr int StripRows = 256;

struct FloodFillCompStrip
{
    ImageSurfaceBase *target;
    ImageSurfaceBase *work;
    const ImageSurfaceBase *mask;
    const BlendOp *op;
    float opacity;
    int x1, y1, x2, y2;
};

void runStrip(FloodFillCompStrip &s)
{
    const StepRect rows(s.x1, s.y1, s.x2, s.y2, 1);
    s.op->blendMasked(s.target, s.target, s.work, s.mask, rows, s.opacity);
    // The rows are cleared only after they have been blended; left filled, they would show up in
    // the next use of the stroke buffer.
    s.work->clearRect(rows);
}

} // namespace

FloodFillCommand::FloodFillCommand()
    : BitmapCommand(tr("Flood Fill"))
{
}

FloodFillCommand::FloodFillCommand(ImageSurfaceBase *fillTarget, ImageSurfaceBase *sampleSurface, const QPoint &seed)
    : FloodFillCommand()
{
    target = fillTarget;
    sample = sampleSurface;
    pos = seed;
}

FloodFillCommand::~FloodFillCommand()
{
    // A command that never ran still holds the tool's composite copy.
    releaseSample();
}

void FloodFillCommand::releaseSample()
{
    // The sample may be the target itself, which the command does not own.
    if (sample != target)
        delete sample;
    // Both apply() and the destructor come here, so the pointer is reset to keep the copy from
    // being deleted twice.
    sample = nullptr;
}

bool FloodFillCommand::fill(ImageSurfaceBase *work, const QRect &rect)
{
    FloodFillContext context;
    context.tolerance = tolerance;
    context.antialias = antialias;
    context.contiguous = contiguous;
    context.lumaOnly = lumaOnly;
    if (!computeCoverage(&context, sample ? sample : target, pos, rect))
        return false;
    dirtyRegion = context.bound;
    // Without a colour the fill is opaque black.
    const unsigned int argb = colour.isValid() ? colour.rgba() : 0xff000000u;
    const unsigned int alpha = argb >> 24;
    const unsigned int rgb = argb & 0x00ffffffu;
    for (int y = dirtyRegion.top(); y <= dirtyRegion.bottom(); ++y) {
        unsigned int *out = work->pixelPtr(dirtyRegion.left(), y);
        // Full coverage of 256 keeps the alpha exact: 255 * 256 >> 8 is 255. A softened edge of
        // 150 gives 255 * 150 >> 8 = 149.
        for (int x = dirtyRegion.left(); x <= dirtyRegion.right(); ++x)
            *out++ = (((alpha * unsigned(context.at(rect, x, y))) >> 8) << 24) | rgb;
    }
    return true;
}

void FloodFillCommand::apply(Project *project)
{
    ImageSurfaceBase *work = project ? project->strokeBuffer : nullptr;
    if (!target || !work || !work->bounds().contains(pos)) {
        releaseSample();
        failed = true;
        return;
    }
    ScopedWaitCursor waitCursor;
    const QRect rect = work->bounds();
    if (!fill(work, rect)) {
        releaseSample();
        failed = true;
        return;
    }
    releaseSample();
    // Everything that can fail comes before the surface changes.
    std::unique_ptr<BlendOp> op(dirtyRegion.isEmpty() ? nullptr : createBlendOp(blendMode));
    // The tests stop at the first failure: without a blend operation nothing is captured, and
    // without a capture the target is not grown.
    if ((!dirtyRegion.isEmpty() && !op) || !capture(target) || !growTarget(target, dirtyRegion)) {
        failed = true;
        work->clearRect(StepRect(dirtyRegion & rect, 1));
        return;
    }
    if (dirtyRegion.isEmpty())
        return;

    const Selection *selection = project->selection;
    const ImageSurfaceBase *mask = selection && !selection->isClear() ? selection->mask() : nullptr;
    QList<FloodFillCompStrip> strips;
    for (int y = dirtyRegion.top(); y <= dirtyRegion.bottom(); y += StripRows) {
        // The last strip is cut at the region's end: rows 0 to 599 give 0-255, 256-511 and
        // 512-599.
        const int last = std::min(dirtyRegion.bottom(), y + StripRows - 1);
        strips.append(FloodFillCompStrip{target, work, mask, op.get(), opacity, dirtyRegion.left(), y,
                                         dirtyRegion.right(), last});
    }
    // Blocks until the strips are done, because the jobs use op and the list, which live only in
    // this call, and the crop needs the finished pixels.
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, runStrip));
    Tsan::joined(&strips);
    cropTarget(target);
    emit target->dataChanged();
}
