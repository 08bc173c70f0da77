/*
 * Keeps one crop rectangle in canvas pixels, which pointer, keys and property setters change until
 * a commit sends it out as a canvas resize command. A press fixes the drag mode and the starting
 * rectangle; the moves that follow recompute the crop from that start, so rounding does not pile
 * up during a drag. A move without pressure ends the drag and goes back to tracking the hovered
 * handle. Setters and drags clamp to the image bounds, which onActivate must have set before. A
 * rectangle from (0, 0) to (-1, -1) stands for no crop.
 */
#include "CropTool.h"

#include "AppServices.h"
#include "CanvasCommands.h"
#include "CanvasView.h"
#include "Project.h"
#include "Selection.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A low bound above the high one gives the low one, so that a range that
// cannot be met never turns a value negative.
int cropClamp(int v, int lo, int hi)
{
    // With v = 5, lo = 0 and hi = -3 the inner step gives -3 and the outer one lifts it to 0.
    return std::max(lo, std::min(hi, v));
}

// To nearest, exact halves toward zero.
int roundHalfToZero(float v)
{
    // 2.5 gives 2 and -2.5 gives -2, while 2.6 gives 3.
    return int(v >= 0.0f ? std::ceil(v - 0.5f) : std::floor(v + 0.5f));
}

float cropZoom(const CanvasView *view)
{
    // The fallback of 1 lets callers divide by the result.
    return view && view->zoom() > 0.0f ? view->zoom() : 1.0f;
}

QPoint cropViewPoint(ImageCanvas *canvas, float x, float y)
{
    const float p[2] = {x, y};
    return CanvasView::of(canvas)->mapToView(p);
}

// In view pixels. mouseMove divides it by the zoom, so at zoom 4 a handle is caught within 3
// canvas pixels.
const float CropHandleViewRadius = 12.0f;

} // namespace

CropTool::CropTool()
{
    setShortcut(QKeySequence(QStringLiteral("Q")));
    // The timer runs all the time, and onAutoScroll returns at once unless a drag has asked for
    // scrolling. A pointer held still at the view's edge sends no moves, so the panning needs a
    // clock of its own.
    m_autoScrollTimer.setInterval(30);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &CropTool::onAutoScroll);
    m_autoScrollTimer.start();
}

int CropTool::positionX() const
{
    return hasCrop() ? m_crop.left() : 0;
}
int CropTool::positionY() const
{
    return hasCrop() ? m_crop.top() : 0;
}
int CropTool::sizeX() const
{
    return hasCrop() ? m_crop.width() : 0;
}
int CropTool::sizeY() const
{
    return hasCrop() ? m_crop.height() : 0;
}

bool CropTool::hasActiveCrop() const
{
    return hasCrop();
}

void CropTool::setPositionX(int x)
{
    if (!hasCrop())
        return;
    // QRect's right() is the last pixel inside, so the bracket is the width less one. An image 100
    // wide and a crop 30 wide allow x up to 99 - 29 = 70, which keeps the whole crop on the image.
    x = cropClamp(x, 0, m_imageBounds.right() - (m_crop.right() - m_crop.left()));
    if (x == m_crop.left())
        return;
    m_crop.moveLeft(x);
    emit positionChanged();
    repaintAll();
}

void CropTool::setPositionY(int y)
{
    if (!hasCrop())
        return;
    y = cropClamp(y, 0, m_imageBounds.bottom() - (m_crop.bottom() - m_crop.top()));
    if (y == m_crop.top())
        return;
    m_crop.moveTop(y);
    emit positionChanged();
    repaintAll();
}

// With a lock the other side follows the ratio; where it would pass the
// image edge both sides shrink together, so the crop stays on the image.
void CropTool::setSizeX(int w)
{
    if (!hasCrop())
        return;
    // The left edge stays, so the width may reach from there to the image's right edge.
    w = cropClamp(w, 1, m_imageBounds.width() - m_crop.left());
    if (w == m_crop.width())
        return;
    if (hasAspectLock()) {
        float fw = float(w);
        float fh = fw / aspectRatio();
        const float room = float(m_imageBounds.height() - m_crop.top());
        // With ratio 2, a width of 160 wants a height of 80; if there is room for 40, the factor
        // 0.5 makes the crop 80 x 40.
        if (fh > room) {
            fw *= room / fh;
            fh = room;
        }
        // An extreme ratio can bring a side below one pixel, and the crop must not become empty.
        m_crop.setRight(m_crop.left() + std::max(1, int(fw)) - 1);
        m_crop.setBottom(m_crop.top() + std::max(1, int(fh)) - 1);
    } else {
        m_crop.setRight(m_crop.left() + w - 1);
    }
    emit sizeChanged();
    repaintAll();
}

// Works as setSizeX with the axes swapped: the height leads and the width follows from the ratio.
void CropTool::setSizeY(int h)
{
    if (!hasCrop())
        return;
    h = cropClamp(h, 1, m_imageBounds.height() - m_crop.top());
    if (h == m_crop.height())
        return;
    if (hasAspectLock()) {
        float fh = float(h);
        float fw = aspectRatio() * fh;
        const float room = float(m_imageBounds.width() - m_crop.left());
        if (fw > room) {
            fh *= room / fw;
            fw = room;
        }
        m_crop.setRight(m_crop.left() + std::max(1, int(fw)) - 1);
        m_crop.setBottom(m_crop.top() + std::max(1, int(fh)) - 1);
    } else {
        m_crop.setBottom(m_crop.top() + h - 1);
    }
    emit sizeChanged();
    repaintAll();
}

// A valid lock set while there is no crop starts one over the whole image and fits it to the
// ratio. A size with a side of zero or less counts as no lock and leaves the crop as it is.
void CropTool::setAspectLock(const QSize &lock)
{
    if (lock == m_aspectLock)
        return;
    m_aspectLock = lock;
    if (hasAspectLock()) {
        if (!hasCrop()) {
            m_crop = m_imageBounds;
            emit hasActiveCropChanged();
        }
        fitAspect(aspectRatio(), false);
    }
    emit aspectLockChanged();
    repaintAll();
}

void CropTool::setAspectLandscape(bool landscape)
{
    if (landscape == m_aspectLandscape)
        return;
    m_aspectLandscape = landscape;
    // Without a lock there is no ratio to turn.
    if (hasAspectLock())
        fitAspect(aspectRatio(), true);
    emit aspectLandscapeChanged();
    repaintAll();
}

bool CropTool::hasAspectLock() const
{
    return m_aspectLock.width() > 0 && m_aspectLock.height() > 0;
}

float CropTool::aspectRatio() const
{
    if (!hasAspectLock())
        return 1.0f;
    const float w = float(m_aspectLock.width());
    const float h = float(m_aspectLock.height());
    return m_aspectLandscape ? w / h : h / w;
}

// Fits the crop to the ratio about its centre. The ratio's longer side leads and the other is
// derived from it. fromHeight reads the leading side from the opposite axis, which turns the
// rectangle: a 60 x 40 crop refitted to ratio 2/3 takes its height from the old width and becomes
// 40 x 60.
void CropTool::fitAspect(float ratio, bool fromHeight)
{
    // Written as a negation so that a ratio that is not a number is turned away too.
    if (!hasCrop() || !(ratio > 0.0f) || m_imageBounds.isEmpty())
        return;
    const float width = float(m_crop.width());
    const float height = float(m_crop.height());
    const float cx = float(m_crop.left()) + width / 2.0f;
    const float cy = float(m_crop.top()) + height / 2.0f;
    const float imageW = float(m_imageBounds.width());
    const float imageH = float(m_imageBounds.height());
    float w, h;
    if (ratio >= 1.0f) {
        w = std::min(imageW, fromHeight ? height : width);
        h = w / ratio;
    } else {
        h = std::min(imageH, fromHeight ? width : height);
        w = ratio * h;
    }
    // The leading side is already within the image, so at most one of these two steps applies, and
    // it shrinks both sides by the same factor.
    if (w > imageW) {
        h *= imageW / w;
        w = imageW;
    }
    if (h > imageH) {
        w *= imageH / h;
        h = imageH;
    }
    const int x1 = int(cx - w / 2.0f);
    const int y1 = int(cy - h / 2.0f);
    // The intersection trims what a crop near the edge would push off the image.
    m_crop = QRect(QPoint(x1, y1), QPoint(x1 + int(w) - 1, y1 + int(h) - 1)) & m_imageBounds;
    // A derived side shorter than one pixel truncates to 0 and leaves an empty rectangle, which is
    // stored as no crop.
    if (!m_crop.isValid())
        m_crop = QRect(QPoint(0, 0), QPoint(-1, -1));
    emit sizeChanged();
    emit positionChanged();
}

void CropTool::accept()
{
    commitCrop();
}

void CropTool::cancel()
{
    clearCrop();
    emit hasActiveCropChanged();
    repaintAll();
}

// While blocked, keyPress takes no key at all, Escape and Return included.
void CropTool::blockKeyboardInput(bool block)
{
    m_keyboardBlocked = block;
}

// Resets the state only; callers emit hasActiveCropChanged and repaint.
void CropTool::clearCrop()
{
    m_crop = QRect(QPoint(0, 0), QPoint(-1, -1));
    m_hovered = -1;
}

void CropTool::repaintAll()
{
    emit repaintRequired(QRectF());
}

void CropTool::commitCrop()
{
    if (!hasCrop())
        return;
    const QRect crop = m_crop;
    // The command is handed over to the services; without them it is deleted here.
    auto *command = new ResizeCanvasCommand(crop, true);
    if (AppServices *services = AppServices::instance())
        services->executeCommand(command, this);
    else
        delete command;
    // The cropped canvas starts at the origin again: a 30 x 20 crop at (15, 5) leaves bounds from
    // (0, 0) to (29, 19), and the next crop clamps to these.
    m_imageBounds = QRect(QPoint(0, 0), QPoint(crop.right() - crop.left(), crop.bottom() - crop.top()));
    clearCrop();
    emit hasActiveCropChanged();
    repaintAll();
}

// An existing selection becomes the starting crop, cut to the project's size.
void CropTool::onSelected(Project *p)
{
    if (p && p->selection && !p->selection->isClear())
        m_crop = p->selection->bounds() & QRect(0, 0, p->width, p->height);
    else
        m_crop = QRect(QPoint(0, 0), QPoint(-1, -1));
}

QString CropTool::toolName()
{
    return QStringLiteral("Crop");
}

QString CropTool::basicControls()
{
    return QStringLiteral("ToolControls/Crop.qml");
}

QString CropTool::icon()
{
    return QStringLiteral("Images/Icons/Crop");
}

void CropTool::onActivate(Project *p)
{
    // The size is copied, not read from the project later, which is why commitCrop has to update
    // it.
    m_imageBounds = p ? QRect(0, 0, p->width, p->height) : QRect(QPoint(0, 0), QPoint(-1, -1));
    m_hovered = -1;
}

// Leaving the tool applies a pending crop; cancel has to come first to drop it.
void CropTool::onDeactivate(Project *)
{
    commitCrop();
}

// The order is relied on elsewhere. 0 to 3 are the corners clockwise from top left, 4 to 7 the
// middles of the top, right, bottom and left edges. The opposite of corner h is therefore (h + 2)
// % 4, and 4 and 6 are the handles that move vertically. The points lie on the pixels' outer
// borders, hence the 1 added to right and bottom.
void CropTool::handlePoints(const QRect &r, QPointF points[8])
{
    const float x1 = float(r.left());
    const float y1 = float(r.top());
    const float x2 = float(r.right()) + 1.0f;
    const float y2 = float(r.bottom()) + 1.0f;
    const float w = float(r.width());
    const float h = float(r.height());
    points[0] = QPointF(x1, y1);
    points[1] = QPointF(x2, y1);
    points[2] = QPointF(x2, y2);
    points[3] = QPointF(x1, y2);
    points[4] = QPointF(x1 + w / 2.0f, y1);
    points[5] = QPointF(x2, y1 + h / 2.0f);
    points[6] = QPointF(x1 + w / 2.0f, y2);
    points[7] = QPointF(x1, y1 + h / 2.0f);
}

// Corners are tried first, as the edge boxes overlap them. An edge answers along its whole length,
// not only at its middle handle. The radius is in canvas pixels, and -1 means no handle.
int CropTool::handleAt(const QPointF &pos, float radius) const
{
    if (!hasCrop())
        return -1;
    QPointF p[8];
    handlePoints(m_crop, p);
    for (int i = 0; i < 4; ++i) {
        const QPointF d = pos - p[i];
        if (std::hypot(d.x(), d.y()) < radius)
            return i;
    }
    for (int i = 0; i < 4; ++i) {
        const QPointF a = p[i];
        const QPointF b = p[(i + 1) % 4];
        // The bottom and left edges run backwards from corner to corner; unless normalized,
        // adjusted would shrink their boxes instead of growing them.
        const QRectF box = QRectF(a, b).normalized().adjusted(-radius, -radius, radius, radius);
        if (box.contains(pos))
            return 4 + i;
    }
    return -1;
}

void CropTool::mousePress(ImageCanvas *, Project *, const float pos[2], float)
{
    if (!hasCrop()) {
        // A drag begun off the image starts at its nearest pixel, so that the
        // corner held fixed lies on the image and a locked ratio survives
        // the edge.
        const QPoint at {cropClamp(int(pos[0]), 0, m_imageBounds.width() - 1),
                         cropClamp(int(pos[1]), 0, m_imageBounds.height() - 1)};
        m_crop = QRect(at, QSize(1, 1));
        m_pressRect = m_crop;
        // The corner held fixed is the far side of the pressed pixel. Begun
        // left of or above the image, the drag would then leave its first
        // column or row out: that pixel lies one before the image instead,
        // so that the fixed side is the image's edge.
        if (pos[0] < 0.0f)
            m_pressRect.moveLeft(-1);
        if (pos[1] < 0.0f)
            m_pressRect.moveTop(-1);
        m_pressPoint = QPointF(pos[0], pos[1]);
        // The new crop is dragged by its top left handle, so resizeRect holds the opposite corner
        // fixed and the rectangle turns over when the pointer goes right or down.
        m_hovered = 0;
        m_dragMode = DragCorner;
        return;
    }
    m_pressRect = m_crop;
    m_pressPoint = QPointF(pos[0], pos[1]);
    // The handle hovered at the press decides the drag. A press off the crop and its handles sets
    // no mode, and dragTo ignores moves while the mode is NoDrag.
    if (m_hovered < 0) {
        if (m_crop.contains(QPoint(int(pos[0]), int(pos[1]))))
            m_dragMode = MoveRect;
    } else if (m_hovered < 4) {
        m_dragMode = DragCorner;
    } else {
        m_dragMode = (m_hovered == 4 || m_hovered == 6) ? DragTopBottom : DragSides;
    }
}

void CropTool::mouseMove(ImageCanvas *canvas, Project *, const float pos[2], float pressure)
{
    if (pressure > 0.0f) {
        dragTo(canvas, pos, QApplication::keyboardModifiers());
        return;
    }
    // A corner drag that ends at a single pixel, as a plain click does, leaves no crop behind.
    if (m_dragMode == DragCorner && m_crop.width() <= 1 && m_crop.height() <= 1) {
        clearCrop();
        emit hasActiveCropChanged();
        repaintAll();
    }
    m_dragMode = NoDrag;
    m_autoScrolling = false;
    const int hovered = handleAt(QPointF(pos[0], pos[1]), CropHandleViewRadius / cropZoom(CanvasView::of(canvas)));
    if (hovered != m_hovered) {
        m_hovered = hovered;
        repaintAll();
    }
}

void CropTool::dragTo(ImageCanvas *canvas, const float pos[2], Qt::KeyboardModifiers modifiers)
{
    if (m_dragMode == NoDrag)
        return;
    if (m_dragMode == MoveRect)
        moveRect(pos, modifiers);
    else
        resizeRect(pos, modifiers);
    // Comes after the crop has changed, since it compares the new crop with the visible part of
    // the canvas.
    updateAutoScroll(canvas, pos);
    emit hasActiveCropChanged();
    repaintAll();
}

void CropTool::moveRect(const float pos[2], Qt::KeyboardModifiers modifiers)
{
    int dx = int(pos[0] - float(m_pressPoint.x()));
    int dy = int(pos[1] - float(m_pressPoint.y()));
    // Shift keeps the move to its longer axis; equal distances move vertically.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        if (std::abs(dy) < std::abs(dx))
            dy = 0;
        else
            dx = 0;
    }
    // The offset is clamped, not the rectangle, so the size survives at the edge. A crop over
    // columns 20 to 49 of a 100-pixel image may move by -20 to 50.
    dx = cropClamp(dx, -m_pressRect.left(), m_imageBounds.right() - m_pressRect.right());
    dy = cropClamp(dy, -m_pressRect.top(), m_imageBounds.bottom() - m_pressRect.bottom());
    m_crop = m_pressRect.translated(dx, dy);
    emit positionChanged();
}

// Scales the rectangle of the press about a fixed point. The steps are: choose that point, take a
// factor for each axis from the pointer, apply a ratio if one is in force, shrink to the image and
// round to pixels. m_hovered keeps naming the dragged handle for the whole drag.
void CropTool::resizeRect(const float pos[2], Qt::KeyboardModifiers modifiers)
{
    const int h = m_hovered;
    if (h < 0 || h > 7)
        return;
    QPointF P[8];
    handlePoints(m_pressRect, P);
    const float px = pos[0];
    const float py = pos[1];
    const float centreX = float(P[4].x());
    const float centreY = float(P[7].y());
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);

    float m, l;
    // Alt scales about the centre, so opposite sides move together. Otherwise the opposite corner
    // or edge stays: for handle 5, the right edge, that is 4 + 7 % 4 = 7, the left one.
    if (alt) {
        m = centreX;
        l = centreY;
    } else {
        const QPointF fixed = h < 4 ? P[(h + 2) % 4] : P[4 + (h + 2) % 4];
        m = float(fixed.x());
        l = float(fixed.y());
    }
    // An edge handle leaves the other axis centred, so a side derived from the ratio grows equally
    // both ways.
    if (m_dragMode == DragSides)
        l = centreY;
    if (m_dragMode == DragTopBottom)
        m = centreX;
    // Compares the pointer's distance from the fixed point with the handle's at the press: from 30
    // to 50 about 10 gives 40 / 20 = 2. The factor turns negative once the pointer crosses the
    // fixed point. A handle at the fixed point itself gives 1 instead of a division by zero.
    const auto factor = [](float to, float from, float about) {
        const float span = from - about;
        return span != 0.0f ? (to - about) / span : 1.0f;
    };
    const float sx = m_dragMode == DragTopBottom ? 1.0f : factor(px, float(P[h].x()), m);
    const float sy = m_dragMode == DragSides ? 1.0f : factor(py, float(P[h].y()), l);

    // u and v come from the right and left sides, w and c from the bottom and top. They may have
    // changed places after a crossing, so width and height carry a sign.
    float u = m + (float(P[2].x()) - m) * sx;
    float v = m + (float(P[0].x()) - m) * sx;
    float w = l + (float(P[2].y()) - l) * sy;
    float c = l + (float(P[0].y()) - l) * sy;
    const float width = u - v;
    const float height = w - c;

    const float imageW = float(m_imageBounds.width());
    const float imageH = float(m_imageBounds.height());
    // Zero means free sides. Shift reverses the lock: it frees a locked crop, and gives an
    // unlocked one the image's own ratio.
    float ratio = 0.0f;
    if (hasAspectLock() && !shift)
        ratio = aspectRatio();
    else if (!hasAspectLock() && shift && imageH > 0.0f)
        ratio = imageW / imageH;

    float left, right, top, bottom;
    if (ratio <= 0.0f) {
        left = std::min(u, v);
        right = std::max(u, v);
        top = std::min(w, c);
        bottom = std::max(w, c);
    } else {
        // The derived side takes the other's length and keeps its own
        // direction, so that a corner dragged across the fixed point on one
        // axis only does not turn the rectangle over on the other.
        const float down = height < 0.0f ? -1.0f : 1.0f;
        // Top corners move the top side and the top and bottom handles derive the width; the rest
        // move the bottom side. At ratio 2 a width of 80 gives a height of 40.
        if (h == 0 || h == 1)
            c = w - down * std::abs(width) / ratio;
        else if (h == 4 || h == 6)
            u = v + ratio * std::abs(height);
        else
            w = c + down * std::abs(width) / ratio;
        left = std::min(u, v);
        right = std::max(u, v);
        top = std::min(w, c);
        bottom = std::max(w, c);
        // The derived side was laid off in one direction only, so it is centred on the fixed point
        // here.
        if (m_dragMode == DragTopBottom || alt) {
            const float half = (right - left) / 2.0f;
            left = m - half;
            right = m + half;
        }
        if (m_dragMode == DragSides || alt) {
            const float half = (bottom - top) / 2.0f;
            top = l - half;
            bottom = l + half;
        }
        // Scaled about the fixed point so that the ratio survives the edge.
        float k = 1.0f;
        // Each test gives the share of the way from the fixed point to a side that fits on the
        // image, and the smallest share wins. With the fixed point at 80, a right side at 130 and
        // an image 100 wide, it is 20 / 50 = 0.4.
        if (left < 0.0f && m > left)
            k = std::min(k, m / (m - left));
        if (top < 0.0f && l > top)
            k = std::min(k, l / (l - top));
        if (right > imageW && right > m)
            k = std::min(k, (imageW - m) / (right - m));
        if (bottom > imageH && bottom > l)
            k = std::min(k, (imageH - l) / (bottom - l));
        // A fixed point off the image can give a negative share, which would turn the rectangle
        // over.
        k = std::max(k, 0.0f);
        left = m + (left - m) * k;
        right = m + (right - m) * k;
        top = l + (top - l) * k;
        bottom = l + (bottom - l) * k;
    }

    const int iw = m_imageBounds.width();
    const int ih = m_imageBounds.height();
    if (ratio > 0.0f) {
        m_crop = lockedRect(left, top, right, bottom, ratio, QPointF(m, l));
    } else {
        // The left side stops at the last column and the width is at least 1, so a drag wholly off
        // the image still leaves a pixel. Sides at 10.4 and 20.6 round to 10 and 21, which makes
        // columns 10 to 20.
        const int x1 = cropClamp(roundHalfToZero(left), 0, iw - 1);
        const int y1 = cropClamp(roundHalfToZero(top), 0, ih - 1);
        const int x2 = x1 + std::max(1, cropClamp(roundHalfToZero(right), 1, iw) - x1) - 1;
        const int y2 = y1 + std::max(1, cropClamp(roundHalfToZero(bottom), 1, ih) - y1) - 1;
        m_crop = QRect(QPoint(x1, y1), QPoint(x2, y2));
    }
    emit positionChanged();
    emit sizeChanged();
}

QRect CropTool::lockedRect(float left, float top, float right, float bottom, float ratio, QPointF fixed) const
{
    // Rounding each side on its own can cost the ratio a pixel either way
    // (a square 162 x 163): the long side is rounded, the short one derived
    // from it, so a square stays square.
    const int iw = m_imageBounds.width();
    const int ih = m_imageBounds.height();
    int w, h;
    if (ratio >= 1.0f) {
        w = cropClamp(roundHalfToZero(right - left), 1, iw);
        h = cropClamp(roundHalfToZero(float(w) / ratio), 1, ih);
        // When the image cut the short side, the long one is derived back from it: ratio 1.5 and
        // width 100 want 67 rows, but with 50 rows available the width becomes 75. The half pixel
        // of tolerance keeps ordinary rounding from setting this off.
        if (float(h) < float(w) / ratio - 0.5f)
            w = cropClamp(roundHalfToZero(float(h) * ratio), 1, iw);
    } else {
        h = cropClamp(roundHalfToZero(bottom - top), 1, ih);
        w = cropClamp(roundHalfToZero(float(h) * ratio), 1, iw);
        if (float(w) < float(h) * ratio - 0.5f)
            h = cropClamp(roundHalfToZero(float(w) / ratio), 1, ih);
    }
    // The side at the fixed point stays where it is; the rectangle then
    // moves back onto the image by what the rounding pushed it out.
    const bool fromRight = std::abs(right - float(fixed.x())) < std::abs(left - float(fixed.x()));
    const bool fromBottom = std::abs(bottom - float(fixed.y())) < std::abs(top - float(fixed.y()));
    // If the right side is the nearer to the fixed point, the left is counted back from it by the
    // width. When both are equally near, as when scaling about the centre, the left side decides.
    const int x1 = fromRight ? roundHalfToZero(right) - w : roundHalfToZero(left);
    const int y1 = fromBottom ? roundHalfToZero(bottom) - h : roundHalfToZero(top);
    return QRect(cropClamp(x1, 0, iw - w), cropClamp(y1, 0, ih - h), w, h);
}

// Only decides whether and where to scroll; onAutoScroll does the panning. It takes a pointer in
// the outer tenth of the view and a drag that heads that way, so a drag merely begun near the edge
// does not scroll by itself.
void CropTool::updateAutoScroll(ImageCanvas *canvas, const float pos[2])
{
    CanvasView *view = CanvasView::of(canvas);
    m_scrollCanvas = view;
    // Reset before the early return, so that a missing view or an ended drag leaves scrolling off.
    m_scrollDirection = QPointF(0.0, 0.0);
    m_autoScrolling = false;
    if (!view || m_dragMode == NoDrag)
        return;
    const QPoint v = view->mapToView(pos);
    const double W = view->width();
    const double H = view->height();
    const QRect vis = view->visibleCanvasRect();
    const bool moving = m_dragMode == MoveRect;
    const QPointF pressCentre = QRectF(m_pressRect).center();
    const QPointF centre = QRectF(m_crop).center();
    const double nearEnd = double(0.9f);
    const double nearStart = double(0.1f);

    int dx = 0;
    // In a view 800 wide the zones are x from 720 up and x below 80. A move counts as heading
    // there when the crop's centre has passed its place at the press; a resize when the pointer is
    // beyond the pressed rectangle or the crop reaches out of sight.
    if (v.x() > int(nearEnd * W)
        && (moving ? centre.x() > pressCentre.x()
                   : pos[0] > float(m_pressRect.right() + 1) || m_crop.right() > vis.right()))
        dx = 1;
    else if (v.x() < int(nearStart * W)
             && (moving ? centre.x() < pressCentre.x()
                        : pos[0] < float(m_pressRect.left()) || m_crop.left() < vis.left()))
        dx = -1;
    int dy = 0;
    if (v.y() > int(nearEnd * H)
        && (moving ? centre.y() > pressCentre.y()
                   : pos[1] > float(m_pressRect.bottom() + 1) || m_crop.bottom() > vis.bottom()))
        dy = 1;
    else if (v.y() < int(nearStart * H)
             && (moving ? centre.y() < pressCentre.y() : pos[1] < float(m_pressRect.top()) || m_crop.top() < vis.top()))
        dy = -1;
    m_scrollDirection = QPointF(dx, dy);
    m_autoScrolling = dx != 0 || dy != 0;
}

// Changes only the pan; the crop itself is recomputed in dragTo.
void CropTool::onAutoScroll()
{
    CanvasView *view = m_scrollCanvas.get();
    if (!m_autoScrolling || m_dragMode == NoDrag || !view)
        return;
    const float zoom = cropZoom(view);
    // The step is divided by the zoom: 10 at zoom 1, 2.5 at zoom 4.
    view->setPanX(view->panX() + 10.0f * float(m_scrollDirection.x()) / zoom);
    view->setPanY(view->panY() + 10.0f * float(m_scrollDirection.y()) / zoom);
}

bool CropTool::keyPress(ImageCanvas *canvas, Project *, QKeyEvent *event)
{
    if (!hasCrop() || m_keyboardBlocked || !event)
        return false;
    // Zoomed out, a single canvas pixel would hardly show, so the step grows: 4 pixels at zoom
    // 0.25, and 1 at zoom 1 or more.
    int step = std::max(1, int(1.0f / cropZoom(CanvasView::of(canvas))));
    if (event->modifiers().testFlag(Qt::ShiftModifier))
        step *= 10;
    switch (event->key()) {
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitCrop();
        return true;
    case Qt::Key_Left:
        m_crop.moveLeft(std::max(0, m_crop.left() - step));
        break;
    case Qt::Key_Up:
        m_crop.moveTop(std::max(0, m_crop.top() - step));
        break;
    case Qt::Key_Right:
        // The step is cut to the room left: with the crop's last column at 95 of an image 100
        // wide, a step of 10 moves it by 4.
        m_crop.moveLeft(m_crop.left() + std::max(0, std::min(step, m_imageBounds.right() - m_crop.right())));
        break;
    case Qt::Key_Down:
        m_crop.moveTop(m_crop.top() + std::max(0, std::min(step, m_imageBounds.bottom() - m_crop.bottom())));
        break;
    default:
        // Unhandled keys are reported as such and skip the signals below, which the arrow keys
        // reach.
        return false;
    }
    emit positionChanged();
    repaintAll();
    return true;
}

void CropTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    if (!hasCrop() || !painter || !canvas)
        return;
    const QPoint tl = cropViewPoint(canvas, float(m_crop.left()), float(m_crop.top()));
    // The 1 added maps the outer border of the last pixel, so R and B lie just past the crop and
    // the drawing below uses R - 1 and B - 1.
    const QPoint br = cropViewPoint(canvas, float(m_crop.right()) + 1.0f, float(m_crop.bottom()) + 1.0f);
    const QPoint itl = cropViewPoint(canvas, float(m_imageBounds.left()), float(m_imageBounds.top()));
    const QPoint ibr = cropViewPoint(canvas, float(m_imageBounds.right()) + 1.0f, float(m_imageBounds.bottom()) + 1.0f);
    const int L = tl.x(), T = tl.y(), R = br.x(), B = br.y();

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 100));
    // The bands above and below span the image's width, the two beside the crop only its height,
    // so no part is darkened twice.
    painter->drawRect(QRect(QPoint(itl.x(), itl.y()), QPoint(ibr.x() - 1, T - 1)));
    painter->drawRect(QRect(QPoint(itl.x(), T), QPoint(L - 1, B - 1)));
    painter->drawRect(QRect(QPoint(R, T), QPoint(ibr.x() - 1, B - 1)));
    painter->drawRect(QRect(QPoint(itl.x(), B), QPoint(ibr.x() - 1, ibr.y() - 1)));

    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(255, 255, 0, 255), 1.0));
    painter->drawLine(L, T, R - 1, T);
    painter->drawLine(R - 1, T, R - 1, B - 1);
    painter->drawLine(R - 1, B - 1, L, B - 1);
    painter->drawLine(L, B - 1, L, T);

    // The thirds fade in as the rectangle grows on screen.
    const int viewW = R - L;
    const int viewH = B - T;
    // The opacity is 0 up to 66 view pixels, 42 at 80 and 100 from 100 pixels on.
    const auto guideAlpha = [](int n) { return cropClamp(3 * (n - 1) - 195, 0, 100); };
    // The horizontal lines crowd together when the crop is low, so they fade by height; the
    // vertical ones below fade by width.
    QPen guide(QColor(250, 250, 140, guideAlpha(viewH)), 1.0, Qt::DashLine);
    painter->setPen(guide);
    for (int i = 1; i <= 2; ++i) {
        // Multiplying before dividing keeps the thirds even: a height of 100 puts the lines at 33
        // and 66.
        const int y = T + i * viewH / 3;
        painter->drawLine(L, y, R - 1, y);
    }
    guide.setColor(QColor(250, 250, 140, guideAlpha(viewW)));
    painter->setPen(guide);
    for (int i = 1; i <= 2; ++i) {
        const int x = L + i * viewW / 3;
        painter->drawLine(x, T, x, B - 1);
    }

    paintHandles(painter, canvas);
    drawReadout(painter, tl);
    painter->restore();
}

// Points are mapped one by one and the boxes drawn in view pixels, so handles keep their size at
// any zoom. The highlight shows only between drags.
void CropTool::paintHandles(QPainter *painter, ImageCanvas *canvas)
{
    QPointF points[8];
    handlePoints(m_crop, points);
    for (int i = 0; i < 8; ++i)
        drawHandle(painter, cropViewPoint(canvas, float(points[i].x()), float(points[i].y())),
                   i == m_hovered && m_dragMode == NoDrag);
}

void CropTool::drawHandle(QPainter *painter, const QPoint &at, bool hovered)
{
    painter->setPen(QPen(QColor(255, 255, 0, 255), 1.0));
    if (hovered) {
        painter->setBrush(QColor(255, 255, 140, 150));
        painter->drawRect(QRect(at - QPoint(6, 6), QSize(12, 12)));
    } else {
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(at - QPoint(4, 4), QSize(8, 8)));
    }
}

void CropTool::drawReadout(QPainter *painter, const QPoint &topLeft)
{
    const QString text =
        QStringLiteral("%1,%2   %3x%4").arg(m_crop.left()).arg(m_crop.top()).arg(m_crop.width()).arg(m_crop.height());
    const QFontMetrics metrics(painter->font());
    const QSize size = metrics.size(Qt::TextSingleLine, text);
    // The box sits above the crop's corner with a gap of 2 pixels: text 14 high starts it 24 above
    // and makes it 22 high. At the view's top or left edge it stops at 0 and may cover part of the
    // crop.
    const QRect box(std::max(0, topLeft.x()), std::max(0, topLeft.y() - size.height() - 10), size.width() + 20,
                    size.height() + 8);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 180));
    painter->drawRoundedRect(box, 8, 8);
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, text);
}
