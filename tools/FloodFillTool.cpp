/*
 * Fills a region of the selected layer with a colour, using a drag to set the tolerance. A press
 * picks the seed and the surface to sample, then hands both to the gesture, which runs the
 * preview. Moves with pressure adjust the tolerance; the first without it ends the preview and
 * executes a FloodFillCommand built from the gesture's seed and tolerance. When all layers are
 * sampled, m_sampleCopy holds the composite until the command takes it or endPreview frees it.
 */
#include "FloodFillTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "FloodFillCommand.h"
#include "Layer.h"
#include "Project.h"

FloodFillTool::FloodFillTool()
{
    setShortcut(QKeySequence(QStringLiteral("F")));
}

// Members are destroyed after this body has run, so the gesture's own destructor would stop the
// preview too late for the copy.
FloodFillTool::~FloodFillTool()
{
    // The worker may still read the copy.
    m_gesture.preview.stop();
    delete m_sampleCopy;
}

void FloodFillTool::setAntialias(bool on)
{
    if (on == m_antialias)
        return;
    m_antialias = on;
    emit antialiasChanged();
}

void FloodFillTool::setContiguous(bool on)
{
    if (on == m_contiguous)
        return;
    m_contiguous = on;
    emit contiguousChanged();
}

void FloodFillTool::setSampleAllLayers(bool on)
{
    if (on == m_sampleAllLayers)
        return;
    m_sampleAllLayers = on;
    emit sampleAllLayersChanged();
}

void FloodFillTool::setFillColour(const QColor &colour)
{
    if (colour == m_fillColour)
        return;
    m_fillColour = colour;
    emit fillColourChanged();
}

void FloodFillTool::setOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit opacityChanged();
}

void FloodFillTool::setBlendMode(int mode)
{
    if (mode == m_blendMode)
        return;
    m_blendMode = mode;
    emit blendModeChanged();
}

bool FloodFillTool::hasPreview()
{
    return m_gesture.isPreviewing();
}

ImageSurfaceBase *FloodFillTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                  const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                  const StepRect &rect)
{
    return m_gesture.composite(dst, base, stroke, selectionMask, rect);
}

void FloodFillTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    m_gesture.paintOverlay(painter, canvas);
}

QString FloodFillTool::toolName()
{
    return tr("Flood Fill");
}

void FloodFillTool::mousePress(ImageCanvas *canvas, Project *project, const float[2], float)
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    if (!layer || !layer->editSurface()) {
        showErrorTip(tr("Please select a Bitmap Layer to paint on"));
        return;
    }
    QPoint seed;
    if (!FloodFillGesture::seedAt(canvas, project, &seed))
        return;
    // A press that follows one never released replaces its copy.
    endPreview();
    // The layer's surface is borrowed; only the composite copy made below belongs to the tool.
    ImageSurfaceBase *sample = layer->editSurface();
    if (m_sampleAllLayers) {
        m_sampleCopy = FloodFillGesture::copyComposite(project);
        if (!m_sampleCopy)
            return;
        sample = m_sampleCopy;
    }
    // An unset colour previews as opaque black.
    const QRgb colour = m_fillColour.isValid() ? m_fillColour.rgba() : 0xff000000u;
    m_gesture.begin(canvas, project, seed, sample, colour, m_blendMode, m_opacity, m_contiguous, false);
}

void FloodFillTool::mouseMove(ImageCanvas *canvas, Project *project, const float[2], float pressure)
{
    // A move without pressure counts as the release. It also arrives when merely hovering, where
    // end returns false and nothing is filled.
    if (pressure > 0.0f) {
        m_gesture.drag(canvas);
        return;
    }
    if (!m_gesture.end())
        return;
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *target = layer ? layer->editSurface() : nullptr;
    // If the option was switched off during the drag, the layer itself is sampled and the copy
    // stays with the tool until endPreview.
    auto *command =
        new FloodFillCommand(target, m_sampleAllLayers && m_sampleCopy ? m_sampleCopy : target, m_gesture.seed);
    // The command owns the copy from here on, whatever becomes of it.
    if (command->sample == m_sampleCopy)
        m_sampleCopy = nullptr;
    // These settings are read at release, whereas the preview received its own at the press.
    command->colour = m_fillColour;
    command->tolerance = m_gesture.tolerance;
    command->antialias = m_antialias;
    command->opacity = m_opacity;
    command->contiguous = m_contiguous;
    command->blendMode = m_blendMode;
    // The preview has already ended here, so the command runs with the gesture unregistered from
    // the project. Without services the command is deleted, along with any sample it owns, and
    // nothing is filled.
    if (AppServices *services = AppServices::instance())
        services->executeCommand(command, this);
    else
        delete command;
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

QString FloodFillTool::basicControls()
{
    return QStringLiteral("ToolControls/FloodFill.qml");
}

QString FloodFillTool::icon()
{
    return QStringLiteral("Images/Icons/BucketFill");
}

void FloodFillTool::onActivate(Project *)
{
    // Leaves any copy in place; the next press or deactivation frees it through endPreview.
    m_gesture.end();
}

void FloodFillTool::onDeactivate(Project *)
{
    endPreview();
}

// Ends a preview without filling and frees the copy nothing took.
void FloodFillTool::endPreview()
{
    // The preview must stop before the delete, as it may be sampling the copy.
    m_gesture.end();
    delete m_sampleCopy;
    m_sampleCopy = nullptr;
}
