/*
 * Gives image surfaces their 32-bit pixel storage and the operations that fill, mask, resize and
 * measure it. A surface either owns a heap buffer or borrows the caller's pixels; empty ones share
 * a static placeholder. Owned buffers are added to a process-wide byte total when taken and
 * subtracted when dropped, using the surface's size at that moment, so the size fields must change
 * only after the old buffer is released. Region operations clip to the bounds first, then walk
 * rows and columns by the rectangle's step. Cropping measures the content and passes the result to
 * the resizing code.
 */
#include "ImageSurface.h"
#include "SurfaceInternal.h"

#include <QImage>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Relaxed ordering is enough for this total because it guards no other data; the atomic only keeps
// concurrent additions and subtractions from being lost.
std::atomic<qint64> currentBytes{0};

// 16 bytes every empty surface points at, so that pixels() is never null.
alignas(16) unsigned int placeholder[4] = {0, 0, 0, 0};

// Widening before the multiplication matters: 30000 by 30000 pixels need 3,600,000,000 bytes, more
// than an int holds. A zero or negative side counts as no bytes.
qint64 byteCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return qint64(width) * qint64(height) * 4;
}

} // namespace

using SurfaceInternal::mixByte;
using SurfaceInternal::mixPixel;
using SurfaceInternal::regionOf;

// ---------------------------------------------------------------------------
// Buffers and accounting

unsigned int *ImageSurfaceBase::placeholderBuffer()
{
    return placeholder;
}

namespace {

// Asks for the large buffer's whole 2 MB stretches to be backed by huge
// pages before anything touches them. First touching fresh memory a 4 KB
// page at a time costs about as much as copying it dozens of times on the
// machines we run on; a huge page is faulted in once for 512 of them. Only
// advice: where the system refuses it, the pages simply stay small.
void adviseHugePages(void *p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr hugePage = quintptr(2) << 20;
    // Below 8 MB, for example anything smaller than 2048 by 1024 pixels, no advice is given.
    if (bytes < 4 * hugePage)
        return;
    // The start is rounded up and the end down to 2 MB boundaries, so the advice covers only whole
    // stretches inside the block and never reaches neighbouring heap memory.
    const quintptr begin = (reinterpret_cast<quintptr>(p) + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (reinterpret_cast<quintptr>(p) + bytes) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(p);
    Q_UNUSED(bytes);
#endif
}

} // namespace

// Returns zeroed, 16-byte aligned memory, the shared placeholder when either side is zero, or null
// for a negative side, a failed allocation or more than INT_MAX bytes. A square of 23170 pixels
// (2,147,395,600 bytes) still fits; 23171 does not. The caller does the accounting.
unsigned int *ImageSurfaceBase::allocateBuffer(int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    const qint64 bytes = byteCount(width, height);
    if (bytes > INT_MAX)
        return nullptr;
    if (bytes == 0)
        return placeholder;
    // calloc hands out large blocks as fresh, already zero pages: nothing is
    // written up front, and the pages are first touched by whoever fills them
    // (for a rescale, the pool threads) instead of one memset on this thread.
    // The C library's blocks are 16-byte aligned on x86-64; anything else
    // takes the explicit route.
    void *p = std::calloc(size_t(bytes), 1);
    if (p && (reinterpret_cast<quintptr>(p) & 15) == 0) {
        adviseHugePages(p, size_t(bytes));
        return static_cast<unsigned int *>(p);
    }
    // Reached both when calloc failed and when its block was misaligned; freeing null does
    // nothing, so one call serves both cases.
    std::free(p);
    p = nullptr;
    if (posix_memalign(&p, 16, size_t(bytes)) != 0 || !p)
        return nullptr;
    // The advice has to come before the memset, which is the first touch of these pages.
    adviseHugePages(p, size_t(bytes));
    std::memset(p, 0, size_t(bytes));
    return static_cast<unsigned int *>(p);
}

// The placeholder is static storage shared by empty surfaces, so handing it to free would be
// undefined behaviour.
void ImageSurfaceBase::freeBuffer(unsigned int *buffer)
{
    if (buffer && buffer != placeholder)
        std::free(buffer);
}

void ImageSurfaceBase::registerAllocation(int width, int height)
{
    currentBytes.fetch_add(byteCount(width, height), std::memory_order_relaxed);
}

void ImageSurfaceBase::unregisterAllocation(int width, int height)
{
    currentBytes.fetch_sub(byteCount(width, height), std::memory_order_relaxed);
}

// Saturates at INT_MAX, since several surfaces together can exceed it even though each buffer is
// limited to that size.
int ImageSurfaceBase::allocatedBytes()
{
    const qint64 b = currentBytes.load(std::memory_order_relaxed);
    return b > INT_MAX ? INT_MAX : int(b);
}

qint64 ImageSurfaceBase::allocatedBytes64()
{
    return currentBytes.load(std::memory_order_relaxed);
}

// On failure the surface becomes a valid 0 by 0 one instead of reporting an error. Nothing is
// registered then, which still balances, because releasing a 0 by 0 surface subtracts zero bytes.
void ImageSurfaceBase::allocate(int width, int height)
{
    unsigned int *buffer = allocateBuffer(width, height);
    if (!buffer) {
        m_pixels = placeholder;
        m_width = 0;
        m_height = 0;
        return;
    }
    m_pixels = buffer;
    m_width = width;
    m_height = height;
    registerAllocation(m_width, m_height);
}

void ImageSurfaceBase::adoptBuffer(unsigned int *buffer, int width, int height)
{
    // The old size is still in the fields here, so the total drops by exactly what the old buffer
    // added. Borrowed pixels are neither counted nor freed.
    if (m_ownsData) {
        unregisterAllocation(m_width, m_height);
        freeBuffer(m_pixels);
    }
    m_pixels = buffer;
    m_width = width;
    m_height = height;
    m_ownsData = true;
    registerAllocation(m_width, m_height);
}

// ---------------------------------------------------------------------------
// Construction

ImageSurfaceBase::ImageSurfaceBase(int width, int height)
{
    allocate(width, height);
}

// Ownership of the buffer passes in either way: if the size is unacceptable the buffer is freed
// and an empty surface comes back. It must therefore be memory that free accepts. The caller owns
// the returned surface.
ImageSurfaceBase *ImageSurfaceBase::takeOver(unsigned int *buffer, int width, int height)
{
    auto *surface = new ImageSurfaceBase(0, 0);
    if (buffer && width >= 0 && height >= 0 && byteCount(width, height) <= INT_MAX)
        surface->adoptBuffer(buffer, width, height);
    else
        freeBuffer(buffer);
    return surface;
}

// The origin is kept even when the allocation fails and the size drops to zero.
ImageSurfaceBase::ImageSurfaceBase(const QRect &r)
    : m_x(r.x()), m_y(r.y())
{
    allocate(r.width(), r.height());
}

// Borrows the pixels without copying, so they must outlive the surface. Being non-resizable keeps
// setBounds from swapping the caller's memory for a private buffer.
ImageSurfaceBase::ImageSurfaceBase(unsigned int *pixels, int width, int height)
    : m_resizable(false), m_ownsData(false)
{
    if (pixels && width >= 0 && height >= 0 && byteCount(width, height) <= INT_MAX) {
        m_pixels = pixels;
        m_width = width;
        m_height = height;
    } else {
        m_pixels = placeholder;
    }
}

ImageSurfaceBase::ImageSurfaceBase(const QImage &image)
{
    const QImage argb = image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    allocate(argb.width(), argb.height());
    // A mismatch means the allocation failed and left the surface empty, so there is nowhere to
    // copy to.
    if (m_width != argb.width() || m_height != argb.height())
        return;
    // Rows are copied one at a time because the surface packs them without gaps, while the image
    // locates its rows by its own stride.
    for (int row = 0; row < m_height; ++row)
        std::memcpy(m_pixels + qsizetype(row) * m_width, argb.constScanLine(row), size_t(m_width) * 4);
}

ImageSurfaceBase::~ImageSurfaceBase()
{
    if (m_ownsData) {
        unregisterAllocation(m_width, m_height);
        freeBuffer(m_pixels);
    }
}

// ---------------------------------------------------------------------------
// Region operations

void ImageSurfaceBase::fill(unsigned int colour)
{
    fillRect(colour, StepRect(bounds(), 1));
}

void ImageSurfaceBase::fillRect(unsigned int colour, const StepRect &r)
{
    const QRect v = regionOf(r, bounds());
    if (v.isEmpty())
        return;
    // With a step above 1 only every nth pixel of every nth row is written: a region 10 wide with
    // step 4 touches offsets 0, 4 and 8, and the pixels between keep their values.
    const int n = r.step;
    for (int py = v.top(); py <= v.bottom(); py += n) {
        unsigned int *p = pixelPtr(v.left(), py);
        if (n == 1) {
            std::fill(p, p + v.width(), colour);
        } else {
            for (int px = v.left(); px <= v.right(); px += n, p += n)
                *p = colour;
        }
    }
}

// The low byte of each mask pixel is the weight of the colour, and zero leaves the target alone.
// Mask and surface are matched by coordinates, not by buffer index, so pixels outside the mask's
// bounds stay unchanged. A null mask means a plain fill.
void ImageSurfaceBase::fillMasked(unsigned int colour, const ImageSurfaceBase *mask, const StepRect &r)
{
    if (!mask) {
        fillRect(colour, r);
        return;
    }
    const QRect v = regionOf(r, bounds() & mask->bounds());
    if (v.isEmpty())
        return;
    const int n = r.step;
    for (int py = v.top(); py <= v.bottom(); py += n) {
        unsigned int *p = pixelPtr(v.left(), py);
        const unsigned int *mp = mask->constPixelPtr(v.left(), py);
        for (int px = v.left(); px <= v.right(); px += n, p += n, mp += n) {
            const unsigned int m = *mp & 0xff;
            if (m == 0)
                continue;
            *p = mixPixel(colour, *p, m);
        }
    }
}

void ImageSurfaceBase::setAlpha(int alpha, const StepRect &r)
{
    const QRect v = regionOf(r, bounds());
    if (v.isEmpty())
        return;
    // Clamping keeps the value inside the top byte: 300 becomes 255 and -5 becomes 0. The colour
    // bits survive even at alpha 0.
    const unsigned int a = unsigned(qBound(0, alpha, 255)) << 24;
    const int n = r.step;
    for (int py = v.top(); py <= v.bottom(); py += n) {
        unsigned int *p = pixelPtr(v.left(), py);
        for (int px = v.left(); px <= v.right(); px += n, p += n)
            *p = (*p & 0x00ffffffu) | a;
    }
}

void ImageSurfaceBase::setAlphaMasked(int alpha, const ImageSurfaceBase *mask, const StepRect &r)
{
    if (!mask) {
        setAlpha(alpha, r);
        return;
    }
    const QRect v = regionOf(r, bounds() & mask->bounds());
    if (v.isEmpty())
        return;
    const unsigned int a = unsigned(qBound(0, alpha, 255));
    const int n = r.step;
    for (int py = v.top(); py <= v.bottom(); py += n) {
        unsigned int *p = pixelPtr(v.left(), py);
        const unsigned int *mp = mask->constPixelPtr(v.left(), py);
        for (int px = v.left(); px <= v.right(); px += n, p += n, mp += n) {
            const unsigned int m = *mp & 0xff;
            if (m == 0)
                continue;
            // Blends between the pixel's present alpha and the requested one by the mask weight,
            // leaving the colour bits alone.
            const unsigned int na = mixByte(a, *p >> 24, m);
            *p = (*p & 0x00ffffffu) | (na << 24);
        }
    }
}

void ImageSurfaceBase::clear()
{
    fill(m_defaultPixel);
}

void ImageSurfaceBase::clearRect(const StepRect &r)
{
    fillRect(m_defaultPixel, r);
}

// Moves or resizes the surface while pixels keep their coordinates; newly exposed area gets the
// default pixel. If no buffer can be had, including for a negative size, the surface stays as it
// was.
void ImageSurfaceBase::setBounds(const QRect &r)
{
    if (r == bounds() || !m_resizable)
        return;
    unsigned int *buffer = allocateBuffer(r.width(), r.height());
    if (!buffer)
        return;
    const int w = r.width() > 0 ? r.width() : 0;
    const int h = r.height() > 0 ? r.height() : 0;
    // A default of zero needs no fill, because the new buffer is already zeroed.
    if (m_defaultPixel != 0)
        std::fill(buffer, buffer + qsizetype(w) * h, m_defaultPixel);
    const QRect overlap = bounds() & QRect(r.x(), r.y(), w, h);
    if (!overlap.isEmpty()) {
        for (int py = overlap.top(); py <= overlap.bottom(); ++py) {
            // Going from a 100 by 100 surface at (0, 0) to one at (50, 50), the overlap runs from
            // 50 to 99 both ways, and row 60 lands at index 10 * 100 + 0. The source lookup needs
            // the old origin and width, so the fields change only after this loop.
            unsigned int *dst = buffer + qsizetype(py - r.y()) * w + (overlap.left() - r.x());
            std::memcpy(dst, constPixelPtr(overlap.left(), py), size_t(overlap.width()) * 4);
        }
    }
    if (m_ownsData) {
        unregisterAllocation(m_width, m_height);
        freeBuffer(m_pixels);
    }
    m_pixels = buffer;
    m_ownsData = true;
    m_x = r.x();
    m_y = r.y();
    m_width = w;
    m_height = h;
    registerAllocation(m_width, m_height);
}

void ImageSurfaceBase::cropToContent()
{
    if (!m_resizable)
        return;
    // A surface without content also has its origin reset to (0, 0).
    const QRect content = contentBounds();
    if (content.isEmpty())
        setBounds(QRect(0, 0, 0, 0));
    else
        setBounds(content);
}

// Returns the smallest rectangle holding all content, in surface coordinates, or an empty one.
// Suppose content sits at (4, 2), (7, 4) and (3, 5) in a 10 by 8 surface at the origin. The
// downward pass sets top 2 and left 4, then left 3. The upward pass sets bottom 5 and right 3,
// then right 7, giving columns 3 to 7 and rows 2 to 5.
QRect ImageSurfaceBase::contentBounds() const
{
    const QRect none(QPoint(0, 0), QPoint(-1, -1));
    if (m_width <= 0 || m_height <= 0)
        return none;

    // With a zero default only alpha counts, so 0x00123456 is background. With any other default,
    // every differing pixel is content, even a fully transparent one.
    const unsigned int bg = m_defaultPixel;
    auto differs = [bg](unsigned int p) { return bg ? p != bg : (p >> 24) != 0; };

    // Content in two opposite corners already forces the full bounds, which saves both scans.
    const qsizetype count = qsizetype(m_width) * m_height;
    if (differs(m_pixels[0]) && differs(m_pixels[count - 1]))
        return bounds();

    // From the top: the first row with a hit is the top; the least hit column
    // is the left.
    int top = -1;
    // Each hit narrows the search, since later rows matter only if they reach further left; at
    // column 0 the scan can stop.
    int left = m_width;
    for (int v = 0; v < m_height && left > 0; ++v) {
        const unsigned int *row = m_pixels + qsizetype(v) * m_width;
        for (int u = 0; u < left; ++u) {
            if (differs(row[u])) {
                if (top < 0)
                    top = v;
                left = u;
                break;
            }
        }
    }
    if (top < 0)
        return none;

    // From the bottom up to the top row: the first row with a hit is the
    // bottom; the greatest hit column is the right.
    int bottom = -1;
    // Starting one column before the left edge lets that column itself be tested, which content a
    // single pixel wide depends on.
    int right = left - 1;
    for (int v = m_height - 1; v >= top && right < m_width - 1; --v) {
        const unsigned int *row = m_pixels + qsizetype(v) * m_width;
        for (int u = m_width - 1; u > right; --u) {
            if (differs(row[u])) {
                if (bottom < 0)
                    bottom = v;
                right = u;
                break;
            }
        }
    }
    return QRect(QPoint(m_x + left, m_y + top), QPoint(m_x + right, m_y + bottom));
}
