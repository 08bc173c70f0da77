#include "ClipboardCommands.h"

#include "AppServices.h"
#include "BitmapLayer.h"
#include "BlendModes.h"
#include "ClearSelectionCommand.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>

#include <cstring>

namespace {

void rememberClipboardRect(const QRect &rect)
{
    if (AppServices *services = AppServices::instance())
        services->setClipboardRect(rect);
}

QRect rememberedClipboardRect()
{
    AppServices *services = AppServices::instance();
    return services ? services->clipboardRect() : QRect();
}

// Null when there is no GUI application (and so no clipboard) or no memory.
QImage toImage(const ImageSurfaceBase &surface)
{
    QImage image(surface.width(), surface.height(), QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    const size_t rowBytes = size_t(surface.width()) * 4;
    for (int row = 0; row < surface.height(); ++row)
        std::memcpy(image.scanLine(row), surface.constPixels() + qsizetype(row) * surface.width(), rowBytes);
    return image;
}

// The pasted image goes back where this program copied it from when the last
// copy had its size and lay inside the canvas; anything else (another
// program's image, a copy that reached past the canvas) is centred.
QPoint pastePosition(const QRect &remembered, const QSize &image, const QSize &canvas)
{
    if (remembered.size() == image && QRect(QPoint(0, 0), canvas).contains(remembered))
        return remembered.topLeft();
    // Truncated toward zero, for an image larger than the canvas too.
    return QPoint((canvas.width() - image.width()) / 2, (canvas.height() - image.height()) / 2);
}

} // namespace

QRect copyToClipboard(Project *project, const ImageSurfaceBase *source)
{
    const Selection *selection = project ? project->selection : nullptr;
    const bool masked = selection && !selection->isClear();
    QRect r = source ? source->bounds() : QRect();
    if (masked)
        r &= selection->bounds();
    if (!source || r.isEmpty() || !qGuiApp) {
        rememberClipboardRect(QRect());
        return QRect();
    }
    ImageSurfaceBase copy(r);
    QImage image;
    if (copy.size() == r.size()) {
        const BlendNormal over;
        if (masked)
            over.blendMasked(&copy, &copy, source, selection->mask(), StepRect(r, 1), 1.0f);
        else
            over.blend(&copy, &copy, source, StepRect(r, 1), 1.0f);
        image = toImage(copy);
    }
    if (image.isNull()) {
        rememberClipboardRect(QRect());
        return QRect();
    }
    QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
    rememberClipboardRect(r);
    return r;
}

CopyCommand::CopyCommand()
{
    setName(tr("Copy"));
}

void CopyCommand::execute(Project *project)
{
    if (!project)
        return;
    QMutexLocker locker(&project->projectMutex);
    // A stroke still waiting for the command thread is part of what the user
    // sees, so it is part of what is copied.
    project->commandThread.flush();
    Layer *layer = project->selectedLayer();
    if (layer)
        copyToClipboard(project, layer->editSurface());
}

CopyMergedCommand::CopyMergedCommand()
{
    setName(tr("Copy Merged"));
}

void CopyMergedCommand::execute(Project *project)
{
    if (!project)
        return;
    QMutexLocker locker(&project->projectMutex);
    copyToClipboard(project, project->compositeSurface());
}

CutCommand::CutCommand()
{
    setName(tr("Cut"));
}

CutCommand::~CutCommand()
{
    delete clearCommand;
}

void CutCommand::apply(Project *project)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    // Whether anything was copied is read from the copy itself rather than
    // from the main window, which may keep no rectangle.
    const QRect copied = copyToClipboard(project, layer ? layer->editSurface() : nullptr);
    if (copied.isEmpty()) {
        failed = true;
        return;
    }
    auto *clear = new ClearSelectionCommand;
    clear->apply(project);
    if (clear->failed) {
        delete clear;
        failed = true;
        return;
    }
    delete clearCommand;
    clearCommand = clear;
}

void CutCommand::undo()
{
    if (clearCommand)
        clearCommand->undo();
}

void CutCommand::redo()
{
    if (clearCommand)
        clearCommand->redo();
}

PasteCommand::PasteCommand()
{
    setName(tr("Paste"));
}

PasteCommand::~PasteCommand()
{
    if (!inProject)
        delete layer;
}

void PasteCommand::prepare(Project *p)
{
    const QImage image = qGuiApp ? QGuiApplication::clipboard()->image(QClipboard::Clipboard) : QImage();
    if (!p || image.isNull() || inProject) {
        failed = true;
        return;
    }
    auto *pasted = new BitmapLayer(p, image);
    if (pasted->bitmapSurface()->size() != image.size()) {
        delete pasted;
        failed = true;
        return;
    }
    pasted->translate(pastePosition(rememberedClipboardRect(), image.size(), QSize(p->width, p->height)));
    pasted->notifyPixelsChanged();
    delete layer;
    layer = pasted;
    project = p;
    above = p->selectedLayer();
}

void PasteCommand::undo()
{
    if (!project || !layer || !inProject)
        return;
    project->removeLayer(layer);
    inProject = false;
}

void PasteCommand::redo()
{
    if (!project || !layer || inProject)
        return;
    project->insertLayer(layer, above);
    inProject = true;
}
