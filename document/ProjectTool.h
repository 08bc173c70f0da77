#ifndef DAUBRICK_PROJECTTOOL_H
#define DAUBRICK_PROJECTTOOL_H

#include "LateUpcast.h"

class ImageSurfaceBase;
class Layer;
class Paint16Surface;
class Project;
class Tool;
struct StepRect;

// What a project asks of its current tool: to be activated and deactivated
// around its work, and the live preview of its pending work that the
// compositor shows in place of the selected layer or over the composite.
// Every tool implements it; the project reaches it from the Tool pointer it
// holds.
class ProjectTool
{
public:
    // Null for null.
    static ProjectTool *of(Tool *tool) { return LateUpcast<ProjectTool, Tool>::of(tool); }

    virtual void activate(Project *project) = 0;
    virtual void deactivate(Project *project) = 0;
    virtual bool hasPreview() = 0;
    virtual bool previewsOverComposite() = 0;
    virtual bool previewsCameraRawLayer() = 0;
    virtual ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                               const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                               const StepRect &rect) = 0;
    virtual ImageSurfaceBase *compositeLayerPreview(ImageSurfaceBase *dst, Layer *layer, const Paint16Surface *stroke,
                                                    const StepRect &rect) = 0;

protected:
    ~ProjectTool() = default;
};

#endif
