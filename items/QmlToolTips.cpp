/*
 * Finds the QML item under a resting pointer and asks the root object to show or hide its tip.
 * Each move stores the position and restarts a one-shot timer; its timeout runs showToolTip(),
 * which looks up the item at that stored position. m_item is the tip's current owner and is set
 * before the root is called, because the QML reads it back.
 */
#include "QmlToolTips.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>

QmlToolTips::QmlToolTips(QQuickWidget *view)
    : QObject(view)
    , m_view(view)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(restDelay);
    connect(m_timer, &QTimer::timeout, this, &QmlToolTips::showToolTip);
}

QQuickItem *QmlToolTips::itemAt(QQuickItem *root, const QPointF &viewPos)
{
    if (!root || !root->isVisible() || !root->contains(root->mapFromScene(viewPos)))
        return nullptr;
    QQuickItem *item = root;
    for (;;) {
        // Each level has its own coordinates, so the scene position is mapped anew for every item
        // on the way down.
        const QPointF local = item->mapFromScene(viewPos);
        QQuickItem *child = item->childAt(local.x(), local.y());
        if (!child)
            return item;
        item = child;
    }
}

void QmlToolTips::callRoot(QQuickWidget *view, const char *function)
{
    QQuickItem *root = view->rootObject();
    if (!root)
        return;
    const QByteArray signature = QByteArray(function) + "()";
    // Checking first makes a root without the function a silent no-op; invokeMethod would print a
    // warning.
    if (root->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(root, function);
}

QQuickItem *QmlToolTips::toolTipItem() const
{
    return m_item;
}

void QmlToolTips::pointerMoved(const QPoint &viewPos)
{
    m_lastPos = viewPos;
    m_timer->start();
}

void QmlToolTips::pointerPressed(const QPoint &viewPos)
{
    focusItemAt(viewPos);
    if (m_item) {
        hideToolTip();
        forget();
    }
}

void QmlToolTips::focusItemAt(const QPoint &viewPos)
{
    if (QQuickItem *item = itemAt(m_view->rootObject(), viewPos))
        item->forceActiveFocus(Qt::OtherFocusReason);
}

void QmlToolTips::forget()
{
    // Must precede the reset: a former owner destroyed later would otherwise clear its successor.
    if (m_item)
        disconnect(m_item, &QObject::destroyed, this, &QmlToolTips::onToolTipItemDestroyed);
    m_item = nullptr;
}

void QmlToolTips::showToolTip()
{
    QQuickItem *under = itemAt(m_view->rootObject(), m_lastPos);
    if (!under) {
        forget();
        hideToolTip();
        return;
    }
    QQuickItem *found = under;
    // Climbs from the deepest item to the nearest one with the property, so a child inherits its
    // ancestor's tip.
    while (found && found->metaObject()->indexOfProperty("tooltip") < 0)
        found = found->parentItem();
    if (found != m_item) {
        forget();
        hideToolTip();
        if (!found)
            return;
        m_item = found;
        connect(found, &QObject::destroyed, this, &QmlToolTips::onToolTipItemDestroyed);
    }
    if (m_item)
        callRoot(m_view, "showToolTip");
}

void QmlToolTips::hideToolTip()
{
    callRoot(m_view, "hideToolTip");
}

void QmlToolTips::onToolTipItemDestroyed()
{
    m_item = nullptr;
}
