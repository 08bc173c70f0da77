#ifndef DAUBRICK_GRADIENTPREVIEWITEM_H
#define DAUBRICK_GRADIENTPREVIEWITEM_H

#include "Gradient.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>


// A horizontal strip showing a gradient over a transparency checkerboard:
// the gradient tool's button that opens the gradient editor, and the editor's
// view of the gradient and of each preset. The strip is computed once per
// change of the gradient or of the item's width.
class GradientPreviewItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(Gradient *gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
public:
    explicit GradientPreviewItem(QQuickItem *parent = nullptr);

    // Not owned.
    Gradient *gradient() const { return m_gradient; }
    void setGradient(Gradient *gradient);

    void paint(QPainter *painter) override;

    // The gradient as one row of width premultiplied pixels, the column i
    // showing the colour at i / (width - 1); transparent without a gradient.
    static QImage strip(Gradient *gradient, int width);

public slots:
    void redraw();

signals:
    void gradientChanged();

private:
    // Presets may be deleted while a view still shows them.
    QPointer<Gradient> m_gradient;
    bool m_valid = false;
    QImage m_strip;
};

#endif
