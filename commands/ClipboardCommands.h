#ifndef DAUBRICK_CLIPBOARDCOMMANDS_H
#define DAUBRICK_CLIPBOARDCOMMANDS_H

#include "Command.h"

#include <QRect>

class BitmapLayer;
class ClearSelectionCommand;
class ImageSurfaceBase;
class Layer;

// Puts the pixels of source inside the project's selection (all of source
// when nothing is selected) on the system clipboard as one straight-alpha
// ARGB image, and records in the main window where they lie in the image.
// Returns that rectangle; the null rectangle when nothing was copied, in which
// case the clipboard keeps what it had. Partly selected pixels come out partly
// transparent. The caller holds the project mutex.
QRect copyToClipboard(Project *project, const ImageSurfaceBase *source);

// Copies what the selected layer's edit surface (its mask while the mask is
// selected) holds inside the selection.
class CopyCommand : public Command
{
    Q_OBJECT
public:
    CopyCommand();

    void execute(Project *project) override;
};

// Copies what is visible: every visible layer composited.
class CopyMergedCommand : public Command
{
    Q_OBJECT
public:
    CopyMergedCommand();

    void execute(Project *project) override;
};

// Copies like CopyCommand, then removes the copied pixels' coverage (a mask
// hides them). Fails, leaving the layer alone, when nothing was copied.
// Undo and redo leave the clipboard as it is.
class CutCommand : public HistoryCommand
{
    Q_OBJECT
public:
    CutCommand();
    ~CutCommand() override;

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    ClearSelectionCommand *clearCommand = nullptr;
};

// Adds the clipboard's image as a new bitmap layer above the selected one:
// where it was copied from when the program's last copy had its size and lay
// within the image, else centred on the canvas.
class PasteCommand : public HistoryCommand
{
    Q_OBJECT
public:
    PasteCommand();
    ~PasteCommand() override;

    void prepare(Project *project) override;
    void undo() override;
    void redo() override;

    bool inProject = false;
    Project *project = nullptr;
    // Owned while it is not in the project.
    BitmapLayer *layer = nullptr;
    Layer *above = nullptr;
};

#endif
