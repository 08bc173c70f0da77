/*
 * Drives an image canvas directly, calling its paint and input methods with no scene around it,
 * and compares what comes out. Painted results are checked pixel by pixel in an image in memory,
 * either at a few probes or, for the selection's marching ants, against a second, slower
 * implementation of the rule. Input results are read from a recording tool and a recording filter,
 * which log what reaches them. Most tests set the zoom after the project, since showing a project
 * picks a zoom of its own and would undo an earlier choice. Cursors are loaded once before the
 * first canvas and unloaded at the end.
 */
#include "CanvasCursors.h"
#include "Filter.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainWindow.h"
#include "Project.h"
#include "Selection.h"
#include "Tool.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace tst_imagecanvas {

namespace {

// The point counts in item pixels, not image pixels, and the colour has to match exactly.
struct Probe
{
    QPoint at;
    QRgb colour;
};
using Probes = QList<Probe>;

// Both kinds of receiver write one log line per call.
QString logLine(const char *what, const float pos[2], float pressure)
{
    // Numbers are written in their shortest form of at most six digits, so 5.0f becomes 5 and 0.3f
    // becomes 0.3. The expected lines can therefore be typed by hand in spite of the float
    // arithmetic behind them.
    return QStringLiteral("%1 %2,%3 %4").arg(QLatin1String(what)).arg(pos[0]).arg(pos[1]).arg(pressure);
}

// Records what the canvas passes on, in order. Keys are counted instead of logged, so that a test
// can compare the number of calls with the answers the canvas gave: A is accepted and other keys
// are refused, but both are counted.
class RecordingTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Recording"); }
    void mousePress(ImageCanvas *, Project *, const float pos[2], float pressure) override
    {
        log << logLine("press", pos, pressure);
    }
    void mouseMove(ImageCanvas *, Project *, const float pos[2], float pressure) override
    {
        log << logLine("move", pos, pressure);
    }
    bool keyPress(ImageCanvas *, Project *, QKeyEvent *event) override
    {
        ++keyPresses;
        return event->key() == Qt::Key_A;
    }
    bool keyRelease(ImageCanvas *, Project *, QKeyEvent *event) override
    {
        ++keyReleases;
        return event->key() == Qt::Key_A;
    }
    void onWheel(ImageCanvas *, Project *, int delta) override { log << QStringLiteral("wheel %1").arg(delta); }
    void paintOverlay(QPainter *, ImageCanvas *) override { log << QStringLiteral("overlay"); }
    void paintCursor(QPainter *, ImageCanvas *, const QPoint &at) override
    {
        log << QStringLiteral("cursor %1,%2").arg(at.x()).arg(at.y());
    }

    QStringList log;
    int keyPresses = 0;
    int keyReleases = 0;
};

// Takes the pointer, the keys and the overlay in place of the tool, and leaves the wheel alone. It
// accepts any key, unlike the recording tool, so a key such as B shows by its answer which of the
// two was asked.
class RecordingFilter : public Filter
{
public:
    RecordingFilter() : Filter(QStringLiteral("Recording")) {}
    QRect affectedRect(const QRect &input) override { return input; }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
    void mousePress(ImageCanvas *, Project *, const float pos[2], float pressure) override
    {
        log << logLine("press", pos, pressure);
    }
    void mouseMove(ImageCanvas *, Project *, const float pos[2], float pressure) override
    {
        log << logLine("move", pos, pressure);
    }
    bool keyPress(ImageCanvas *, Project *, QKeyEvent *) override
    {
        log << QStringLiteral("key");
        return true;
    }
    void paintOverlay(QPainter *, ImageCanvas *) override { log << QStringLiteral("overlay"); }

    QStringList log;
};

// The window as the canvas sees it: it only says which filter is edited.
class FilterWindow : public MainWindow
{
public:
    // The canvas finds the edited filter through the global appWindow. The destructor clears it,
    // so that tests without such a window, which run later, do not follow a pointer to a dead one.
    FilterWindow() { appWindow = this; }
    ~FilterWindow() override { appWindow = nullptr; }
    Filter *activeFilter() override { return filter; }
    Filter *filter = nullptr;
};

// A subclass that lets the tests hand the canvas a wheel event.
class WheelCanvas : public ImageCanvas
{
public:
    using ImageCanvas::wheelEvent;
};

// A valid colour gives a project made from a filled image; an invalid one gives a project of that
// size without an image to show. The caller owns the result and has to keep it alive while a
// canvas shows it.
std::unique_ptr<Project> activeProject(const QSize &size, const QColor &colour)
{
    std::unique_ptr<Project> project;
    if (colour.isValid() && !size.isEmpty()) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        project = std::make_unique<Project>(image);
    } else {
        project = std::make_unique<Project>(size.width(), size.height());
    }
    // An image without pixels has no work buffers to make.
    if (!size.isEmpty())
        project->setIsActive(true);
    return project;
}

// Adds the box to what is already selected, so a test that wants to move the selection clears it
// first.
void select(Project &project, const QRect &box)
{
    // As a command would: the render thread reads the selection in its passes.
    QMutexLocker locker(&project.projectMutex);
    project.selection->mask()->fillRect(0xffffffffu, StepRect(box));
    // The fill wrote straight into the mask, so the bounds are worked out again before anyone
    // relies on them.
    project.selection->updateBounds();
}

// Renders at once and without a window, so no event loop runs and the ants do not move between two
// calls. Pixels the canvas leaves alone stay transparent, which differs from its dark background.
QImage paintCanvas(ImageCanvas &canvas)
{
    QImage image(int(canvas.width()), int(canvas.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.paint(&painter);
    painter.end();
    return image;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// Stops at the first wrong probe. QFAIL returns from this function alone, so a caller goes on with
// its next step after a failure.
void checkProbes(const QImage &image, const Probes &probes)
{
    for (const Probe &probe : probes) {
        const QRgb seen = image.pixel(probe.at);
        if (seen != probe.colour)
            QFAIL(qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                 .arg(probe.at.x())
                                 .arg(probe.at.y())
                                 .arg(describe(seen), describe(probe.colour))));
    }
}

// The ants' rule written out pixel by pixel: the colour of item pixel
// (x, y) for an image drawn at item pixels x0..x1, y0..y1, or 0 where the
// ants leave the pixel alone.
QRgb antAt(const ImageSurfaceBase *mask, int x0, int y0, int x1, int y1, int itemW, int itemH, int phase, int x, int y)
{
    // startX and startY are the image pixels hidden left of and above the item. With x0 = -15 the
    // first visible image column is 15, so item pixel 0 has c = 0 and vx = 15. The stripes count
    // from the visible corner (c, r), while the mask is looked up from the image corner (vx, vy).
    const int startX = std::max(0, -x0);
    const int startY = std::max(0, -y0);
    const int imgW = x1 - x0 + 1;
    const int imgH = y1 - y0 + 1;
    const int cols = std::min(imgW - startX, itemW);
    const int rows = std::min(imgH - startY, itemH);
    const int c = x - std::max(0, x0);
    const int r = y - std::max(0, y0);
    if (c < 0 || r < 0 || c >= cols || r >= rows)
        return 0;
    // The divisor is one less than the drawn size, so the last column can map just past the mask;
    // the bounds checks below are needed for that. An image one pixel across would divide by 0,
    // hence the lower limit of 1.
    const float sx = float(mask->width()) / float(std::max(1, imgW - 1));
    const float sy = float(mask->height()) / float(std::max(1, imgH - 1));
    auto inside = [](int v, int size) { return v >= 0 && v < size; };
    auto coverage = [&](int column, int row) { return int(*mask->constPixelPtr(column, row) & 0xffu); };
    const int vx = startX + c;
    const int vy = startY + r;
    const int row = int(float(vy) * sy);
    const int rowAbove = int(float(vy - 1) * sy);
    const int column = int(float(vx) * sx);
    const int columnLeft = int(float(vx - 1) * sx);
    const bool rowPresent = inside(row, mask->height());
    // Being inside the mask does not prove that a row above exists. For vy = 0 at zoom 3, -1 times
    // about 0.33 is truncated to 0, so row 0 would pass as its own upper neighbour.
    const bool abovePresent = inside(rowAbove, mask->height()) && vy > 0;
    const bool columnValid = inside(column, mask->width());
    const bool cur = rowPresent && columnValid && coverage(column, row) > 127;
    const bool up = abovePresent && columnValid && coverage(column, rowAbove) > 127;
    bool edge;
    // A selected pixel is an edge if its left or upper neighbour is not selected; an unselected
    // one is an edge if either of them is. The outline thus runs inside the selection on the left
    // and top, and just outside it on the right and bottom. A selection reaching the image's last
    // column or row has no pixel beyond to carry the line, so its own last pixel does, provided
    // the image ends within the item.
    if (inside(columnLeft, mask->width()) && rowPresent && vx > 0) {
        const bool left = coverage(columnLeft, row) > 127;
        edge = cur ? (!left || !up || (c == cols - 1 && x1 + 1 <= itemW) || (r == rows - 1 && y1 + 1 <= itemH))
                   : (left || up);
    } else {
        // In the first image column there is no left neighbour, so a selected pixel there is an
        // edge in any case.
        edge = cur || up;
    }
    if (!edge)
        return 0;
    // Squares of 8 pixels are split along their diagonals into slanted stripes. At phase 0 and c =
    // 0, r = 7 compares 0 > 7 with equal square bits, false against true, which is black; r = 8
    // compares 0 > 0 with unequal bits, false against false, which is white. The masks also work
    // for negative a: -1 & 7 is 7, so the pattern runs on without a seam as the phase grows.
    const int a = c - phase;
    const int b = r + phase;
    return ((a & 7) > (b & 7)) == (((a >> 3) & 1) == ((b >> 3) & 1)) ? 0xffffffffu : 0xff000000u;
}

const QRgb background = qRgb(50, 50, 50);
const QRgb black = qRgb(0, 0, 0);
const QRgb white = qRgb(255, 255, 255);
const QRgb grey = qRgb(128, 128, 128);
const QRgb red = qRgb(255, 0, 0);
// The grid's pen over white in difference mode.
const QRgb gridOnWhite = qRgb(55, 55, 127);
// Where two lines cross the pen applies twice.
const QRgb gridCrossing = qRgb(145, 145, 1);


// A 100 x 100 canvas at 1:1 on a project of that size, handing pointer input
// with the pen's state to a recording tool.
struct PenCanvas
{
    // At 1:1 with equal sizes and no pan, item and image coordinates are the same, so the logged
    // positions are the ones handed in. The zoom is set explicitly because the canvas would
    // otherwise fit the image with a margin, at less than 1.
    PenCanvas()
    {
        canvas.setSize(QSizeF(100, 100));
        canvas.setProject(&project);
        canvas.setZoom(1.0f);
        canvas.setTool(&tool);
        canvas.setTabletState(&tablet);
    }
    // Members are destroyed in reverse order, the tool before the canvas, so the canvas has to let
    // go of the tool first.
    ~PenCanvas() { canvas.setTool(nullptr); }

    ImageCanvas canvas;
    Project project{100, 100};
    RecordingTool tool;
    TabletState tablet;
};
} // namespace

class TestImageCanvas : public QObject
{
    Q_OBJECT
private slots:
    // The program loads its cursors before any canvas exists.
    void initTestCase() { loadCanvasCursors(); }
    void cleanupTestCase() { unloadCanvasCursors(); }

    // Each zoom goes to the neighbouring step, also from a value between steps. At the ends it
    // stays: 32 and 40 do not grow, and 1 / 32 and 0.01 do not shrink. A value outside the range
    // still returns to the nearest step when it moves inward, 40 to 32 and 0.01 to 1 / 32.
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

    // The values fit a margin of 40 pixels in each direction. An item of 760 x 560 leaves 720 x
    // 520, exactly the image, and the result is the step below 1. An item of 800 x 600 leaves a
    // height of 560 for 100 pixels, 5.6, which goes down to the step 5.
    void fitScreenZoom_data()
    {
        QTest::addColumn<QSize>("item");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("expected");
        QTest::newRow("exactly 1 gives the step below") << QSize(760, 560) << QSize(720, 520) << 2.0f / 3.0f;
        // 40 / 4000 and 20 / 2000 are both 0.01. No step lies below that, so the quotient itself
        // is the answer.
        QTest::newRow("below the smallest step") << QSize(80, 60) << QSize(4000, 2000) << 0.01f;
        QTest::newRow("one pixel wide") << QSize(800, 600) << QSize(1, 100) << 5.0f;
        // A side without pixels is left out and the other one decides; with neither side, the
        // answer is 1.
        QTest::newRow("no pixels across") << QSize(800, 600) << QSize(0, 100) << 5.0f;
        QTest::newRow("no pixels at all") << QSize(800, 600) << QSize(0, 0) << 1.0f;
        QTest::newRow("item inside its margins") << QSize(30, 30) << QSize(100, 100) << 1.0f / 32;
        QTest::newRow("item without size") << QSize(0, 0) << QSize(100, 100) << 1.0f / 32;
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
        // The fitting zoom comes back unlimited, while the zoom the canvas takes on is limited:
        // the rows expecting 5 and 0.01 have to open within the range checked next.
        QCOMPARE(canvas.fitScreenZoom(), expected);
        // A first showing never enlarges, and always gives a usable zoom.
        QVERIFY(canvas.zoom() <= 1.0f);
        QVERIFY(canvas.zoom() >= 1.0f / 32);
    }

    void mappings()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(300, 300));
        const float p[2] = {10.7f, 3.2f};
        // With no project the point is not scaled or moved, just cut to whole pixels.
        QCOMPARE(canvas.mapToView(p), QPoint(10, 3));
        Project project(100, 100);
        canvas.setProject(&project);
        canvas.setZoom(2.0f);
        const float q[2] = {10.2f, 0.0f};
        // The image is 200 pixels wide at zoom 2 and centred in 300, so it starts at 50. 50 + 10.2
        // * 2 is 70.4, which comes out as pixel 71. Mapping back gives (71 - 50) / 2 = 10.5, so a
        // round trip may miss the first point by part of a pixel.
        QCOMPARE(canvas.mapToView(q), QPoint(71, 50));
        float back[2];
        canvas.mapToCanvas(71, 50, back);
        QCOMPARE(back[0], 10.5f);
        QCOMPARE(back[1], 0.0f);
        QCOMPARE(project.viewZoom, 2.0f);
        QCOMPARE(canvas.visibleCanvasRect(), QRect(0, 0, 100, 100));
        canvas.setZoom(4.0f);
        // At zoom 4 the item shows 300 / 4 = 75 image pixels, starting 50 / 4 = 12.5 into the
        // image. The start is cut to 12, and 75 pixels from there end at 86.
        QCOMPARE(canvas.visibleCanvasRect(), QRect(QPoint(12, 12), QPoint(86, 86)));
        // The compositor hears of a resized item.
        canvas.setSize(QSizeF(200, 200));
        QCOMPARE(project.viewRect, canvas.visibleCanvasRect());
        QCOMPARE(project.viewRect, QRect(QPoint(25, 25), QPoint(74, 74)));
    }

    void zoomAndPanLimits()
    {
        // The limits on the zoom come with a project; a canvas without one takes any value given
        // here.
        ImageCanvas free;
        free.setZoom(100.0f);
        QCOMPARE(free.zoom(), 100.0f);

        ImageCanvas canvas;
        canvas.setSize(QSizeF(800, 600));
        Project large(1000, 800);
        canvas.setProject(&large);
        // The spy is connected after setProject, so the zoom chosen for the first showing is not
        // counted.
        QSignalSpy zoom(&canvas, &ImageCanvas::zoomChanged);
        canvas.setZoom(100.0f);
        QCOMPARE(canvas.zoom(), 32.0f);
        QCOMPARE(zoom.count(), 1);
        canvas.setZoom(1.0f);
        canvas.setPan(1000.0f, -1000.0f);
        // The limits met here equal half the image less a quarter of the item: 500 - 200 = 300
        // across and 400 - 150 = 250 down.
        QCOMPARE(canvas.panX(), 300.0f);
        QCOMPARE(canvas.panY(), -250.0f);

        Project small(100, 100);
        canvas.setProject(&small);
        canvas.setPan(50.0f, 50.0f);
        // At this zoom the image fits inside the item, so there is nothing to scroll to and the
        // pan stays 0.
        QCOMPARE(canvas.panX(), 0.0f);
        QCOMPARE(canvas.panY(), 0.0f);
    }

    void projectsKeepTheirView()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(800, 600));
        Project first(2000, 2000);
        Project second(100, 100);
        canvas.setProject(&first);
        // (600 - 40) / 2000 is 0.28, and the step below it is 0.25.
        QCOMPARE(canvas.zoom(), 0.25f);
        canvas.setZoom(1.0f);
        canvas.setPan(100.0f, 50.0f);
        canvas.setProject(&second);
        // A small image opens at 100 %.
        QCOMPARE(canvas.zoom(), 1.0f);
        QCOMPARE(canvas.panX(), 0.0f);
        canvas.setProject(&first);
        // The zoom and pan the user left are restored; fitting again would give 0.25.
        QCOMPARE(canvas.zoom(), 1.0f);
        QCOMPARE(canvas.panX(), 100.0f);
        QCOMPARE(canvas.panY(), 50.0f);
    }

    void wheel()
    {
        WheelCanvas canvas;
        canvas.setSize(QSizeF(800, 600));
        RecordingTool tool;
        canvas.setTool(&tool);
        // The handler is called directly, so its effect can be read on the next line.
        auto wheelBy = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            canvas.wheelEvent(&event);
        };
        // Without a project the tool still hears the wheel.
        wheelBy(120, Qt::NoModifier);
        Project project(1000, 1000);
        canvas.setProject(&project);
        canvas.setZoom(1.0f);
        wheelBy(120, Qt::ControlModifier);
        // With Control held, a delta of 120 changes the zoom by 0.12 of itself, and -120 by the
        // same amount downward. These events do not reach the tool, which is why its log holds
        // just the two wheel turns made without the key.
        QCOMPARE(canvas.zoom(), 1.12f);
        canvas.setZoom(1.0f);
        wheelBy(-120, Qt::ControlModifier);
        QCOMPARE(canvas.zoom(), 0.88f);
        wheelBy(-240, Qt::NoModifier);
        QCOMPARE(canvas.zoom(), 0.88f);
        QCOMPARE(tool.log, (QStringList{"wheel 120", "wheel -240"}));
    }

    void drawing_data()
    {
        QTest::addColumn<QSize>("item");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<bool>("showSelection");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<float>("gridOpacity");
        QTest::addColumn<Probes>("probes");

        // QSize(0, 0) counts as valid, so a grid of size 0 is a case of its own and a size of -1
        // means no grid. The image column uses the same convention: -1 stands for no project, 0
        // for a project without pixels.
        const QSize noGrid(-1, -1);
        QTest::newRow("no project") << QSize(20, 20) << QSize(-1, -1) << QColor() << 1.0f << QRect() << false
                                    << noGrid << 0.0f
                                    << Probes{{{0, 0}, background}, {{10, 10}, background}, {{19, 19}, background}};
        // The 10 x 10 image lies at item pixels 10 to 19, framed just outside.
        QTest::newRow("image in its frame")
            << QSize(30, 30) << QSize(10, 10) << QColor(red) << 1.0f << QRect() << false << noGrid << 0.0f
            << Probes{{{10, 10}, red},       {{19, 19}, red},       {{9, 9}, black},        {{9, 15}, black},
                      {{20, 15}, black},     {{15, 20}, black},     {{15, 9}, black},       {{8, 15}, background},
                      {{21, 15}, background}};
        // At zoom 1 the columns would be 2 item pixels apart and are dropped, while the rows, 32
        // apart, are drawn. The next row doubles the zoom: the columns are then 4 apart and
        // appear.
        QTest::newRow("grid too dense across draws rows only")
            << QSize(64, 64) << QSize(64, 64) << QColor(white) << 1.0f << QRect() << false << QSize(2, 32) << 1.0f
            << Probes{{{5, 0}, gridOnWhite}, {{5, 32}, gridOnWhite}, {{5, 31}, white}, {{0, 5}, white}, {{4, 5}, white}};
        QTest::newRow("grid at zoom 2 draws both")
            << QSize(128, 128) << QSize(64, 64) << QColor(white) << 2.0f << QRect() << false << QSize(2, 32) << 1.0f
            << Probes{{{4, 5}, gridOnWhite}, {{5, 5}, white}, {{5, 64}, gridOnWhite}, {{6, 63}, white},
                      {{4, 64}, gridCrossing}};
        QTest::newRow("grid at opacity 0")
            << QSize(64, 64) << QSize(64, 64) << QColor(white) << 1.0f << QRect() << false << QSize(32, 32) << 0.0f
            << Probes{{{0, 5}, white}, {{5, 32}, white}};
        QTest::newRow("grid of size 0 is a pixel grid")
            << QSize(64, 64) << QSize(2, 2) << QColor(white) << 32.0f << QRect() << false << QSize(0, 0) << 1.0f
            << Probes{{{32, 5}, gridOnWhite}, {{5, 32}, gridOnWhite}, {{5, 5}, white}};
        QTest::newRow("selection shown as its mask")
            << QSize(30, 30) << QSize(10, 10) << QColor(red) << 1.0f << QRect(0, 0, 5, 10) << true << noGrid << 0.0f
            << Probes{{{10, 15}, white}, {{14, 15}, white}, {{15, 15}, black}, {{19, 15}, black}};
        QTest::newRow("empty selection shown as black")
            << QSize(30, 30) << QSize(10, 10) << QColor(red) << 1.0f << QRect() << true << noGrid << 0.0f
            << Probes{{{12, 12}, black}, {{19, 19}, black}};
        // Stripes 8 pixels wide: the left edge is black for rows 0 to 7 and
        // white from row 8.
        QTest::newRow("ants along the image's left edge")
            << QSize(100, 100) << QSize(100, 100) << QColor(grey) << 1.0f << QRect(0, 0, 10, 10) << false << noGrid
            << 0.0f
            << Probes{{{0, 0}, black},  {{0, 7}, black}, {{0, 8}, white},  {{10, 5}, white},
                      {{5, 10}, black}, {{1, 5}, grey},  {{5, 11}, grey},  {{20, 20}, grey}};
        // The image is 200 pixels wide at zoom 2 and centred in 100, so it starts at -50, and the
        // selection's left edge at image column 30 lies at 60 - 50 = 10. The line stays one item
        // pixel wide whatever the zoom, so both neighbours are plain.
        QTest::newRow("ants in a zoomed and scrolled view")
            << QSize(100, 100) << QSize(100, 100) << QColor(grey) << 2.0f << QRect(30, 30, 10, 10) << false
            << noGrid << 0.0f << Probes{{{10, 15}, black}, {{11, 15}, grey}, {{9, 15}, grey}};
        // Images one item pixel across: the ants' scale has no interval to
        // divide by.
        QTest::newRow("ants of a one pixel wide image")
            << QSize(100, 100) << QSize(1, 20) << QColor(grey) << 1.0f << QRect(0, 0, 1, 20) << false << noGrid
            << 0.0f << Probes{{{49, 40}, black}, {{49, 48}, white}, {{48, 45}, black}, {{50, 45}, black}};
        // 40 / 32 is 1.25, so the whole image is drawn as a single item pixel.
        QTest::newRow("ants of a tiny image at the smallest zoom")
            << QSize(100, 100) << QSize(40, 40) << QColor(grey) << 1.0f / 32 << QRect(0, 0, 40, 40) << false
            << noGrid << 0.0f << Probes{{{49, 49}, black}, {{51, 49}, background}};
        QTest::newRow("image without pixels across")
            << QSize(50, 50) << QSize(0, 20) << QColor() << 1.0f << QRect(0, 0, 1, 1) << false << QSize(1, 1)
            << 1.0f << Probes{{{10, 10}, background}, {{26, 30}, background}};
    }

    void drawing()
    {
        QFETCH(QSize, item);
        QFETCH(QSize, image);
        QFETCH(QColor, colour);
        QFETCH(float, zoom);
        QFETCH(QRect, selection);
        QFETCH(bool, showSelection);
        QFETCH(QSize, grid);
        QFETCH(float, gridOpacity);
        QFETCH(Probes, probes);

        ImageCanvas canvas;
        canvas.setSize(item);
        std::unique_ptr<Project> project;
        // True for a width of 0 as well, so the image without pixels still gets a project; just
        // the -1 row leaves the canvas without one.
        if (image.isValid()) {
            project = activeProject(image, colour);
            if (selection.isValid())
                select(*project, selection);
            canvas.setProject(project.get());
            canvas.setZoom(zoom);
            // The probes are placed for this very zoom. If the canvas had limited it, they would
            // look at the wrong pixels and fail for a misleading reason.
            QCOMPARE(canvas.zoom(), zoom);
        }
        canvas.setShowSelection(showSelection);
        if (grid.isValid()) {
            canvas.setShowGrid(true);
            canvas.setGridSizeX(grid.width());
            canvas.setGridSizeY(grid.height());
            canvas.setGridOpacity(gridOpacity);
        }
        checkProbes(paintCanvas(canvas), probes);
    }

    void checkerboardStartsAtTheImageCorner()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(50, 50));
        // A project without layers composites to transparent pixels.
        auto project = activeProject(QSize(20, 20), QColor());
        canvas.setProject(project.get());
        canvas.setZoom(1.0f);
        // The pattern is compared by its offset from the image corner, not from the item's: offset
        // 8 in the image must show pixel 8 of the tile, wrapped at the tile's size. Offset 19 is
        // the image's last pixel.
        const QImage painted = paintCanvas(canvas);
        const QImage tile = transparencyCheckerboard().toImage();
        QVERIFY(!tile.isNull());
        // The image's corner is item pixel (15, 15).
        for (int y : {0, 8, 19}) {
            for (int x : {0, 8, 19})
                QCOMPARE(painted.pixel(15 + x, 15 + y), tile.pixel(x % tile.width(), y % tile.height()));
        }
    }

    // Painting a project with nothing selected leaves its selection mask
    // unmade: an image just opened keeps from touching that much memory.
    void emptySelectionIsPaintedWithoutItsMask()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(50, 50));
        auto project = activeProject(QSize(20, 20), QColor(Qt::red));
        canvas.setProject(project.get());
        canvas.setZoom(1.0f);
        paintCanvas(canvas);
        // Read before mask() is first called, since that call makes the mask. If the painting
        // above had made it already, the total would not grow by the 20 * 20 pixels of 4 bytes,
        // 1600, expected below.
        const qint64 before = ImageSurfaceBase::allocatedBytes64();
        QCOMPARE(project->selection->mask()->size(), QSize(20, 20));
        QCOMPARE(ImageSurfaceBase::allocatedBytes64(), before + 20 * 20 * 4);
    }

    void antsMarchOnlyWhenSeen_data()
    {
        QTest::addColumn<bool>("activeWindow");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("phase");
        QTest::newRow("active with a selection") << true << true << 1;
        QTest::newRow("in the background") << false << true << 0;
        QTest::newRow("nothing selected") << true << false << 0;
    }

    void antsMarchOnlyWhenSeen()
    {
        QFETCH(bool, activeWindow);
        QFETCH(bool, selected);
        QFETCH(int, phase);
        std::unique_ptr<QWidget> window;
        // The canvas is not placed in this window. Showing one and waiting until it is active is
        // enough to count as being in front; without it no window is active.
        if (activeWindow) {
            window = std::make_unique<QWidget>();
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
        }
        ImageCanvas canvas;
        canvas.setSize(QSizeF(100, 100));
        auto project = activeProject(QSize(100, 100), QColor(grey));
        if (selected)
            select(*project, QRect(0, 0, 10, 10));
        canvas.setProject(project.get());
        canvas.setZoom(1.0f);
        const QImage before = paintCanvas(canvas);
        // The step is taken by hand instead of waiting for the timer. No event loop runs from here
        // to the second painting, so the timer cannot add a step of its own.
        canvas.advanceAnts();
        QCOMPARE(canvas.antsPhase(), phase);
        // One step moves the stripes one pixel right and one up: on the left
        // edge the black run of rows 0 to 7 ends at row 5.
        const QImage after = paintCanvas(canvas);
        if (phase == 1) {
            QCOMPARE(before.pixel(0, 7), black);
            QCOMPARE(after.pixel(0, 7), white);
            QCOMPARE(after.pixel(0, 5), black);
        } else {
            QCOMPARE(after, before);
        }
    }

    void antsOfAnIrregularSelection_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPointF>("pan");
        // Where the blobs may lie; the mask is read only where they do.
        QTest::addColumn<QRect>("area");
        const QRect whole(0, 0, 150, 110);
        // An area well inside the image, with an unselected border on every side, so bounds
        // smaller than the image are tried together with the zoom and the pan.
        const QRect inner(37, 29, 61, 43);
        QTest::newRow("100 %") << 1.0f << QPointF(0, 0) << whole;
        QTest::newRow("100 %, scrolled") << 1.0f << QPointF(30, -20) << whole;
        QTest::newRow("37 %") << 0.37f << QPointF(0, 0) << whole;
        QTest::newRow("300 %, scrolled") << 3.0f << QPointF(-35, 25) << whole;
        QTest::newRow("smallest") << 1.0f / 32 << QPointF(0, 0) << whole;
        QTest::newRow("inner, 100 %") << 1.0f << QPointF(0, 0) << inner;
        QTest::newRow("inner, 37 %") << 0.37f << QPointF(0, 0) << inner;
        QTest::newRow("inner, 23 %") << 0.23f << QPointF(0, 0) << inner;
        QTest::newRow("inner, 300 %, scrolled") << 3.0f << QPointF(-35, 25) << inner;
    }

    // Ragged blobs of every coverage, the edge found sixteen pixels at a
    // time, rows shared between zoomed rows: the painted ants against the
    // rule worked out one pixel at a time.
    void antsOfAnIrregularSelection()
    {
        QFETCH(float, zoom);
        QFETCH(QPointF, pan);
        QFETCH(QRect, area);
        const QSize item(120, 90);
        auto project = activeProject(QSize(150, 110), QColor(grey));
        // The lock is held for the whole series of fills and the new bounds, so a render pass
        // cannot see half of them, and it is released before the canvas is used.
        QMutexLocker locker(&project->projectMutex);
        ImageSurfaceBase *mask = project->selection->mask();
        // A fixed seed gives the same blobs in each run, so a failing pixel can be found again.
        QRandomGenerator random(2024);
        // Boxes may start up to 10 pixels left of or above the area and reach beyond it; they are
        // clipped to it. Later boxes overwrite earlier ones, and their values run from 0 to 255,
        // so neighbouring coverages fall on both sides of the 127 that separates unselected from
        // selected.
        for (int i = 0; i < 40; ++i) {
            const QRect box(area.x() + random.bounded(-10, area.width()), area.y() + random.bounded(-10, area.height()),
                            random.bounded(1, 40), random.bounded(1, 30));
            const unsigned int v = random.bounded(256u);
            mask->fillRect(0xff000000u | v << 16 | v << 8 | v, StepRect(box & area));
        }
        project->selection->updateBounds();
        locker.unlock();
        ImageCanvas canvas;
        canvas.setSize(item);
        canvas.setProject(project.get());
        canvas.setZoom(zoom);
        canvas.setPan(pan);
        const float corner[2] = {0.0f, 0.0f};
        const QPoint topLeft = canvas.mapToView(corner);
        // The drawn size is cut to whole pixels: 150 * 0.37 is 55.5, so 55 columns are drawn and
        // x1 is 54 to the right of the corner.
        const int x1 = topLeft.x() + int(150 * zoom) - 1;
        const int y1 = topLeft.y() + int(110 * zoom) - 1;
        const QImage painted = paintCanvas(canvas);
        int ants = 0;
        for (int y = 0; y < item.height(); ++y) {
            for (int x = 0; x < item.width(); ++x) {
                const QRgb expected = antAt(mask, topLeft.x(), topLeft.y(), x1, y1, item.width(), item.height(), 0, x, y);
                // 0 also stands for pixels outside the image, where frame and background lie, so
                // these are skipped here and the ones inside the image are checked by the second
                // loop.
                if (expected == 0)
                    continue;
                ++ants;
                if (painted.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(describe(painted.pixel(x, y)), describe(expected))));
            }
        }
        // Without a single expected ant the comparison above would pass without having checked
        // anything.
        QVERIFY(ants > 0);
        // Everything else in the image shows the image.
        const QRect image = QRect(topLeft, QPoint(x1, y1)) & QRect(QPoint(0, 0), item);
        for (int y = image.top(); y <= image.bottom(); ++y)
            for (int x = image.left(); x <= image.right(); ++x)
                if (antAt(mask, topLeft.x(), topLeft.y(), x1, y1, item.width(), item.height(), 0, x, y) == 0)
                    QCOMPARE(painted.pixel(x, y), grey);
    }

    void antsFollowTheSelectionAndView()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(100, 100));
        auto project = activeProject(QSize(100, 100), QColor(grey));
        select(*project, QRect(0, 0, 10, 10));
        canvas.setProject(project.get());
        canvas.setZoom(1.0f);
        checkProbes(paintCanvas(canvas), Probes{{{0, 0}, black}, {{50, 50}, grey}});

        // The outline has been painted once by now, so this shows that a remembered one is dropped
        // when the selection changes: the old places must be plain grey again. The zoom then
        // changes with the selection left as it is.
        project->selection->clear();
        select(*project, QRect(50, 50, 10, 10));
        checkProbes(paintCanvas(canvas), Probes{{{0, 0}, grey}, {{10, 5}, grey}, {{50, 50}, black}});

        canvas.setZoom(2.0f);
        // At zoom 2 image pixel 50 lies at 100 - 50 = 50 again, so the corner stays in place while
        // the selection grows to 20 item pixels.
        checkProbes(paintCanvas(canvas), Probes{{{50, 50}, black}, {{52, 50}, white}, {{51, 51}, grey}});
    }

    void overlays()
    {
        FilterWindow window;
        ImageCanvas canvas;
        canvas.setSize(QSizeF(100, 100));
        Project project(50, 50);
        RecordingTool tool;
        canvas.setProject(&project);
        canvas.setTool(&tool);
        // Three paintings: before the pointer came, with it on the canvas, and after it left. The
        // tool's cursor belongs to the second one alone, at the item pixel the pointer was last
        // moved to.
        paintCanvas(canvas);
        canvas.onMouseMoved(30, 40, 0);
        paintCanvas(canvas);
        canvas.onMouseExited();
        paintCanvas(canvas);
        tool.log.removeIf([](const QString &line) { return line.startsWith(QLatin1String("move")); });
        QCOMPARE(tool.log, (QStringList{"overlay", "overlay", "cursor 30,40", "overlay"}));

        // While a filter is edited only its overlay is painted.
        RecordingFilter filter;
        window.filter = &filter;
        tool.log.clear();
        // The pointer is back on the canvas, so a cursor would be due; the tool's empty log shows
        // that it is held back while the filter is edited.
        canvas.onMouseEntered();
        paintCanvas(canvas);
        QCOMPARE(filter.log, QStringList{"overlay"});
        QVERIFY(tool.log.isEmpty());
        // The tool is destroyed before the project and the canvas, which were declared earlier, so
        // both are parted from it here.
        canvas.setTool(nullptr);
        project.setTool(nullptr);
    }

    // A mouse reports a pressure of 0, which is replaced by 1 from the press on. A pen's own
    // pressure is passed along unchanged, also while it hovers. The release arrives as a move with
    // pressure 0 in both cases, and so do later moves.
    void pointerPressures_data()
    {
        QTest::addColumn<float>("penPressure");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("mouse") << 0.0f
                               << QStringList{"move 5,6 0", "press 5,6 1", "move 7,8 1", "move 7,8 0", "move 9,9 0"};
        QTest::newRow("pen") << 0.3f
                             << QStringList{"move 5,6 0.3", "press 5,6 0.3", "move 7,8 0.3", "move 7,8 0",
                                            "move 9,9 0"};
    }

    void pointerPressures()
    {
        QFETCH(float, penPressure);
        QFETCH(QStringList, log);
        PenCanvas pen;
        ImageCanvas &canvas = pen.canvas;
        RecordingTool &tool = pen.tool;
        TabletState &tablet = pen.tablet;
        tablet.pressure = penPressure;
        // The ants' timer is reached as a child object of the canvas. It stands still from a press
        // to the release, so the outline does not move during a stroke.
        auto *antsTimer = canvas.findChild<QTimer *>();
        QVERIFY(antsTimer && antsTimer->isActive());

        canvas.onMouseMoved(5, 6, 0);
        canvas.onMousePressed(5, 6, Qt::LeftButton);
        QVERIFY(!antsTimer->isActive());
        canvas.onMouseMoved(7, 8, Qt::LeftButton);
        canvas.onMouseReleased(7, 8, Qt::LeftButton);
        QVERIFY(antsTimer->isActive());
        canvas.onMouseMoved(9, 9, 0);
        QCOMPARE(tool.log, log);
        // The release sets the shared pen state back to 0, which is why the move to (9, 9) carries
        // no pressure even for the pen.
        QCOMPARE(tablet.pressure, 0.0f);

        // Another button only holds the ants until its release.
        tool.log.clear();
        canvas.onMousePressed(5, 6, Qt::BackButton);
        QVERIFY(!antsTimer->isActive());
        QVERIFY(tool.log.isEmpty());
        canvas.onMouseReleased(5, 6, Qt::BackButton);
        QVERIFY(antsTimer->isActive());
        canvas.setTool(nullptr);
    }

    // A press with no move since the pointer came onto the canvas (a pen set
    // down, a pointer that jumped there) is preceded by a hover at its point,
    // so that the receiver presses on what lies under it.
    void pressAfterEntering_data()
    {
        QTest::addColumn<float>("penPressure");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("at once") << 0.0f << "" << QStringList{"move 5,6 0", "press 5,6 1"};
        // The added hover has pressure 0 although the pen is already pressing; its own pressure
        // starts with the press.
        QTest::newRow("a pen at once") << 0.3f << "" << QStringList{"move 5,6 0", "press 5,6 0.3"};
        QTest::newRow("after a move") << 0.0f << "move" << QStringList{"move 9,9 0", "press 5,6 1"};
        // The release counts as a move, so the second press follows it directly and no further
        // hover is added.
        QTest::newRow("after a click") << 0.0f << "click"
                                       << QStringList{"move 5,6 0", "press 5,6 1", "move 5,6 0", "press 5,6 1"};
        QTest::newRow("a move, out and in again")
            << 0.0f << "move out in" << QStringList{"move 9,9 0", "move 5,6 0", "press 5,6 1"};
    }
    void pressAfterEntering()
    {
        QFETCH(float, penPressure);
        QFETCH(QString, before);
        PenCanvas pen;
        ImageCanvas &canvas = pen.canvas;
        RecordingTool &tool = pen.tool;
        TabletState &tablet = pen.tablet;
        canvas.onMouseEntered();
        // Matches both "move" and "move out in"; the second one goes on to leave and enter again,
        // which makes the canvas forget the move.
        if (before.startsWith("move"))
            canvas.onMouseMoved(9, 9, 0);
        if (before.endsWith("out in")) {
            canvas.onMouseExited();
            canvas.onMouseEntered();
        }
        if (before == "click") {
            canvas.onMousePressed(5, 6, Qt::LeftButton);
            canvas.onMouseReleased(5, 6, Qt::LeftButton);
        }
        // Set after the preparations, because a release would reset it to 0 and the move to (9, 9)
        // would be logged with it.
        tablet.pressure = penPressure;
        canvas.onMousePressed(5, 6, Qt::LeftButton);
        QTEST(tool.log, "log");
        QCOMPARE(tablet.pressure, penPressure > 0.0f ? penPressure : 1.0f);
        canvas.setTool(nullptr);
    }

    void rightDragPans()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(200, 200));
        Project project(1000, 1000);
        canvas.setProject(&project);
        canvas.setZoom(2.0f);
        RecordingTool tool;
        canvas.setTool(&tool);
        canvas.onMousePressed(100, 50, Qt::RightButton);
        QCOMPARE(canvas.cursor().shape(), Qt::OpenHandCursor);
        canvas.onMouseMoved(50, 50, Qt::RightButton);
        // Dragging 50 item pixels to the left at zoom 2 moves the view by 25 image pixels, so the
        // pan counts in image pixels and grows as the image moves left.
        QCOMPARE(canvas.panX(), 25.0f);
        QCOMPARE(canvas.panY(), 0.0f);
        QVERIFY(tool.log.isEmpty());
        // The pan's release reaches the tool as a move without pressure.
        float at[2];
        // Worked out after the drag, since the same item pixel lies over another image point once
        // the view has moved.
        canvas.mapToCanvas(50, 50, at);
        canvas.onMouseReleased(50, 50, Qt::RightButton);
        QCOMPARE(tool.log, QStringList{logLine("move", at, 0.0f)});
        canvas.onMouseExited();
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
        canvas.setTool(nullptr);
    }

    void filterReceivesInput()
    {
        FilterWindow window;
        RecordingFilter filter;
        window.filter = &filter;
        WheelCanvas canvas;
        canvas.setSize(QSizeF(100, 100));
        Project project(100, 100);
        canvas.setProject(&project);
        canvas.setZoom(1.0f);
        RecordingTool tool;
        canvas.setTool(&tool);
        project.setTool(nullptr);

        canvas.onMousePressed(5, 6, Qt::LeftButton);
        canvas.onMouseMoved(7, 8, Qt::LeftButton);
        canvas.onMouseReleased(7, 8, Qt::LeftButton);
        QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_B, Qt::NoModifier);
        // The recording tool would refuse B, so an accepted key can only have come from the
        // filter.
        QVERIFY(canvas.handleKeyPress(&key));
        QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        canvas.wheelEvent(&wheel);
        // The press came with no move before it: the filter hovers there first.
        QCOMPARE(filter.log, (QStringList{"move 5,6 0", "press 5,6 1", "move 7,8 1", "move 7,8 0", "key"}));
        // The wheel still goes to the tool while a filter is edited; pointer and keys do not.
        QCOMPARE(tool.log, QStringList{"wheel 120"});
        QCOMPARE(tool.keyPresses, 0);
        canvas.setTool(nullptr);
    }

    void snapping_data()
    {
        QTest::addColumn<bool>("snap");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<QPoint>("item");
        QTest::addColumn<QPointF>("received");
        QTest::addColumn<QPoint>("mousePos");
        // At zoom 10 item pixel (479, 160) is image point (47.9, 16.0).
        QTest::newRow("halves round away from zero")
            << true << QSize(32, 32) << QPoint(479, 160) << QPointF(32, 32) << QPoint(47, 16);
        QTest::newRow("just below a half")
            << true << QSize(32, 32) << QPoint(480, 159) << QPointF(64, 0) << QPoint(48, 15);
        QTest::newRow("position reported unsnapped")
            << true << QSize(32, 32) << QPoint(407, 32) << QPointF(32, 0) << QPoint(40, 3);
        // A grid size below 1 acts as 1, so 47.9 snaps to 48. The reported position is cut
        // instead, to 47, which keeps it apart from the snapped one.
        QTest::newRow("grid of size 0 snaps to pixels")
            << true << QSize(0, 0) << QPoint(479, 160) << QPointF(48, 16) << QPoint(47, 16);
        QTest::newRow("negative grid snaps to pixels")
            << true << QSize(-4, -4) << QPoint(479, 161) << QPointF(48, 16) << QPoint(47, 16);
        QTest::newRow("snapping off")
            << false << QSize(32, 32) << QPoint(479, 160) << QPointF(47.9, 16) << QPoint(47, 16);
    }

    void snapping()
    {
        QFETCH(bool, snap);
        QFETCH(QSize, grid);
        QFETCH(QPoint, item);
        QFETCH(QPointF, received);
        QFETCH(QPoint, mousePos);
        ImageCanvas canvas;
        canvas.setSize(QSizeF(1000, 1000));
        Project project(100, 100);
        canvas.setProject(&project);
        canvas.setZoom(10.0f);
        RecordingTool tool;
        canvas.setTool(&tool);
        canvas.setSnapToGrid(snap);
        canvas.setGridSizeX(grid.width());
        canvas.setGridSizeY(grid.height());
        QSignalSpy moved(&canvas, &ImageCanvas::mousePosChanged);
        canvas.onMouseMoved(item.x(), item.y(), 0);
        // Converted to float and written by the same function as the tool's log, so 47.9 gives the
        // same text on both sides.
        const float expected[2] = {float(received.x()), float(received.y())};
        QCOMPARE(tool.log, QStringList{logLine("move", expected, 0.0f)});
        QCOMPARE(canvas.mousePos(), mousePos);
        QCOMPARE(moved.count(), 1);
        canvas.setTool(nullptr);
    }

    void keys_data()
    {
        QTest::addColumn<bool>("release");
        // Each event: key, time stamp, auto-repeat.
        QTest::addColumn<QList<QList<int>>>("events");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("calls");
        const int a = Qt::Key_A;
        const int b = Qt::Key_B;
        QTest::newRow("auto-repeats each reach the tool")
            << false << QList<QList<int>>{{a, 100, 0}, {a, 130, 1}, {a, 160, 1}} << QList<bool>{true, true, true} << 3;
        // One key event can be offered twice. The second offer has the same key and time stamp, so
        // it gets the first one's answer without another call to the tool. A differing key or time
        // stamp makes a new event, and a time stamp of 0 proves nothing, so such events each go
        // through.
        QTest::newRow("one event offered twice reaches it once")
            << false << QList<QList<int>>{{a, 100, 0}, {a, 100, 0}} << QList<bool>{true, true} << 1;
        QTest::newRow("another key at the same time")
            << false << QList<QList<int>>{{a, 100, 0}, {b, 100, 0}} << QList<bool>{true, false} << 2;
        QTest::newRow("events without a time stamp")
            << false << QList<QList<int>>{{a, 0, 0}, {a, 0, 0}} << QList<bool>{true, true} << 2;
        QTest::newRow("releases") << true << QList<QList<int>>{{a, 100, 0}, {a, 100, 0}, {a, 140, 1}}
                                  << QList<bool>{true, true, true} << 2;
    }

    void keys()
    {
        QFETCH(bool, release);
        QFETCH(QList<QList<int>>, events);
        QFETCH(QList<bool>, answers);
        QFETCH(int, calls);
        ImageCanvas canvas;
        RecordingTool tool;
        canvas.setTool(&tool);
        // Keys are refused as long as there is no project. The tool must not hear of them either:
        // its counters start at 0 and are compared exactly at the end.
        QKeyEvent early(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier);
        QVERIFY(!canvas.handleKeyPress(&early));
        QVERIFY(!canvas.handleKeyRelease(&early));
        Project project(10, 10);
        canvas.setProject(&project);
        QList<bool> seen;
        for (const QList<int> &e : std::as_const(events)) {
            QKeyEvent event(release ? QEvent::KeyRelease : QEvent::ShortcutOverride, e[0], Qt::NoModifier,
                            QString(), e[2] != 0);
            event.setTimestamp(ulong(e[1]));
            // Answers and calls are kept apart, since a repeated offer has to be answered like the
            // first one although the tool is not asked again.
            seen << (release ? canvas.handleKeyRelease(&event) : canvas.handleKeyPress(&event));
        }
        QCOMPARE(seen, answers);
        QCOMPARE(release ? tool.keyReleases : tool.keyPresses, calls);
        canvas.setTool(nullptr);
        project.setTool(nullptr);
    }

    void withoutProject()
    {
        ImageCanvas canvas;
        canvas.setSize(QSizeF(100, 100));
        RecordingTool tool;
        canvas.setTool(&tool);
        // A whole press, drag and release with a tool but no project has to leave no trace. With a
        // project the press would raise the pressure to 1, and with or without one the canvas has
        // a pen state to read, although none was set here.
        canvas.onMousePressed(5, 5, Qt::LeftButton);
        canvas.onMouseMoved(6, 6, Qt::LeftButton);
        canvas.onMouseReleased(6, 6, Qt::LeftButton);
        QVERIFY(tool.log.isEmpty());
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(canvas.tabletState()->pressure, 0.0f);
        canvas.setTool(nullptr);
    }
};

QTEST_MAIN(TestImageCanvas)

} // namespace tst_imagecanvas

#include "tst_imagecanvas.moc"
