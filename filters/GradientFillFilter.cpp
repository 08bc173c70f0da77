/*
 * Fills a tile with a gradient laid between two handle points and lets the user drag those handles
 * on the canvas. setupPass copies the handles, flags and colours into one object and processTile
 * works from that copy, so a drag during a run does not reach the running pass. A press stores the
 * handle it hit in m_drag, and moves then go through the position setters. The resize and rotate
 * methods write the handles directly, without a change signal, to keep them over the same part of
 * the picture.
 */
#include "GradientFillFilter.h"

#include "CanvasView.h"
#include "GradientGuide.h"
#include "Project.h"
#include "StepGrid.h"

#include <cstdlib>

namespace {

// What a pass reads: the handles and flags as they were when it began, and
// the gradient's colours.
struct GradientFillTables : FilterPassTables
{
    std::vector<Gradient::Values> colours;
    QPoint start;
    QPoint end;
    bool wrap = false;
    bool reverse = false;
    bool keepAlpha = false;
    Gradient::GradientType type = Gradient::Linear;
};

// The reach of a handle, in view pixels either way.
constexpr int handleReach = 9;

} // namespace

GenerateGradient::GenerateGradient()
    : GeneratorFilter(tr("Gradient Fill"))
{
    m_gradient.loadFromPreset(0);
    // Edits made on the gradient object itself bypass the setters here, so its signal is passed on
    // as a parameter change.
    connect(&m_gradient, SIGNAL(gradientChanged()), this, SIGNAL(parameterChanged()));
}

void GenerateGradient::setWrap(bool on)
{
    storeParameter(m_wrap, on, &GenerateGradient::wrapChanged);
}

void GenerateGradient::setReverse(bool on)
{
    storeParameter(m_reverse, on, &GenerateGradient::reverseChanged);
}

void GenerateGradient::setKeepAlpha(bool on)
{
    storeParameter(m_keepAlpha, on, &GenerateGradient::keepAlphaChanged);
}

void GenerateGradient::setStartPos(const QPoint &p)
{
    storeParameter(m_startPos, p, &GenerateGradient::startPosChanged);
}

void GenerateGradient::setEndPos(const QPoint &p)
{
    storeParameter(m_endPos, p, &GenerateGradient::endPosChanged);
}

void GenerateGradient::setType(Gradient::GradientType type)
{
    // The range test takes the enumerators from Linear to Angle as one unbroken run; a type placed
    // outside it would be refused.
    if (type == m_type || type < Gradient::Linear || type > Gradient::Angle)
        return;
    // A copy: type may hold any int until the checks above.
    writeParameters([this, type] { m_type = type; });
    emit typeChanged();
    emit parameterChanged();
}

QString GenerateGradient::controls()
{
    return QStringLiteral("FilterDialogs/GradientControls.qml");
}

void GenerateGradient::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    paintGradientGuide(painter, canvas, &m_gradient, QPointF(m_startPos), QPointF(m_endPos), m_reverse, m_type, 5);
}

// The distance is measured in view pixels, so a handle is equally easy to hit at any zoom: one at
// view x 100 catches 91 to 109. The start is tested first and wins when the two lie together.
int GenerateGradient::handleAt(ImageCanvas *canvas, const QPoint &viewPos) const
{
    const CanvasView *view = CanvasView::of(canvas);
    if (!view)
        return 0;
    auto near = [&](const QPoint &handle) {
        const float p[2] = {float(handle.x()), float(handle.y())};
        const QPoint v = view->mapToView(p);
        return std::abs(viewPos.x() - v.x()) <= handleReach && std::abs(viewPos.y() - v.y()) <= handleReach;
    };
    if (near(m_startPos))
        return 1;
    return near(m_endPos) ? 2 : 0;
}

void GenerateGradient::mousePress(ImageCanvas *canvas, Project *, const float pos[2], float)
{
    m_drag = canvas ? handleAt(canvas, CanvasView::of(canvas)->mapToView(pos)) : 0;
}

void GenerateGradient::mouseMove(ImageCanvas *canvas, Project *, const float pos[2], float pressure)
{
    // A move without pressure ends the drag, so later moves leave the handles alone until a press
    // hits one again.
    if (pressure == 0.0f) {
        m_drag = 0;
        return;
    }
    if (m_drag == 0)
        return;
    const QPoint p(clampedCoordinate(pos[0]), clampedCoordinate(pos[1]));
    if (m_drag == 1)
        setStartPos(p);
    else
        setEndPos(p);
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

QVariant GenerateGradient::parameters()
{
    QVariantMap map;
    map.insert(QStringLiteral("Base"), Filter::parameters());
    map.insert(QStringLiteral("Gradient"), m_gradient.toVariant());
    return map;
}

void GenerateGradient::setParameters(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    Filter::setParameters(map.value(QStringLiteral("Base")));
    // Parameters without a gradient (another filter's preset) keep the
    // colours.
    const auto gradient = map.constFind(QStringLiteral("Gradient"));
    if (gradient != map.constEnd())
        m_gradient.fromVariant(gradient.value());
    emit parameterChanged();
}

// Puts the handles halfway across, at one and two thirds of the height: a 900 by 600 project gives
// (450, 200) and (450, 400). Without a project both land on (0, 0).
void GenerateGradient::initForTarget(Project *project, ImageSurfaceBase *)
{
    const int w = project ? project->width : 0;
    const int h = project ? project->height : 0;
    m_startPos = QPoint(w / 2, h / 3);
    m_endPos = QPoint(w / 2, 2 * h / 3);
    m_drag = 0;
}

FilterPassTablesPtr GenerateGradient::setupPass(int)
{
    auto tables = std::make_shared<GradientFillTables>();
    tables->colours = m_gradient.colourTable();
    tables->start = m_startPos;
    tables->end = m_endPos;
    tables->wrap = m_wrap;
    tables->reverse = m_reverse;
    tables->keepAlpha = m_keepAlpha;
    tables->type = m_type;
    return tables;
}

void GenerateGradient::processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job)
{
    std::shared_ptr<const GradientFillTables> tables =
        std::dynamic_pointer_cast<const GradientFillTables>(job->tables);
    // Absent tables, or those of another type, are replaced by fresh ones; the static cast holds
    // because setupPass makes exactly this type.
    if (!tables)
        tables = std::static_pointer_cast<const GradientFillTables>(setupPass(job->pass));
    const StepRect &t = job->tile;
    // A step of 0 would divide by zero below and keep the alpha loops from advancing.
    const int n = std::max(1, t.step);
    // The fill counts as one unit and the alpha rows follow: rows 0 to 63 at step 4 give 64 / 4 +
    // 1 = 17.
    job->rowsTotal = tables->keepAlpha ? (t.y1 - t.y0 + 1) / n + 1 : 1;
    job->rowsDone = 0;
    Gradient::fillFromTable(tables->colours, dst, tables->start, tables->end, true, tables->wrap, tables->reverse,
                            tables->type, t);
    job->rowsDone = 1;
    if (job->stopRequested() || !tables->keepAlpha || t.y0 > t.y1)
        return;
    ++job->rowsDone;
    const QRect b = dst->bounds();
    for (int y = t.y0; y <= t.y1; y += n) {
        if (y >= b.top() && y <= b.bottom()) {
            for (int x = t.x0; x <= t.x1; x += n) {
                if (x < b.left() || x > b.right())
                    continue;
                unsigned int *p = dst->pixelPtr(x, y);
                const unsigned int a = *p >> 24;
                // The fill has already overwritten the alpha in dst, so the old one must come from
                // src, and the two must not share pixels. With a = 200 and s = 100, (20000 + 127)
                // / 255 gives 78.
                const unsigned int s = src->pixelAt(x, y) >> 24;
                // a x s / 255 never falls on a half.
                *p = ((a * s + 127) / 255) << 24 | (*p & 0x00ffffffu);
            }
        }
        if (y + n <= t.y1)
            ++job->rowsDone;
    }
}

void GenerateGradient::resizeCanvas(const QRect &oldBounds, const QRect &newCanvas)
{
    // A canvas grown by 100 pixels on the left has its new left edge at -100, which shifts the
    // handles by +100.
    const QPoint shift(oldBounds.left() - newCanvas.left(), oldBounds.top() - newCanvas.top());
    m_startPos += shift;
    m_endPos += shift;
}

void GenerateGradient::resizeImage(const QRect &oldCanvas, const QRect &newCanvas)
{
    if (oldCanvas.width() <= 0 || oldCanvas.height() <= 0)
        return;
    const float sx = float(newCanvas.width()) / float(oldCanvas.width());
    const float sy = float(newCanvas.height()) / float(oldCanvas.height());
    auto scaled = [&](const QPoint &p) {
        return QPoint(clampedCoordinate(float(p.x()) * sx), clampedCoordinate(float(p.y()) * sy));
    };
    m_startPos = scaled(m_startPos);
    m_endPos = scaled(m_endPos);
}

// bounds is the image before the turn. Codes 0 and 2 are quarter turns clockwise and
// anticlockwise, 1 is a half turn, 3 mirrors left to right and 4 top to bottom; other codes change
// nothing. In a 400 by 300 image, code 0 takes (0, 0) to (300, 0).
void GenerateGradient::rotateFlip(const QRect &bounds, int code)
{
    const int w = bounds.width();
    const int h = bounds.height();
    auto turned = [&](const QPoint &p) {
        switch (code) {
        case 0: return QPoint(h - p.y(), p.x());
        case 1: return QPoint(w - p.x(), h - p.y());
        case 2: return QPoint(p.y(), w - p.x());
        case 3: return QPoint(w - p.x(), p.y());
        case 4: return QPoint(p.x(), h - p.y());
        default: return p;
        }
    };
    m_startPos = turned(m_startPos);
    m_endPos = turned(m_endPos);
}
