#ifndef DAUBRICK_SPOTHEALTOOL_H
#define DAUBRICK_SPOTHEALTOOL_H

#include "BrushTool.h"

// Marks a blemish with a soft brush; the stroke shows inverted while it is
// drawn, and on release a SpotHealCommand heals what it covers.
class SpotHealTool : public BrushTool {
public:
    SpotHealTool();

    using BrushTool::compositePreview;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect, const StrokeLook &look) override;
    QString toolName() override;
    QString basicControls() override;
    QString icon() override;
    BitmapCommand *createStrokeCommand() override;
};

#endif
