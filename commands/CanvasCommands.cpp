/*
 * Changes the canvas rectangle or scales the whole image, and takes either back exactly. Apply
 * first computes the rectangle that reverses the change, then backs up whatever the project's
 * resize would lose, and only then resizes. Undo sets the old canvas rectangle and lays the
 * backups over the result; redo runs the resize again instead of storing its outcome. The image
 * variant reuses this sequence and replaces three virtual steps: which surfaces are copied,
 * whether raw sources are cloned, and which resize the project performs.
 */
#include "CanvasCommands.h"

#include "AdjustmentLayer.h"
#include "AppServices.h"
#include "CameraRawLayer.h"
#include "Filter.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"
#include "TextLayer.h"

#include <QTextDocument>
#include <limits>

namespace {

void fitView()
{
    if (AppServices *services = AppServices::instance())
        services->zoomFit();
}

void restoreSurface(ImageSurfaceBase *target, const ImageSurfaceBase *copy)
{
    if (!target || !copy)
        return;
    // The bounds go first: a crop may have left the target smaller than the copy, and the pixels
    // need somewhere to land.
    target->setBounds(copy->bounds());
    target->copyFrom(copy);
}

} // namespace

ResizeCanvasCommand::ResizeCanvasCommand()
{
    setName(tr("Resize Canvas"));
}

ResizeCanvasCommand::ResizeCanvasCommand(const QRect &r, bool c)
    : bound(r), clip(c)
{
    setName(c ? tr("Crop Canvas") : tr("Resize Canvas"));
}

ResizeCanvasCommand::~ResizeCanvasCommand()
{
    freeBackups();
}

// Also runs when a backup fails halfway, so entries may be partly filled. Clearing the list and
// nulling the selection copy keeps the destructor from freeing anything twice.
void ResizeCanvasCommand::freeBackups()
{
    for (Backup &b : backups) {
        delete b.mask;
        delete b.pixels;
        if (b.raw)
            FreeImage_Unload(b.raw);
        delete b.document;
        delete b.appliedDocument;
    }
    backups.clear();
    delete selectionBackup;
    selectionBackup = nullptr;
}

void ResizeCanvasCommand::prepare(Project *)
{
    // An empty canvas is no canvas: the project would refuse it anyway, and
    // the undo rectangle would be meaningless.
    if (bound.isEmpty())
        failed = true;
}

ImageSurfaceBase *ResizeCanvasCommand::wholeCopy(const ImageSurfaceBase *s)
{
    if (!s)
        return nullptr;
    auto *copy = new ImageSurfaceBase(s->bounds());
    // A size mismatch means the pixel buffer could not be had. The flag lets takeBackups tell this
    // null from the harmless one for a surface that needs no copy.
    if (copy->size() != s->size()) {
        delete copy;
        m_copyFailed = true;
        return nullptr;
    }
    // The default pixel too, so that reads beyond the copy stay the same.
    copy->setDefaultPixel(s->defaultPixel());
    copy->setMonochrome(s->isMonochrome());
    copy->copyFrom(s);
    return copy;
}

ImageSurfaceBase *ResizeCanvasCommand::backupSurface(const ImageSurfaceBase *surface)
{
    // Only a clipping resize that really cuts the surface needs a copy. With bound 0,0 400 x 300,
    // a layer at 50,50 of 100 x 100 lies inside and is skipped, while one of 400 x 100 at the same
    // place is copied.
    if (!surface || !clip || surface->isEmpty() || bound.contains(surface->bounds()))
        return nullptr;
    return wholeCopy(surface);
}

FIBITMAP *ResizeCanvasCommand::backupRawSource(Layer *)
{
    return nullptr;
}

void ResizeCanvasCommand::resizeProject()
{
    if (!project)
        return;
    project->resizeCanvas(bound, clip);
    project->dpi = newDpi;
}

bool ResizeCanvasCommand::takeBackups()
{
    m_copyFailed = false;
    for (Layer *layer : std::as_const(project->layers)) {
        Backup b;
        b.layer = layer;
        if (clip) {
            b.mask = backupSurface(layer->mask());
            b.pixels = backupSurface(layer->bitmapSurface());
            if (auto *text = qobject_cast<TextLayer *>(layer)) {
                b.textPosition = text->position();
                b.textTransform = text->transform();
            }
            if (layer->layerType() == Layer::LayerType_CameraRaw) {
                b.raw = backupRawSource(layer);
                b.rawPlacement = layer->bounds();
            }
        }
        // Kept whether or not the resize clips, since undo puts the parameters back in both cases.
        if (auto *adjustment = qobject_cast<AdjustmentLayer *>(layer); adjustment && adjustment->filter()) {
            b.hasParameters = true;
            b.parameters = adjustment->filter()->parameters();
        }
        backups.append(b);
    }
    if (const Selection *selection = project->selection) {
        // The selection mask always has the canvas's size, so whatever is
        // selected outside the new canvas is cut off, clip or not.
        const QRect selected = selection->computeBounds();
        const bool cutsSelection = !selected.isEmpty() && !bound.contains(selected);
        selectionBackup = cutsSelection ? wholeCopy(selection->mask()) : backupSurface(selection->mask());
    }
    if (m_copyFailed)
        freeBackups();
    return !m_copyFailed;
}

void ResizeCanvasCommand::apply(Project *p)
{
    if (!p || bound.isEmpty()) {
        failed = true;
        return;
    }
    // The old canvas as seen from the new origin, in 64 bits because negating or subtracting
    // extreme edges overflows an int. For an 800 pixel wide canvas and a bound starting at x =
    // 100, left is -100 and right is 800 - 100 - 1 = 699, again 800 pixels.
    const qint64 left = -qint64(bound.left());
    const qint64 top = -qint64(bound.top());
    const qint64 right = qint64(p->width) - bound.left() - 1;
    const qint64 bottom = qint64(p->height) - bound.top() - 1;
    constexpr qint64 lo = std::numeric_limits<int>::min();
    constexpr qint64 hi = std::numeric_limits<int>::max();
    if (left < lo || left > hi || top < lo || top > hi || right < lo || right > hi || bottom < lo || bottom > hi) {
        failed = true;
        return;
    }
    ScopedWaitCursor wait;
    project = p;
    undoRect = QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
    oldDpi = p->dpi;
    // A resolution below 1 means none was given; the current one is stored, so redo sets the same
    // value.
    if (newDpi < 1)
        newDpi = p->dpi;
    // Nothing in the project has changed up to here, so failing for want of memory leaves it
    // intact.
    if (!takeBackups()) {
        failed = true;
        return;
    }
    keepTextDocuments();
    resizeProject();
    fitView();
}

// Puts back the document object the layer held after the first apply, which undo set aside. The
// copy that redo has just resized is deleted in exchange. On the first apply there is none to
// restore.
void ResizeCanvasCommand::restoreAppliedTextDocuments()
{
    for (Backup &b : backups) {
        auto *text = qobject_cast<TextLayer *>(b.layer);
        if (text && b.appliedDocument) {
            delete text->exchangeDocument(b.appliedDocument);
            b.appliedDocument = nullptr;
            text->update();
        }
    }
}

// Sets the untouched document aside and leaves a copy in the layer for the resize to alter.
// Documents already held are skipped, so the original cannot be replaced by an altered one.
void ResizeCanvasCommand::keepTextDocuments()
{
    if (!clip)
        return;
    for (Backup &b : backups) {
        auto *text = qobject_cast<TextLayer *>(b.layer);
        if (text && text->document() && !b.document)
            b.document = text->exchangeDocument(TextLayer::copyDocument(text->document()));
    }
}

void ResizeCanvasCommand::redo()
{
    {
        ScopedWaitCursor wait;
        keepTextDocuments();
        resizeProject();
        restoreAppliedTextDocuments();
    }
    fitView();
}

void ResizeCanvasCommand::undo()
{
    if (!project)
        return;
    {
        ScopedWaitCursor wait;
        // Without clipping, even after a crop: moving back must not cut anything more. The lost
        // pixels come from the backups below.
        project->resizeCanvas(undoRect, false);
        project->dpi = oldDpi;
        for (Backup &b : backups) {
            Layer *layer = b.layer;
            if (auto *text = qobject_cast<TextLayer *>(layer); text && b.document) {
                // The two documents trade places: the altered one waits for redo, the original
                // returns to the layer, and clearing the pointer hands over its ownership.
                delete b.appliedDocument;
                b.appliedDocument = text->exchangeDocument(b.document);
                b.document = nullptr;
                // A resized image leaves the text at a fraction of a pixel,
                // which no whole-pixel move takes back.
                text->setPlacement(b.textPosition, b.textTransform);
            }
            if (auto *raw = qobject_cast<CameraRawLayer *>(layer); raw && b.raw)
                raw->setRawBitmap(b.raw, b.rawPlacement);
            restoreSurface(layer->bitmapSurface(), b.pixels);
            restoreSurface(layer->mask(), b.mask);
            if (auto *adjustment = qobject_cast<AdjustmentLayer *>(layer);
                b.hasParameters && adjustment && adjustment->filter())
                adjustment->filter()->setParameters(b.parameters);
            layer->notifyPixelsChanged();
        }
        if (project->selection) {
            if (selectionBackup)
                project->selection->mask()->copyFrom(selectionBackup);
            // The mask has changed under the selection, with or without a backup, so its bounds
            // are computed anew.
            project->selection->updateBounds();
        }
    }
    fitView();
}

ResizeImageCommand::ResizeImageCommand(const QRect &r, int dpi)
    : ResizeCanvasCommand(r, true)
{
    setName(tr("Resize Image"));
    newDpi = dpi;
}

// Scaling rewrites every pixel, so a surface that lies wholly inside the new bound needs its copy
// too.
ImageSurfaceBase *ResizeImageCommand::backupSurface(const ImageSurfaceBase *surface)
{
    return wholeCopy(surface);
}

FIBITMAP *ResizeImageCommand::backupRawSource(Layer *layer)
{
    auto *raw = qobject_cast<CameraRawLayer *>(layer);
    if (!raw || !raw->rawBitmap())
        return nullptr;
    FIBITMAP *copy = raw->cloneRawBitmap();
    if (!copy)
        m_copyFailed = true;
    return copy;
}

// Called from both apply and redo of the base class, after the backups are in place.
void ResizeImageCommand::resizeProject()
{
    if (!project)
        return;
    project->resizeImage(bound);
    project->dpi = newDpi;
}
