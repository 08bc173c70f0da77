/*
 * Moves, scales and rotates a floating image by mouse, arrow keys or typed values. Position,
 * scale, rotation and pivot offset are the state; the corners in m_current and the handles are
 * recomputed from them by updateCorners after a change. A press picks a drag mode and records what
 * the drag is measured against, later moves derive new values from that record, and a move with
 * zero pressure ends the drag. Setters redraw through applyTransform, while mouse and keys pass
 * the old bounds to quadChanged. Activation resets the state, so it has to come before the rest.
 */
#include "BasicTransformTool.h"

#include "CanvasView.h"
#include "Project.h"
#include "QuadWarp.h"
#include "TransformGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <cmath>
#include <optional>

namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

// With the image's rotated axes (c, s) and (-s, c) as the second vector, this gives the
// coordinates of a canvas vector along the image's own x and y.
float dot(const float a[2], float bx, float by)
{
    return a[0] * bx + a[1] * by;
}

// a / b, or the fallback where b is 0 or the quotient is not finite.
float ratioOr(float a, float b, float fallback)
{
    if (b == 0.0f)
        return fallback;
    // A tiny divisor can overflow to infinity, as 1e30 / 1e-30 does in float; the fallback keeps
    // that out of the scale and the corners.
    const float q = a / b;
    return std::isfinite(q) ? q : fallback;
}

} // namespace

BasicTransformTool::BasicTransformTool() = default;

QString BasicTransformTool::toolName()
{
    return tr("Transform");
}
QString BasicTransformTool::basicControls()
{
    return QStringLiteral("ToolControls/BasicTransform.qml");
}

// The comparison stops a control bound to this value from setting off another signal and
// recomposite by writing the same number back. The other setters do the same.
void BasicTransformTool::setPositionX(float x)
{
    if (x == m_positionX)
        return;
    m_positionX = x;
    emit positionChanged();
    applyTransform();
}

void BasicTransformTool::setPositionY(float y)
{
    if (y == m_positionY)
        return;
    m_positionY = y;
    emit positionChanged();
    applyTransform();
}

// Sets this factor alone; the aspect ratio is only held during drags, in dragScale. A negative
// factor mirrors the image.
void BasicTransformTool::setScaleX(float s)
{
    if (s == m_scaleX)
        return;
    m_scaleX = s;
    emit scaleChanged();
    applyTransform();
}

void BasicTransformTool::setScaleY(float s)
{
    if (s == m_scaleY)
        return;
    m_scaleY = s;
    emit scaleChanged();
    applyTransform();
}

// Takes radians, and does not wrap values beyond a full turn.
void BasicTransformTool::setRotation(float r)
{
    if (r == m_rotation)
        return;
    m_rotation = r;
    emit rotationChanged();
    applyTransform();
}

void BasicTransformTool::onActivate(Project *p)
{
    m_dragMode = None;
    // Runs before the check because m_floating and m_source are read right after it.
    TransformTool::onActivate(p);
    if (!m_floating)
        return;
    // Corners 0 and 2 are opposite, so their midpoint is the centre. With the position there,
    // scale 1 and no rotation, placeCorner returns the source corners unchanged.
    m_sourceCentre[0] = (m_source[0][0] + m_source[2][0]) * 0.5f;
    m_sourceCentre[1] = (m_source[0][1] + m_source[2][1]) * 0.5f;
    m_positionX = m_sourceCentre[0];
    m_positionY = m_sourceCentre[1];
    m_pivotOffset[0] = m_pivotOffset[1] = 0.0f;
    m_rotation = 0.0f;
    m_scaleX = m_scaleY = 1.0f;
    updateCorners();
    // The option bar shows this transform's values, not the last one's.
    emit positionChanged();
    emit scaleChanged();
    emit rotationChanged();
}

// Takes the corner relative to the pivot, scales, rotates, then moves it to the position, which is
// where the pivot lies on the canvas. The pivot offset is in unscaled source units. Corner (0, 0)
// with centre and position (50, 50), turned a quarter, lands on (100, 0). The scale is a parameter
// so that mousePress can ask for unscaled places.
void BasicTransformTool::placeCorner(int i, float sx, float sy, float out[2]) const
{
    const float vx = (m_source[i][0] - m_sourceCentre[0] - m_pivotOffset[0]) * sx;
    const float vy = (m_source[i][1] - m_sourceCentre[1] - m_pivotOffset[1]) * sy;
    const float c = std::cos(m_rotation);
    const float s = std::sin(m_rotation);
    out[0] = vx * c - vy * s + m_positionX;
    out[1] = vx * s + vy * c + m_positionY;
}

void BasicTransformTool::updateCorners()
{
    // The compositor reads the quad from its threads under the project mutex.
    std::optional<QMutexLocker<Tsan::RecursiveMutex>> locker;
    // The lock is held to the end of the function, so the corners and the handles change together.
    // Without a project there is nothing to lock.
    if (project)
        locker.emplace(&project->projectMutex);
    for (int i = 0; i < 4; ++i)
        placeCorner(i, m_scaleX, m_scaleY, m_current[i]);
    updateHandles();
}

void BasicTransformTool::applyTransform()
{
    if (!m_floating)
        return;
    updateCorners();
    if (project)
        project->recomposite();
    emit repaintRequired(QRectF());
}

// Returns 8 for the pivot and -1 for nothing. The base handles are tried first, so where one lies
// over the pivot the handle is grabbed.
int BasicTransformTool::handleAt(const float pos[2], float r)
{
    const int h = TransformTool::handleAt(pos, r);
    if (h != -1)
        return h;
    const QRectF pivot(m_positionX - r, m_positionY - r, 2 * r, 2 * r);
    return pivot.contains(QPointF(int(pos[0]), int(pos[1]))) ? 8 : -1;
}

void BasicTransformTool::mousePress(ImageCanvas *, Project *, const float pos[2], float)
{
    if (!m_floating)
        return;
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    // The handle comes from the last hover, not from the press position, so mouseMove must have
    // run with zero pressure to set it.
    m_grabbedHandle = m_hovered;
    m_positionAtPress[0] = m_positionX;
    m_positionAtPress[1] = m_positionY;
    if (m_hovered == -1) {
        if (insideSource(pos)) {
            m_dragMode = Move;
            const bool exact = modifiers & Qt::ControlModifier;
            // Keeps the distance from pointer to pivot, so the image does not jump. Without Ctrl
            // the pointer is cut to whole pixels here and in mouseMove: pressed at 10.7 with
            // position 50.5, a move to 13.2 gives 53.5, exactly three pixels on.
            m_grabOffset[0] = m_positionX - (exact ? pos[0] : float(int(pos[0])));
            m_grabOffset[1] = m_positionY - (exact ? pos[1] : float(int(pos[1])));
        } else {
            m_dragMode = Rotate;
            // The angle between the image and the pointer is kept, so turning starts from the
            // present rotation.
            m_rotationOffset = m_rotation - std::atan2(pos[1] - m_positionY, pos[0] - m_positionX);
        }
        return;
    }
    if (m_hovered == 8) {
        m_dragMode = MovePivot;
        m_grabOffset[0] = m_positionX - pos[0];
        m_grabOffset[1] = m_positionY - pos[1];
        return;
    }
    const int h = m_hovered;
    m_grabOffset[0] = m_handles[h][0] - pos[0];
    m_grabOffset[1] = m_handles[h][1] - pos[1];
    m_scaleAtPress[0] = m_scaleX;
    m_scaleAtPress[1] = m_scaleY;
    // Handles 4 to 7 are corners 0 to 3. Handles 0 to 3 are edge middles between corner h and the
    // next; the odd ones scale x and the even ones y.
    m_dragMode = h >= 4 ? ScaleBoth : ((h & 1) ? ScaleX : ScaleY);
    if (h >= 4) {
        // The anchor is where the grabbed point would lie at scale 1, so dividing by its distance
        // from the pivot yields the factor itself rather than a change to the current one.
        placeCorner(h - 4, 1.0f, 1.0f, m_scaleAnchor);
        for (int k = 0; k < 2; ++k)
            m_fixedPoint[k] = m_current[(h - 4 + 2) & 3][k];
    } else {
        float a[2], b[2];
        placeCorner(h, 1.0f, 1.0f, a);
        placeCorner((h + 1) & 3, 1.0f, 1.0f, b);
        for (int k = 0; k < 2; ++k) {
            m_scaleAnchor[k] = (a[k] + b[k]) * 0.5f;
            m_fixedPoint[k] = m_handles[(h + 2) & 3][k];
        }
    }
}

// With Alt the image scales about the pivot; otherwise the opposite corner or edge stays put and
// the position is moved to suit. Shift frees the aspect ratio.
void BasicTransformTool::dragScale(const float t[2], Qt::KeyboardModifiers modifiers)
{
    const float c = std::cos(m_rotation);
    const float s = std::sin(m_rotation);
    const int h = m_grabbedHandle;
    float sx = m_scaleX;
    float sy = m_scaleY;
    float nx, ny;
    if (modifiers & Qt::AltModifier) {
        const float d[2] = {t[0] - m_positionX, t[1] - m_positionY};
        const float a[2] = {m_scaleAnchor[0] - m_positionX, m_scaleAnchor[1] - m_positionY};
        // With the pivot at 50, the anchor at 100 and the handle pulled to 125, the factor is 75 /
        // 50 = 1.5.
        nx = ratioOr(dot(d, c, s), dot(a, c, s), sx);
        ny = ratioOr(dot(d, -s, c), dot(a, -s, c), sy);
    } else {
        const float d[2] = {t[0] - m_fixedPoint[0], t[1] - m_fixedPoint[1]};
        // The extent is signed, from the opposite corner to the grabbed one, so pulling past the
        // fixed point mirrors the image: over an extent of 100, a handle at 150 gives 1.5 and one
        // at -50 gives -0.5.
        const float ex = m_source[h & 3][0] - m_source[(h + 2) & 3][0];
        const float ey = m_source[h & 3][1] - m_source[(h + 2) & 3][1];
        nx = ratioOr(dot(d, c, s), ex, sx);
        ny = ratioOr(dot(d, -s, c), ey, sy);
    }
    if (m_dragMode != ScaleY)
        sx = nx;
    if (m_dragMode != ScaleX)
        sy = ny;
    if (!(modifiers & Qt::ShiftModifier)) {
        // The aspect ratio of the press; a zero factor at the press has none,
        // and the other factor then stays as it is.
        const float k = m_scaleAtPress[1] == 0.0f ? 1.0f : m_scaleAtPress[0] / m_scaleAtPress[1];
        // For a corner the factor of smaller size leads: from 1 x 1, a pull to 1.5 by 2 becomes
        // 1.5 by 1.5. An edge handle leads with its own axis.
        const auto fromX = [&] { sy = ratioOr(sx, k, sy); };
        const auto fromY = [&] { sx = k * sy; };
        if (m_dragMode == ScaleY)
            fromY();
        else if (m_dragMode == ScaleX)
            fromX();
        else if (std::fabs(sy) > std::fabs(sx))
            fromX();
        else
            fromY();
    }
    m_scaleX = sx;
    m_scaleY = sy;
    emit scaleChanged();
    if (modifiers & Qt::AltModifier)
        return;
    // The fixed point stays where it is.
    const float fx = ratioOr(sx, m_scaleAtPress[0], 1.0f);
    const float fy = ratioOr(sy, m_scaleAtPress[1], 1.0f);
    // Takes the vector from the fixed point to the pivot at the press, stretches it along the
    // image axes and turns it back. Starting from the press values keeps rounding from adding up.
    // With the fixed point at 0 and the pivot at 50, growing from 1 to 1.5 moves the pivot to 75.
    const float px = m_positionAtPress[0] - m_fixedPoint[0];
    const float py = m_positionAtPress[1] - m_fixedPoint[1];
    const float ux = (px * c + py * s) * fx;
    const float uy = (-px * s + py * c) * fy;
    m_positionX = m_fixedPoint[0] + ux * c - uy * s;
    m_positionY = m_fixedPoint[1] + ux * s + uy * c;
    emit positionChanged();
}

// Zero pressure means hovering or a release: it ends a drag and updates the hover and the cursor.
// Anything else continues the drag begun by mousePress.
void BasicTransformTool::mouseMove(ImageCanvas *canvas, Project *p, const float pos[2], float pressure)
{
    if (pressure == 0.0f) {
        // The readout drawn during a drag leaves with the release, also where
        // the pointer still lies on the handle it dragged.
        const bool dragged = m_dragMode != None;
        m_dragMode = None;
        const int hovered = m_floating ? handleAt(pos, handleRadius(canvas)) : -1;
        if (hovered != m_hovered || dragged) {
            m_hovered = hovered;
            emit repaintRequired(QRectF());
        }
        if (!m_floating)
            return;
        if (m_hovered == 8)
            setCursorIndex(9);
        else if (m_hovered == -1)
            setCursorIndex(insideSource(pos) ? 21 : 22);
        else
            updateHandleCursor();
        return;
    }
    if (!m_floating)
        return;
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    // Where the grabbed handle should now be; only the scale modes use it.
    const float t[2] = {pos[0] + m_grabOffset[0], pos[1] + m_grabOffset[1]};
    switch (m_dragMode) {
    case Move:
    case MovePivot: {
        const bool exact = modifiers & Qt::ControlModifier;
        float x = (exact ? pos[0] : float(int(pos[0]))) + m_grabOffset[0];
        float y = (exact ? pos[1] : float(int(pos[1]))) + m_grabOffset[1];
        // Holds the move to the axis with the larger distance since the press.
        if (modifiers & Qt::ShiftModifier) {
            if (std::fabs(x - m_positionAtPress[0]) > std::fabs(y - m_positionAtPress[1]))
                y = m_positionAtPress[1];
            else
                x = m_positionAtPress[0];
        }
        m_positionX = x;
        m_positionY = y;
        if (m_dragMode == MovePivot) {
            // The pivot moves over the image, which itself stays.
            float ax = 0.0f, ay = 0.0f;
            // The mean of the corners is the image centre. This needs m_current from before the
            // update further down, since that uses the new offset.
            for (const auto &corner : m_current) {
                ax += corner[0] * 0.25f;
                ay += corner[1] * 0.25f;
            }
            const float c = std::cos(m_rotation);
            const float s = std::sin(m_rotation);
            const float dx = x - ax;
            const float dy = y - ay;
            // Turned into image axes and unscaled: at scale 2, a pivot 20 pixels right of the
            // centre gives an offset of 10, and placeCorner then puts the centre back where it
            // was. At scale 0 the old offset stays.
            m_pivotOffset[0] = ratioOr(dx * c + dy * s, m_scaleX, m_pivotOffset[0]);
            m_pivotOffset[1] = ratioOr(-dx * s + dy * c, m_scaleY, m_pivotOffset[1]);
        }
        emit positionChanged();
        break;
    }
    case ScaleX:
    case ScaleY:
    case ScaleBoth:
        dragScale(t, modifiers);
        break;
    case Rotate: {
        double r = std::atan2(pos[1] - m_positionY, pos[0] - m_positionX) + m_rotationOffset;
        // Snaps the resulting angle, not the amount turned, down to a multiple of 5 degrees: 12
        // becomes 10 and -12 becomes -15.
        if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))
            r = std::floor(r / (5.0 * degree)) * (5.0 * degree);
        m_rotation = float(r);
        emit rotationChanged();
        break;
    }
    default:
        break;
    }
    // The bounds must be taken before the corners change, so that quadChanged also learns of the
    // area the image leaves.
    const QRect old = quadPixelBounds();
    updateCorners();
    quadChanged(p, old);
}

bool BasicTransformTool::keyPress(ImageCanvas *canvas, Project *p, QKeyEvent *event)
{
    if (!m_floating || m_keyboardBlocked || !event)
        return false;
    float step[2];
    const bool fractional = event->modifiers() & Qt::ControlModifier;
    // Keys that give no step go on to the base class. Without a canvas the zoom counts as 1.
    if (!arrowKeyStep(event->key(), event->modifiers(), canvas ? CanvasView::of(canvas)->zoom() : 1.0f, fractional, step))
        return TransformTool::keyPress(canvas, p, event);
    m_positionX += step[0];
    m_positionY += step[1];
    emit positionChanged();
    const QRect old = quadPixelBounds();
    updateCorners();
    quadChanged(p, old);
    return true;
}

void BasicTransformTool::updateHandleCursor()
{
    if (m_hovered < 0 || m_hovered > 7)
        return;
    // The diagonal from corner 2 to corner 0 tells how the image now lies, mirroring included. It
    // picks one of four turns, which shifts the cursor of each handle; opposite handles share one.
    const float vx = m_handles[0][0] - m_handles[2][0];
    const float vy = m_handles[0][1] - m_handles[2][1];
    static const int base[8] = {0, 2, 0, 2, 3, 1, 3, 1};
    static const int cursors[4] = {6, 7, 5, 8};
    int turn = 1;
    if (std::fabs(vy) > 2 * std::fabs(vx))
        turn = 0;
    else if (std::fabs(vx) > 2 * std::fabs(vy))
        turn = 2;
    else if (vx * vy > 0)
        turn = 3;
    setCursorIndex(cursors[(base[m_hovered] + turn) & 3]);
}

// An empty string means no readout, which covers moving the pivot as well as no drag.
QString BasicTransformTool::readoutText() const
{
    switch (m_dragMode) {
    case Rotate:
        return QStringLiteral("%1%2").arg(double(m_rotation) * 57.29577951308232, 0, 'f', 1).arg(QChar(0xb0));
    case Move:
        return QStringLiteral("%1, %2").arg(double(m_positionX), 0, 'f', 1).arg(double(m_positionY), 0, 'f', 1);
    case ScaleX:
    case ScaleY:
    case ScaleBoth:
        return QStringLiteral("%1% x %2%")
            .arg(100.0 * double(m_scaleX), 0, 'f', 1)
            .arg(100.0 * double(m_scaleY), 0, 'f', 1);
    default:
        return QString();
    }
}

void BasicTransformTool::drawReadout(QPainter *painter, ImageCanvas *canvas)
{
    const QString text = readoutText();
    if (text.isEmpty())
        return;
    QPoint anchor;
    if (m_dragMode == Rotate) {
        const float p[2] = {m_positionX, m_positionY};
        anchor = CanvasView::of(canvas)->mapToView(p);
    } else {
        const QRectF b = quadBounds(m_current);
        const float p[2] = {float(std::lround(b.x() + b.width() / 2)), float(std::lround(b.y() + b.height() / 2))};
        anchor = CanvasView::of(canvas)->mapToView(p);
    }
    const QRect extent = painter->boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text).toRect();
    const int w = extent.width() + 20;
    const int h = extent.height() + 8;
    // The box is centred over the anchor and ends 2 pixels above it, unless it would leave the
    // view at the left or top, where it is held at 0.
    const int left = int(std::max(0.0, anchor.x() - w / 2.0));
    const int top = std::max(0, anchor.y() - extent.height() - 10);
    const QRect box(left, top, w, h);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 180));
    painter->drawRoundedRect(box, 8, 8);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
    // One pixel more on each side takes in the soft edge of the antialiased box.
    noteOverlay(canvas, box.adjusted(-1, -1, 1, 1));
}

void BasicTransformTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (!m_floating || !painter || !canvas)
        return;
    paintHandles(painter, canvas);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const float p[2] = {m_positionX, m_positionY};
    const QPoint c = CanvasView::of(canvas)->mapToView(p);
    painter->setPen(QPen(Qt::black, 1));
    painter->drawLine(c.x() - 8, c.y(), c.x() + 8, c.y());
    painter->drawLine(c.x(), c.y() - 8, c.x(), c.y() + 8);
    drawHandle(painter, c, m_hovered == 8, 8);
    // The cross reaches 8 pixels from the centre; the noted square reaches 10, leaving room for
    // line width and soft edges.
    noteOverlay(canvas, QRect(c - QPoint(10, 10), QSize(21, 21)));
    if (m_dragMode != None)
        drawReadout(painter, canvas);
    painter->setRenderHint(QPainter::Antialiasing, false);
}
