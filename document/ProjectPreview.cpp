/*
 * Hands out the project's current thumbnail on request, or a null image without a project.
 */
#include "ProjectPreview.h"

#include "Project.h"

ProjectPreview::ProjectPreview(Project *project, QObject *parent)
    : ImageProvider(parent), m_project(project)
{
}

QImage ProjectPreview::image()
{
    return m_project ? m_project->thumbnailImage() : QImage();
}
