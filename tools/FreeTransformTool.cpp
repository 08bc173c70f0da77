/*
 * Turns drags and arrow keys into new positions for the corners of a floating quad, held in
 * m_current. A hover move records the handle under the pointer, the press turns it into a drag
 * mode and copies the handles, and later moves recompute the quad from that copy rather than from
 * its last state. The virtual modifier questions choose between free movement, sliding along edges
 * and mirroring, so the two derived tools differ only in their answers and names. m_current
 * changes under the project mutex, and quadChanged follows once it is released.
 */
#include "FreeTransformTool.h"

#include "CanvasView.h"
#include "Project.h"
#include "TransformGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMutexLocker>

#include <cmath>

namespace {

// The direction from a to b with length 1; false where a and b coincide (or
// lie too far apart to measure), which callers treat as no direction.
bool unitVector(const float a[2], const float b[2], float out[2])
{
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length fails too. From (0,0) to (3,4) the length is 5
    // and the result (0.6, 0.8).
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    out[0] = dx / length;
    out[1] = dy / length;
    return true;
}

// With a as a unit vector this is the signed distance that b covers along it.
float dot2(const float a[2], const float b[2])
{
    return a[0] * b[0] + a[1] * b[1];
}

} // namespace

QString FreeTransformTool::toolName()
{
    return tr("Free Transform");
}
// Control turns edge sliding on here; the perspective and skew tools reverse the test, so there
// Control turns it off.
bool FreeTransformTool::cornerFollowsEdge(Qt::KeyboardModifiers m)
{
    return m & Qt::ControlModifier;
}
bool FreeTransformTool::edgeFollowsEdge(Qt::KeyboardModifiers m)
{
    return m & Qt::ControlModifier;
}
bool FreeTransformTool::cornerMirrors(Qt::KeyboardModifiers m)
{
    return m & Qt::AltModifier;
}
bool FreeTransformTool::edgeMirrors(Qt::KeyboardModifiers m)
{
    return m & Qt::AltModifier;
}

QString PerspectiveTransformTool::toolName()
{
    return tr("Perspective Transform");
}
bool PerspectiveTransformTool::cornerFollowsEdge(Qt::KeyboardModifiers m)
{
    return !(m & Qt::ControlModifier);
}
bool PerspectiveTransformTool::edgeFollowsEdge(Qt::KeyboardModifiers m)
{
    return !(m & Qt::ControlModifier);
}
// Mirrors unless Alt is held. edgeMirrors is not overridden, so an edge of this tool still mirrors
// only with Alt.
bool PerspectiveTransformTool::cornerMirrors(Qt::KeyboardModifiers m)
{
    return !(m & Qt::AltModifier);
}

QString SkewTransformTool::toolName()
{
    return tr("Skew Transform");
}
// Only the sliding answers change in this tool; both mirror answers are inherited and need Alt.
bool SkewTransformTool::cornerFollowsEdge(Qt::KeyboardModifiers m)
{
    return !(m & Qt::ControlModifier);
}
bool SkewTransformTool::edgeFollowsEdge(Qt::KeyboardModifiers m)
{
    return !(m & Qt::ControlModifier);
}

void FreeTransformTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    paintHandles(painter, canvas);
}

// Relies on m_hovered from the last move without pressure instead of testing the handles again: 0
// to 3 are edges, 4 to 7 corners, and -1 is none.
void FreeTransformTool::mousePress(ImageCanvas *, Project *, const float pos[2], float)
{
    if (!m_floating)
        return;
    m_pressPoint[0] = pos[0];
    m_pressPoint[1] = pos[1];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 2; ++k)
            m_handlesAtPress[i][k] = m_handles[i][k];
    if (m_hovered >= 4 && m_hovered <= 7)
        m_dragMode = DragCorner;
    else if (m_hovered >= 0 && m_hovered <= 3)
        m_dragMode = DragEdge;
    else
        m_dragMode = insideSource(pos) ? MoveQuad : None;
}

// Moves corner k by d, or by the part of d along whichever of its two edges takes more of it. With
// the corner at (0,0), its neighbours at (10,0) and (0,10) and d (6,2), the projections are 6 and
// 2, so the corner goes to (6,0); a mirrored neighbour goes from (10,0) to (4,0). Where an edge
// has no length, the corner moves freely and nothing is mirrored.
void FreeTransformTool::dragCorner(int k, const float d[2], Qt::KeyboardModifiers modifiers)
{
    float offset[2] = {d[0], d[1]};
    float e1[2], e2[2];
    if (cornerFollowsEdge(modifiers) && unitVector(pressCorner(k), pressCorner(k + 1), e1)
        && unitVector(pressCorner(k), pressCorner(k - 1), e2)) {
        const float a = dot2(e1, d);
        const float b = dot2(e2, d);
        const bool alongFirst = std::fabs(a) > std::fabs(b);
        const float s = alongFirst ? a : b;
        const float *e = alongFirst ? e1 : e2;
        offset[0] = s * e[0];
        offset[1] = s * e[1];
        if (cornerMirrors(modifiers)) {
            // k + 3 reaches the corner before k without a negative index.
            const int other = (alongFirst ? k + 1 : k + 3) & 3;
            m_current[other][0] = pressCorner(other)[0] - offset[0];
            m_current[other][1] = pressCorner(other)[1] - offset[1];
        }
    }
    m_current[k][0] = pressCorner(k)[0] + offset[0];
    m_current[k][1] = pressCorner(k)[1] + offset[1];
}

// Moves corners a and b of edge e; the sides of the quad join a to dd and b to c. Take the square
// (0,0), (10,0), (10,10), (0,10), edge 0 and d (2,3) with sliding on: the part across the edge is
// larger, so a and b both move by (0,3) along their sides. Mirroring then puts c at (10,7) and dd
// at (0,7).
void FreeTransformTool::dragEdge(int e, const float d[2], Qt::KeyboardModifiers modifiers)
{
    const int a = e & 3;
    const int b = (e + 1) & 3;
    const int c = (e + 2) & 3;
    const int dd = (e + 3) & 3;
    float offsetA[2] = {d[0], d[1]};
    float offsetB[2] = {d[0], d[1]};
    if (edgeFollowsEdge(modifiers)) {
        // The line between the midpoints of the two edges gives one across direction even where
        // the sides are not parallel.
        const float near[2] = {(pressCorner(a)[0] + pressCorner(b)[0]) * 0.5f,
                               (pressCorner(a)[1] + pressCorner(b)[1]) * 0.5f};
        const float far[2] = {(pressCorner(c)[0] + pressCorner(dd)[0]) * 0.5f,
                              (pressCorner(c)[1] + pressCorner(dd)[1]) * 0.5f};
        float along[2], across[2], sideA[2], sideB[2];
        if (unitVector(pressCorner(a), pressCorner(b), along) && unitVector(near, far, across)
            && unitVector(pressCorner(a), pressCorner(dd), sideA)
            && unitVector(pressCorner(b), pressCorner(c), sideB)) {
            const float s = dot2(along, d);
            const float n = dot2(across, d);
            if (std::fabs(s) > std::fabs(n)) {
                offsetA[0] = offsetB[0] = s * along[0];
                offsetA[1] = offsetB[1] = s * along[1];
            } else {
                offsetA[0] = n * sideA[0];
                offsetA[1] = n * sideA[1];
                offsetB[0] = n * sideB[0];
                offsetB[1] = n * sideB[1];
            }
        }
    }
    // Unlike a corner, an edge also mirrors when it moves freely.
    if (edgeMirrors(modifiers)) {
        m_current[dd][0] = pressCorner(dd)[0] - offsetA[0];
        m_current[dd][1] = pressCorner(dd)[1] - offsetA[1];
        m_current[c][0] = pressCorner(c)[0] - offsetB[0];
        m_current[c][1] = pressCorner(c)[1] - offsetB[1];
    }
    m_current[a][0] = pressCorner(a)[0] + offsetA[0];
    m_current[a][1] = pressCorner(a)[1] + offsetA[1];
    m_current[b][0] = pressCorner(b)[0] + offsetB[0];
    m_current[b][1] = pressCorner(b)[1] + offsetB[1];
}

void FreeTransformTool::mouseMove(ImageCanvas *canvas, Project *p, const float pos[2], float pressure)
{
    // A move without pressure is a hover or, while a drag is on, its end; the ending move changes
    // neither the quad nor the hovered handle.
    if (pressure == 0.0f) {
        if (m_dragMode != None) {
            m_dragMode = None;
            return;
        }
        const int hovered = m_floating ? handleAt(pos, handleRadius(canvas)) : -1;
        if (hovered != m_hovered) {
            m_hovered = hovered;
            emit repaintRequired(QRectF());
        }
        return;
    }
    if (!m_floating || m_dragMode == None)
        return;
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    const QRect old = quadPixelBounds();
    // The compositor reads the quad from its threads under the project mutex.
    QMutexLocker locker(p ? &p->projectMutex : nullptr);
    // Starting from the press corners keeps successive moves from adding up, and lets a modifier
    // changed in mid-drag apply to the whole drag.
    for (int i = 0; i < 4; ++i) {
        m_current[i][0] = pressCorner(i)[0];
        m_current[i][1] = pressCorner(i)[1];
    }
    float d[2] = {pos[0] - m_pressPoint[0], pos[1] - m_pressPoint[1]};
    if (m_dragMode == MoveQuad) {
        // Shift keeps the larger component, so (10,4) becomes (10,0); equal components keep the
        // vertical one.
        if (modifiers & Qt::ShiftModifier) {
            if (std::fabs(d[1]) < std::fabs(d[0]))
                d[1] = 0.0f;
            else
                d[0] = 0.0f;
        }
        for (auto &corner : m_current) {
            corner[0] += d[0];
            corner[1] += d[1];
        }
    } else if (m_dragMode == DragCorner) {
        dragCorner(m_hovered - 4, d, modifiers);
    } else if (m_dragMode == DragEdge) {
        dragEdge(m_hovered, d, modifiers);
    }
    locker.unlock();
    quadChanged(p, old);
}

bool FreeTransformTool::keyPress(ImageCanvas *canvas, Project *p, QKeyEvent *event)
{
    if (!m_floating || !event)
        return false;
    float step[2];
    const bool fractional = event->modifiers() & Qt::ControlModifier;
    // Keys that give no arrow step go on to the base class. Without a canvas the zoom counts as 1.
    if (!arrowKeyStep(event->key(), event->modifiers(), canvas ? CanvasView::of(canvas)->zoom() : 1.0f, fractional, step))
        return TransformTool::keyPress(canvas, p, event);
    const QRect old = quadPixelBounds();
    {
        QMutexLocker locker(p ? &p->projectMutex : nullptr);
        for (auto &corner : m_current) {
            corner[0] += step[0];
            corner[1] += step[1];
        }
    }
    quadChanged(p, old);
    return true;
}
