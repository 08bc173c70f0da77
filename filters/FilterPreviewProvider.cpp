/*
 * Runs a filter's preview passes over a whole image, alternating between two buffers, and offers
 * the result as a QImage. The new surface replaces the old one only after the last pass, so
 * image() is null until a render has succeeded. The provider and the images it hands out share
 * ownership of the pixels.
 */
#include "FilterPreviewProvider.h"

#include "Filter.h"
#include "ImageSurface.h"

#include <memory>

namespace {

// Frees the shared hold an image had on the provider's pixels.
void releaseSurface(void *hold)
{
    delete static_cast<std::shared_ptr<ImageSurfaceBase> *>(hold);
}

} // namespace

FilterPreviewProvider::~FilterPreviewProvider() = default;

void FilterPreviewProvider::renderFilter(Filter *filter, const ImageSurfaceBase *source)
{
    if (!filter || !source)
        return;
    const QRect r = source->bounds();
    auto surface = std::make_shared<ImageSurfaceBase>(r);
    ImageSurfaceBase scratch(r);
    if (surface->bounds() != r || scratch.bounds() != r)
        return; // no memory: no thumbnail
    FilterProcess job(nullptr, filter, source, source, surface.get(), StepRect(r, 1), false, 0, QRect());
    const int n = filter->passCount(false);
    ImageSurfaceBase *buffers[2] = {surface.get(), &scratch};
    // Two passes start at 1 and write scratch, then surface; three start at 0 and write surface,
    // scratch, surface.
    int destination = (n & 1) ^ 1;
    const ImageSurfaceBase *passSource = source;
    for (int p = 0; p < n; ++p) {
        job.passSource = passSource;
        job.passDestination = buffers[destination];
        job.pass = p;
        job.rowsDone = 0;
        job.rowsTotal = 1;
        job.tables = filter->beginPass(p);
        filter->processTile(job.passDestination, job.passSource, &job);
        passSource = job.passDestination;
        destination ^= 1;
    }
    m_surface = std::move(surface);
    emit imageChanged();
}

QImage FilterPreviewProvider::image()
{
    if (!m_surface || m_surface->isEmpty())
        return QImage();
    const ImageSurfaceBase *s = m_surface.get();
    // QImage passes one pointer to its cleanup function, so the shared hold lives on the heap
    // until releaseSurface deletes it.
    auto *hold = new std::shared_ptr<ImageSurfaceBase>(m_surface);
    return QImage(reinterpret_cast<const uchar *>(s->constPixels()), s->width(), s->height(),
                  qsizetype(s->width()) * 4, QImage::Format_ARGB32, releaseSurface, hold);
}
