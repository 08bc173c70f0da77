/*
 * Routes pointer input of the QML view either to colour picking or to the scene and its tooltips.
 * While the dropper is on, a left press and each move with the left button held emit colourPicked
 * and stay away from the scene; the next release ends the mode. Otherwise presses and moves first
 * inform the tooltip helper and then go to QQuickWidget. Tablet readings are stored before Qt
 * makes the mouse event, so a reader of tabletState() during that event finds current values.
 */
#include "MainView.h"

#include "AppServices.h"
#include "QmlToolTips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>

MainView::MainView(QWidget *parent)
    : QQuickWidget(parent)
    , m_tips(new QmlToolTips(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setClearColor(QColor(50, 50, 50));
    // Without tracking, Qt sends moves only while a button is down, and the tooltip timer would
    // not notice a pointer that merely hovers.
    setMouseTracking(true);
}

void MainView::setColourDropping(bool enable)
{
    m_dropper.setOn(enable);
}

QColor MainView::pixelColour(const QPoint &p) const
{
    return ColourDropper::screenColour(p);
}

QQuickItem *MainView::toolTipItem() const
{
    return m_tips->toolTipItem();
}

void MainView::showToolTip()
{
    m_tips->showToolTip();
}

void MainView::hideToolTip()
{
    m_tips->hideToolTip();
}

void MainView::onToolTipItemDestroyed()
{
    m_tips->onToolTipItemDestroyed();
}

void MainView::mousePressEvent(QMouseEvent *event)
{
    if (m_dropper.isOn()) {
        if (event->button() == Qt::LeftButton) {
            emit colourPicked(QVariant(pixelColour(event->globalPosition().toPoint())));
            return;
        }
        // A press with another button cancels the dropper and then goes on as a normal press.
        setColourDropping(false);
    }
    m_tips->pointerPressed(event->position().toPoint());
    QQuickWidget::mousePressEvent(event);
}

void MainView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dropper.isOn()) {
        // A move event carries no button() of its own, so the held ones are tested through
        // buttons().
        if (event->buttons() & Qt::LeftButton)
            emit colourPicked(QVariant(pixelColour(event->globalPosition().toPoint())));
        return;
    }
    m_tips->pointerMoved(event->position().toPoint());
    QQuickWidget::mouseMoveEvent(event);
}

void MainView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any button ends dropping, which makes one press, drag and release a complete
    // pick.
    setColourDropping(false);
    QQuickWidget::mouseReleaseEvent(event);
}

void MainView::wheelEvent(QWheelEvent *event)
{
    m_tips->focusItemAt(event->position().toPoint());
    QQuickWidget::wheelEvent(event);
}

void MainView::tabletEvent(QTabletEvent *event)
{
    m_tablet.pressure = float(event->pressure());
    m_tablet.rotation = float(event->rotation());
    m_tablet.xTilt = float(event->xTilt());
    m_tablet.yTilt = float(event->yTilt());
    m_tablet.isEraser = event->pointingDevice()
                        && event->pointingDevice()->pointerType() == QPointingDevice::PointerType::Eraser;
    // Left unaccepted, so Qt delivers the matching mouse event, which the
    // canvas reads together with the fresh pressure.
    event->ignore();
}

void MainView::resizeEvent(QResizeEvent *event)
{
    QQuickWidget::resizeEvent(event);
    emit viewSizeChanged();
}

void MainView::dragEnterEvent(QDragEnterEvent *event)
{
    // Drops belong to the main window.
    event->ignore();
}

bool MainView::event(QEvent *event)
{
    // Back from a menu: the arrow it put up must not stay over the interface.
    // (QQuickWidget hands Enter to its scene without calling enterEvent.)
    AppServices *services = AppServices::instance();
    if (event->type() == QEvent::Enter && services)
        services->clearArrowCursorOverride();
    return QQuickWidget::event(event);
}
