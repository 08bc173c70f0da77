/*
 * Exposes the gradient fill's settings as Qt properties, so that the QML controls can bind to
 * them, and overrides the hooks through which a filter is set up, drawn over the canvas, dragged
 * and run. The plain settings change through setters that signal, while the Gradient object is
 * edited in place and reports its own changes. initForTarget has to run before the handles have a
 * useful position, since both start at (0, 0).
 */
#ifndef DAUBRICK_GRADIENTFILLFILTER_H
#define DAUBRICK_GRADIENTFILLFILTER_H

#include "Filter.h"
#include "Gradient.h"

#include <QPoint>

// Replaces the image with a gradient between two handles the user drags on
// the canvas: linear, radial or angular, optionally repeated beyond the
// handles, reversed, and keeping the alpha of the pixels it replaces. The
// fill is always dithered.
class GenerateGradient : public GeneratorFilter
{
    Q_OBJECT
    Q_PROPERTY(bool wrap READ wrap WRITE setWrap NOTIFY wrapChanged)
    Q_PROPERTY(bool reverse READ reverse WRITE setReverse NOTIFY reverseChanged)
    Q_PROPERTY(bool keepAlpha READ keepAlpha WRITE setKeepAlpha NOTIFY keepAlphaChanged)
    Q_PROPERTY(QPoint startPos READ startPos WRITE setStartPos NOTIFY startPosChanged)
    Q_PROPERTY(QPoint endPos READ endPos WRITE setEndPos NOTIFY endPosChanged)
    Q_PROPERTY(Gradient::GradientType type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(Gradient *gradient READ gradient CONSTANT)
public:
    GenerateGradient();

    bool wrap() const { return m_wrap; }
    void setWrap(bool on);
    bool reverse() const { return m_reverse; }
    void setReverse(bool on);
    bool keepAlpha() const { return m_keepAlpha; }
    void setKeepAlpha(bool on);
    QPoint startPos() const { return m_startPos; }
    void setStartPos(const QPoint &p);
    QPoint endPos() const { return m_endPos; }
    void setEndPos(const QPoint &p);
    Gradient::GradientType type() const { return m_type; }
    void setType(Gradient::GradientType type);
    // Points into this filter, so it must not be used after the filter is gone. The property is
    // CONSTANT because the pointer stays the same while the contents of the gradient change.
    Gradient *gradient() { return &m_gradient; }

    QString controls() override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QVariant parameters() override;
    void setParameters(const QVariant &map) override;
    void initForTarget(Project *project, ImageSurfaceBase *target) override;
    FilterPassTablesPtr setupPass(int pass) override;
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override;
    void resizeCanvas(const QRect &oldBounds, const QRect &newCanvas) override;
    void resizeImage(const QRect &oldCanvas, const QRect &newCanvas) override;
    void rotateFlip(const QRect &bounds, int code) override;

    // The handle under a view position: 1 start, 2 end, 0 none.
    int handleAt(ImageCanvas *canvas, const QPoint &viewPos) const;

signals:
    void wrapChanged();
    void reverseChanged();
    void keepAlphaChanged();
    void startPosChanged();
    void endPosChanged();
    void typeChanged();

private:
    // Both handles are in image coordinates; handleAt and the overlay map them to the view when
    // needed.
    QPoint m_startPos;
    QPoint m_endPos;
    bool m_wrap = false;
    bool m_reverse = false;
    // When set, the alpha of the fill is multiplied by that of the source, so fully transparent
    // pixels stay transparent.
    bool m_keepAlpha = false;
    Gradient m_gradient;
    Gradient::GradientType m_type = Gradient::Linear;
    // The handle being dragged, numbered as in handleAt. It keeps its value from a press until a
    // move without pressure.
    int m_drag = 0;
};

#endif
