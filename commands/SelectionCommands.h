#ifndef DAUBRICK_SELECTIONCOMMANDS_H
#define DAUBRICK_SELECTIONCOMMANDS_H

#include "BitmapCommand.h"

#include <QPoint>
#include <QPointF>
#include <QVariant>
#include <QVector>

class Layer;

// A selection shape combined into the selection mask: painted into the
// project's stroke buffer, optionally feathered, then blended over the mask.
// combineMode: 0 replace, 1 add, 2 subtract.
class SelectionToolCommand : public SelectionCommand
{
    Q_OBJECT
    Q_PROPERTY(int combineMode MEMBER combineMode)
    Q_PROPERTY(int featherSize MEMBER featherSize)
public:
    using SelectionCommand::SelectionCommand;

    void apply(Project *project) override;
    // Paints the shape into scratch as opaque grey at the level of the
    // combine mode and returns its bounds.
    virtual QRect renderShape(ImageSurfaceBase *scratch) = 0;

    int combineMode = 0;
    int featherSize = 0;

protected:
    int shapeLevel() const { return combineMode == 2 ? 0 : 255; }
};

class SelectBoxCommand : public SelectionToolCommand
{
    Q_OBJECT
    Q_PROPERTY(QRect bound MEMBER bound)
public:
    SelectBoxCommand();

    QRect renderShape(ImageSurfaceBase *scratch) override;

    QRect bound;

protected:
    explicit SelectBoxCommand(const QString &name);
};

class SelectEllipseCommand : public SelectBoxCommand
{
    Q_OBJECT
public:
    SelectEllipseCommand();

    QRect renderShape(ImageSurfaceBase *scratch) override;
};

class SelectLassoCommand : public SelectionToolCommand
{
    Q_OBJECT
    Q_PROPERTY(QVariant verts READ verts WRITE setVerts)
public:
    SelectLassoCommand();

    QVariant verts() const;
    // Replaces the vertex list (non-finite vertices dropped) and its bounds.
    void setVerts(const QVariant &list);
    void apply(Project *project) override;
    QRect renderShape(ImageSurfaceBase *scratch) override;

    // The smallest rectangle that holds every pixel the polygon can paint.
    static QRect boundsOf(const QVector<QPointF> &points);

    QVector<QPointF> vertices;
    QRect shapeBounds;
};

// Shifts the selection by an offset; the uncovered area becomes unselected.
class MoveSelectionCommand : public SelectionCommand
{
    Q_OBJECT
    Q_PROPERTY(QPoint offset MEMBER offset)
public:
    MoveSelectionCommand();

    void apply(Project *project) override;

    QPoint offset;
};

class SelectAllCommand : public SelectionCommand
{
    Q_OBJECT
public:
    SelectAllCommand();

    void apply(Project *project) override;

    unsigned int fillValue = 0xffffffffu;

protected:
    explicit SelectAllCommand(const QString &name);
};

class SelectNoneCommand : public SelectAllCommand
{
    Q_OBJECT
public:
    SelectNoneCommand();
};

// The selection taken from a layer's mask, or from its alpha.
class LoadSelectionFromLayerCommand : public SelectionCommand
{
    Q_OBJECT
    Q_PROPERTY(int layerIdx MEMBER layerIdx)
    Q_PROPERTY(bool useMask MEMBER useMask)
public:
    LoadSelectionFromLayerCommand();
    LoadSelectionFromLayerCommand(int layerIdx, bool useMask);

    void prepare(Project *project) override;
    void apply(Project *project) override;

    int layerIdx = 0;
    bool useMask = true;
    Layer *layer = nullptr;
};

#endif
