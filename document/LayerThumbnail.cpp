#include "LayerThumbnail.h"

#include "ImageSurface.h"

#include <QColor>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace {

// The surface indices one axis of the thumbnail reads: for each thumbnail
// pixel in [begin, end), `per` indices spread evenly over the span of the
// surface that pixel covers (one, the nearest, when the thumbnail enlarges).
struct Taps
{
    int begin = 0;
    int end = 0;
    int per = 1;
    QVarLengthArray<int, 160 * LayerThumbnail::MaxSamples> index;
};

// targetStart and targetLength place the whole surface (sourceLength pixels)
// on the thumbnail axis, which is picture pixels long; only the part that
// lands on the picture is sampled.
Taps tapsFor(qint64 targetStart, qint64 targetLength, int sourceLength, int picture)
{
    Taps taps;
    taps.begin = int(std::clamp<qint64>(targetStart, 0, picture));
    taps.end = int(std::clamp<qint64>(targetStart + targetLength, 0, picture));
    const double step = double(sourceLength) / double(targetLength);
    taps.per = step <= 1.0 ? 1 : std::min(LayerThumbnail::MaxSamples, int(std::ceil(step)));
    taps.index.reserve((taps.end - taps.begin) * taps.per);
    for (int t = taps.begin; t < taps.end; ++t) {
        const double from = double(t - targetStart) * step;
        for (int i = 0; i < taps.per; ++i) {
            const double at = from + (double(i) + 0.5) * step / double(taps.per);
            taps.index.append(int(std::clamp<double>(std::floor(at), 0.0, double(sourceLength - 1))));
        }
    }
    return taps;
}

} // namespace

LayerThumbnail::LayerThumbnail(int width, int height, QObject *parent)
    : ImageProvider(parent)
{
    // A degenerate canvas still gets a one-pixel picture rather than a
    // division by zero.
    const int w = std::max(1, width);
    const int h = std::max(1, height);
    const float aspect = float(w) / float(h);
    if (aspect > 1.0f) {
        m_scale = 160.0f / float(w);
        m_size = QSize(160, std::max(1, int(160.0f / aspect)));
    } else {
        m_scale = 160.0f / float(h);
        m_size = QSize(std::max(1, int(aspect * 160.0f)), 160);
    }
    m_image = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(0);
}

void LayerThumbnail::unbind()
{
    disconnect(m_changed);
    disconnect(m_destroyed);
    m_surface = nullptr;
}

void LayerThumbnail::setSurface(ImageSurfaceBase *surface, Pixels pixels)
{
    if (surface == m_surface)
        return;
    unbind();
    m_surface = surface;
    if (surface) {
        // Direct: the surface may change, and be deleted, on the command
        // thread while this object lives on the GUI thread.
        m_changed = connect(surface, &ImageSurfaceBase::dataChanged, this, &LayerThumbnail::update,
                            Qt::DirectConnection);
        m_destroyed = connect(
            surface, &QObject::destroyed, this,
            [this](QObject *gone) {
                if (static_cast<QObject *>(m_surface) == gone)
                    unbind();
            },
            Qt::DirectConnection);
    }
    emit imageChanged();
    // A mask's zero pixels still draw as black, so only a colour surface
    // may skip the read.
    redraw(pixels != Pixels::Zero || !surface || surface->isMonochrome());
}

QImage LayerThumbnail::image()
{
    QMutexLocker locker(&m_lock);
    return m_image;
}

void LayerThumbnail::update()
{
    redraw(true);
}

void LayerThumbnail::redraw(bool readPixels)
{
    const ImageSurfaceBase *surface = m_surface;
    if (!surface)
        return;
    QImage next(m_size, QImage::Format_ARGB32_Premultiplied);
    if (next.isNull())
        return;
    // The default pixel is straight ARGB; the picture is premultiplied.
    next.fill(QColor::fromRgba(surface->defaultPixel()));
    // Zero pixels are transparent: laid over the default pixel they leave it.
    if (readPixels && !surface->isEmpty())
        draw(next, surface);
    {
        QMutexLocker locker(&m_lock);
        m_image = next;
    }
    emit imageChanged();
}

void LayerThumbnail::draw(QImage &picture, const ImageSurfaceBase *surface) const
{
    const qint64 left = qint64(float(surface->origin().x()) * m_scale);
    const qint64 top = qint64(float(surface->origin().y()) * m_scale);
    const qint64 width = std::max<qint64>(1, qint64(float(surface->width()) * m_scale));
    const qint64 height = std::max<qint64>(1, qint64(float(surface->height()) * m_scale));
    const Taps columns = tapsFor(left, width, surface->width(), picture.width());
    const Taps rows = tapsFor(top, height, surface->height(), picture.height());
    if (columns.begin >= columns.end || rows.begin >= rows.end)
        return;

    const unsigned int *pixels = surface->constPixels();
    const qsizetype stride = surface->width();
    const unsigned int count = unsigned(columns.per * rows.per);
    const bool mask = surface->isMonochrome();
    const unsigned int background = reinterpret_cast<const unsigned int *>(picture.constScanLine(0))[0];
    for (int y = rows.begin; y < rows.end; ++y) {
        const int *sourceRows = rows.index.constData() + qsizetype(y - rows.begin) * rows.per;
        auto *out = reinterpret_cast<unsigned int *>(picture.scanLine(y));
        for (int x = columns.begin; x < columns.end; ++x) {
            const int *sourceColumns = columns.index.constData() + qsizetype(x - columns.begin) * columns.per;
            if (mask) {
                // A mask's alpha byte says nothing about coverage: its low
                // byte is shown as opaque grey.
                unsigned int sum = 0;
                for (int j = 0; j < rows.per; ++j) {
                    const unsigned int *row = pixels + sourceRows[j] * stride;
                    for (int i = 0; i < columns.per; ++i)
                        sum += row[sourceColumns[i]] & 0xffu;
                }
                const unsigned int g = (sum + count / 2) / count;
                out[x] = 0xff000000u | g * 0x010101u;
                continue;
            }
            // Straight colours are averaged by their alpha and laid over the
            // default pixel, as painting them would.
            unsigned int a = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < rows.per; ++j) {
                const unsigned int *row = pixels + sourceRows[j] * stride;
                for (int i = 0; i < columns.per; ++i) {
                    const unsigned int p = row[sourceColumns[i]];
                    const unsigned int pa = p >> 24;
                    a += pa;
                    r += ((p >> 16) & 0xffu) * pa;
                    g += ((p >> 8) & 0xffu) * pa;
                    b += (p & 0xffu) * pa;
                }
            }
            const unsigned int sa = (a + count / 2) / count;
            const unsigned int weight = 255u * count;
            const unsigned int sr = (r + weight / 2) / weight;
            const unsigned int sg = (g + weight / 2) / weight;
            const unsigned int sb = (b + weight / 2) / weight;
            const unsigned int keep = 255u - sa;
            const auto over = [keep](unsigned int source, unsigned int below) {
                return source + (below * keep + 127u) / 255u;
            };
            out[x] = over(sa, background >> 24) << 24 | over(sr, (background >> 16) & 0xffu) << 16
                | over(sg, (background >> 8) & 0xffu) << 8 | over(sb, background & 0xffu);
        }
    }
}
