/*
 * Adds, removes, bakes in and switches layer masks as undoable steps. Where a command has a
 * prepare, it finds the layer and sets failed if the step does not fit it; redo and undo then do
 * the work and can be repeated. The commands that attach or detach a mask note in maskInLayer
 * which side holds it, and their destructors delete the mask only while it is out of the layer.
 * Baking a mask in also keeps a copy of the layer's pixels, which undo and redo exchange with the
 * current ones.
 */
#include "LayerMaskCommands.h"

#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "ScopedWaitCursor.h"
#include "Selection.h"
#include "StencilOps.h"

namespace {

constexpr unsigned int MaskShown = 0xffffffffu;
constexpr unsigned int MaskHidden = 0xff000000u;

// A monochrome mask copied from the selection, or its inverse, keeping only
// the pixels that differ from its default. Null without the memory for it.
ImageSurfaceBase *maskFromSelection(const ImageSurfaceBase *selection, bool invert)
{
    // Without a selection the rectangle is empty: its bottom is -1, so the loop below does not run
    // and the null selection is never read. The default pixel then decides what the whole mask
    // shows.
    const QRect r = selection ? selection->bounds() : QRect(0, 0, 0, 0);
    auto *mask = new ImageSurfaceBase(r);
    if (mask->size() != r.size()) {
        delete mask;
        return nullptr;
    }
    mask->setMonochrome(true);
    // The default pixel covers everything outside the selection's bounds, so it has to be the
    // opposite of what a fully selected pixel becomes.
    if (invert) {
        mask->setDefaultPixel(MaskShown);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const unsigned int *src = selection->constPixelPtr(r.left(), y);
            unsigned int *dst = mask->pixelPtr(r.left(), y);
            // A selection value of 0x40 gives 255 - 64 = 191, or 0xbf; the multiplication repeats
            // it in the three colour bytes, making 0xffbfbfbf.
            for (int i = 0; i < r.width(); ++i)
                dst[i] = MaskHidden | ((255u - (src[i] & 0xffu)) * 0x010101u);
        }
    } else {
        mask->setDefaultPixel(MaskHidden);
        if (selection)
            mask->copyFrom(selection);
    }
    mask->cropToContent();
    return mask;
}

} // namespace

MaskFlags MaskFlags::of(const Layer *layer)
{
    return MaskFlags{layer->isMaskEnabled(), layer->isMaskSelected()};
}

void MaskFlags::restoreOn(Layer *layer) const
{
    // Enabling first: a disabled mask refuses to be selected.
    layer->setIsMaskEnabled(enabled);
    layer->setIsMaskSelected(selected);
}

CreateLayerMaskCommand::CreateLayerMaskCommand()
{
    setName(tr("Add Layer Mask"));
}

CreateLayerMaskCommand::CreateLayerMaskCommand(bool fromSelection, bool inverted)
    : CreateLayerMaskCommand()
{
    createFromSelection = fromSelection;
    invert = inverted;
}

CreateLayerMaskCommand::CreateLayerMaskCommand(Layer *target, bool fromSelection, bool inverted)
    : CreateLayerMaskCommand(fromSelection, inverted)
{
    layer = target;
}

CreateLayerMaskCommand::~CreateLayerMaskCommand()
{
    // Covers a command that was prepared but not run as well as one that was undone.
    if (!maskInLayer)
        delete mask;
}

void CreateLayerMaskCommand::prepare(Project *project)
{
    // A layer passed to the constructor takes precedence over the selected one.
    if (!layer)
        layer = project->selectedLayer();
    // Refusing a layer that already has a mask is what lets undo simply set none.
    if (!layer || layer->hasMask()) {
        failed = true;
        return;
    }
    if (createFromSelection) {
        mask = maskFromSelection(project->selection ? project->selection->mask() : nullptr, invert);
        if (!mask) {
            failed = true;
            return;
        }
    } else {
        // The default pixel alone says what an empty mask shows.
        mask = new ImageSurfaceBase(0, 0);
        mask->setMonochrome(true);
        mask->setDefaultPixel(invert ? MaskHidden : MaskShown);
    }
}

void CreateLayerMaskCommand::redo()
{
    if (!layer || !mask)
        return;
    layer->setMask(mask);
    maskInLayer = true;
}

// The mask is only detached here and stays with the command, so that redo can attach the same one
// again.
void CreateLayerMaskCommand::undo()
{
    if (!layer || !mask)
        return;
    layer->setMask(nullptr);
    maskInLayer = false;
}

DeleteLayerMaskCommand::DeleteLayerMaskCommand()
{
    setName(tr("Delete Layer Mask"));
}

DeleteLayerMaskCommand::~DeleteLayerMaskCommand()
{
    if (!maskInLayer)
        delete mask;
}

// Only looks the mask up. It stays in the layer until redo, which is why maskInLayer starts out
// true: a command destroyed before that must leave the mask alone.
void DeleteLayerMaskCommand::prepare(Project *project)
{
    layer = project->selectedLayer();
    mask = layer ? layer->mask() : nullptr;
    if (!mask) {
        failed = true;
        return;
    }
}

void DeleteLayerMaskCommand::redo()
{
    if (!layer || !mask)
        return;
    // Must be read while the mask is still attached, and is read again on each redo because the
    // flags may differ by then.
    flags = MaskFlags::of(layer);
    layer->setMask(nullptr);
    maskInLayer = false;
}

void DeleteLayerMaskCommand::undo()
{
    if (!layer || !mask)
        return;
    layer->setMask(mask);
    // Has to follow setMask, which sets both flags itself and would overwrite restored ones.
    flags.restoreOn(layer);
    maskInLayer = true;
}

ApplyLayerMaskCommand::ApplyLayerMaskCommand()
{
    setName(tr("Apply Layer Mask"));
}

ApplyLayerMaskCommand::ApplyLayerMaskCommand(Layer *target)
    : ApplyLayerMaskCommand()
{
    layer = target;
}

ApplyLayerMaskCommand::~ApplyLayerMaskCommand()
{
    delete savedPixels;
    if (!maskInLayer)
        delete mask;
}

void ApplyLayerMaskCommand::prepare(Project *project)
{
    if (!layer)
        layer = project->selectedLayer();
    mask = layer ? layer->mask() : nullptr;
    // The mask is multiplied into pixels, so a layer without a bitmap surface cannot take this
    // command.
    if (!mask || !layer->bitmapSurface()) {
        failed = true;
        return;
    }
}

void ApplyLayerMaskCommand::removeMask()
{
    flags = MaskFlags::of(layer);
    layer->setMask(nullptr);
    maskInLayer = false;
}

void ApplyLayerMaskCommand::apply(Project *)
{
    if (failed)
        return;
    ScopedWaitCursor wait;
    ImageSurfaceBase *surface = layer->bitmapSurface();
    // The copy is made before the first change, so running out of memory here leaves pixels and
    // mask as they were.
    auto *copy = new ImageSurfaceBase(surface->bounds());
    if (copy->size() != surface->size()) {
        delete copy;
        failed = true;
        return;
    }
    copy->copyFrom(surface);
    delete savedPixels;
    savedPixels = copy;
    // Outside the mask's own rectangle its default pixel decides.
    BlendStencilBlue().blend(surface, surface, mask, StepRect(surface->bounds(), 1), 1.0f);
    // May leave the surface with smaller bounds than the saved copy has.
    surface->cropToContent();
    emit surface->dataChanged();
    removeMask();
}

// Having nothing to exchange counts as success, so the callers go on to move the mask.
bool ApplyLayerMaskCommand::swapPixels()
{
    ImageSurfaceBase *surface = layer->bitmapSurface();
    if (!surface || !savedPixels)
        return true;
    auto *current = new ImageSurfaceBase(surface->bounds());
    if (current->size() != surface->size()) {
        delete current;
        return false;
    }
    current->copyFrom(surface);
    // The two sets of pixels can differ in bounds because apply crops the surface, so it first
    // takes on the bounds of the copy it is about to receive.
    surface->setBounds(savedPixels->bounds());
    if (surface->bounds() != savedPixels->bounds()) {
        delete current;
        return false;
    }
    surface->copyFrom(savedPixels);
    emit surface->dataChanged();
    delete savedPixels;
    savedPixels = current;
    return true;
}

void ApplyLayerMaskCommand::undo()
{
    // The exchange is tried before the mask is touched; if it fails, mask, flags and ownership
    // keep their state.
    if (!layer || !mask || !swapPixels())
        return;
    layer->setMask(mask);
    flags.restoreOn(layer);
    maskInLayer = true;
}

void ApplyLayerMaskCommand::redo()
{
    if (!layer || !mask || !swapPixels())
        return;
    removeMask();
}

EnableLayerMaskCommand::EnableLayerMaskCommand()
    : EnableLayerMaskCommand(true)
{
}

EnableLayerMaskCommand::EnableLayerMaskCommand(bool on)
    : enable(on)
{
    setName(on ? tr("Enable Layer Mask") : tr("Disable Layer Mask"));
}

void EnableLayerMaskCommand::prepare(Project *project)
{
    layer = project->selectedLayer();
    // Refusing a layer already in the wanted state means the earlier state was the opposite, so
    // undo can write !enable.
    if (!layer || !layer->hasMask() || layer->isMaskEnabled() == enable) {
        failed = true;
        return;
    }
    wasSelected = layer->isMaskSelected();
}

void EnableLayerMaskCommand::redo()
{
    if (layer)
        layer->setIsMaskEnabled(enable);
}

void EnableLayerMaskCommand::undo()
{
    if (!layer)
        return;
    layer->setIsMaskEnabled(!enable);
    // Only needed after disabling, and only once the mask is enabled again.
    if (!enable)
        layer->setIsMaskSelected(wasSelected);
}
