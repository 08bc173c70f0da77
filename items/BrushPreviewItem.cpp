/*
 * Paints a fixed sample stroke with the bound brush settings into an off-screen buffer and shows
 * that buffer over a tiled grid. A changed parameter, brush or item size only marks the picture
 * stale; the next paint() calls renderSample(), which feeds the stroke point by point, and the
 * dabs come back through PreviewSurface::submitDab() into the buffer. The surface's target must
 * therefore be set before rendering starts. The settings belong to someone else, so their colour
 * and size are borrowed for the stroke and put back.
 */
#include "BrushPreviewItem.h"

#include "BrushSettings.h"
#include "Dab.h"
#include "Paint16Surface.h"
#include "Spline1D.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Kept for the life of the process: a pixmap must not outlive the
// application object, which a static one would.
const QPixmap &previewAlphaGrid()
{
    static const QPixmap *const grid = new QPixmap(QStringLiteral(":/UI/Images/AlphaGrid.png"));
    return *grid;
}

// A fixed seed, so that the same settings always give the same picture,
// jitter included.
constexpr quint32 previewSeed = 2789581u;
constexpr int previewSamples = 50;

// Spline1DPoint keeps y before x.
Spline1DPoint pathPoint(float x, float y)
{
    return Spline1DPoint {y, x, true};
}

// The sample path in item pixels; the first and last points only steer the
// ends of the curve.
QList<Spline1DPoint> samplePath(float w, float h)
{
    if (w == h) {
        const float s = w;
        return {pathPoint(0.2f * s, 0.25f * s),  pathPoint(0.2f * s, 0.25f * s), pathPoint(0.1f * s, 0.45f * s),
                pathPoint(0.6f * s, 0.15f * s),  pathPoint(0.4f * s, 0.55f * s), pathPoint(0.75f * s, 0.5f * s),
                pathPoint(0.72f * s, 0.75f * s), pathPoint(0.72f * s, 0.75f * s)};
    }
    // Each coordinate scales with its own side: in a 200 by 50 item the first points lie at (20,
    // 40) and the last at (180, 32.5).
    return {pathPoint(0.1f * w, 0.8f * h),   pathPoint(0.1f * w, 0.8f * h),  pathPoint(0.5f * w, 0.15f * h),
            pathPoint(0.45f * w, 0.75f * h), pathPoint(0.72f * w, 0.5f * h), pathPoint(0.85f * w, 0.7f * h),
            pathPoint(0.9f * w, 0.65f * h),  pathPoint(0.9f * w, 0.65f * h)};
}

// Pressure along the stroke: rises quickly, holds, and tails off.
const QList<Spline1DPoint> &pressureProfile()
{
    // Here x is the position along the stroke from 0 to 1 and y the pressure.
    static const QList<Spline1DPoint> profile = {pathPoint(0.0f, 0.0f), pathPoint(0.1f, 1.0f), pathPoint(0.85f, 1.0f),
                                                 pathPoint(1.0f, 0.0f)};
    return profile;
}

} // namespace

QColor BrushPreviewItem::PreviewSurface::sampleColour(const float *, float, bool)
{
    // The answer ignores the position, so a brush that samples its surface gets white, not the
    // grey it is drawn on.
    return QColor(255, 255, 255, 255);
}

void BrushPreviewItem::PreviewSurface::submitDab(Dab *dab)
{
    // The dab is owned from here on, so it is freed on the early return as well.
    const std::unique_ptr<Dab> owned(dab);
    if (!target)
        return;
    target->renderDab(*dab, StepRect(target->bounds(), 1), target->lowPlane());
}

QRect BrushPreviewItem::PreviewSurface::bounds()
{
    return target ? target->bounds() : QRect(0, 0, 0, 0);
}

BrushPreviewItem::BrushPreviewItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_surface(new PreviewSurface)
{
    setFlag(ItemHasContents);
}

BrushPreviewItem::~BrushPreviewItem()
{
    delete m_buffer;
    delete m_surface;
}

void BrushPreviewItem::setBrush(BrushSettings *settings)
{
    if (settings == m_brush)
        return;
    // onBrushDestroyed() does not check which brush went, so a connection left on the old one
    // would later clear the new one.
    if (m_brush)
        disconnect(m_brush, nullptr, this, nullptr);
    m_brush = settings;
    m_valid = false;
    if (m_brush) {
        connect(m_brush, &BrushSettings::paramChanged, this, &BrushPreviewItem::redraw);
        connect(m_brush, &QObject::destroyed, this, &BrushPreviewItem::onBrushDestroyed);
    }
    emit brushChanged();
    update();
}

void BrushPreviewItem::redraw()
{
    // Nothing is drawn here; update() merges several changes into one later paint().
    m_valid = false;
    update();
}

void BrushPreviewItem::onBrushDestroyed()
{
    // QObject emits destroyed() from its base destructor, when the settings' own part is already
    // gone, so nothing may be read from the brush here.
    m_brush = nullptr;
    m_valid = false;
    emit brushChanged();
    update();
}

void BrushPreviewItem::paint(QPainter *painter)
{
    const QPixmap &grid = previewAlphaGrid();
    if (!m_brush)
        return;
    const int w = std::max(0, int(width()));
    const int h = std::max(0, int(height()));
    if (!m_buffer || m_buffer->width() != w || m_buffer->height() != h) {
        delete m_buffer;
        m_buffer = new Paint16Surface(w, h);
        // The surface only borrows the buffer; without this line it would keep drawing into the
        // one just deleted.
        m_surface->target = m_buffer;
        m_valid = false;
    }
    if (!m_valid)
        renderSample(w, h);

    painter->drawTiledPixmap(QRect(0, 0, w, h), grid);
    if (m_buffer->isEmpty())
        return;
    // The image wraps the buffer's pixels without copying them, so the buffer must stay unchanged
    // until the drawing is done. Rows are taken as packed, four bytes a pixel.
    const QImage image(reinterpret_cast<const uchar *>(m_buffer->constPixels()), m_buffer->width(), m_buffer->height(),
                       qsizetype(m_buffer->width()) * 4, QImage::Format_ARGB32);
    painter->drawImage(QRect(0, 0, w, h), image);
}

void BrushPreviewItem::renderSample(int w, int h)
{
    m_buffer->fill(0xffc8c8c8u);

    BrushSettings *settings = m_brush;
    const QColor savedColour = settings->baseCol();
    const float savedSize = settings->size();
    // A paramChanged from the borrowed values below would reach redraw() and schedule another
    // paint from within this one.
    settings->setNotify(false);
    settings->setBaseCol(QColor(0, 0, 0, 255));
    // A large brush is cut to 30% of the height: at height 60, size 100 becomes 18 while size 5
    // stays 5.
    settings->setSize(std::min(0.3f * float(h), savedSize));
    settings->seedRandom(previewSeed);

    const QList<Spline1DPoint> path = samplePath(float(w), float(h));
    float pos[2] = {0.0f, 0.0f};
    for (int i = 0; i < previewSamples; ++i) {
        // The step is 1/49, so the 50 samples run from 0 to 1 with both ends included.
        const float t = float(i) * 0.020408163f;
        const QPair<float, float> point = Spline1D::pointAt(path, t);
        // The spline's pair holds y first, while the engine's position takes x first.
        pos[0] = point.second;
        pos[1] = point.first;
        const float pressure = std::clamp(Spline1D::evaluateAt(pressureProfile(), t), 0.0f, 1.0f);
        if (i == 0)
            m_stroke.begin(settings, m_surface, nullptr, pos, pressure);
        else
            m_stroke.addPoint(settings, m_surface, pos, pressure);
    }
    // pos still holds the last sample, so the stroke closes at that spot with no pressure.
    m_stroke.addPoint(settings, m_surface, pos, 0.0f);

    // The values go back before notifications are turned on, so that restoring them does not mark
    // the picture stale.
    settings->setBaseCol(savedColour);
    settings->setSize(savedSize);
    settings->setNotify(true);
    m_valid = true;
}
