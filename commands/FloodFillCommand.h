#ifndef DAUBRICK_FLOODFILLCOMMAND_H
#define DAUBRICK_FLOODFILLCOMMAND_H

#include "BitmapCommand.h"

#include <QColor>
#include <QPoint>

// Fills the region around a seed pixel of a layer surface with a colour: the
// region is recomputed at full precision, its coverage becomes the alpha of
// the colour in the project's stroke buffer, and that is blended into the
// surface through the selection. Only the flood-fill tool can give it a
// surface; one built by name fails when executed.
class FloodFillCommand : public BitmapCommand
{
    Q_OBJECT
    Q_PROPERTY(QPoint pos MEMBER pos)
    Q_PROPERTY(float tolerance MEMBER tolerance)
    Q_PROPERTY(bool antialias MEMBER antialias)
    Q_PROPERTY(bool contiguous MEMBER contiguous)
    Q_PROPERTY(bool lumaOnly MEMBER lumaOnly)
    Q_PROPERTY(QColor colour MEMBER colour)
    Q_PROPERTY(float opacity MEMBER opacity)
    Q_PROPERTY(int blendMode MEMBER blendMode)
public:
    FloodFillCommand();
    // sample is where the colours are read; when it is not target, the
    // command owns it.
    FloodFillCommand(ImageSurfaceBase *target, ImageSurfaceBase *sample, const QPoint &pos);
    ~FloodFillCommand() override;

    void apply(Project *project) override;

    // The seed; the surface filled is BitmapCommand::target, never owned.
    QPoint pos;
    // Released by apply, whether it succeeds or fails, or with the command.
    ImageSurfaceBase *sample = nullptr;
    QColor colour;
    float tolerance = 0.0f;
    bool antialias = true;
    bool contiguous = true;
    bool lumaOnly = false;
    float opacity = 1.0f;
    int blendMode = 0;

private:
    // Paints the colour with the region's coverage as alpha into work over
    // rect and makes the region the dirty region. False when the coverage
    // could not be computed.
    bool fill(ImageSurfaceBase *work, const QRect &rect);
    void releaseSample();
};

#endif
