/*
 * Checks how two painted QML items draw and signal, by comparing pixels and signal counts rather
 * than stored screenshots. Tests set an item's size and its provider or progress, have it paint
 * into an off-screen image, then read single pixels or count those matching a colour test. The
 * canvas starts transparent, so alpha 0 marks places the item never painted. The last test goes
 * through the QML engine instead, to show that the registered type names and properties work from
 * markup.
 */
#include "ImagePreviewItem.h"
#include "ImageProvider.h"
#include "ProgressDisplayItem.h"
#include "QmlTypes.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <functional>
#include <memory>

namespace tst_imagepreview {

namespace {

// Calls paint() directly, so no window or scene graph is needed. The item must already have a
// size, because the canvas is made from it and a zero size gives a null image that cannot be
// painted on.
QImage paintItem(QQuickPaintedItem &item)
{
    QImage canvas(int(item.width()), int(item.height()), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    item.paint(&painter);
    // The painter has to finish before the canvas is read. The conversion then gives plain,
    // non-premultiplied colours that can be compared with qRgb values.
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

QImage solid(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The area must lie inside the image, since pixel() does no clipping. QRect's bottom() and right()
// are the last row and column inside the rectangle, hence the <= in both loops.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Inside the arc, clear of it.
const QRect figureArea(36, 46, 56, 36);

// Demanding full opacity separates the arc from the disc, whose alpha is 180. Blue is not tested.
bool isLight(QRgb p) { return qAlpha(p) == 255 && qRed(p) >= 230 && qGreen(p) >= 230; }

} // namespace

// QTest runs each private slot as a test and takes its rows from the slot of the same name ending
// in _data. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class TestImagePreview : public QObject
{
    Q_OBJECT
private slots:
    void fittedPicture_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("item");
        QTest::addColumn<QRect>("shown");
        QTest::newRow("smaller, wide") << QSize(100, 50) << QSize(200, 200) << QRect(50, 75, 100, 50);
        // The width limits the scale: 200/400 halves the picture to 200x50, and (200 - 50) / 2
        // leaves 75 above it.
        QTest::newRow("wider than the item") << QSize(400, 100) << QSize(200, 200) << QRect(0, 75, 200, 50);
        QTest::newRow("taller than the item") << QSize(100, 400) << QSize(200, 200) << QRect(75, 0, 50, 200);
        QTest::newRow("smaller, in a wide item") << QSize(60, 40) << QSize(200, 100) << QRect(70, 30, 60, 40);
        // The margins are (10 - 3) / 2 = 3.5 and (10 - 1) / 2 = 4.5, expected as 3 and 4.
        QTest::newRow("odd margins round down") << QSize(3, 1) << QSize(10, 10) << QRect(3, 4, 3, 1);
    }

    // The picture keeps its aspect, is never enlarged, is centred, and
    // imageWidth and imageHeight give the size it is shown at.
    void fittedPicture()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, item);
        QFETCH(QRect, shown);
        IconProvider provider(solid(image, Qt::red));
        ImagePreviewItem preview;
        preview.setSize(item);
        preview.setImageProvider(&provider);
        QCOMPARE(QSize(preview.imageWidth(), preview.imageHeight()), shown.size());

        const QImage canvas = paintItem(preview);
        const QRect all = canvas.rect();
        const int red = countPixels(canvas, all, [](QRgb p) { return p == qRgb(255, 0, 0); });
        const int untouched = countPixels(canvas, all, [](QRgb p) { return qAlpha(p) == 0; });
        // Pure red and untouched pixels must together fill the canvas, so a blended edge or stray
        // background fails. The two opposite corners then pin the position, which the counts alone
        // would not.
        QCOMPARE(red, shown.width() * shown.height());
        QCOMPARE(untouched, all.width() * all.height() - red);
        QCOMPARE(canvas.pixel(shown.topLeft()), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(shown.bottomRight()), qRgb(255, 0, 0));
    }

    // Transparent pixels show the checkerboard, its tile starting at the
    // picture's corner.
    void checkerboardUnderTransparency()
    {
        const QImage tile(QStringLiteral(":/UI/Images/AlphaGrid.png"));
        // Stops here if the resource is not built in, as a null tile has zero width and the modulo
        // below would divide by zero.
        QVERIFY(!tile.isNull());
        IconProvider provider(solid(QSize(100, 50), Qt::transparent));
        ImagePreviewItem preview;
        preview.setSize(QSizeF(200, 200));
        preview.setImageProvider(&provider);
        const QImage canvas = paintItem(preview);
        const QRect shown(50, 75, 100, 50);
        int mismatches = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                // The tile repeats from the picture's corner, not the item's: canvas pixel (50,
                // 75) must equal tile pixel (0, 0).
                const QRgb expected = shown.contains(x, y)
                                          ? tile.pixel((x - shown.x()) % tile.width(), (y - shown.y()) % tile.height())
                                          : qRgba(0, 0, 0, 0);
                // Mismatches are summed and compared once, rather than running a QCOMPARE for each
                // of the 40,000 pixels.
                mismatches += canvas.pixel(x, y) != expected ? 1 : 0;
            }
        QCOMPARE(mismatches, 0);
    }

    void noImage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no provider") << QStringLiteral("none");
        QTest::newRow("provider deleted") << QStringLiteral("deleted");
        QTest::newRow("null picture") << QStringLiteral("null");
    }

    // Without a picture the item is white with "No Image" in black, and
    // reports its own size.
    void noImage()
    {
        QFETCH(QString, how);
        ImagePreviewItem preview;
        preview.setSize(QSizeF(120, 60));
        // Braces are needed here; with parentheses the line would declare a function instead of an
        // object.
        IconProvider nullPicture{QImage()};
        if (how == QLatin1String("null"))
            preview.setImageProvider(&nullPicture);
        if (how == QLatin1String("deleted")) {
            auto *provider = new IconProvider(solid(QSize(10, 10), Qt::red));
            preview.setImageProvider(provider);
            // The spy is attached after the provider is set, so the single signal expected below
            // comes from the deletion.
            QSignalSpy changed(&preview, &ImagePreviewItem::imageChanged);
            delete provider;
            QVERIFY(!preview.imageProvider());
            QCOMPARE(changed.count(), 1);
        }
        QCOMPARE(QSize(preview.imageWidth(), preview.imageHeight()), QSize(120, 60));

        const QImage canvas = paintItem(preview);
        const int white = countPixels(canvas, canvas.rect(), [](QRgb p) { return p == qRgb(255, 255, 255); });
        // Glyph edges may be antialiased, so the text is found by counting dark pixels in the
        // middle instead of matching exact black. The top ten rows must stay pure white, which
        // shows that the text keeps clear of the edge.
        const int dark = countPixels(canvas, QRect(20, 15, 80, 30), [](QRgb p) { return qGray(p) < 64; });
        const int outsideText = countPixels(canvas, QRect(0, 0, 120, 10), [](QRgb p) { return p != qRgb(255, 255, 255); });
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        QVERIFY(white > 120 * 60 / 2);
        QCOMPARE(outsideText, 0);
    }

    // The item follows its provider's picture and lets go of a provider it
    // no longer shows.
    void providerSignals()
    {
        IconProvider first(solid(QSize(4, 4), Qt::red));
        IconProvider second(solid(QSize(4, 4), Qt::blue));
        ImagePreviewItem preview;
        preview.setImageProvider(&first);
        // Both spies start after the first provider is set, so their counts begin at zero.
        QSignalSpy image(&preview, &ImagePreviewItem::imageChanged);
        QSignalSpy size(&preview, &ImagePreviewItem::imageSizeChanged);
        emit first.imageChanged();
        QCOMPARE(image.count(), 1);
        QCOMPARE(size.count(), 1);

        preview.setImageProvider(&second);
        // Setting the same provider again must emit nothing: the two calls raise the count just
        // from 1 to 2.
        preview.setImageProvider(&second);
        QCOMPARE(image.count(), 2);
        // The replaced provider must be disconnected, so its signal leaves the count at 2, while
        // the current one's takes it to 3.
        emit first.imageChanged();
        QCOMPARE(image.count(), 2);
        emit second.imageChanged();
        QCOMPARE(image.count(), 3);
    }

    void progress_data()
    {
        QTest::addColumn<float>("progress");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("top");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("text");
        // Half way: from just right of the top clockwise to the bottom.
        QTest::newRow("0.5") << 0.5f << true << false << false << true;
        // Even a full turn is expected to leave the top pixel unlit, because the arc begins just
        // to the right of it.
        QTest::newRow("1") << 1.0f << true << false << true << true;
        // Negative turns the other way, past the top, and hides the figure.
        QTest::newRow("-1") << -1.0f << true << true << true << false;
    }

    void progress()
    {
        // The right, top and left columns are not fetched here, as QTEST looks up the expected
        // value by column name.
        QFETCH(float, progress);
        QFETCH(bool, text);
        ProgressDisplayItem ring;
        ring.setSize(QSizeF(128, 128));
        ring.setProgress(progress);
        const QImage canvas = paintItem(ring);

        // The arc runs at radius 42 about (64, 64).
        QTEST(isLight(canvas.pixel(106, 64)), "right");
        QTEST(isLight(canvas.pixel(64, 22)), "top");
        QTEST(isLight(canvas.pixel(22, 64)), "left");
        // Away from the arc: the grey disc.
        const QRgb disc = canvas.pixel(64, 100);
        // This point is 36 from the centre, so it lies within the arc's radius of 42 and below the
        // figure's area. Colour gets a tolerance of 2 because premultiplied storage at alpha 180
        // rounds it.
        QCOMPARE(qAlpha(disc), 180);
        QVERIFY(qAbs(qRed(disc) - 120) <= 2);
        // The figure, drawn in the arc's colour, brightens the disc inside.
        const int figure = countPixels(canvas, figureArea, [](QRgb p) { return qRed(p) > 180; });
        QCOMPARE(figure > 10, text);
        // The ring picture lies over the disc's edge.
        QVERIFY(qAlpha(canvas.pixel(64, 10)) > 0);
    }

    // The figure is truncated, not rounded: 0.999 shows 99%, as 0.99 does,
    // and not 100%.
    void progressFigureTruncates()
    {
        // Returns just the figure's area, since the arcs for 0.99 and 0.999 differ in length and
        // whole images might not match.
        const auto figure = [](float progress) {
            ProgressDisplayItem ring;
            ring.setSize(QSizeF(128, 128));
            ring.setProgress(progress);
            return paintItem(ring).copy(figureArea);
        };
        QCOMPARE(figure(0.999f), figure(0.99f));
        // Guards the comparison above, which would also pass if no figure were drawn at all.
        QVERIFY(figure(0.999f) != figure(1.0f));
    }

    // Both items are created from QML under the names the interface uses.
    void qmlTypes()
    {
        // The types must be registered before the component is compiled, or the import and the
        // type names would not resolve.
        registerQmlTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Daubrick 1.0\n"
                          "Item { ImagePreview { objectName: 'preview'; smooth: false; tooltip: 'tip' }\n"
                          "       ProgressRing { objectName: 'ring'; progress: 0.25 } }",
                          QUrl());
        // create() returns null when the markup fails to compile, so the check prints the
        // component's error text. Being declared after the engine, root is destroyed before it.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *preview = root->findChild<ImagePreviewItem *>(QStringLiteral("preview"));
        auto *ring = root->findChild<ProgressDisplayItem *>(QStringLiteral("ring"));
        QVERIFY(preview && ring);
        QCOMPARE(preview->tooltip(), QStringLiteral("tip"));
        // QQuickItem's smooth defaults to true, so false proves that the assignment in the markup
        // took effect.
        QVERIFY(!preview->smooth());
        QCOMPARE(ring->progress(), 0.25f);
    }
};

QTEST_MAIN(TestImagePreview)

} // namespace tst_imagepreview

#include "tst_imagepreview.moc"
