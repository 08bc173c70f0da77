#include "BrushPresets.h"
#include "BrushPreviewItem.h"
#include "BrushSettings.h"
#include "ImageSurface.h"
#include "QmlTypes.h"
#include "TextureCache.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <functional>
#include <memory>

namespace tst_brushpreview {

namespace {

// The item's picture; the canvas is at least one pixel so that a painter
// can open it whatever the item's size.
QImage paintItem(BrushPreviewItem &item)
{
    QImage canvas(std::max(1, int(item.width())), std::max(1, int(item.height())), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    item.paint(&painter);
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

int countPixels(const QImage &image, const std::function<bool(QRgb)> &test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The background is grey 200; paint darkens it towards black.
bool isPainted(QRgb p)
{
    return qRed(p) < 150;
}
bool isEdge(QRgb p)
{
    return qRed(p) >= 20 && qRed(p) < 180;
}

int darkest(const QImage &image)
{
    int level = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            level = std::min(level, qRed(image.pixel(x, y)));
    return level;
}

QImage preview(BrushSettings &settings, QSize size = QSize(200, 80))
{
    BrushPreviewItem item;
    item.setSize(size);
    item.setBrush(&settings);
    return paintItem(item);
}

} // namespace

class TestBrushPreview : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        TextureCache::createInstance();
        BrushPresetManager::createInstance();
    }
    void cleanup()
    {
        BrushPresetManager::destroyInstance();
        TextureCache::destroyInstance();
    }

    // The stroke is drawn in opaque black on grey whatever the brush's
    // colour, and the temporary colour and size leave the settings as they
    // were without a signal.
    void sampleStroke()
    {
        BrushSettings settings;
        settings.setBaseCol(QColor(255, 0, 0));
        settings.setSize(200.0f);
        QSignalSpy params(&settings, &BrushSettings::paramChanged);
        QSignalSpy sizes(&settings, &BrushSettings::sizeChanged);
        QSignalSpy colours(&settings, &BrushSettings::baseColChanged);

        const QImage image = preview(settings);
        QCOMPARE(image.size(), QSize(200, 80));
        QCOMPARE(image.pixel(199, 0), qRgb(200, 200, 200));
        QCOMPARE(darkest(image), 0);
        QCOMPARE(countPixels(image, [](QRgb p) { return qAlpha(p) != 255 || qRed(p) != qBlue(p); }), 0);
        const int painted = countPixels(image, isPainted);
        QVERIFY2(painted > 1000 && painted < 200 * 80 / 2, qPrintable(QString::number(painted)));

        QCOMPARE(settings.baseCol(), QColor(255, 0, 0));
        QCOMPARE(settings.size(), 200.0f);
        QVERIFY(settings.notify());
        QCOMPARE(params.count(), 0);
        QCOMPARE(sizes.count(), 0);
        QCOMPARE(colours.count(), 0);

        // Without settings nothing is drawn.
        BrushPreviewItem empty;
        empty.setSize(QSizeF(50, 50));
        QCOMPARE(countPixels(paintItem(empty), [](QRgb p) { return qAlpha(p) != 0; }), 0);
    }

    // The dab size is capped at three tenths of the item's height: a
    // size-200 brush in an item 60 high draws exactly as a size-18 one.
    void sizeSetsExtent()
    {
        BrushSettings small;
        small.setSize(4.0f);
        BrushSettings large;
        large.setSize(12.0f);
        QVERIFY(countPixels(preview(large), isPainted) > 2 * countPixels(preview(small), isPainted));

        BrushSettings capped;
        capped.setSize(200.0f);
        BrushSettings exact;
        exact.setSize(18.0f);
        QCOMPARE(preview(capped, QSize(150, 60)), preview(exact, QSize(150, 60)));
        exact.setSize(17.0f);
        QVERIFY(preview(capped, QSize(150, 60)) != preview(exact, QSize(150, 60)));
    }

    // A soft tip spreads into a wide graded edge; a low flow never reaches
    // full black.
    void hardnessAndFlow()
    {
        BrushSettings hard;
        hard.setSize(16.0f);
        hard.setHardness(1.0f);
        BrushSettings soft;
        soft.setSize(16.0f);
        soft.setHardness(0.0f);
        QVERIFY(countPixels(preview(soft), isEdge) > 2 * countPixels(preview(hard), isEdge));

        BrushSettings faint;
        faint.setSize(16.0f);
        faint.setFlow(0.05f);
        const QImage faintImage = preview(faint);
        QVERIFY2(darkest(faintImage) > 80, qPrintable(QString::number(darkest(faintImage))));
        QVERIFY(countPixels(faintImage, [](QRgb p) { return qRed(p) < 195; }) > 500);
        QCOMPARE(darkest(preview(hard)), 0);
    }

    // The buffer is reused until a parameter changes through its setter or
    // the item is resized; binding emits brushChanged once.
    void repaintsOnChange()
    {
        BrushSettings settings;
        BrushPreviewItem item;
        item.setSize(QSizeF(120, 60));
        QSignalSpy bound(&item, &BrushPreviewItem::brushChanged);
        item.setBrush(&settings);
        item.setBrush(&settings);
        QCOMPARE(bound.count(), 1);
        const QImage first = paintItem(item);

        // A field written directly announces nothing: the old picture stays.
        settings.sizeParam.value = 4.0f;
        QCOMPARE(paintItem(item), first);
        // Any setter does.
        settings.setHardness(0.2f);
        const QImage second = paintItem(item);
        QVERIFY(second != first);

        BrushSettings twin;
        twin.setSize(4.0f);
        twin.setHardness(0.2f);
        QCOMPARE(preview(twin, QSize(120, 60)), second);

        item.setSize(QSizeF(90, 90));
        const QImage resized = paintItem(item);
        QCOMPARE(resized.size(), QSize(90, 90));
        QCOMPARE(resized, preview(twin, QSize(90, 90)));

        // Rebinding to other settings draws those.
        BrushSettings other;
        other.setSize(9.0f);
        item.setBrush(&other);
        QCOMPARE(bound.count(), 2);
        QCOMPARE(paintItem(item), preview(other, QSize(90, 90)));
        settings.setSize(30.0f); // no longer bound
        QCOMPARE(paintItem(item), preview(other, QSize(90, 90)));
    }

    // Jitter is reseeded for every sample stroke: equal settings give equal
    // pictures, however far their generators had run.
    void jitterIsRepeatable()
    {
        BrushSettings a;
        BrushSettings b;
        for (BrushSettings *s : {&a, &b}) {
            s->setSize(10.0f);
            s->setPosScatter(0.6f);
            s->setSizeScatter(0.5f);
            s->setAngleScatter(1.0f);
        }
        for (int i = 0; i < 37; ++i)
            b.sizeParam.random.next();
        BrushSettings plain;
        plain.setSize(10.0f);
        const QImage jittered = preview(a);
        QCOMPARE(preview(b), jittered);
        QCOMPARE(preview(a), jittered);
        QVERIFY(jittered != preview(plain));
    }

    // An image tip stamps its own shape.
    void imageTip()
    {
        ImageSurfaceBase frame(24, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (x < 4 || y < 4 || x >= 20 || y >= 20)
                    *frame.pixelPtr(x, y) = 0xff000000u;
        BrushSettings tipped;
        tipped.setBrush(BrushPresetManager::instance()->defineDab(&frame)->id);
        QVERIFY(!tipped.dabMips().isEmpty());
        tipped.setSize(20.0f);
        BrushSettings round;
        round.setSize(20.0f);

        const QImage image = preview(tipped);
        QVERIFY(countPixels(image, isPainted) > 500);
        QVERIFY(image != preview(round));
    }

    void degenerateSizes_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("empty") << QSizeF(0, 0);
        QTest::newRow("no height") << QSizeF(80, 0);
        QTest::newRow("no width") << QSizeF(0, 80);
        QTest::newRow("one pixel") << QSizeF(1, 1);
        QTest::newRow("fractional") << QSizeF(0.6, 2.9);
        QTest::newRow("a row") << QSizeF(300, 1);
        QTest::newRow("a column") << QSizeF(1, 300);
        QTest::newRow("tiny square") << QSizeF(3, 3);
    }

    // Tiny items paint without a fault, wrapped edges included.
    void degenerateSizes()
    {
        QFETCH(QSizeF, size);
        BrushSettings settings;
        settings.setSize(40.0f);
        settings.setWrapEdges(true);
        settings.setPosScatter(1.0f);
        BrushPreviewItem item;
        item.setSize(size);
        item.setBrush(&settings);
        paintItem(item);
        item.setSize(QSizeF(20, 20));
        QCOMPARE(paintItem(item), preview(settings, QSize(20, 20)));
        QCOMPARE(settings.size(), 40.0f);
    }

    // Settings deleted while bound (a removed preset) leave an empty preview.
    void settingsDeleted()
    {
        BrushPreviewItem item;
        item.setSize(QSizeF(60, 60));
        QSignalSpy bound(&item, &BrushPreviewItem::brushChanged);
        {
            BrushSettings settings;
            item.setBrush(&settings);
            paintItem(item);
        }
        QCOMPARE(item.brush(), nullptr);
        QCOMPARE(bound.count(), 2);
        QCOMPARE(countPixels(paintItem(item), [](QRgb p) { return qAlpha(p) != 0; }), 0);
    }

    void qmlType()
    {
        registerQmlTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import Daubrick 1.0\nBrushPreview { width: 40; height: 30 }", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(qobject_cast<BrushPreviewItem *>(object.get()));
    }
};

QTEST_MAIN(TestBrushPreview)

} // namespace tst_brushpreview

#include "tst_brushpreview.moc"
