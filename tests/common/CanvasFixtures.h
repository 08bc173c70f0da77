#ifndef DAUBRICK_CANVASFIXTURES_H
#define DAUBRICK_CANVASFIXTURES_H

// Coded pixels, masks, camera-raw images and exact surface snapshots for the
// canvas geometry command tests.

#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "Project.h"
#include "SelectionCommands.h"

#include <QTest>

#include <FreeImage.h>

namespace canvasfixtures {

// Every pixel says where it came from.
inline unsigned int codeOf(int x, int y, unsigned int tag)
{
    return 0xff000000u | (unsigned(x + 64) & 0xffu) << 16 | (unsigned(y + 64) & 0xffu) << 8 | tag;
}

inline void paintCoded(ImageSurfaceBase *s, unsigned int tag)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x)
            *s->pixelPtr(x, y) = codeOf(x, y, tag);
}

// Mask levels that differ per pixel (grey, opaque).
inline void paintMask(ImageSurfaceBase *s)
{
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x) {
            const unsigned int v = unsigned(40 + 13 * (x - b.left()) + 29 * (y - b.top())) & 0xffu;
            *s->pixelPtr(x, y) = 0xff000000u | v << 16 | v << 8 | v;
        }
}

// Everything a surface shows: bounds, pixels and the default beyond them.
struct Shot
{
    QRect bounds;
    layerfixtures::Pixels pixels;
    unsigned int defaultPixel = 0;
    static Shot of(const ImageSurfaceBase *s)
    {
        return Shot{s->bounds(), layerfixtures::pixels(s, s->bounds()), s->defaultPixel()};
    }
    bool operator==(const Shot &o) const
    {
        return bounds == o.bounds && pixels == o.pixels && defaultPixel == o.defaultPixel;
    }
};

inline void selectBox(Project &p, const QRect &box)
{
    auto *c = new SelectBoxCommand;
    c->bound = box;
    QVERIFY(layerfixtures::execute(c, p));
}

// A bitmap layer over bounds with coded pixels, and with a mask one pixel
// wider on the left and taller at the bottom whose default shows the layer.
inline BitmapLayer *addCodedLayer(Project &p, const QRect &bounds, unsigned int tag, bool withMask)
{
    auto *layer = new BitmapLayer(&p, 0, 0);
    layer->surface()->setBounds(bounds);
    paintCoded(layer->surface(), tag);
    if (withMask) {
        auto *mask = new ImageSurfaceBase(bounds.adjusted(-1, 0, 0, 1));
        mask->setDefaultPixel(0xffffffffu);
        paintMask(mask);
        layer->setMask(mask);
    }
    p.insertLayer(layer, nullptr);
    return layer;
}

// A 16-bit RGB image whose samples name their place.
inline FIBITMAP *makeRaw(int w, int h)
{
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGB16, w, h, 48);
    for (int y = 0; bitmap && y < h; ++y) {
        auto *row = reinterpret_cast<FIRGB16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < w; ++x)
            row[x] = FIRGB16{WORD(1000 * x), WORD(1000 * y), 7};
    }
    return bitmap;
}

inline QByteArray rawBytes(FIBITMAP *bitmap)
{
    QByteArray out;
    const int h = int(FreeImage_GetHeight(bitmap));
    const int rowBytes = int(FreeImage_GetWidth(bitmap)) * 6;
    for (int y = 0; y < h; ++y)
        out.append(reinterpret_cast<const char *>(FreeImage_GetScanLine(bitmap, y)), rowBytes);
    return out;
}

} // namespace canvasfixtures

#endif
