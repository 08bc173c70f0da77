#ifndef DAUBRICK_EDGEAWAREBRUSHTOOL_H
#define DAUBRICK_EDGEAWAREBRUSHTOOL_H

#include "Tool.h"

// Paints the selection with a round brush whose coverage falls with the
// colour distance from the pixel under the brush centre, so that the painted
// selection stops at colour edges. Writes the selection mask directly,
// without a command.
class EdgeAwareBrushTool : public Tool {
    Q_OBJECT
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(int tolerance READ tolerance WRITE setTolerance NOTIFY toleranceChanged)
public:
    // Below these the dab spacing would not advance and the coverage
    // would divide by zero.
    static constexpr int MinSize = 2;
    static constexpr int MinTolerance = 1;

    EdgeAwareBrushTool();

    void paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos) override;
    QSize cursorRadius() override;
    QString toolName() override;
    void onWheel(ImageCanvas *canvas, Project *project, int delta) override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString icon() override;

    int size() const { return m_size; }
    void setSize(int size);
    int tolerance() const { return m_tolerance; }
    void setTolerance(int tolerance);

    // The coverage (0..255) of a pixel at squared premultiplied colour
    // distance d2 (channels 0..1) from the reference colour.
    static int coverage(float d2, int tolerance);

signals:
    void sizeChanged();
    void toleranceChanged();

private:
    void colourDab(Project *project, const float q[2], bool subtract);

    int m_size = 200;
    int m_tolerance = 30;
    int m_radius = 100;
    float m_carried = 0.0f;
    bool m_strokeActive = false;
    float m_lastDab[2] = {0.0f, 0.0f};
    float m_previousPos[2] = {0.0f, 0.0f};
};

#endif
