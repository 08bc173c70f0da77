/*
 * Builds a dialog around a QML view, runs it modally, and decides which mouse events the QML gets
 * to see. createDialog sets the context properties and then loads the source; execDialog blocks
 * until close passes a result to the dialog, or lets an installed runner answer. While the dropper
 * is on the view holds the mouse grab, and the mouse handlers consult the dropper and m_picking
 * before the tool tips and the base class get an event.
 */
#include "DialogView.h"

#include "AppServices.h"
#include "Project.h"
#include "QmlToolTips.h"

#include <QCursor>
#include <QDialog>
#include <QMouseEvent>
#include <QQmlContext>
#include <QVBoxLayout>

#include <utility>

namespace {
DialogView::Runner &runner()
{
    static DialogView::Runner instance;
    return instance;
}
} // namespace

QUrl qmlUrl(const QString &path)
{
    return QUrl(QStringLiteral("qrc:///%1").arg(path));
}

DialogView::DialogView(QWidget *dialog)
    : QQuickWidget(nullptr)
    , m_dialog(dialog)
    , m_tips(new QmlToolTips(this))
{
    setResizeMode(QQuickWidget::SizeViewToRootObject);
    // Without tracking, moves arrive only while a button is down, and the tool tips would miss
    // plain hovering.
    setMouseTracking(true);
}

DialogView::~DialogView()
{
    // Gives up the mouse grab if the dialog goes while the dropper is on.
    setColourDropping(false);
}

QDialog *DialogView::createDialog(QWidget *parent, const QUrl &qml, QObject *controller, bool translucent)
{
    auto *dialog = new QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *view = new DialogView(dialog);
    if (translucent) {
        dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        dialog->setStyleSheet(QStringLiteral("background:transparent;"));
        dialog->setAttribute(Qt::WA_TranslucentBackground);
        // A QQuickWidget needs this attribute as well as the transparent clear colour to let what
        // lies behind the window show through.
        view->setAttribute(Qt::WA_AlwaysStackOnTop);
        view->setClearColor(Qt::transparent);
    } else {
        view->setClearColor(QColor(0x40, 0x40, 0x40));
    }

    QQmlContext *context = view->rootContext();
    AppServices *services = AppServices::instance();
    context->setContextProperty(QStringLiteral("app"),
                                services ? static_cast<QObject *>(services->windowWidget()) : nullptr);
    context->setContextProperty(QStringLiteral("project"),
                                services ? static_cast<QObject *>(services->project()) : nullptr);
    context->setContextProperty(QStringLiteral("dialog"), view);
    context->setContextProperty(QStringLiteral("view"), view);
    context->setContextProperty(QStringLiteral("controller"), controller);

    QString buttonBar;
    if (controller) {
        const QVariant bar = controller->property("buttonBarControls");
        if (bar.isValid() && bar.canConvert<QString>())
            buttonBar = bar.toString();
    }
    // The string is still empty when there is no controller, when it lacks the property or when
    // the property itself is empty.
    if (buttonBar.isEmpty())
        buttonBar = QStringLiteral("Dialogs/OkCancelButtons.qml");
    context->setContextProperty(QStringLiteral("buttonBarQml"), buttonBar);

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The dialog takes exactly the size the QML gives itself.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view);
    // This makes the dialog the parent of the view, so deleting the dialog deletes both.
    dialog->setLayout(layout);

    // Loaded last because the QML may read the context names as soon as it is built.
    view->setSource(qml);
    return dialog;
}

int DialogView::runController(QWidget *parent, QObject *controller)
{
    QDialog *dialog = createDialog(parent, qmlUrl(QStringLiteral("Qml/DialogView.qml")), controller, false);
    const int result = execDialog(dialog);
    delete dialog;
    return result;
}

int DialogView::execDialog(QDialog *dialog)
{
    if (runner())
        return runner()(dialog);
    return dialog->exec();
}

DialogView::Runner DialogView::setRunner(Runner r)
{
    Runner previous = runner();
    runner() = std::move(r);
    return previous;
}

void DialogView::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    if (m_dialog)
        m_dialog->setWindowTitle(title);
    emit titleChanged();
}

void DialogView::close(DialogView::DialogResult result)
{
    // done ends exec with the given code; a view whose m_dialog is not a QDialog ignores the call.
    if (auto *d = qobject_cast<QDialog *>(m_dialog))
        d->done(int(result));
}

void DialogView::accept()
{
    close(Accept);
}

void DialogView::cancel()
{
    close(Reject);
}

void DialogView::startDrag()
{
    // The offset is taken in screen coordinates, so moving the dialog does not disturb it: with
    // the dialog at (100, 100) and the cursor at (130, 110) it is (-30, -10), and a cursor at
    // (150, 140) then puts the dialog at (120, 130).
    if (m_dialog)
        m_dragOffset = m_dialog->pos() - QCursor::pos();
}

void DialogView::drag()
{
    if (m_dialog)
        m_dialog->move(QCursor::pos() + m_dragOffset);
}

void DialogView::endDrag()
{
}

QQuickItem *DialogView::toolTipItem() const
{
    return m_tips->toolTipItem();
}

void DialogView::showToolTip()
{
    m_tips->showToolTip();
}

void DialogView::hideToolTip()
{
    m_tips->hideToolTip();
}

void DialogView::onToolTipItemDestroyed()
{
    m_tips->onToolTipItemDestroyed();
}

void DialogView::setColourDropping(bool enable)
{
    if (!m_dropper.setOn(enable))
        return;
    m_picking = false;
    if (enable)
        grabMouse();
    else
        releaseMouse();
}

void DialogView::mousePressEvent(QMouseEvent *event)
{
    if (m_dropper.isOn()) {
        if (event->button() == Qt::LeftButton && !rect().contains(event->position().toPoint())) {
            m_picking = true;
            emit colourPicked(QVariant(ColourDropper::screenColour(event->globalPosition().toPoint())));
            return;
        }
        // Any other press ends the mode and then goes on as an ordinary one.
        setColourDropping(false);
    }
    m_tips->pointerPressed(event->position().toPoint());
    QQuickWidget::mousePressEvent(event);
}

void DialogView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_picking) {
        if (event->buttons() & Qt::LeftButton)
            emit colourPicked(QVariant(ColourDropper::screenColour(event->globalPosition().toPoint())));
        return;
    }
    // With the dropper on, moves beyond the view reach it through the grab; the tool tips and the
    // QML are not told of them.
    if (m_dropper.isOn() && !rect().contains(event->position().toPoint()))
        return;
    m_tips->pointerMoved(event->position().toPoint());
    QQuickWidget::mouseMoveEvent(event);
}

void DialogView::mouseReleaseEvent(QMouseEvent *event)
{
    // The press that picked was not passed on, so neither is its release.
    const bool picked = std::exchange(m_picking, false);
    // This also clears m_picking, which is why the flag was read beforehand.
    setColourDropping(false);
    if (!picked)
        QQuickWidget::mouseReleaseEvent(event);
}
