#ifndef DAUBRICK_PROJECTPREVIEW_H
#define DAUBRICK_PROJECTPREVIEW_H

#include "ImageProvider.h"

class Project;

// The project thumbnail as a picture for the interface.
class ProjectPreview : public ImageProvider
{
    Q_OBJECT
public:
    explicit ProjectPreview(Project *project, QObject *parent = nullptr);

    // The thumbnail as it was when the last pass finished with it; a pass
    // that is redrawing the thumbnail meanwhile does not tear it.
    QImage image() override;

private:
    Project *m_project;
};

#endif
