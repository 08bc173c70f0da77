// Copies between surfaces, alpha-to-grey conversions, the step-gap filler,
// the masked mix, quarter turns and flips, channel planes and PNG.

#include "ImageSurface.h"
#include "SharedWords.h"
#include "SurfaceInternal.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <new>

using SurfaceInternal::greyPixel;
using SurfaceInternal::mixPixel;
using SurfaceInternal::regionOf;

namespace {

// Number of grid positions first, first + n, ... that do not pass last.
// Counting instead of stepping a coordinate keeps loops near INT_MAX from
// overflowing.
inline int stepCount(int first, int last, int n)
{
    return last < first ? 0 : int((qint64(last) - first) / n + 1);
}

// The one loop behind the copies and conversions: every visited pixel of v
// (both surfaces cover it) becomes fn of src's pixel at the same coordinates.
template <typename PixelFn>
void mapRegion(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const QRect &v, int n, PixelFn fn)
{
    if (v.isEmpty())
        return;
    const int rows = stepCount(v.top(), v.bottom(), n);
    const int cols = stepCount(v.left(), v.right(), n);
    const size_t stride = size_t(n);
    for (int k = 0; k < rows; ++k) {
        const int py = v.top() + k * n;
        unsigned int *d = dst->pixelPtr(v.left(), py);
        const unsigned int *s = src->constPixelPtr(v.left(), py);
        if (n == 1) {
            for (int i = 0; i < cols; ++i)
                d[i] = fn(s[i]);
        } else {
            for (size_t i = 0, o = 0; i < size_t(cols); ++i, o += stride)
                d[o] = fn(s[o]);
        }
    }
}

void copyRows(ImageSurfaceBase *dst, const ImageSurfaceBase *src, const QRect &v)
{
    if (v.isEmpty())
        return;
    const size_t bytes = size_t(v.width()) * 4;
    for (int py = v.top(), k = 0; k < v.height(); ++k, ++py)
        std::memcpy(dst->pixelPtr(v.left(), py), src->constPixelPtr(v.left(), py), bytes);
}

inline unsigned int alphaAsGrey(unsigned int p)
{
    return greyPixel(p >> 24);
}

// The source composited on white, read in its blue channel.
inline unsigned int flattenedOnWhite(unsigned int p)
{
    const unsigned int a = p >> 24;
    const unsigned int b = p & 0xff;
    return greyPixel(255 - a * (255 - b) / 255);
}

// The row of s under image columns left..right of row py when s covers them
// without wrapping, so the inner loop can read it directly; null otherwise.
inline const unsigned int *directRow(const ImageSurfaceBase *s, int py, int left, int right)
{
    const QRect b = s->bounds();
    if (s->wrapMode() || py < b.top() || py > b.bottom() || left < b.left() || right > b.right())
        return nullptr;
    return s->constPixelPtr(left, py);
}

inline unsigned int maskedMix(unsigned int lower, unsigned int upper, unsigned int m)
{
    if (m == 0)
        return lower;
    if (m == 255)
        return upper;
    return mixPixel(upper, lower, m);
}

// Transposes src (w x h) into dst (h x w) in cache-sized tiles. With
// reverseRows the transposed rows are stored bottom to top, with
// reverseColumns each one right to left.
void transpose(unsigned int *dst, const unsigned int *src, int w, int h, bool reverseRows, bool reverseColumns)
{
    constexpr int Tile = 32;
    for (int v0 = 0; v0 < h; v0 += Tile) {
        const int v1 = std::min(h, v0 + Tile);
        for (int u0 = 0; u0 < w; u0 += Tile) {
            const int u1 = std::min(w, u0 + Tile);
            for (int v = v0; v < v1; ++v) {
                const unsigned int *s = src + qsizetype(v) * w;
                const int col = reverseColumns ? h - 1 - v : v;
                for (int u = u0; u < u1; ++u) {
                    const int row = reverseRows ? w - 1 - u : u;
                    dst[qsizetype(row) * h + col] = s[u];
                }
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Copies

void ImageSurfaceBase::copyFrom(const ImageSurfaceBase *src)
{
    if (!src || src == this)
        return;
    copyRows(this, src, bounds() & src->bounds());
}

void ImageSurfaceBase::copyFromRect(const ImageSurfaceBase *src, const StepRect &r)
{
    if (!src || src == this)
        return;
    const QRect v = regionOf(r, bounds() & src->bounds());
    if (r.step == 1)
        copyRows(this, src, v);
    else
        mapRegion(this, src, v, r.step, [](unsigned int p) { return p; });
}

void ImageSurfaceBase::copyDownsampled(const ImageSurfaceBase *src, const StepRect &r)
{
    if (!src)
        return;
    const int n = r.step;
    const QRect a = regionOf(r, src->bounds());
    if (a.isEmpty() || (n == 1 && src == this))
        return;
    // a is aligned, so a.left() and a.top() are exact multiples of n. The
    // destination range is clipped to this surface; the samples stay on the
    // grid of the source rectangle.
    const int x0 = std::max(a.left() / n, m_x);
    const int y0 = std::max(a.top() / n, m_y);
    const int x1 = std::min(floorDiv(a.right(), n), bounds().right());
    const int y1 = std::min(floorDiv(a.bottom(), n), bounds().bottom());
    if (x1 < x0 || y1 < y0)
        return;
    // Each pixel is stored as one word: display levels are sampled under the
    // pointer while passes store them.
    const size_t cols = size_t(x1 - x0 + 1);
    for (int Y = y0; Y <= y1; ++Y)
        storeSharedWords(pixelPtr(x0, Y), src->constPixelPtr(x0 * n, Y * n), cols, size_t(n));
}

void ImageSurfaceBase::copyAlphaAsGrey(const ImageSurfaceBase *src)
{
    if (src)
        mapRegion(this, src, bounds() & src->bounds(), 1, alphaAsGrey);
}

void ImageSurfaceBase::copyAlphaAsGreyRect(const ImageSurfaceBase *src, const StepRect &r)
{
    if (src)
        mapRegion(this, src, regionOf(r, bounds() & src->bounds()), r.step,
                  [](unsigned int p) { return alphaAsGrey(p); });
}

void ImageSurfaceBase::flattenOnWhiteToGrey(const ImageSurfaceBase *src)
{
    if (src)
        mapRegion(this, src, bounds() & src->bounds(), 1, flattenedOnWhite);
}

// ---------------------------------------------------------------------------
// Stepped renders and masked mixing

void ImageSurfaceBase::fillStepGaps(const StepRect &r)
{
    const int n = r.step;
    if (n <= 1)
        return;
    const QRect clip = r.rect() & bounds();
    if (clip.isEmpty())
        return;
    // The cells are anchored at r's corner whatever part of r lies inside the
    // surface. A cell whose sampled pixel lies outside the surface has nothing
    // to spread, so only cells starting at or after the clip's corner are
    // filled.
    const qint64 xs = r.x0 + (qint64(clip.left()) - r.x0 + n - 1) / n * n;
    const qint64 ys = r.y0 + (qint64(clip.top()) - r.y0 + n - 1) / n * n;
    if (xs > clip.right() || ys > clip.bottom())
        return;
    const int left = int(xs);
    const int top = int(ys);
    const int right = clip.right();
    const int bottom = clip.bottom();
    const int span = right - left + 1;
    const int cellsPerRow = stepCount(left, right, n);
    const int sampledRows = stepCount(top, bottom, n);
    for (int k = 0; k < sampledRows; ++k) {
        const int y = top + k * n;
        unsigned int *row = pixelPtr(left, y);
        if (n == 2) {
            // The common step of a zoomed-out view: one copy a cell, the
            // last cell perhaps cut short.
            for (int c = 0; c + 1 < span; c += 2)
                row[c + 1] = row[c];
        } else {
            for (int c = 0; c < cellsPerRow; ++c) {
                unsigned int *p = row + qsizetype(c) * n;
                const int cell = std::min(n, span - c * n);
                std::fill(p + 1, p + cell, *p);
            }
        }
        const int below = std::min(n, bottom - y + 1);
        for (int j = 1; j < below; ++j)
            std::memcpy(pixelPtr(left, y + j), row, size_t(span) * 4);
    }
}

void ImageSurfaceBase::mixMasked(const ImageSurfaceBase *lower, const ImageSurfaceBase *upper,
                                 const ImageSurfaceBase *mask, const StepRect &r)
{
    if (!lower || !upper)
        return;
    // Without a mask everything is selected: this takes upper.
    const QRect v = regionOf(r, mask ? bounds() & mask->bounds() : bounds());
    if (v.isEmpty())
        return;
    const int n = r.step;
    const int rows = stepCount(v.top(), v.bottom(), n);
    const int cols = stepCount(v.left(), v.right(), n);
    const size_t stride = size_t(n);
    for (int k = 0; k < rows; ++k) {
        const int py = v.top() + k * n;
        unsigned int *d = pixelPtr(v.left(), py);
        const unsigned int *mp = mask ? mask->constPixelPtr(v.left(), py) : nullptr;
        const unsigned int *lp = directRow(lower, py, v.left(), v.right());
        const unsigned int *up = directRow(upper, py, v.left(), v.right());
        if (mp && lp && up) {
            for (size_t i = 0, o = 0; i < size_t(cols); ++i, o += stride)
                d[o] = maskedMix(lp[o], up[o], mp[o] & 0xff);
            continue;
        }
        // Operands smaller than the region or wrapping: read them through
        // the surfaces' edge rule.
        for (int i = 0; i < cols; ++i) {
            const int px = v.left() + i * n;
            const size_t o = size_t(i) * stride;
            const unsigned int m = mp ? mp[o] & 0xff : 255;
            const unsigned int l = lp ? lp[o] : lower->pixelAt(px, py);
            const unsigned int u = up ? up[o] : upper->pixelAt(px, py);
            d[o] = maskedMix(l, u, m);
        }
    }
}

// ---------------------------------------------------------------------------
// Orientation

void ImageSurfaceBase::flipRotate(int code, const QRect &canvas)
{
    if (code < 0 || code > 4)
        return;
    const qint64 W = canvas.width();
    const qint64 H = canvas.height();
    const qint64 x = m_x;
    const qint64 y = m_y;
    const qint64 w = m_width;
    const qint64 h = m_height;
    const qsizetype count = qsizetype(m_width) * m_height;

    switch (code) {
    case 0:
    case 2: {
        // A quarter turn needs a second buffer; without one nothing changes.
        unsigned int *tmp = allocateBuffer(m_width, m_height);
        if (!tmp)
            return;
        if (count > 0) {
            transpose(tmp, m_pixels, m_width, m_height, code == 2, code == 0);
            std::memcpy(m_pixels, tmp, size_t(count) * 4);
        }
        freeBuffer(tmp);
        std::swap(m_width, m_height);
        if (code == 0) {
            m_x = int(H - y - h + (W / 2 - H / 2));
            m_y = int(x + (H / 2 - W / 2));
        } else {
            m_x = int(y + (W / 2 - H / 2));
            m_y = int(W - x - w + (H / 2 - W / 2));
        }
        break;
    }
    case 1:
        // A half turn is the whole buffer read backwards.
        std::reverse(m_pixels, m_pixels + count);
        m_x = int(W - x - w);
        m_y = int(H - y - h);
        break;
    case 3:
        for (int v = 0; v < m_height; ++v) {
            unsigned int *row = m_pixels + qsizetype(v) * m_width;
            std::reverse(row, row + m_width);
        }
        m_x = int(W - x - w);
        break;
    case 4:
        for (int v = 0, u = m_height - 1; v < u; ++v, --u)
            std::swap_ranges(m_pixels + qsizetype(v) * m_width, m_pixels + qsizetype(v + 1) * m_width,
                             m_pixels + qsizetype(u) * m_width);
        m_y = int(H - y - h);
        break;
    }
}

// ---------------------------------------------------------------------------
// Channel planes

QSize ImageSurfaceBase::chunkRows() const
{
    constexpr qint64 ChunkBytes = 10485760;
    int rows = 1024;
    while (rows > 1 && qint64(m_width) * rows * 4 > ChunkBytes)
        rows /= 2;
    return QSize(m_width, rows);
}

// The channel members are fed from project files, so nothing about the
// rectangle, the channel or the amount of data is taken on trust.
static bool validChannelRect(const QSize &size, int x, int y, int w, int h, int channel)
{
    return channel >= 0 && channel <= 3 && x >= 0 && y >= 0 && w >= 0 && h >= 0
        && qint64(x) + w <= size.width() && qint64(y) + h <= size.height();
}

QByteArray ImageSurfaceBase::extractChannel(int x, int y, int w, int h, int channel) const
{
    if (!validChannelRect(size(), x, y, w, h, channel))
        return QByteArray();
    QByteArray out;
    try {
        out = QByteArray(qsizetype(w) * h, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return QByteArray();
    }
    const int shift = channel * 8;
    uchar *d = reinterpret_cast<uchar *>(out.data());
    for (int row = 0; row < h; ++row, d += w) {
        const unsigned int *s = constPixelPtr(m_x + x, m_y + y + row);
        for (int i = 0; i < w; ++i)
            d[i] = uchar(s[i] >> shift);
    }
    return out;
}

void ImageSurfaceBase::insertChannel(int x, int y, int w, int h, int channel, const QByteArray &bytes)
{
    if (!validChannelRect(size(), x, y, w, h, channel) || bytes.size() < qint64(w) * h)
        return;
    const uchar *s = reinterpret_cast<const uchar *>(bytes.constData());
    const int shift = channel * 8;
    const unsigned int keep = ~(0xffu << shift);
    for (int row = 0; row < h; ++row, s += w) {
        unsigned int *d = pixelPtr(m_x + x, m_y + y + row);
        if (m_monochrome) {
            for (int i = 0; i < w; ++i)
                d[i] = greyPixel(s[i]);
        } else {
            for (int i = 0; i < w; ++i)
                d[i] = (d[i] & keep) | (unsigned(s[i]) << shift);
        }
    }
    emit dataChanged();
}

// ---------------------------------------------------------------------------
// PNG

void ImageSurfaceBase::loadPng(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes, "PNG") || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // The image decoded, so the old contents go whatever happens next; a
    // buffer that cannot be had leaves the surface empty, as a failed
    // construction does.
    unsigned int *buffer = image.isNull() ? nullptr : allocateBuffer(image.width(), image.height());
    if (!buffer) {
        adoptBuffer(placeholderBuffer(), 0, 0);
        emit dataChanged();
        return;
    }
    const int w = image.width();
    const int h = image.height();
    for (int row = 0; row < h; ++row)
        std::memcpy(buffer + qsizetype(row) * w, image.constScanLine(row), size_t(w) * 4);
    adoptBuffer(buffer, w, h);
    emit dataChanged();
}

QByteArray ImageSurfaceBase::toPng() const
{
    if (isEmpty())
        return QByteArray();
    const QImage image(reinterpret_cast<const uchar *>(m_pixels), m_width, m_height,
                       qsizetype(m_width) * 4, QImage::Format_ARGB32);
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    buffer.close();
    return out;
}
