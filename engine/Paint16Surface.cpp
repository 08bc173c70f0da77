#include "Paint16Surface.h"

Paint16Surface::Paint16Surface(int width, int height)
    : ImageSurfaceBase(width, height)
{
    m_lowPlane = new ImageSurfaceBase(m_width, m_height);
    // Renderers address the low plane with this surface's geometry, so the
    // two must never differ: without room for both planes, neither is kept.
    if (m_lowPlane->width() != m_width || m_lowPlane->height() != m_height) {
        delete m_lowPlane;
        adoptBuffer(placeholderBuffer(), 0, 0);
        m_lowPlane = new ImageSurfaceBase(0, 0);
    }
}

Paint16Surface::~Paint16Surface()
{
    delete m_lowPlane;
}

void Paint16Surface::setOrigin(const QPoint &p)
{
    setOrigin(p.x(), p.y());
}

void Paint16Surface::setOrigin(int x, int y)
{
    ImageSurfaceBase::setOrigin(x, y);
    m_lowPlane->setOrigin(x, y);
}

// Each operation runs the plain surface's version on this plane without
// going back through the virtual table (which would reach the low plane
// twice), then the same operation on the low plane.

void Paint16Surface::fill(unsigned int colour)
{
    fillRect(colour, StepRect(bounds(), 1));
}

void Paint16Surface::fillRect(unsigned int colour, const StepRect &r)
{
    ImageSurfaceBase::fillRect(colour, r);
    m_lowPlane->fillRect(colour, r);
}

void Paint16Surface::fillMasked(unsigned int colour, const ImageSurfaceBase *mask, const StepRect &r)
{
    if (!mask) {
        fillRect(colour, r);
        return;
    }
    ImageSurfaceBase::fillMasked(colour, mask, r);
    m_lowPlane->fillMasked(colour, mask, r);
}

void Paint16Surface::setAlpha(int alpha, const StepRect &r)
{
    ImageSurfaceBase::setAlpha(alpha, r);
    m_lowPlane->setAlpha(alpha, r);
}

void Paint16Surface::setAlphaMasked(int alpha, const ImageSurfaceBase *mask, const StepRect &r)
{
    if (!mask) {
        setAlpha(alpha, r);
        return;
    }
    ImageSurfaceBase::setAlphaMasked(alpha, mask, r);
    m_lowPlane->setAlphaMasked(alpha, mask, r);
}

// Each plane is cleared to its own default pixel.
void Paint16Surface::clear()
{
    ImageSurfaceBase::fillRect(m_defaultPixel, StepRect(bounds(), 1));
    m_lowPlane->clear();
}

void Paint16Surface::clearRect(const StepRect &r)
{
    ImageSurfaceBase::fillRect(m_defaultPixel, r);
    m_lowPlane->clearRect(r);
}

void Paint16Surface::setBounds(const QRect &r)
{
    Q_UNUSED(r);
}

void Paint16Surface::cropToContent()
{
}

void Paint16Surface::rescale(const QRect &newBounds)
{
    Q_UNUSED(newBounds);
}
