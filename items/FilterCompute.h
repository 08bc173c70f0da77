#ifndef DAUBRICK_FILTERCOMPUTE_H
#define DAUBRICK_FILTERCOMPUTE_H

#include "FilterFuture.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

class Filter;
class ImageSurfaceBase;
class Layer;
class Project;
class QTimer;

// Keeps the full-resolution result of the filter being edited up to date in
// the background while its dialog is open, so that Ok usually finds it
// ready. Every compositing pass of the project makes the result stale; a new
// run starts 300 ms after a pass completed with none started since. When the
// dialog closes, finish() waits for the result and applies it as one
// command. GUI thread only; the tiles of a run go to filterRunPool().
class FilterCompute : public QObject
{
    Q_OBJECT
public:
    // Shows the progress of a run that finish() has to wait for, until the
    // run is complete (done or cancelled); false when the user rejected it.
    using ProgressPresenter = std::function<bool(FilterCompute *compute)>;

    FilterCompute(Filter *filter, ImageSurfaceBase *target, Project *project, QObject *parent = nullptr);
    // Call only after finish(): the buffers and the run die with it.
    ~FilterCompute() override;

    // Ends the dialog's life: waits for a result (with a progress dialog when
    // it is not ready) and, unless cancelled or aborted, applies it through
    // the main window.
    void finish();

    Q_INVOKABLE bool isComplete() const;
    Q_INVOKABLE float progress() const;

    Filter *filter() const { return m_filter; }
    ImageSurfaceBase *target() const { return m_target; }
    // Whether the target is still a surface of the project: a command run
    // during the computation may take its layer out of the project (an undo)
    // or free it (a new command dropping the undone one). Meanwhile no run
    // starts; at finish() nothing is applied.
    bool hasTarget() const;
    Project *project() const { return m_project; }
    ImageSurfaceBase *result() const { return m_result; }
    bool isPending() const { return m_pending; }
    bool isFinishing() const { return m_finishing; }
    bool isTimerActive() const;
    const FilterFuture &future() const { return m_future; }

    // The rectangle a run computes: the target's reach within the image, or
    // the selection's bounds when a selection limits a layer filter.
    QRect runRect() const;

    // Replaces what finish() shows while it waits (tests, headless runs);
    // returns the presenter installed before. Without one, the modal
    // progress dialog appears after 500 ms.
    static ProgressPresenter setProgressPresenter(ProgressPresenter presenter);

public slots:
    void cancel();
    void abort();
    void start();
    void onParamChanged();

private:
    // Called before a command changes the project: the run must not read a
    // surface the command may reallocate; it starts again afterwards.
    void stopForCommand();
    bool showProgress();

    Filter *m_filter;
    ImageSurfaceBase *m_result = nullptr;
    ImageSurfaceBase *m_scratch = nullptr;
    ImageSurfaceBase *m_target;
    // The layer whose surface or mask the target is, when it is one: the
    // target lives only as long as that layer.
    QPointer<Layer> m_targetLayer;
    bool m_targetOnLayer = false;
    Project *m_project;
    bool m_finishing = false;
    bool m_pending = true;
    QTimer *m_timer;
    FilterFuture m_future;
};

#endif
