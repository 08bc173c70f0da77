/*
 * Adds to the selection under a round brush, or takes from it with Alt held, by how near each
 * pixel's colour is to the one under the brush centre. mousePress starts the path, mouseMove walks
 * it and calls colourDab at even distances, and colourDab writes the mask with what coverage
 * returns. Once the pressure ends, mouseMove updates the selection's bounds, a single time for the
 * whole stroke.
 */
#include "EdgeAwareBrushTool.h"

#include "CanvasView.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A channel byte as a fraction, as the engine's colour tables give it.
inline float channelFraction(unsigned int byte)
{
    // A full byte gives exactly 1, with no rounding from the product.
    return byte >= 255 ? 1.0f : float(byte) * (1.0f / 255.0f);
}

struct PremultipliedColour {
    float r, g, b, a;
};

// Multiplying by alpha makes two fully transparent pixels equal whatever colour they hold.
PremultipliedColour premultipliedColour(unsigned int p)
{
    const float a = channelFraction(p >> 24);
    return {channelFraction((p >> 16) & 0xff) * a, channelFraction((p >> 8) & 0xff) * a, channelFraction(p & 0xff) * a,
            a};
}

QRectF squareAround(const float centre[2], float half)
{
    return QRectF(centre[0] - half, centre[1] - half, 2.0f * half, 2.0f * half);
}

} // namespace

EdgeAwareBrushTool::EdgeAwareBrushTool()
{
    setShortcut(QKeySequence(QStringLiteral("P")));
}

void EdgeAwareBrushTool::paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos)
{
    if (!painter || !canvas)
        return;
    const qreal r = qreal(m_radius) * qreal(CanvasView::of(canvas)->zoom());
    drawCursorRing(painter, QPointF(viewPos), r);
}

QSize EdgeAwareBrushTool::cursorRadius()
{
    return QSize(m_radius, m_radius);
}

QString EdgeAwareBrushTool::toolName()
{
    return tr("Brush Select");
}

void EdgeAwareBrushTool::onWheel(ImageCanvas *, Project *, int delta)
{
    // A delta of 120 takes size 200 to 224. A large negative delta gives zero or less, which
    // setSize raises to MinSize.
    setSize(int(float(m_size) * (1.0f + float(delta) * 0.001f)));
}

bool EdgeAwareBrushTool::keyPress(ImageCanvas *, Project *, QKeyEvent *event)
{
    const float factor = sizeKeyFactor(event);
    if (factor == 0.0f)
        return false;
    setSize(int(float(m_size) * factor));
    return true;
}

void EdgeAwareBrushTool::mousePress(ImageCanvas *, Project *, const float pos[2], float)
{
    m_lastDab[0] = m_previousPos[0] = pos[0];
    m_lastDab[1] = m_previousPos[1] = pos[1];
    // No dab is laid here: with nothing carried, the first mouseMove under pressure puts one
    // exactly at this point, even if the pointer has not moved.
    m_carried = 0.0f;
    m_strokeActive = true;
}

void EdgeAwareBrushTool::mouseMove(ImageCanvas *, Project *project, const float pos[2], float pressure)
{
    if (pressure > 0.0f && project) {
        const bool subtract = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
        const float step = 0.3f * float(m_radius);
        const float dx = pos[0] - m_lastDab[0];
        const float dy = pos[1] - m_lastDab[1];
        const float v = std::hypot(dx, dy);
        float u = m_carried;
        // Dabs lie one step apart along the stroke, however the moves divide it. With radius 100
        // the step is 30, so a first move of 70 puts dabs at 0, 30 and 60, leaves u at 90 and
        // carries 20 into the next move.
        for (; u <= v; u += step) {
            const float t = v > 0.0f ? u / v : 0.0f;
            const float q[2] = {m_lastDab[0] + dx * t, m_lastDab[1] + dy * t};
            colourDab(project, q, subtract);
        }
        m_lastDab[0] = pos[0];
        m_lastDab[1] = pos[1];
        m_carried = u - v;
    } else if (m_strokeActive) {
        m_strokeActive = false;
        if (project && project->selection)
            project->selection->updateBounds();
    }
    const float half = 4.0f * float(m_radius);
    emit repaintRequired(squareAround(m_previousPos, half) | squareAround(pos, half));
    m_previousPos[0] = pos[0];
    m_previousPos[1] = pos[1];
}

QString EdgeAwareBrushTool::icon()
{
    return QStringLiteral("Images/Icons/BrushSelect");
}

void EdgeAwareBrushTool::setSize(int size)
{
    size = std::max(size, MinSize);
    if (size == m_size)
        return;
    m_size = size;
    m_radius = size / 2;
    emit sizeChanged();
}

void EdgeAwareBrushTool::setTolerance(int tolerance)
{
    tolerance = std::max(tolerance, MinTolerance);
    if (tolerance == m_tolerance)
        return;
    m_tolerance = tolerance;
    emit toleranceChanged();
}

int EdgeAwareBrushTool::coverage(float d2, int tolerance)
{
    const float t2 = float(tolerance) * float(tolerance);
    // 32512.5 is half of 255 squared, so n compares a distance in byte steps with the tolerance.
    // At tolerance 30 coverage is full up to about 21 steps and gone from about 60; halfway
    // between the limits, n = 1.125 gives 127.
    const float n = float(std::trunc(double(d2) * 32512.5)) / t2;
    if (n <= 0.25f)
        return 255;
    if (n >= 2.0f)
        return 0;
    const float t = (n - 0.25f) * 0.5714285714285714f;
    const float s = t * t * (3.0f - 2.0f * t);
    return int(255.0f * (1.0f - s));
}

void EdgeAwareBrushTool::colourDab(Project *project, const float q[2], bool subtract)
{
    ImageSurfaceBase *composite = project->compositeSurface();
    QMutexLocker locker(&project->projectMutex);
    ImageSurfaceBase *mask = project->displayedSelectionMask();
    if (!mask || !composite)
        return;
    const QPoint c {int(q[0]), int(q[1])};
    if (!mask->bounds().contains(c))
        return;
    // Taken afresh for each dab, so a stroke led across an edge goes on with the colour beyond it.
    const PremultipliedColour ref = premultipliedColour(composite->pixelAt(c.x(), c.y()));
    const int r = m_radius;
    const QRect area = QRect(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1) & mask->bounds();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        unsigned int *row = mask->pixelPtr(area.left(), y);
        const int dy = y - c.y();
        for (int x = area.left(); x <= area.right(); ++x) {
            const int dx = x - c.x();
            int h = 0;
            if (dx * dx + dy * dy < r * r) {
                const PremultipliedColour p = premultipliedColour(composite->pixelAt(x, y));
                const float dr = p.r - ref.r, dg = p.g - ref.g, db = p.b - ref.b, da = p.a - ref.a;
                h = coverage(dr * dr + dg * dg + db * db + da * da, m_tolerance);
            }
            unsigned int &m = row[x - area.left()];
            const int value = int(m & 0xff);
            // Taking the larger or smaller value keeps overlapping dabs from building up. With h
            // 200 and a mask value of 100, adding gives 200 and subtracting 55; h 0 changes
            // nothing either way.
            const int next = subtract ? std::min(value, 255 - h) : std::max(value, h);
            m = 0xff000000u | unsigned(next) * 0x010101u;
        }
    }
}
