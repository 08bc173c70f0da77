/*
 * Paints a gradient as a row of pixels stretched over a tiled checkerboard. A newly assigned
 * gradient, or a change signalled by the current one, only marks the cached row stale and asks for
 * a repaint. The next paint() then rebuilds it through strip(), as it also does when the item's
 * whole-pixel width no longer matches.
 */
#include "GradientPreviewItem.h"

#include "Gradient.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Kept for the life of the process: a pixmap must not outlive the
// application object, which a static one would.
const QPixmap &stripAlphaGrid()
{
    static const QPixmap *const grid = new QPixmap(QStringLiteral(":/UI/Images/AlphaGrid.png"));
    return *grid;
}

} // namespace

GradientPreviewItem::GradientPreviewItem(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_strip(100, 1, QImage::Format_ARGB32_Premultiplied)
{
    m_strip.fill(0);
}

void GradientPreviewItem::setGradient(Gradient *gradient)
{
    if (gradient == m_gradient)
        return;
    if (m_gradient)
        disconnect(m_gradient, SIGNAL(gradientChanged()), this, SLOT(redraw()));
    m_gradient = gradient;
    m_valid = false;
    if (m_gradient)
        connect(m_gradient, SIGNAL(gradientChanged()), this, SLOT(redraw()));
    emit gradientChanged();
    update();
}

void GradientPreviewItem::redraw()
{
    m_valid = false;
    update();
}

QImage GradientPreviewItem::strip(Gradient *gradient, int width)
{
    QImage image(std::max(width, 0), 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    if (!gradient || width <= 0)
        return image;
    auto *row = reinterpret_cast<quint32 *>(image.scanLine(0));
    for (int i = 0; i < width; ++i) {
        // With five columns, column 2 samples 2 / 4 = 0.5. A single column samples 0, since width
        // - 1 would divide by zero.
        const float pos = width > 1 ? float(i) * 1.0f / float(width - 1) : 0.0f;
        const QColor c = gradient->evaluateCol(pos);
        const quint32 a = quint32(std::lrintf(gradient->evaluateAlpha(pos) * 255.0f));
        // The format wants premultiplied colours: at alpha 128 a red of 100 is stored as 12800 /
        // 255 = 50. Rounding down keeps a channel from exceeding its alpha.
        row[i] = a << 24 | (a * quint32(c.red()) / 255) << 16 | (a * quint32(c.green()) / 255) << 8
                 | (a * quint32(c.blue()) / 255);
    }
    return image;
}

void GradientPreviewItem::paint(QPainter *painter)
{
    const QPixmap &grid = stripAlphaGrid();
    const int w = std::max(0, int(width()));
    const int h = std::max(0, int(height()));
    if (!m_valid || m_strip.width() != w) {
        m_strip = strip(m_gradient, w);
        m_valid = true;
    }
    if (w == 0 || h == 0)
        return;
    const QRect area(0, 0, w, h);
    painter->drawTiledPixmap(area, grid);
    // Source and target widths are equal here, so the row is stretched only vertically.
    painter->drawImage(area, m_strip, m_strip.rect());
}
