#ifndef DAUBRICK_VECTORLAYER_H
#define DAUBRICK_VECTORLAYER_H

#include "Layer.h"

// A layer kind without pixels of its own. Nothing in the program makes one;
// it exists so that the kind's number keeps its meaning.
class VectorLayer : public Layer
{
    Q_OBJECT
public:
    explicit VectorLayer(Project *project, QObject *parent = nullptr);

    ImageProvider *layerThumbnail() override { return nullptr; }
    Layer *duplicate() override { return nullptr; }
    // Shows nothing: there are no pixels to show.
    ImageSurfaceBase *sourceSurface(ImageSurfaceBase *, const ImageSurfaceBase *, const StepRect &) override
    {
        return nullptr;
    }
};

#endif
