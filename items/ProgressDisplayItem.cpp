#include "ProgressDisplayItem.h"

#include <QPainter>

ProgressDisplayItem::ProgressDisplayItem(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_ring(QStringLiteral(":/UI/Qml/Images/ProgressRing.png"))
{
    setFlag(ItemHasContents);
}

void ProgressDisplayItem::setProgress(float progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
    update();
}

void ProgressDisplayItem::paint(QPainter *painter)
{
    const QColor light(250, 250, 250);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(120, 120, 120, 180));
    painter->drawEllipse(QRect(QPoint(12, 12), QPoint(115, 115)));

    // 340 degrees at most, so that a full bar still reads as a ring with a
    // gap at the top. Angles are in sixteenths of a degree, counter-clockwise.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(light, 7));
    painter->drawArc(QRect(22, 22, 84, 84), 80 * 16, int(-5440 * m_progress));
    painter->setRenderHint(QPainter::Antialiasing, false);

    if (m_progress >= 0) {
        painter->setPen(light);
        painter->drawText(QRect(0, 0, 128, 128), Qt::AlignCenter,
                          QStringLiteral("%1%").arg(int(100 * m_progress)));
    }
    painter->drawPixmap(0, 0, m_ring);
}
