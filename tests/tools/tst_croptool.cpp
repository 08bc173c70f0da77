/*
 * Drives the crop tool through mouse, key and setter calls and compares the rectangle it keeps
 * with exact expected ones. CropScene holds a project, its command window and an activated tool;
 * the mouse tests send a press, then dragTo(), then a release, and read back cropRect(). The
 * rectangle stays pending in the tool until accept(), or deactivate() with the project, turns it
 * into a crop, which shows as a new project size. Each _data() function supplies the rows for the
 * test of the same name.
 */
#include "BitmapLayer.h"
#include "CanvasFixtures.h"
#include "CanvasToolFixtures.h"
#include "CropTool.h"
#include "ImageCanvas.h"
#include "UndoStack.h"

#include <QKeyEvent>
#include <QTest>
#include "TestMain.h"

#include <algorithm>
#include <cstdlib>

namespace tst_croptool {

using namespace canvastoolfixtures;

namespace {

// The tool active on a project of the given size with one coded layer.
struct CropScene {
    explicit CropScene(int w, int h)
        : project(new Project(w, h))
        , window(project.get())
    {
        canvasfixtures::addCodedLayer(*project, QRect(0, 0, w, h), 1, false);
        // Activated last, so the tool starts on a project that already has its window and its
        // full-size layer.
        tool.activate(project.get());
    }
    // The body runs before any member is destroyed, so the tool is left while project and window
    // still exist. It passes a null project, unlike commitIsOneUndoEntry(), which passes the real
    // one to have the pending rectangle committed.
    ~CropScene() { tool.deactivate(nullptr); }

    void hover(float x, float y)
    {
        const float p[2] = {x, y};
        tool.mouseMove(nullptr, project.get(), p, 0.0f);
    }
    // The tool gets no separate release call: a move with 0 as its last argument, where press()
    // gives 1, ends the drag. resizeRules() checks this through dragMode(). A hover() after a drag
    // therefore also finishes it.
    void release(float x, float y) { hover(x, y); }
    void press(float x, float y)
    {
        const float p[2] = {x, y};
        tool.mousePress(nullptr, project.get(), p, 1.0f);
    }
    void dragTo(float x, float y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const float p[2] = {x, y};
        tool.dragTo(nullptr, p, modifiers);
    }

    // The order matters: window is built from project, so project has to come first. Destruction
    // runs the other way, tool first and project last.
    std::unique_ptr<Project> project;
    CommandWindow window;
    CropTool tool;
};

// Touching the image edges counts as inside. The isValid() test keeps out empty and inverted
// rectangles, which contains() alone need not refuse.
bool inside(const QRect &r, const QRect &image)
{
    return r.isValid() && image.contains(r);
}

} // namespace

class TestCropTool : public QObject {
    Q_OBJECT
private slots:
    // The state of a tool that was never activated: no rectangle, no lock, landscape as the
    // default orientation, and a size of 0 rather than a leftover value.
    void identity()
    {
        CropTool tool;
        QCOMPARE(tool.toolName(), QString("Crop"));
        QCOMPARE(tool.shortcutKey(), QKeySequence("Q"));
        QCOMPARE(tool.basicControls(), QString("ToolControls/Crop.qml"));
        QCOMPARE(tool.icon(), QString("Images/Icons/Crop"));
        QCOMPARE(tool.cursorIndex, 1);
        QVERIFY(!tool.hasActiveCrop() && !tool.hasAspectLock() && tool.aspectLandscape());
        QCOMPARE(tool.sizeX(), 0);
    }

    // Choosing a ratio with no rectangle fits one to the whole image about
    // its centre; turning the orientation turns it about its own centre.
    void aspectFitting_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("lock");
        QTest::addColumn<QRect>("fitted");
        QTest::addColumn<QRect>("turned");
        // Full width gives a height of 400 * 9 / 16 = 225, and the spare 75 rows put the top at
        // 37.5, cut to 37. Turned, 225 x 400 would be too tall, so the height stops at 300 and the
        // width becomes 168.75, cut to 168.
        QTest::newRow("16:9 wide image") << QSize(400, 300) << QSize(16, 9) << QRect(0, 37, 400, 225)
                                         << QRect(115, 0, 168, 300);
        QTest::newRow("1:1 limited by height")
            << QSize(400, 300) << QSize(1, 1) << QRect(50, 0, 300, 300) << QRect(50, 0, 300, 300);
        // The width of 50 gives a height of 33.3, cut to 33. Turned, the rectangle is 33 x 50 and
        // fits, so it keeps its long side instead of growing to the full height of 100.
        QTest::newRow("3:2 tall image") << QSize(50, 100) << QSize(3, 2) << QRect(0, 33, 50, 33)
                                        << QRect(8, 24, 33, 50);
    }
    void aspectFitting()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, lock);
        CropScene scene(image.width(), image.height());
        scene.tool.setAspectLock(lock);
        QVERIFY(scene.tool.hasActiveCrop());
        QTEST(scene.tool.cropRect(), "fitted");
        scene.tool.setAspectLandscape(false);
        QTEST(scene.tool.cropRect(), "turned");
        QVERIFY(inside(scene.tool.cropRect(), QRect(QPoint(0, 0), image)));
    }

    // A typed size under a lock never carries the derived side past the
    // image: both sides shrink together, and the place fields keep a range
    // that starts at 0.
    void lockedSizeStaysOnImage_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("lock");
        QTest::addColumn<bool>("width");
        QTest::addColumn<int>("value");
        QTest::addColumn<QRect>("expected");
        // The lock first fits the square (50, 0) 300 x 300. A width of 350 would need 350 rows
        // where the image has 300, so both sides come back to 300.
        QTest::newRow("width of a square") << QSize(400, 300) << QSize(1, 1) << true << 350 << QRect(50, 0, 300, 300);
        QTest::newRow("width of a narrow square")
            << QSize(100, 50) << QSize(1, 1) << true << 80 << QRect(25, 0, 50, 50);
        // A height of 60 asks for a width of 90 on an image 50 wide. The width falls to 50 and the
        // height follows to 33, which is the fitted rectangle again.
        QTest::newRow("height of 3:2") << QSize(50, 100) << QSize(3, 2) << false << 60 << QRect(0, 33, 50, 33);
        // When the typed size fits, the top-left corner stays at (50, 0) and the rectangle is not
        // centred again.
        QTest::newRow("smaller width follows")
            << QSize(400, 300) << QSize(1, 1) << true << 100 << QRect(50, 0, 100, 100);
    }
    void lockedSizeStaysOnImage()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, lock);
        QFETCH(bool, width);
        QFETCH(int, value);
        CropScene scene(image.width(), image.height());
        scene.tool.setAspectLock(lock);
        if (width)
            scene.tool.setSizeX(value);
        else
            scene.tool.setSizeY(value);
        QTEST(scene.tool.cropRect(), "expected");
        const QRect whole(QPoint(0, 0), image);
        QVERIFY(inside(scene.tool.cropRect(), whole));
        // Far past the right and bottom edges, the position has to stop where the whole rectangle
        // still fits, not where only its corner does.
        scene.tool.setPositionX(100000);
        scene.tool.setPositionY(100000);
        QVERIFY(inside(scene.tool.cropRect(), whole));
        scene.tool.setPositionX(-5);
        QCOMPARE(scene.tool.positionX(), 0);

        // And what is committed never grows the canvas.
        scene.tool.accept();
        QVERIFY(scene.project->width <= image.width() && scene.project->height <= image.height());
    }

    // Handles are hit within 12 view pixels, corners before edges.
    void handleRadiusByZoom_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("handle");
        // The rectangle under test has its corners at (20, 20) and (60, 50). Handle 0 is the
        // top-left corner, 2 the bottom-right one, 4 the top edge, 5 the right edge and 7 the left
        // edge; -1 means no handle. The limit is strict: 11 pixels from the corner hits it, 12
        // falls through to the edge.
        QTest::newRow("1: corner within 11") << 1.0f << QPointF(31, 20) << 0;
        QTest::newRow("1: 12 away is the edge") << 1.0f << QPointF(32, 20) << 4;
        // The 12 view pixels are divided by the zoom, so at zoom 2 the reach is 6 image pixels and
        // at 0.5 it is 24.
        QTest::newRow("2: 6 away is the edge") << 2.0f << QPointF(26, 20) << 4;
        QTest::newRow("2: corner within 5") << 2.0f << QPointF(25, 20) << 0;
        QTest::newRow("2: outside the edge box") << 2.0f << QPointF(40, 27) << -1;
        // The bottom-left corner at (20, 50) is only 7 away, yet the top-left one, 23 away and
        // within 24, is expected. The order of the handles decides, not the nearest one.
        QTest::newRow("0.5: corner within 23") << 0.5f << QPointF(20, 43) << 0;
        // The corner (60, 20) is 22 across and 15 down from the point, about 26.6 in a straight
        // line, so it is out of reach. The top edge's box, widened by 24 on each side, reaches x
        // 84 and y 44 and takes the point before the right edge can.
        QTest::newRow("0.5: edge box from afar") << 0.5f << QPointF(82, 35) << 4;
        QTest::newRow("1: same point misses") << 1.0f << QPointF(82, 35) << -1;
        QTest::newRow("right edge") << 1.0f << QPointF(70, 35) << 5;
        QTest::newRow("bottom-right corner") << 1.0f << QPointF(58, 48) << 2;
        QTest::newRow("left edge") << 1.0f << QPointF(15, 35) << 7;
    }
    void handleRadiusByZoom()
    {
        QFETCH(float, zoom);
        QFETCH(QPointF, point);
        CropScene scene(100, 80);
        ImageCanvas canvas;
        canvas.setSize(QSizeF(100, 80));
        canvas.setProject(scene.project.get());
        canvas.setZoom(zoom);
        // Makes sure the canvas took the zoom unchanged, since the expected handles hold only for
        // that exact value.
        QCOMPARE(canvas.zoom(), zoom);
        scene.tool.setCropRect(QRect(20, 20, 40, 30));
        const float p[2] = {float(point.x()), float(point.y())};
        scene.tool.mouseMove(&canvas, scene.project.get(), p, 0.0f);
        QTEST(scene.tool.hoveredHandle(), "handle");
        // The canvas lets go of the project while both still exist.
        canvas.setProject(nullptr);
    }

    // Dragging a handle of the rectangle (40, 20) to (120, 60) on a 200 x 100
    // image: the fixed point, Alt about the centre, Shift holding the
    // image's ratio without a lock and freeing a lock, and a locked
    // rectangle shrinking at the image edge instead of bending.
    void resizeRules_data()
    {
        QTest::addColumn<QSize>("lock");
        QTest::addColumn<QPointF>("handlePoint");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QRect>("expected");
        const QSize free(-1, -1);
        const int none = 0;
        const int alt = int(Qt::AltModifier);
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("corner") << free << QPointF(120, 60) << QPointF(150, 80) << none << QRect(40, 20, 110, 60);
        // The corner moves by (10, 10) and the opposite one by (-10, -10), so the centre stays at
        // (80, 40) and each side grows by 20.
        QTest::newRow("corner, Alt") << free << QPointF(120, 60) << QPointF(130, 70) << alt << QRect(30, 10, 100, 60);
        // The image is 2:1, so the new width of 110 gives a height of 55 and the pointer's row 80
        // is not reached.
        QTest::newRow("corner, Shift: image ratio")
            << free << QPointF(120, 60) << QPointF(150, 80) << shift << QRect(40, 20, 110, 55);
        // A width of 110 would need 110 rows, but only 80 lie between the fixed top at 20 and the
        // image's bottom at 100. Both sides become 80.
        QTest::newRow("locked corner past the edge")
            << QSize(1, 1) << QPointF(120, 60) << QPointF(150, 80) << none << QRect(40, 20, 80, 80);
        QTest::newRow("locked corner, Shift frees")
            << QSize(1, 1) << QPointF(120, 60) << QPointF(150, 80) << shift << QRect(40, 20, 110, 60);
        QTest::newRow("top-left corner") << free << QPointF(40, 20) << QPointF(30, 10) << none << QRect(30, 10, 90, 50);
        // The fixed corner is (120, 60). A width of 90 would put the top at -30, so the side is
        // cut to the 60 rows available and the left edge lands on 60.
        QTest::newRow("locked top-left past the top")
            << QSize(1, 1) << QPointF(40, 20) << QPointF(30, 10) << none << QRect(60, 0, 60, 60);
        // An edge drag sets one side only. The width of 120 gives a height of 60, spread evenly
        // about the old middle row 40, so the top moves to 10.
        QTest::newRow("locked right edge re-centres")
            << QSize(2, 1) << QPointF(120, 40) << QPointF(160, 40) << none << QRect(40, 10, 120, 60);
        QTest::newRow("bottom edge") << free << QPointF(80, 60) << QPointF(80, 90) << none << QRect(40, 20, 80, 70);
        QTest::newRow("edge past the image clamps")
            << free << QPointF(120, 40) << QPointF(260, 40) << none << QRect(40, 20, 160, 40);
    }
    void resizeRules()
    {
        QFETCH(QSize, lock);
        QFETCH(QPointF, handlePoint);
        QFETCH(QPointF, to);
        QFETCH(int, modifiers);
        CropScene scene(200, 100);
        scene.tool.setCropRect(QRect(40, 20, 80, 40));
        if (lock.isValid()) {
            // Locked without refitting the rectangle at hand.
            const QRect r = scene.tool.cropRect();
            scene.tool.setAspectLock(lock);
            scene.tool.setCropRect(r);
        }
        // The move finds the handle under the point before the press. A point that hits nothing
        // fails on the next check instead of showing up later as a wrong rectangle.
        scene.hover(float(handlePoint.x()), float(handlePoint.y()));
        QVERIFY(scene.tool.hoveredHandle() >= 0);
        scene.press(float(handlePoint.x()), float(handlePoint.y()));
        scene.dragTo(float(to.x()), float(to.y()), Qt::KeyboardModifiers(modifiers));
        QTEST(scene.tool.cropRect(), "expected");
        scene.hover(float(to.x()), float(to.y()));
        QCOMPARE(scene.tool.dragMode(), int(CropTool::NoDrag));
    }

    // A new rectangle drawn with a locked ratio keeps it in whole pixels,
    // exactly for a square (the shorter side within one pixel otherwise),
    // also when the drag starts off the image or runs past its edges.
    void lockedDrawKeepsRatio_data()
    {
        QTest::addColumn<QSize>("lock");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("1:1") << QSize(1, 1) << true << QPointF(50.3, 40.7) << QPointF(212.6, 190.2);
        QTest::newRow("1:1 up and left") << QSize(1, 1) << true << QPointF(250.5, 180.5) << QPointF(87.2, 16.9);
        QTest::newRow("1:1 from above left") << QSize(1, 1) << true << QPointF(-40, -30) << QPointF(229, 180);
        QTest::newRow("1:1 from below right") << QSize(1, 1) << true << QPointF(340, 230) << QPointF(90.4, 20.6);
        QTest::newRow("1:1 from the left, past the bottom")
            << QSize(1, 1) << true << QPointF(-15.5, 60.2) << QPointF(170.3, 260.8);
        QTest::newRow("3:2") << QSize(3, 2) << true << QPointF(10.2, 20.9) << QPointF(171.4, 150.1);
        QTest::newRow("16:9 from the left") << QSize(16, 9) << true << QPointF(-25, 60) << QPointF(250.7, 190.2);
        QTest::newRow("3:4") << QSize(4, 3) << false << QPointF(20.5, 10.5) << QPointF(150.7, 190.3);
        QTest::newRow("7:5 from below") << QSize(7, 5) << true << QPointF(100.6, 260) << QPointF(280.1, 30.3);
    }
    void lockedDrawKeepsRatio()
    {
        QFETCH(QSize, lock);
        QFETCH(bool, landscape);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        CropScene scene(300, 200);
        scene.tool.setAspectLock(lock);
        scene.tool.setAspectLandscape(landscape);
        // Setting the lock has already fitted a rectangle to the image. Cancelling removes it but
        // keeps the lock, so the press starts a new rectangle instead of grabbing the fitted one.
        scene.tool.cancel();
        scene.press(float(from.x()), float(from.y()));
        scene.dragTo(float((from.x() + to.x()) / 2), float((from.y() + to.y()) / 2));
        scene.dragTo(float(to.x()), float(to.y()));
        const QRect r = scene.tool.cropRect();
        QVERIFY2(inside(r, QRect(0, 0, 300, 200)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // A tiny rectangle could meet the ratio check by its tolerance alone.
        QVERIFY(r.width() > 20 && r.height() > 20);
        // For a portrait crop the sides of the lock swap, so 4:3 is checked as 3:4.
        const int a = landscape ? lock.width() : lock.height();
        const int b = landscape ? lock.height() : lock.width();
        // Cross-multiplying avoids fractions. One pixel on the shorter side changes the result by
        // the larger ratio number, hence the limit: 100 x 66 at 3:2 gives 200 - 198 = 2, within 3.
        const int off = std::abs(r.width() * b - r.height() * a);
        QVERIFY2(a == b ? off == 0 : off <= std::max(a, b),
                 qPrintable(QStringLiteral("%1 x %2").arg(r.width()).arg(r.height())));
        scene.release(float(to.x()), float(to.y()));
        scene.tool.accept();
        QCOMPARE(QSize(scene.project->width, scene.project->height), r.size());
    }

    // A rectangle drawn from off the image's left or top begins on its first
    // column or row, free or locked.
    void drawFromOffTheImageBeginsAtItsEdge_data()
    {
        QTest::addColumn<QSize>("lock");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("free from above left") << QSize(-1, -1) << QPointF(-40, -30) << QPointF(120.4, 90.6)
                                              << QPoint(0, 0);
        QTest::newRow("1:1 from above left") << QSize(1, 1) << QPointF(-40, -30) << QPointF(229, 180) << QPoint(0, 0);
        // Drawn right and down from inside the image, a rectangle starts one past the pressed
        // pixel, so 60.2 gives row 61, just as 10 gives 11 in drawMoveAndNudge(). A start off the
        // image gets no such step: -15.5 gives column 0, not 1.
        QTest::newRow("1:1 from the left") << QSize(1, 1) << QPointF(-15.5, 60.2) << QPointF(170.3, 260.8)
                                           << QPoint(0, 61);
        QTest::newRow("1:1 from above") << QSize(1, 1) << QPointF(80.5, -0.5) << QPointF(20.2, 90.7)
                                        << QPoint(20, 0);
    }
    void drawFromOffTheImageBeginsAtItsEdge()
    {
        QFETCH(QSize, lock);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        CropScene scene(300, 200);
        scene.tool.setAspectLock(lock);
        scene.tool.cancel();
        scene.press(float(from.x()), float(from.y()));
        scene.dragTo(float(to.x()), float(to.y()));
        const QRect r = scene.tool.cropRect();
        QTEST(r.topLeft(), "topLeft");
        if (lock == QSize(1, 1))
            QCOMPARE(r.width(), r.height());
        scene.release(float(to.x()), float(to.y()));
    }

    // A drawn rectangle, moved with Shift along one axis and by the arrow
    // keys, stops at the image edges; a click alone leaves no crop.
    void drawMoveAndNudge()
    {
        CropScene scene(100, 80);
        scene.press(10.5f, 10.5f);
        scene.release(10.5f, 10.5f);
        QVERIFY(!scene.tool.hasActiveCrop());

        // The press corner is dragged against its fixed opposite corner.
        scene.press(10, 10);
        scene.dragTo(60, 50);
        QCOMPARE(scene.tool.cropRect(), QRect(11, 11, 49, 39));
        // This hover ends the drawing drag. The point is at least 19 pixels from every side,
        // beyond the reach of the handles, so the press takes hold of the inside.
        scene.hover(35, 30);
        scene.press(35, 30);
        QCOMPARE(scene.tool.dragMode(), int(CropTool::MoveRect));
        // The pointer goes 65 across and 5 down. Shift keeps the larger axis and drops the 5, and
        // the left edge stops at 100 - 49 = 51 instead of 76.
        scene.dragTo(100, 35, Qt::ShiftModifier);
        QCOMPARE(scene.tool.cropRect(), QRect(51, 11, 49, 39));
        scene.hover(100, 35);

        const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QKeyEvent event(QEvent::KeyPress, k, m);
            return scene.tool.keyPress(nullptr, scene.project.get(), &event);
        };
        // At the right edge the key is still reported as handled although the rectangle cannot
        // move.
        QVERIFY(key(Qt::Key_Right));
        QCOMPARE(scene.tool.positionX(), 51);
        // With Shift a key moves by 10: the top goes from 11 to 1 and then stops at 0. Six steps
        // down would reach 60 but stop at 80 - 39 = 41.
        QVERIFY(key(Qt::Key_Up, Qt::ShiftModifier));
        QVERIFY(key(Qt::Key_Up, Qt::ShiftModifier));
        QCOMPARE(scene.tool.positionY(), 0);
        for (int i = 0; i < 6; ++i)
            QVERIFY(key(Qt::Key_Down, Qt::ShiftModifier));
        QCOMPARE(scene.tool.positionY(), 41);
        QVERIFY(key(Qt::Key_Left, Qt::ShiftModifier));
        QCOMPARE(scene.tool.positionX(), 41);
        QVERIFY(!key(Qt::Key_A));
        scene.tool.blockKeyboardInput(true);
        QVERIFY(!key(Qt::Key_Left));
        scene.tool.blockKeyboardInput(false);
        QVERIFY(key(Qt::Key_Escape));
        QVERIFY(!scene.tool.hasActiveCrop());
        // Without a rectangle the arrow keys are not consumed.
        QVERIFY(!key(Qt::Key_Left));
        QCOMPARE(scene.window.commands, 0);
    }

    // Leaving the tool with a rectangle crops the canvas as one history
    // entry; undo gives back every layer exactly, camera raw included.
    void commitIsOneUndoEntry_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QRect>("crop");
        QTest::newRow("bitmap") << false << QRect(7, 5, 20, 11);
        QTest::newRow("camera raw") << true << QRect(101, 40, 250, 180);
    }
    void commitIsOneUndoEntry()
    {
        QFETCH(bool, raw);
        QFETCH(QRect, crop);
        std::unique_ptr<Project> project = raw ? rawSampleProject() : std::make_unique<Project>(40, 30);
        QVERIFY(project);
        // The layer starts 3 columns left of the canvas and ends 2 rows below it, so undo must
        // also bring back pixels that were never on the canvas.
        if (!raw)
            canvasfixtures::addCodedLayer(*project, QRect(-3, 2, 40, 30), 9, true);
        CommandWindow window(project.get());
        // Taken before the tool is activated, so the comparison after undo covers whatever the
        // tool changes from then on.
        const ProjectShot before = ProjectShot::of(*project);
        CropTool tool;
        tool.activate(project.get());
        tool.setCropRect(crop);
        tool.deactivate(project.get());
        QCOMPARE(window.commands, 1);
        QCOMPARE(historyCount(*project), 1);
        QCOMPARE(project->undoStack.commands.first()->name(), QString("Crop Canvas"));
        QCOMPARE(QSize(project->width, project->height), crop.size());
        QVERIFY(!tool.hasActiveCrop());
        // The tool has to follow the new canvas size at once, with its origin back at (0, 0).
        QCOMPARE(tool.imageBounds(), QRect(QPoint(0, 0), crop.size()));
        const ProjectShot after = ProjectShot::of(*project);
        // The second round shows that one undo and redo leave the history entry fit to be used
        // again.
        for (int i = 0; i < 2; ++i) {
            project->undo();
            QVERIFY(ProjectShot::of(*project) == before);
            project->redo();
            QVERIFY(ProjectShot::of(*project) == after);
        }
        // Nothing pending: leaving again commits nothing.
        tool.activate(project.get());
        tool.deactivate(project.get());
        // Still 1 after two rounds of undo and redo, so the window's count covers the commit
        // alone.
        QCOMPARE(window.commands, 1);
    }
};

QTEST_MAIN(TestCropTool)

} // namespace tst_croptool

#include "tst_croptool.moc"
