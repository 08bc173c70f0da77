#include "ImageCanvas.h"
#include "Project.h"

#include <QSignalSpy>
#include <QTest>

class TestImageCanvas : public QObject
{
    Q_OBJECT
private slots:
    void zoomSteps_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("in");
        QTest::addColumn<float>("out");
        QTest::newRow("1") << 1.0f << 2.0f << 2.0f / 3.0f;
        QTest::newRow("1.5") << 1.5f << 2.0f << 1.0f;
        QTest::newRow("32") << 32.0f << 32.0f << 16.0f;
        QTest::newRow("40") << 40.0f << 40.0f << 32.0f;
        QTest::newRow("1/32") << 1.0f / 32 << 1.0f / 24 << 1.0f / 32;
        QTest::newRow("0.01") << 0.01f << 1.0f / 32 << 0.01f;
    }

    void zoomSteps()
    {
        QFETCH(float, zoom);
        QFETCH(float, in);
        QFETCH(float, out);
        ImageCanvas canvas;
        QCOMPARE(canvas.nextZoomInFactor(zoom), in);
        QCOMPARE(canvas.nextZoomOutFactor(zoom), out);
    }

    void fitScreenZoom_data()
    {
        QTest::addColumn<QSize>("item");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("expected");
        QTest::newRow("exactly 1 gives the step below") << QSize(760, 560) << QSize(720, 520) << 2.0f / 3.0f;
        QTest::newRow("below the smallest step") << QSize(80, 60) << QSize(4000, 2000) << 0.01f;
    }

    void fitScreenZoom()
    {
        QFETCH(QSize, item);
        QFETCH(QSize, image);
        QFETCH(float, expected);
        ImageCanvas canvas;
        canvas.setSize(item);
        Project project(image.width(), image.height());
        canvas.setProject(&project);
        QCOMPARE(canvas.fitScreenZoom(), expected);
        QVERIFY(canvas.zoom() <= 1.0f);
    }

    void mappings()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(300, 300));
        const float p[2] = {10.7f, 3.2f};
        QCOMPARE(canvas.mapToView(p), QPoint(10, 3));
        Project project(100, 100);
        canvas.setProject(&project);
        canvas.setZoom(2.0f);
        const float q[2] = {10.2f, 0.0f};
        QCOMPARE(canvas.mapToView(q), QPoint(71, 50));
        float back[2];
        canvas.mapToCanvas(71, 50, back);
        QCOMPARE(back[0], 10.5f);
        QCOMPARE(back[1], 0.0f);
        QCOMPARE(project.viewZoom, 2.0f);
    }

    void zoomAndPanLimits()
    {
        ImageCanvas free;
        free.setZoom(100.0f);
        QCOMPARE(free.zoom(), 100.0f);

        ImageCanvas canvas;
        canvas.setSize(QSizeF(800, 600));
        Project large(1000, 800);
        canvas.setProject(&large);
        QSignalSpy zoom(&canvas, &ImageCanvas::zoomChanged);
        canvas.setZoom(100.0f);
        QCOMPARE(canvas.zoom(), 32.0f);
        QCOMPARE(zoom.count(), 1);
        canvas.setZoom(1.0f);
        canvas.setPan(1000.0f, -1000.0f);
        QCOMPARE(canvas.panX(), 300.0f);
        QCOMPARE(canvas.panY(), -250.0f);

        Project small(100, 100);
        canvas.setProject(&small);
        canvas.setPan(50.0f, 50.0f);
        QCOMPARE(canvas.panX(), 0.0f);
        QCOMPARE(canvas.panY(), 0.0f);
    }
};

QTEST_MAIN(TestImageCanvas)
#include "tst_imagecanvas.moc"
