#ifndef DAUBRICK_QMLTOOLTIPS_H
#define DAUBRICK_QMLTOOLTIPS_H

#include <QObject>
#include <QPoint>
#include <QPointer>

class QQuickItem;
class QQuickWidget;
class QTimer;

// Tooltips and press focus for a QML view. A pointer that rests 600 ms over
// an item that (or whose nearest ancestor) has a string property "tooltip"
// makes the view's root QML call its function "showToolTip", which reads the
// item back through toolTipItem(); moving off, pressing or resting over an
// item without a tip calls "hideToolTip".
class QmlToolTips : public QObject
{
    Q_OBJECT
public:
    static constexpr int restDelay = 600;

    explicit QmlToolTips(QQuickWidget *view);

    QQuickItem *toolTipItem() const;

    void pointerMoved(const QPoint &viewPos);
    // Gives keyboard focus to the item under the pointer and hides a tip.
    void pointerPressed(const QPoint &viewPos);
    void focusItemAt(const QPoint &viewPos);

    // The deepest visible item at a point of the view, or null.
    static QQuickItem *itemAt(QQuickItem *root, const QPointF &viewPos);
    // Calls a function of the view's root QML object, if it has one.
    static void callRoot(QQuickWidget *view, const char *function);

public slots:
    void showToolTip();
    void hideToolTip();
    void onToolTipItemDestroyed();

private:
    void forget();

    QQuickWidget *m_view;
    QTimer *m_timer;
    QPoint m_lastPos;
    QPointer<QQuickItem> m_item;
};

#endif
