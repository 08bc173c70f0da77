/*
 * Checks NavigatorItem, a small overview of a project's image with a frame around the part an
 * ImageCanvas shows. Most tests call its methods directly with hand-made input; one puts it in a
 * shown window and reads the grabbed pixels. Expected positions come from one chain: the canvas's
 * zoom, pan and size give a visible rectangle in image pixels, and the overview's scale turns that
 * into the frame. Input goes the other way, from item pixels through the scale to the canvas's
 * pan, or from the wheel to its zoom.
 */
#include "ImageCanvas.h"
#include "NavigatorItem.h"
#include "Project.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTest>
#include "TestMain.h"
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace tst_navigator {

namespace {

// Makes the protected wheelEvent() callable, so a test needs no window to deliver the event.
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
    // Members are destroyed from the last to the first: the project goes while both items still
    // exist, and the navigator goes before the canvas it was given.
    ImageCanvas canvas;
    WheelNavigator navigator;
    std::unique_ptr<Project> project;
};

// Image pixels 160 and 120 times 0.4 give 64 and 48. The visible part ends at 240 and 180, which
// is 96 and 72 in the overview, so its last pixels are 95 and 71. The frame stops one short of
// them, at 94 and 70, because an outline drawn with a one-pixel pen falls on right() + 1 and
// bottom() + 1.
const QRect sceneFrame(QPoint(64, 48), QPoint(94, 70));

std::unique_ptr<Project> filledProject(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    auto project = std::make_unique<Project>(image);
    project->setIsActive(true);
    return project;
}

// The black outline on the frame and the white one inside it, as paint()
// draws a frame, with the thumbnail's colour inside both; empty when all
// are there.
QString frameFaults(const QImage &shown, const QRect &frame, QRgb thumbnail)
{
    const int midX = (frame.left() + frame.right()) / 2;
    const int midY = (frame.top() + frame.bottom()) / 2;
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const struct
    {
        QPoint at;
        QRgb colour;
    } expected[] = {
        {{frame.left(), midY}, black},
        {{frame.right() + 1, midY}, black},
        {{midX, frame.top()}, black},
        {{midX, frame.bottom() + 1}, black},
        {{frame.left() + 1, midY}, white},
        {{frame.right(), midY}, white},
        {{midX, frame.top() + 1}, white},
        {{midX, frame.bottom()}, white},
        {{midX, midY}, thumbnail},
    };
    QStringList faults;
    for (const auto &e : expected) {
        // Alpha is forced to opaque because qRgb() gives opaque colours and the grabbed image may
        // carry another alpha.
        const QRgb got = shown.pixel(e.at) | 0xff000000u;
        if (got != e.colour)
            faults << QStringLiteral("(%1, %2) is %3, not %4")
                          .arg(e.at.x())
                          .arg(e.at.y())
                          .arg(got, 8, 16)
                          .arg(e.colour, 8, 16);
    }
    return faults.join(QStringLiteral("; "));
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT
private slots:
    // The overview fits into 200 x 120 and is not enlarged beyond the image. 4000 x 3000 at 200
    // across would be 150 high, so the height decides and gives 160 x 120; 3000 x 1000 gives 200 x
    // 66.7, cut to 66. The sliver's width of 0.0012 is cut to 0, and the images with a zero axis
    // keep their size.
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
        // Without a canvas the frame is empty: QRect stores a width and height of 0 as a right and
        // bottom of -1.
        QCOMPARE(scene.navigator.viewFrame(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    }

    // What the panel shows, not only what paint() would draw if asked: the
    // frame moves on the screen with every change of the canvas's view,
    // though none of them touches the project's thumbnail.
    void frameFollowsTheView()
    {
        // Two projects of one aspect, both last shown at 100 % and centred,
        // so that switching between them changes neither zoom nor pan.
        const std::unique_ptr<Project> red = filledProject(QSize(400, 300), Qt::red);
        const std::unique_ptr<Project> blue = filledProject(QSize(800, 600), Qt::blue);
        ImageCanvas canvas;
        canvas.setSize(QSizeF(80, 60));
        // Blue goes first so that the canvas ends on red, which the first step expects.
        for (Project *project : {blue.get(), red.get()}) {
            canvas.setProject(project);
            canvas.setZoom(1.0f);
        }
        QCOMPARE(canvas.panX(), 0.0f);
        ImageCanvas otherCanvas;
        otherCanvas.setSize(QSizeF(80, 60));

        QQuickWindow window;
        window.resize(160, 120);
        // A navigator without a project of its own shows the canvas's.
        NavigatorItem navigator;
        navigator.setSize(QSizeF(160, 120));
        navigator.setCanvas(&canvas);
        // This sets the visual parent and passes no ownership. The navigator is declared after the
        // window, so it is destroyed before the window's content item.
        navigator.setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QRgb redThumb = qRgb(255, 0, 0);
        const QRgb blueThumb = qRgb(0, 0, 255);
        // 0.4 item pixels per image pixel of the red image, 0.2 of the blue.
        const struct
        {
            const char *step;
            std::function<void()> act;
            // Inclusive image pixels, with the canvas steps building on each other. At zoom 0.25 a
            // canvas 80 wide shows 320 image pixels around the blue image's centre of 400, thus
            // 240 to 559; a pan of 200 moves that to 440 to 759. Widened to 120 it covers 480
            // around 600, which is 360 to 839, and is cut at the image's last column, 799.
            QRect visible;
            QRect frame;
            QRgb thumbnail;
        } steps[] = {
            {"first showing", [] {}, QRect(QPoint(160, 120), QPoint(239, 179)), sceneFrame, redThumb},
            {"other project", [&] { canvas.setProject(blue.get()); }, QRect(QPoint(360, 270), QPoint(439, 329)),
             QRect(QPoint(72, 54), QPoint(86, 64)), blueThumb},
            {"zoom", [&] { canvas.setZoom(0.25f); }, QRect(QPoint(240, 180), QPoint(559, 419)),
             QRect(QPoint(48, 36), QPoint(110, 82)), blueThumb},
            {"pan", [&] { canvas.setPan(200.0f, 100.0f); }, QRect(QPoint(440, 280), QPoint(759, 519)),
             QRect(QPoint(88, 56), QPoint(150, 102)), blueThumb},
            {"resize", [&] { canvas.setSize(QSizeF(120, 90)); }, QRect(QPoint(360, 220), QPoint(799, 579)),
             QRect(QPoint(72, 44), QPoint(158, 114)), blueThumb},
            {"other canvas",
             [&] {
                 otherCanvas.setProject(red.get());
                 navigator.setCanvas(&otherCanvas);
             },
             QRect(QPoint(160, 120), QPoint(239, 179)), sceneFrame, redThumb},
        };
        for (const auto &step : steps) {
            step.act();
            QCOMPARE(navigator.canvas()->visibleCanvasRect(), step.visible);
            QCOMPARE(navigator.viewFrame(), step.frame);
            // The visible part and the frame are compared first, so a failure here is about
            // painting. frameFaults() reads the grab at item coordinates, which relies on one
            // device pixel per item pixel.
            const QString faults = frameFaults(window.grabWindow(), step.frame, step.thumbnail);
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("after the %1: %2").arg(step.step, faults)));
        }
    }

    void draggingTheFramePans()
    {
        Scene scene;
        NavigatorItem &navigator = scene.navigator;
        // At 0.4 item pixels per image pixel, 10 item pixels are 25 image
        // pixels.
        navigator.onMousePressed(80, 60, Qt::LeftButton);
        navigator.onMouseMoved(90, 60, Qt::LeftButton);
        // This move changes y alone; panX() must stay at 25 and not gain the first 10 pixels
        // again.
        navigator.onMouseMoved(90, 70, Qt::LeftButton);
        navigator.onMouseReleased(90, 70, Qt::LeftButton);
        QCOMPARE(scene.canvas.panX(), 25.0f);
        QCOMPARE(scene.canvas.panY(), 25.0f);
        // The release has ended the drag, so a move without a button leaves the pan as it is.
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
        // The drag began at a scale of 0.4; with an image height of 0 there is no ratio of heights
        // left to work with.
        navigator.setProject(&flat);
        QCOMPARE(navigator.size(), QSizeF(100, 0));
        QVERIFY(navigator.viewFrame().isEmpty());
        const float panBefore = scene.canvas.panX();
        navigator.onMouseMoved(100, 60, Qt::LeftButton);
        QCOMPARE(scene.canvas.panX(), panBefore);
        navigator.onMouseReleased(100, 60, Qt::LeftButton);

        // No pixel is read back, so the image needs no fill; the test only has paint() run on an
        // image without height.
        QImage painted(100, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&painted);
        navigator.paint(&painter);
    }

    void wheelZoomsTheCanvas()
    {
        // With neither canvas nor project there is nothing to zoom, and the call must simply
        // return.
        WheelNavigator alone;
        wheelBy(alone, 120);

        Scene scene;
        wheelBy(scene.navigator, 120);
        // One notch up takes the 1.0 that Scene sets to 1.12.
        QCOMPARE(scene.canvas.zoom(), 1.12f);
    }
};

QTEST_MAIN(TestNavigator)

} // namespace tst_navigator

#include "tst_navigator.moc"
