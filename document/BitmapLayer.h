#ifndef DAUBRICK_BITMAPLAYER_H
#define DAUBRICK_BITMAPLAYER_H

#include "Layer.h"

class QImage;

// A layer of pixels: a surface of any size and origin in image coordinates.
class BitmapLayer : public Layer
{
    Q_OBJECT
public:
    BitmapLayer(Project *project, const QImage &image, QObject *parent = nullptr);
    BitmapLayer(Project *project, int width, int height, QObject *parent = nullptr);
    // Takes the surface over.
    BitmapLayer(Project *project, ImageSurfaceBase *surface, QObject *parent = nullptr);
    ~BitmapLayer() override;

    ImageSurfaceBase *surface() const { return m_surface; }

    ImageProvider *layerThumbnail() override;
    QRect bounds() override;
    ImageSurfaceBase *translate(const QPoint &offset) override;
    void resizeCanvas(const QRect &rect, bool clip) override;
    void resizeImage(const QRect &oldRect, const QRect &newRect) override;
    void rotateFlip(int code) override;
    ImageSurfaceBase *editSurface() override;
    ImageSurfaceBase *bitmapSurface() override;
    Layer *duplicate() override;
    ImageSurfaceBase *sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                    const StepRect &r) override;

private:
    // zeroPixels: the surface is new, so its thumbnail need not read it.
    void attachThumbnail(bool zeroPixels);

    ImageSurfaceBase *m_surface;
    LayerThumbnail *m_thumbnail = nullptr;
};

#endif
