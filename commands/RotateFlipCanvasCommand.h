#ifndef DAUBRICK_ROTATEFLIPCANVASCOMMAND_H
#define DAUBRICK_ROTATEFLIPCANVASCOMMAND_H

#include "Command.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QTransform>
#include <QVariant>

class Layer;

// Turns by quarter turns or mirrors the whole canvas with every layer and the
// selection, or only the selected layer within the canvas. The codes are the
// layers' rotate-and-flip codes: 0 a quarter turn clockwise, 1 a half turn,
// 2 a quarter turn anticlockwise, 3 mirrored left to right, 4 top to bottom.
class RotateFlipCanvasCommand : public HistoryCommand
{
    Q_OBJECT
    Q_PROPERTY(bool allLayers MEMBER allLayers)
public:
    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    virtual int transformType() const = 0;
    virtual int inverseTransformType() const = 0;

    Project *project = nullptr;
    bool allLayers = true;

protected:
    explicit RotateFlipCanvasCommand(bool allLayers);

private:
    // Where a layer's parts sat before a turn. Within a canvas whose sides
    // differ in parity a quarter turn and its inverse do not meet again
    // (the centred placement rounds both ways), a text's place loses its
    // fraction of a pixel, and a filter's handles need not survive a turn at
    // all, so undo puts them back as they were.
    struct Placement
    {
        Layer *layer = nullptr;
        bool hasSurface = false;
        QPoint surfaceOrigin;
        bool hasMask = false;
        QPoint maskOrigin;
        bool hasRaw = false;
        QPoint rawPosition;
        bool hasParameters = false;
        QVariant parameters;
        bool hasText = false;
        QPointF textPosition;
        QTransform textTransform;
    };

    void rotateFlip(int code);
    QList<Layer *> affectedLayers() const;
    void savePlacements();
    void restorePlacements();

    Layer *m_layer = nullptr;
    QList<Placement> m_placements;
};

class Rotate90Command : public RotateFlipCanvasCommand
{
    Q_OBJECT
public:
    explicit Rotate90Command(bool allLayers = true);
    int transformType() const override { return 0; }
    int inverseTransformType() const override { return 2; }
};

class Rotate180Command : public RotateFlipCanvasCommand
{
    Q_OBJECT
public:
    explicit Rotate180Command(bool allLayers = true);
    int transformType() const override { return 1; }
    int inverseTransformType() const override { return 1; }
};

class Rotate270Command : public RotateFlipCanvasCommand
{
    Q_OBJECT
public:
    explicit Rotate270Command(bool allLayers = true);
    int transformType() const override { return 2; }
    int inverseTransformType() const override { return 0; }
};

class FlipHorizontalCommand : public RotateFlipCanvasCommand
{
    Q_OBJECT
public:
    explicit FlipHorizontalCommand(bool allLayers = true);
    int transformType() const override { return 3; }
    int inverseTransformType() const override { return 3; }
};

class FlipVerticalCommand : public RotateFlipCanvasCommand
{
    Q_OBJECT
public:
    explicit FlipVerticalCommand(bool allLayers = true);
    int transformType() const override { return 4; }
    int inverseTransformType() const override { return 4; }
};

#endif
