#ifndef DAUBRICK_TRANSFORMCOMMAND_H
#define DAUBRICK_TRANSFORMCOMMAND_H

#include "BitmapCommand.h"

#include <QRectF>
#include <QVariant>

class Selection;

// The rectangle of whole pixels a fractional rectangle covers: left, top,
// width and height each go to the nearest integer, halves upward (2.5 gives
// 3, -2.5 gives -2). The caller keeps the values well inside the int range.
QRect wholePixelRect(const QRectF &r);

// Maps the selected pixels of the selected layer's edit surface (or, with
// nothing selected, the whole layer) onto four corners. With a selection the
// selection moves with the pixels: it becomes their coverage.
class TransformCommand : public BitmapCommand
{
    Q_OBJECT
    // A list of four QPointF: where the source's top-left, top-right,
    // bottom-right and bottom-left go.
    Q_PROPERTY(QVariant corners READ cornerList WRITE setCornerList)
public:
    TransformCommand();
    explicit TransformCommand(const float quad[4][2]);
    ~TransformCommand() override;

    QVariant cornerList() const;
    // Takes the first four elements. A shorter list leaves every corner at 0,
    // a command that refuses to apply, rather than a half-given quad.
    void setCornerList(const QVariant &list);

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    Selection *selection = nullptr;
    BitmapCommand *maskCommand = nullptr;

protected:
    explicit TransformCommand(const QString &name);
};

// Turns a quarter turn clockwise and/or mirrors the selected pixels within the
// selection's bounds, through the transform above.
class RotateFlipSelectionCommand : public TransformCommand
{
    Q_OBJECT
    Q_PROPERTY(bool rotate90 MEMBER rotate90)
    Q_PROPERTY(bool flipX MEMBER flipX)
    Q_PROPERTY(bool flipY MEMBER flipY)
public:
    RotateFlipSelectionCommand();
    RotateFlipSelectionCommand(bool rotate90, bool flipX, bool flipY);

    void apply(Project *project) override;

    bool rotate90 = false;
    bool flipX = false;
    bool flipY = false;
};

#endif
