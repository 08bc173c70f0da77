#ifndef DAUBRICK_PROGRESSDISPLAYITEM_H
#define DAUBRICK_PROGRESSDISPLAYITEM_H

#include <QPixmap>
#include <QQuickPaintedItem>

// The round progress indicator of the filter progress dialog, drawn for a
// 128 x 128 item: a grey disc, a light arc that closes clockwise as progress
// goes from 0 to 1, the percentage, and the ring picture over it all.
// A negative progress hides the percentage.
class ProgressDisplayItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
public:
    explicit ProgressDisplayItem(QQuickItem *parent = nullptr);

    float progress() const { return m_progress; }
    void setProgress(float progress);

    void paint(QPainter *painter) override;

signals:
    void progressChanged();

private:
    float m_progress = 0.0f;
    QPixmap m_ring;
};

#endif
