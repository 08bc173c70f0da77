#ifndef DAUBRICK_FILTERCOMMAND_H
#define DAUBRICK_FILTERCOMMAND_H

#include "BitmapCommand.h"

class Filter;
class Selection;

// Writes a finished filter result into the surface it was computed for: a
// layer's edited surface, or the selection mask for a selection filter.
// With a selection, a layer takes the result through the mask.
class FilterCommand : public BitmapCommand
{
    Q_OBJECT
public:
    // The result is read by apply() only and may be deleted afterwards.
    FilterCommand(Filter *filter, const ImageSurfaceBase *result, ImageSurfaceBase *target);

    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    Filter *filter;
    const ImageSurfaceBase *result;
    Selection *selection = nullptr;

private:
    bool m_selectionFilter;
};

#endif
