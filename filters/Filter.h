#ifndef DAUBRICK_FILTER_H
#define DAUBRICK_FILTER_H

#include "ImageSurface.h"

#include <QMutex>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <memory>
#include <type_traits>

class Filter;
class FilterFuture;
class ImageCanvas;
class ImageProvider;
class Project;
class QKeyEvent;
class QPainter;

// A counter written by one tile's thread and read by the progress display on
// another; relaxed loads suffice, a stale value only delays the display.
class RelaxedCounter
{
public:
    RelaxedCounter(int v = 0) : m_value(v) {}
    RelaxedCounter(const RelaxedCounter &o) : m_value(o.load()) {}
    RelaxedCounter &operator=(const RelaxedCounter &o) { store(o.load()); return *this; }
    RelaxedCounter &operator=(int v) { store(v); return *this; }
    operator int() const { return load(); }
    int operator++() { return m_value.fetch_add(1, std::memory_order_relaxed) + 1; }
    int operator++(int) { return m_value.fetch_add(1, std::memory_order_relaxed); }
    int load() const { return m_value.load(std::memory_order_relaxed); }
    void store(int v) { m_value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<int> m_value;
};

// What a filter prepares for one pass (tables, snapshots of its parameters).
// Each pass of each run gets its own object, held by the pass's jobs, so a
// preview preparing a pass never changes what a running computation reads.
class FilterPassTables
{
public:
    virtual ~FilterPassTables();
};
using FilterPassTablesPtr = std::shared_ptr<const FilterPassTables>;

// One tile job of one filter pass.
struct FilterProcess
{
    FilterProcess(Project *project, Filter *filter, const ImageSurfaceBase *runSource,
                  const ImageSurfaceBase *passSource, ImageSurfaceBase *passDestination,
                  const StepRect &tile, bool finalRender, int pass, const QRect &whole);

    Project *project;
    Filter *filter;
    const ImageSurfaceBase *runSource;
    const ImageSurfaceBase *passSource;
    ImageSurfaceBase *passDestination;
    int imageBounds[4];
    StepRect tile;
    int finalRender;
    int pass;
    RelaxedCounter rowsDone = 0;
    RelaxedCounter rowsTotal = 1;
    float weight = 0.0f;
    // The tables Filter::beginPass made for this job's pass; null when the
    // caller runs a tile without preparing a pass.
    FilterPassTablesPtr tables;

    // Whether the kernel must stop now: always when the run is abandoned,
    // and on a cancel only while computing the full-resolution result.
    bool stopRequested() const;
    // The kernel's check before each unit of work: counts the unit and
    // tells whether to go on.
    bool nextUnit()
    {
        ++rowsDone;
        return !stopRequested();
    }
    // The tables of this pass as the filter's own type, or null.
    template<class T>
    const T *tablesAs() const { return dynamic_cast<const T *>(tables.get()); }
};

// The map function of every pass.
void runFilterProcess(FilterProcess &job);

// The base of every filter and adjustment: its writable properties are its
// parameters, its virtual operations say how it reaches, prepares and
// computes a pass.
class Filter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString canvasControls READ canvasControls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(bool showPreview READ showPreview WRITE setShowPreview NOTIFY showPreviewChanged)
    Q_PROPERTY(bool showSelectionMask READ showSelectionMask WRITE setShowSelectionMask NOTIFY showSelectionMaskChanged)
    Q_PROPERTY(bool isSelectionFilter READ isSelectionFilter CONSTANT)
    Q_PROPERTY(bool supportsMonochrome READ supportsMonochrome CONSTANT)
    Q_PROPERTY(bool isMonochromeSurface READ isMonochromeSurface NOTIFY isMonochromeSurfaceChanged)
public:
    explicit Filter(const QString &displayName);
    ~Filter() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString buttonBarControls() const { return QStringLiteral("FilterDialogs/FilterDialogButtons.qml"); }
    bool showPreview() const { return m_showPreview.load(std::memory_order_relaxed); }
    void setShowPreview(bool on);
    bool showSelectionMask() const { return m_showSelectionMask; }
    void setShowSelectionMask(bool on);
    bool isMonochromeSurface() const { return m_isMonochromeSurface; }

    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }
    bool isAborted() const { return aborted.load(std::memory_order_relaxed); }

    virtual QRect affectedRect(const QRect &input) = 0;
    virtual int passCount(bool finalRender);
    virtual QString controls();
    virtual QString canvasControls();
    virtual int cursorIndex();
    virtual bool isSelectionFilter();
    virtual bool coversWholeImage();
    virtual bool isAreaFilter();
    virtual bool supportsMonochrome();
    virtual void paintOverlay(QPainter *painter, ImageCanvas *canvas);
    virtual bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event);
    virtual bool keyRelease(ImageCanvas *canvas, Project *project, QKeyEvent *event);
    virtual void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure);
    virtual void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure);
    virtual QVariant parameters();
    virtual void setParameters(const QVariant &map);
    virtual void initForTarget(Project *project, ImageSurfaceBase *target);
    // Prepares one pass; the returned object travels with the pass's jobs.
    virtual FilterPassTablesPtr setupPass(int pass);
    virtual void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) = 0;
    virtual int tileMode(int pass);
    virtual bool isParameter(const char *propertyName);
    // Whether a parameter travels in presets; some (a position on the
    // image) belong to the image and not to the look.
    virtual bool isPresetParameter(const char *propertyName);

    void setTarget(Project *project, ImageSurfaceBase *target);

    // Presets of the parameters (FilterPresets.cpp). Without a file name
    // they ask for one; an empty name does nothing. Failures change nothing
    // and are not reported: the dialogs that call these have nowhere to
    // show them.
    Q_INVOKABLE void savePreset();
    Q_INVOKABLE void savePreset(const QString &filename);
    Q_INVOKABLE void loadPreset();
    Q_INVOKABLE void loadPreset(const QString &filename);
    // Prepares a pass under the filter's mutex; callers hand the result to
    // every job of the pass (FilterProcess::tables).
    FilterPassTablesPtr beginPass(int pass);
    // Computes one tile. A tile without a surface to read or to write is
    // refused: nothing is written and the answer is false.
    bool runTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job);

    // Runs every pass of filter over rect, alternating result and scratch so
    // that the last pass writes result. Without a future it returns when all
    // passes have run, each pass's tiles run side by side on the global pool
    // and the calling thread; with one it hands the jobs over and returns at
    // once.
    static void runPasses(Filter *filter, Project *project, ImageSurfaceBase *result,
                          ImageSurfaceBase *scratch, const ImageSurfaceBase *source,
                          const StepRect &rect, bool finalRender, FilterFuture *future);

    // Written on the GUI thread, read by running kernels before every row.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> aborted{false};

protected:
    // Parameters are written on the GUI thread while a preview pass may be
    // prepared from them on the render thread (beginPass, under the same
    // mutex). Every write of a field that setupPass reads goes through here;
    // the signals that follow are emitted after the mutex is released, since
    // their receivers may take the project's mutex, which a render holds
    // while it calls beginPass.
    template<class Fn>
    void writeParameters(Fn write)
    {
        QMutexLocker locker(&m_mutex);
        write();
    }

    // Reads parameters under the same mutex, for the operations a render
    // thread calls outside a pass's set-up while the GUI thread may write
    // them (affectedRect). Never call it from setupPass, which already holds
    // the mutex.
    template<class Fn>
    auto readParameters(Fn read)
    {
        QMutexLocker locker(&m_mutex);
        return read();
    }

    // Stores a parameter's new value under the mutex; false when it is the
    // value already held.
    template<class T>
    bool replaceParameter(T &field, const T &value)
    {
        bool changed = false;
        writeParameters([&] {
            changed = !(field == value);
            if (changed)
                field = value;
        });
        return changed;
    }

    // As replaceParameter, but a NaN, which would compare unequal forever
    // and cannot be saved, is refused.
    template<class T>
    bool storeIfChanged(T &field, const T &value)
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (!(value == value))
                return false;
        }
        return replaceParameter(field, value);
    }

    // Stores a parameter's new value; when it differs from the old one,
    // emits the property's own signal and parameterChanged(). Setters that
    // hold a value to its range pass it through clampParameter first.
    template<class F, class T, class V>
    void storeParameter(T &field, V value, void (F::*changed)())
    {
        if (!replaceParameter(field, T(value)))
            return;
        F *self = static_cast<F *>(this);
        emit(self->*changed)();
        emit parameterChanged();
    }

signals:
    void parameterChanged();
    void nameChanged();
    void showPreviewChanged();
    void showSelectionMaskChanged();
    void isMonochromeSurfaceChanged();

private slots:
    void onParamChanged();

private:
    QString m_name;
    // Switched by the dialog on the GUI thread while a pass's blocks read it.
    std::atomic<bool> m_showPreview{true};
    bool m_showSelectionMask = false;
    bool m_paramsChangedWhileHidden = false;
    bool m_isMonochromeSurface = false;
    QMutex m_mutex;
};

// A filter whose output pixel depends only on the input pixel at the same
// place; the only kind an adjustment layer can hold.
class PointFilter : public Filter
{
    Q_OBJECT
    Q_PROPERTY(bool isAdjustmentLayer READ isAdjustmentLayer WRITE setIsAdjustmentLayer NOTIFY isAdjustmentLayerChanged)
public:
    using Filter::Filter;

    bool isAdjustmentLayer() const { return m_isAdjustmentLayer; }
    void setIsAdjustmentLayer(bool on);

    QRect affectedRect(const QRect &input) override { return input; }

    // Notifications from the owning adjustment layer.
    virtual ImageProvider *layerIcon();
    virtual void resizeCanvas(const QRect &oldBounds, const QRect &newCanvas);
    virtual void resizeImage(const QRect &oldCanvas, const QRect &newCanvas);
    virtual void rotateFlip(const QRect &bounds, int code);

signals:
    void isAdjustmentLayerChanged();

private:
    bool m_isAdjustmentLayer = false;
};

// A filter whose output pixel depends on a neighbourhood of the input.
class AreaFilter : public Filter
{
    Q_OBJECT
public:
    using Filter::Filter;

    bool isAreaFilter() override { return true; }

    // The read of area kernels: a source is extended by repeating its edge
    // only across the image border; a layer edge inside the image reads as
    // the source's default pixel.
    static unsigned int pixelAtEdgeClamped(const ImageSurfaceBase *src, int x, int y,
                                           int imageWidth, int imageHeight);
};

// A point filter that renders new content over the whole image.
class GeneratorFilter : public PointFilter
{
    Q_OBJECT
public:
    using PointFilter::PointFilter;

    bool coversWholeImage() override { return true; }
};

#endif
