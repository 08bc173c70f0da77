#ifndef DAUBRICK_LAYERTHUMBNAIL_H
#define DAUBRICK_LAYERTHUMBNAIL_H

#include "ImageProvider.h"

#include <QMetaObject>
#include <QMutex>

class ImageSurfaceBase;

// A picture of one layer surface or mask mapped onto the project canvas, at
// most 160 pixels on its longer side.
//
// The thumbnail follows the surface it is given (redrawing on its
// dataChanged()) until it is given another or none, and lets go of a surface
// that is destroyed while it still shows it, so it never reads one its owner
// no longer holds.
//
// Drawing costs a bounded number of reads per thumbnail pixel whatever the
// surface's size, so a huge or thin surface (a mask a file declared) cannot
// make a redraw expensive.
//
// update() may run on the command thread while the GUI reads image(), so the
// new picture is drawn aside and swapped in under a lock.
class LayerThumbnail : public ImageProvider
{
    Q_OBJECT
public:
    LayerThumbnail(int width, int height, QObject *parent = nullptr);

    // Null lets go of the current surface and keeps the last picture (a
    // layer without a mask does not show its mask thumbnail, and a replaced
    // thumbnail still paints while a view lets go of it).
    //
    // Pixels::Zero promises that every pixel of the surface is 0, as in a
    // surface just made: the picture is then the surface's default pixel
    // alone, which is what reading would give, and the surface's memory is
    // left untouched until its owner first writes it.
    enum class Pixels { Unknown, Zero };
    void setSurface(ImageSurfaceBase *surface, Pixels pixels = Pixels::Unknown);
    ImageSurfaceBase *surface() const { return m_surface; }
    float scale() const { return m_scale; }
    QSize imageSize() const { return m_size; }

    QImage image() override;

    // Samples taken per thumbnail pixel along each axis at most, when the
    // thumbnail shrinks the surface.
    static constexpr int MaxSamples = 4;

public slots:
    void update() override;

private:
    void unbind();
    void redraw(bool readPixels);
    void draw(QImage &picture, const ImageSurfaceBase *surface) const;

    ImageSurfaceBase *m_surface = nullptr;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
    QSize m_size;
    float m_scale = 1.0f;
    mutable QMutex m_lock;
    QImage m_image;
};

#endif
