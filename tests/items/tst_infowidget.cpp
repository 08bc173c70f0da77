/*
 * Checks what the info overlay draws and where it sits, at three levels. The table-driven rows
 * feed a hand-filled state to the static functions of InfoWidget and look up one text by content,
 * place and pen, so no widget is needed. A second group ties a real widget to an InfoItem, whose
 * position and opacity the widget must follow. The last one renders the widget into an image,
 * before and after the canvas gets a project, and compares pixels.
 */
#include "ImageCanvas.h"
#include "InfoWidget.h"
#include "Project.h"

#include <QImage>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_infowidget {

namespace {

using Text = InfoWidget::Text;

InfoWidget::State stateOf(QSize image, float zoom, QPoint mouse, QColor colour, float opacity, float scale)
{
    InfoWidget::State state;
    state.imageSize = image;
    state.zoom = zoom;
    state.mousePos = mouse;
    state.mouseColour = colour;
    state.opacity = opacity;
    state.scale = scale;
    return state;
}

// Returns the first text with this label, or null. The default place (-1, -1) means any place, so
// a text drawn exactly there cannot be asked for by position. The pointer leads into the caller's
// list, which must outlive it.
const Text *find(const QList<Text> &texts, const QString &label, QPoint at = QPoint(-1, -1))
{
    for (const Text &text : texts) {
        if (text.text == label && (at == QPoint(-1, -1) || text.at == at))
            return &text;
    }
    return nullptr;
}

} // namespace

class TestInfoWidget : public QObject
{
    Q_OBJECT
private slots:
    // Each row: the state, then texts that must be drawn with their place
    // and pen (red, green, blue, alpha), and whether the colour rows carry
    // values.
    void texts_data()
    {
        QTest::addColumn<InfoWidget::State>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("pen");
        // 17 texts are expected with the pointer on the image and 10 with it outside. texts() also
        // reads 10 as the mark of an outside row when it checks the swatch, so a changed outside
        // count has to be changed there too.
        QTest::addColumn<int>("count");

        const QColor white(255, 255, 255, 255);
        const QSize image(300, 200);
        const QColor orange(240, 120, 0, 200);
        QTest::newRow("size") << stateOf(image, 1, {5, 6}, orange, 1, 1) << "300x200" << QPoint(70, 28) << white
                              << 17;
        QTest::newRow("zoom 2/3 reads 67%")
            << stateOf(image, 2.0f / 3.0f, {5, 6}, orange, 1, 1) << "67%" << QPoint(70, 43) << white << 17;
        QTest::newRow("zoom 1/24 reads 4%")
            << stateOf(image, 1.0f / 24.0f, {5, 6}, orange, 1, 1) << "4%" << QPoint(70, 43) << white << 17;
        // 0.125 is exact in a float, so this is a true tie at 12.5. Rounding half to even would
        // give 12%.
        QTest::newRow("zoom 12.5% rounds half away from zero")
            << stateOf(image, 0.125f, {5, 6}, orange, 1, 1) << "13%" << QPoint(70, 43) << white << 17;
        QTest::newRow("inside: y coordinate white")
            << stateOf(image, 1, {5, 6}, orange, 1, 1) << "6" << QPoint(100, 58) << white << 17;
        QTest::newRow("inside: red value")
            << stateOf(image, 1, {5, 6}, orange, 1, 1) << "240" << QPoint(70, 78) << white << 17;
        QTest::newRow("inside: alpha value")
            << stateOf(image, 1, {5, 6}, orange, 1, 1) << "200" << QPoint(70, 108) << white << 17;
        // QColor reports a hue of -1 for greys, but the drawn value must be 0.
        QTest::newRow("grey has hue 0")
            << stateOf(image, 1, {5, 6}, QColor(90, 90, 90), 1, 1) << "0" << QPoint(70, 93) << white << 17;
        // For a 300x200 image the valid pixels end at (299, 199); the next row's x of 300 is the
        // first one outside.
        QTest::newRow("last pixel is inside")
            << stateOf(image, 1, {299, 199}, orange, 1, 1) << "299" << QPoint(70, 58) << white << 17;
        QTest::newRow("outside right: position red")
            << stateOf(image, 1, {300, 10}, orange, 1, 1) << "300" << QPoint(70, 58) << QColor(176, 47, 47, 200) << 10;
        QTest::newRow("outside above: XY red")
            << stateOf(image, 1, {4, -1}, orange, 1, 1) << "XY:" << QPoint(35, 58) << QColor(176, 47, 47, 200) << 10;
        QTest::newRow("outside: labels dimmed")
            << stateOf(image, 1, {-3, 4}, orange, 1, 1) << "RGB:" << QPoint(35, 78) << QColor(160, 160, 160, 100)
            << 10;
        // Half of alpha 255 is 127.5 and 127 is expected: the fraction is dropped.
        QTest::newRow("half faded")
            << stateOf(image, 1, {5, 6}, orange, 0.5f, 1) << "Image:" << QPoint(35, 28) << QColor(255, 255, 255, 127)
            << 17;
        // The fade multiplies the pen's own alpha: the red has 200 at full opacity, so 100 here.
        QTest::newRow("half faded outside")
            << stateOf(image, 1, {-1, 6}, orange, 0.5f, 1) << "XY:" << QPoint(35, 58) << QColor(176, 47, 47, 100)
            << 10;
        // Places scale with the interface and lose their fraction: (35, 28) * 1.5 is (52.5, 42),
        // drawn at (52, 42).
        QTest::newRow("scale 1.5")
            << stateOf(image, 1, {5, 6}, orange, 1, 1.5f) << "Image:" << QPoint(52, 42) << white << 17;
        // The blue of the orange is 0. Its y of 117 is 78 * 1.5, the same line as the red value.
        QTest::newRow("scale 1.5 blue")
            << stateOf(image, 1, {5, 6}, orange, 1, 1.5f) << "0" << QPoint(183, 117) << white << 17;
    }

    void texts()
    {
        QFETCH(InfoWidget::State, state);
        QFETCH(QString, label);
        QFETCH(QPoint, at);
        QFETCH(QColor, pen);
        QFETCH(int, count);

        const QList<Text> texts = InfoWidget::texts(state);
        QCOMPARE(texts.size(), count);
        const Text *text = find(texts, label, at);
        QVERIFY2(text, qPrintable(label));
        // Compared as packed 8-bit values, because QColor's own comparison also sees differences
        // in its finer 16-bit components.
        QCOMPARE(text->colour.rgba(), pen.rgba());
        // The swatch goes with the colour values.
        QCOMPARE(InfoWidget::swatchRect(state).isEmpty(), count == 10);
    }

    void scaleSetsFontAndSwatch()
    {
        QCOMPARE(InfoWidget::fontPixelSize(1.0f), 10);
        QCOMPARE(InfoWidget::fontPixelSize(1.5f), 15);
        QCOMPARE(InfoWidget::fontPixelSize(2.0f), 20);
        const auto state = stateOf({8, 8}, 1, {1, 1}, Qt::blue, 1, 2.0f);
        // Twice the scale 1 corner (6, 69), which is the pixel paintsTheSwatchOnlyWithAProject
        // reads.
        QCOMPARE(InfoWidget::swatchRect(state), QRect(12, 138, 48, 48));
    }

    // The item shows the widget while it is not faded out, at its opacity,
    // and places it over itself.
    void itemShowsFadesAndPlacesTheWidget()
    {
        QWidget window;
        window.resize(400, 400);
        auto *widget = new InfoWidget(&window);
        // An explicitly hidden child stays hidden when its window is shown, so the later visible
        // state must come from updateWidget.
        widget->hide();
        // A child widget counts as visible only while its window is shown too.
        window.show();
        QQuickItem root;
        InfoItem item(&root);
        item.setPosition(QPointF(30, 50));
        item.setSize(QSizeF(200, 118));
        item.setInfoWidget(widget);
        QCOMPARE(widget->item(), &item);
        // No view hosts the item: it sits below the menu bar's height.
        QCOMPARE(widget->geometry(), QRect(30, 70, 200, 118));

        item.setOpacity(0.5);
        item.updateWidget();
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->opacity(), 0.5f);
        item.setOpacity(0.0);
        item.updateWidget();
        QVERIFY(!widget->isVisible());
        QVERIFY(!item.containsMouse());
    }

    // Painted over a canvas showing a project, with the pointer on a pixel:
    // the swatch holds the colour in its outline; without a project nothing
    // is drawn.
    void paintsTheSwatchOnlyWithAProject()
    {
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        Project project(picture);
        ImageCanvas canvas;
        canvas.setSize(QSizeF(40, 40));
        QQuickItem root;
        InfoItem item(&root);
        item.setSize(QSizeF(200, 118));
        InfoWidget widget;
        item.setInfoWidget(&widget);
        widget.setCanvas(&canvas);
        widget.setOpacity(1.0f);

        QImage blank(200, 118, QImage::Format_ARGB32);
        blank.fill(Qt::black);
        // The copy shares its pixels until render writes to it, so blank stays black for the
        // comparison.
        QImage image = blank;
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // image even when the widget paints nothing.
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(image, blank);

        canvas.setProject(&project);
        image = blank;
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The outline's top left corner, white while the pointer (0, 0) is on
        // the image.
        QCOMPARE(QColor(image.pixel(6, 69)), QColor(Qt::white));
        QVERIFY(image != blank);
    }
};

QTEST_MAIN(TestInfoWidget)

} // namespace tst_infowidget

#include "tst_infowidget.moc"
