#ifndef DAUBRICK_TOOL_H
#define DAUBRICK_TOOL_H

#include "ProjectTool.h"

#include <QKeySequence>
#include <QObject>
#include <QRectF>
#include <QSize>

class ImageCanvas;
class ImageSurfaceBase;
class Layer;
class Paint16Surface;
class Project;
class QKeyEvent;
class QPainter;
struct StepRect;

// The base of every canvas tool. The canvas hands it input, the compositor
// asks it for a preview of its pending work, and the main window activates it
// around commands. A tool never edits a layer itself: it hands a command to
// the main window.
class Tool : public QObject, public ProjectTool {
    Q_OBJECT
    Q_PROPERTY(QString basicControls READ basicControls NOTIFY basicControlsChanged)
    Q_PROPERTY(QString advancedControls READ advancedControls NOTIFY advancedControlsChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(bool showInToolPanel READ showInToolPanel NOTIFY showInToolPanelChanged)
    Q_PROPERTY(QString toolName READ toolName CONSTANT)
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY shortcutChanged)
public:
    Tool();

    virtual void onSelected(Project *project);
    bool hasPreview() override;
    bool previewsCameraRawLayer() override;
    ImageSurfaceBase *compositePreview(ImageSurfaceBase *dst, const ImageSurfaceBase *base, const Paint16Surface *stroke,
                                       const ImageSurfaceBase *selectionMask, const StepRect &rect) override;
    ImageSurfaceBase *compositeLayerPreview(ImageSurfaceBase *dst, Layer *layer, const Paint16Surface *stroke,
                                            const StepRect &rect) override;
    virtual void paintOverlay(QPainter *painter, ImageCanvas *canvas);
    virtual void paintCursor(QPainter *painter, ImageCanvas *canvas, const QPoint &viewPos);
    virtual QSize cursorRadius();
    virtual QString toolName() = 0;
    virtual void onWheel(ImageCanvas *canvas, Project *project, int delta);
    virtual bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event);
    virtual bool keyRelease(ImageCanvas *canvas, Project *project, QKeyEvent *event);
    virtual void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure);
    virtual void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure);
    virtual QString basicControls();
    virtual QString advancedControls();
    virtual bool showInToolPanel();
    virtual QString icon();
    bool previewsOverComposite() override;
    virtual bool isTransient();
    virtual void onActivate(Project *project);
    virtual void onDeactivate(Project *project);

    void activate(Project *project) override;
    void deactivate(Project *project) override;
    bool isActive() const { return active; }
    Project *activeProject() const { return project; }

    void setCursorIndex(int index);
    void setShortcut(const QKeySequence &key);
    QKeySequence shortcutKey() const { return shortcut; }
    QString shortcutText() const;
    Q_INVOKABLE bool hasAdvancedControls();

    void showErrorTip(const QString &tip);
    void showStatusTip(const QString &tip);

    // The factor by which the size keys ([ ] { }) scale a brush; 0 for any
    // other key.
    static float sizeKeyFactor(const QKeyEvent *event);
    // A pointer ring that shows on any background: black just outside the
    // radius, white just inside.
    static void drawCursorRing(QPainter *painter, const QPointF &centre, qreal radius, int alpha = 255);

    // Read directly by the canvas.
    int cursorIndex = 1;

signals:
    void basicControlsChanged();
    void advancedControlsChanged();
    void showInToolPanelChanged();
    void repaintRequired(QRectF imageBound);
    void cursorChanged();
    void iconChanged();
    void shortcutChanged();

protected:
    bool active = false;
    Project *project = nullptr;
    QKeySequence shortcut;
};

#endif
