// The brush preset panels' operations: presets made from and applied to the
// brush tools' settings, preset pages created, loaded and saved, and new
// brush tips taken from the image.
#include "Daubrick.h"

#include "BlendOp.h"
#include "BrushPresets.h"
#include "BrushTool.h"
#include "DialogView.h"
#include "FileDialogs.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "Selection.h"
#include "SetNameDialog.h"

#include <QMutexLocker>

#include <memory>

namespace {

const char *const builtInPages[] = {":/Presets/Basic.abr", ":/Presets/Paint.abr", ":/Presets/DryMedia.abr"};

} // namespace

void Daubrick::loadBuiltInPresetPages()
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    // The manager lives as long as the process and outlives any window:
    // the pages are read into it once.
    static bool loaded = false;
    // Without a manager the flag stays unset, so a later call can still load the pages.
    if (!manager || loaded)
        return;
    loaded = true;
    for (const char *page : builtInPages)
        manager->readPresetPage(QLatin1String(page));
}

QObject *Daubrick::brushPresetManagerObject() const
{
    return BrushPresetManager::instance();
}

void Daubrick::saveNewPreset(BrushSettings *settings, int pageIdx)
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    // The page is looked up before the preset is allocated, so an early return leaves nothing to
    // free.
    BrushPresetPage *page = manager ? manager->page(pageIdx) : nullptr;
    if (!settings || !page)
        return;
    auto *preset = new BrushPreset;
    // The settings are captured first, so the page receives a preset that is already filled in.
    preset->captureFrom(settings);
    page->addPreset(preset);
}

void Daubrick::setBrushPreset(BrushPreset *preset)
{
    // With a current tool that is not a BrushTool, or with none, the cast gives null and the
    // preset is ignored.
    if (auto *tool = qobject_cast<BrushTool *>(m_currentTool); tool && preset)
        preset->applyTo(tool->brushSettings());
}

void Daubrick::removeBrushPreset(BrushPreset *preset)
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    if (!manager || !preset)
        return;
    // A preset belongs to one page; removing it there deletes it.
    for (int i = 0; i < manager->pageCount(); ++i) {
        if (BrushPresetPage *page = manager->page(i); page->containsPreset(preset)) {
            // The loop must end here: the preset is gone, and asking another page about it would
            // use a dead pointer.
            page->removePreset(preset);
            return;
        }
    }
}

void Daubrick::newPresetPage()
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    if (!manager)
        return;
    SetNameController controller;
    controller.setTitle(tr("Set Name"));
    controller.setName(tr("Name"));
    // A cancelled dialog or an emptied name creates no page; accepting the suggested name
    // unchanged does.
    if (DialogView::runController(this, &controller) == DialogView::Accept && !controller.name().isEmpty())
        manager->newPage(controller.name());
}

void Daubrick::loadPresetPage()
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    if (!manager)
        return;
    FileDialogs::Request request;
    request.parent = this;
    request.caption = tr("Load Brush Presets");
    const QStringList chosen = FileDialogs::openFileNames(request);
    if (chosen.isEmpty())
        return;
    // The dialog returns a list, but one call loads one page: any further chosen files are
    // ignored.
    const PresetPageResult result = manager->readPresetPage(chosen.first());
    if (result != PresetPageResult::Ok)
        showStatusTip(presetPageErrorText(result), true);
}

void Daubrick::unloadPresetPage(int)
{
}

void Daubrick::savePresetPage(int pageIdx)
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    const BrushPresetPage *page = manager ? manager->page(pageIdx) : nullptr;
    // Checked before the dialog opens, so the user is not asked for a file when there is no page
    // to write.
    if (!page)
        return;
    FileDialogs::Request request;
    request.parent = this;
    request.caption = tr("Save Brush Presets Page");
    const QString path = FileDialogs::saveFileName(request);
    if (path.isEmpty())
        return;
    const PresetPageResult result = manager->writePresetPage(page, path);
    if (result != PresetPageResult::Ok)
        showStatusTip(presetPageErrorText(result), true);
}

void Daubrick::onDefineBrush()
{
    BrushPresetManager *manager = BrushPresetManager::instance();
    if (!manager || !m_project)
        return;
    // Declared outside the locked block so that the pixels copied under the lock outlive it.
    std::unique_ptr<ImageSurfaceBase> tip;
    {
        // Held while the layer is read, so no command changes it meanwhile.
        QMutexLocker locker(&m_project->projectMutex);
        Layer *layer = m_project->selectedLayer();
        const ImageSurfaceBase *source = layer ? layer->editSurface() : nullptr;
        if (!source)
            return;
        const Selection *selection = m_project->selection;
        // No selection, or a clear one, leaves a null rectangle. Its isValid() is false, which
        // below means the layer's whole surface and a blend without a mask.
        const QRect selected = selection && !selection->isClear() ? selection->bounds() : QRect();
        QRect r = source->bounds();
        if (selected.isValid()) {
            // Only the overlap becomes the tip: a surface of 100 x 100 at (0, 0) and selection
            // bounds of 50 x 50 at (80, 80) give 20 x 20 at (80, 80). A selection lying wholly
            // beside the surface defines no brush.
            r &= selected;
            if (r.isEmpty())
                return;
        }
        // The tip keeps the position of r as well as its size, so the same rectangle addresses the
        // same pixels in the tip, the source and the selection mask.
        tip = std::make_unique<ImageSurfaceBase>(r);
        const std::unique_ptr<BlendOp> normal(createBlendOp(0));
        if (!normal || tip->isEmpty())
            return;
        // The bounds are only the box around the selection; the mask brings its actual shape into
        // the tip.
        if (selected.isValid())
            normal->blendMasked(tip.get(), tip.get(), source, selection->mask(), StepRect(r), 1.0f);
        else
            normal->blend(tip.get(), tip.get(), source, StepRect(r), 1.0f);
    }
    // Called after the lock is released, as the tip no longer depends on the layer. The tip stays
    // owned here and is freed on return, so the manager has the pointer only for this call.
    manager->defineDab(tip.get());
}
