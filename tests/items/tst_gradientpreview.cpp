/*
 * Paints a gradient preview item into images in memory, with no window, and compares single pixels
 * with values worked out by hand. The helpers build a gradient of two stops and render the item
 * once. One test checks the static strip by itself; the other changes a single item step by step,
 * each step starting from the state the last one left, so their order matters.
 */
#include "Gradient.h"
#include "GradientPreviewItem.h"

#include <QPainter>
#include <QTest>
#include "TestMain.h"

namespace tst_gradientpreview {

namespace {

// Both stops go in as one variant list at positions 0 and 1, so the first and last columns of a
// strip show a and b unmixed.
void setStops(Gradient &g, const QColor &a, float alphaA, const QColor &b, float alphaB)
{
    g.fromVariant(QVariantList{QVariantMap{{"Col", a}, {"Alpha", alphaA}, {"Pos", 0.0}},
                               QVariantMap{{"Col", b}, {"Alpha", alphaB}, {"Pos", 1.0}}});
}

// The image is two pixels larger than the item each way, so that an item of width 0 still gets an
// image a painter can open.
QImage painted(GradientPreviewItem &item)
{
    QImage image(int(item.width()) + 2, int(item.height()) + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

} // namespace

class TestGradientPreview : public QObject
{
    Q_OBJECT
private slots:
    // Each column holds the colour at its place, premultiplied by its
    // opacity.
    void strip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::addColumn<uint>("pixel");
        // An alpha of 128 / 255 is stored as 0x80, and red 255 times that alpha is 128, again
        // 0x80.
        QTest::newRow("half-transparent red") << 5 << 0 << 0x80800000u;
        QTest::newRow("opaque blue end") << 5 << 4 << 0xff0000ffu;
        QTest::newRow("one column: the start") << 1 << 0 << 0x80800000u;
    }

    void strip()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        QFETCH(uint, pixel);
        Gradient g;
        setStops(g, QColor(255, 0, 0), 128.0f / 255.0f, QColor(0, 0, 255), 1.0f);
        const QImage s = GradientPreviewItem::strip(&g, width);
        QCOMPARE(s.size(), QSize(width, 1));
        QCOMPARE(s.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(reinterpret_cast<const quint32 *>(s.constScanLine(0))[column], pixel);
        // Without a gradient the strip stays transparent.
        QCOMPARE(GradientPreviewItem::strip(nullptr, width).pixel(0, 0), 0u);
    }

    // A change of a stop and a resize both show at the next paint; a
    // gradient deleted under the item leaves it empty.
    void repaints()
    {
        auto *g = new Gradient;
        setStops(*g, QColor(0, 0, 0), 1.0f, QColor(0, 0, 0), 1.0f);
        GradientPreviewItem item;
        item.setSize(QSizeF(20, 6));
        item.setGradient(g);
        QCOMPARE(item.gradient(), g);
        QCOMPARE(painted(item).pixel(10, 3), 0xff000000u);
        g->getStop(1)->setCol(QColor(255, 255, 255));
        QVERIFY(painted(item).pixel(18, 3) != 0xff000000u);
        item.setSize(QSizeF(40, 6));
        QCOMPARE(painted(item).pixel(39, 3), 0xffffffffu);
        // Semi-transparent stops show the checkerboard through them.
        g->getStop(0)->setAlpha(0.0f);
        g->getStop(1)->setAlpha(0.0f);
        const QImage clear = painted(item);
        QVERIFY(qAlpha(clear.pixel(5, 3)) == 255 && clear.pixel(5, 3) != 0xff000000u);
        delete g;
        QVERIFY(!item.gradient());
        // No pixel is compared here: painting with neither gradient nor width just has to return.
        item.setSize(QSizeF(0, 6));
        painted(item);
    }
};

QTEST_MAIN(TestGradientPreview)

} // namespace tst_gradientpreview

#include "tst_gradientpreview.moc"
