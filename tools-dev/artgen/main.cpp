// Draws the program's cursors, icons and interface pictures. Run at build
// time:
//
//     daubrick_artgen OUTPUT_FOLDER
//
// writes UI/Qml/Images/Cursors/*.png, UI/Qml/Images/Icons/*.png,
// UI/Qml/Images/ProgressRing.png, UI/Qml/Images/Target.png and
// UI/Images/AlphaGrid.png under the folder. Everything is drawn from
// geometry with QPainter on QImage (no fonts, no platform), so the same
// source gives the same pixels everywhere.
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

struct Art {
    const char *path;
    std::function<QImage()> draw;
};

} // namespace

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
        {"UI/Qml/Images/Icons/Move.png", [] { return moveIcon(false); }},
        {"UI/Qml/Images/Icons/MoveSelected.png", [] { return moveIcon(true); }},
        {"UI/Qml/Images/Icons/Lasso.png", [] { return lassoIcon(false); }},
        {"UI/Qml/Images/Icons/LassoSelected.png", [] { return lassoIcon(true); }},
        {"UI/Qml/Images/ProgressRing.png", progressRing},
        {"UI/Qml/Images/Target.png", target},
        {"UI/Images/AlphaGrid.png", alphaGrid},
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
