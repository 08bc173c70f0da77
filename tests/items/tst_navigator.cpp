#include "ImageCanvas.h"
#include "NavigatorItem.h"
#include "Project.h"

#include <QPainter>
#include <QTest>
#include "TestMain.h"
#include <QWheelEvent>

#include <memory>

namespace tst_navigator {

namespace {

class WheelNavigator : public NavigatorItem
{
public:
    using NavigatorItem::wheelEvent;
};

void wheelBy(WheelNavigator &navigator, int delta)
{
    QWheelEvent event(QPointF(), QPointF(), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    navigator.wheelEvent(&event);
}

// A red image shown at 100 % in an 80 x 60 canvas: the canvas shows image
// pixels (160, 120) to (239, 179), which the 160 x 120 overview frames.
struct Scene
{
    Scene()
    {
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::red);
        project = std::make_unique<Project>(image);
        project->setIsActive(true);
        canvas.setSize(QSizeF(80, 60));
        canvas.setProject(project.get());
        canvas.setZoom(1.0f);
        navigator.setCanvas(&canvas);
        navigator.setProject(project.get());
    }
    ImageCanvas canvas;
    WheelNavigator navigator;
    std::unique_ptr<Project> project;
};

const QRect sceneFrame(QPoint(64, 48), QPoint(94, 70));

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT
private slots:
    void sizesToTheImage_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("item");
        QTest::newRow("too tall for 200 across") << QSize(4000, 3000) << QSize(160, 120);
        QTest::newRow("wide") << QSize(3000, 1000) << QSize(200, 66);
        QTest::newRow("smaller on both axes") << QSize(100, 50) << QSize(100, 50);
        QTest::newRow("sliver") << QSize(1, 100000) << QSize(0, 120);
        QTest::newRow("no pixels across") << QSize(0, 100) << QSize(0, 100);
        QTest::newRow("no pixels down") << QSize(100, 0) << QSize(100, 0);
        QTest::newRow("no pixels") << QSize(0, 0) << QSize(0, 0);
    }

    void sizesToTheImage()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, item);
        NavigatorItem navigator;
        Project project(image.width(), image.height());
        navigator.setProject(&project);
        QCOMPARE(navigator.size(), QSizeF(item));
    }

    void framesTheView()
    {
        Scene scene;
        QCOMPARE(scene.navigator.size(), QSizeF(160, 120));
        QCOMPARE(scene.navigator.viewFrame(), sceneFrame);

        QImage painted(160, 120, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        scene.navigator.paint(&painter);
        painter.end();
        const QRgb red = qRgb(255, 0, 0);
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(painted.pixel(10, 10), red);
        QCOMPARE(painted.pixel(80, 60), red);
        QCOMPARE(painted.pixel(64, 60), black);
        QCOMPARE(painted.pixel(95, 60), black);
        QCOMPARE(painted.pixel(80, 48), black);
        QCOMPARE(painted.pixel(65, 60), white);
        QCOMPARE(painted.pixel(94, 60), white);

        scene.navigator.setCanvas(nullptr);
        QCOMPARE(scene.navigator.viewFrame(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    }

    void draggingTheFramePans()
    {
        Scene scene;
        NavigatorItem &navigator = scene.navigator;
        // At 0.4 item pixels per image pixel, 10 item pixels are 25 image
        // pixels.
        navigator.onMousePressed(80, 60, Qt::LeftButton);
        navigator.onMouseMoved(90, 60, Qt::LeftButton);
        navigator.onMouseMoved(90, 70, Qt::LeftButton);
        navigator.onMouseReleased(90, 70, Qt::LeftButton);
        QCOMPARE(scene.canvas.panX(), 25.0f);
        QCOMPARE(scene.canvas.panY(), 25.0f);
        navigator.onMouseMoved(100, 80, 0);
        QCOMPARE(scene.canvas.panX(), 25.0f);

        // A press outside the frame starts no drag.
        navigator.onMousePressed(10, 10, Qt::LeftButton);
        navigator.onMouseMoved(20, 20, Qt::LeftButton);
        navigator.onMouseReleased(20, 20, Qt::LeftButton);
        QCOMPARE(scene.canvas.panX(), 25.0f);
        QCOMPARE(scene.canvas.panY(), 25.0f);
    }

    void imageWithoutHeight()
    {
        Scene scene;
        NavigatorItem &navigator = scene.navigator;
        navigator.onMousePressed(80, 60, Qt::LeftButton);
        navigator.onMouseMoved(90, 60, Qt::LeftButton);
        QCOMPARE(scene.canvas.panX(), 25.0f);

        // The overview turns to an image without height in the middle of a
        // drag.
        Project flat(100, 0);
        navigator.setProject(&flat);
        QCOMPARE(navigator.size(), QSizeF(100, 0));
        QVERIFY(navigator.viewFrame().isEmpty());
        const float panBefore = scene.canvas.panX();
        navigator.onMouseMoved(100, 60, Qt::LeftButton);
        QCOMPARE(scene.canvas.panX(), panBefore);
        navigator.onMouseReleased(100, 60, Qt::LeftButton);

        QImage painted(100, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&painted);
        navigator.paint(&painter);
    }

    void wheelZoomsTheCanvas()
    {
        WheelNavigator alone;
        wheelBy(alone, 120);

        Scene scene;
        wheelBy(scene.navigator, 120);
        QCOMPARE(scene.canvas.zoom(), 1.12f);
    }
};

QTEST_MAIN(TestNavigator)

} // namespace tst_navigator

#include "tst_navigator.moc"
