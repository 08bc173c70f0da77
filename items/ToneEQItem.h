#ifndef DAUBRICK_TONEEQITEM_H
#define DAUBRICK_TONEEQITEM_H

#include "ToneEQLevels.h"

#include <QPointer>
#include <QPolygonF>
#include <QQuickPaintedItem>

#include <array>

// The tone equaliser of a camera-raw layer: the response of the shadows,
// darks, lights and highlights gains of the composite and the three colour
// channels as smooth curves, the active one with a handle per band that the
// user drags up (+1) or down (-1). With undo enabled each drag is one
// history entry through the window's undo operations. The QML forwards its
// mouse area's events to the slots.
class ToneEQItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(ToneEQLevels *rgbLevels READ rgbLevels WRITE setRgbLevels NOTIFY levelsChanged)
    Q_PROPERTY(ToneEQLevels *redLevels READ redLevels WRITE setRedLevels NOTIFY levelsChanged)
    Q_PROPERTY(ToneEQLevels *greenLevels READ greenLevels WRITE setGreenLevels NOTIFY levelsChanged)
    Q_PROPERTY(ToneEQLevels *blueLevels READ blueLevels WRITE setBlueLevels NOTIFY levelsChanged)
    Q_PROPERTY(int activeLevels READ activeLevels WRITE setActiveLevels NOTIFY activeLevelsChanged)
    Q_PROPERTY(bool undoEnabled READ undoEnabled WRITE setUndoEnabled NOTIFY undoEnabledChanged)
public:
    explicit ToneEQItem(QQuickItem *parent = nullptr);

    ToneEQLevels *rgbLevels() const { return m_levels[0]; }
    ToneEQLevels *redLevels() const { return m_levels[1]; }
    ToneEQLevels *greenLevels() const { return m_levels[2]; }
    ToneEQLevels *blueLevels() const { return m_levels[3]; }
    void setRgbLevels(ToneEQLevels *levels) { setLevels(levels, 0); }
    void setRedLevels(ToneEQLevels *levels) { setLevels(levels, 1); }
    void setGreenLevels(ToneEQLevels *levels) { setLevels(levels, 2); }
    void setBlueLevels(ToneEQLevels *levels) { setLevels(levels, 3); }
    // channel: 0 composite, 1 red, 2 green, 3 blue.
    void setLevels(ToneEQLevels *levels, int channel);

    int activeLevels() const { return m_activeLevels; }
    void setActiveLevels(int channel);
    bool undoEnabled() const { return m_undoEnabled; }
    void setUndoEnabled(bool enabled);

    // The band being dragged (0 shadows, 1 darks, 2 lights, 3 highlights),
    // -1 for none.
    int selectedBand() const { return m_dragging ? m_selectedBand : -1; }

    // The response of the four bands, t from 0 (black) to 1 (white), within
    // -1..1.
    static float response(const ToneEQLevels &levels, float t);
    // The response drawn across the item: gain +1 at the top, -1 at the
    // bottom, 0 in the middle.
    QPolygonF responseLine(const ToneEQLevels &levels) const;

    void paint(QPainter *painter) override;

public slots:
    void onMousePressed(int xPos, int yPos, int button);
    void onMouseReleased(int xPos, int yPos, int button);
    void onMouseMoved(int xPos, int yPos, int buttons);

signals:
    void levelsChanged();
    void activeLevelsChanged();
    void undoEnabledChanged();

private:
    ToneEQLevels *active() const;
    void drawLevels(QPainter *painter, const ToneEQLevels &levels, const QColor &colour, int penWidth,
                    bool handles) const;

    // The levels belong to the layer, which may go first.
    std::array<QPointer<ToneEQLevels>, 4> m_levels;
    int m_activeLevels = 0;
    bool m_dragging = false;
    int m_selectedBand = -1;
    bool m_undoEnabled = false;
    // What the drag edits, fixed at the press, so that its moves and its
    // release match the command it opened.
    QPointer<ToneEQLevels> m_dragLevels;
    bool m_dragWithUndo = false;
};

#endif
