/*
 * Checks how LayerThumbnail scales a surface onto a small picture, and how Project reduces its
 * canvas and publishes a preview and histogram. Most layer tests fill a surface, pass it to
 * setSurface and compare chosen pixels of image(), so coordinates run from surface to canvas to
 * thumbnail. The tests own their surfaces and the thumbnail only refers to them, which is why one
 * test deletes a surface while its thumbnail lives on. Redraws follow the surface's dataChanged
 * signal, which some tests emit by hand because writing pixels directly announces nothing.
 */
#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "LayerThumbnail.h"
#include "Project.h"

#include <FreeImage.h>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <cstring>

namespace tst_thumbnails {

// Qt Test runs the private slots as tests, except those ending in _data: such a slot fills the
// table for the test of the same name, which then runs once per row. Column names and types there
// must match the QFETCH lines.
class TestThumbnails : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test and cleanupTestCase once after the last, so
    // FreeImage is ready when openedImageThumbnailShowsItsPixels allocates its bitmap.
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    // The longer canvas side maps to 160 pixels and the other side follows, but never falls below
    // one pixel: 10 x 4000 has scale 160 / 4000 = 0.04, and 10 * 0.04 = 0.4 becomes 1. An empty
    // canvas gets the size and scale of a 1 x 1 canvas, which avoids dividing by zero.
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
        // Handing over a surface is expected to signal twice, whereas releasing one with nullptr
        // signals once, as letsGoOfItsSurface checks.
        QCOMPARE(changed.count(), 2);
        const QImage img = t.image();
        // Thumbnail pixel 10 stands for canvas 20, before the surface begins at 200, so the
        // default pixel 0 shows. Pixel 150 stands for canvas 300, inside the surface's 200 to 399.
        QCOMPARE(img.pixel(10, 10), 0u);
        QCOMPARE(img.pixel(150, 150), 0xffff0000u);

        // Nothing of this surface reaches the 320 x 320 canvas, so the whole picture must be its
        // default pixel and none of its red fill.
        ImageSurfaceBase outside(QRect(1000, 1000, 10, 10));
        outside.setDefaultPixel(0xff00ff00);
        outside.fill(0xffff0000);
        t.setSurface(&outside);
        QCOMPARE(t.image().pixel(150, 150), 0xff00ff00u);
    }

    // A mask's grey comes from the low byte of its pixels and the stored alpha is ignored:
    // 0x00000080 has alpha 0, yet shows as opaque 0x80 grey.
    void maskIsDrawnAsOpaqueGrey()
    {
        LayerThumbnail t(16, 16);
        ImageSurfaceBase mask(16, 16);
        mask.setMonochrome(true);
        mask.fill(0x00000080);
        t.setSurface(&mask);
        QCOMPARE(t.image().pixel(5, 5), 0xff808080u);
    }

    // The picture costs a bounded number of reads per thumbnail pixel, so a
    // surface far larger than its canvas (as a file may declare) is drawn
    // from what lands on the thumbnail only. Each row lists the canvas, the
    // surface and thumbnail pixels with the colour they must show.
    void drawsWhatLandsOnTheThumbnail_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("mask");
        QTest::addColumn<QList<QPoint>>("at");
        QTest::addColumn<QList<unsigned int>>("expected");
        // Surfaces are filled with (x * 16 + y * 4) & 0xff in every channel
        // of their own coordinates, opaque, over a white default pixel.
        QTest::newRow("mask 2000 x 2000 on a 1 x 1 canvas")
            << QSize(1, 1) << QRect(0, 0, 2000, 2000) << true << QList<QPoint>{{0, 0}, {159, 159}}
            << QList<unsigned int>{0xff000000u, 0xff000000u};
        QTest::newRow("mask 200 x 200 on a 1 x 1 canvas")
            << QSize(1, 1) << QRect(0, 0, 200, 200) << true << QList<QPoint>{{0, 0}, {159, 159}}
            << QList<unsigned int>{0xff000000u, 0xff000000u};
        // The scale is 160 / 10 = 16. Thumbnail (17, 33) falls on surface pixel (1, 2), whose
        // value is 1 * 16 + 2 * 4 = 24 = 0x18, and (159, 95) falls on (9, 5), giving 144 + 20 =
        // 164 = 0xa4.
        QTest::newRow("mask 2047 x 2048 on a 10 x 6 canvas")
            << QSize(10, 6) << QRect(0, 0, 2047, 2048) << true << QList<QPoint>{{0, 0}, {17, 33}, {159, 95}}
            << QList<unsigned int>{0xff000000u, 0xff181818u, 0xffa4a4a4u};
        // At scale 40 the one-pixel column at canvas x = 1 covers thumbnail columns 40 to 79, so
        // 39 and 80 show the white default. Row 119 is surface row 2, value 8.
        QTest::newRow("mask 1 x 6160390 on a 4 x 3 canvas")
            << QSize(4, 3) << QRect(1, 0, 1, 6160390) << true << QList<QPoint>{{39, 0}, {40, 0}, {79, 119}, {80, 5}}
            << QList<unsigned int>{0xffffffffu, 0xff000000u, 0xff080808u, 0xffffffffu};
        // At scale 80 the surface starts at thumbnail pixel 80, and only its first pixel, value 0,
        // lands on the canvas.
        QTest::newRow("picture 3000 x 3000 on a 2 x 2 canvas, placed off the origin")
            << QSize(2, 2) << QRect(1, 1, 3000, 3000) << false << QList<QPoint>{{79, 79}, {80, 80}, {159, 159}}
            << QList<unsigned int>{0xffffffffu, 0xff000000u, 0xff000000u};
        // At scale 0.5, thumbnail (0, 0) averages surface pixels 200 and 201 in both directions:
        // 160, 176, 164 and 180 give 170 = 0xaa. Pixel 100 is canvas 200, just past the surface's
        // last column 199.
        QTest::newRow("picture hanging over the top-left corner")
            << QSize(320, 320) << QRect(-200, -200, 400, 400) << false << QList<QPoint>{{0, 0}, {99, 99}, {100, 100}}
            << QList<unsigned int>{0xffaaaaaau, 0xff222222u, 0xffffffffu};
    }

    void drawsWhatLandsOnTheThumbnail()
    {
        QFETCH(QSize, canvas);
        QFETCH(QRect, rect);
        QFETCH(bool, mask);
        QFETCH(QList<QPoint>, at);
        QFETCH(QList<unsigned int>, expected);
        ImageSurfaceBase surface(rect);
        QCOMPARE(surface.bounds(), rect);
        surface.setMonochrome(mask);
        surface.setDefaultPixel(0xffffffffu);
        for (int y = 0; y < rect.height(); ++y) {
            // Widening y first keeps the row offset from being computed in int, which a large
            // enough surface would overflow.
            unsigned int *row = surface.pixels() + qsizetype(y) * rect.width();
            // Multiplying the low byte by 0x010101 copies it into red, green and blue, so the same
            // fill serves masks and pictures.
            for (int x = 0; x < rect.width(); ++x)
                row[x] = 0xff000000u | ((unsigned(x) * 16 + unsigned(y) * 4) & 0xffu) * 0x010101u;
        }
        LayerThumbnail t(canvas.width(), canvas.height());
        t.setSurface(&surface);
        const QImage image = t.image();
        // QFAIL is used instead of QCOMPARE so that a failure names the pixel and prints both
        // colours in hex.
        for (qsizetype i = 0; i < at.size(); ++i) {
            if (image.pixel(at.at(i)) != expected.at(i))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                     .arg(at.at(i).x())
                                     .arg(at.at(i).y())
                                     .arg(image.pixel(at.at(i)), 8, 16, QLatin1Char('0'))
                                     .arg(expected.at(i), 8, 16, QLatin1Char('0'))));
        }
    }

    // A shrunk fine pattern shows its average rather than whichever pixels
    // a single sample hits; translucent pixels count by their coverage.
    void shrinkingAverages()
    {
        // Each thumbnail pixel covers 4 x 4 surface pixels, eight white and eight black in the
        // checkerboard. Their mean of 127.5 must come out as 0x80, where a single sample would
        // give 0x00 or 0xff.
        LayerThumbnail t(640, 640); // scale 0.25
        ImageSurfaceBase mask(640, 640);
        mask.setMonochrome(true);
        for (int y = 0; y < 640; ++y)
            for (int x = 0; x < 640; ++x)
                *mask.pixelPtr(x, y) = (x + y) % 2 ? 0xffffffffu : 0xff000000u;
        t.setSurface(&mask);
        QCOMPARE(t.image().pixel(40, 40), 0xff808080u);

        // Half the pixels are fully transparent but hold blue in their colour bits. The expected
        // result has half coverage and no blue, so colour has to be weighted by alpha before
        // averaging.
        ImageSurfaceBase colour(640, 640);
        for (int y = 0; y < 640; ++y)
            for (int x = 0; x < 640; ++x)
                *colour.pixelPtr(x, y) = (x + y) % 2 ? 0xffff0000u : 0x000000ffu;
        t.setSurface(&colour);
        QCOMPARE(t.image().pixel(40, 40), qPremultiply(0x80ff0000u));
    }

    // The thumbnail never reads a surface that is gone, however it went.
    void letsGoOfItsSurface()
    {
        LayerThumbnail t(16, 16);
        // Allocated on the heap so that it can be destroyed while the thumbnail is still alive.
        auto *surface = new ImageSurfaceBase(16, 16);
        t.setSurface(surface);
        QSignalSpy changed(&t, &ImageProvider::imageChanged);
        t.setSurface(nullptr);
        QVERIFY(!t.surface());
        // The released surface still exists and announces a change. The count stays at the one
        // signal from setSurface(nullptr), which shows that the connection was cut.
        emit surface->dataChanged();
        QCOMPARE(changed.count(), 1);

        t.setSurface(surface);
        delete surface;
        QVERIFY(!t.surface());
        // Nothing is compared after this call: it must simply get through without touching the
        // deleted surface.
        t.update();
    }

    // A surface promised to hold only zero pixels is not read: its picture
    // is what reading its zeros would give, and its pixels appear once its
    // owner says it changed. A mask's zeros are black, so it is read anyway.
    void zeroSurfaceIsNotRead_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<unsigned int>("background");
        QTest::addColumn<bool>("mask");
        QTest::newRow("transparent, whole canvas") << QRect(0, 0, 64, 32) << 0u << false;
        QTest::newRow("opaque default, part of the canvas") << QRect(16, 8, 20, 10) << 0xff00ff00u << false;
        QTest::newRow("translucent default, hanging over") << QRect(-8, -8, 40, 40) << 0x80ff0000u << false;
        QTest::newRow("mask") << QRect(0, 0, 64, 32) << 0xff000000u << true;
    }
    // The first half checks that the promise gives the same picture as reading real zeros. The
    // second half makes the promise about a surface that is not zero, since only then does the
    // picture tell whether the pixels were read.
    void zeroSurfaceIsNotRead()
    {
        QFETCH(QRect, rect);
        QFETCH(unsigned int, background);
        QFETCH(bool, mask);
        ImageSurfaceBase zero(rect);
        zero.setDefaultPixel(background);
        zero.setMonochrome(mask);
        LayerThumbnail read(64, 32);
        read.setSurface(&zero);
        LayerThumbnail promised(64, 32);
        promised.setSurface(&zero, LayerThumbnail::Pixels::Zero);
        QCOMPARE(promised.image(), read.image());

        ImageSurfaceBase painted(rect);
        painted.setDefaultPixel(background);
        painted.setMonochrome(mask);
        painted.fill(0xff3366ccu);
        LayerThumbnail before(64, 32);
        before.setSurface(&painted, LayerThumbnail::Pixels::Zero);
        LayerThumbnail after(64, 32);
        after.setSurface(&painted);
        // Without a mask the false promise is believed and the picture equals that of the zero
        // surface. A mask is read despite the promise, so it already matches the thumbnail drawn
        // without one.
        QCOMPARE(before.image() == read.image(), !mask);
        QCOMPARE(before.image() == after.image(), mask);
        // The signal ends the promise: from here the thumbnail has to show the painted pixels in
        // every row.
        emit painted.dataChanged();
        QCOMPARE(before.image(), after.image());
    }

    // An opened image's layer starts blank and is filled by the decoder; its
    // thumbnail shows what was written, exactly as one drawn afterwards.
    void openedImageThumbnailShowsItsPixels()
    {
        QImage image(300, 200, QImage::Format_ARGB32);
        // Values above 255 spill into the next channel, but the bits are only ORed in, so alpha
        // stays 0xff as the check further down expects.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xff000000u | unsigned(x) << 16 | unsigned(y) << 8 | unsigned(x + y));
        FIBITMAP *bitmap = FreeImage_Allocate(300, 200, 32);
        QVERIFY(bitmap);
        for (int y = 0; y < 200; ++y)
            std::memcpy(FreeImage_GetScanLine(bitmap, 199 - y), image.constScanLine(y), 300 * 4);
        Project p(bitmap);
        QVERIFY(p.isValid());
        auto *layer = qobject_cast<BitmapLayer *>(p.layers.first());
        QVERIFY(layer);
        // This reference is drawn after the decoder has finished and without a promise, so it
        // reads the pixels themselves.
        LayerThumbnail drawn(300, 200);
        drawn.setSurface(layer->surface());
        const QImage shown = layer->layerThumbnail()->image();
        QCOMPARE(shown, drawn.image());
        // Equality alone would also hold for two blank pictures; an opaque pixel in the middle
        // rules that out.
        QCOMPARE(qAlpha(shown.pixel(80, 53)), 255);

        // A blank layer added later starts transparent.
        BitmapLayer blank(&p, 300, 200);
        QCOMPARE(blank.layerThumbnail()->image().pixel(80, 53), 0u);
    }

    // In these rows the factor divides both sides without remainder: 1000 / 8 = 125, and 4000 / 25
    // = 160 with 3000 / 25 = 120. For 2000 x 5 the factor stops at 5, where the short side is
    // already 1, so the long side stays at 400.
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
        // With both threads stopped, the composite call below is the pass being counted, so
        // exactly one preview signal is expected.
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
        // All 20 x 20 = 400 pixels have red 0x33, so that one bin holds the full count.
        QCOMPARE(p.histogram()->binValue(Histogram::Red, 0x33), 400);
    }
};

QTEST_MAIN(TestThumbnails)

} // namespace tst_thumbnails

#include "tst_thumbnails.moc"
