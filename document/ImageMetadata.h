#ifndef DAUBRICK_IMAGEMETADATA_H
#define DAUBRICK_IMAGEMETADATA_H

#include <FreeImage.h>

// The metadata of an imported image, kept so that an export can carry it
// back. It lives on a 1 x 1 holder bitmap.
class ImageMetadata
{
public:
    explicit ImageMetadata(FIBITMAP *source);
    ~ImageMetadata();

    ImageMetadata(const ImageMetadata &) = delete;
    ImageMetadata &operator=(const ImageMetadata &) = delete;

    FIBITMAP *holder() const { return m_holder; }

private:
    FIBITMAP *m_holder;
};

#endif
