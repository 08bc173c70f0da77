#ifndef DAUBRICK_PROJECT_H
#define DAUBRICK_PROJECT_H

#include "BrushSurface.h"
#include "Histogram.h"
#include "ImageProvider.h"
#include "Layer.h"
#include "LayerModel.h"
#include "SaveSettings.h"
#include "UndoStack.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QRecursiveMutex>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <vector>

#include <FreeImage.h>

class AsyncSetPropertyFunctor;
class Filter;
class HistoryCommand;
class ImageMetadata;
class ImageSurfaceBase;
class Paint16Surface;
class ProjectPreview;
class Selection;
class Tool;
struct Dab;

// Per 64 x 64-pixel tile: the sampling step of the pass that last rendered it
// (0 = never) and whether it needs rendering again.
struct TileState
{
    int step = 0;
    bool dirty = true;
};

// One open document: its size, layer stack, selection, history, the settings
// of its last save, and the buffers that keep a composite of it on screen.
// Exactly one open project, the current one, is active and holds the
// full-size work buffers.
//
// Locks, in the order they may be taken:
//   projectMutex (recursive): layers and their state, the selected layer, the
//     tool and filter, the work buffers, size changes, commands, a whole
//     compositing pass.
//   dirtyMutex: dirty tiles, tile states, view fields, pending dabs.
//   moveMutex: queued layer moves.
//   thumbnailLock: the published thumbnail picture only.
// dirtyMutex and moveMutex are never held together, and never while taking
// projectMutex.
class Project : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    Q_PROPERTY(QString name READ name NOTIFY filenameChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
    Q_PROPERTY(QObject *layerModel READ layerModelObject CONSTANT)
    Q_PROPERTY(QColor userColour READ userColour WRITE setUserColour NOTIFY userColourChanged)
    Q_PROPERTY(float colourBlend READ colourBlend WRITE setColourBlend NOTIFY colourBlendChanged)
    Q_PROPERTY(Layer *selectedLayer READ selectedLayer NOTIFY selectedLayerChanged)
    Q_PROPERTY(Histogram *histogram READ histogram CONSTANT)
    Q_PROPERTY(Histogram *currentLayerHistogram READ currentLayerHistogram CONSTANT)
    Q_PROPERTY(bool hasActiveFilter READ hasActiveFilter NOTIFY hasActiveFilterChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(bool previewLayerMasks READ previewLayerMasks WRITE setPreviewLayerMasks NOTIFY previewLayerMasksChanged)
    Q_PROPERTY(ImageProvider *preview READ preview CONSTANT)
public:
    // The brush engine's paint target: dabs are queued for the render pass.
    class ProjectSurface : public BrushSurface
    {
    public:
        explicit ProjectSurface(Project *p) : project(p) {}
        QColor sampleColour(const float position[2], float radius, bool fromComposite) override;
        void submitDab(Dab *dab) override;
        QRect bounds() override;

        Project *project;
    };

    class RenderThread : public QThread
    {
    public:
        RenderThread(Project *p, bool isInteractive) : project(p), interactive(isInteractive) {}
        void wake();

        Project *project;
        bool interactive;
        bool stopRequested = false;
        bool wakePending = false;
        QWaitCondition condition;
        QMutex mutex;
    };

    class CommandThread : public QThread
    {
    public:
        explicit CommandThread(Project *p) : project(p) {}

        Project *project;
        bool stopRequested = false;
        QList<HistoryCommand *> queue;
        QWaitCondition condition;
        QMutex mutex;
    };

    Project(int width, int height, QObject *parent = nullptr);
    Project(const QImage &image, QObject *parent = nullptr);
    // Takes the bitmap over. isValid() tells whether it could be opened.
    Project(FIBITMAP *bitmap, QObject *parent = nullptr);
    ~Project() override;

    // False when the project could not be built from what it was given (its
    // pixels did not fit in memory, or the kind of image is not supported).
    bool isValid() const { return m_valid; }

    QString filename() const { return m_filename; }
    void setFilename(const QString &filename);
    QString name() const;
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);
    QObject *layerModelObject() { return &layerModel; }
    QColor userColour() const { return m_userColour; }
    void setUserColour(const QColor &colour);
    float colourBlend() const { return m_colourBlend; }
    void setColourBlend(float blend);
    Layer *selectedLayer() const { return m_selectedLayer; }
    Histogram *histogram() const { return m_histogram; }
    Histogram *currentLayerHistogram() const { return m_currentLayerHistogram; }
    bool hasActiveFilter() const { return activeFilter != nullptr; }
    bool hasSelection() const;
    bool previewLayerMasks() const { return m_previewLayerMasks; }
    void setPreviewLayerMasks(bool on);
    ImageProvider *preview() const;
    Layer *cloneSourceLayer() const { return m_cloneSourceLayer; }
    void setCloneSourceLayer(Layer *layer);

    // Records a successful open or save. After a save in a flat format the
    // project is marked clean only when the file holds everything in it.
    void setSaved(const QString &path, const SaveSettings &settings, bool afterOpen = false);
    // Whether a flattened image file keeps everything the project holds.
    bool flatFileHoldsAll() const;

    void setTool(Tool *tool);
    void setActiveFilter(Filter *filter);

    void insertLayer(Layer *layer, Layer *above);
    void removeLayer(Layer *layer);
    void moveLayer(int from, int to);
    void setSelectedLayer(Layer *layer);
    void selectLayerAt(int index);
    Q_INVOKABLE Layer *getLayer(int index) const;
    Q_INVOKABLE int getLayerIndex(Layer *layer) const;

    void resizeCanvas(const QRect &rect, bool clip);
    void resizeImage(const QRect &rect);
    void compositeVisibleLayers(ImageSurfaceBase *destination, const StepRect &r);

    // Compositing and view.
    void markDirty(const QRect &rect, bool dirty);
    void recompositeRect(const QRect &rect);
    void setView(const QRect &visible, const QPointF &pan, float zoom);
    int levelIndex(int step) const;
    void composite(bool interactive);
    void scheduleHqComposite();
    ImageSurfaceBase *compositeSurface();
    QColor compositeColourAt(const float position[2]);
    bool hasPendingWork();
    void queueLayerMove(AsyncSetPropertyFunctor *functor);
    void runLayerMoves();
    void queueDab(Dab *dab);
    void paintQueuedDabs();
    QColor sampleColour(const float position[2], float radius, bool fromComposite);

    // The thumbnail as of the last finished thumbnail step.
    QImage thumbnailImage() const;

    // Read and written by the compositor, commands, tools and filters.
    int width = 0;
    int height = 0;
    int dpi = 72;
    Selection *selection = nullptr;
    ImageSurfaceBase *thumbnailSurface = nullptr;
    QList<Layer *> layers;
    SaveSettings saveSettings;
    ImageMetadata *metadata = nullptr;
    int tileColumns = 0;
    int tileRows = 0;
    UndoStack undoStack;
    QList<ImageSurfaceBase *> levels;
    ImageSurfaceBase *compositeBuffer = nullptr;
    ImageSurfaceBase *scratchSurface = nullptr;
    ImageSurfaceBase *filterSurface = nullptr;
    Paint16Surface *strokeBuffer = nullptr;
    // Scratch of a layer previewed with an edited mask; kept apart from the
    // stroke buffer, which may hold that very mask.
    ImageSurfaceBase *previewScratchSurface = nullptr;
    ProjectSurface paintSurface;
    Tool *currentTool = nullptr;
    Filter *activeFilter = nullptr;
    bool filterChanged = false;
    QRect filterRect = QRect(0, 0, -1, -1);
    QSet<int> dirtyTiles;
    bool thumbnailDirty = true;
    std::vector<TileState> tileStates;
    int thumbnailFactor = 1;
    int viewStep = 1;
    QRect viewRect = QRect(0, 0, -1, -1);
    QPointF viewPan;
    float viewZoom = 0.0f;
    QFuture<void> hqCompFuture;
    QTimer hqCompTimer;
    bool hqCompPending = false;
    QList<Dab *> pendingDabs;
    RenderThread interactiveThread;
    RenderThread qualityThread;
    CommandThread commandThread;
    mutable QRecursiveMutex projectMutex;
    QMutex dirtyMutex;
    QMutex moveMutex;
    QList<AsyncSetPropertyFunctor *> layerMoves;
    LayerModel layerModel;

signals:
    void filenameChanged();
    void isActiveChanged();
    void userColourChanged();
    void colourBlendChanged();
    void selectedLayerChanged();
    void hasActiveFilterChanged();
    void hasSelectionChanged();
    void previewLayerMasksChanged();
    void sizeChanged();
    void redrawRequired(QRectF rect);
    void thumbChanged();
    void compStarted();
    void compCompleted();
    void undoCleanStateChanged(bool clean);

public slots:
    void recomposite();
    void filterParamChanged();
    void layerParamChanged();

private slots:
    void onHqCompTimerTimedOut();

private:
    void initialise();
    void allocateSurfaces();
    void createThumbnailSurface();
    // Makes the full-size work buffers; on failure leaves 0 x 0 placeholders
    // and returns false.
    bool allocateWorkBuffers();
    void freeWorkBuffers();
    void reportOutOfMemory();
    void publishThumbnail();
    bool workBuffersFit() const;
    void applyResize(const QRect &oldRect, const QRect &rect, bool imageResize, bool clip);

    QString m_filename;
    bool m_valid = true;
    bool m_isActive = false;
    bool m_outOfMemory = false;
    QColor m_userColour = QColor(255, 255, 255);
    float m_colourBlend = 1.0f;
    bool m_previewLayerMasks = false;
    Layer *m_cloneSourceLayer = nullptr;
    Layer *m_selectedLayer = nullptr;
    QList<Layer *> m_selectedLayers;
    Histogram *m_histogram = nullptr;
    Histogram *m_currentLayerHistogram = nullptr;
    ProjectPreview *m_preview = nullptr;
    mutable QMutex thumbnailLock;
    QImage m_thumbnailImage;
};

#endif
