#ifndef DAUBRICK_PROJECT_H
#define DAUBRICK_PROJECT_H

#include "BrushSurface.h"
#include "Histogram.h"
#include "ImageSurface.h"
#include "ImageProvider.h"
#include "Layer.h"
#include "LayerModel.h"
#include "SaveSettings.h"
#include "TsanAnnotations.h"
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
#include <atomic>
#include <optional>
#include <functional>
#include <memory>
#include <vector>

#include <FreeImage.h>

class AsyncSetPropertyFunctor;
class Filter;
class FilterPassTables;
class HistoryCommand;
class ImageMetadata;
class ImageSurfaceBase;
class Paint16Surface;
class Project;
class ProjectPreview;
class Selection;
class Tool;
struct Dab;
struct ImportLayout;

// Per 64 x 64-pixel tile: the sampling step of the pass that last rendered it
// (0 = never) and whether it needs rendering again.
struct TileState
{
    int step = 0;
    bool dirty = true;
    // The dirty-marking generation that last marked the tile; a pass cleans
    // only tiles not marked again since it started.
    unsigned int dirtyMark = 0;
};

// One compositing block of a pass.
struct CompProcess
{
    Project *project;
    ImageSurfaceBase *destination;
    StepRect rect;
    bool filterChanged;
    bool interactive;
};

// One quadrant of a batch of dabs; the four jobs share the dab list.
struct TileToPaint
{
    Paint16Surface *strokeBuffer;
    const QList<Dab *> *dabs;
    QRect rect;
};

// One open document: its size, layer stack, selection, history, the settings
// of its last save, and the buffers that keep a composite of it on screen.
// Exactly one open project, the current one, is active and holds the
// full-size work buffers.
//
// Locks, in the order they may be taken (a lock is only ever taken while
// holding locks above it in this list):
//   projectMutex, P (recursive): layers and their state, the selected layer,
//     the tool and filter, the work buffers, size changes, running commands,
//     undo and redo, a whole compositing pass.
//   commandThread.mutex, Q: the command queue.
//   dirtyMutex: dirty tiles, tile states, view fields, pending dabs and their
//     stroke serials, the serials of queued strokes.
//   moveMutex: queued layer moves (never held with dirtyMutex).
//   hqFutureLock, thumbnailLock, each render thread's wake mutex: leaves,
//     held around a few fields only.
// The rules that keep this order deadlock-free:
// 1. P is taken before Q, never after it. A flush takes P first. The command
//    thread waits on Q alone (the wait also ends on its stop flag), releases
//    Q, takes P, then Q again, and dequeues under both, going back to wait
//    when a flush emptied the queue meanwhile. A command is therefore never
//    out of the queue without P held, so a flush never overtakes it. The
//    null entry queued at shutdown is skipped by a flush.
// 2. Only the GUI thread flushes the queue or calls compositeSurface. Jobs on
//    the global pool (compositing blocks, dab quadrants, filter tiles) never
//    take P: the pass that waits for them holds it.
// 3. P is never taken while a filter's mutex is held.
// 4. P is never held across a nested event loop or a blocking queued
//    connection (message dialogs wait until it is released).
// 5. Queued layer moves are swapped out under moveMutex and applied under P
//    alone.
// 6. Flags read by several threads are atomic; the consumed ones
//    (filterChanged, thumbnailDirty) are consumed by exchange. The quality
//    request (hqCompPending) is a counter: a quality pass clears it only when
//    it finished uncancelled and the counter still holds the value read at
//    its start. A quality pass is cancelled through hqCompCancel, which its
//    blocks check; hqCompFuture is assigned under hqFutureLock.
// 7. A cancelled quality pass still waits for its running blocks before it
//    releases P.
// 8. Queued strokes are committed (flushed) before the project goes inactive
//    and before a filter becomes active: after Tool::deactivate, before the
//    stroke buffer is cleared or freed. Every queued dab carries the serial
//    of its stroke; a pass never paints dabs of a stroke later than one whose
//    command is queued or running, and a stroke command paints only its own.
//    A brush that frees or changes a tip calls paintPendingDabs first, so no
//    queued dab points at a freed tip.
// 9. Background work that reads the project's surfaces outside P (a
//    filter's full-resolution run, the flood-fill preview's worker, which
//    writes its map into the stroke buffer) registers a stopper with
//    addBackgroundWork. Every command submitted, undo and redo on the GUI
//    thread, and the project going inactive (which frees the work buffers),
//    calls the stoppers before it takes P; a stopper cancels its work
//    and waits for the pool jobs already running, which never take P. Such
//    work flushes the command queue before it starts again, so a queued
//    stroke never runs beside it.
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
        // Asks the loop to end and waits for it.
        void stop();

        Project *project;
        bool interactive;
        std::atomic<bool> stopRequested{false};
        bool wakePending = false;
        QWaitCondition condition;
        QMutex mutex;

    protected:
        void run() override;
    };

    class CommandThread : public QThread
    {
    public:
        explicit CommandThread(Project *p) : project(p) {}
        // Appends a command (null: look at the stop flag) and wakes the thread.
        void enqueue(HistoryCommand *command);
        // Runs every queued command now on the calling thread. GUI thread only.
        void flush();
        // Ends the loop without running what is still queued, and waits.
        void stop();
        // Queued commands not yet taken by the thread or a flush.
        int queuedCount();

        Project *project;
        std::atomic<bool> stopRequested{false};
        QList<HistoryCommand *> queue;
        QWaitCondition condition;
        QMutex mutex;

    protected:
        void run() override;
    };

    Project(int width, int height, QObject *parent = nullptr);
    // For a reader: a project of this size whose canvas buffers (selection,
    // display levels, thumbnail) are made only by makeCanvasBuffers(), once
    // the whole file has been read and found sound, so that a broken file
    // is refused without them. Layers may be added before.
    enum class CanvasBuffers { Now, Later };
    Project(int width, int height, CanvasBuffers buffers, QObject *parent = nullptr);
    void makeCanvasBuffers();
    Project(const QImage &image, QObject *parent = nullptr);
    // Takes the bitmap over. isValid() tells whether it could be opened.
    Project(FIBITMAP *bitmap, QObject *parent = nullptr);
    // The same for a bitmap as decodeImageFile leaves it: its pixels go
    // upright into the layer in one pass.
    Project(FIBITMAP *bitmap, const ImportLayout &layout, QObject *parent = nullptr);
    // The image file opened as a project of one layer, as "Open" does it;
    // null when the file cannot be read or the project not be built. decoder
    // names the decoder program, empty for the one beside the program.
    static Project *fromImageFile(const QString &path, QString *error = nullptr, const QString &decoder = QString());
    ~Project() override;

    // False when the project could not be built from what it was given (its
    // pixels did not fit in memory, or the kind of image is not supported).
    bool isValid() const { return m_valid; }

    // Bytes a project of this size allocates when it is made, before it is
    // made active: the selection mask, the display levels, the thumbnail and
    // its published copy (as large as the image for a sliver one pixel
    // across). Readers weigh a declared size with it before making one.
    static qint64 openingBytes(int width, int height);
    // The factor by which the thumbnail reduces an image of this size.
    static int thumbnailFactorFor(int width, int height);

    QString filename() const { return m_filename; }
    void setFilename(const QString &filename);
    QString name() const;
    bool isActive() const { return m_isActive.load(); }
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

    // Runs a prepared command (queued to the command thread when it asks for
    // it) and tells whether the project took it; a refused command stays the
    // caller's. Restarts the quality timer.
    bool submit(HistoryCommand *command);
    // Runs one command now under the mutex and pushes it; false when the
    // history refused it (failed or merged).
    bool runCommand(HistoryCommand *command);
    void undo();
    void redo();
    // The history as the user sees it: a stroke still queued or running
    // counts as an applied, unsaved change.
    bool canUndo();
    bool canRedo();
    bool isClean();

    void setTool(Tool *tool);
    void setActiveFilter(Filter *filter);

    // Work on the pool that reads layer surfaces and must stop before a
    // command changes them (rule 9 above). GUI thread only; one stopper per
    // owner, replaced when added again.
    void addBackgroundWork(QObject *owner, std::function<void()> stop);
    void removeBackgroundWork(QObject *owner);
    // Runs every stopper; does nothing off the GUI thread.
    void stopBackgroundWork();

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
    // Takes the mutex and paints whatever a pass may paint now.
    void paintPendingDabs();
    // Whether a pass would paint any queued dab now.
    bool hasPaintableDabs();
    QColor sampleColour(const float position[2], float radius, bool fromComposite);

    // Block composition.
    void compositeRect(ImageSurfaceBase *destination, const StepRect &r, bool filterChanged, bool interactive,
                       bool updateHistogram);
    void compositeLayers(ImageSurfaceBase *destination, const StepRect &r, bool filterChanged, bool interactive,
                         bool updateHistogram);
    void compositeMaskPreview(ImageSurfaceBase *mask, ImageSurfaceBase *destination, const StepRect &r,
                              bool filterChanged);
    void applyFilterPreview(ImageSurfaceBase *target, const StepRect &r, bool multiPass);
    // The part of the image the active filter's preview of target changes.
    QRect filterRegion(const ImageSurfaceBase *target);
    void storeCompositedRect(ImageSurfaceBase *source, const StepRect &r);
    bool isSelectionFilterActive();
    ImageSurfaceBase *displayedSelectionMask();
    // Whether the displayed composite may hold a tool, filter or mask
    // preview.
    bool isPreviewShown();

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
    // What the active filter prepared for the preview pass under way; the
    // pass's blocks read it.
    std::shared_ptr<const FilterPassTables> previewPassTables;
    // The region the active filter changes in the selected layer's edit
    // surface, taken once as the pass is prepared, so that every block of
    // the pass clips to the same one; null target when none was taken.
    struct PreviewRegion
    {
        const ImageSurfaceBase *target = nullptr;
        QRect bounds;
        QRect region;
    } previewRegion;
    std::atomic<bool> filterChanged{false};
    QRect filterRect = QRect(0, 0, -1, -1);
    QSet<int> dirtyTiles;
    std::atomic<bool> thumbnailDirty{true};
    std::vector<TileState> tileStates;
    int thumbnailFactor = 1;
    int viewStep = 1;
    QRect viewRect = QRect(0, 0, -1, -1);
    QPointF viewPan;
    float viewZoom = 0.0f;
    QFuture<void> hqCompFuture;
    QTimer hqCompTimer;
    // Requests for a quality pass since the last one that completed.
    std::atomic<int> hqCompPending{0};
    std::atomic<bool> hqCompCancel{false};
    QMutex hqFutureLock;
    QList<Dab *> pendingDabs;
    // The stroke serial of each entry of pendingDabs.
    QList<quint64> pendingDabSerials;
    // The serial given to dabs queued now; closed by each stroke command.
    quint64 strokeSerial = 1;
    // Serials of the stroke commands queued or running, oldest first.
    QList<quint64> pendingStrokes;
    RenderThread interactiveThread;
    RenderThread qualityThread;
    CommandThread commandThread;
    // A QRecursiveMutex; in ThreadSanitizer builds one that TSan can see.
    mutable Tsan::RecursiveMutex projectMutex;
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
    void initialise(CanvasBuffers buffers = CanvasBuffers::Now);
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
    void stopThreads();
    // Paints the queued dabs of the strokes firstSerial to lastSerial;
    // without lastSerial, up to the first stroke not yet committed.
    void paintDabs(quint64 firstSerial, std::optional<quint64> lastSerial);
    ImageSurfaceBase *compositeFlat();
    // Whether some tile of level 0 is dirty or was last rendered at a
    // coarser step.
    bool isLevelZeroStale();
    void runFilterPrePass(const StepRect &r);
    int currentStep();

    // The full-size composite handed out by compositeSurface when level 0
    // cannot serve (inactive project, or a preview shown at step 1).
    ImageSurfaceBase *m_flatComposite = nullptr;
    unsigned int m_dirtyMark = 0;

    QString m_filename;
    bool m_valid = true;
    std::atomic<bool> m_isActive{false};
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
    QList<QPair<QObject *, std::function<void()>>> m_backgroundWork;
};

#endif
