#ifndef DAUBRICK_HISTOGRAMITEM_H
#define DAUBRICK_HISTOGRAMITEM_H

#include "Histogram.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

#include <array>

// The red, green, blue and luminance counts of a histogram as bars over a
// dark grid. The bars are drawn two columns a bin into a fixed 512 x 200
// picture, which is then scaled once into the item whatever its size.
class HistogramItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(
        ChannelsDisplay channelsDisplay READ channelsDisplay WRITE setChannelsDisplay NOTIFY channelsDisplayChanged)
    Q_PROPERTY(Histogram *histogram READ histogram WRITE setHistogram NOTIFY histogramChanged)
public:
    enum ChannelsDisplayFlag { Red = 1, Green = 2, Blue = 4, Luminance = 8, RGB = 7, All = 15 };
    Q_DECLARE_FLAGS(ChannelsDisplay, ChannelsDisplayFlag)
    Q_FLAG(ChannelsDisplay)

    static constexpr int barsWidth = 512;
    static constexpr int barsHeight = 200;

    explicit HistogramItem(QQuickItem *parent = nullptr);

    ChannelsDisplay channelsDisplay() const { return m_channels; }
    void setChannelsDisplay(ChannelsDisplay channels);
    Histogram *histogram() const { return m_histogram; }
    void setHistogram(Histogram *histogram);

    // The count that reaches half the height: the luminance scale when
    // luminance alone is shown, else the largest colour scale. 0 without a
    // histogram.
    int shownScale() const;
    // The top of each bin's bar in the 200-row picture (200 for an empty
    // bin), from counts smoothed with their neighbours; counts above twice
    // the scale (or above 100 for a scale below 50) end above the top.
    static std::array<int, 256> barTops(const Histogram::Bins &bins, int scale);

    void paint(QPainter *painter) override;

public slots:
    void redraw();

signals:
    void channelsDisplayChanged();
    void histogramChanged();

private:
    void drawBars();

    // The histogram belongs to its project, which may go first.
    QPointer<Histogram> m_histogram;
    ChannelsDisplay m_channels = RGB;
    QImage m_bars;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HistogramItem::ChannelsDisplay)

#endif
