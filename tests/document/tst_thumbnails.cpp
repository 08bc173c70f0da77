#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "LayerThumbnail.h"
#include "Project.h"

#include <QSignalSpy>
#include <QTest>

class TestThumbnails : public QObject
{
    Q_OBJECT
private slots:
    void layerThumbnailSize_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("scale");
        QTest::newRow("wide") << QSize(4000, 1000) << QSize(160, 40) << 0.04f;
        QTest::newRow("tall sliver") << QSize(10, 4000) << QSize(1, 160) << 0.04f;
        QTest::newRow("square") << QSize(500, 500) << QSize(160, 160) << 0.32f;
        QTest::newRow("empty canvas") << QSize(0, 0) << QSize(160, 160) << 160.0f;
    }
    void layerThumbnailSize()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, image);
        QFETCH(float, scale);
        LayerThumbnail t(canvas.width(), canvas.height());
        QCOMPARE(t.imageSize(), image);
        QCOMPARE(t.image().size(), image);
        QCOMPARE(t.scale(), scale);
    }

    void drawsOnlyThePartInsideTheCanvas()
    {
        LayerThumbnail t(320, 320); // scale 0.5
        ImageSurfaceBase s(QRect(200, 200, 200, 200));
        s.fill(0xffff0000);
        QSignalSpy changed(&t, &ImageProvider::imageChanged);
        t.setSurface(&s);
        QCOMPARE(changed.count(), 2);
        const QImage img = t.image();
        QCOMPARE(img.pixel(10, 10), 0u);
        QCOMPARE(img.pixel(150, 150), 0xffff0000u);

        ImageSurfaceBase outside(QRect(1000, 1000, 10, 10));
        outside.setDefaultPixel(0xff00ff00);
        outside.fill(0xffff0000);
        t.setSurface(&outside);
        QCOMPARE(t.image().pixel(150, 150), 0xff00ff00u);
    }

    void maskIsDrawnAsOpaqueGrey()
    {
        LayerThumbnail t(16, 16);
        ImageSurfaceBase mask(16, 16);
        mask.setMonochrome(true);
        mask.fill(0x00000080);
        t.setSurface(&mask);
        QCOMPARE(t.image().pixel(5, 5), 0xff808080u);
    }

    void projectThumbnailFactor_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("1000 x 1000") << QSize(1000, 1000) << 8 << QSize(125, 125);
        QTest::newRow("64 x 64") << QSize(64, 64) << 1 << QSize(64, 64);
        QTest::newRow("2000 x 5") << QSize(2000, 5) << 5 << QSize(400, 1);
        QTest::newRow("1 x 200") << QSize(1, 200) << 1 << QSize(1, 200);
        QTest::newRow("0 x 0") << QSize(0, 0) << 1 << QSize(0, 0);
        QTest::newRow("4000 x 3000") << QSize(4000, 3000) << 25 << QSize(160, 120);
    }
    void projectThumbnailFactor()
    {
        QFETCH(QSize, size);
        QFETCH(int, factor);
        QFETCH(QSize, thumbnail);
        Project p(size.width(), size.height());
        QCOMPARE(p.thumbnailFactor, factor);
        QCOMPARE(p.thumbnailSurface->size(), thumbnail);
    }

    void previewIsASnapshotOfTheLastPass()
    {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(0xff336699);
        Project p(image);
        p.interactiveThread.stop();
        p.qualityThread.stop();
        p.setIsActive(true);
        QSignalSpy changed(p.preview(), &ImageProvider::imageChanged);
        p.composite(true);
        QCOMPARE(changed.count(), 1);
        const QImage snap = p.preview()->image();
        QCOMPARE(snap.size(), QSize(20, 20));
        QCOMPARE(snap.pixel(3, 3), 0xff336699u);
        // Later writes to the thumbnail do not reach a handed-out picture.
        p.thumbnailSurface->fill(0);
        QCOMPARE(snap.pixel(3, 3), 0xff336699u);
        QCOMPARE(p.histogram()->binValue(Histogram::Red, 0x33), 400);
    }
};

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
