#ifndef DAUBRICK_CENTREMARKER_H
#define DAUBRICK_CENTREMARKER_H

#include <QImage>
#include <QPoint>

class ImageCanvas;
class Project;
class QPainter;

// The target mark that filters with a centre placed on the canvas draw
// there while their dialog is open.
class CentreMarker
{
public:
    CentreMarker();

    // Draws the mark centred on the image point centre.
    void paint(QPainter *painter, ImageCanvas *canvas, const QPoint &centre) const;

    // The pixel under a pointer position, safe for any float.
    static QPoint pixelAt(const float pos[2]);
    // The middle pixel of the project's image, (0, 0) without a project.
    static QPoint imageMiddle(const Project *project);

private:
    QImage m_image;
};

#endif
