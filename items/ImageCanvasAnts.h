#ifndef DAUBRICK_IMAGECANVASANTS_H
#define DAUBRICK_IMAGECANVASANTS_H

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class ImageSurfaceBase;
class QPainter;

// The marching ants of the canvas: black and white stripes along the edge of
// a selection mask, for the part of the image that the item shows. Finding
// the edge reads the mask and is done once per view and selection; the
// stripes move four times a second and only recolour the edge pixels.
class MarchingAnts
{
public:
    // The image's inclusive rectangle in item pixels and the item's size.
    struct View
    {
        int x0 = 0;
        int y0 = 0;
        int x1 = -1;
        int y1 = -1;
        int itemWidth = 0;
        int itemHeight = 0;
        bool operator==(const View &) const = default;
    };

    // Makes the picture current for the view, the mask and the phase (0 to
    // 15). The edge is found again when the view or the mask's geometry
    // changed, or when asked (the mask's pixels changed). selectedWithin, in
    // image pixels, is known to hold every mask pixel whose coverage is not
    // zero: the mask is read only inside it.
    void update(const View &view, const ImageSurfaceBase *mask, int phase, bool findEdgeAgain,
                std::optional<QRect> selectedWithin = std::nullopt);
    void draw(QPainter *painter) const;

private:
    struct MaskGeometry
    {
        const ImageSurfaceBase *mask = nullptr;
        QSize size;
        QPoint origin;
        bool operator==(const MaskGeometry &) const = default;
    };

    void findEdge(const ImageSurfaceBase *mask, const std::optional<QRect> &selectedWithin);
    void colour(int phase);
    void clearEdgePixels();

    View m_view;
    MaskGeometry m_mask;
    bool m_edgeValid = false;
    int m_phase = -1;
    // The stripes over the visible part of the image, drawn at m_origin.
    QImage m_image;
    QPoint m_origin;
    // The edge pixels, row by row: the columns of row r are
    // m_columns[m_rowStart[r]] up to m_columns[m_rowStart[r + 1]].
    std::vector<int> m_rowStart;
    std::vector<int> m_columns;
    // The rows and columns that hold edge pixels.
    QRect m_edgeBounds;
};

#endif
