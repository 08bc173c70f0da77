#ifndef DAUBRICK_STRAIGHTENTOOL_H
#define DAUBRICK_STRAIGHTENTOOL_H

#include "Tool.h"

#include <QRect>

#include <atomic>

// Turns the selected bitmap or camera-raw layer by any angle, dragged about
// the centre of the visible image or typed, and commits the turn with a crop
// to the largest rectangle of the image's proportions the turned image still
// covers. While the tool is current the compositor shows the selected layer
// turned by the pending angle.
class StraightenTool : public Tool {
    Q_OBJECT
    // Radians; positive turns clockwise on screen.
    Q_PROPERTY(float angle READ angle WRITE setAngle NOTIFY angleChanged)
    Q_PROPERTY(bool autoCrop READ autoCrop WRITE setAutoCrop NOTIFY autoCropChanged)
public:
    StraightenTool();

    float angle() const { return m_angle.load(); }
    void setAngle(float angle);
    bool autoCrop() const { return m_autoCrop; }
    void setAutoCrop(bool on);

    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void blockKeyboardInput(bool block);

    bool hasPreview() override;
    bool previewsCameraRawLayer() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base,
                                       const Paint16Surface *stroke, const ImageSurfaceBase *selectionMask,
                                       const StepRect &rect) override;
    ImageSurfaceBase *compositeLayerPreview(ImageSurfaceBase *dst, Layer *layer, const Paint16Surface *stroke,
                                            const StepRect &rect) override;
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

    // The largest centred rectangle of the image's proportions inside the
    // image turned by angle, in the image's coordinates.
    static QRect autoCropRect(const QRect &imageBounds, float angle);
    static bool canStraighten(const Layer *layer);
    void commitStraighten();
    QRect imageBounds() const { return m_imageBounds; }

signals:
    void angleChanged();
    void autoCropChanged();

private:
    void refresh();
    void clipToImage(QPainter *painter, ImageCanvas *canvas);
    void drawGrid(QPainter *painter, ImageCanvas *canvas);
    void drawAutoCropMask(QPainter *painter, ImageCanvas *canvas);
    Project *targetProject() const;

    // Read by the compositing workers.
    std::atomic<float> m_angle {0.0f};
    bool m_autoCrop = true;
    float m_pointerAngleAtPress = 0.0f;
    float m_angleAtPress = 0.0f;
    bool m_dragging = false;
    QRect m_imageBounds = QRect(QPoint(0, 0), QPoint(-1, -1));
    bool m_keyboardBlocked = false;
};

#endif
