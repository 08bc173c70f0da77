#ifndef DAUBRICK_FILTERPREVIEWPROVIDER_H
#define DAUBRICK_FILTERPREVIEWPROVIDER_H

#include "ImageProvider.h"

#include <memory>

class Filter;
class ImageSurfaceBase;

// A filter rendered once over a sample image, for preset thumbnails.
class FilterPreviewProvider : public ImageProvider
{
    Q_OBJECT
public:
    using ImageProvider::ImageProvider;
    ~FilterPreviewProvider() override;

    // Runs every preview pass of the filter over the whole source on the
    // calling thread. Called once, right after the provider is made.
    void renderFilter(Filter *filter, const ImageSurfaceBase *source);

    // The rendered pixels without a copy. The image keeps them alive on its
    // own, so it stays valid after the provider is gone; writing to it
    // detaches a copy and never reaches the provider's pixels.
    QImage image() override;

    const ImageSurfaceBase *surface() const { return m_surface.get(); }

private:
    std::shared_ptr<ImageSurfaceBase> m_surface;
};

#endif
