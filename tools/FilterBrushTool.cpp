/*
 * Paints the result of a filter with the brush. Square tiles of the layer are filtered in the
 * background as the stroke comes near them, and compositePreview blends the finished ones over the
 * base by the stroke's alpha. mousePress drops the old tiles and gives the filter its target,
 * mouseMove starts new tiles before passing the move on, and createStrokeCommand waits for them.
 * The tools at the end supply the filter through currentFilter and hand their settings to it. The
 * painting thread changes the tile list, and tileLock guards it against readers on other threads.
 */
#include "FilterBrushTool.h"

#include "BlurEffectFilters.h"
#include "BlurFilter.h"
#include "BrightnessContrastFilter.h"
#include "ColourBalanceFilters.h"
#include "Layer.h"
#include "Paint16Surface.h"
#include "PointColourFilters.h"
#include "Project.h"
#include "SharpenFilters.h"
#include "SurfaceBlurFilter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>

#include <cmath>

namespace {

// Everything one tile's background run reads, fixed when it is started, so
// that a parameter changed meanwhile reaches only later tiles.
struct TileRun {
    Project *project;
    Filter *filter;
    FilterPassTablesPtr tables;
    const ImageSurfaceBase *source;
    ImageSurfaceBase *destination;
    QRect rect;
};

void filterTile(const TileRun &run)
{
    if (!run.filter) {
        // Without a filter the tile holds the layer as it is.
        run.destination->copyFromRect(run.source, StepRect(run.rect, 1));
        return;
    }
    FilterProcess job(run.project, run.filter, run.source, run.source, run.destination, StepRect(run.rect, 1), true, 0,
                      run.rect);
    job.tables = run.tables;
    run.filter->runTile(run.destination, run.source, &job);
}

// Rounds each of a rectangle's x, y, width and height to the nearest integer.
QRect roundedRect(const QRectF &r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

} // namespace

// Both surfaces keep the tile's place in the image, so layer, stroke, selection and tile are
// addressed with the same x and y.
FilterBrushTool::FilterTile::FilterTile(int column, int row)
    : key(tileKey(column, row))
    , filtered(QRect(column * TileSize, row * TileSize, TileSize, TileSize))
    , mask(QRect(column * TileSize, row * TileSize, TileSize, TileSize))
{
}

FilterBrushTool::FilterBrushTool()
{
    settings.setBrush(QUuid());
    settings.setSpacing(0.25f);
    settings.setFlow(1.0f);
    settings.setSmudge(0.0f);
    settings.setBaseCol(QColor(255, 255, 255));
    // setHardness returns early for the value already held, so the initial one is handed over
    // here.
    settings.setHardness(m_hardness);
}

// The runs write into the tiles, so deleteTiles waits for them before freeing. A subclass that
// owns its filter must also wait in its own destructor, because its members are gone by the time
// this one runs.
FilterBrushTool::~FilterBrushTool()
{
    deleteTiles();
}

bool FilterBrushTool::hasPreview()
{
    Tsan::ReadLocker locker(&tileLock);
    return !tiles.isEmpty();
}

// The read lock is held to the end, so deleteTiles, which needs the write lock, cannot free a tile
// in use here. When dst is base, nothing is copied and the filtered pixels are mixed in place.
ImageSurfaceBase *FilterBrushTool::compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                                    const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                                    const StepRect &rect, const StrokeLook &look)
{
    Tsan::ReadLocker locker(&tileLock);
    if (dst != base) {
        if (!base->bounds().contains(rect.rect()))
            dst->clearRect(rect);
        dst->copyFromRect(base, rect);
    }
    const int n = rect.step;
    const unsigned int j = unsigned(std::max(0.0f, look.opacity) * 256.0f);
    for (FilterTile *tile : std::as_const(tiles)) {
        // The acquire pairs with the release store at the end of the run, so a tile seen as done
        // has all its pixels. One that is not done leaves the base showing.
        if (!tile->done.load(std::memory_order_acquire))
            continue;
        const QRect t = alignToStep(rect, rect.rect() & tile->filtered.bounds());
        if (t.isEmpty())
            continue;
        for (int y = t.top(); y <= t.bottom(); y += n) {
            unsigned int *m = tile->mask.pixelPtr(t.left(), y);
            for (int x = t.left(), o = 0; x <= t.right(); x += n, o += n) {
                unsigned int k = 256;
                if (selectionMask) {
                    const unsigned int s = selectionMask->pixelAt(x, y) & 0xff;
                    // Stretches 0..255 to 0..256, so that a full selection loses nothing in the
                    // shift below: 255 gives 256, 128 gives 129 and 127 stays.
                    k = s + (s >> 7);
                }
                const unsigned int a = stroke->pixelAt(x, y) >> 24;
                // Selection, stroke alpha and opacity multiply into one weight. Without a
                // selection mask, alpha 200 at opacity 0.5 gives 256 * 200 * 128 >> 16 = 100.
                m[o] = (k * a * j) >> 16;
            }
        }
        dst->mixMasked(base, &tile->filtered, &tile->mask, StepRect(t, n));
    }
    return dst;
}

QString FilterBrushTool::toolName()
{
    return tr("Filter Brush");
}

QString FilterBrushTool::basicControls()
{
    return QStringLiteral("ToolControls/Brush.qml");
}

void FilterBrushTool::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    if (project) {
        // A stroke still queued on the command thread composites through
        // the tiles, and its commit may reallocate the layer the next tiles
        // read: it is laid down before they go. The thread needs the project
        // mutex for that, so it is not held while waiting.
        for (;;) {
            {
                QMutexLocker locker(&project->dirtyMutex);
                if (project->pendingStrokes.isEmpty())
                    break;
            }
            // With the command thread stopped, it takes no more strokes off the queue, and waiting
            // for that could last for ever.
            if (!project->commandThread.isRunning())
                break;
            QThread::msleep(1);
        }
    }
    // The old tiles were filtered from the layer as it was before the last stroke. Deleting them
    // also ends their runs before setTarget changes a filter they use.
    deleteTiles();
    Layer *layer = project ? project->selectedLayer() : nullptr;
    if (ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr) {
        if (Filter *filter = currentFilter())
            filter->setTarget(project, surface);
    }
    // A Shift-click draws a straight stroke from the end of the last one at
    // once: its tiles must be there before it may be committed.
    if (project && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        const float r = float(cursorRadius().width());
        // Normalized because the click may lie left of or above the last stroke's end: from (300,
        // 50) to (100, 80) with r 20, the area is x 80 to 320 and y 30 to 100.
        addTiles(project,
                 QRectF(QPointF(lastStrokePos[0], lastStrokePos[1]), QPointF(pos[0], pos[1]))
                     .normalized()
                     .adjusted(-r, -r, r, r));
    }
    BrushTool::mousePress(canvas, project, pos, pressure);
}

void FilterBrushTool::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    const bool wasPainting = painting;
    // A release comes with no pressure while painting is still set, and its last stretch needs
    // tiles too. Moves that merely hover start none.
    if (project && (pressure > 0.0f || wasPainting)) {
        // The area the brush's outline covers after this move, as the brush
        // tool reckons it. Its tiles are started before the brush tool may
        // commit the stroke at a release, so that the commit sees them all.
        const QSize radius = cursorRadius();
        const float rx = float(radius.width());
        const float ry = float(radius.height());
        const QRectF oldRect(outlinePos[0] - rx, outlinePos[1] - ry, 2.0f * rx, 2.0f * ry);
        const QRectF newRect(pos[0] - rx, pos[1] - ry, 2.0f * rx, 2.0f * ry);
        addTiles(project, newRect | oldRect);
    }
    BrushTool::mouseMove(canvas, project, pos, pressure);
    if (pressure <= 0.0f)
        waitForTiles();
}

// compositePreview passes over unfinished tiles, so a command made from it too early would lack
// the filter there.
BitmapCommand *FilterBrushTool::createStrokeCommand()
{
    waitForTiles();
    return BrushTool::createStrokeCommand();
}

void FilterBrushTool::addTiles(Project *project, const QRectF &area)
{
    Layer *layer = project->selectedLayer();
    ImageSurfaceBase *surface = layer ? layer->editSurface() : nullptr;
    if (!surface)
        return;
    // The softer the brush, the wider the margin: hardness 0.5 and size 100 add 25 pixels on each
    // side, hardness 1 adds none.
    const int grow = int((1.0f - m_hardness) * settings.size() * 0.5f);
    const QRect r = roundedRect(area).adjusted(-grow, -grow, grow, grow) & QRect(0, 0, project->width, project->height);
    if (r.isEmpty())
        return;
    Filter *filter = currentFilter();
    // QRect's bottom and right are inclusive, so the added 1 also takes in the next tile when the
    // area ends on a tile's last pixel.
    for (int row = r.top() / TileSize; row <= (r.bottom() + 1) / TileSize; ++row) {
        for (int column = r.left() / TileSize; column <= (r.right() + 1) / TileSize; ++column) {
            const int key = tileKey(column, row);
            bool known = false;
            // A tile is started once and kept for the stroke, so crossing it again does not filter
            // it anew.
            for (const FilterTile *tile : std::as_const(tiles))
                known = known || tile->key == key;
            if (known)
                continue;
            auto *tile = new FilterTile(column, row);
            TileRun run {project, filter,          filter ? filter->beginPass(0) : nullptr,
                         surface, &tile->filtered, tile->filtered.bounds()};
            if (filter)
                run.rect &= filter->affectedRect(surface->bounds());
            if (run.rect.isEmpty()) {
                // Nothing to filter, so the tile is done at once. Relaxed order is enough because
                // other threads first see the tile through the lock below, and the ready future
                // lets waitForTiles treat it like the rest.
                tile->done.store(true, std::memory_order_relaxed);
                tile->future = QtFuture::makeReadyFuture();
                Tsan::WriteLocker locker(&tileLock);
                tiles.append(tile);
                continue;
            }
            // The job has its own copy of run but holds the tile by pointer, so the tile must not
            // be freed before its future has finished. The future is set before the tile joins the
            // list, where waitForTiles looks for it.
            tile->future = QtConcurrent::run(Tsan::job(tile, [run, tile] {
                filterTile(run);
                // The preview shows a tile once it is done; the request comes
                // after that, so a pass that ran while the tile was unfinished
                // is always followed by one that shows it. The run reads the
                // project throughout, so it outlives the run.
                tile->done.store(true, std::memory_order_release);
                run.project->recompositeRect(run.rect);
            }));
            Tsan::WriteLocker locker(&tileLock);
            tiles.append(tile);
        }
    }
}

void FilterBrushTool::waitForTiles()
{
    // Only this thread changes the list.
    for (FilterTile *tile : std::as_const(tiles)) {
        tile->future.waitForFinished();
        Tsan::joined(tile);
    }
}

int FilterBrushTool::tileCount()
{
    Tsan::ReadLocker locker(&tileLock);
    return int(tiles.size());
}

void FilterBrushTool::deleteTiles()
{
    // Waiting comes before the write lock, so previews can still read the list while the last runs
    // finish.
    waitForTiles();
    Tsan::WriteLocker locker(&tileLock);
    qDeleteAll(tiles);
    tiles.clear();
}

void FilterBrushTool::setHardness(float hardness)
{
    if (hardness == m_hardness)
        return;
    m_hardness = hardness;
    settings.setHardness(hardness);
    emit hardnessChanged();
}

// Opacity enters through the mask in compositePreview and not through the filter, so tiles need no
// new run for it.
void FilterBrushTool::setOpacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    settings.setOpacity(opacity);
    emit opacityChanged();
}

DodgeBurnTool::DodgeBurnTool()
    : m_filter(std::make_unique<BrightnessContrastFilter>())
{
    setShortcut(QKeySequence(QStringLiteral("D")));
    updateFilter();
}

DodgeBurnTool::~DodgeBurnTool()
{
    // The tiles' runs use the filter.
    waitForTiles();
}

QString DodgeBurnTool::toolName()
{
    return tr("Dodge/Burn");
}

// Only a plain Z switches between dodge and burn; Ctrl+Z and other combinations go on to the brush
// tool.
bool DodgeBurnTool::keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Z && event->modifiers() == Qt::NoModifier) {
        setIsDodgeMode(!m_isDodgeMode);
        return true;
    }
    return BrushTool::keyPress(canvas, project, event);
}

QString DodgeBurnTool::basicControls()
{
    return QStringLiteral("ToolControls/DodgeBurn.qml");
}

QString DodgeBurnTool::icon()
{
    return QStringLiteral("Images/Icons/Dodge");
}

Filter *DodgeBurnTool::currentFilter()
{
    return m_filter.get();
}

void DodgeBurnTool::setIsDodgeMode(bool on)
{
    if (on == m_isDodgeMode)
        return;
    m_isDodgeMode = on;
    updateFilter();
    emit isDodgeModeChanged();
}

void DodgeBurnTool::setAmount(float amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    updateFilter();
    emit amountChanged();
}

void DodgeBurnTool::setRange(Range range)
{
    if (range == m_range)
        return;
    m_range = range;
    updateFilter();
    emit rangeChanged();
}

void DodgeBurnTool::updateFilter()
{
    // Each tile takes its own copy of the filter's table when it starts.
    m_filter->setRange(BrightnessContrastFilter::Range(m_range));
    // The sign selects the effect: an amount of 0.3 brightens by 0.3 when dodging and gives -0.3
    // when burning.
    m_filter->setBrightness(m_isDodgeMode ? m_amount : -m_amount);
}

RedEyeReduceTool::RedEyeReduceTool()
    : m_filter(std::make_unique<RedEyeReduceFilter>())
{
    setShortcut(QKeySequence(QStringLiteral("R")));
    m_filter->setAmount(m_amount);
}

// m_filter is destroyed before the base destructor reaches deleteTiles, so the runs must end here.
RedEyeReduceTool::~RedEyeReduceTool()
{
    waitForTiles();
}

QString RedEyeReduceTool::toolName()
{
    return tr("Reduce Red-Eye");
}

QString RedEyeReduceTool::basicControls()
{
    return QString();
}

QString RedEyeReduceTool::icon()
{
    return QStringLiteral("Images/Icons/RedEyeReduce");
}

Filter *RedEyeReduceTool::currentFilter()
{
    return m_filter.get();
}

void RedEyeReduceTool::setAmount(float amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    m_filter->setAmount(amount);
    emit amountChanged();
}

FxBrushTool::FxBrushTool()
    : m_saturate(std::make_unique<SaturationFilter>())
    , m_desaturate(std::make_unique<SaturationFilter>())
    , m_colourise(std::make_unique<ColouriseFilter>())
    , m_blur(std::make_unique<BlurFilter>())
    , m_sharpen(std::make_unique<SimpleSharpenFilter>())
    , m_surfaceBlur(std::make_unique<SurfaceBlurFilter>())
    , m_boostDetail(std::make_unique<BoostDetailFilter>())
    , m_clarity(std::make_unique<ClarityFilter>())
    , m_smoothSkin(std::make_unique<SmoothSkinFilter>())
{
    setShortcut(QKeySequence(QStringLiteral("P")));
    // Going through the setters hands the values to the filters. A value equal to the member's
    // initial one would be skipped and not passed on.
    setAmount(0.6f);
    setRadius(10.0f);
    setColour(QColor(200, 120, 20));
}

FxBrushTool::~FxBrushTool()
{
    waitForTiles();
}

QString FxBrushTool::toolName()
{
    return tr("Fx Brush");
}

QString FxBrushTool::basicControls()
{
    return QStringLiteral("ToolControls/FxBrush.qml");
}

QString FxBrushTool::icon()
{
    return QStringLiteral("Images/Icons/FxBrush");
}

// The tool keeps ownership of the filter returned. A mode outside the list gives null, and
// addTiles then fills its tiles with plain copies of the layer.
Filter *FxBrushTool::currentFilter()
{
    switch (m_mode) {
    case Saturate:
        return m_saturate.get();
    case Desaturate:
        return m_desaturate.get();
    case Colourise:
        return m_colourise.get();
    case Blur:
        return m_blur.get();
    case Sharpen:
        return m_sharpen.get();
    case SurfaceBlur:
        return m_surfaceBlur.get();
    case BoostDetail:
        return m_boostDetail.get();
    case Clarity:
        return m_clarity.get();
    case SmoothSkin:
        return m_smoothSkin.get();
    }
    return nullptr;
}

void FxBrushTool::setMode(FilterType mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

// Every filter that uses the amount is updated, whatever the mode, so setMode has nothing to hand
// over. An amount of 0.6 gives the desaturating filter -0.6 and the detail boost 1.8.
void FxBrushTool::setAmount(float amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    m_saturate->setSaturation(amount);
    m_desaturate->setSaturation(-amount);
    m_sharpen->setAmount(amount);
    m_boostDetail->setBoost(3.0f * amount);
    m_clarity->setAmount(amount);
    m_smoothSkin->setStrength(amount);
    emit amountChanged();
}

void FxBrushTool::setRadius(float radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    m_blur->setBlurSize(radius);
    m_surfaceBlur->setRadius(radius);
    emit radiusChanged();
}

void FxBrushTool::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    // Hue and saturation are passed on, the colour's value is not, so a darker shade of the same
    // hue and saturation colours alike. QColor(200, 120, 20) gives a hue of about 0.093 and a
    // saturation of 0.9.
    m_colourise->setHue(float(colour.hsvHueF()));
    m_colourise->setSaturation(float(colour.hsvSaturationF()));
    emit colourChanged();
}
