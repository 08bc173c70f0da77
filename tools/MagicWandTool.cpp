/*
 * Runs the magic wand from press to release around one flood fill gesture. The press picks the
 * pixels to sample and starts the preview, drags go to the gesture, and the release ends it and
 * commits a command built from its seed and tolerance. m_sampleCopy, a copy of the composite owned
 * by the tool, is read by the preview's worker, so the gesture has to end before the copy is
 * replaced or deleted.
 */
#include "MagicWandTool.h"

#include "FloodFillSelectionCommand.h"
#include "Layer.h"
#include "Project.h"

#include <QCoreApplication>

MagicWandTool::MagicWandTool()
{
    setShortcut(QKeySequence(QStringLiteral("U")));
    // The arrow until the first cursor update.
    cursorIndex = 1;
}

MagicWandTool::~MagicWandTool()
{
    // The worker may still read the copy.
    m_gesture.preview.stop();
    delete m_sampleCopy;
}

void MagicWandTool::setContiguous(bool on)
{
    // Setting the same value again emits nothing, so a two-way property binding settles. The other
    // two setters do the same.
    if (on == m_contiguous)
        return;
    m_contiguous = on;
    emit contiguousChanged();
}

void MagicWandTool::setSampleAllLayers(bool on)
{
    if (on == m_sampleAllLayers)
        return;
    m_sampleAllLayers = on;
    emit sampleAllLayersChanged();
}

void MagicWandTool::setLumaOnly(bool on)
{
    if (on == m_lumaOnly)
        return;
    m_lumaOnly = on;
    emit lumaOnlyChanged();
}

QRgb MagicWandTool::overlayColourFor(unsigned int pixel)
{
    // The weights add up to 256, so grey 128 gives 32768 and takes the orange, while grey 129
    // gives 33024 and takes the dark purple. A light seed thus gets a dark overlay and a dark seed
    // a bright one.
    const unsigned int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return 77 * r + 150 * g + 29 * b > 32895 ? 0xff4c175fu : 0xffe58b0au;
}

bool MagicWandTool::hasPreview()
{
    return m_gesture.isPreviewing();
}

ImageSurfaceBase *MagicWandTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                  const Paint16Surface *stroke, const ImageSurfaceBase *,
                                                  const StepRect &rect)
{
    // The selection mask is left out, so the preview is not cut to the current selection.
    return m_gesture.composite(dst, base, stroke, nullptr, rect);
}

void MagicWandTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    m_gesture.paintOverlay(painter, canvas);
}

QString MagicWandTool::toolName()
{
    return QCoreApplication::translate("SelectionToolBase", "Magic Wand");
}

QString MagicWandTool::basicControls()
{
    return QStringLiteral("ToolControls/MagicWand.qml");
}

QString MagicWandTool::icon()
{
    return QStringLiteral("Images/Icons/MagicWand");
}

void MagicWandTool::onActivate(Project *)
{
    m_gesture.end();
}

void MagicWandTool::onDeactivate(Project *project)
{
    m_gesture.end();
    delete m_sampleCopy;
    m_sampleCopy = nullptr;
    if (m_dragMode == MovingSelection) {
        // The mask follows the pointer live: the move is committed, as the
        // other selection tools do, so its origin is never left shifted.
        commitSelection(project);
    } else if (m_dragMode != Idle) {
        // A drag cut short selects nothing.
        m_dragMode = Idle;
        m_buttonDown = false;
        m_hasMadeSelection = false;
        emit hasMadeSelectionChanged();
    }
}

bool MagicWandTool::samplesComposite(Project *project) const
{
    Layer *layer = project ? project->selectedLayer() : nullptr;
    // Also true without a project, without a selected layer or for a layer that is not a paint
    // layer. sampleFor relies on this when it uses the selected layer unchecked.
    return m_sampleAllLayers || !layer || layer->layerType() != Layer::LayerType_Paint;
}

const ImageSurfaceBase *MagicWandTool::sampleFor(Project *project) const
{
    // The caller does not own the result: it is either the tool's copy or the layer's own surface.
    if (samplesComposite(project))
        return m_sampleCopy;
    return project->selectedLayer()->bitmapSurface();
}

void MagicWandTool::beginShape(ImageCanvas *canvas, Project *project, const float[2], Qt::KeyboardModifiers)
{
    QPoint seed;
    // Outside the image nothing starts, and the false from m_gesture.end() tells endDrag so.
    if (!FloodFillGesture::seedAt(canvas, project, &seed))
        return;
    // A press that follows one never released: its preview must not reach
    // the new copy of the composite.
    m_gesture.end();
    if (samplesComposite(project)) {
        delete m_sampleCopy;
        m_sampleCopy = FloodFillGesture::copyComposite(project);
    }
    // The colour is chosen from the composite even when one layer is sampled, because the overlay
    // is seen against the composite. Without a composite the seed counts as black and gets the
    // orange.
    const ImageSurfaceBase *composite = project->compositeSurface();
    const QRgb colour = overlayColourFor(composite ? composite->pixelAt(seed.x(), seed.y()) : 0u);
    // Each press starts at zero tolerance; nothing carries over from the last drag.
    m_gesture.tolerance = 0.0f;
    m_gesture.begin(canvas, project, seed, sampleFor(project), colour, 0, 0.75f, m_contiguous, m_lumaOnly);
}

void MagicWandTool::dragShape(ImageCanvas *canvas, Project *, const float[2], Qt::KeyboardModifiers)
{
    m_gesture.drag(canvas);
}

void MagicWandTool::endDrag(ImageCanvas *, Project *project, const float[2], Qt::KeyboardModifiers)
{
    if (m_gesture.end()) {
        commitSelection(project);
        return;
    }
    // A press outside the image started nothing to select.
    m_dragMode = Idle;
    if (m_hasMadeSelection) {
        m_hasMadeSelection = false;
        emit hasMadeSelectionChanged();
    }
}

SelectionToolCommand *MagicWandTool::createSelectionCommand()
{
    // endDrag has ended the gesture before it commits, so the seed and tolerance must outlive
    // m_gesture.end().
    auto *command = new FloodFillSelectionCommand(sampleFor(project), m_gesture.seed);
    command->tolerance = m_gesture.tolerance;
    command->contiguous = m_contiguous;
    command->lumaOnly = m_lumaOnly;
    return command;
}
