#ifndef DAUBRICK_IMAGESURFACE_H
#define DAUBRICK_IMAGESURFACE_H

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QImage;
struct Dab;

// An inclusive pixel rectangle with a sampling step. Laid out like a QRect
// (x0, y0, x1, y1) so that it can be read wherever a QRect is read. Step n
// visits the pixels whose coordinates are both multiples of n; the grid is
// anchored at image coordinate 0 so stepped renders of neighbouring tiles meet.
struct StepRect
{
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;
    int step = 1;

    StepRect() = default;
    StepRect(int left, int top, int right, int bottom, int s = 1)
        : x0(left), y0(top), x1(right), y1(bottom), step(s < 1 ? 1 : s) {}
    StepRect(const QRect &r, int s = 1)
        : x0(r.left()), y0(r.top()), x1(r.right()), y1(r.bottom()), step(s < 1 ? 1 : s) {}

    QRect rect() const { return QRect(QPoint(x0, y0), QPoint(x1, y1)); }
    operator QRect() const { return rect(); }
    bool isEmpty() const { return x1 < x0 || y1 < y0; }
};

// Floor and ceiling division for any sign of the numerator (d > 0).
inline int floorDiv(int a, int d)
{
    int q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}
inline int ceilDiv(int a, int d)
{
    int q = a / d;
    return (a % d != 0 && a > 0) ? q + 1 : q;
}

// Aligns r to step's sampling grid: the start is rounded up and the exclusive
// end down to multiples of the step, so only whole cells inside r remain.
// The result may be empty.
inline QRect alignToStep(const StepRect &step, const QRect &r)
{
    const int n = step.step < 1 ? 1 : step.step;
    if (n == 1)
        return r;
    const int left = ceilDiv(r.left(), n) * n;
    const int top = ceilDiv(r.top(), n) * n;
    const int right = floorDiv(r.right() + 1, n) * n - 1;
    const int bottom = floorDiv(r.bottom() + 1, n) * n - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The base of every surface, so that a surface can be watched. dataChanged()
// follows the replacement of a surface's contents as a whole, never a region
// operation.
class ImageSurfaceQObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void dataChanged();
};

// A rectangle of 0xAARRGGBB pixels (straight alpha) at an integer origin in
// image space. Rows follow one another directly in a 16-byte-aligned buffer
// that is never null; a surface that could not get its buffer is 0 x 0.
//
// Surfaces have no lock: concurrent jobs write disjoint rectangles while the
// owner keeps the surface alive and unresized.
class ImageSurfaceBase : public ImageSurfaceQObject
{
    Q_OBJECT
public:
    ImageSurfaceBase(int width, int height);
    explicit ImageSurfaceBase(const QRect &r);
    ImageSurfaceBase(unsigned int *pixels, int width, int height);
    // A surface that takes over a buffer of width x height pixels, 16-byte
    // aligned and allocated by the C library's allocator, which frees it.
    static ImageSurfaceBase *takeOver(unsigned int *buffer, int width, int height);
    explicit ImageSurfaceBase(const QImage &image);
    ~ImageSurfaceBase() override;

    ImageSurfaceBase(const ImageSurfaceBase &) = delete;
    ImageSurfaceBase &operator=(const ImageSurfaceBase &) = delete;

    // Region operations. They call one another through the virtual table so
    // that a paint surface keeps its second plane in step.
    virtual void fill(unsigned int colour);
    virtual void fillRect(unsigned int colour, const StepRect &r);
    virtual void fillMasked(unsigned int colour, const ImageSurfaceBase *mask, const StepRect &r);
    virtual void setAlpha(int alpha, const StepRect &r);
    virtual void setAlphaMasked(int alpha, const ImageSurfaceBase *mask, const StepRect &r);
    virtual void clear();
    virtual void clearRect(const StepRect &r);
    virtual void setBounds(const QRect &r);
    virtual void cropToContent();
    virtual void rescale(const QRect &newBounds);

    // Accessors.
    QPoint origin() const { return QPoint(m_x, m_y); }
    void setOrigin(const QPoint &p) { m_x = p.x(); m_y = p.y(); }
    void setOrigin(int x, int y) { m_x = x; m_y = y; }
    QSize size() const { return QSize(m_width, m_height); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    QRect bounds() const { return QRect(m_x, m_y, m_width, m_height); }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    bool isResizable() const { return m_resizable; }
    void setResizable(bool r) { m_resizable = r; }
    bool isMonochrome() const { return m_monochrome; }
    void setMonochrome(bool m) { m_monochrome = m; }
    bool ownsData() const { return m_ownsData; }
    int wrapMode() const { return m_wrapMode; }
    void setWrapMode(int mode) { m_wrapMode = mode; }
    unsigned int defaultPixel() const { return m_defaultPixel; }
    void setDefaultPixel(unsigned int p) { m_defaultPixel = p; }
    unsigned int *pixels() { return m_pixels; }
    const unsigned int *constPixels() const { return m_pixels; }
    const unsigned int *pixels() const { return m_pixels; }
    // Address of the pixel at image coordinates; no bounds check.
    unsigned int *pixelPtr(int px, int py)
    {
        return m_pixels + (qsizetype(py - m_y) * m_width + (px - m_x));
    }
    const unsigned int *constPixelPtr(int px, int py) const
    {
        return m_pixels + (qsizetype(py - m_y) * m_width + (px - m_x));
    }

    // The one edge rule of surface reads: wrapped in wrap mode, else the
    // default pixel outside the bounds.
    unsigned int pixelAt(int px, int py) const
    {
        int u = px - m_x;
        int v = py - m_y;
        if (m_wrapMode) {
            if (m_width <= 0 || m_height <= 0)
                return m_defaultPixel;
            u %= m_width;
            if (u < 0)
                u += m_width;
            v %= m_height;
            if (v < 0)
                v += m_height;
            return m_pixels[qsizetype(v) * m_width + u];
        }
        if (unsigned(u) < unsigned(m_width) && unsigned(v) < unsigned(m_height))
            return m_pixels[qsizetype(v) * m_width + u];
        return m_defaultPixel;
    }
    unsigned int pixelClamped(int px, int py) const
    {
        if (m_width <= 0 || m_height <= 0)
            return m_defaultPixel;
        int u = qBound(0, px - m_x, m_width - 1);
        int v = qBound(0, py - m_y, m_height - 1);
        return m_pixels[qsizetype(v) * m_width + u];
    }

    QRect contentBounds() const;

    // Copies, conversions, orientation, channels and PNG.
    void copyFrom(const ImageSurfaceBase *src);
    void copyFromRect(const ImageSurfaceBase *src, const StepRect &r);
    void copyDownsampled(const ImageSurfaceBase *src, const StepRect &r);
    void copyAlphaAsGrey(const ImageSurfaceBase *src);
    void copyAlphaAsGreyRect(const ImageSurfaceBase *src, const StepRect &r);
    void flattenOnWhiteToGrey(const ImageSurfaceBase *src);
    void fillStepGaps(const StepRect &r);
    void mixMasked(const ImageSurfaceBase *lower, const ImageSurfaceBase *upper,
                   const ImageSurfaceBase *mask, const StepRect &r);
    void flipRotate(int code, const QRect &canvas);
    QSize chunkRows() const;
    QByteArray extractChannel(int x, int y, int w, int h, int channel) const;
    void insertChannel(int x, int y, int w, int h, int channel, const QByteArray &bytes);
    void loadPng(const QByteArray &bytes);
    QByteArray toPng() const;

    // Dab rendering at 16 bits a channel; lowPlane null means this surface
    // stands for both planes.
    void renderDab(const Dab &dab, const StepRect &clip, ImageSurfaceBase *lowPlane);
    void renderImageDab(const Dab &dab, const StepRect &clip, ImageSurfaceBase *lowPlane);
    void renderRoundDab(const Dab &dab, const StepRect &clip, ImageSurfaceBase *lowPlane);

    // Bytes held by the buffers of all live owning surfaces, capped at INT_MAX.
    static int allocatedBytes();
    static qint64 allocatedBytes64();

protected:
    // Allocates a zero-filled 16-byte-aligned buffer of width x height pixels,
    // or returns null when the size is negative, exceeds INT_MAX bytes or the
    // allocation fails.
    static unsigned int *allocateBuffer(int width, int height);
    static unsigned int *placeholderBuffer();
    static void freeBuffer(unsigned int *buffer);
    static void registerAllocation(int width, int height);
    static void unregisterAllocation(int width, int height);

    // Replaces the buffer by one the caller allocated with allocateBuffer,
    // updating size and accounting. The origin and flags stay.
    void adoptBuffer(unsigned int *buffer, int width, int height);

    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_resizable = true;
    bool m_monochrome = false;
    bool m_ownsData = true;
    int m_wrapMode = 0;
    unsigned int m_defaultPixel = 0;
    unsigned int *m_pixels = nullptr;

private:
    void allocate(int width, int height);
};

#endif
