#ifndef DAUBRICK_FILTER_H
#define DAUBRICK_FILTER_H

#include "ImageSurface.h"

#include <QMutex>
#include <QObject>
#include <QVariant>
#include <atomic>

class Filter;
class ImageCanvas;
class ImageProvider;
class Project;
class QKeyEvent;
class QPainter;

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
    int rowsDone = 0;
    int rowsTotal = 1;
    float weight = 0.0f;
};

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
    bool showPreview() const { return m_showPreview; }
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
    virtual void setupPass(int pass);
    virtual void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) = 0;
    virtual int tileMode(int pass);
    virtual bool isParameter(const char *propertyName);

    void setTarget(Project *project, ImageSurfaceBase *target);
    void beginPass(int pass);
    void runTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job);

    // Written on the GUI thread, read by running kernels before every row.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> aborted{false};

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
    bool m_showPreview = true;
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

#endif
