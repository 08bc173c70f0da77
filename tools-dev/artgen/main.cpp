// Draws the program's cursors, icons and interface pictures. Run at build
// time:
//
//     daubrick_artgen OUTPUT_FOLDER
//
// writes UI/Qml/Images/Cursors/*.png, UI/Qml/Images/Icons/*.png,
// UI/Qml/Images/ProgressRing.png, UI/Qml/Images/Target.png,
// UI/Images/AlphaGrid.png and UI/Images/HueRing.png under the folder.
// Everything is drawn from geometry with QPainter on QImage (no fonts, no
// platform), so the same source gives the same pixels everywhere.
//
// Cursors are white shapes with a dark rim, so that they read on light and
// dark images alike. Hot spots are fixed by the program's cursor table; each
// drawing puts its working point exactly there.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor rim(20, 20, 20, 235);
const QColor ink(250, 250, 250);
const QColor accent(76, 152, 232);

QImage blank(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void beginPainter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
}

// A line drawing: a dark rim under a light core.
void strokeOutlined(QPainter &p, const QPainterPath &path, qreal core = 1.5)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rim, core + 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(ink, core, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// A filled shape with a dark rim.
void fillOutlined(QPainter &p, const QPainterPath &path, const QColor &fill = ink)
{
    p.setPen(QPen(rim, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// Arrow head with its tip at `tip`, pointing along `angle` degrees
// (0 = right, 90 = down).
QPainterPath arrowHead(QPointF tip, qreal angle, qreal length = 6.0, qreal halfWidth = 4.5)
{
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-length, -halfWidth);
    head.lineTo(-length, halfWidth);
    head.closeSubpath();
    QTransform t;
    t.translate(tip.x(), tip.y());
    t.rotate(angle);
    return t.map(head);
}

// A double-headed arrow through the centre (16, 16) at `angle` degrees.
QImage sizeArrow(qreal angle)
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    p.translate(16, 16);
    p.rotate(angle);
    QPainterPath shaft;
    shaft.moveTo(-7, 0);
    shaft.lineTo(7, 0);
    QPainterPath heads = arrowHead(QPointF(11, 0), 0).united(arrowHead(QPointF(-11, 0), 180));
    strokeOutlined(p, shaft, 2.0);
    fillOutlined(p, heads);
    return img;
}

QImage sizeAll()
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    p.translate(16, 16);
    QPainterPath shafts;
    shafts.moveTo(-8, 0);
    shafts.lineTo(8, 0);
    shafts.moveTo(0, -8);
    shafts.lineTo(0, 8);
    QPainterPath heads;
    for (int i = 0; i < 4; ++i) {
        const qreal a = i * 90.0;
        const qreal r = qDegreesToRadians(a);
        heads = heads.united(arrowHead(QPointF(12 * std::cos(r), 12 * std::sin(r)), a, 5.0, 4.0));
    }
    strokeOutlined(p, shafts, 2.0);
    fillOutlined(p, heads);
    return img;
}

// A cross hair around (16, 16) with an open centre, so the pixel under it
// stays visible.
void drawCrossHair(QPainter &p)
{
    QPainterPath lines;
    lines.moveTo(16, 4);
    lines.lineTo(16, 12);
    lines.moveTo(16, 20);
    lines.lineTo(16, 28);
    lines.moveTo(4, 16);
    lines.lineTo(12, 16);
    lines.moveTo(20, 16);
    lines.lineTo(28, 16);
    strokeOutlined(p, lines);
    QPainterPath dot;
    dot.addEllipse(QPointF(16, 16), 0.9, 0.9);
    fillOutlined(p, dot);
}

// The small add or subtract badge in the lower right corner.
void drawBadge(QPainter &p, bool add, QPointF centre = QPointF(25.5, 25.5))
{
    QPainterPath sign;
    sign.moveTo(centre + QPointF(-3, 0));
    sign.lineTo(centre + QPointF(3, 0));
    if (add) {
        sign.moveTo(centre + QPointF(0, -3));
        sign.lineTo(centre + QPointF(0, 3));
    }
    strokeOutlined(p, sign, 1.8);
}

QImage crossHair(int badge)
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    drawCrossHair(p);
    if (badge != 0)
        drawBadge(p, badge > 0);
    return img;
}

// A lasso loop whose rope ends at the hot spot (5, 29).
QImage lasso(int badge)
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath loop;
    loop.addEllipse(QRectF(8, 3, 20, 13));
    QPainterPath rope;
    rope.moveTo(12.5, 15);
    rope.cubicTo(10, 19, 13, 22, 9.5, 24.5);
    rope.lineTo(5, 29);
    strokeOutlined(p, loop, 1.5);
    strokeOutlined(p, rope, 1.5);
    if (badge != 0)
        drawBadge(p, badge > 0, QPointF(24, 25));
    return img;
}

// A pointer whose tip is the hot spot (6, 4), with a small move sign.
QImage moveArrow()
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath arrow;
    arrow.moveTo(6, 4);
    arrow.lineTo(6, 20);
    arrow.lineTo(10, 16.5);
    arrow.lineTo(13, 23);
    arrow.lineTo(15.5, 22);
    arrow.lineTo(12.5, 15.5);
    arrow.lineTo(18, 15.5);
    arrow.closeSubpath();
    fillOutlined(p, arrow);
    p.translate(24, 24);
    QPainterPath shafts;
    shafts.moveTo(-4, 0);
    shafts.lineTo(4, 0);
    shafts.moveTo(0, -4);
    shafts.lineTo(0, 4);
    strokeOutlined(p, shafts, 1.2);
    QPainterPath heads;
    for (int i = 0; i < 4; ++i) {
        const qreal a = i * 90.0;
        const qreal r = qDegreesToRadians(a);
        heads = heads.united(arrowHead(QPointF(6.5 * std::cos(r), 6.5 * std::sin(r)), a, 3.0, 2.5));
    }
    fillOutlined(p, heads);
    return img;
}

QImage rotate()
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath arc;
    const QRectF box(6, 6, 20, 20);
    arc.arcMoveTo(box, 120);
    arc.arcTo(box, 120, 270);
    strokeOutlined(p, arc, 2.0);
    // The arc ends at 30 degrees, turning anticlockwise; on screen (y down)
    // its direction there is -120 degrees. The head continues it.
    const qreal end = qDegreesToRadians(30.0);
    const QPointF arcEnd(16 + 10 * std::cos(end), 16 - 10 * std::sin(end));
    const QPointF along(-0.5, -0.866);
    fillOutlined(p, arrowHead(arcEnd + 4.0 * along, -120, 6.0, 4.5));
    QPainterPath dot;
    dot.addEllipse(QPointF(16, 16), 1.2, 1.2);
    fillOutlined(p, dot);
    return img;
}

// A pipette lying from the upper right down to its tip at the hot spot (7, 24).
QImage colourDropper()
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    p.translate(7, 24);
    p.rotate(-45);
    // Along +x from the tip.
    QPainterPath glass;
    glass.moveTo(0, 0);
    glass.lineTo(3, -1.6);
    glass.lineTo(15, -1.6);
    glass.lineTo(15, 1.6);
    glass.lineTo(3, 1.6);
    glass.closeSubpath();
    fillOutlined(p, glass);
    QPainterPath collar;
    collar.addRoundedRect(QRectF(14, -3.5, 3, 7), 1, 1);
    fillOutlined(p, collar);
    QPainterPath bulb;
    bulb.addRoundedRect(QRectF(17, -2.8, 7, 5.6), 2.8, 2.8);
    fillOutlined(p, bulb, QColor(60, 60, 60));
    return img;
}

// Dialog and window icons: flat discs in the interface's colours.
QImage dialogInfo()
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QPointF(24, 14), 3.4, 3.4);
    p.drawRoundedRect(QRectF(20.8, 20, 6.4, 17), 2, 2);
    return img;
}

QImage dialogWarn()
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath triangle;
    triangle.moveTo(24, 3);
    triangle.lineTo(46, 43);
    triangle.lineTo(2, 43);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(232, 168, 48), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(232, 168, 48));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(QRectF(21, 15, 6, 16), 2, 2);
    p.drawEllipse(QPointF(24, 36.5), 3.2, 3.2);
    return img;
}

// A round brush tip painting an arc across a dark square.
QImage appIcon()
{
    QImage img = blank(128);
    QPainter p(&img);
    beginPainter(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 50, 50));
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    QPainterPath stroke;
    stroke.moveTo(24, 94);
    stroke.cubicTo(44, 40, 80, 110, 104, 34);
    QLinearGradient paint(24, 94, 104, 34);
    paint.setColorAt(0, QColor(232, 96, 64));
    paint.setColorAt(0.5, QColor(232, 168, 48));
    paint.setColorAt(1, accent);
    p.setPen(QPen(QBrush(paint), 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stroke);
    return img;
}

// The tile the image previews repeat under transparent pixels: two greys in
// 8 x 8 squares, opaque.
QImage alphaGrid()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(204, 204, 204));
    QPainter p(&img);
    p.fillRect(8, 0, 8, 8, QColor(153, 153, 153));
    p.fillRect(0, 8, 8, 8, QColor(153, 153, 153));
    return img;
}

// The bezel laid over the progress indicator (a 128 x 128 item): it frames
// the indicator's disc, whose edge is a circle of radius 52 about (64, 64),
// and leaves the inside clear, where the arc and the percentage are drawn.
QImage progressRing()
{
    QImage img = blank(128);
    QPainter p(&img);
    beginPainter(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 20, 20, 90), 2));
    p.drawEllipse(QPointF(64, 64), 55.5, 55.5);
    p.setPen(QPen(QColor(60, 60, 60, 230), 3));
    p.drawEllipse(QPointF(64, 64), 53, 53);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawEllipse(QPointF(64, 64), 51, 51);
    return img;
}

// The mark filters draw on the canvas at the centre the user placed: a ring
// with four ticks and a dot, the centre of the 32 x 32 picture on the point.
QImage target()
{
    QImage img = blank(32);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath ring;
    ring.addEllipse(QPointF(16, 16), 9, 9);
    QPainterPath ticks;
    ticks.moveTo(16, 2);
    ticks.lineTo(16, 10);
    ticks.moveTo(16, 22);
    ticks.lineTo(16, 30);
    ticks.moveTo(2, 16);
    ticks.lineTo(10, 16);
    ticks.moveTo(22, 16);
    ticks.lineTo(30, 16);
    strokeOutlined(p, ring);
    strokeOutlined(p, ticks);
    QPainterPath dot;
    dot.addEllipse(QPointF(16, 16), 1.8, 1.8);
    fillOutlined(p, dot, accent);
    return img;
}

// Tool-bar icons: 48 pixels (shown at 24), a light drawing with a dark rim;
// the selected form fills in the accent colour.
QImage brushIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const QColor fill = selected ? accent : ink;
    p.translate(24, 24);
    p.rotate(45);
    // Handle, ferrule and tip along -y to +y.
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-3.5, -21, 7, 20), 3.5, 3.5);
    fillOutlined(p, handle, fill);
    QPainterPath ferrule;
    ferrule.addRect(QRectF(-4.5, -2, 9, 7));
    fillOutlined(p, ferrule, QColor(170, 170, 170));
    QPainterPath tip;
    tip.moveTo(-4.5, 5);
    tip.cubicTo(-5, 12, -2, 17, 0, 21);
    tip.cubicTo(2, 17, 5, 12, 4.5, 5);
    tip.closeSubpath();
    fillOutlined(p, tip, QColor(60, 60, 60));
    return img;
}

QImage erasorIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const QColor fill = selected ? accent : ink;
    p.translate(24, 22);
    p.rotate(-35);
    QPainterPath body;
    body.addRoundedRect(QRectF(-16, -8, 22, 16), 2.5, 2.5);
    fillOutlined(p, body, fill);
    QPainterPath end;
    end.addRoundedRect(QRectF(6, -8, 10, 16), 2.5, 2.5);
    fillOutlined(p, end, QColor(220, 120, 130));
    p.resetTransform();
    QPainterPath line;
    line.moveTo(10, 42);
    line.lineTo(40, 42);
    strokeOutlined(p, line, 2.0);
    return img;
}

// A rounded swatch shading from dark to light, the gradient tool's mark.
QImage gradientIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QLinearGradient shade(8, 0, 40, 0);
    shade.setColorAt(0, QColor(30, 30, 30));
    shade.setColorAt(1, selected ? accent : ink);
    QPainterPath body;
    body.addRoundedRect(QRectF(7, 11, 34, 26), 4, 4);
    p.setPen(QPen(rim, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(shade);
    p.drawPath(body);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(7, 11, 34, 26), 4, 4);
    strokeOutlined(p, frame, 1.5);
    return img;
}

// Two crop brackets crossing at opposite corners, the crop tool's mark.
QImage cropIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QColor inside = selected ? accent : ink;
    inside.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(inside);
    p.drawRect(QRectF(14, 14, 20, 20));
    QPainterPath brackets;
    brackets.moveTo(14, 6);
    brackets.lineTo(14, 34);
    brackets.lineTo(42, 34);
    brackets.moveTo(6, 14);
    brackets.lineTo(34, 14);
    brackets.lineTo(34, 42);
    strokeOutlined(p, brackets, 2.5);
    return img;
}

// A tilted horizon over a level one with the arc of the turn between them,
// the straighten tool's mark.
QImage straightenIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath level;
    level.moveTo(6, 34);
    level.lineTo(42, 34);
    strokeOutlined(p, level, 2.0);
    QPainterPath tilted;
    tilted.moveTo(8, 34);
    tilted.lineTo(40, 14);
    p.setPen(QPen(rim, 5.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tilted);
    p.setPen(QPen(selected ? accent : ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tilted);
    QPainterPath arc;
    arc.arcMoveTo(QRectF(-12, 14, 40, 40), 0);
    arc.arcTo(QRectF(-12, 14, 40, 40), 0, 32);
    strokeOutlined(p, arc, 1.5);
    return img;
}

// A marquee: a dashed outline around the shape the selection tool draws,
// its inside lightly filled.
QImage marqueeIcon(bool ellipse, bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const QRectF box(8, 11, 32, 26);
    QPainterPath shape;
    if (ellipse)
        shape.addEllipse(box);
    else
        shape.addRoundedRect(box, 1.5, 1.5);
    QColor inside = selected ? accent : ink;
    inside.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(inside);
    p.drawPath(shape);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rim, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shape);
    QPen dash(selected ? accent : ink, 2.0, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    dash.setDashPattern({2.5, 1.5});
    p.setPen(dash);
    p.drawPath(shape);
    return img;
}

// A loop of rope with its tail, the lasso tool's mark.
QImage lassoIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath loop;
    loop.addEllipse(QRectF(8, 7, 32, 20));
    QColor inside = selected ? accent : ink;
    inside.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(inside);
    p.drawPath(loop);
    QPainterPath rope = loop;
    rope.moveTo(17, 25);
    rope.cubicTo(14, 32, 22, 34, 19, 41);
    strokeOutlined(p, rope, 2.0);
    QPainterPath knot;
    knot.addEllipse(QPointF(17, 25.5), 3, 3);
    fillOutlined(p, knot, selected ? accent : ink);
    return img;
}

// A capital T with a text caret beside it, the text tool's mark.
// The serif capital T of the text tool, in 48-pixel icon units.
QPainterPath letterT()
{
    QPainterPath letter;
    letter.moveTo(7, 8);
    letter.lineTo(33, 8);
    letter.lineTo(33, 15);
    letter.lineTo(30, 15);
    letter.lineTo(28.5, 12.5);
    letter.lineTo(23, 12.5);
    letter.lineTo(23, 37);
    letter.lineTo(26.5, 38.5);
    letter.lineTo(26.5, 41);
    letter.lineTo(13.5, 41);
    letter.lineTo(13.5, 38.5);
    letter.lineTo(17, 37);
    letter.lineTo(17, 12.5);
    letter.lineTo(11.5, 12.5);
    letter.lineTo(10, 15);
    letter.lineTo(7, 15);
    letter.closeSubpath();
    return letter;
}

QImage textIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const QPainterPath letter = letterT();
    fillOutlined(p, letter, selected ? accent : ink);
    QPainterPath caret;
    caret.moveTo(39, 22);
    caret.lineTo(39, 42);
    caret.moveTo(36, 22);
    caret.lineTo(42, 22);
    caret.moveTo(36, 42);
    caret.lineTo(42, 42);
    strokeOutlined(p, caret, 1.5);
    return img;
}

// The colour picker's hue ring, 200 x 200 for the rectangle the picker draws
// it into (10 pixels past its 180 x 180 item on each side): full-saturation
// hues by angle (hue 0 straight up, growing counter-clockwise) between 0.75
// and 1 of a radius of 88, drawn at four times the size and reduced smoothly.
QImage hueRing()
{
    constexpr int size = 800;
    constexpr double radius = 352.0;
    constexpr double pi = 3.14159265358979323846;
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = centre - y - 0.5;
            const double r = std::sqrt(dx * dx + dy * dy) / radius;
            if (r < 0.75 || r > 1.0)
                continue;
            double angle = std::atan2(dy, dx) - pi / 2;
            if (angle < 0)
                angle += 2 * pi;
            const int degrees = int(angle * 180.0 / pi) % 360;
            row[x] = QColor::fromHsv(degrees, 255, 255).rgba();
        }
    }
    return img.scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

struct Art {
    const char *path;
    std::function<QImage()> draw;
};

} // namespace

// A rubber stamp seen from the side: knob, neck and block over its print.
QImage stampIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const QColor fill = selected ? accent : ink;
    QPainterPath knob;
    knob.addEllipse(QRectF(17, 5, 14, 12));
    fillOutlined(p, knob, fill);
    QPainterPath neck;
    neck.addRect(QRectF(21, 16, 6, 10));
    fillOutlined(p, neck, fill);
    QPainterPath block;
    block.addRoundedRect(QRectF(9, 25, 30, 9), 2, 2);
    fillOutlined(p, block, fill);
    QPainterPath print;
    print.moveTo(9, 41);
    print.lineTo(39, 41);
    strokeOutlined(p, print, 2.0);
    return img;
}

// A sticking plaster laid across a spot, the spot heal tool's mark.
QImage spotHealIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    p.translate(24, 24);
    p.rotate(-40);
    QPainterPath strip;
    strip.addRoundedRect(QRectF(-19, -7, 38, 14), 7, 7);
    fillOutlined(p, strip, selected ? accent : ink);
    QPainterPath pad;
    pad.addRoundedRect(QRectF(-6, -5, 12, 10), 2, 2);
    fillOutlined(p, pad, QColor(235, 210, 180));
    return img;
}

// A paint bucket tipped to pour, a drop falling from its lip: the flood
// fill's mark.
QImage bucketIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const QColor fill = selected ? accent : ink;
    p.translate(22, 24);
    p.rotate(-30);
    QPainterPath pail;
    pail.moveTo(-12, -8);
    pail.lineTo(12, -8);
    pail.lineTo(9, 14);
    pail.lineTo(-9, 14);
    pail.closeSubpath();
    fillOutlined(p, pail, fill);
    QPainterPath handle;
    handle.moveTo(-12, -8);
    handle.cubicTo(-12, -22, 12, -22, 12, -8);
    strokeOutlined(p, handle, 1.5);
    p.resetTransform();
    QPainterPath drop;
    drop.moveTo(38, 26);
    drop.cubicTo(35, 32, 34, 36, 38, 38);
    drop.cubicTo(42, 36, 41, 32, 38, 26);
    fillOutlined(p, drop, selected ? ink : accent);
    return img;
}

// A wand with a sparkle at its tip: the magic wand's mark.
QImage wandIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath stick;
    stick.moveTo(8, 40);
    stick.lineTo(28, 20);
    strokeOutlined(p, stick, 4.0);
    QPainterPath star;
    const QPointF c(33, 15);
    for (int i = 0; i < 8; ++i) {
        const qreal r = i % 2 ? 3.5 : 10.0;
        const qreal a = i * 3.14159265358979 / 4.0;
        const QPointF q = c + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            star.moveTo(q);
        else
            star.lineTo(q);
    }
    star.closeSubpath();
    fillOutlined(p, star, selected ? accent : ink);
    return img;
}

// A dodging paddle on a stick: a round disc that lightens.
QImage dodgeIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath stick;
    stick.moveTo(29, 27);
    stick.lineTo(40, 42);
    strokeOutlined(p, stick, 2.5);
    QPainterPath disc;
    disc.addEllipse(QPointF(21, 19), 12, 12);
    fillOutlined(p, disc, selected ? accent : ink);
    return img;
}

// A wand whose tip scatters sparkles.
QImage fxBrushIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath wand;
    wand.moveTo(10, 40);
    wand.lineTo(28, 22);
    strokeOutlined(p, wand, 3.0);
    const QColor fill = selected ? accent : ink;
    const QPointF sparks[] = {{34, 14}, {40, 24}, {24, 9}};
    const qreal sizes[] = {6.0, 4.0, 3.5};
    for (int i = 0; i < 3; ++i) {
        QPainterPath star;
        const QPointF c = sparks[i];
        const qreal r = sizes[i];
        star.moveTo(c.x(), c.y() - r);
        star.lineTo(c.x() + r * 0.3, c.y() - r * 0.3);
        star.lineTo(c.x() + r, c.y());
        star.lineTo(c.x() + r * 0.3, c.y() + r * 0.3);
        star.lineTo(c.x(), c.y() + r);
        star.lineTo(c.x() - r * 0.3, c.y() + r * 0.3);
        star.lineTo(c.x() - r, c.y());
        star.lineTo(c.x() - r * 0.3, c.y() - r * 0.3);
        star.closeSubpath();
        fillOutlined(p, star, fill);
    }
    return img;
}

// An eye whose pupil is crossed out.
QImage redEyeIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath eye;
    eye.moveTo(5, 24);
    eye.quadTo(24, 4, 43, 24);
    eye.quadTo(24, 44, 5, 24);
    fillOutlined(p, eye, ink);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(24, 24), 7.5, 7.5);
    fillOutlined(p, pupil, selected ? accent : QColor(200, 40, 40));
    QPainterPath cross;
    cross.moveTo(12, 36);
    cross.lineTo(36, 12);
    strokeOutlined(p, cross, 2.0);
    return img;
}

// A grid bent by a bulge.
QImage warpIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    const auto bend = [](qreal x, qreal y) {
        const qreal dx = x - 24, dy = y - 24;
        const qreal f = 1.0 + 0.35 * std::exp(-(dx * dx + dy * dy) / 180.0);
        return QPointF(24 + dx * f, 24 + dy * f);
    };
    QPainterPath grid;
    for (int i = 0; i <= 4; ++i) {
        const qreal v = 8 + 8 * i;
        grid.moveTo(bend(v, 8));
        for (int k = 1; k <= 16; ++k)
            grid.lineTo(bend(v, 8 + 2 * k));
        grid.moveTo(bend(8, v));
        for (int k = 1; k <= 16; ++k)
            grid.lineTo(bend(8 + 2 * k, v));
    }
    strokeOutlined(p, grid, 1.2);
    if (selected) {
        p.setPen(QPen(accent, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(grid);
    }
    return img;
}

// A round brush tip inside a dashed selection.
QImage brushSelectIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rim, 3.5));
    p.drawRect(QRectF(6, 6, 36, 36));
    p.setPen(QPen(ink, 1.5, Qt::DashLine));
    p.drawRect(QRectF(6, 6, 36, 36));
    QPainterPath tip;
    tip.addEllipse(QPointF(24, 24), 9, 9);
    fillOutlined(p, tip, selected ? accent : ink);
    return img;
}

// Four arrows from a shared centre over a small layer card, the move
// tool's mark.
QImage moveIcon(bool selected)
{
    QImage img = blank(48);
    QPainter p(&img);
    beginPainter(p);
    QColor card = selected ? accent : ink;
    card.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(QRectF(14, 14, 20, 20), 2, 2);
    p.translate(24, 24);
    QPainterPath shafts;
    shafts.moveTo(-12, 0);
    shafts.lineTo(12, 0);
    shafts.moveTo(0, -12);
    shafts.lineTo(0, 12);
    QPainterPath heads;
    for (int i = 0; i < 4; ++i) {
        const qreal a = i * 90.0;
        const qreal r = qDegreesToRadians(a);
        heads = heads.united(arrowHead(QPointF(17 * std::cos(r), 17 * std::sin(r)), a, 7.0, 6.0));
    }
    strokeOutlined(p, shafts, 2.5);
    fillOutlined(p, heads, selected ? accent : ink);
    return img;
}

// Layers that are not pictures show a picture of what they are in the layers
// panel: 64 pixels (shown at about 36), a dark page with a light mark.
QImage layerPage(const std::function<void(QPainter &)> &mark)
{
    QImage img = blank(64);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath page;
    page.addRoundedRect(QRectF(4.5, 4.5, 55, 55), 5, 5);
    fillOutlined(p, page, QColor(58, 58, 58));
    mark(p);
    return img;
}

// A text layer: the text tool's T over two lines of text.
QImage textLayerIcon()
{
    return layerPage([](QPainter &p) {
        p.save();
        p.translate(12, 6);
        p.scale(0.85, 0.85);
        fillOutlined(p, letterT());
        p.restore();
        QPainterPath lines;
        lines.moveTo(14, 46.5);
        lines.lineTo(50, 46.5);
        lines.moveTo(14, 53);
        lines.lineTo(40, 53);
        strokeOutlined(p, lines, 2.0);
    });
}

// An adjustment layer: a disc half light, half dark, as in "contrast".
QImage fxLayerIcon()
{
    return layerPage([](QPainter &p) {
        QPainterPath disc;
        disc.addEllipse(QPointF(32, 32), 19, 19);
        fillOutlined(p, disc, QColor(40, 40, 40));
        QPainterPath half;
        half.moveTo(32, 13);
        half.arcTo(QRectF(13, 13, 38, 38), 90, 180);
        half.closeSubpath();
        fillOutlined(p, half, accent);
    });
}

// The badge a camera raw layer's thumbnail carries in its top left corner:
// a small camera on an accent tag.
QImage rawBadge()
{
    QImage img(36, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    beginPainter(p);
    QPainterPath tag;
    tag.addRoundedRect(QRectF(1.5, 1.5, 33, 21), 4, 4);
    fillOutlined(p, tag, accent);
    QPainterPath body;
    body.addRoundedRect(QRectF(8.5, 8.5, 19, 11), 2, 2);
    body.addRect(QRectF(13.5, 5.5, 7, 3));
    fillOutlined(p, body.simplified());
    QPainterPath lens;
    lens.addEllipse(QPointF(18, 14), 3.2, 3.2);
    fillOutlined(p, lens, QColor(60, 60, 60));
    return img;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const Art art[] = {
        {"UI/Qml/Images/Cursors/Blank.png", [] { return blank(16); }},
        {"UI/Qml/Images/Cursors/SizeH.png", [] { return sizeArrow(0); }},
        {"UI/Qml/Images/Cursors/SizeV.png", [] { return sizeArrow(90); }},
        {"UI/Qml/Images/Cursors/SizeNE_SW.png", [] { return sizeArrow(-45); }},
        {"UI/Qml/Images/Cursors/SizeNW_SE.png", [] { return sizeArrow(45); }},
        {"UI/Qml/Images/Cursors/SizeAll.png", sizeAll},
        {"UI/Qml/Images/Cursors/CrossHair.png", [] { return crossHair(0); }},
        {"UI/Qml/Images/Cursors/CrossHair_Add.png", [] { return crossHair(1); }},
        {"UI/Qml/Images/Cursors/CrossHair_Sub.png", [] { return crossHair(-1); }},
        {"UI/Qml/Images/Cursors/Lasso.png", [] { return lasso(0); }},
        {"UI/Qml/Images/Cursors/Lasso_Add.png", [] { return lasso(1); }},
        {"UI/Qml/Images/Cursors/Lasso_Sub.png", [] { return lasso(-1); }},
        {"UI/Qml/Images/Cursors/MoveArrow.png", moveArrow},
        {"UI/Qml/Images/Cursors/Rotate.png", rotate},
        {"UI/Qml/Images/Cursors/ColourDropper.png", colourDropper},
        {"UI/Qml/Images/Icons/DialogInfo.png", dialogInfo},
        {"UI/Qml/Images/Icons/DialogWarn.png", dialogWarn},
        {"UI/Qml/Images/Icons/AppIcon.png", appIcon},
        {"UI/Qml/Images/Icons/Brush.png", [] { return brushIcon(false); }},
        {"UI/Qml/Images/Icons/BrushSelected.png", [] { return brushIcon(true); }},
        {"UI/Qml/Images/Icons/Erasor.png", [] { return erasorIcon(false); }},
        {"UI/Qml/Images/Icons/ErasorSelected.png", [] { return erasorIcon(true); }},
        {"UI/Qml/Images/Icons/Gradient.png", [] { return gradientIcon(false); }},
        {"UI/Qml/Images/Icons/GradientSelected.png", [] { return gradientIcon(true); }},
        {"UI/Qml/Images/Icons/SelectRect.png", [] { return marqueeIcon(false, false); }},
        {"UI/Qml/Images/Icons/SelectRectSelected.png", [] { return marqueeIcon(false, true); }},
        {"UI/Qml/Images/Icons/SelectEllipse.png", [] { return marqueeIcon(true, false); }},
        {"UI/Qml/Images/Icons/SelectEllipseSelected.png", [] { return marqueeIcon(true, true); }},
        {"UI/Qml/Images/Icons/Crop.png", [] { return cropIcon(false); }},
        {"UI/Qml/Images/Icons/CropSelected.png", [] { return cropIcon(true); }},
        {"UI/Qml/Images/Icons/Straighten.png", [] { return straightenIcon(false); }},
        {"UI/Qml/Images/Icons/StraightenSelected.png", [] { return straightenIcon(true); }},
        {"UI/Qml/Images/Icons/Lasso.png", [] { return lassoIcon(false); }},
        {"UI/Qml/Images/Icons/LassoSelected.png", [] { return lassoIcon(true); }},
        {"UI/Qml/Images/Icons/Text.png", [] { return textIcon(false); }},
        {"UI/Qml/Images/Icons/TextSelected.png", [] { return textIcon(true); }},
        {"UI/Qml/Images/Icons/Stamp.png", [] { return stampIcon(false); }},
        {"UI/Qml/Images/Icons/StampSelected.png", [] { return stampIcon(true); }},
        {"UI/Qml/Images/Icons/SpotHeal.png", [] { return spotHealIcon(false); }},
        {"UI/Qml/Images/Icons/SpotHealSelected.png", [] { return spotHealIcon(true); }},
        {"UI/Qml/Images/Icons/BucketFill.png", [] { return bucketIcon(false); }},
        {"UI/Qml/Images/Icons/BucketFillSelected.png", [] { return bucketIcon(true); }},
        {"UI/Qml/Images/Icons/MagicWand.png", [] { return wandIcon(false); }},
        {"UI/Qml/Images/Icons/MagicWandSelected.png", [] { return wandIcon(true); }},
        {"UI/Qml/Images/Icons/Dodge.png", [] { return dodgeIcon(false); }},
        {"UI/Qml/Images/Icons/DodgeSelected.png", [] { return dodgeIcon(true); }},
        {"UI/Qml/Images/Icons/FxBrush.png", [] { return fxBrushIcon(false); }},
        {"UI/Qml/Images/Icons/FxBrushSelected.png", [] { return fxBrushIcon(true); }},
        {"UI/Qml/Images/Icons/RedEyeReduce.png", [] { return redEyeIcon(false); }},
        {"UI/Qml/Images/Icons/RedEyeReduceSelected.png", [] { return redEyeIcon(true); }},
        {"UI/Qml/Images/Icons/Warp.png", [] { return warpIcon(false); }},
        {"UI/Qml/Images/Icons/WarpSelected.png", [] { return warpIcon(true); }},
        {"UI/Qml/Images/Icons/BrushSelect.png", [] { return brushSelectIcon(false); }},
        {"UI/Qml/Images/Icons/BrushSelectSelected.png", [] { return brushSelectIcon(true); }},
        {"UI/Qml/Images/Icons/Move.png", [] { return moveIcon(false); }},
        {"UI/Qml/Images/Icons/MoveSelected.png", [] { return moveIcon(true); }},
        {"UI/Qml/Images/Icons/TextLayer.png", textLayerIcon},
        {"UI/Qml/Images/Icons/FxLayer.png", fxLayerIcon},
        {"UI/Qml/Images/Icons/RawIcon.png", rawBadge},
        {"UI/Qml/Images/ProgressRing.png", progressRing},
        {"UI/Qml/Images/Target.png", target},
        {"UI/Images/AlphaGrid.png", alphaGrid},
        {"UI/Images/HueRing.png", hueRing},
    };
    for (const Art &a : art) {
        const QString path = out + QLatin1Char('/') + QLatin1String(a.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Straight alpha in the file, whatever format the drawing used.
        const QImage img = a.draw().convertToFormat(QImage::Format_ARGB32);
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
