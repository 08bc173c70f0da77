#include "FilterCompute.h"

#include "AppServices.h"
#include "DialogView.h"
#include "Filter.h"
#include "FilterCommand.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "Selection.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMutexLocker>
#include <QQuickItem>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

FilterCompute::ProgressPresenter &presenter()
{
    static FilterCompute::ProgressPresenter instance;
    return instance;
}

// The reach of a run clipped to the image, except on sides where the target
// itself reaches the image edge or beyond: there the target's edge stays.
QRect clipToImage(const QRect &r, const QRect &t, int width, int height)
{
    const int x0 = t.left() <= 0 ? t.left() : std::max(r.left(), 0);
    const int y0 = t.top() <= 0 ? t.top() : std::max(r.top(), 0);
    const int x1 = t.right() >= width - 1 ? t.right() : std::min(r.right(), width - 1);
    const int y1 = t.bottom() >= height - 1 ? t.bottom() : std::min(r.bottom(), height - 1);
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

QRect emptyRect(const QRect &r)
{
    return r.isEmpty() ? QRect() : r;
}

// The progress dialog ("Qml/Dialogs/FilterProgressDialog.qml" with this
// computation as its controller): only for a run still going after 500 ms,
// so that a quick result never flashes a window. The QML follows the run
// every 100 ms and closes the dialog with Accept once it is complete; its
// Cancel cancels the run, which then completes as soon as its tiles return.
bool isLayerSurface(Layer *layer, const ImageSurfaceBase *surface)
{
    return surface && (layer->editSurface() == surface || layer->bitmapSurface() == surface || layer->mask() == surface);
}

bool runProgressDialog(FilterCompute *compute)
{
    AppServices *services = AppServices::instance();
    QWidget *window = services ? services->windowWidget() : nullptr;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !window)
        return true;
    {
        // Until the dialog shows, the window takes no input either.
        QEventLoop delay;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &delay, [&delay, compute] {
            if (compute->isComplete())
                delay.quit();
        });
        QTimer::singleShot(500, &delay, &QEventLoop::quit);
        poll.start();
        delay.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (compute->isComplete())
        return true;

    std::unique_ptr<QDialog> dialog(DialogView::createDialog(
        window, qmlUrl(QStringLiteral("Qml/Dialogs/FilterProgressDialog.qml")), compute, true));
    // The wait above was the delay: the panel appears at once.
    if (auto *view = dialog->findChild<DialogView *>()) {
        if (QQuickItem *root = view->rootObject())
            root->setProperty("showDelay", 0);
    }
    return DialogView::execDialog(dialog.get()) != DialogView::Reject;
}

} // namespace

FilterCompute::FilterCompute(Filter *filter, ImageSurfaceBase *target, Project *project, QObject *parent)
    : QObject(parent), m_filter(filter), m_target(target), m_project(project), m_timer(new QTimer(this))
{
    m_filter->cancelled = false;
    m_filter->aborted = false;
    m_timer->setSingleShot(true);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &FilterCompute::start);
    if (m_project) {
        connect(m_project, &Project::compStarted, this, &FilterCompute::onParamChanged);
        connect(m_project, &Project::compCompleted, m_timer, qOverload<>(&QTimer::start));
        m_project->addBackgroundWork(this, [this] { stopForCommand(); });
        QMutexLocker locker(&m_project->projectMutex);
        for (Layer *layer : std::as_const(m_project->layers)) {
            if (isLayerSurface(layer, m_target)) {
                m_targetLayer = layer;
                m_targetOnLayer = true;
                break;
            }
        }
    }
}

bool FilterCompute::hasTarget() const
{
    if (!m_target)
        return false;
    if (!m_targetOnLayer)
        return true;
    // Only pointers are compared: the surface may be gone with its layer.
    Layer *layer = m_targetLayer.data();
    if (!layer)
        return false;
    QMutexLocker locker(&m_project->projectMutex);
    return m_project->layers.contains(layer) && isLayerSurface(layer, m_target);
}

FilterCompute::~FilterCompute()
{
    if (m_project)
        m_project->removeBackgroundWork(this);
    // The run's tiles write the buffers: they go only after it has stopped.
    m_future.cancel();
    m_future.waitForFinished();
    delete m_result;
    delete m_scratch;
}

bool FilterCompute::isComplete() const
{
    return m_future.isComplete();
}

float FilterCompute::progress() const
{
    return m_future.progress();
}

bool FilterCompute::isTimerActive() const
{
    return m_timer->isActive();
}

void FilterCompute::onParamChanged()
{
    if (m_finishing)
        return;
    cancel();
    m_timer->stop();
    m_pending = true;
}

void FilterCompute::cancel()
{
    m_filter->cancelled = true;
    m_future.cancel();
    m_pending = false;
}

void FilterCompute::abort()
{
    m_filter->aborted = true;
    m_filter->cancelled = true;
    m_future.cancel();
    m_pending = false;
}

void FilterCompute::stopForCommand()
{
    if (m_future.isRunning()) {
        m_filter->cancelled = true;
        m_future.cancel();
        m_future.waitForFinished();
    }
    // While finishing, the cancelled run is simply not applied; otherwise
    // the result is stale and a new run is due as after any change.
    if (m_finishing)
        return;
    m_pending = true;
    m_timer->start();
}

QRect FilterCompute::runRect() const
{
    if (!hasTarget())
        return QRect();
    const bool covers = m_filter->coversWholeImage();
    if (!m_project) {
        const QRect t = m_target ? m_target->bounds() : QRect();
        if (t.isEmpty())
            return QRect();
        return emptyRect(covers ? t : (m_filter->affectedRect(t) & t));
    }
    QMutexLocker locker(&m_project->projectMutex);
    const QRect t = m_target ? m_target->bounds() : QRect();
    const int width = m_project->width;
    const int height = m_project->height;
    const Selection *selection = m_project->selection;
    if (!selection || selection->isClear() || m_filter->isSelectionFilter()) {
        if (covers)
            return emptyRect(clipToImage(t | QRect(0, 0, width, height), t.isEmpty() ? QRect(0, 0, width, height) : t,
                                         width, height));
        if (t.isEmpty())
            return QRect();
        return emptyRect(clipToImage(m_filter->affectedRect(t), t, width, height));
    }
    const QRect s = m_project->activeFilter == m_filter ? m_project->filterRect : selection->bounds();
    if (covers)
        return emptyRect(s);
    if ((s & t).isEmpty())
        return QRect();
    return emptyRect(m_filter->affectedRect(s & t) & s);
}

void FilterCompute::start()
{
    if (!m_pending)
        return;
    if (m_future.isRunning()) {
        m_filter->cancelled = true;
        m_future.cancel();
        m_pending = false;
        m_future.waitForFinished();
    }
    m_filter->aborted = false;
    m_filter->cancelled = false;
    m_pending = false;
    // A stroke queued before the last command stopped us runs now, not
    // beside the run's tiles.
    if (m_project)
        m_project->commandThread.flush();
    if (!hasTarget())
        return;

    const QRect r = runRect();
    if (!m_result || m_result->bounds() != r || !m_scratch || m_scratch->bounds() != r) {
        delete m_result;
        delete m_scratch;
        m_result = new ImageSurfaceBase(r);
        m_scratch = new ImageSurfaceBase(r);
        if (m_result->bounds() != r || m_scratch->bounds() != r) {
            // No memory for the buffers: nothing runs and finish() reports it.
            delete m_result;
            delete m_scratch;
            m_result = nullptr;
            m_scratch = nullptr;
            return;
        }
    }
    Filter::runPasses(m_filter, m_project, m_result, m_scratch, m_target, StepRect(r, 1), true, &m_future);
}

bool FilterCompute::showProgress()
{
    if (presenter())
        return presenter()(this);
    return runProgressDialog(this);
}

void FilterCompute::finish()
{
    m_finishing = true;
    m_timer->stop();
    if (m_pending && !m_filter->isAborted())
        start();
    if (!m_filter->isCancelled() && m_future.isRunning()) {
        if (!showProgress())
            abort();
    }
    m_future.waitForFinished();
    if (m_filter->isCancelled())
        return;
    // The layer went while the dialog was open: there is nothing to change.
    if (!hasTarget()) {
        cancel();
        return;
    }
    AppServices *services = AppServices::instance();
    if (!m_result) {
        if (services)
            services->showMessage(tr("Out of Memory"),
                                  tr("There is not enough memory to apply %1.").arg(m_filter->name()));
        return;
    }
    // Only a run that went through every pass has a result to apply.
    if (m_future.passCount() <= 0 || m_future.currentPass() != m_future.passCount())
        return;
    // The command about to run must not stop the very result it applies.
    if (m_project)
        m_project->removeBackgroundWork(this);
    auto *command = new FilterCommand(m_filter, m_result, m_target);
    if (services) {
        services->executeCommand(command, nullptr);
    } else if (Command::executeOn(command, m_project)) {
        delete command;
    }
}

FilterCompute::ProgressPresenter FilterCompute::setProgressPresenter(ProgressPresenter p)
{
    ProgressPresenter previous = presenter();
    presenter() = std::move(p);
    return previous;
}
