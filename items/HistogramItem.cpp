/*
 * Draws histogram channels as bars in a fixed-size picture and scales that picture over a grid.
 * The setters and the histogram's change signal only schedule a repaint; counts are read in
 * paint(), which has drawBars() rebuild the whole picture each time. There shownScale() picks one
 * scale for all the shown channels, barTops() turns each channel's counts into row positions, and
 * the bars and their outlines are drawn from those.
 */
#include "HistogramItem.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

// The outline of one channel through the tops of its even columns.
QPolygon histogramOutline(const std::array<int, 256> &tops)
{
    QPolygon outline(256);
    for (int i = 0; i < 256; ++i)
        outline.setPoint(i, 2 * i, tops[i]);
    return outline;
}

// Two columns a bin: the left one at the bin's height, the right one at its
// right neighbour's, which softens the steps between bins.
void drawHistogramBars(QPainter &painter, const std::array<int, 256> &tops)
{
    // Row 200 lies just below the picture's last row, 199, so an empty bin, whose top is also 200,
    // leaves no visible mark.
    const int bottom = HistogramItem::barsHeight;
    for (int i = 0; i < 256; ++i) {
        painter.drawLine(2 * i, bottom, 2 * i, tops[i]);
        painter.drawLine(2 * i + 1, bottom, 2 * i + 1, tops[std::min(i + 1, 255)]);
    }
}

} // namespace

HistogramItem::HistogramItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_bars(barsWidth, barsHeight, QImage::Format_ARGB32_Premultiplied)
{
    setFlag(ItemHasContents);
}

void HistogramItem::setChannelsDisplay(ChannelsDisplay channels)
{
    if (channels == m_channels)
        return;
    m_channels = channels;
    emit channelsDisplayChanged();
    update();
}

void HistogramItem::setHistogram(Histogram *histogram)
{
    if (histogram == m_histogram)
        return;
    if (m_histogram)
        disconnect(m_histogram, &Histogram::histogramChanged, this, &HistogramItem::redraw);
    m_histogram = histogram;
    // The compositor recounts on its pass threads: the signal arrives queued.
    if (m_histogram)
        connect(m_histogram, &Histogram::histogramChanged, this, &HistogramItem::redraw);
    emit histogramChanged();
    update();
}

void HistogramItem::redraw()
{
    update();
}

int HistogramItem::shownScale() const
{
    if (!m_histogram)
        return 0;
    // This compares the whole flag set: luminance shown together with a colour takes the colour
    // scale below, so that all the bars share one measure.
    if (m_channels == ChannelsDisplay(Luminance))
        return m_histogram->scale(Histogram::Luminance);
    return std::max({m_histogram->scale(Histogram::Red), m_histogram->scale(Histogram::Green),
                     m_histogram->scale(Histogram::Blue)});
}

std::array<int, 256> HistogramItem::barTops(const Histogram::Bins &bins, int scale)
{
    // A count equal to the scale fills half the height: for a scale of 1000, k is 0.05 and a count
    // of 1000 gives (100 - 50) * 2 = row 100. Capping k at 1 keeps sparse histograms low: for a
    // scale of 10, a count of 10 only reaches row 180. A scale of 0 must not be divided by.
    const float k = scale > 0 ? std::min(50.0f / float(scale), 1.0f) : 1.0f;
    std::array<int, 256> tops;
    // The weights 5, 6 and 5 add up to 16, so equal neighbours keep their count, while a lone 160
    // between empty bins becomes 50, 60, 50. At either end the bin stands in for its missing
    // neighbour.
    for (int i = 0; i < 256; ++i) {
        // Wide enough for the counts of the largest images.
        const qint64 smoothed =
            (5 * qint64(bins[std::max(i - 1, 0)]) + 6 * qint64(bins[i]) + 5 * qint64(bins[std::min(i + 1, 255)])) / 16;
        // Far above the picture is as good as infinitely far, and keeps the
        // conversion to int defined.
        const float top = std::max((100.0f - float(smoothed) * k) * 2.0f, -1.0e6f);
        tops[i] = int(top);
    }
    return tops;
}

void HistogramItem::drawBars()
{
    // The picture is reused between paints, and the additive drawing below would otherwise pile up
    // on the previous bars. Without a histogram it stays transparent and only the grid shows.
    m_bars.fill(Qt::transparent);
    if (!m_histogram)
        return;
    const int scale = shownScale();
    const Histogram::Channel channels[4] = {Histogram::Red, Histogram::Green, Histogram::Blue, Histogram::Luminance};
    const ChannelsDisplayFlag flags[4] = {Red, Green, Blue, Luminance};
    // Entries are filled only for the shown channels, so each loop below tests the same flag
    // before it reads one.
    std::array<int, 256> tops[4];
    for (int c = 0; c < 4; ++c)
        if (m_channels.testFlag(flags[c]))
            tops[c] = barTops(m_histogram->bins(channels[c]), scale);

    QPainter painter(&m_bars);
    // Overlapping colour channels add up: red and green make yellow.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // Where all three overlap, the sums are 241 in each component, a neutral grey that does not
    // saturate.
    const QColor colours[3] = {QColor(176, 17, 17), QColor(24, 168, 24), QColor(41, 56, 200)};
    for (int c = 0; c < 3; ++c) {
        if (!m_channels.testFlag(flags[c]))
            continue;
        painter.setPen(colours[c]);
        drawHistogramBars(painter, tops[c]);
    }
    // From here on drawing covers instead of adding: the opaque luminance bars hide the colour
    // bars behind them.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_channels.testFlag(Luminance)) {
        painter.setPen(QColor(180, 180, 180));
        drawHistogramBars(painter, tops[3]);
    }
    // Outlines come after all the bars, so that no channel's bars cover another's outline.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(20, 20, 20, 80));
    for (int c = 0; c < 4; ++c)
        if (m_channels.testFlag(flags[c]))
            painter.drawPolyline(histogramOutline(tops[c]));
}

void HistogramItem::paint(QPainter *painter)
{
    drawBars();
    const int w = int(width());
    const int h = int(height());
    painter->fillRect(0, 0, w, h, QColor(50, 50, 50));

    // Maps a bin to an item column: bin 64 of 256 falls at column 75 in an item 300 wide.
    const auto column = [this](int i) { return int(i * width() / 256); };
    painter->setPen(QColor(20, 20, 20, 60));
    painter->drawLine(0, int(0.5 * height()), w, int(0.5 * height()));
    for (int i : {64, 128, 192})
        painter->drawLine(column(i), 0, column(i), h);
    painter->setPen(QColor(20, 20, 20, 20));
    for (double f : {0.25, 0.75})
        painter->drawLine(0, int(f * height()), w, int(f * height()));
    for (int i : {32, 96, 160, 224})
        painter->drawLine(column(i), 0, column(i), h);

    // Smoothing matters only for scaling the picture to the item's size. Its background is
    // transparent, so the grid drawn before stays visible between the bars.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRect(0, 0, w, h), m_bars);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}
