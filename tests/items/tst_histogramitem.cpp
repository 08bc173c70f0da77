/*
 * Checks a histogram item from its numbers up to its pixels: the tops of the bars, the scale
 * chosen for the shown channels, then the painted colours. Those tests work in memory; the repaint
 * test needs an exposed window, because there the scene graph decides when to paint, and the last
 * test creates the item from QML. The histograms are counted from small surfaces whose bin counts
 * are known beforehand and handed to the item by pointer, so a later recount reaches the item
 * through the same object.
 */
#include "HistogramItem.h"
#include "ImageSurface.h"
#include "QmlTypes.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_histogramitem {

namespace {

// Counts its paints, to see what makes it repaint.
class CountingHistogramItem : public HistogramItem {
public:
    void paint(QPainter *painter) override
    {
        ++paints;
        HistogramItem::paint(painter);
    }
    int paints = 0;
};

// The item needs a width and height of at least 1, or the image is null and cannot be painted on.
// The painter is ended before the conversion, so that nothing still draws on the image being
// copied.
QImage paintItem(HistogramItem &item)
{
    QImage image(int(item.width()), int(item.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Every pixel (r, g, b) with r = x, g = x / 2, b = x / 4 for x across 256
// columns: the red bins hold 1 each, green 2 in half the bins, blue 4 in a
// quarter, so the display scales are 1, 2 and 4.
void countRamp(Histogram &histogram)
{
    ImageSurfaceBase ramp(256, 1);
    for (int x = 0; x < 256; ++x)
        *ramp.pixelPtr(x, 0) = 0xff000000u | unsigned(x) << 16 | unsigned(x / 2) << 8 | unsigned(x / 4);
    histogram.computeAll(&ramp);
}

const QRgb background = qRgb(50, 50, 50);

} // namespace

class TestHistogramItem : public QObject {
    Q_OBJECT
private slots:
    // The rows fit top = 200 - smoothed * 100 / max(scale, 50), where smoothed is (5 * left + 6 *
    // own + 5 * right) / 16. A lone count of 160 smooths to 60 in its own bin and 50 beside it; at
    // the least scale, 50, that gives tops of 80 and 100.
    void barTops_data()
    {
        QTest::addColumn<int>("fill");
        QTest::addColumn<QList<QPoint>>("counts"); // (bin, count) over the fill
        QTest::addColumn<int>("scale");
        QTest::addColumn<QList<QPoint>>("tops"); // (bin, top)
        QTest::newRow("empty") << 0 << QList<QPoint> {} << 100 << QList<QPoint> {{0, 200}, {128, 200}, {255, 200}};
        QTest::newRow("the scale reaches half the height")
            << 100 << QList<QPoint> {} << 100 << QList<QPoint> {{0, 100}, {200, 100}};
        QTest::newRow("a scale of 0 counts as 50") << 30 << QList<QPoint> {} << 0 << QList<QPoint> {{5, 140}};
        QTest::newRow("a scale below 50 counts as 50") << 30 << QList<QPoint> {} << 10 << QList<QPoint> {{5, 140}};
        QTest::newRow("twice the scale reaches the top") << 160 << QList<QPoint> {} << 80 << QList<QPoint> {{7, 0}};
        QTest::newRow("larger counts end above the top")
            << 1000 << QList<QPoint> {} << 80 << QList<QPoint> {{7, -1050}};
        QTest::newRow("smoothed 5:6:5 with the neighbours")
            << 0 << QList<QPoint> {{10, 160}} << 0 << QList<QPoint> {{9, 100}, {10, 80}, {11, 100}, {12, 200}};
        QTest::newRow("integer division toward zero")
            << 0 << QList<QPoint> {{10, 3}} << 0 << QList<QPoint> {{9, 200}, {10, 198}, {11, 200}};
        // The missing neighbour is replaced by the bin itself, which then weighs 11 of 16: 160
        // becomes 110, and 200 - 220 is -20.
        QTest::newRow("bin 0 is its own left neighbour")
            << 0 << QList<QPoint> {{0, 160}} << 0 << QList<QPoint> {{0, -20}, {1, 100}};
        QTest::newRow("bin 255 is its own right neighbour")
            << 0 << QList<QPoint> {{255, 32}} << 0 << QList<QPoint> {{255, 156}, {254, 180}};
        // Eleven times 2000000000 does not fit 32 bits, so the sum needs a wider type; the
        // resulting tops are bounded at -1000000.
        QTest::newRow("counts of a huge image") << 0 << QList<QPoint> {{20, 2000000000}, {21, 2000000000}} << 0
                                                << QList<QPoint> {{20, -1000000}, {22, -1000000}, {23, 200}};
    }

    void barTops()
    {
        QFETCH(int, fill);
        QFETCH(QList<QPoint>, counts);
        QFETCH(int, scale);
        QFETCH(QList<QPoint>, tops);
        Histogram::Bins bins;
        bins.fill(fill);
        for (const QPoint &c : counts)
            bins[c.x()] = c.y();
        const std::array<int, 256> result = HistogramItem::barTops(bins, scale);
        for (const QPoint &t : tops)
            QCOMPARE(result[t.x()], t.y());
    }

    // Luminance alone is drawn to its own scale; any other choice to the
    // largest colour scale, even a single colour or all four channels.
    void shownScale_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("luminanceScale");
        QTest::newRow("RGB") << int(HistogramItem::RGB) << false;
        QTest::newRow("All") << int(HistogramItem::All) << false;
        QTest::newRow("red alone") << int(HistogramItem::Red) << false;
        QTest::newRow("red and luminance") << int(HistogramItem::Red | HistogramItem::Luminance) << false;
        QTest::newRow("luminance alone") << int(HistogramItem::Luminance) << true;
    }

    void shownScale()
    {
        QFETCH(int, channels);
        QFETCH(bool, luminanceScale);
        Histogram histogram;
        countRamp(histogram);
        QCOMPARE(histogram.scale(Histogram::Blue), 4);
        // If luminance had the scale 4 as well, the rows below could not tell which of the two
        // scales was chosen.
        QVERIFY(histogram.scale(Histogram::Luminance) != 4);
        HistogramItem item;
        // With no histogram set the scale is 0.
        QCOMPARE(item.shownScale(), 0);
        item.setHistogram(&histogram);
        item.setChannelsDisplay(HistogramItem::ChannelsDisplay(channels));
        QCOMPARE(item.shownScale(), luminanceScale ? histogram.scale(Histogram::Luminance) : 4);
    }

    // A 16 x 16 fill of (100, 0, 0): red peaks at bin 100, green and blue at
    // 0 (where their bars add up), luminance at 30. At 512 x 200 the item
    // shows its bar picture pixel for pixel.
    void bars_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QRgb>("redBin");
        QTest::addColumn<QRgb>("blackBin");
        QTest::addColumn<QRgb>("greyBin");
        QTest::newRow("RGB") << int(HistogramItem::RGB) << qRgb(176, 17, 17) << qRgb(65, 224, 224) << background;
        QTest::newRow("All") << int(HistogramItem::All) << qRgb(176, 17, 17) << qRgb(65, 224, 224)
                             << qRgb(180, 180, 180);
        QTest::newRow("green") << int(HistogramItem::Green) << background << qRgb(24, 168, 24) << background;
        QTest::newRow("luminance") << int(HistogramItem::Luminance) << background << background << qRgb(180, 180, 180);
    }

    // At 512 pixels for 256 bins each bar is two columns wide, so x = 200 lies in bin 100, x = 60
    // in bin 30 and x = 0 in bin 0. Row 120 lies well below the top of a full bar, which ends near
    // row 8.
    void bars()
    {
        QFETCH(int, channels);
        Histogram histogram;
        ImageSurfaceBase surface(16, 16);
        surface.fill(0xff640000u);
        histogram.computeAll(&surface);
        HistogramItem item;
        item.setSize(QSizeF(512, 200));
        item.setHistogram(&histogram);
        item.setChannelsDisplay(HistogramItem::ChannelsDisplay(channels));
        const QImage image = paintItem(item);
        QTEST(image.pixel(200, 120), "redBin");
        QTEST(image.pixel(0, 120), "blackBin");
        QTEST(image.pixel(60, 120), "greyBin");
        // Bin 100's smoothed count, 96, ends its bar 8 rows from the top.
        QCOMPARE(image.pixel(200, 3), background);
        QCOMPARE(image.pixel(300, 120), background);

        // The item is reused after it has painted bars, so bars left over from the old histogram
        // would show here.
        item.setHistogram(nullptr);
        const QImage empty = paintItem(item);
        QCOMPARE(empty.pixel(200, 120), background);
        QCOMPARE(empty.pixel(0, 120), background);
    }

    // The item repaints when its histogram is recounted, and not for a
    // histogram it no longer shows.
    void followsItsHistogram()
    {
        QQuickWindow window;
        window.resize(256, 100);
        // Declared after the window, the item is destroyed before it; setParentItem gives it a
        // visual parent and no owner.
        CountingHistogramItem item;
        item.setSize(QSizeF(256, 100));
        item.setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(item.paints > 0);

        Histogram first;
        Histogram second;
        QSignalSpy changed(&item, &HistogramItem::histogramChanged);
        item.setHistogram(&first);
        item.setHistogram(&first);
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY(item.paints > 1);
        // The count is read anew before each change, because the window may paint more than once
        // for one cause.
        int paints = item.paints;
        countRamp(first);
        QTRY_VERIFY(item.paints > paints);

        item.setHistogram(&second);
        // The recount above already brought at least one paint beyond the remembered number, so
        // one more than that is asked for to see the switch itself.
        QTRY_VERIFY(item.paints > paints + 1);
        paints = item.paints;
        countRamp(first);
        // A repaint that must not happen cannot be waited for, so the window gets 50 ms in which a
        // wrongly scheduled one would show up.
        QTest::qWait(50);
        QCOMPARE(item.paints, paints);
    }

    // Created from QML, where the channels are combined from the enum.
    void qmlType()
    {
        // The types have to be registered before the component is compiled, or its import finds no
        // HistogramItem.
        registerQmlTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Daubrick 1.0\n"
                          "HistogramItem { channelsDisplay: HistogramItem.Red | HistogramItem.Luminance }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *item = qobject_cast<HistogramItem *>(root.get());
        QVERIFY(item);
        QCOMPARE(item->channelsDisplay(), HistogramItem::Red | HistogramItem::Luminance);
    }
};

QTEST_MAIN(TestHistogramItem)

} // namespace tst_histogramitem

#include "tst_histogramitem.moc"
