#include "FloodFillTool.h"

#include "FloodFillCommand.h"
#include "ImageCanvas.h"
#include "Layer.h"
#include "MainWindow.h"
#include "Paint16Surface.h"
#include "Project.h"

FloodFillTool::FloodFillTool()
{
    setShortcut(QKeySequence(QStringLiteral("F")));
}

FloodFillTool::~FloodFillTool()
{
    m_preview.stop();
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
    return m_isPreviewing.load();
}

ImageSurfaceBase *FloodFillTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                  const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                  const StepRect &rect)
{
    if (!m_isPreviewing.load())
        return dst;
    // The stroke buffer is this tool's while it is current: its low plane
    // holds the distance map, its high plane is scratch.
    return m_preview.composite(dst, base, const_cast<Paint16Surface *>(stroke), selectionMask, rect);
}

void FloodFillTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (m_isPreviewing.load())
        m_preview.paintOverlay(painter, canvas, 400, m_pointerViewPos.x(), m_pointerViewPos.y());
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
    if (!canvas || !project->strokeBuffer)
        return;
    const QPoint seed = canvas->mousePos();
    if (!QRect(0, 0, project->width, project->height).contains(seed))
        return;
    // A press that follows one never released replaces its copy.
    endPreview();
    ImageSurfaceBase *sample = layer->editSurface();
    if (m_sampleAllLayers) {
        m_sampleCopy = copyComposite(project);
        if (!m_sampleCopy)
            return;
        sample = m_sampleCopy;
    }
    const float seedPos[2] = {float(seed.x()), float(seed.y())};
    const QRgb colour = m_fillColour.isValid() ? m_fillColour.rgba() : 0xff000000u;
    m_preview.start(canvas, project, seedPos, project->strokeBuffer->lowPlane(), sample, colour, m_blendMode,
                    m_opacity, m_contiguous, false);
    m_seed = seed;
    m_seedViewPos = m_pointerViewPos = canvas->mapToView(seedPos);
    m_isPreviewing.store(true);
    project->recomposite();
}

void FloodFillTool::mouseMove(ImageCanvas *canvas, Project *project, const float[2], float pressure)
{
    if (pressure > 0.0f) {
        if (!m_isPreviewing.load() || !canvas)
            return;
        const QPoint mouse = canvas->mousePos();
        const float p[2] = {float(mouse.x()), float(mouse.y())};
        m_pointerViewPos = canvas->mapToView(p);
        m_tolerance = floodToleranceFor(m_seedViewPos, m_pointerViewPos);
        m_preview.setTolerance(m_tolerance);
        canvas->redrawAll();
        return;
    }
    if (!m_isPreviewing.load())
        return;
    m_preview.stop();
    m_isPreviewing.store(false);
    m_preview.releaseMap();
    Layer *layer = project ? project->selectedLayer() : nullptr;
    ImageSurfaceBase *target = layer ? layer->editSurface() : nullptr;
    auto *command = new FloodFillCommand(target, m_sampleAllLayers && m_sampleCopy ? m_sampleCopy : target, m_seed);
    // The command owns the copy from here on, whatever becomes of it.
    if (command->sample == m_sampleCopy)
        m_sampleCopy = nullptr;
    command->colour = m_fillColour;
    command->tolerance = m_tolerance;
    command->antialias = m_antialias;
    command->opacity = m_opacity;
    command->contiguous = m_contiguous;
    command->blendMode = m_blendMode;
    if (appWindow)
        appWindow->executeCommand(command, this);
    else
        delete command;
    if (canvas)
        canvas->redrawAll();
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
    m_isPreviewing.store(false);
}

void FloodFillTool::onDeactivate(Project *)
{
    endPreview();
}

// Ends a preview without filling and frees the copy nothing took.
void FloodFillTool::endPreview()
{
    m_preview.stop();
    if (m_isPreviewing.exchange(false))
        m_preview.releaseMap();
    delete m_sampleCopy;
    m_sampleCopy = nullptr;
}
