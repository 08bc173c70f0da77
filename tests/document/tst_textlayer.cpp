/*
 * Checks that a text layer lays out, places, draws and transforms its text as its bounds
 * arithmetic says, and that font weights convert between two scales. Most tests build a Project
 * and a TextLayer, edit the layer's QTextDocument through cursors, and then compare the rendered
 * surface's origin, size and pixels with expected values. Typing is enough to make a surface,
 * whereas the tests call update() after setTransform() before reading it. The last two tests run a
 * second thread that reads or moves the layer under the project mutex while the main thread
 * updates it.
 */
#include "FontWeight.h"
#include "ImageSurface.h"
#include "Project.h"
#include "TsanAnnotations.h"
#include "TextLayer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>

namespace tst_textlayer {

namespace {

// Appends at the end of the document. A cursor made from a document starts at position 0, so
// without the move repeated calls would insert in front of the earlier text.
void type(TextLayer *layer, const QString &text)
{
    QTextCursor cursor(layer->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// Text, point size and weight of every fragment, block by block.
QStringList fragments(const QTextDocument *document)
{
    // Each fragment becomes one "text/size/weight" entry and each block closes with "|", so an
    // empty block still shows up and a changed block split makes two lists differ.
    QStringList out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            out << QStringLiteral("%1/%2/%3").arg(it.fragment().text()).arg(f.fontPointSize()).arg(f.fontWeight());
        }
        out << QStringLiteral("|");
    }
    return out;
}

// Counts pixels with non-zero alpha, so faint antialiased edges count as well as solid ones.
// QRect's right and bottom are inclusive, hence the <= in both loops; empty bounds have right <
// left and give 0.
int opaquePixels(const ImageSurfaceBase *s)
{
    int n = 0;
    for (int y = s->bounds().top(); y <= s->bounds().bottom(); ++y)
        for (int x = s->bounds().left(); x <= s->bounds().right(); ++x)
            n += (s->pixelAt(x, y) >> 24) != 0;
    return n;
}

// Order-dependent hash that mixes in one whole pixel per step; unsigned overflow wraps and is
// intended. Neither origin nor width enters it, so equal hashes say nothing about placement, and
// callers that care compare bounds as well.
quint64 pixelHash(const ImageSurfaceBase *s)
{
    quint64 h = 1469598103934665603ull;
    // Widened before multiplying, so that the pixel count is not computed in int.
    const qsizetype n = qsizetype(s->width()) * s->height();
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ s->constPixels()[i]) * 1099511628211ull;
    return h;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. In the tests with a layer on the stack, the Project is declared first, so the layer
// is destroyed before the project it points to.
class TestTextLayer : public QObject
{
    Q_OBJECT
private slots:
    void fontWeights_data()
    {
        QTest::addColumn<int>("legacy");
        QTest::addColumn<int>("current");
        QTest::newRow("thin") << 0 << 100;
        QTest::newRow("light") << 25 << 300;
        QTest::newRow("normal") << 50 << int(QFont::Normal);
        QTest::newRow("medium") << 57 << int(QFont::Medium);
        QTest::newRow("demibold") << 63 << int(QFont::DemiBold);
        QTest::newRow("bold") << 75 << int(QFont::Bold);
        QTest::newRow("black") << 87 << int(QFont::Black);
        QTest::newRow("top") << 99 << 1000;
        // Values between named weights are interpolated: 63 maps to 600 and 75 to 700, so 69,
        // halfway, gives 650.
        QTest::newRow("between normal and bold") << 69 << 650;
    }
    // Each row is checked in both directions, so a row must be an exact pair and not merely a
    // nearest match one way.
    void fontWeights()
    {
        QFETCH(int, legacy);
        QFETCH(int, current);
        QCOMPARE(fontWeightFromLegacy(legacy), current);
        QCOMPARE(fontWeightToLegacy(current), legacy);
    }

    // The round trip holds only if the 100 legacy weights map to 100 distinct values, so rounding
    // may not merge neighbours. Input outside either scale lands on its nearest end: -5 gives 100
    // as 0 does, and 200 gives 1000 as 99 does.
    void fontWeightsRoundTripAndClamp()
    {
        for (int w = 0; w <= 99; ++w)
            QCOMPARE(fontWeightToLegacy(fontWeightFromLegacy(w)), w);
        QCOMPARE(fontWeightFromLegacy(-5), 100);
        QCOMPARE(fontWeightFromLegacy(200), 1000);
        QCOMPARE(fontWeightToLegacy(1), 0);
        QCOMPARE(fontWeightToLegacy(5000), 99);
    }

    // Line sizes in, text bounds out: the arithmetic without glyphs.
    void boundsOfLines_data()
    {
        QTest::addColumn<QList<QSizeF>>("lines");
        QTest::addColumn<int>("align");
        QTest::addColumn<QRect>("bounds");
        const QList<QSizeF> one{QSizeF(100, 20)};
        // Built from two corner points, both inclusive: r(-60, -10, 59, 29) is 120 wide and 40
        // high, which is the 100 x 20 line plus a margin of 10 on each side.
        auto r = [](int l, int t, int rt, int b) { return QRect(QPoint(l, t), QPoint(rt, b)); };
        QTest::newRow("centred") << one << int(TextLayer::CentreJustify) << r(-60, -10, 59, 29);
        QTest::newRow("left") << one << int(TextLayer::LeftJustify) << r(-10, -10, 109, 29);
        QTest::newRow("right") << one << int(TextLayer::RightJustify) << r(-110, -10, 9, 29);
        // Half of 101 is truncated to 50, so the left edge is -50 - 10 = -60 and the extra pixel
        // falls on the right, at 60.
        QTest::newRow("odd width centred") << QList<QSizeF>{QSizeF(101, 20)} << int(TextLayer::CentreJustify)
                                           << r(-60, -10, 60, 29);
        // The left edge -100.6 becomes -100, and the margin takes it to -110. Rounding down would
        // give -111.
        QTest::newRow("fraction truncates toward zero")
            << QList<QSizeF>{QSizeF(100.6, 20)} << int(TextLayer::RightJustify) << r(-110, -10, 9, 29);
        // The margin rows fit a quarter of the height with a floor of 10: 48 / 4 = 12, while 39 /
        // 4 stays below 10 and so gets 10.
        QTest::newRow("48 high: margin 12") << QList<QSizeF>{QSizeF(100, 48)} << int(TextLayer::LeftJustify)
                                            << r(-12, -12, 111, 59);
        QTest::newRow("39 high: margin 10") << QList<QSizeF>{QSizeF(100, 39)} << int(TextLayer::LeftJustify)
                                            << r(-10, -10, 109, 48);
        // Each 20.7 counts as 20, so two lines are 40 high and the bottom edge is 40 + 10 - 1 =
        // 49. Adding first would give 41.4 and move the edge to 50.
        QTest::newRow("heights truncated before stacking")
            << QList<QSizeF>{QSizeF(100, 20.7), QSizeF(50, 20.7)} << int(TextLayer::CentreJustify)
            << r(-60, -10, 59, 49);
        // These corners equal a null QRect. It is the answer for nothing to draw and also for
        // sizes that are refused, with no margin added around it.
        QTest::newRow("no lines") << QList<QSizeF>{} << int(TextLayer::CentreJustify) << r(0, 0, -1, -1);
        QTest::newRow("empty line") << QList<QSizeF>{QSizeF(0, 23)} << int(TextLayer::LeftJustify)
                                    << r(0, 0, -1, -1);
        QTest::newRow("too tall") << QList<QSizeF>{QSizeF(100, 2e7)} << int(TextLayer::LeftJustify)
                                  << r(0, 0, -1, -1);
        // Twenty lines of 1e6 add up to the 2e7 of the row above, so the limit has to hold for the
        // stacked height and not just line by line.
        QTest::newRow("too many tall lines") << QList<QSizeF>(20, QSizeF(100, 1e6))
                                             << int(TextLayer::LeftJustify) << r(0, 0, -1, -1);
        QTest::newRow("not a number") << QList<QSizeF>{QSizeF(qQNaN(), 20)} << int(TextLayer::CentreJustify)
                                      << r(0, 0, -1, -1);
    }
    void boundsOfLines()
    {
        QFETCH(QList<QSizeF>, lines);
        QFETCH(int, align);
        QFETCH(QRect, bounds);
        QCOMPARE(TextLayer::boundsOfLines(lines, TextLayer::TextAlignment(align)), bounds);
    }

    // family() returns the name that was asked for, not the font the system picked, so this passes
    // on a machine without Arial. The widths are checked separately below.
    void defaultDocument()
    {
        Project p(50, 50);
        TextLayer layer(&p);
        QCOMPARE(layer.layerType(), Layer::LayerType_Text);
        QCOMPARE(layer.align(), TextLayer::CentreJustify);
        const QFont font = layer.document()->defaultFont();
        QCOMPARE(font.family(), QStringLiteral("arial"));
        QCOMPARE(font.pixelSize(), 20);
        QVERIFY(font.kerning());
    }

    // Text lays out with Arial's advance widths (Liberation Sans has the
    // same), whatever the machine's or the user's fonts make of "arial".
    void defaultFontHasArialMetrics()
    {
        Project p(50, 50);
        TextLayer layer(&p);
        const QFontMetricsF metrics(layer.document()->defaultFont());
        // H e l l o in Arial: 1479 + 1139 + 455 + 455 + 1139 units of 1/2048 em.
        const qreal arialWidth = 4667 * 20 / 2048.0;
        // The expected width is 4667 * 20 / 2048, about 45.58 pixels. The quarter-pixel tolerance
        // allows for small differences in the metrics but not for a font with other proportions.
        QVERIFY2(qAbs(metrics.horizontalAdvance(QStringLiteral("Hello")) - arialWidth) < 0.25,
                 qPrintable(QStringLiteral("\"arial\" resolved to %1, %2 pixels wide")
                                .arg(QFontInfo(layer.document()->defaultFont()).family())
                                .arg(metrics.horizontalAdvance(QStringLiteral("Hello")))));
    }

    void emptyDocumentHasNoSurface()
    {
        Project p(50, 50);
        TextLayer layer(&p);
        // Even an explicit update leaves a document without text with no surface, so code that
        // uses renderedSurface() has to expect null.
        layer.update();
        QCOMPARE(layer.textBounds(), QRect(QPoint(0, 0), QPoint(-1, -1)));
        QVERIFY(!layer.renderedSurface());
        QCOMPARE(layer.bounds(), QRect(QPoint(0, 0), QPoint(-1, -1)));
        ImageSurfaceBase scratch(50, 50);
        QVERIFY(!layer.sourceSurface(&scratch, &scratch, StepRect(0, 0, 49, 49)));
    }

    // What a damaged project file could hand over: nothing is drawn, and
    // the layer stays where it was.
    void absurdPlacementDrawsNothing()
    {
        Project p(50, 50);
        TextLayer layer(&p);
        type(&layer, QStringLiteral("Hi"));
        // Neither the infinite x nor the huge y is taken over; the whole call leaves the position
        // unchanged.
        layer.setPosition(QPointF(qInf(), 1e30));
        QCOMPARE(layer.position(), QPointF(0, 0));
        // The typed text already had a surface, so the null after update() shows that the old
        // drawing is dropped and not kept when the new size is refused.
        layer.setTransform(QTransform().scale(1e9, 1));
        layer.update();
        QVERIFY(!layer.renderedSurface());
        // Only the first matrix element is not a number, which is enough for nothing to be drawn.
        layer.setTransform(QTransform(qQNaN(), 0, 0, 1, 0, 0));
        layer.update();
        QVERIFY(!layer.renderedSurface());
    }

    void namedAfterFirstLineUntilRenamed()
    {
        Project p(50, 50);
        TextLayer layer(&p);
        QCOMPARE(layer.name(), QString());
        type(&layer, QStringLiteral("Hello"));
        QCOMPARE(layer.name(), QStringLiteral("Hello"));
        type(&layer, QStringLiteral("\nsecond line"));
        QCOMPARE(layer.name(), QStringLiteral("Hello"));
        layer.setName(QStringLiteral("Title"));
        type(&layer, QStringLiteral("!"));
        // A fresh cursor stands at the start, so this changes the first line, the one an unnamed
        // layer takes its name from. The name set by setName() must survive it.
        QTextCursor(layer.document()).insertText(QStringLiteral("Oh "));
        QCOMPARE(layer.name(), QStringLiteral("Title"));
    }

    // Typing renders; the surface sits over the text bounds at the position,
    // and the compositor, rasterising and the detached render all show it.
    void rendersWhereTheBoundsSay()
    {
        Project p(300, 200);
        auto *layer = new TextLayer(&p);
        p.insertLayer(layer, nullptr);
        // The fractions are dropped, so the text bounds are expected at (150, 80) and not at the
        // rounded (151, 80).
        layer->setPosition(QPointF(150.9, 80.2));
        type(layer, QStringLiteral("Hello"));

        const ImageSurfaceBase *s = layer->renderedSurface();
        QVERIFY(s);
        const QRect text = layer->textBounds();
        QVERIFY(!text.isEmpty());
        QCOMPARE(s->bounds(), text.translated(150, 80));
        QCOMPARE(layer->bounds(), s->bounds());
        // Guards against a surface of the right size with nothing drawn in it, for which the
        // comparisons below could still agree.
        QVERIFY(opaquePixels(s) > 20);
        QVERIFY(s->bounds().contains(s->contentBounds()));

        ImageSurfaceBase composite(300, 200);
        p.compositeVisibleLayers(&composite, StepRect(0, 0, 299, 199));
        // Content bounds are compared because the composite covers the whole canvas. This works as
        // long as the text lies fully inside the 300 x 200 project.
        QCOMPARE(composite.contentBounds(), s->contentBounds());

        std::unique_ptr<ImageSurfaceBase> raster(layer->rasterise());
        QCOMPARE(raster->bounds(), s->bounds());
        QCOMPARE(pixelHash(raster.get()), pixelHash(s));

        // This render is cropped to the drawn pixels while the layer's surface keeps its margins.
        // Their pixel runs differ, so opaque pixels are counted instead of hashed.
        std::unique_ptr<ImageSurfaceBase> detached(layer->renderToSurface());
        QCOMPARE(detached->bounds(), s->contentBounds());
        QCOMPARE(opaquePixels(detached.get()), opaquePixels(s));
    }

    // Lines of one paragraph are placed by the layer like paragraphs are,
    // not offset a second time by their place within the paragraph.
    void lineBreaksStackLikeParagraphs()
    {
        Project p(200, 200);
        TextLayer lines(&p);
        TextLayer paragraphs(&p);
        // The line separator keeps both lines in one block, while "\n" in insertText() starts a
        // second block. Equal bounds and pixels show that both ways of breaking stack alike.
        type(&lines, QStringLiteral("Ab") + QChar(QChar::LineSeparator) + QStringLiteral("Cd"));
        type(&paragraphs, QStringLiteral("Ab\nCd"));
        QCOMPARE(lines.renderedSurface()->bounds(), paragraphs.renderedSurface()->bounds());
        QCOMPARE(pixelHash(lines.renderedSurface()), pixelHash(paragraphs.renderedSurface()));
    }

    void alignmentMovesTheSurface_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<double>("shift"); // of the left edge, in line widths
        // A centred line starts half its width left of the position and a left-justified one
        // starts at it. For a width of 100 the edge goes from -60 to -10, a shift of 50 or 0.5
        // widths; right-justified it goes to -110.
        QTest::newRow("left") << int(TextLayer::LeftJustify) << 0.5;
        QTest::newRow("right") << int(TextLayer::RightJustify) << -0.5;
    }
    void alignmentMovesTheSurface()
    {
        QFETCH(int, align);
        QFETCH(double, shift);
        Project p(300, 200);
        TextLayer layer(&p);
        type(&layer, QStringLiteral("Wide text"));
        const QRect centred = layer.renderedSurface()->bounds();
        const int width = centred.width() - 20; // less the two 10-pixel margins
        QSignalSpy spy(&layer, &TextLayer::alignChanged);
        layer.setAlign(TextLayer::TextAlignment(align));
        // Setting the same alignment again must not emit the signal, so the spy expects one
        // emission for two calls.
        layer.setAlign(TextLayer::TextAlignment(align));
        QCOMPARE(spy.count(), 1);
        const QRect moved = layer.renderedSurface()->bounds();
        QCOMPARE(moved.size(), centred.size());
        // One pixel of slack covers the truncated half of an odd width: for 101 the edge moves by
        // 50, where 0.5 * 101 is 50.5.
        QVERIFY(qAbs(moved.left() - centred.left() - shift * width) <= 1.0);
    }

    void setPositionMovesByWholePixels_data()
    {
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<QPointF>("result");
        QTest::newRow("fractions dropped") << QPointF(10.7, 5.2) << QPointF(10, 5);
        // Truncation and not rounding down: -3.9 becomes -3, where a floor would give -4.
        QTest::newRow("toward zero") << QPointF(-3.9, 2.5) << QPointF(-3, 2);
    }
    void setPositionMovesByWholePixels()
    {
        QFETCH(QPointF, target);
        QFETCH(QPointF, result);
        Project p(100, 100);
        TextLayer layer(&p);
        type(&layer, QStringLiteral("Hi"));
        auto *mask = new ImageSurfaceBase(100, 100);
        layer.setMask(mask);
        // Taken while the layer is at (0, 0), so it holds just the text's own offset. The mask
        // also starts at origin (0, 0), which is why its later origin equals the move itself.
        const QPoint surfaceOrigin = layer.renderedSurface()->origin();
        layer.setPosition(target);
        QCOMPARE(layer.position(), result);
        const QPoint moved = result.toPoint();
        QCOMPARE(layer.renderedSurface()->origin(), surfaceOrigin + moved);
        QCOMPARE(mask->origin(), moved);
    }

    void resizeCanvasMovesTextAndMaskOnce()
    {
        Project p(100, 100);
        TextLayer layer(&p);
        type(&layer, QStringLiteral("Hi"));
        layer.setPosition(QPointF(50, 40));
        auto *mask = new ImageSurfaceBase(100, 100);
        layer.setMask(mask);
        const QPoint surfaceOrigin = layer.renderedSurface()->origin();
        // The rectangle's top left becomes the new canvas origin, so contents shift by (-10, -20):
        // the text goes from (50, 40) to (40, 20). The mask was attached after setPosition() and
        // is still at (0, 0), so a shift applied twice would show as (-20, -40).
        layer.resizeCanvas(QRect(10, 20, 80, 60), false);
        QCOMPARE(layer.position(), QPointF(40, 20));
        QCOMPARE(layer.renderedSurface()->origin(), surfaceOrigin - QPoint(10, 20));
        QCOMPARE(mask->origin(), QPoint(-10, -20));
    }

    void rotateFlip_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QTransform>("transform");
        // From (10.5, 20.25) in a 400 x 300 project.
        QTest::newRow("90") << 0 << QPointF(330, -40) << QTransform().rotate(90);
        // Positions are truncated to (10, 20) first. Quarter turns go around the centre (200,
        // 150): the offset (-190, -130) turns into (130, -190), giving (330, -40). The half turn
        // mirrors pixel indices instead: 399 - 10 = 389 and 299 - 20 = 279.
        QTest::newRow("180") << 1 << QPointF(389, 279) << QTransform().rotate(180);
        QTest::newRow("270") << 2 << QPointF(70, 340) << QTransform().rotate(270);
        // A flip touches just the mirrored axis, so the other coordinate keeps its fraction.
        QTest::newRow("flip h") << 3 << QPointF(389, 20.25) << QTransform().scale(-1, 1);
        QTest::newRow("flip v") << 4 << QPointF(10.5, 279) << QTransform().scale(1, -1);
    }
    void rotateFlip()
    {
        QFETCH(int, code);
        QFETCH(QPointF, position);
        QFETCH(QTransform, transform);
        Project p(400, 300);
        TextLayer layer(&p);
        type(&layer, QStringLiteral("Turn"));
        // Fractional positions come from image resizes; reach one that way.
        layer.setPosition(QPointF(21, 81));
        // Width halves and height quarters, so (21, 81) becomes (10.5, 20.25).
        layer.resizeImage(QRect(0, 0, 400, 300), QRect(0, 0, 200, 75));
        QCOMPARE(layer.position(), QPointF(10.5, 20.25));
        // Starts from the identity, so that the transform compared below is the one rotateFlip()
        // applied and nothing left from the uneven resize.
        layer.setTransform(QTransform());

        layer.rotateFlip(code);
        QCOMPARE(layer.position(), position);
        QCOMPARE(layer.transform(), transform);
        // The transform acts on the text bounds around the text's own origin, and the truncated
        // position is added afterwards. The bounds are read after the resize, which may have
        // changed the font sizes.
        const QRect expected =
            transform.mapRect(layer.textBounds()).translated(int(position.x()), int(position.y()));
        QCOMPARE(layer.renderedSurface()->bounds(), expected);
    }

    void resizeImageScalesPositionAndSizes_data()
    {
        QTest::addColumn<QSize>("size");
        // Font sizes follow the horizontal scale alone: halving the height leaves the factor at 1,
        // while the position scales on each axis by itself.
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<QPointF>("position");
        QTest::newRow("double width") << QSize(800, 300) << qreal(2) << QPointF(40, 30);
        QTest::newRow("halve height") << QSize(400, 150) << qreal(1) << QPointF(20, 15);
    }
    void resizeImageScalesPositionAndSizes()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, factor);
        QFETCH(QPointF, position);
        Project p(400, 300);
        TextLayer layer(&p);
        layer.setPosition(QPointF(20, 30));
        QTextCursor cursor(layer.document());
        QTextCharFormat plain;
        plain.setFontPointSize(12);
        QTextCharFormat bold;
        bold.setFontPointSize(30);
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("Big "), plain);
        cursor.insertText(QStringLiteral("Bold"), bold);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("x"), plain);

        // The expected list is the list from before the resize with the sizes replaced, so texts,
        // weights and blocks must stay the same. The slashes keep the replacement to the size
        // field: with factor 2, "/12/" becomes "/24/" and "/30/" becomes "/60/".
        QStringList expected = fragments(layer.document());
        for (QString &f : expected)
            f.replace(QStringLiteral("/12/"), QStringLiteral("/%1/").arg(12 * factor))
                .replace(QStringLiteral("/30/"), QStringLiteral("/%1/").arg(30 * factor));
        layer.resizeImage(QRect(0, 0, 400, 300), QRect(QPoint(0, 0), size));
        QCOMPARE(layer.position(), position);
        QCOMPARE(fragments(layer.document()), expected);
        QCOMPARE(layer.document()->defaultFont().pixelSize(), int(20 * factor));
        QCOMPARE(layer.document()->toPlainText(), QStringLiteral("Big Bold\nx"));
        // Undo must not be able to bring the old font sizes back into the resized image.
        QVERIFY(!layer.document()->isUndoAvailable());
        QVERIFY(layer.renderedSurface());
    }

    void duplicateCopiesEverything()
    {
        Project p(100, 100);
        TextLayer layer(&p);
        QTextCharFormat italic;
        italic.setFontItalic(true);
        italic.setForeground(QColor(200, 10, 10));
        QTextCursor(layer.document()).insertText(QStringLiteral("Copy me"), italic);
        layer.setName(QStringLiteral("Caption"));
        layer.setPosition(QPointF(30, 40));
        layer.setAlign(TextLayer::RightJustify);
        layer.setTransform(QTransform().rotate(30));
        // Redraws with the rotation, so that the original's surface is current when the copy's is
        // compared with it.
        layer.update();

        // The duplicate comes back as a base class pointer and belongs to the caller.
        std::unique_ptr<TextLayer> copy(static_cast<TextLayer *>(layer.duplicate()));
        QCOMPARE(copy->name(), QStringLiteral("Caption(Copy)"));
        QVERIFY(copy->document() != layer.document());
        QCOMPARE(copy->document()->toHtml(), layer.document()->toHtml());
        QCOMPARE(copy->position(), layer.position());
        QCOMPARE(copy->align(), layer.align());
        QCOMPARE(copy->transform(), layer.transform());
        QCOMPARE(copy->renderedSurface()->bounds(), layer.renderedSurface()->bounds());
        QCOMPARE(pixelHash(copy->renderedSurface()), pixelHash(layer.renderedSurface()));
        // Editing the copy shows that the two documents are separate, and that the copied name
        // counts as a given one which typing does not replace.
        type(copy.get(), QStringLiteral("!"));
        QCOMPARE(copy->name(), QStringLiteral("Caption(Copy)"));
        QCOMPARE(layer.document()->toPlainText(), QStringLiteral("Copy me"));
    }

    // A pass holding the project mutex sees the surface before an update or
    // after it, never moved to the new place with the old drawing in it.
    void passesNeverSeeAHalfUpdatedSurface()
    {
        Project p(200, 100);
        TextLayer layer(&p);
        // With left-justified text, mirroring swings the surface to the other side of the
        // position. Both origin and pixels then change, so a mix of old and new would match
        // neither legal state.
        layer.setAlign(TextLayer::LeftJustify);
        type(&layer, QStringLiteral("Mirror"));
        using State = QPair<QPoint, quint64>;
        auto state = [&layer] {
            const ImageSurfaceBase *s = layer.renderedSurface();
            return State(s->origin(), pixelHash(s));
        };
        QList<State> legal{state()};
        layer.setTransform(QTransform().scale(-1, 1));
        layer.update();
        legal.append(state());
        // If the two states were equal, the test could not detect a mixture of them.
        QVERIFY(legal.at(0) != legal.at(1));

        std::atomic<bool> stop{false};
        QList<State> seen;
        QFuture<void> reader = QtConcurrent::run(Tsan::job(&stop, [&] {
            while (!stop) {
                {
                    // The reader holds the mutex for a whole sample, since origin and pixels must
                    // come from the same moment. The main thread takes no lock here, so update()
                    // has to do so itself.
                    QMutexLocker locker(&p.projectMutex);
                    seen.append(state());
                }
                QThread::yieldCurrentThread();
            }
        }));
        for (int i = 0; i < 200; ++i) {
            // The layer starts mirrored and i = 0 sets the identity, so each round switches to the
            // other state.
            layer.setTransform(i % 2 ? QTransform().scale(-1, 1) : QTransform());
            layer.update();
        }
        // Has to come before the wait, because the reader loops until it sees the flag.
        stop = true;
        reader.waitForFinished();
        Tsan::joined(&stop);
        // Checked after the reader has ended: the list is then no longer written to, and a failing
        // QVERIFY returns from the test, which would destroy locals that a running reader still
        // uses.
        for (const State &s : std::as_const(seen))
            QVERIFY(legal.contains(s));
    }

    // A move applied by a pass (under the project mutex) between reading
    // the place and drawing must not leave the surface away from the text:
    // update reads the place under the same hold.
    void updatePlacesTheSurfaceWhereTheTextIs()
    {
        Project p(200, 100);
        TextLayer layer(&p);
        layer.setAlign(TextLayer::LeftJustify);
        type(&layer, QStringLiteral("Where"));
        // The surface's origin relative to the truncated position. It depends on the text and
        // transform but not on where the layer is, so it must stay the same through every move.
        auto offset = [&layer] {
            const QPointF at = layer.position();
            return layer.renderedSurface()->origin() - QPoint(int(at.x()), int(at.y()));
        };
        const QPoint expected = offset();

        std::atomic<bool> stop{false};
        std::atomic<int> misplaced{0};
        std::atomic<int> moves{0};
        auto mover = QtConcurrent::run(Tsan::job(&stop, [&] {
            int sign = 1;
            while (!stop) {
                {
                    QMutexLocker locker(&p.projectMutex);
                    // Mismatches are counted and not asserted here, as a failing QCOMPARE would
                    // merely leave the lambda. The count is checked on the main thread after the
                    // join.
                    if (offset() != expected)
                        ++misplaced;
                    // Held a while before the move, so that an update that
                    // read the place outside the hold waits here and then
                    // places the surface where the text no longer is.
                    QElapsedTimer held;
                    held.start();
                    while (held.nsecsElapsed() < 50000)
                        ;
                    // The sign alternates, so the layer swings between two places (3, 2) apart and
                    // does not drift away.
                    layer.translate(QPoint(3 * sign, 2 * sign));
                    sign = -sign;
                    ++moves;
                }
                QThread::yieldCurrentThread();
            }
        }));
        QElapsedTimer clock;
        clock.start();
        // Runs until 200 moves have met the updates, with a limit of ten seconds so that a stalled
        // mover cannot hang the test.
        while (moves < 200 && clock.elapsed() < 10000) {
            layer.setTransform(QTransform());
            layer.update();
        }
        stop = true;
        mover.waitForFinished();
        Tsan::joined(&stop);
        QCOMPARE(misplaced.load(), 0);
        // Covers an update that finished after the mover had taken its last sample.
        QCOMPARE(offset(), expected);
    }
};

QTEST_MAIN(TestTextLayer)

} // namespace tst_textlayer

#include "tst_textlayer.moc"
