#include "ImageCanvas.h"

#include "AppServices.h"
#include "CanvasCursors.h"
#include "Filter.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "Project.h"
#include "Selection.h"
#include "Tool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const std::array<float, 21> &zoomSteps()
{
    static const std::array<float, 21> steps = {
        1.0f / 32, 1.0f / 24, 1.0f / 16, 1.0f / 12, 1.0f / 8, 1.0f / 6, 1.0f / 4,
        1.0f / 3, 1.0f / 2, 2.0f / 3, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f,
        8.0f, 12.0f, 16.0f, 32.0f};
    return steps;
}

// Rows of one piece of a vertical grid line: fewer than Qt's threshold for
// sharing a fill among its threads (96 rows).
constexpr int gridPieceRows = 95;

// Truncation toward zero that stays defined for any float.
int truncated(float v)
{
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// Halves away from zero, as the grid snaps.
float roundedAwayFromZero(float v)
{
    return v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

bool applicationIsActive()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QApplication::activeWindow() != nullptr;
    return QGuiApplication::focusWindow() != nullptr;
}

// A read-only QImage over a surface's own pixels.
QImage wrapSurface(const ImageSurfaceBase *surface)
{
    return QImage(reinterpret_cast<const uchar *>(surface->constPixels()), surface->width(), surface->height(),
                  qsizetype(surface->width()) * 4, QImage::Format_ARGB32);
}

} // namespace

// The packaged picture when there is one, else the same two-tone check drawn
// here.
QPixmap transparencyCheckerboard()
{
    QPixmap tile(QStringLiteral(":/UI/Images/AlphaGrid.png"));
    if (!tile.isNull())
        return tile;
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    const QRgb grey = qRgb(204, 204, 204);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x < 8) == (y < 8))
                image.setPixel(x, y, grey);
    return QPixmap::fromImage(image);
}

ImageCanvas::ImageCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_checkerboard(transparencyCheckerboard())
{
    // Filters and tools see the canvas only through its view interface.
    LateUpcast<CanvasView, ImageCanvas>::install();
    setFlag(ItemHasContents);
    // Every pixel of the item is painted opaque.
    setOpaquePainting(true);
    m_antsTimer = new QTimer(this);
    m_antsTimer->setInterval(250);
    connect(m_antsTimer, &QTimer::timeout, this, &ImageCanvas::advanceAnts);
    m_antsTimer->start();
    connect(this, &ImageCanvas::zoomChanged, this, &ImageCanvas::onViewRectChanged);
    connect(this, &ImageCanvas::panChanged, this, &ImageCanvas::onViewRectChanged);
}

ImageCanvas::~ImageCanvas() = default;

Project *ImageCanvas::project() const
{
    return m_project;
}

Tool *ImageCanvas::tool() const
{
    return m_tool;
}

// ---------------------------------------------------------------------------
// Properties

void ImageCanvas::setProject(Project *project)
{
    if (project == m_project)
        return;
    if (m_project) {
        disconnect(m_project, &Project::redrawRequired, this, &ImageCanvas::redrawCanvas);
        disconnect(m_project, &Project::sizeChanged, this, &ImageCanvas::onViewRectChanged);
        if (m_project->selection)
            disconnect(m_project->selection, &Selection::selectionChanged, this,
                       &ImageCanvas::recalcSelectionBoundary);
    }
    m_project = project;
    m_antsCachePhase = -1;
    if (project) {
        connect(project, &Project::redrawRequired, this, &ImageCanvas::redrawCanvas);
        connect(project, &Project::sizeChanged, this, &ImageCanvas::onViewRectChanged);
        if (project->selection)
            connect(project->selection, &Selection::selectionChanged, this, &ImageCanvas::recalcSelectionBoundary);
        float z;
        QPointF pan;
        {
            QMutexLocker locker(&project->dirtyMutex);
            z = project->viewZoom;
            pan = project->viewPan;
        }
        const bool firstView = z == 0.0f;
        if (firstView)
            z = std::min(fitScreenZoom(), 1.0f);
        if (z != m_zoom) {
            m_zoom = z;
            constrainView();
            emit zoomChanged();
        }
        setPan(float(pan.x()), float(pan.y()));
        m_fitsUntilMoved = firstView;
        onViewRectChanged();
    } else {
        m_fitsUntilMoved = false;
    }
    emit projectChanged();
    redrawAll();
}

void ImageCanvas::setTool(Tool *tool)
{
    if (tool == m_tool)
        return;
    if (m_tool) {
        disconnect(m_tool, &Tool::repaintRequired, this, &ImageCanvas::redrawCanvas);
        disconnect(m_tool, &Tool::cursorChanged, this, &ImageCanvas::onToolCursorChanged);
    }
    m_tool = tool;
    if (tool) {
        connect(tool, &Tool::repaintRequired, this, &ImageCanvas::redrawCanvas);
        connect(tool, &Tool::cursorChanged, this, &ImageCanvas::onToolCursorChanged);
        onToolCursorChanged();
    }
    if (m_project)
        m_project->setTool(tool);
    emit toolChanged();
    redrawAll();
}

void ImageCanvas::setZoom(float zoom)
{
    if (zoom == m_zoom)
        return;
    m_fitsUntilMoved = false;
    m_zoom = zoom;
    constrainView();
    emit zoomChanged();
}

void ImageCanvas::setPanX(float dx)
{
    if (dx == m_panX)
        return;
    m_fitsUntilMoved = false;
    m_panX = dx;
    constrainView();
    emit panChanged();
}

void ImageCanvas::setPanY(float dy)
{
    if (dy == m_panY)
        return;
    m_fitsUntilMoved = false;
    m_panY = dy;
    constrainView();
    emit panChanged();
}

void ImageCanvas::setPan(float dx, float dy)
{
    if (dx == m_panX && dy == m_panY)
        return;
    m_fitsUntilMoved = false;
    m_panX = dx;
    m_panY = dy;
    constrainView();
    emit panChanged();
}

void ImageCanvas::setPan(QPointF pan)
{
    setPan(float(pan.x()), float(pan.y()));
}

void ImageCanvas::setShowSelection(bool b)
{
    if (b == m_showSelection)
        return;
    m_showSelection = b;
    emit showSelectionChanged();
    redrawAll();
}

void ImageCanvas::setShowGrid(bool b)
{
    if (b == m_showGrid)
        return;
    m_showGrid = b;
    emit showGridChanged();
    redrawAll();
}

void ImageCanvas::setSnapToGrid(bool b)
{
    if (b == m_snapToGrid)
        return;
    m_snapToGrid = b;
    emit snapToGridChanged();
}

// A grid cell narrower than one pixel means nothing to snap to or draw; it
// is held at one pixel so that snapping never divides by zero.
void ImageCanvas::setGridSizeX(int sx)
{
    sx = std::max(sx, 1);
    if (sx == m_gridSizeX)
        return;
    m_gridSizeX = sx;
    emit gridSizeXChanged();
    redrawAll();
}

void ImageCanvas::setGridSizeY(int sy)
{
    sy = std::max(sy, 1);
    if (sy == m_gridSizeY)
        return;
    m_gridSizeY = sy;
    emit gridSizeYChanged();
    redrawAll();
}

void ImageCanvas::setGridOpacity(float a)
{
    if (a == m_gridOpacity)
        return;
    m_gridOpacity = a;
    emit gridOpacityChanged();
    redrawAll();
}

void ImageCanvas::setTabletState(TabletState *state)
{
    m_tablet = state ? state : &m_ownTablet;
}

void ImageCanvas::animateProperty(QObject *target, const char *property, const QVariant &endValue, int durationMs)
{
    auto *animation = new QPropertyAnimation(target, property);
    animation->setEndValue(endValue);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------------------
// View geometry

void ImageCanvas::onViewRectChanged()
{
    if (m_project)
        m_project->setView(visibleCanvasRect(), QPointF(m_panX, m_panY), m_zoom);
    redrawAll();
}

void ImageCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Panels that open or close resize the item without resizing the window:
    // the compositor must learn which tiles are now visible.
    if (!m_project || newGeometry.size() == oldGeometry.size())
        return;
    // A project shown for the first time may have been fitted before the
    // window was laid out: its view fits the item as it is now until the
    // user zooms or pans.
    if (m_fitsUntilMoved) {
        const float z = std::min(fitScreenZoom(), 1.0f);
        if (z != m_zoom) {
            m_zoom = z;
            constrainView();
            emit zoomChanged();
        }
    }
    onViewRectChanged();
}

void ImageCanvas::viewOffset(int &ox, int &oy) const
{
    const float visibleWidth = float(width() / double(m_zoom));
    const float visibleHeight = float(height() / double(m_zoom));
    const float halfX = float((double(m_project->width) - visibleWidth) * 0.5 + m_panX);
    const float halfY = float((double(m_project->height) - visibleHeight) * 0.5 + m_panY);
    ox = truncated(m_zoom * halfX);
    oy = truncated(m_zoom * halfY);
}

QPoint ImageCanvas::mapToView(const float p[2]) const
{
    if (!m_project)
        return QPoint(truncated(p[0]), truncated(p[1]));
    int ox, oy;
    viewOffset(ox, oy);
    return QPoint(truncated(std::ceil(p[0] * m_zoom - float(ox))),
                  truncated(std::ceil(p[1] * m_zoom - float(oy))));
}

void ImageCanvas::mapToCanvas(int x, int y, float out[2]) const
{
    if (!m_project) {
        out[0] = float(x);
        out[1] = float(y);
        return;
    }
    int ox, oy;
    viewOffset(ox, oy);
    out[0] = float(x + ox) / m_zoom;
    out[1] = float(y + oy) / m_zoom;
}

QRect ImageCanvas::visibleCanvasRect() const
{
    if (!m_project)
        return QRect(0, 0, 0, 0);
    float tl[2], br[2];
    mapToCanvas(0, 0, tl);
    mapToCanvas(int(width()), int(height()), br);
    return QRect(QPoint(truncated(std::max(tl[0], 0.0f)), truncated(std::max(tl[1], 0.0f))),
                 QPoint(truncated(std::min(float(m_project->width), br[0])) - 1,
                        truncated(std::min(float(m_project->height), br[1])) - 1));
}

void ImageCanvas::constrainView()
{
    if (!m_project)
        return;
    // A zoom that is not a number ends at the smallest step, like any other
    // zoom below it.
    m_zoom = std::min(m_zoom, zoomSteps().back());
    if (!(m_zoom >= zoomSteps().front()))
        m_zoom = zoomSteps().front();
    const float limitX = float((truncated(m_project->width * m_zoom) - int(width())) / 2 + 200) / m_zoom;
    const float limitY = float((truncated(m_project->height * m_zoom) - int(height())) / 2 + 150) / m_zoom;
    m_panX = (limitX > 0.0f && m_panX == m_panX) ? std::clamp(m_panX, -limitX, limitX) : 0.0f;
    m_panY = (limitY > 0.0f && m_panY == m_panY) ? std::clamp(m_panY, -limitY, limitY) : 0.0f;
    m_antsCachePhase = -1;
}

void ImageCanvas::zoomByWheel(double delta)
{
    const float zoom = float(double(m_zoom) * (1.0 + 0.001 * delta));
    if (zoom == m_zoom)
        return;
    m_fitsUntilMoved = false;
    m_zoom = zoom;
    constrainView();
    emit zoomChanged();
}

float ImageCanvas::nextZoomInFactor(float zoom) const
{
    for (float step : zoomSteps())
        if (step > zoom)
            return step;
    return zoom;
}

float ImageCanvas::nextZoomOutFactor(float zoom) const
{
    const auto &steps = zoomSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < zoom)
            return *it;
    return zoom;
}

float ImageCanvas::fitScreenZoom() const
{
    if (!m_project)
        return 1.0f;
    // An axis without pixels puts no bound on the fit; an image without
    // pixels on either axis fits at 1.
    double m = HUGE_VAL;
    if (m_project->width > 0)
        m = (width() - 40.0) / m_project->width;
    if (m_project->height > 0)
        m = std::min(m, (height() - 40.0) / m_project->height);
    if (m == HUGE_VAL)
        return 1.0f;
    // An item no larger than its margins leaves no room at all: the
    // smallest step is as far out as the view goes.
    if (!(m > 0.0))
        return zoomSteps().front();
    return nextZoomOutFactor(float(m));
}

bool ImageCanvas::notePointer(int x, int y)
{
    float raw[2];
    mapToCanvas(x, y, raw);
    const QPoint at(truncated(raw[0]), truncated(raw[1]));
    if (at == m_mousePos)
        return false;
    m_mousePos = at;
    return true;
}

void ImageCanvas::receiverPosition(int x, int y, float out[2]) const
{
    mapToCanvas(x, y, out);
    if (!m_snapToGrid)
        return;
    const float gx = float(m_gridSizeX);
    const float gy = float(m_gridSizeY);
    out[0] = roundedAwayFromZero(out[0] / gx) * gx;
    out[1] = roundedAwayFromZero(out[1] / gy) * gy;
}

// ---------------------------------------------------------------------------
// Repaints

void ImageCanvas::redrawAll()
{
    update();
}

void ImageCanvas::redrawView(QRect bound)
{
    // An empty rectangle would ask for the whole item, and one outside the
    // item for a repaint of nothing.
    const QRect r = QRect(bound.x(), bound.y(), std::max(bound.width(), 1), std::max(bound.height(), 1))
                    & QRect(0, 0, int(std::ceil(width())), int(std::ceil(height())));
    if (!r.isEmpty())
        update(r);
}

void ImageCanvas::redrawCanvas(QRectF bound)
{
    if (bound.width() <= 0 || bound.height() <= 0) {
        redrawAll();
        return;
    }
    const float tl[2] = {float(bound.x()), float(bound.y())};
    const float br[2] = {float(bound.x() + bound.width()), float(bound.y() + bound.height())};
    const QPoint a = mapToView(tl);
    const QPoint b = mapToView(br);
    redrawView(QRect(a, QSize(b.x() - a.x(), b.y() - a.y())));
}

void ImageCanvas::recalcSelectionBoundary()
{
    m_antsCachePhase = -1;
}

void ImageCanvas::advanceAnts()
{
    if (!applicationIsActive() || !m_project)
        return;
    if ((!m_project->selection || m_project->selection->isClear()) && !m_project->isSelectionFilterActive())
        return;
    m_antsPhase = (m_antsPhase + 1) % 16;
    redrawAll();
}

// ---------------------------------------------------------------------------
// Painting

void ImageCanvas::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 2.0f);
    const int itemW = int(width());
    const int itemH = int(height());
    painter->fillRect(QRect(0, 0, itemW, itemH), QColor(50, 50, 50));
    Project *project = m_project;
    if (!project) {
        painter->setClipping(false);
        return;
    }

    int ox, oy;
    viewOffset(ox, oy);
    const int w = truncated(float(project->width) * m_zoom);
    const int h = truncated(float(project->height) * m_zoom);
    const QRect imageRect(-ox, -oy, w, h);

    QPen frame(Qt::black);
    frame.setCosmetic(true);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(-ox - 1, -oy - 1, w + 1, h + 1));

    if (w > 0 && h > 0)
        painter->drawTiledPixmap(imageRect, m_checkerboard);

    // The level the compositor renders for this view. The render threads
    // write it without a lock; what they finish is announced and painted
    // again, so the paint never waits for them.
    int step;
    {
        QMutexLocker locker(&project->dirtyMutex);
        step = project->viewStep;
    }
    const int k = project->levelIndex(step);
    if (k >= 0 && k < project->levels.size() && w > 0 && h > 0) {
        const ImageSurfaceBase *level = project->levels.at(k);
        if (!level->isEmpty()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1.0f);
            painter->drawImage(QRectF(imageRect), wrapSurface(level),
                               QRectF(0, 0, level->width(), level->height()));
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    }

    // The mask is asked for only where it is drawn: an empty selection's
    // mask is not made until then.
    if (m_showSelection) {
        const ImageSurfaceBase *mask = project->displayedSelectionMask();
        if (mask && !mask->isEmpty() && w > 0 && h > 0)
            painter->drawImage(QRectF(imageRect), wrapSurface(mask), QRectF(0, 0, project->width, project->height));
    } else if ((project->selection && !project->selection->isClear()) || project->isSelectionFilterActive()) {
        drawMarchingAnts(painter, -ox, -oy, w - ox - 1, h - oy - 1, project->displayedSelectionMask());
    }

    painter->setRenderHint(QPainter::Antialiasing, false);
    if (Layer *layer = project->selectedLayer()) {
        painter->save();
        layer->paintOverlay(this, painter);
        painter->restore();
    }

    if (m_showGrid)
        drawGrid(painter, ox, oy, w, h);

    painter->save();
    if (Filter *filter = activeFilter()) {
        filter->paintOverlay(painter, this);
    } else if (Tool *tool = m_tool) {
        tool->paintOverlay(painter, this);
        if (m_showToolCursor)
            tool->paintCursor(painter, this, m_lastViewPos);
    }
    painter->restore();
    painter->setClipping(false);
}

void ImageCanvas::drawGrid(QPainter *painter, int ox, int oy, int w, int h)
{
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    const QColor colour(200, 200, 128, std::clamp(truncated(255.0f * m_gridOpacity), 0, 255));
    QPen pen(colour);
    pen.setCosmetic(true);
    painter->setPen(pen);
    // Qt draws a one-pixel line pixel by pixel, and hands a fill of many
    // rows to its worker threads, both of which cost far more than the
    // pixels. Where the painter does not scale, each line is filled as the
    // one-pixel rectangle that it covers (column and rows rounded down, both
    // ends included), which gives the same pixels; vertical ones in pieces
    // short enough to stay on this thread. A scaling painter gets real lines.
    const QTransform t = painter->deviceTransform();
    const bool pixelAligned =
        t.type() == QTransform::TxNone
        || (t.type() == QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()));
    // Lines are walked over the whole image, so that every position comes
    // from the same running sum wherever the view is, but only those in the
    // painted area are drawn, and only across it.
    const QRect area = (painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect()
                                               : QRect(0, 0, int(width()), int(height())))
                           .adjusted(-1, -1, 1, 1);
    const float stepX = float(m_gridSizeX) * m_zoom;
    const float stepY = float(m_gridSizeY) * m_zoom;
    if (stepX >= 4.0f) {
        const int top = std::max(-oy, area.top());
        const int bottom = std::min(h - oy, area.bottom());
        const float end = float(w - ox);
        for (float x = float(-ox); x < end && top <= bottom;) {
            if (x >= float(area.left()) && x <= float(area.right())) {
                const int column = truncated(std::floor(x));
                for (int y = top; y <= bottom; y += gridPieceRows) {
                    const int last = std::min(y + gridPieceRows - 1, bottom);
                    if (pixelAligned)
                        painter->fillRect(QRect(column, y, 1, last - y + 1), colour);
                    else
                        painter->drawLine(QLineF(x, y, x, last));
                }
            }
            const float next = x + stepX;
            if (!(next > x))
                break;
            x = next;
        }
    }
    if (stepY >= 4.0f) {
        const int left = std::max(-ox, area.left());
        const int right = std::min(w - ox, area.right());
        const float end = float(h - oy);
        for (float y = float(-oy); y < end && left <= right;) {
            if (y >= float(area.top()) && y <= float(area.bottom())) {
                if (pixelAligned)
                    painter->fillRect(QRect(left, truncated(std::floor(y)), right - left + 1, 1), colour);
                else
                    painter->drawLine(QLineF(left, y, right, y));
            }
            const float next = y + stepY;
            if (!(next > y))
                break;
            y = next;
        }
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void ImageCanvas::drawMarchingAnts(QPainter *painter, int x0, int y0, int x1, int y1, const ImageSurfaceBase *mask)
{
    // A stale cache (phase -1) reads the mask again, and so does every paint
    // while a selection filter is edited: its preview mask changes without
    // notice.
    const bool maskMayHaveChanged = m_antsCachePhase == -1 || (m_project && m_project->isSelectionFilterActive());
    // The selection keeps the bounds of its covered pixels, renewed with every
    // change it announces; a filter's preview mask has none.
    std::optional<QRect> selectedWithin;
    if (m_project && m_project->selection && mask == m_project->selection->mask())
        selectedWithin = m_project->selection->bounds();
    m_ants.update(MarchingAnts::View{x0, y0, x1, y1, int(width()), int(height())}, mask, m_antsPhase,
                  maskMayHaveChanged, selectedWithin);
    m_antsCachePhase = m_antsPhase;
    m_ants.draw(painter);
}

// ---------------------------------------------------------------------------
// Input

Filter *ImageCanvas::activeFilter() const
{
    AppServices *services = AppServices::instance();
    return services ? services->activeFilter() : nullptr;
}

void ImageCanvas::setCursorIndex(int index)
{
    if (index >= 0 && index < canvasCursorCount)
        setCursor(canvasCursor(index));
    else
        setCursor(Qt::ArrowCursor);
}

void ImageCanvas::onMousePressed(int x, int y, int button)
{
    m_antsTimer->stop();
    if (button == Qt::LeftButton) {
        // A pen, or a pointer that jumped onto the canvas, may press where no
        // move was reported since it came in: the receiver first hovers
        // there, as it would have with a move, so that the press acts on
        // what lies under it (a transform or crop handle).
        if (!m_movedSinceEntered && m_project) {
            const float held = m_tablet->pressure;
            m_tablet->pressure = 0.0f;
            onMouseMoved(x, y, Qt::NoButton);
            m_tablet->pressure = held;
        }
        const float pressure = m_tablet->pressure;
        if (pressure == 0.0f || pressure != pressure)
            m_tablet->pressure = 1.0f;
        Project *project = m_project;
        if (!project)
            return;
        float pos[2];
        receiverPosition(x, y, pos);
        // A press need not follow a hover over the same point (a pen, a
        // touch): the pixel under it is noted before the receiver asks.
        const bool moved = notePointer(x, y);
        if (Filter *filter = activeFilter())
            filter->mousePress(this, project, pos, m_tablet->pressure);
        else if (Tool *tool = m_tool)
            tool->mousePress(this, project, pos, m_tablet->pressure);
        if (moved)
            emit mousePosChanged();
    } else if (button == Qt::RightButton || button == Qt::MiddleButton) {
        setCursor(Qt::OpenHandCursor);
        m_showToolCursor = false;
        m_lastViewPos = QPoint(x, y);
    }
}

void ImageCanvas::onMouseMoved(int x, int y, int buttons)
{
    if (buttons & (Qt::RightButton | Qt::MiddleButton)) {
        setCursor(Qt::OpenHandCursor);
        m_showToolCursor = false;
        if (m_project) {
            setPan(m_panX + float(m_lastViewPos.x() - x) / m_zoom, m_panY + float(m_lastViewPos.y() - y) / m_zoom);
            m_lastViewPos = QPoint(x, y);
        }
        return;
    }
    Project *project = m_project;
    if (!project) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    m_showToolCursor = true;
    m_movedSinceEntered = true;
    m_lastViewPos = QPoint(x, y);
    float raw[2];
    mapToCanvas(x, y, raw);
    float pos[2];
    receiverPosition(x, y, pos);
    notePointer(x, y);
    if (Filter *filter = activeFilter()) {
        filter->mouseMove(this, project, pos, m_tablet->pressure);
        setCursorIndex(filter->cursorIndex());
    } else if (Tool *tool = m_tool) {
        tool->mouseMove(this, project, pos, m_tablet->pressure);
        if (m_tool)
            setCursorIndex(m_tool->cursorIndex);
    }
    if (!m_project)
        return;
    m_mouseColour = m_project->compositeColourAt(raw);
    emit mousePosChanged();
    emit mouseColChanged();
}

void ImageCanvas::onMouseReleased(int x, int y, int)
{
    m_tablet->pressure = 0.0f;
    if (Project *project = m_project) {
        m_lastViewPos = QPoint(x, y);
        // The release reaches the receiver as a move.
        m_movedSinceEntered = true;
        float pos[2];
        receiverPosition(x, y, pos);
        if (Filter *filter = activeFilter()) {
            filter->mouseMove(this, project, pos, 0.0f);
            setCursorIndex(filter->cursorIndex());
        } else if (Tool *tool = m_tool) {
            tool->mouseMove(this, project, pos, 0.0f);
            if (m_tool)
                setCursorIndex(m_tool->cursorIndex);
        }
        m_showToolCursor = true;
    } else {
        setCursor(Qt::ArrowCursor);
    }
    m_antsTimer->start();
}

void ImageCanvas::onMouseEntered()
{
    if (AppServices *services = AppServices::instance())
        services->clearArrowCursorOverride();
    m_mouseInside = true;
    m_movedSinceEntered = false;
    m_showToolCursor = false;
    if (!m_project) {
        setCursor(Qt::ArrowCursor);
    } else if (Filter *filter = activeFilter()) {
        setCursorIndex(filter->cursorIndex());
    } else if (m_tool) {
        setCursorIndex(m_tool->cursorIndex);
        m_showToolCursor = true;
    }
}

void ImageCanvas::onMouseExited()
{
    m_mouseInside = false;
    setCursor(Qt::ArrowCursor);
    m_showToolCursor = false;
    redrawAll();
}

void ImageCanvas::onToolCursorChanged()
{
    if (m_project && m_tool && m_mouseInside)
        setCursorIndex(m_tool->cursorIndex);
    else
        setCursor(Qt::ArrowCursor);
}

void ImageCanvas::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier)
        zoomByWheel(delta);
    else if (Tool *tool = m_tool)
        tool->onWheel(this, m_project, delta);
    event->accept();
}

bool ImageCanvas::routeKey(QKeyEvent *event, KeySeen &seen, bool press)
{
    if (!event)
        return false;
    // A time stamp of 0 says nothing about which key press an event belongs
    // to (events made up by a program), so such events are never taken for
    // one another.
    const quint64 timestamp = event->timestamp();
    if (timestamp != 0 && seen.valid && seen.key == event->key() && seen.timestamp == timestamp)
        return seen.handled;
    bool handled = false;
    if (Project *project = m_project) {
        if (Filter *filter = activeFilter())
            handled = press ? filter->keyPress(this, project, event) : filter->keyRelease(this, project, event);
        else if (Tool *tool = m_tool)
            handled = press ? tool->keyPress(this, project, event) : tool->keyRelease(this, project, event);
    }
    seen = KeySeen{true, event->key(), timestamp, handled};
    return handled;
}

bool ImageCanvas::handleKeyPress(QKeyEvent *event)
{
    return routeKey(event, m_lastPress, true);
}

bool ImageCanvas::handleKeyRelease(QKeyEvent *event)
{
    return routeKey(event, m_lastRelease, false);
}
