#ifndef DAUBRICK_BITMAPCOMMAND_H
#define DAUBRICK_BITMAPCOMMAND_H

#include "Command.h"

#include <QRect>

class ImageSurfaceBase;
class Selection;

// An undoable change to the pixels of one surface (a layer, a layer mask or
// the selection mask). It saves one copy of the pixels inside its dirty
// region before the change; undo and redo swap that copy with the surface,
// so a command holds a single copy however often it is undone.
//
// Undo and redo are exact: a swap gives the surface back the very bounds and
// pixels of the state it returns to. That holds as long as the command's
// apply changes nothing outside the dirty region but the surface's extent:
// it may grow the surface (the new pixels hold the default pixel) and crop
// it through cropTarget, never through a plain cropToContent, which drops
// transparent pixels whose colour a swap could not bring back.
class BitmapCommand : public HistoryCommand
{
    Q_OBJECT
    Q_PROPERTY(QRect dirtyRegion MEMBER dirtyRegion)
public:
    BitmapCommand();
    explicit BitmapCommand(const QString &name);
    ~BitmapCommand() override;

    // Saves target's pixels inside the dirty region, and its bounds from
    // before this command grew it (growTargetToRegion, growTarget). Without
    // the memory for the copy it sets failed and returns false; the caller
    // then changes nothing.
    bool capture(ImageSurfaceBase *target);
    // Enlarges a resizable surface to cover the dirty region within the image
    // and clips the dirty region to the result. The surface only grows.
    void growTargetToRegion(Project *project, ImageSurfaceBase *surface);
    // Enlarges a resizable surface to its bounds united with r; false when it
    // could not grow. Either may come before capture.
    bool growTarget(ImageSurfaceBase *surface, const QRect &r);
    // Shrinks the captured surface to its content, keeping every pixel
    // outside the dirty region that is not exactly the default pixel.
    void cropTarget(ImageSurfaceBase *surface);

    // The swap. When it cannot get the memory for the new copy it changes
    // neither the target nor the saved copy and sets swapFailed.
    void undo() override;
    void redo() override;

    // The region the command changes, image coordinates, inclusive.
    QRect dirtyRegion;
    // The bounds of the state the saved copy belongs to.
    QRect savedBounds;
    ImageSurfaceBase *target = nullptr;
    ImageSurfaceBase *saved = nullptr;
    // The last undo or redo could not run for want of memory.
    bool swapFailed = false;

protected:
    bool swap();

private:
    void noteBoundsBeforeGrowth(ImageSurfaceBase *surface);

    // The surface this command grew before capturing it, and its bounds then.
    ImageSurfaceBase *m_grown = nullptr;
    QRect m_boundsBeforeGrowth;
};

// A bitmap command on the selection mask that keeps the selection's bounds in
// step after every swap.
class SelectionCommand : public BitmapCommand
{
    Q_OBJECT
public:
    using BitmapCommand::BitmapCommand;

    void undo() override;
    void redo() override;

    Selection *selection = nullptr;
};

#endif
