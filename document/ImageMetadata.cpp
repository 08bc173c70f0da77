/*
 * Clones a bitmap's metadata into a holder freed here; the source stays the caller's.
 */
#include "ImageMetadata.h"

ImageMetadata::ImageMetadata(FIBITMAP *source)
    : m_holder(FreeImage_Allocate(1, 1, 32))
{
    if (m_holder && source)
        FreeImage_CloneMetadata(m_holder, source);
}

ImageMetadata::~ImageMetadata()
{
    if (m_holder)
        FreeImage_Unload(m_holder);
}
