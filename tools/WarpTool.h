/*
 * Declares the warp tool and the state that one drag shares between its mouse handlers and the
 * preview. The mode and radius outlast a drag, whereas the gesture, the pixel copies and the
 * project pointer are filled at the press and emptied at the commit.
 */
#ifndef DAUBRICK_WARPTOOL_H
#define DAUBRICK_WARPTOOL_H

#include "Tool.h"

#include <memory>

struct WarpStroke;

// Liquefies the selected layer (or its selected pixels) under a circular
// brush: Pull drags pixels along, Scale magnifies or shrinks them about the
// press point, Rotate twists them about it. Each press-drag-release is one
// gesture shown live through the preview and committed as a WarpCommand.
class WarpTool : public Tool {
    Q_OBJECT
    Q_PROPERTY(WarpMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    // The values must match WarpStroke::Mode, because mousePress passes the mode on as a plain
    // int.
    enum WarpMode { Pull = 0, Scale = 1, Rotate = 2 };
    Q_ENUM(WarpMode)
    static constexpr float MaxRadius = 2000.0f;

    WarpTool();
    // Defined in the source file, where WarpStroke is complete, as unique_ptr requires to delete
    // it.
    ~WarpTool() override;

    bool hasPreview() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    void paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos) override;
    QSize cursorRadius() override;
    QString toolName() override;
    void onWheel(ImageCanvas *canvas, Project *project, int delta) override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

    WarpMode mode() const { return m_mode; }
    void setMode(WarpMode mode);
    float radius() const { return m_radius; }
    void setRadius(float radius);
    bool isWarping() const { return m_gesture != nullptr; }

signals:
    void modeChanged();
    void radiusChanged();

private:
    void beginWarp(Project *project);
    void commitWarp(Project *project);
    QRectF ringArea(const float centre[2], float radius) const;

    WarpMode m_mode = Pull;
    float m_radius = 60.0f;
    float m_lastPos[2] = {0.0f, 0.0f};
    // The project of the running drag, not owned; null between drags.
    Project *m_project = nullptr;
    std::unique_ptr<WarpStroke> m_gesture;
    // Pixels as they were at the press. Each preview warps these afresh, so resampling losses do
    // not build up during a drag.
    std::unique_ptr<ImageSurfaceBase> m_source;
    // This copy and the scratch mask exist only while a selection is being warped.
    std::unique_ptr<ImageSurfaceBase> m_selectionCopy;
    std::unique_ptr<ImageSurfaceBase> m_maskScratch;
    // Decided at the press and kept until the commit, so the preview and the command treat the
    // drag alike.
    bool m_wholeLayer = true;
};

#endif
