#ifndef DAUBRICK_IMAGEPREVIEWITEM_H
#define DAUBRICK_IMAGEPREVIEWITEM_H

#include <QQuickPaintedItem>
#include <QSize>
#include <QString>

class ImageProvider;

// An image provider's picture fitted into the item, aspect kept and never
// enlarged, over the transparency checkerboard: the layer, mask, project and
// dialog thumbnails all draw through it.
//
// `smooth` is the item's own Qt Quick property (default true): it picks
// smooth or nearest-pixel scaling of the picture.
class ImagePreviewItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(ImageProvider *imageProvider READ imageProvider WRITE setImageProvider NOTIFY imageChanged)
    Q_PROPERTY(QString tooltip READ tooltip WRITE setTooltip NOTIFY tooltipChanged)
    Q_PROPERTY(int imageWidth READ imageWidth NOTIFY imageSizeChanged)
    Q_PROPERTY(int imageHeight READ imageHeight NOTIFY imageSizeChanged)
public:
    explicit ImagePreviewItem(QQuickItem *parent = nullptr);

    ImageProvider *imageProvider() const { return m_provider; }
    void setImageProvider(ImageProvider *provider);
    QString tooltip() const { return m_tooltip; }
    void setTooltip(const QString &tooltip);

    // The size the picture is shown at; the item's own size when there is
    // no picture.
    int imageWidth() const { return fittedSize().width(); }
    int imageHeight() const { return fittedSize().height(); }

    void paint(QPainter *painter) override;

public slots:
    void onImageChanged();
    void onProviderDestroyed();

signals:
    void imageChanged();
    void tooltipChanged();
    void imageSizeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QSize fittedSize() const;
    QSize fittedSize(const QImage &image) const;

    QString m_tooltip;
    ImageProvider *m_provider = nullptr;
};

#endif
