#ifndef DAUBRICK_LAYERTHUMBNAIL_H
#define DAUBRICK_LAYERTHUMBNAIL_H

#include "ImageProvider.h"

#include <QMutex>

class ImageSurfaceBase;

// A picture of one layer surface or mask mapped onto the project canvas, at
// most 160 pixels on its longer side.
//
// update() may run on the command thread while the GUI reads image(), so the
// new picture is drawn aside and swapped in under a lock.
class LayerThumbnail : public ImageProvider
{
    Q_OBJECT
public:
    LayerThumbnail(int width, int height, QObject *parent = nullptr);

    void setSurface(ImageSurfaceBase *surface);
    ImageSurfaceBase *surface() const { return m_surface; }
    float scale() const { return m_scale; }
    QSize imageSize() const { return m_size; }

    QImage image() override;

public slots:
    void update() override;

private:
    ImageSurfaceBase *m_surface = nullptr;
    QSize m_size;
    float m_scale = 1.0f;
    mutable QMutex m_lock;
    QImage m_image;
};

#endif
