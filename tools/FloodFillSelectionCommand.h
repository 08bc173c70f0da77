#ifndef DAUBRICK_FLOODFILLSELECTIONCOMMAND_H
#define DAUBRICK_FLOODFILLSELECTIONCOMMAND_H

#include "SelectionCommands.h"

#include <QPoint>

// The magic wand's selection: the region grown from a seed pixel in a
// sample's colours, with the flood fill's coverage (softened edge included),
// combined into the selection like any selection tool's shape.
class FloodFillSelectionCommand : public SelectionToolCommand
{
    Q_OBJECT
    Q_PROPERTY(QPoint pos MEMBER pos)
    Q_PROPERTY(float tolerance MEMBER tolerance)
    Q_PROPERTY(bool antialias MEMBER antialias)
    Q_PROPERTY(bool contiguous MEMBER contiguous)
    Q_PROPERTY(bool lumaOnly MEMBER lumaOnly)
public:
    // sample is read while the command applies; it is not owned.
    FloodFillSelectionCommand(const ImageSurfaceBase *sample, const QPoint &pos);

    QRect renderShape(ImageSurfaceBase *scratch) override;

    const ImageSurfaceBase *sample = nullptr;
    QPoint pos;
    float tolerance = 0.1f;
    bool antialias = true;
    bool contiguous = true;
    bool lumaOnly = false;
};

#endif
