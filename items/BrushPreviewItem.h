#ifndef DAUBRICK_BRUSHPREVIEWITEM_H
#define DAUBRICK_BRUSHPREVIEWITEM_H

#include "BrushSettings.h"
#include "BrushStroke.h"
#include "BrushSurface.h"

#include <QPointer>
#include <QQuickPaintedItem>

class Paint16Surface;

// What a brush paints: the real brush engine runs a fixed sample stroke with
// the bound settings, in black on grey, and the item shows the result. The
// stroke is painted again only after a parameter or the item's size changed.
class BrushPreviewItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(BrushSettings *brush READ brush WRITE setBrush NOTIFY brushChanged)
public:
    // Draws every dab into the preview's buffer as soon as the engine
    // submits it.
    class PreviewSurface : public BrushSurface {
    public:
        QColor sampleColour(const float position[2], float radius, bool fromComposite) override;
        void submitDab(Dab *dab) override;
        QRect bounds() override;

        Paint16Surface *target = nullptr;
    };

    explicit BrushPreviewItem(QQuickItem *parent = nullptr);
    ~BrushPreviewItem() override;

    // Not owned.
    BrushSettings *brush() const { return m_brush; }
    void setBrush(BrushSettings *settings);

    void paint(QPainter *painter) override;

public slots:
    void redraw();

signals:
    void brushChanged();

private:
    void renderSample(int w, int h);
    void onBrushDestroyed();

    BrushStroke m_stroke;
    // Presets own the settings they show and may be deleted while a preview
    // still shows them.
    QPointer<BrushSettings> m_brush;
    Paint16Surface *m_buffer = nullptr;
    bool m_valid = false;
    PreviewSurface *m_surface = nullptr;
};

#endif
