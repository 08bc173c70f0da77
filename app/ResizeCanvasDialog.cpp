/*
 * Works out where a resized canvas lies against the old image. The controller copies the project's
 * size and resolution when it is built and keeps no pointer to the project; the setters change the
 * copies and emit paramChanged only on a real change, and targetRect computes the rectangle anew
 * on each call.
 */
#include "ResizeCanvasDialog.h"

#include "Project.h"

namespace {
// Where a side of `size` starts against one of `original` at an alignment
// of 0 (start), 1 (centre) or 2 (end); the centre truncates toward zero.
int alignedStart(int original, int size, int alignment)
{
    switch (alignment) {
    case 0:
        return 0;
    case 2:
        return original - size;
    default:
        // Going from 100 to 141 pixels, the centre starts at -41 / 2 = -20 and the end at -41.
        return (original - size) / 2;
    }
}
} // namespace

ResizeCanvasController::ResizeCanvasController(Project *project)
    : m_originalWidth(project->width)
    , m_originalHeight(project->height)
    , m_width(project->width)
    , m_height(project->height)
    , m_dpi(project->dpi)
{
}

void ResizeCanvasController::storeSize(int &field, int value)
{
    // Raised to 1 before the comparison, so that setting 0 on a side already at 1 emits nothing.
    value = qMax(1, value);
    if (value == field)
        return;
    field = value;
    emit paramChanged();
}

void ResizeCanvasController::setProjectWidth(int width)
{
    storeSize(m_width, width);
}
void ResizeCanvasController::setProjectHeight(int height)
{
    storeSize(m_height, height);
}

void ResizeCanvasController::setAlignH(HorizontalAlignment align)
{
    if (align == m_alignH)
        return;
    m_alignH = align;
    emit paramChanged();
}

void ResizeCanvasController::setAlignV(VerticalAlignment align)
{
    if (align == m_alignV)
        return;
    m_alignV = align;
    emit paramChanged();
}

QRect ResizeCanvasController::targetRect() const
{
    const int x = alignedStart(m_originalWidth, m_width, m_alignH);
    const int y = alignedStart(m_originalHeight, m_height, m_alignV);
    return QRect(x, y, m_width, m_height);
}
