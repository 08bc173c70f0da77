#ifndef DAUBRICK_ROTATELAYERCOMMAND_H
#define DAUBRICK_ROTATELAYERCOMMAND_H

#include "Command.h"

#include <QRect>

#include <FreeImage.h>

class CameraRawLayer;
class ImageSurfaceBase;

// Turns the selected bitmap or camera-raw layer (or the mask being edited) by
// any angle about the layer's middle, optionally cropping the canvas after.
class RotateLayerCommand : public HistoryCommand
{
    Q_OBJECT
    // Radians; positive turns clockwise on screen.
    Q_PROPERTY(float angle MEMBER angle)
    Q_PROPERTY(QRect cropRegion MEMBER cropRegion)
    Q_PROPERTY(bool autoCrop MEMBER autoCrop)
public:
    RotateLayerCommand();
    explicit RotateLayerCommand(float angle);
    RotateLayerCommand(float angle, const QRect &cropRegion);
    ~RotateLayerCommand() override;

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    float angle = 0.0f;
    QRect cropRegion;
    bool autoCrop = false;

    QRect oldCanvas;
    float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    QRect layerBounds;
    QRect warpRect;
    Project *project = nullptr;
    ImageSurfaceBase *surface = nullptr;
    CameraRawLayer *rawLayer = nullptr;
    ImageSurfaceBase *surfaceCopy = nullptr;
    FIBITMAP *rawCopy = nullptr;
    // The selection mask, when the crop cuts off part of the selection.
    ImageSurfaceBase *selectionCopy = nullptr;

private:
    bool cropsCanvas() const { return autoCrop && !cropRegion.isEmpty(); }
};

#endif
