/*
 * Drives the box, ellipse and lasso selection tools with synthetic mouse and key input and checks
 * their geometry, combine modes, cursors, undo history and resulting mask. SelectionScene joins a
 * project, a canvas, one tool and a SelectionWindow; mouse input goes through the canvas, while
 * keys go straight to the tool. When a tool commits, its command reaches the window, which records
 * the command's properties and then runs it on the project. Test points are image coordinates,
 * converted to whole view pixels on the way in. Held modifiers are application-wide state, so they
 * must be set before the press that samples them and cleared afterwards.
 */
#include "BitmapLayer.h"
#include "BoxSelectTool.h"
#include "Command.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "LassoSelectTool.h"
#include "LayerFixtures.h"
#include "MainWindow.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"
#include "SelectionCommands.h"
#include "SelectionRasterisers.h"

#include <QKeyEvent>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QWindow>

#include <memory>

namespace tst_selectiontools {

namespace {

// Runs the tools' commands on one project, as the main window does, and
// notes what each was.
class SelectionWindow : public MainWindow {
public:
    // Publishes itself through appWindow for as long as it lives. Two overlapping instances would
    // overwrite each other's pointer, and the first one destroyed would null it.
    explicit SelectionWindow(Project *p)
        : target(p)
    {
        appWindow = this;
    }
    ~SelectionWindow() override { appWindow = nullptr; }
    // Notes are taken before the command runs, because it may be deleted right after. A property
    // that a command lacks reads as 0, a null point or an empty list, so the four lists grow
    // together and last() on each of them describes the same command.
    void executeCommand(Command *command, Tool *) override
    {
        names << command->name();
        modes << command->property("combineMode").toInt();
        offsets << command->property("offset").toPoint();
        corners << int(command->property("verts").toList().size());
        // Only a true result leaves the command to be deleted here; after false it must not be
        // touched.
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &, bool) override { }

    Project *target;
    QStringList names;
    QList<int> modes;
    QList<QPoint> offsets;
    QList<int> corners;
};

// Any kind other than "ellipse" or "lasso" gives the box, so a misspelt kind in a data row would
// quietly test the wrong tool.
std::unique_ptr<SelectionToolBase> makeTool(const QString &kind)
{
    if (kind == QLatin1String("ellipse"))
        return std::make_unique<EllipseSelectTool>();
    if (kind == QLatin1String("lasso"))
        return std::make_unique<LassoSelectTool>();
    return std::make_unique<BoxSelectTool>();
}

// The modifier state a tool samples at a press, as a key event leaves it.
void holdModifiers(Qt::KeyboardModifiers modifiers)
{
    // The event needs a window to go to, and one is kept for the whole run. The key sent is Shift
    // for every combination; the modifiers argument decides the state. No release follows, so the
    // state lasts until the next call, and passing Qt::NoModifier is how it is cleared.
    static QWindow *const window = new QWindow;
    QTest::keyPress(window, Qt::Key_Shift, modifiers);
    QCOMPARE(QGuiApplication::keyboardModifiers(), modifiers);
}

// A project with one layer on a canvas of its size: at zoom 1 view pixels
// are image pixels.
struct SelectionScene {
    // The window is built from the project pointer, so project has to stay declared before window:
    // members are initialised in declaration order, not in the order of this list.
    explicit SelectionScene(const QString &kind, float zoom = 1.0f)
        : project(new Project(96, 64))
        , window(project)
        , tool(makeTool(kind))
    {
        auto *layer = new BitmapLayer(project, 96, 64);
        project->insertLayer(layer, nullptr);
        project->setIsActive(true);
        // The canvas grows with the zoom so that it matches the scaled image: 192 by 128 view
        // pixels at zoom 2.
        canvas.setSize(QSizeF(96 * zoom, 64 * zoom));
        canvas.setProject(project);
        canvas.setZoom(zoom);
        canvas.setTabletState(&pen);
        canvas.setTool(tool.get());
        project->setTool(tool.get());
    }
    ~SelectionScene()
    {
        // The modifier state outlives the scene, so without this a row that held Shift would leak
        // it into the next one.
        holdModifiers(Qt::NoModifier);
        // The canvas and the project let go of the tool, and the canvas of the project, before the
        // project is deleted. The tool itself goes later, when the members are destroyed after
        // this body.
        canvas.setTool(nullptr);
        project->setTool(nullptr);
        canvas.setProject(nullptr);
        delete project;
    }
    // The result is in whole view pixels, so a half image pixel needs zoom 2 to be exact: 10.5
    // becomes a distance of 21 view pixels.
    QPoint view(const QPointF &p)
    {
        const float f[2] = {float(p.x()), float(p.y())};
        return canvas.mapToView(f);
    }
    void hover(const QPointF &p)
    {
        const QPoint v = view(p);
        canvas.onMouseMoved(v.x(), v.y(), 0);
    }
    // The move without a button comes first, as with a real mouse, so the tool has seen the
    // pointer at this spot before the button goes down.
    void press(const QPointF &p)
    {
        hover(p);
        const QPoint v = view(p);
        canvas.onMousePressed(v.x(), v.y(), Qt::LeftButton);
    }
    void release(const QPointF &p)
    {
        const QPoint v = view(p);
        canvas.onMouseReleased(v.x(), v.y(), Qt::LeftButton);
    }
    // Presses at the first point, moves through the others and releases at the last. A single
    // point gives a press and a release with no move between them, which is what click() uses. The
    // list must not be empty, since first() and last() need an element.
    void drag(const QList<QPointF> &points)
    {
        press(points.first());
        for (const QPointF &p : points.mid(1)) {
            const QPoint v = view(p);
            canvas.onMouseMoved(v.x(), v.y(), Qt::LeftButton);
        }
        release(points.last());
    }
    void click(const QPointF &p) { drag({p}); }
    // Calls the tool's handler directly and returns its answer, which tells whether the tool
    // consumed the key. The application-wide state set by holdModifiers() is not changed by this.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool press = true)
    {
        // A modifier key's event reports the state after it: Qt flips the
        // key's own modifier in what it was built with.
        const Qt::KeyboardModifiers own = key == Qt::Key_Shift ? Qt::ShiftModifier
            : key == Qt::Key_Control                           ? Qt::ControlModifier
            : key == Qt::Key_Alt                               ? Qt::AltModifier
                                                               : Qt::NoModifier;
        // For Shift pressed, key(Qt::Key_Shift, Qt::ShiftModifier) builds the event with no
        // modifier and modifiers() then reports Shift. For its release the caller passes
        // Qt::NoModifier, the event is built with Shift, and modifiers() reports none.
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers ^ own);
        return press ? tool->keyPress(&canvas, project, &event) : tool->keyRelease(&canvas, project, &event);
    }
    // Sets up a selection without adding a history entry; pressModes() and oneUndoEntry() depend
    // on that when they expect a count of 1 after one gesture.
    void select(const QRect &r) { layerfixtures::select(*project, r); }
    int history()
    {
        QMutexLocker locker(&project->projectMutex);
        return project->undoStack.count();
    }
    // Copies out the whole 96 by 64 mask under the project's mutex, so two results can be compared
    // after the selection has changed.
    layerfixtures::Pixels mask()
    {
        QMutexLocker locker(&project->projectMutex);
        return layerfixtures::pixels(project->selection->mask(), QRect(0, 0, 96, 64));
    }
    // The cast is unchecked, so call this only on a scene whose tool is a BoxSelectTool; the
    // callers here build theirs with "box".
    QRect box() { return static_cast<BoxSelectTool *>(tool.get())->shapeRect(); }

    Project *project;
    SelectionWindow window;
    std::unique_ptr<SelectionToolBase> tool;
    ImageCanvas canvas;
    TabletState pen;
};

// Both corners are included, unlike the end point of a drag: span(30, 30, 49, 44) is 20 wide and
// 15 high, which is what a drag from (30, 30) to (50, 45) covers.
QRect span(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

} // namespace

// Each slot ending in _data fills a table for the slot of the same name, which then runs once per
// row. QTEST compares a value with the named column of the current row.
class TestSelectionTools : public QObject {
    Q_OBJECT
private slots:
    void identity_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("cursor");
        QTest::newRow("box") << "box"
                             << "Box Select"
                             << "M"
                             << "ToolControls/BoxSelect.qml"
                             << "Images/Icons/SelectRect" << 15;
        QTest::newRow("ellipse") << "ellipse"
                                 << "Ellipse Select"
                                 << "M"
                                 << "ToolControls/EllipseSelect.qml"
                                 << "Images/Icons/SelectEllipse" << 15;
        QTest::newRow("lasso") << "lasso"
                               << "Lasso Select"
                               << "L"
                               << "ToolControls/Lasso.qml"
                               << "Images/Icons/Lasso" << 18;
    }
    void identity()
    {
        QFETCH(QString, kind);
        auto tool = makeTool(kind);
        QTEST(tool->toolName(), "name");
        QTEST(tool->shortcutKey().toString(), "key");
        QTEST(tool->basicControls(), "controls");
        QTEST(tool->icon(), "icon");
        QTEST(tool->cursorIndex, "cursor");
        QVERIFY(tool->previewsOverComposite());
    }

    // What a press does with the modifiers held: the combine mode of the
    // gesture and whether it drags the whole selection.
    void pressModes_data()
    {
        // As the rows show, mode 0 replaces, 1 adds and 2 subtracts; drag mode 1 draws a shape and
        // 3 moves the selection. With nothing selected the effective mode is 0 even if the user's
        // mode is 1.
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("combineMode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("effective");
        QTest::addColumn<int>("dragMode");
        QTest::newRow("clear selection: Shift replaces") << false << 0 << int(Qt::ShiftModifier) << 0 << 1;
        QTest::newRow("clear selection: Ctrl draws") << false << 0 << int(Qt::ControlModifier) << 0 << 1;
        QTest::newRow("clear selection: add mode replaces") << false << 1 << 0 << 0 << 1;
        QTest::newRow("the user's mode") << true << 2 << 0 << 2 << 1;
        QTest::newRow("Shift adds") << true << 0 << int(Qt::ShiftModifier) << 1 << 1;
        QTest::newRow("Alt subtracts") << true << 0 << int(Qt::AltModifier) << 2 << 1;
        // The user's mode is 2 and both keys are held, yet the result is 1: a modifier overrides
        // the user's mode, and Shift is considered ahead of Alt.
        QTest::newRow("Shift before Alt") << true << 2 << int(Qt::ShiftModifier | Qt::AltModifier) << 1 << 1;
        // Ctrl changes the drag mode only; the effective mode stays at the user's 1.
        QTest::newRow("Ctrl drags the selection") << true << 1 << int(Qt::ControlModifier) << 1 << 3;
    }
    void pressModes()
    {
        QFETCH(bool, selected);
        QFETCH(int, combineMode);
        QFETCH(int, modifiers);
        SelectionScene scene(QStringLiteral("box"));
        if (selected)
            scene.select(QRect(10, 10, 20, 20));
        scene.tool->setCombineMode(combineMode);
        holdModifiers(Qt::KeyboardModifiers(modifiers));
        scene.press(QPointF(40, 30));
        QTEST(scene.tool->effectiveCombineMode(), "effective");
        QTEST(scene.tool->dragMode(), "dragMode");
        QVERIFY(scene.tool->hasMadeSelection());
        scene.release(QPointF(50, 40));
        // The keys are let go before accept(), so the mode in the command has to come from the
        // press and not from the keyboard at commit time.
        holdModifiers(Qt::NoModifier);
        scene.tool->accept();
        QCOMPARE(scene.history(), 1);
        // The command carries the gesture's mode; the tool is back to the user's.
        if (scene.window.names.last() != QLatin1String("Move Selection"))
            QTEST(scene.window.modes.last(), "effective");
        QCOMPARE(scene.tool->effectiveCombineMode(), combineMode);
    }

    // Modifier keys show the mode a press would take in the cursor.
    void modifierKeys_data()
    {
        // A modifier has an effect only when something is selected. For box and ellipse the cursor
        // goes from 15 to 16 for add and 17 for subtract, while Ctrl shows 21 and leaves the mode
        // at 0. The lasso starts at 18 and shows 20 for subtract.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("effective");
        QTest::addColumn<int>("cursor");
        QTest::newRow("Shift, nothing selected")
            << "box" << false << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 0 << 15;
        QTest::newRow("Shift") << "box" << true << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 1 << 16;
        QTest::newRow("Alt") << "ellipse" << true << int(Qt::Key_Alt) << int(Qt::AltModifier) << 2 << 17;
        QTest::newRow("Ctrl") << "box" << true << int(Qt::Key_Control) << int(Qt::ControlModifier) << 0 << 21;
        QTest::newRow("Ctrl, nothing selected")
            << "box" << false << int(Qt::Key_Control) << int(Qt::ControlModifier) << 0 << 15;
        QTest::newRow("lasso Alt") << "lasso" << true << int(Qt::Key_Alt) << int(Qt::AltModifier) << 2 << 20;
    }
    void modifierKeys()
    {
        QFETCH(QString, kind);
        QFETCH(bool, selected);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        SelectionScene scene(kind);
        if (selected)
            scene.select(QRect(10, 10, 20, 20));
        // The box and ellipse act on the key but leave it to the window.
        QCOMPARE(scene.key(key, Qt::KeyboardModifiers(modifiers)), kind == QLatin1String("lasso"));
        QTEST(scene.tool->effectiveCombineMode(), "effective");
        QTEST(scene.tool->cursorIndex, "cursor");
        // Releasing the key brings back the user's mode, which is still the default 0 here, and
        // the tool's plain cursor.
        scene.key(key, Qt::NoModifier, false);
        QCOMPARE(scene.tool->effectiveCombineMode(), 0);
        QCOMPARE(scene.tool->cursorIndex, kind == QLatin1String("lasso") ? 18 : 15);
        // The lasso consumes Alt above but, like the others, leaves Meta to the window.
        QCOMPARE(scene.key(Qt::Key_Meta, Qt::MetaModifier), false);
    }

    // Rectangles drawn from a press at (30, 30); the modifiers are held from
    // the press, or pressed during the drag.
    void boxRects_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("keyDuringDrag");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("right and down") << QPointF(30, 30) << QPointF(50, 45) << 0 << false << span(30, 30, 49, 44);
        QTest::newRow("left and up") << QPointF(30, 30) << QPointF(10, 20) << 0 << false << span(10, 20, 29, 29);
        QTest::newRow("the same, drawn the other way")
            << QPointF(10, 20) << QPointF(30, 30) << 0 << false << span(10, 20, 29, 29);
        // The shorter side sets the size and the drag sets the direction: 30 across and 10 up
        // gives a 10 by 10 box, columns 30 to 39 and rows 20 to 29.
        QTest::newRow("square") << QPointF(30, 30) << QPointF(60, 20) << int(Qt::ShiftModifier) << false
                                << span(30, 20, 39, 29);
        // The press point is the centre and the drag gives half the size: 10 and 5 make a box of
        // 20 by 10 around (30, 30).
        QTest::newRow("from the centre") << QPointF(30, 30) << QPointF(40, 35) << int(Qt::AltModifier) << false
                                         << span(20, 25, 39, 34);
        // The square rule applies to the half sizes: 10 across and 20 down become 10 and 10, so
        // the box is 20 by 20.
        QTest::newRow("square from the centre")
            << QPointF(30, 30) << QPointF(40, 50) << int(Qt::ShiftModifier | Qt::AltModifier) << false
            << span(20, 20, 39, 39);
        QTest::newRow("Shift during the drag")
            << QPointF(30, 30) << QPointF(60, 40) << int(Qt::ShiftModifier) << true << span(30, 30, 39, 39);
        QTest::newRow("Alt during the drag")
            << QPointF(30, 30) << QPointF(40, 35) << int(Qt::AltModifier) << true << span(20, 25, 39, 34);
        // A click leaves an empty box that still counts as pending. Committing it adds a history
        // entry and leaves the selection clear.
        QTest::newRow("a click") << QPointF(30, 30) << QPointF(30, 30) << 0 << false << QRect(30, 30, 0, 0);
    }
    void boxRects()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, modifiers);
        QFETCH(bool, keyDuringDrag);
        QFETCH(QRect, rect);
        SelectionScene scene(QStringLiteral("box"));
        if (!keyDuringDrag)
            holdModifiers(Qt::KeyboardModifiers(modifiers));
        scene.press(from);
        const QPoint v = scene.view(to);
        scene.canvas.onMouseMoved(v.x(), v.y(), Qt::LeftButton);
        // No mouse move follows the key, so the tool must reshape the box on the key event itself.
        // Rows that use this hold one modifier each.
        if (keyDuringDrag)
            scene.key(modifiers & Qt::ShiftModifier ? Qt::Key_Shift : Qt::Key_Alt, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(scene.box(), rect);
        scene.release(to);
        QCOMPARE(scene.tool->dragMode(), 0);
        QVERIFY(scene.tool->hasMadeSelection());
        // Releasing the mouse only leaves the box pending; the history grows when Return commits
        // it. The tool returns false for Return even though it acted on it.
        QCOMPARE(scene.history(), 0);
        QCOMPARE(scene.key(Qt::Key_Return), false);
        QCOMPARE(scene.history(), 1);
        // A clear selection reports bounds at the origin, not at the point clicked, so the empty
        // row can't be compared with its own rect.
        QCOMPARE(scene.project->selection->bounds(), rect.isEmpty() ? QRect(0, 0, 0, 0) : rect);
        QCOMPARE(scene.project->selection->isClear(), rect.isEmpty());
    }

    // The handles of a pending box from (20, 20) to (59, 39): which one a
    // point hits, and what dragging it to another point makes of the box.
    void handles_data()
    {
        // Handles 0, 1 and 2 are the top left, top right and bottom right corners; 4 to 7 are the
        // top, right, bottom and left edges; -1 is none. Edges reach 8 view pixels outwards: y =
        // 12 still hits the top edge at 20, while y = 11 misses it.
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("cursor");
        QTest::newRow("top left corner") << 1.0f << QPointF(20, 20) << 0 << QPointF(10, 15) << span(10, 15, 59, 39)
                                         << 8;
        // The corner jumps to the pointer instead of keeping its distance from it, so even a drag
        // that ends where it began moves the corner from (20, 20) to (27, 27).
        QTest::newRow("7 pixels inside the corner")
            << 1.0f << QPointF(27, 27) << 0 << QPointF(27, 27) << span(27, 27, 59, 39) << 8;
        QTest::newRow("bottom right corner, 8 outside")
            << 1.0f << QPointF(51, 31) << 2 << QPointF(70, 50) << span(20, 20, 69, 49) << 8;
        QTest::newRow("top right corner")
            << 1.0f << QPointF(59, 20) << 1 << QPointF(70, 10) << span(20, 10, 69, 39) << 7;
        // An edge follows one axis only: the top goes to 10, and the x of 0 is ignored.
        QTest::newRow("top edge") << 1.0f << QPointF(40, 12) << 4 << QPointF(0, 10) << span(20, 10, 59, 39) << 6;
        QTest::newRow("right edge") << 1.0f << QPointF(67, 30) << 5 << QPointF(80, 0) << span(20, 20, 79, 39) << 5;
        QTest::newRow("bottom edge") << 1.0f << QPointF(40, 47) << 6 << QPointF(90, 60) << span(20, 20, 59, 59) << 6;
        QTest::newRow("left edge") << 1.0f << QPointF(12, 30) << 7 << QPointF(5, 0) << span(5, 20, 59, 39) << 5;
        // The fixed top edge at 20 becomes the bottom. With the pointer at 10 the box covers rows
        // 10 to 19, so the rectangle stays normalised.
        QTest::newRow("edge dragged past its opposite")
            << 1.0f << QPointF(40, 47) << 6 << QPointF(40, 10) << span(20, 10, 59, 19) << 6;
        QTest::newRow("inside, off the handles")
            << 1.0f << QPointF(40, 30) << -1 << QPointF(70, 50) << span(40, 30, 69, 49) << 15;
        QTest::newRow("above the top edge's reach")
            << 1.0f << QPointF(40, 11) << -1 << QPointF(41, 12) << span(40, 11, 40, 11) << 15;
        // Reach is in view pixels: 4 image pixels at zoom 2 are 8 view pixels.
        QTest::newRow("zoom 2: off the corner, on the edge")
            << 2.0f << QPointF(24, 20) << 4 << QPointF(24, 16) << span(20, 16, 59, 39) << 6;
        // 3.5 image pixels from the corner are 7 view pixels, the same distance as the row at (27,
        // 27) with zoom 1. One more view pixel, as in the row before, falls to the edge.
        QTest::newRow("zoom 2: on the corner")
            << 2.0f << QPointF(23.5, 20) << 0 << QPointF(18, 18) << span(18, 18, 59, 39) << 8;
    }
    void handles()
    {
        QFETCH(float, zoom);
        QFETCH(QPointF, at);
        QFETCH(int, handle);
        QFETCH(QPointF, to);
        QFETCH(QRect, rect);
        SelectionScene scene(QStringLiteral("box"), zoom);
        scene.drag({QPointF(20, 20), QPointF(60, 40)});
        QCOMPARE(scene.box(), span(20, 20, 59, 39));
        // The handle and cursor are checked on hover alone, before any button is pressed.
        scene.hover(at);
        QCOMPARE(scene.tool->handleUnderPointer(), handle);
        QTEST(scene.tool->cursorIndex, "cursor");
        scene.drag({at, to});
        QCOMPARE(scene.box(), rect);
        // A handle drag keeps the first box pending; elsewhere a press
        // commits it and starts another.
        QCOMPARE(scene.history(), handle == -1 ? 1 : 0);
        scene.tool->accept();
        // Off the handles there are two commits, the first box at the press and the second box
        // here. The second replaces the first, so the bounds below match rect alone.
        QCOMPARE(scene.history(), handle == -1 ? 2 : 1);
        QCOMPARE(scene.project->selection->bounds(), rect);
    }

    // Lasso gestures: c x y clicks, d x y x y ... drags through the points,
    // esc and ret press the keys.
    void lasso_data()
    {
        QTest::addColumn<QStringList>("gestures");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("history");
        QTest::addColumn<bool>("selected");
        // The last click, at (12, 11), is close enough to the first corner to close the polygon
        // and isn't added, so three points are committed.
        QTest::newRow("three corners, then the first")
            << QStringList {"c 10 10", "c 50 10", "c 30 40", "c 12 11"} << false << 3 << 1 << true;
        // Two corners are too few to close, so a click close to the first one is taken as a third
        // corner and the polygon stays open.
        QTest::newRow("two corners, then the first adds a third")
            << QStringList {"c 10 10", "c 50 10", "c 11 11"} << true << 3 << 0 << false;
        // One click and four dragged points make five: unlike a closing click, the drag's end at
        // (10, 12) is kept as a point before the release closes the polygon.
        QTest::newRow("a drag ending on the first corner closes")
            << QStringList {"c 10 10", "d 50 10 50 40 30 45 10 12"} << false << 5 << 1 << true;
        // The press lands on the existing second corner, so the whole drag is ignored and the
        // polygon keeps its three points.
        QTest::newRow("a later corner adds nothing, even dragged")
            << QStringList {"c 10 10", "c 50 10", "c 30 40", "d 50 10 60 20 70 30"} << true << 3 << 0 << false;
        QTest::newRow("Escape abandons; a click starts anew")
            << QStringList {"c 10 10", "c 50 10", "c 30 40", "esc", "c 70 50"} << true << 1 << 0 << false;
        QTest::newRow("Return with one point commits an empty fill")
            << QStringList {"c 10 10", "ret"} << false << 1 << 1 << false;
        QTest::newRow("Return commits an open polygon")
            << QStringList {"c 10 10", "c 50 10", "c 30 40", "ret"} << false << 3 << 1 << true;
    }
    void lasso()
    {
        QFETCH(QStringList, gestures);
        SelectionScene scene(QStringLiteral("lasso"));
        auto *lasso = static_cast<LassoSelectTool *>(scene.tool.get());
        for (const QString &gesture : gestures) {
            const QStringList parts = gesture.split(QLatin1Char(' '));
            QList<QPointF> path;
            // parts[0] is the gesture's letter or word, so coordinates start at 1 and go in pairs.
            // "esc" and "ret" give an empty path, which must not reach drag().
            for (int i = 1; i + 1 < parts.size(); i += 2)
                path << QPointF(parts[i].toDouble(), parts[i + 1].toDouble());
            // The lasso consumes Escape and Return, while the box returns false for Return in
            // boxRects() and the ellipse for Escape in pendingShapes().
            if (parts[0] == QLatin1String("esc"))
                QVERIFY(scene.key(Qt::Key_Escape));
            else if (parts[0] == QLatin1String("ret"))
                QVERIFY(scene.key(Qt::Key_Return));
            else
                scene.drag(path);
        }
        QTEST(lasso->isOpen(), "open");
        // The points of the polygon drawn, or of the one committed.
        QTEST(lasso->isOpen() ? int(lasso->path().size()) : scene.window.corners.last(), "points");
        QTEST(scene.history(), "history");
        QTEST(!scene.project->selection->isClear(), "selected");
        if (scene.history() == 1)
            QCOMPARE(scene.window.names, QStringList {"Lasso Select"});
    }

    // Zoomed out, freehand points closer than a few view pixels are skipped.
    void lassoSpacing_data()
    {
        // The drag makes ten moves of 2 image pixels. At zoom 1 each is kept, giving 11 points
        // with the press. At zoom 0.5 a move is only 1 view pixel, and three of the ten are kept,
        // giving 4.
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("points");
        QTest::newRow("zoom 1") << 1.0f << 11;
        QTest::newRow("zoom 0.5") << 0.5f << 4;
    }
    void lassoSpacing()
    {
        QFETCH(float, zoom);
        SelectionScene scene(QStringLiteral("lasso"), zoom);
        scene.press(QPointF(20, 20));
        for (int i = 1; i <= 10; ++i) {
            const QPoint v = scene.view(QPointF(20 + 2 * i, 20));
            scene.canvas.onMouseMoved(v.x(), v.y(), Qt::LeftButton);
        }
        // The path is read while the button is still down, before a release could close or commit
        // the polygon.
        QTEST(int(static_cast<LassoSelectTool *>(scene.tool.get())->path().size()), "points");
    }

    // A polygon with corners between pixels (zoom 2) selects exactly what
    // its fill covers: nothing is lost at the bound's edges.
    void lassoFillsItsWholePolygon()
    {
        // At zoom 2 the half-pixel corners fall on whole view pixels, so the tool receives the
        // same coordinates that the expected mask is drawn with.
        SelectionScene scene(QStringLiteral("lasso"), 2.0f);
        const QList<QPointF> corners {QPointF(10.5, 10.5), QPointF(60.5, 12), QPointF(40, 50.5)};
        for (const QPointF &p : corners)
            scene.click(p);
        scene.click(corners.first());
        QCOMPARE(scene.history(), 1);
        ImageSurfaceBase expected(QRect(0, 0, 96, 64));
        // The comparison covers the whole canvas, so the starting value must equal that of an
        // unselected mask pixel; otherwise everything outside the polygon would differ.
        expected.fill(0xff000000u);
        drawMaskPolygon(&expected, QVector<QPointF>(corners.begin(), corners.end()), 255);
        QCOMPARE(scene.mask(), layerfixtures::pixels(&expected, QRect(0, 0, 96, 64)));
        // The work surface is left clear for the next user.
        QMutexLocker locker(&scene.project->projectMutex);
        // The lock is taken only after mask(), which locks the same mutex itself. Being declared
        // after scene, it is also released before the scene deletes the project.
        QCOMPARE(layerfixtures::pixels(scene.project->strokeBuffer, QRect(0, 0, 96, 64)),
                 layerfixtures::Pixels(96 * 64, 0u));
    }

    // Every selection change is one history entry that undo takes back
    // exactly and redo makes again.
    void oneUndoEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("feather");
        QTest::addColumn<QList<QPointF>>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("offset");
        // From (30, 20) to (70, 50) the whole drag is (40, 30), the offset expected of the Ctrl
        // move. The middle point makes sure that the total counts and not just the last step.
        const QList<QPointF> diagonal {QPointF(30, 20), QPointF(50, 30), QPointF(70, 50)};
        QTest::newRow("box replaces") << "box" << 0 << 0 << diagonal << "Select Box" << QPoint();
        QTest::newRow("ellipse adds") << "ellipse" << int(Qt::ShiftModifier) << 0 << diagonal << "Select Ellipse"
                                      << QPoint();
        QTest::newRow("lasso subtracts") << "lasso" << int(Qt::AltModifier) << 0
                                         << QList<QPointF> {QPointF(5, 5), QPointF(30, 8), QPointF(20, 30)}
                                         << "Lasso Select" << QPoint();
        QTest::newRow("box feathered") << "box" << 0 << 4 << diagonal << "Select Box" << QPoint();
        QTest::newRow("Ctrl drag moves the selection")
            << "ellipse" << int(Qt::ControlModifier) << 0 << diagonal << "Move Selection" << QPoint(40, 30);
        // A move that ends where it began still makes one history entry, though the mask doesn't
        // change.
        QTest::newRow("a Ctrl drag back to its start")
            << "box" << int(Qt::ControlModifier) << 0
            << QList<QPointF> {QPointF(30, 20), QPointF(50, 30), QPointF(30, 20)} << "Move Selection" << QPoint(0, 0);
    }
    void oneUndoEntry()
    {
        QFETCH(QString, kind);
        QFETCH(int, modifiers);
        QFETCH(int, feather);
        QFETCH(QList<QPointF>, path);
        SelectionScene scene(kind);
        scene.select(QRect(10, 10, 30, 20));
        const layerfixtures::Pixels before = scene.mask();
        const QRect boundsBefore = scene.project->selection->bounds();
        scene.tool->setFeatherSize(feather);
        holdModifiers(Qt::KeyboardModifiers(modifiers));
        if (kind == QLatin1String("lasso")) {
            for (const QPointF &p : path)
                scene.click(p);
            // In both branches the keys are let go before the shape is committed.
            holdModifiers(Qt::NoModifier);
            scene.click(path.first());
        } else {
            scene.drag(path);
            holdModifiers(Qt::NoModifier);
            // Choosing another tool commits the pending shape.
            scene.tool->deactivate(scene.project);
        }
        QCOMPARE(scene.history(), 1);
        QTEST(scene.window.names.last(), "name");
        QFETCH(QPoint, offset);
        // A null offset stands for the rows that don't move anything. The drag back to its start
        // is covered by the mask comparison below instead.
        if (!offset.isNull())
            QCOMPARE(scene.window.offsets.last(), offset);
        // After a move the mask surface must still start at (0, 0), not be shifted by the offset.
        QCOMPARE(scene.project->selection->mask()->origin(), QPoint(0, 0));
        const layerfixtures::Pixels after = scene.mask();
        // One check serves two cases: the null move must leave the mask as it was, and every other
        // row must change it, so undo and redo below have a real difference to restore.
        QCOMPARE(after == before, offset.isNull() && scene.window.names.last() == QLatin1String("Move Selection"));
        scene.project->undo();
        QCOMPARE(scene.mask(), before);
        QCOMPARE(scene.project->selection->bounds(), boundsBefore);
        scene.project->redo();
        QCOMPARE(scene.mask(), after);
    }

    // A pending shape is committed by the next press off its handles, and
    // not at all once cancelled.
    void pendingShapes()
    {
        SelectionScene scene(QStringLiteral("ellipse"));
        // The spy is set before the first drag. The later check asks for at least three changes,
        // which leaves the exact number of signals open.
        QSignalSpy pending(scene.tool.get(), &SelectionToolBase::hasMadeSelectionChanged);
        scene.drag({QPointF(10, 10), QPointF(30, 30)});
        scene.drag({QPointF(60, 40), QPointF(80, 60)});
        // The second press commits the first ellipse, while the second ellipse is only pending, so
        // the bounds are still those of the first.
        QCOMPARE(scene.history(), 1);
        QCOMPARE(scene.project->selection->bounds(), span(10, 10, 29, 29));
        scene.tool->cancel();
        QVERIFY(!scene.tool->hasMadeSelection());
        QVERIFY(pending.count() >= 3);
        scene.drag({QPointF(40, 5), QPointF(50, 15)});
        QCOMPARE(scene.history(), 1);
        // Escape drops the third shape although the tool returns false for it. The accept() that
        // follows then has nothing to commit, and the history stays at 1.
        QCOMPARE(scene.key(Qt::Key_Escape), false);
        QVERIFY(!scene.tool->hasMadeSelection());
        scene.tool->accept();
        QCOMPARE(scene.history(), 1);

        // The user's mode: a change is announced once, and a modifier's
        // choice stays until the next change.
        scene.select(QRect(0, 0, 8, 8));
        QSignalSpy modes(scene.tool.get(), &SelectionToolBase::combineModeChanged);
        scene.key(Qt::Key_Alt, Qt::AltModifier);
        // The user's mode is already 0, so this is no change: no signal is sent and Alt's choice
        // of 2 stays in effect. Setting 1 below is a change, which is announced once and replaces
        // Alt's choice.
        scene.tool->setCombineMode(0);
        QCOMPARE(modes.count(), 0);
        QCOMPARE(scene.tool->effectiveCombineMode(), 2);
        scene.tool->setCombineMode(1);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(scene.tool->effectiveCombineMode(), 1);
    }
};

QTEST_MAIN(TestSelectionTools)

} // namespace tst_selectiontools

#include "tst_selectiontools.moc"
