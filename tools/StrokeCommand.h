#ifndef DAUBRICK_STROKECOMMAND_H
#define DAUBRICK_STROKECOMMAND_H

#include "BitmapCommand.h"
#include "BrushTool.h"

// Lays one brush stroke from the project's stroke buffer onto the selected
// layer (or its selected mask) on the command thread, in strips of rows on
// the pool, through the tool's compositing and the look the stroke had when
// it was committed; the buffer is left empty for the next stroke.
class StrokeCommand : public BitmapCommand {
    Q_OBJECT
public:
    explicit StrokeCommand(BrushTool *tool);

    void apply(Project *project) override;
    bool runsOnCommandThread() override;

    BrushTool *tool = nullptr;
    StrokeLook look;
};

#endif
