/*
 * Copies the project's size and resolution, then takes edits to the copies and signals each real
 * change; the project itself is not touched here.
 */
#include "ResizeImageDialog.h"

#include "Project.h"

ResizeImageController::ResizeImageController(Project *project)
    : m_originalWidth(project->width)
    , m_originalHeight(project->height)
    , m_width(project->width)
    , m_height(project->height)
    , m_dpi(project->dpi)
{
}

// A size or resolution is at least one.
void ResizeImageController::store(int &field, int value)
{
    value = qMax(1, value);
    if (value == field)
        return;
    field = value;
    emit paramChanged();
}

void ResizeImageController::setProjectWidth(int width)
{
    store(m_width, width);
}
void ResizeImageController::setProjectHeight(int height)
{
    store(m_height, height);
}
void ResizeImageController::setProjectDpi(int dpi)
{
    store(m_dpi, dpi);
}

void ResizeImageController::setConstrainProportions(bool on)
{
    if (on == m_constrain)
        return;
    // Only remembered here: turning it on adjusts neither the width nor the height.
    m_constrain = on;
    emit paramChanged();
}
