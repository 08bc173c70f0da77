/*
 * Declares a tool whose settings and drag state live in one locked struct, so that threads other
 * than the GUI's can take a consistent copy. Property getters read through look(), setters write
 * through change() and signal only real differences. The drag handlers update the same struct,
 * which the preview and overlay methods then copy.
 */
#ifndef DAUBRICK_GRADIENTTOOL_H
#define DAUBRICK_GRADIENTTOOL_H

#include "Gradient.h"
#include "Tool.h"

#include <QMutex>

// Fills the selected layer with a gradient: a drag from the start point to
// the end point shows the filled layer live with the line and its stops over
// the canvas; the release hands a GradientCommand to the main window.
class GradientTool : public Tool
{
    Q_OBJECT
    Q_PROPERTY(float opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(int blendMode READ blendMode WRITE setBlendMode NOTIFY blendModeChanged)
    Q_PROPERTY(bool dither READ dither WRITE setDither NOTIFY ditherChanged)
    Q_PROPERTY(bool wrap READ wrap WRITE setWrap NOTIFY wrapChanged)
    Q_PROPERTY(bool reverse READ reverse WRITE setReverse NOTIFY reverseChanged)
    Q_PROPERTY(Gradient::GradientType type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(Gradient *gradient READ gradient CONSTANT)
public:
    GradientTool();

    // Each getter takes the lock and copies the state by itself. Code that needs several values
    // should call look() once, or a change may fall between two reads.
    float opacity() const { return look().opacity; }
    void setOpacity(float opacity);
    int blendMode() const { return look().blendMode; }
    void setBlendMode(int mode);
    bool dither() const { return look().dither; }
    void setDither(bool on);
    bool wrap() const { return look().wrap; }
    void setWrap(bool on);
    bool reverse() const { return look().reverse; }
    void setReverse(bool on);
    Gradient::GradientType type() const { return look().type; }
    void setType(Gradient::GradientType type);
    // The tool keeps ownership. The property is CONSTANT because the pointer stays the same while
    // the gradient behind it can be edited.
    Gradient *gradient() { return &m_gradient; }

    // True from an accepted press until the release or a change of tool, even while the two points
    // are equal.
    bool isPreviewing() const { return look().previewing; }

    bool hasPreview() override;
    // Returns dst in every case, untouched when there is no drag to show.
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

signals:
    void opacityChanged();
    void blendModeChanged();
    void ditherChanged();
    void wrapChanged();
    void reverseChanged();
    void typeChanged();

private:
    // Everything the compositing workers read, changed on the GUI thread
    // under the lock.
    struct Look
    {
        float opacity = 1.0f;
        int blendMode = 0;
        bool dither = true;
        bool wrap = false;
        bool reverse = false;
        Gradient::GradientType type = Gradient::Linear;
        // Decides whether start and end mean anything; they keep their old values after a drag.
        bool previewing = false;
        float start[2] = {0.0f, 0.0f};
        float end[2] = {0.0f, 0.0f};
    };
    Look look() const;
    // Defined in the source file, so it can only be used there.
    template<class T>
    bool change(T Look::*field, T value);

    // Mutable so that the const look() can lock it.
    mutable QMutex m_lookLock;
    Look m_look;
    Gradient m_gradient;
};

#endif
