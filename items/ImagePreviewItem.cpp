#include "ImagePreviewItem.h"

#include "ImageProvider.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Shared by every preview and kept for the life of the process: a pixmap
// must not outlive the application object, which a static one would.
const QPixmap &alphaGrid()
{
    static const QPixmap *const grid = new QPixmap(QStringLiteral(":/UI/Images/AlphaGrid.png"));
    return *grid;
}

} // namespace

ImagePreviewItem::ImagePreviewItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents);
}

void ImagePreviewItem::setImageProvider(ImageProvider *provider)
{
    if (provider == m_provider)
        return;
    if (m_provider) {
        disconnect(m_provider, &ImageProvider::imageChanged, this, &ImagePreviewItem::onImageChanged);
        disconnect(m_provider, &QObject::destroyed, this, &ImagePreviewItem::onProviderDestroyed);
    }
    m_provider = provider;
    if (m_provider) {
        connect(m_provider, &ImageProvider::imageChanged, this, &ImagePreviewItem::onImageChanged);
        connect(m_provider, &QObject::destroyed, this, &ImagePreviewItem::onProviderDestroyed);
    }
    emit imageChanged();
    emit imageSizeChanged();
    update();
}

void ImagePreviewItem::setTooltip(const QString &tooltip)
{
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    emit tooltipChanged();
}

void ImagePreviewItem::onImageChanged()
{
    update();
    emit imageChanged();
    emit imageSizeChanged();
}

void ImagePreviewItem::onProviderDestroyed()
{
    // The provider is half destroyed already: only its address is left.
    m_provider = nullptr;
    // Bindings on the provider would otherwise keep the dead pointer, and the
    // item its last picture, until something else changed.
    emit imageChanged();
    emit imageSizeChanged();
    update();
}

void ImagePreviewItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The fitted size follows the item's size.
    if (newGeometry.size() != oldGeometry.size())
        emit imageSizeChanged();
}

QSize ImagePreviewItem::fittedSize() const
{
    return fittedSize(m_provider ? m_provider->image() : QImage());
}

QSize ImagePreviewItem::fittedSize(const QImage &image) const
{
    const int itemWidth = int(width());
    const int itemHeight = int(height());
    if (image.isNull())
        return QSize(itemWidth, itemHeight);
    const float aspect = float(image.width()) / float(image.height());
    // An item without height takes the second branch, which gives 0 x 0.
    if (height() > 0 && aspect > float(width()) / float(height())) {
        const int w = std::min(image.width(), itemWidth);
        return QSize(w, int(float(w) / aspect));
    }
    const int h = std::min(image.height(), itemHeight);
    return QSize(int(float(h) * aspect), h);
}

void ImagePreviewItem::paint(QPainter *painter)
{
    const QImage image = m_provider ? m_provider->image() : QImage();
    if (image.isNull()) {
        const QRectF bounds(0, 0, width(), height());
        painter->fillRect(bounds, Qt::white);
        painter->setPen(Qt::black);
        painter->drawText(bounds, Qt::AlignCenter, tr("No Image"));
        return;
    }
    const QSize size = fittedSize(image);
    const QRect target(int((width() - size.width()) * 0.5), int((height() - size.height()) * 0.5), size.width(),
                       size.height());
    const bool smoothScaling = smooth();
    if (smoothScaling)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The checkerboard starts at the picture's corner whatever the item's size.
    painter->drawTiledPixmap(target, alphaGrid());
    painter->drawImage(target, image);
    if (smoothScaling)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}
