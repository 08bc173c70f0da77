/*
 * Draws up to four channels of tone gains as response curves and lets the user drag the four
 * handles of the active one. A press picks a handle and fixes the levels object, the band and
 * whether undo is used; moves turn the pointer height into a gain, and the release ends the drag.
 * With undo, the press opens a command, moves update it and the release closes it, so these calls
 * must stay paired. Gains run from -1 at the bottom to 1 at the top, and painting and hit testing
 * both derive positions from them.
 */
#include "ToneEQItem.h"

#include "AppServices.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The property name tells the undo command what to change; the undo name is its label, translated
// through tr() at the press.
struct ToneBand {
    const char *property;
    const char *undoName;
};

// In handle order, left (black) to right (white).
const ToneBand toneBands[4] = {
    {"shadows", QT_TRANSLATE_NOOP("ToneEQItem", "Edit Shadows")},
    {"darks", QT_TRANSLATE_NOOP("ToneEQItem", "Edit Darks")},
    {"lights", QT_TRANSLATE_NOOP("ToneEQItem", "Edit Lights")},
    {"highlights", QT_TRANSLATE_NOOP("ToneEQItem", "Edit Highlights")},
};

float bandGain(const ToneEQLevels &levels, int band)
{
    switch (band) {
    case 0:
        return levels.shadows();
    case 1:
        return levels.darks();
    case 2:
        return levels.lights();
    default:
        return levels.highlights();
    }
}

void setBandGain(ToneEQLevels &levels, int band, float gain)
{
    switch (band) {
    case 0:
        levels.setShadows(gain);
        break;
    case 1:
        levels.setDarks(gain);
        break;
    case 2:
        levels.setLights(gain);
        break;
    default:
        levels.setHighlights(gain);
        break;
    }
}

bool allGainsZero(const ToneEQLevels &levels)
{
    for (int band = 0; band < 4; ++band)
        if (bandGain(levels, band) != 0.0f)
            return false;
    return true;
}

} // namespace

ToneEQItem::ToneEQItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setFlag(ItemHasContents);
}

void ToneEQItem::setLevels(ToneEQLevels *levels, int channel)
{
    if (channel < 0 || channel > 3 || levels == m_levels[channel])
        return;
    // The connection below uses a lambda, which cannot be named again, so the old one is removed
    // by sender, signal and receiver.
    if (m_levels[channel])
        disconnect(m_levels[channel], &ToneEQLevels::valueChanged, this, nullptr);
    // The gains also change without the item (an undo, another control):
    // show them at once.
    if (levels)
        connect(levels, &ToneEQLevels::valueChanged, this, [this]() { update(); });
    m_levels[channel] = levels;
    update();
    emit levelsChanged();
}

void ToneEQItem::setActiveLevels(int channel)
{
    if (channel == m_activeLevels)
        return;
    // Any value is accepted; outside 0 to 3 active() returns null, so nothing is painted and
    // presses are ignored.
    m_activeLevels = channel;
    update();
    emit activeLevelsChanged();
}

void ToneEQItem::setUndoEnabled(bool enabled)
{
    if (enabled == m_undoEnabled)
        return;
    m_undoEnabled = enabled;
    emit undoEnabledChanged();
}

ToneEQLevels *ToneEQItem::active() const
{
    return m_activeLevels >= 0 && m_activeLevels <= 3 ? m_levels[m_activeLevels].data() : nullptr;
}

float ToneEQItem::response(const ToneEQLevels &levels, float t)
{
    // Each gain spreads as a bell around its tone. At a distance of 0.33 the factor is
    // exp(-2.178), about 0.11, so a band also lifts its neighbour slightly.
    const auto bell = [t](float centre) { return std::exp(-20.0f * (t - centre) * (t - centre)); };
    const float r = levels.highlights() * bell(1.0f) + levels.lights() * bell(0.67f) + levels.darks() * bell(0.33f)
        + levels.shadows() * bell(0.0f);
    // Overlapping bells can exceed the range: with all gains at 1, the sum at t = 0.33 is about
    // 1.21 and is cut to 1.
    return std::clamp(r, -1.0f, 1.0f);
}

QPolygonF ToneEQItem::responseLine(const ToneEQLevels &levels) const
{
    // One segment for about every two pixels, and at least one, since c divides below.
    const int c = std::max(int((width() - 2) * 0.5), 1);
    const int d = int(height() - 12);
    QPolygonF line(c + 1);
    for (int i = 0; i <= c; ++i) {
        const float t = float(i) / float(c);
        // Height is flipped because y grows downwards. With a height of 112, d is 100, and
        // responses 1, 0 and -1 land at y = 6, 56 and 106.
        line[i] = QPointF(t * (width() - 2) + 1, d * 0.5 * (1.0f - response(levels, t)) + 6);
    }
    return line;
}

void ToneEQItem::drawLevels(QPainter *painter, const ToneEQLevels &levels, const QColor &colour, int penWidth,
                            bool handles) const
{
    const QPolygonF line = responseLine(levels);
    if (handles) {
        QPolygonF area = line;
        // The two bottom corners close the curve into an area that can be filled.
        area << QPointF(width() - 1, height() - 1) << QPointF(1, height() - 1);
        QColor fill = colour;
        fill.setAlpha(15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPolygon(area);
    }
    painter->setPen(QPen(colour, penWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(line);
    if (!handles)
        return;
    const int d = int(height() - 12);
    for (int band = 0; band < 4; ++band) {
        // The margin of 6 equals the handle's radius, so the outer handles are not cut off at the
        // edges.
        const QPointF centre(int(width() - 12) * 0.3333 * band + 6,
                             int(d * (1.0f - bandGain(levels, band)) * 0.5f) + 6);
        painter->setPen(QColor(160, 160, 160));
        painter->setBrush(QColor(220, 220, 220, 80));
        painter->drawEllipse(centre, 6, 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(20, 20, 20));
        painter->drawEllipse(centre, 3, 3);
    }
}

void ToneEQItem::paint(QPainter *painter)
{
    ToneEQLevels *current = active();
    if (!current)
        return;
    for (int i = 1; i <= 7; ++i) {
        // The centre line is the strongest and comes with a horizontal one for zero gain; the
        // other even lines stand out more than the odd ones.
        const int alpha = i == 4 ? 40 : (i % 2 ? 10 : 20);
        painter->setPen(QPen(QColor(180, 180, 180, alpha), 1));
        const int x = int((width() - 2) * 0.125 * i + 1);
        painter->drawLine(x, 0, x, int(height()));
        if (i == 4) {
            const int y = int(4 * int(height() - 6) * 0.125 + 3);
            painter->drawLine(0, y, int(width()), y);
        }
    }

    const QColor colours[4] = {QColor(192, 192, 192), QColor(192, 0, 0), QColor(0, 240, 0), QColor(0, 0, 160)};
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (int c = 0; c < 4; ++c) {
        // Flat inactive channels are left out. The active one is drawn after the loop, on top and
        // even when flat, so its handles stay reachable.
        if (c == m_activeLevels || !m_levels[c] || allGainsZero(*m_levels[c]))
            continue;
        QColor colour = colours[c];
        colour.setAlpha(150);
        drawLevels(painter, *m_levels[c], colour, 1, false);
    }
    drawLevels(painter, *current, colours[m_activeLevels], 2, true);
    painter->setRenderHint(QPainter::Antialiasing, false);
}

void ToneEQItem::onMousePressed(int xPos, int yPos, int)
{
    ToneEQLevels *current = active();
    if (!current)
        return;
    // A press without the release of the last one still closes its command.
    AppServices *services = AppServices::instance();
    if (m_dragging && m_dragWithUndo && services)
        services->endCommand();
    m_dragging = false;
    const int e = int(height() - 6);
    const int f = int(width() - 6);
    const float handleX[4] = {0.0f, 0.33f * f, 0.66f * f, float(f)};
    const float px = float(xPos - 3);
    const float py = float(yPos - 3);
    for (int band = 0; band < 4; ++band) {
        // With a height of 106, e is 100 and a zero gain gives hy = 50, so yPos from 41 to 65
        // hits. The tolerance of 12 is wider than the drawn handle, and where two handles overlap
        // the lower band wins.
        const float hy = (1.0f - bandGain(*current, band)) * 0.5f * e;
        if (std::abs(px - handleX[band]) <= 12.0f && std::abs(py - hy) <= 12.0f) {
            m_selectedBand = band;
            m_dragging = true;
            // Moves keep editing this object even if another channel becomes active during the
            // drag.
            m_dragLevels = current;
            // Decided once per drag, so that switching undo in between cannot leave a command
            // without its end.
            m_dragWithUndo = m_undoEnabled && services;
            if (m_dragWithUndo)
                services->startCommand(tr(toneBands[band].undoName), current,
                                       QString::fromLatin1(toneBands[band].property));
            break;
        }
    }
    update();
}

void ToneEQItem::onMouseMoved(int, int yPos, int)
{
    const int e = int(height() - 6);
    if (!m_dragging || m_selectedBand < 0 || !m_dragLevels || e <= 0)
        return;
    const float c = float(yPos - 3) / float(e);
    // Inverts the height formula of the press: with e = 100, yPos 28 gives c = 0.25 and a gain of
    // 0.5. A pointer beyond the item holds the gain at its limit.
    const float gain = std::clamp(1.0f - 2.0f * c, -1.0f, 1.0f);
    // With undo, the value goes through the open command rather than being set directly here.
    if (m_dragWithUndo) {
        if (AppServices *services = AppServices::instance())
            services->setUndoCommand(m_dragLevels, QString::fromLatin1(toneBands[m_selectedBand].property),
                                     QVariant(gain));
    } else {
        setBandGain(*m_dragLevels, m_selectedBand, gain);
    }
    update();
}

void ToneEQItem::onMouseReleased(int, int, int)
{
    AppServices *services = AppServices::instance();
    // Closes only a command that the press opened; a release without a drag ends nothing.
    if (m_dragging && m_dragWithUndo && services)
        services->endCommand();
    m_dragging = false;
    m_dragLevels = nullptr;
    update();
}
