#include "BitmapLayer.h"
#include "CanvasCommands.h"
#include "Command.h"
#include "FloodFillTool.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "MagicWandTool.h"
#include "MainWindow.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"

#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"
#include <QWindow>

#include <memory>

namespace tst_floodtools {

namespace {

constexpr int Width = 32;
constexpr int Height = 16;
constexpr float Zoom = 4.0f;

// Black up to column 11, a near black (128 from black, taken from tolerance
// 0.045 up) in columns 12 to 15, white from 16 to 27, black again from 28.
unsigned int imagePixel(int x, int)
{
    return x < 12 || x >= 28 ? 0xff000000u : x < 16 ? 0xff101010u : 0xffffffffu;
}

class ToolWindow : public MainWindow
{
public:
    explicit ToolWindow(Project *p) : target(p) { appWindow = this; }
    ~ToolWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        names << command->name();
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &, bool) override { }

    Project *target;
    QStringList names;
};

void holdModifiers(Qt::KeyboardModifiers modifiers)
{
    static QWindow *const window = new QWindow;
    QTest::keyPress(window, Qt::Key_Shift, modifiers);
    QCOMPARE(QGuiApplication::keyboardModifiers(), modifiers);
}

// The columns whose every pixel is covered: '#' where every row's is, '.'
// where no row's is, '?' where only some are.
template <typename Covered>
QString coveredColumns(Covered covered)
{
    QString columns;
    for (int x = 0; x < Width; ++x) {
        int rows = 0;
        for (int y = 0; y < Height; ++y)
            rows += covered(x, y);
        columns += rows == Height ? u'#' : rows == 0 ? u'.' : u'?';
    }
    return columns;
}

// The columns of the layer that hold the colour.
QString filledColumns(const layerfixtures::Pixels &pixels, unsigned int colour)
{
    return coveredColumns([&](int x, int y) { return pixels[y * Width + x] == colour; });
}

// One bitmap layer of the fixture image on a canvas at zoom 4, with the tool
// current.
struct Scene
{
    explicit Scene(Tool *t) : project(new Project(Width, Height)), window(project), tool(t)
    {
        layer = new BitmapLayer(project, Width, Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                *layer->surface()->pixelPtr(x, y) = imagePixel(x, y);
        project->insertLayer(layer, nullptr);
        project->setSelectedLayer(layer);
        project->setIsActive(true);
        canvas.setSize(QSizeF(Width * Zoom, Height * Zoom));
        canvas.setProject(project);
        canvas.setZoom(Zoom);
        canvas.setTabletState(&pen);
        canvas.setTool(tool.get());
        project->setTool(tool.get());
    }
    ~Scene()
    {
        holdModifiers(Qt::NoModifier);
        canvas.setTool(nullptr);
        project->setTool(nullptr);
        canvas.setProject(nullptr);
        delete project;
    }
    QPoint view(const QPoint &p)
    {
        const float f[2] = {p.x() + 0.5f, p.y() + 0.5f};
        return canvas.mapToView(f);
    }
    void press(const QPoint &p)
    {
        const QPoint v = view(p);
        canvas.onMouseMoved(v.x(), v.y(), 0);
        canvas.onMousePressed(v.x(), v.y(), Qt::LeftButton);
    }
    // The tools read the pointer from the canvas, which notes it after it
    // has handed them the move: a second move shows the first.
    void move(const QPoint &p)
    {
        const QPoint v = view(p);
        canvas.onMouseMoved(v.x(), v.y(), Qt::LeftButton);
        canvas.onMouseMoved(v.x(), v.y(), Qt::LeftButton);
    }
    void release(const QPoint &p)
    {
        const QPoint v = view(p);
        canvas.onMouseReleased(v.x(), v.y(), Qt::LeftButton);
    }
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        move(to);
        release(to);
    }
    int history()
    {
        QMutexLocker locker(&project->projectMutex);
        return project->undoStack.count();
    }
    layerfixtures::Pixels pixels()
    {
        QMutexLocker locker(&project->projectMutex);
        return layerfixtures::pixels(layer->surface(), QRect(0, 0, Width, Height));
    }
    // The columns the preview covers on the canvas, after a pass run here
    // (the project's render threads are stopped).
    QString previewColumns()
    {
        project->recomposite();
        project->composite(true);
        QMutexLocker locker(&project->projectMutex);
        const ImageSurfaceBase *shown = project->levels.first();
        return coveredColumns([&](int x, int y) { return shown->pixelAt(x, y) != imagePixel(x, y); });
    }
    QString selectedColumns()
    {
        QMutexLocker locker(&project->projectMutex);
        const ImageSurfaceBase *mask = project->selection->mask();
        return coveredColumns([&](int x, int y) { return (mask->pixelAt(x, y) & 0xff) == 255; });
    }
    layerfixtures::Pixels mask()
    {
        QMutexLocker locker(&project->projectMutex);
        return layerfixtures::pixels(project->selection->mask(), QRect(0, 0, Width, Height));
    }
    // The columns each row of the mask selects, as the one rectangle they
    // make (empty when none).
    QRect selected()
    {
        QMutexLocker locker(&project->projectMutex);
        QRect r;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if ((project->selection->mask()->pixelAt(x, y) & 0xff) == 255)
                    r |= QRect(x, y, 1, 1);
        return r;
    }

    Project *project;
    ToolWindow window;
    std::unique_ptr<Tool> tool;
    BitmapLayer *layer = nullptr;
    ImageCanvas canvas;
    TabletState pen;
};

} // namespace

class TestFloodTools : public QObject
{
    Q_OBJECT
private slots:
    void identity()
    {
        FloodFillTool fill;
        QCOMPARE(fill.toolName(), QStringLiteral("Flood Fill"));
        QCOMPARE(fill.shortcutKey().toString(), QStringLiteral("F"));
        QCOMPARE(fill.basicControls(), QStringLiteral("ToolControls/FloodFill.qml"));
        QCOMPARE(fill.icon(), QStringLiteral("Images/Icons/BucketFill"));
        QCOMPARE(fill.cursorIndex, 1);
        QVERIFY(!fill.previewsOverComposite());
        MagicWandTool wand;
        QCOMPARE(wand.toolName(), QStringLiteral("Magic Wand"));
        QCOMPARE(wand.shortcutKey().toString(), QStringLiteral("U"));
        QCOMPARE(wand.basicControls(), QStringLiteral("ToolControls/MagicWand.qml"));
        QCOMPARE(wand.icon(), QStringLiteral("Images/Icons/MagicWand"));
        QCOMPARE(wand.cursorIndex, 1);
        QVERIFY(wand.previewsOverComposite());
        QCOMPARE(MagicWandTool::overlayColourFor(0xffffffffu), 0xff4c175fu);
        QCOMPARE(MagicWandTool::overlayColourFor(0xff000000u), 0xffe58b0au);
    }

    // A press, a drag and a release: one history entry that fills the
    // region of the tolerance the drag set, undone and redone exactly.
    void fillThroughTheTool_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("contiguous");
        QTest::addColumn<bool>("sampleAllLayers");
        QTest::addColumn<QString>("filled");
        const QString black = QStringLiteral("############....................");
        const QString nearBlack = QStringLiteral("################................");
        QTest::newRow("a click") << QPoint(2, 2) << true << false << black;
        // 6 image pixels are 24 view pixels: tolerance 0.06.
        QTest::newRow("a short drag") << QPoint(2, 8) << true << false << nearBlack;
        QTest::newRow("from the composite") << QPoint(2, 8) << true << true << nearBlack;
        QTest::newRow("global") << QPoint(2, 2) << false << false
                                << QStringLiteral("############................####");
    }
    void fillThroughTheTool()
    {
        QFETCH(QPoint, to);
        QFETCH(bool, contiguous);
        QFETCH(bool, sampleAllLayers);
        QFETCH(QString, filled);
        auto *fill = new FloodFillTool;
        Scene scene(fill);
        fill->setFillColour(QColor(255, 0, 0));
        fill->setContiguous(contiguous);
        fill->setSampleAllLayers(sampleAllLayers);
        const layerfixtures::Pixels before = scene.pixels();

        scene.press(QPoint(2, 2));
        QVERIFY(fill->hasPreview());
        scene.move(to);
        scene.release(to);
        QVERIFY(!fill->hasPreview());
        QCOMPARE(scene.history(), 1);
        QCOMPARE(scene.window.names, QStringList{"Flood Fill"});
        const layerfixtures::Pixels after = scene.pixels();
        QCOMPARE(filledColumns(after, 0xffff0000u), filled);
        {
            QMutexLocker locker(&scene.project->projectMutex);
            const ImageSurfaceBase *low = scene.project->strokeBuffer->lowPlane();
            QCOMPARE(layerfixtures::pixels(low, low->bounds()), layerfixtures::Pixels(Width * Height, 0u));
        }
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
        scene.project->redo();
        QCOMPARE(scene.pixels(), after);
    }

    // While the tolerance is dragged, the canvas shows what the release
    // then takes, pass after pass over the same distances.
    void previewShowsWhatTheReleaseTakes_data()
    {
        QTest::addColumn<bool>("wand");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("taken");
        const QString black = QStringLiteral("############....................");
        const QString nearBlack = QStringLiteral("################................");
        // 30 image pixels from the seed are 120 view pixels: tolerance 0.3.
        QTest::newRow("fill at 0 %") << false << QPoint(2, 2) << black;
        QTest::newRow("fill at 30 %") << false << QPoint(26, 20) << nearBlack;
        QTest::newRow("wand at 0 %") << true << QPoint(2, 2) << black;
        QTest::newRow("wand at 30 %") << true << QPoint(26, 20) << nearBlack;
    }
    void previewShowsWhatTheReleaseTakes()
    {
        QFETCH(bool, wand);
        QFETCH(QPoint, to);
        QFETCH(QString, taken);
        auto *fill = wand ? nullptr : new FloodFillTool;
        Scene scene(fill ? static_cast<Tool *>(fill) : new MagicWandTool);
        scene.project->interactiveThread.stop();
        scene.project->qualityThread.stop();
        if (fill)
            fill->setFillColour(QColor(255, 0, 0));
        scene.press(QPoint(2, 2));
        scene.move(to);
        QTRY_COMPARE(scene.previewColumns(), taken);
        QCOMPARE(scene.previewColumns(), taken);
        scene.release(to);
        QCOMPARE(fill ? filledColumns(scene.pixels(), 0xffff0000u) : scene.selectedColumns(), taken);
    }

    // The seed is the pixel under the press, hovered over or not, and
    // never the grid point the tool is handed; the tolerance follows each
    // move as it comes.
    void seedAtThePress_data()
    {
        QTest::addColumn<bool>("wand");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("snap");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("taken");
        const QString white = QStringLiteral("................############....");
        // 6 image pixels are 24 view pixels: tolerance 0.06.
        const QString nearBlack = QStringLiteral("################................");
        QTest::newRow("fill, no hover") << false << false << false << QPoint() << white;
        QTest::newRow("fill, hovered elsewhere") << false << true << false << QPoint() << white;
        QTest::newRow("fill, snapped to the grid") << false << false << true << QPoint() << white;
        QTest::newRow("wand, no hover") << true << false << false << QPoint() << white;
        QTest::newRow("wand, hovered elsewhere") << true << true << false << QPoint() << white;
        QTest::newRow("fill, one move") << false << false << false << QPoint(2, 8) << nearBlack;
        QTest::newRow("wand, one move") << true << false << false << QPoint(2, 8) << nearBlack;
    }
    void seedAtThePress()
    {
        QFETCH(bool, wand);
        QFETCH(bool, hover);
        QFETCH(bool, snap);
        QFETCH(QPoint, to);
        QFETCH(QString, taken);
        auto *fill = wand ? nullptr : new FloodFillTool;
        Scene scene(fill ? static_cast<Tool *>(fill) : new MagicWandTool);
        if (fill)
            fill->setFillColour(QColor(255, 0, 0));
        // A grid of 32 snaps every press on the image to its corners.
        scene.canvas.setSnapToGrid(snap);
        const QPoint seed = to.isNull() ? QPoint(24, 2) : QPoint(2, 2);
        if (hover) {
            const QPoint elsewhere = scene.view(QPoint(2, 2));
            scene.canvas.onMouseMoved(elsewhere.x(), elsewhere.y(), 0);
        }
        const QPoint at = scene.view(seed);
        scene.canvas.onMousePressed(at.x(), at.y(), Qt::LeftButton);
        const QPoint end = scene.view(to.isNull() ? seed : to);
        if (!to.isNull())
            scene.canvas.onMouseMoved(end.x(), end.y(), Qt::LeftButton);
        scene.canvas.onMouseReleased(end.x(), end.y(), Qt::LeftButton);
        QCOMPARE(fill ? filledColumns(scene.pixels(), 0xffff0000u) : scene.selectedColumns(), taken);
    }

    // The composite copy of a press is freed by a press that replaces it
    // and by a deactivation in the middle of a drag; nothing is filled.
    void fillCutShort()
    {
        auto *fill = new FloodFillTool;
        Scene scene(fill);
        fill->setSampleAllLayers(true);
        fill->setFillColour(QColor(0, 0, 255));
        const layerfixtures::Pixels before = scene.pixels();
        scene.press(QPoint(2, 2));
        scene.press(QPoint(3, 3));
        scene.move(QPoint(20, 10));
        scene.project->setTool(nullptr);
        QVERIFY(!fill->hasPreview());
        QCOMPARE(scene.history(), 0);
        QCOMPARE(scene.pixels(), before);
        // Back again, the tool fills as before.
        scene.project->setTool(fill);
        scene.drag(QPoint(2, 2), QPoint(2, 2));
        QCOMPARE(filledColumns(scene.pixels(), 0xff0000ffu), QStringLiteral("############...................."));
        QCOMPARE(scene.history(), 1);
    }

    // A command that reaches the project in the middle of a drag (no window
    // takes the tool off around it), or the project going inactive, ends the
    // preview first: a resize frees the stroke buffer that holds its map,
    // which the worker writes and the compositor reads. Nothing is filled
    // or selected by the release that follows.
    void previewEndsBeforeTheBuffersGo_data()
    {
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QString>("cut");
        QTest::newRow("fill, image resized") << true << "resize";
        QTest::newRow("wand, image resized") << false << "resize";
        QTest::newRow("fill, project inactive") << true << "inactive";
    }
    void previewEndsBeforeTheBuffersGo()
    {
        QFETCH(bool, fill);
        QFETCH(QString, cut);
        Tool *tool = fill ? static_cast<Tool *>(new FloodFillTool) : new MagicWandTool;
        Scene scene(tool);
        scene.press(QPoint(2, 2));
        scene.move(QPoint(2, 8));
        QVERIFY(tool->hasPreview());
        if (cut == "resize") {
            QVERIFY(!Command::executeOn(new ResizeImageCommand(QRect(0, 0, 2 * Width, 2 * Height), 72),
                                        scene.project));
        } else {
            scene.project->setIsActive(false);
            scene.project->setIsActive(true);
        }
        QVERIFY(!tool->hasPreview());
        // A pass over the new buffers shows the image alone.
        scene.project->recomposite();
        scene.project->composite(true);
        scene.release(QPoint(2, 8));
        QCOMPARE(scene.history(), int(cut == "resize"));
        QVERIFY(scene.window.names.isEmpty());
    }

    // The wand's click on white with a box selected across the black and
    // white halves; tolerance 0 with antialiasing keeps the edge hard.
    void wandCombineModes_data()
    {
        QTest::addColumn<int>("combineMode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QRect>("selected");
        QTest::addColumn<int>("masked");
        // White is columns 16 to 27; the box's other half, 4 x 6 pixels,
        // is not white.
        const int white = 12 * Height;
        QTest::newRow("replace") << 0 << 0 << QRect(16, 0, 12, Height) << white;
        QTest::newRow("add with Shift") << 0 << int(Qt::ShiftModifier) << QRect() << white + 24;
        QTest::newRow("add mode") << 1 << 0 << QRect() << white + 24;
        QTest::newRow("subtract with Alt") << 0 << int(Qt::AltModifier) << QRect(12, 4, 4, 6) << 24;
        QTest::newRow("subtract mode") << 2 << 0 << QRect(12, 4, 4, 6) << 24;
    }
    void wandCombineModes()
    {
        QFETCH(int, combineMode);
        QFETCH(int, modifiers);
        QFETCH(QRect, selected);
        QFETCH(int, masked);
        auto *wand = new MagicWandTool;
        Scene scene(wand);
        layerfixtures::select(*scene.project, QRect(12, 4, 8, 6));
        const layerfixtures::Pixels before = scene.mask();
        wand->setCombineMode(combineMode);
        holdModifiers(Qt::KeyboardModifiers(modifiers));
        scene.press(QPoint(24, 2));
        QVERIFY(wand->hasPreview());
        scene.release(QPoint(24, 2));
        holdModifiers(Qt::NoModifier);
        QVERIFY(!wand->hasPreview());
        QCOMPARE(scene.history(), 1);
        QCOMPARE(scene.window.names, QStringList{"Magic Wand"});
        const layerfixtures::Pixels after = scene.mask();
        int count = 0;
        for (unsigned int p : after) {
            QVERIFY((p & 0xff) == 0 || (p & 0xff) == 255);
            count += (p & 0xff) == 255;
        }
        QCOMPARE(count, masked);
        if (!selected.isNull())
            QCOMPARE(scene.selected(), selected);
        scene.project->undo();
        QCOMPARE(scene.mask(), before);
        scene.project->redo();
        QCOMPARE(scene.mask(), after);
    }

    // Deactivated in the middle of a gesture: a selection drag is committed
    // as the move it was, a wand drag selects nothing.
    void wandDeactivatedMidDrag_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QRect>("selected");
        QTest::newRow("moving the selection") << int(Qt::ControlModifier) << QStringList{"Move Selection"}
                                              << QRect(7, 5, 8, 6);
        QTest::newRow("drawing") << 0 << QStringList{} << QRect(4, 4, 8, 6);
    }
    void wandDeactivatedMidDrag()
    {
        QFETCH(int, modifiers);
        auto *wand = new MagicWandTool;
        Scene scene(wand);
        layerfixtures::select(*scene.project, QRect(4, 4, 8, 6));
        holdModifiers(Qt::KeyboardModifiers(modifiers));
        scene.press(QPoint(6, 6));
        scene.move(QPoint(9, 7));
        scene.project->setTool(nullptr);
        holdModifiers(Qt::NoModifier);
        QVERIFY(!wand->hasPreview());
        QVERIFY(!wand->hasMadeSelection());
        QCOMPARE(wand->dragMode(), 0);
        QTEST(scene.window.names, "commands");
        {
            QMutexLocker locker(&scene.project->projectMutex);
            QCOMPARE(scene.project->selection->mask()->origin(), QPoint(0, 0));
        }
        QTEST(scene.selected(), "selected");
        QCOMPARE(scene.history(), int(scene.window.names.size()));
        // The release that follows starts nothing.
        scene.project->setTool(wand);
        scene.release(QPoint(9, 7));
        QCOMPARE(scene.history(), int(scene.window.names.size()));
    }
};

QTEST_MAIN(TestFloodTools)

} // namespace tst_floodtools

#include "tst_floodtools.moc"
