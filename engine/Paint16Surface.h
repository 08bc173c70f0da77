#ifndef DAUBRICK_PAINT16SURFACE_H
#define DAUBRICK_PAINT16SURFACE_H

#include "ImageSurface.h"

// A surface with 16 bits a channel, kept as two 8-bit planes of equal size
// and origin: this surface holds the high byte of every channel, lowPlane()
// the low byte. Plain readers see the high plane as an ordinary surface; an
// 8-bit value v written through the region operations lands in both planes
// and so stands for v x 257, its exact 16-bit equivalent.
//
// The planes never change size: the dab renderers index the low plane with
// this surface's width and origin.
class Paint16Surface : public ImageSurfaceBase
{
    Q_OBJECT
public:
    Paint16Surface(int width, int height);
    ~Paint16Surface() override;

    ImageSurfaceBase *lowPlane() { return m_lowPlane; }
    const ImageSurfaceBase *lowPlane() const { return m_lowPlane; }

    // Moves both planes together.
    void setOrigin(const QPoint &p);
    void setOrigin(int x, int y);

    void fill(unsigned int colour) override;
    void fillRect(unsigned int colour, const StepRect &r) override;
    void fillMasked(unsigned int colour, const ImageSurfaceBase *mask, const StepRect &r) override;
    void setAlpha(int alpha, const StepRect &r) override;
    void setAlphaMasked(int alpha, const ImageSurfaceBase *mask, const StepRect &r) override;
    void clear() override;
    void clearRect(const StepRect &r) override;
    // A paint surface keeps its size, so these do nothing.
    void setBounds(const QRect &r) override;
    void cropToContent() override;
    void rescale(const QRect &newBounds) override;

private:
    ImageSurfaceBase *m_lowPlane = nullptr;
};

#endif
