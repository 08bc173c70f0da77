#include "StrokeCommand.h"

#include "ImageSurface.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "TsanAnnotations.h"

#include <QList>
#include <QtConcurrent>

#include <memory>

namespace {

// One strip of rows of a stroke being laid onto its layer.
struct StripToComp {
    BrushTool *tool;
    ImageSurfaceBase *target;
    Paint16Surface *stroke;
    const ImageSurfaceBase *mask;
    StrokeLook look;
    QRect rect;
};

void runStrokeStrip(StripToComp &s)
{
    const StepRect rows(s.rect, 1);
    s.tool->compositePreview(s.target, s.target, s.stroke, s.mask, rows, s.look);
    s.stroke->clearRect(rows);
}

// The pixels of source a stroke reads over area (all of them when the source
// wraps), with its edge rule; null without the memory.
std::unique_ptr<ImageSurfaceBase> copyOfSource(const ImageSurfaceBase *source, const QRect &area)
{
    const QRect r = source->wrapMode() ? source->bounds() : (area & source->bounds());
    auto copy = std::make_unique<ImageSurfaceBase>(r);
    if (copy->isEmpty() && !r.isEmpty())
        return nullptr;
    copy->copyFromRect(source, StepRect(r, 1));
    copy->setDefaultPixel(source->defaultPixel());
    copy->setWrapMode(source->wrapMode());
    return copy;
}

} // namespace

StrokeCommand::StrokeCommand(BrushTool *brushTool)
    : tool(brushTool)
{
    if (tool)
        look = tool->currentLook();
}

bool StrokeCommand::runsOnCommandThread()
{
    return true;
}

void StrokeCommand::apply(Project *project)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    Paint16Surface *buffer = project ? project->strokeBuffer : nullptr;
    // Whatever happens, the stroke's dabs leave the buffer, so that they are
    // neither shown nor committed with the next stroke.
    const auto clearStroke = [&] {
        if (buffer)
            buffer->clearRect(StepRect(dirtyRegion & buffer->bounds(), 1));
    };
    if (!tool || !surface || !buffer) {
        clearStroke();
        failed = true;
        return;
    }
    target = surface;
    growTargetToRegion(project, target);
    dirtyRegion &= QRect(0, 0, project->width, project->height);
    if (dirtyRegion.isEmpty() || !capture(target)) {
        clearStroke();
        failed = true;
        return;
    }
    // A stroke that copies pixels of the very surface it is laid on reads
    // them as they were before any of its strips wrote.
    StrokeLook stripLook = look;
    std::unique_ptr<ImageSurfaceBase> sourceCopy;
    if (look.source && look.source == target) {
        sourceCopy = copyOfSource(target, dirtyRegion.translated(look.sourceOffset));
        if (!sourceCopy) {
            clearStroke();
            failed = true;
            return;
        }
        stripLook.source = sourceCopy.get();
    }
    const Selection *selection = project->selection;
    const ImageSurfaceBase *mask = selection && !selection->isClear() ? selection->mask() : nullptr;
    QList<StripToComp> strips;
    for (const QRect &r : strokeStrips(dirtyRegion))
        strips.append(StripToComp {tool, target, buffer, mask, stripLook, r});
    QtConcurrent::blockingMap(strips, Tsan::job(&strips, runStrokeStrip));
    Tsan::joined(&strips);
    cropTarget(target);
    emit target->dataChanged();
}
