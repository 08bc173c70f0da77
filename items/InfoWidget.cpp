/*
 * Paints a readout of image size, zoom, mouse position and pixel colour over a Qt Quick item,
 * using an ordinary widget laid on top of it. The canvas's mouse signals request a repaint;
 * painting collects the canvas values into one state, from which static functions derive the texts
 * and the colour swatch. The item supplies position and opacity, and passes on the widget's hover
 * signal. Widget and item hold pointers to each other, so the widget needs its item set before it
 * can place itself or paint.
 */
#include "InfoWidget.h"

#include "ImageCanvas.h"
#include "Project.h"

#include <QPainter>
#include <QQuickWidget>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {

// Scales the alpha the colour already has instead of replacing it, so a translucent colour stays
// proportionally fainter: alpha 200 at opacity 0.5 becomes 100.
QColor faded(QColor colour, float opacity)
{
    colour.setAlpha(int(float(colour.alpha()) * opacity));
    return colour;
}

// Truncates toward zero: (35, 28) at scale 1.25 gives 43.75 and 35, so the point is (43, 35).
QPoint scaled(int x, int y, float scale)
{
    return QPoint(int(float(x) * scale), int(float(y) * scale));
}

} // namespace

// Both ends are inclusive, so a 100 pixel wide image accepts x from 0 to 99. An image of size 0 x
// 0 contains no position, since x would have to be at most -1.
bool InfoWidget::isInside(const State &state)
{
    return state.mousePos.x() >= 0 && state.mousePos.y() >= 0 && state.mousePos.x() <= state.imageSize.width() - 1
           && state.mousePos.y() <= state.imageSize.height() - 1;
}

QList<InfoWidget::Text> InfoWidget::texts(const State &state)
{
    const bool inside = isInside(state);
    const float s = state.scale;
    const QColor a = faded(Qt::white, state.opacity);
    const QColor b = faded(inside ? QColor(255, 255, 255, 255) : QColor(176, 47, 47, 200), state.opacity);
    const QColor c = faded(inside ? QColor(255, 255, 255, 255) : QColor(160, 160, 160, 100), state.opacity);
    // Rounded because float zooms fall just short of their decimal value: 0.29 would truncate to
    // 28 %.
    const int zoomPercent = int(std::lround(100.0 * double(state.zoom)));

    QList<Text> list = {
        {tr("Image:"), scaled(35, 28, s), a},
        {QStringLiteral("%1x%2").arg(state.imageSize.width()).arg(state.imageSize.height()), scaled(70, 28, s), a},
        {tr("Zoom:"), scaled(35, 43, s), a},
        {QStringLiteral("%1%").arg(zoomPercent), scaled(70, 43, s), a},
        {QStringLiteral("XY:"), scaled(35, 58, s), b},
        {QString::number(state.mousePos.x()), scaled(70, 58, s), b},
        {QString::number(state.mousePos.y()), scaled(100, 58, s), b},
        {QStringLiteral("RGB:"), scaled(35, 78, s), c},
        {QStringLiteral("HSL:"), scaled(35, 93, s), c},
        {QStringLiteral("Alpha:"), scaled(35, 108, s), c},
    };
    // Outside the image the RGB, HSL and Alpha labels stay, greyed, without values.
    if (!inside)
        return list;
    const QColor &m = state.mouseColour;
    // A grey has no hue; Qt reports that as -1.
    const int hue = std::max(0, m.hslHue());
    list += QList<Text>{
        {QString::number(m.red()), scaled(70, 78, s), c},
        {QString::number(m.green()), scaled(96, 78, s), c},
        {QString::number(m.blue()), scaled(122, 78, s), c},
        {QString::number(hue), scaled(70, 93, s), c},
        {QString::number(m.hslSaturation()), scaled(96, 93, s), c},
        {QString::number(m.lightness()), scaled(122, 93, s), c},
        {QString::number(m.alpha()), scaled(70, 108, s), c},
    };
    return list;
}

// A null rectangle outside the image tells paintEvent to leave the swatch out. At scale 1.25 the
// square starts at (7, 86) with sides of 30.
QRect InfoWidget::swatchRect(const State &state)
{
    if (!isInside(state))
        return QRect();
    const QPoint topLeft = scaled(6, 69, state.scale);
    const int side = int(24.0f * state.scale);
    return QRect(topLeft, QSize(side, side));
}

InfoWidget::InfoWidget(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void InfoWidget::setCanvas(ImageCanvas *canvas)
{
    // Drops every connection from the old canvas, so its mouse no longer repaints this widget.
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    m_canvas = canvas;
    if (canvas) {
        connect(canvas, &ImageCanvas::mousePosChanged, this, qOverload<>(&QWidget::update));
        connect(canvas, &ImageCanvas::mouseColChanged, this, qOverload<>(&QWidget::update));
    }
    reposition();
}

void InfoWidget::setScale(float scale)
{
    m_scale = scale;
    reposition();
}

void InfoWidget::setItem(InfoItem *item)
{
    m_item = item;
}

InfoItem *InfoWidget::item() const
{
    return m_item;
}

void InfoWidget::reposition()
{
    if (!m_item)
        return;
    const QRectF scene = m_item->mapRectToScene(QRectF(0, 0, m_item->width(), m_item->height()));
    QRect rect(int(std::lround(scene.x())), int(std::lround(scene.y())), int(std::lround(scene.width())),
               int(std::lround(scene.height())));
    // The QML's scene starts where its view sits in the window; found, the
    // widget lands exactly over the item, else just below the menu bar.
    QQuickWidget *host = nullptr;
    if (QWidget *window = parentWidget()) {
        const QList<QQuickWidget *> views = window->findChildren<QQuickWidget *>();
        for (QQuickWidget *view : views) {
            // A QQuickWidget renders its scene through a QQuickWindow of its own, so the item's
            // window identifies the view that shows it.
            if (view->quickWindow() == m_item->window()) {
                host = view;
                break;
            }
        }
        if (host)
            rect.moveTopLeft(host->mapTo(window, rect.topLeft()));
    }
    if (!host)
        rect.translate(0, 20);
    setGeometry(rect);
}

void InfoWidget::enterEvent(QEnterEvent *)
{
    m_containsMouse = true;
    emit containsMouseChanged();
}

void InfoWidget::leaveEvent(QEvent *)
{
    m_containsMouse = false;
    emit containsMouseChanged();
}

void InfoWidget::paintEvent(QPaintEvent *)
{
    Project *project = m_canvas ? m_canvas->project() : nullptr;
    if (!m_item || !project)
        return;
    // Follows an item that moved since the last paint. Setting an unchanged geometry has no effect
    // in Qt, so this doesn't cause endless repaints.
    reposition();

    State state;
    state.imageSize = QSize(project->width, project->height);
    state.zoom = m_canvas->zoom();
    state.mousePos = m_canvas->mousePos();
    state.mouseColour = QColor(m_canvas->mouseColR(), m_canvas->mouseColG(), m_canvas->mouseColB(),
                               m_canvas->mouseColA());
    state.opacity = m_opacity;
    state.scale = m_scale;

    QPainter painter(this);
    QFont font = painter.font();
    // Qt rejects pixel sizes of 0 or less, which a tiny scale could produce.
    font.setPixelSize(std::max(1, fontPixelSize(m_scale)));
    painter.setFont(font);
    const QList<Text> list = texts(state);
    for (const Text &text : list) {
        painter.setPen(text.colour);
        painter.drawText(text.at, text.text);
    }
    const QRect swatch = swatchRect(state);
    if (swatch.isEmpty())
        return;
    QColor fill = state.mouseColour;
    // The pixel's own alpha is replaced, so even a fully transparent pixel shows its colour here;
    // its alpha appears only as a number.
    fill.setAlpha(int(255.0f * m_opacity));
    painter.setBrush(fill);
    // The list is never empty, and its last entry has the colour of the RGB, HSL and Alpha lines,
    // which the outline shares.
    painter.setPen(list.last().colour);
    painter.drawRect(swatch);
}

InfoItem::InfoItem(QQuickItem *parent)
    : QQuickItem(parent)
{
}

// The widget isn't deleted here, so its pointer back is cleared first: reposition and paintEvent
// then return early instead of using a destroyed item.
InfoItem::~InfoItem()
{
    if (m_widget) {
        m_widget->setItem(nullptr);
        m_widget->hide();
    }
}

void InfoItem::setInfoWidget(InfoWidget *widget)
{
    if (m_widget)
        disconnect(m_widget, nullptr, this, nullptr);
    m_widget = widget;
    if (!widget)
        return;
    // Must precede reposition, which does nothing while the widget has no item.
    widget->setItem(this);
    widget->reposition();
    connect(widget, &InfoWidget::containsMouseChanged, this, &InfoItem::containsMouseChanged);
}

void InfoItem::updateWidget()
{
    if (!m_widget)
        return;
    // Laid out since it was given the widget, the item may have moved or
    // grown; a widget of no size would never paint to find out.
    m_widget->reposition();
    m_widget->setVisible(opacity() > 0.0);
    m_widget->setOpacity(float(opacity()));
    m_widget->update();
}
