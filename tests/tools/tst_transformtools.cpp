/*
 * Drives the transform and move tools with pointer and key calls on a small project and checks
 * quads, pixels and undo history. A scene joins the project, a window double, a canvas and one
 * tool. A drag is a hover, a press, moves at pressure 1 and a last move at pressure 0, which is
 * the release. The commands a tool makes go to the window double, which logs their names and runs
 * them on the project. Mouse calls carry no modifiers, so a test sets them in the application's
 * keyboard state before it drags.
 */
#include "BasicTransformTool.h"
#include "BitmapLayer.h"
#include "Command.h"
#include "FreeTransformTool.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MoveTool.h"
#include "NullTool.h"
#include "Project.h"
#include "Selection.h"
#include "ToolScene.h"

#include <QKeyEvent>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QWindow>

#include <cmath>
#include <memory>

namespace tst_transformtools {

namespace {

using Pixels = layerfixtures::Pixels;

// Runs the tools' commands on one project and changes tools as the main
// window does: a request made while a change runs is dropped.
class TransformWindow : public MainWindow {
public:
    explicit TransformWindow(Project *p)
        : target(p)
    {
        // From here on the tools' commands and tool changes reach this window, until the
        // destructor clears the pointer.
        appWindow = this;
    }
    ~TransformWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        // Logged before it runs, since the command may be deleted just below.
        names << command->name();
        // A true result leaves the command with this window, which then frees it. After a false
        // one it must not be touched here again.
        if (Command::executeOn(command, target))
            delete command;
    }
    void setTool(Tool *tool) override
    {
        ++toolRequests;
        // Without this guard, a tool that asks for a change while it is being switched off would
        // enter target->setTool a second time.
        if (changing)
            return;
        changing = true;
        target->setTool(tool);
        changing = false;
    }
    Tool *previousTool() override { return &previous; }
    void showStatusTip(const QString &, bool) override { }

    Project *target;
    // The project points to this tool after finish(), so the scene takes it off the project before
    // the window is destroyed.
    NullTool previous;
    // Counts commands, not history entries: commands that merge log several names for one entry.
    QStringList names;
    int toolRequests = 0;
    bool changing = false;
};

std::unique_ptr<Tool> makeTool(const QString &kind)
{
    if (kind == QLatin1String("basic"))
        return std::make_unique<BasicTransformTool>();
    if (kind == QLatin1String("free"))
        return std::make_unique<FreeTransformTool>();
    if (kind == QLatin1String("perspective"))
        return std::make_unique<PerspectiveTransformTool>();
    if (kind == QLatin1String("skew"))
        return std::make_unique<SkewTransformTool>();
    // Whatever is not matched above, "move" included, gives the move tool, so the kinds in the
    // data rows must match these strings exactly.
    return std::make_unique<MoveTool>();
}

// Sets the application's modifier state by sending a key press to a window that is not shown.
// Shift is just the key that carries the event; the modifiers argument decides the state, and
// NoModifier clears it. The comparison makes a state that did not take effect fail here, instead
// of as a puzzling drag result later.
void holdModifiers(Qt::KeyboardModifiers modifiers)
{
    // Made on first use, when the application object a QWindow needs already exists, and kept for
    // the rest of the run.
    static QWindow *const window = new QWindow;
    QTest::keyPress(window, Qt::Key_Shift, modifiers);
    QCOMPARE(QGuiApplication::keyboardModifiers(), modifiers);
}

// Looks for substrings, so "ctrl alt" gives both modifiers and an empty text gives none.
Qt::KeyboardModifiers modifiersOf(const QString &text)
{
    Qt::KeyboardModifiers m;
    if (text.contains(QLatin1String("shift")))
        m |= Qt::ShiftModifier;
    if (text.contains(QLatin1String("ctrl")))
        m |= Qt::ControlModifier;
    if (text.contains(QLatin1String("alt")))
        m |= Qt::AltModifier;
    return m;
}

// A 128 x 96 image whose one layer holds a 96 x 64 pattern at (16, 16): the
// lifted quad is (16, 16) to (112, 80), its centre (64, 48).
struct Scene {
    // The order of the steps matters: the layer is painted, inserted and selected, then the
    // selection is made and the pixels are copied, and the tool comes last because it starts work
    // on whatever it finds.
    explicit Scene(const QString &kind, float zoom = 2.0f, const QRect &selection = QRect())
        : project(new Project(128, 96))
        , window(project)
        , tool(makeTool(kind))
    {
        layer = new BitmapLayer(project, 128, 96);
        ImageSurfaceBase *s = layer->surface();
        s->fill(0);
        // Red is twice x and green three times y. They reach 222 and 237 and so do not wrap, which
        // gives each pixel its own colour and makes a shift by a single pixel visible.
        for (int y = 16; y < 80; ++y)
            for (int x = 16; x < 112; ++x)
                s->fillRect(0xff000000u | unsigned(x * 2) << 16 | unsigned(y * 3) << 8 | unsigned((x ^ y) & 0xff),
                            StepRect(x, y, x, y));
        project->insertLayer(layer, nullptr);
        project->setSelectedLayer(layer);
        project->setIsActive(true);
        // A null rectangle means no selection. With one, the tool lifts just the selected part, so
        // it has to be in place before the tool is set.
        if (!selection.isNull())
            layerfixtures::select(*project, selection);
        // Copied before the tool is set, because a transform lifts pixels off the layer when it
        // starts. Undo and cancel are measured against this copy.
        before = pixels();
        canvas.setSize(QSizeF(128 * zoom, 96 * zoom));
        canvas.setProject(project);
        canvas.setZoom(zoom);
        canvas.setTabletState(&pen);
        // Starts the tool: for the transform tools the quad is open from here on.
        canvas.setTool(tool.get());
    }
    // Takes the scene apart while all its parts still exist: the tool comes off the canvas and the
    // project, then the project off the canvas, and the project goes last. The members are
    // destroyed after this body, so the project must hold no pointer to the tool or the window by
    // then. Clearing the modifiers first keeps a held key from the tool as it closes.
    ~Scene()
    {
        holdModifiers(Qt::NoModifier);
        canvas.setTool(nullptr);
        project->setTool(nullptr);
        canvas.setProject(nullptr);
        delete project;
    }
    // These casts give null for a tool of another kind. Tests use that to branch, as the move tool
    // has no transform().
    TransformTool *transform() { return qobject_cast<TransformTool *>(tool.get()); }
    BasicTransformTool *basic() { return qobject_cast<BasicTransformTool *>(tool.get()); }
    MoveTool *move() { return qobject_cast<MoveTool *>(tool.get()); }
    // Pressure 0 is a move without contact, where moveTo() sends 1.
    void hover(const QPointF &p)
    {
        const float f[2] = {float(p.x()), float(p.y())};
        tool->mouseMove(&canvas, project, f, 0.0f);
    }
    // The hover comes first, as a real pointer arrives at a place before it presses there.
    void press(const QPointF &p)
    {
        hover(p);
        const float f[2] = {float(p.x()), float(p.y())};
        tool->mousePress(&canvas, project, f, 1.0f);
    }
    void moveTo(const QPointF &p)
    {
        const float f[2] = {float(p.x()), float(p.y())};
        tool->mouseMove(&canvas, project, f, 1.0f);
    }
    // The same call as hover(). Coming after a press, the drop to pressure 0 is what ends the
    // drag.
    void release(const QPointF &p)
    {
        const float f[2] = {float(p.x()), float(p.y())};
        tool->mouseMove(&canvas, project, f, 0.0f);
    }
    // Goes by way of the midpoint, so a tool that adds up its travel wrongly over several moves
    // does not pass. With done false the drag stays open, and the test can look at the state
    // during it and release by itself.
    void drag(const QPointF &from, const QPointF &to, bool done = true)
    {
        press(from);
        moveTo((from + to) / 2);
        moveTo(to);
        if (done)
            release(to);
    }
    // The modifiers travel in the event here, unlike those of the mouse calls. The result tells
    // whether the tool took the key.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return tool->keyPress(&canvas, project, &event);
    }
    // The tool hands over as choosing another tool does.
    void finish() { window.setTool(&window.previous); }
    // The render thread may be at work on the project while a test reads it, so the undo stack is
    // read under the project's mutex, as are the pixels below.
    int history()
    {
        QMutexLocker locker(&project->projectMutex);
        return project->undoStack.count();
    }
    // Reads a fixed area rather than the layer's current bounds, so two copies cover the same
    // extent and can be compared directly.
    Pixels pixels()
    {
        QMutexLocker locker(&project->projectMutex);
        return layerfixtures::pixels(layer->surface(), QRect(0, 0, 128, 96));
    }
    // Lists the corners in the order of sourceQuad: top-left, top-right, bottom-right,
    // bottom-left. It needs one of the transform tools, since transform() is null for the move
    // tool.
    QList<QPointF> corners()
    {
        QList<QPointF> list;
        for (int i = 0; i < 4; ++i)
            list << QPointF(transform()->corner(i, 0), transform()->corner(i, 1));
        return list;
    }
    // Catches NaN and infinity, which a division by a zero length or a zero factor would spread
    // into the corners.
    bool cornersFinite()
    {
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(transform()->corner(i, 0)) || !std::isfinite(transform()->corner(i, 1)))
                return false;
        return true;
    }

    // Declared before the window, which is built from it: members are initialised in the order of
    // declaration. The destructor body deletes it, after the tool and canvas have let go.
    Project *project;
    TransformWindow window;
    std::unique_ptr<Tool> tool;
    BitmapLayer *layer = nullptr;
    ImageCanvas canvas;
    TabletState pen;
    Pixels before;
};

// A thousandth of a pixel allows for float rounding and still tells a quarter-pixel nudge from
// none.
bool near(const QPointF &a, const QPointF &b)
{
    return std::fabs(a.x() - b.x()) < 1e-3 && std::fabs(a.y() - b.y()) < 1e-3;
}

// Right and bottom are exclusive: 16 + 96 = 112 and 16 + 64 = 80.
const QList<QPointF> sourceQuad = {{16, 16}, {112, 16}, {112, 80}, {16, 80}};

} // namespace

class TestTransformTools : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, also after a failed one, so a held modifier does not
    // leak into the next.
    void cleanup() { holdModifiers(Qt::NoModifier); }

    // At zoom 2 the hit radius is 4 image pixels; an edge's box keeps 16
    // pixels clear of each corner.
    void handleHits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPointF>("point");
        // Edges are 0 to 3, clockwise from the top; corners are 4 to 7, clockwise from the top
        // left; 8 is the pivot and -1 a miss.
        QTest::addColumn<int>("handle");
        for (const char *kind : {"free", "basic"}) {
            const bool basic = QLatin1String(kind) == QLatin1String("basic");
            QTest::addRow("%s top-left", kind) << kind << QPointF(17, 18) << 4;
            QTest::addRow("%s top-right", kind) << kind << QPointF(112, 16) << 5;
            QTest::addRow("%s bottom-right", kind) << kind << QPointF(110, 79) << 6;
            QTest::addRow("%s bottom-left", kind) << kind << QPointF(16, 80) << 7;
            // 3 pixels above the edge is within the radius of 4. The row "off the top", at 6
            // pixels, is not.
            QTest::addRow("%s top", kind) << kind << QPointF(64, 13) << 0;
            QTest::addRow("%s right", kind) << kind << QPointF(115, 48) << 1;
            QTest::addRow("%s bottom", kind) << kind << QPointF(40, 80) << 2;
            QTest::addRow("%s left", kind) << kind << QPointF(16, 60) << 3;
            // 10 pixels from the corner is too far for the corner's own radius and too near for
            // the edge's box.
            QTest::addRow("%s top next to a corner", kind) << kind << QPointF(26, 16) << -1;
            QTest::addRow("%s off the top", kind) << kind << QPointF(64, 10) << -1;
            // The pivot is a handle of the basic tool; for the free one the centre is plain
            // inside.
            QTest::addRow("%s centre", kind) << kind << QPointF(64, 48) << (basic ? 8 : -1);
            QTest::addRow("%s inside", kind) << kind << QPointF(40, 40) << -1;
        }
    }
    void handleHits()
    {
        QFETCH(QString, kind);
        QFETCH(QPointF, point);
        QFETCH(int, handle);
        Scene scene(kind);
        QVERIFY(scene.transform()->isOpen());
        // The quad fits the pattern, not the full 128 x 96 layer. The handle positions in the
        // table rest on this.
        QCOMPARE(scene.transform()->sourceRect(), QRect(16, 16, 96, 64));
        const float p[2] = {float(point.x()), float(point.y())};
        QCOMPARE(scene.transform()->handleAt(p, TransformTool::handleRadius(&scene.canvas)), handle);
    }

    // Drags of the rotate and scale transform, each with its modifier rule,
    // and the readout shown during it.
    void basicDrags_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QString>("modifiers");
        QTest::addColumn<QList<double>>("expected"); // scale x, y, degrees, position x, y
        QTest::addColumn<QString>("readout");
        using L = QList<double>;
        // The bottom-right corner to (160, 104): 1.5 and 1.375 across and down.
        QTest::newRow("corner keeps the aspect")
            << QPointF(112, 80) << QPointF(160, 104) << "" << L {1.375, 1.375, 0, 82, 60} << "137.5% x 137.5%";
        // Corner (16, 16) stays put, so the centre is half the new size away from it: 16 + 144 / 2
        // = 88 and 16 + 88 / 2 = 60. In the row above the smaller factor serves both axes, and x
        // becomes 16 + 132 / 2 = 82.
        QTest::newRow("corner with shift is free")
            << QPointF(112, 80) << QPointF(160, 104) << "shift" << L {1.5, 1.375, 0, 88, 60} << "150.0% x 137.5%";
        // Measured from the pivot (64, 48), the pointer is at 96 of 48 across and 56 of 32 down,
        // that is 2 and 1.75. The smaller serves both axes and the centre stays.
        QTest::newRow("corner with alt about the pivot")
            << QPointF(112, 80) << QPointF(160, 104) << "alt" << L {1.75, 1.75, 0, 64, 48} << "175.0% x 175.0%";
        // The left edge stays: (136 - 16) / 96 = 1.25 and the centre moves to 16 + 120 / 2 = 76.
        // Height follows the same factor about its middle, unless shift is held as in the next
        // row.
        QTest::newRow("right edge") << QPointF(112, 48) << QPointF(136, 48) << "" << L {1.25, 1.25, 0, 76, 48}
                                    << "125.0% x 125.0%";
        QTest::newRow("right edge with shift")
            << QPointF(112, 48) << QPointF(136, 48) << "shift" << L {1.25, 1, 0, 76, 48} << "125.0% x 100.0%";
        QTest::newRow("bottom edge") << QPointF(64, 80) << QPointF(64, 96) << "shift" << L {1, 1.25, 0, 64, 56}
                                     << "100.0% x 125.0%";
        // The pointer travels (10.2, 5.3), but without ctrl the position changes by whole pixels,
        // here 10 and 5.
        QTest::newRow("move") << QPointF(40.7, 40.2) << QPointF(50.9, 45.5) << "" << L {1, 1, 0, 74, 53}
                              << "74.0, 53.0";
        QTest::newRow("move with ctrl is exact")
            << QPointF(40.5, 40) << QPointF(50, 45.5) << "ctrl" << L {1, 1, 0, 73.5, 53.5} << "73.5, 53.5";
        // 10 across beats 5 down, so y goes back to 48.
        QTest::newRow("move with shift keeps one axis")
            << QPointF(40, 40) << QPointF(50, 45) << "shift" << L {1, 1, 0, 74, 48} << "74.0, 48.0";
        // The press at (140, 48) is outside the quad and level with the pivot, so the turn starts
        // from 0 degrees and the end point's direction is the whole angle.
        const double a = 32 * M_PI / 180;
        const QPointF at32(64 + 50 * std::cos(a), 48 + 50 * std::sin(a));
        QTest::newRow("rotate") << QPointF(140, 48) << at32 << "" << L {1, 1, 32, 64, 48} << "32.0\u00b0";
        QTest::newRow("rotate with ctrl snaps down")
            << QPointF(140, 48) << at32 << "ctrl" << L {1, 1, 30, 64, 48} << "30.0\u00b0";
        // A negative angle shows which way snapping goes: -2 becomes -5, not 0. The positive row
        // above could not tell rounding down from cutting toward zero.
        const double b = -2 * M_PI / 180;
        QTest::newRow("rotate -2 with shift snaps to -5")
            << QPointF(140, 48) << QPointF(64 + 50 * std::cos(b), 48 + 50 * std::sin(b)) << "shift"
            << L {1, 1, -5, 64, 48} << "-5.0\u00b0";
        // The position is that of the pivot, so it becomes (80, 56) although no corner moves.
        QTest::newRow("pivot moves over the image")
            << QPointF(64, 48) << QPointF(80, 56) << "" << L {1, 1, 0, 80, 56} << "";
    }
    void basicDrags()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QString, modifiers);
        QFETCH(QList<double>, expected);
        QFETCH(QString, readout);
        Scene scene(QStringLiteral("basic"));
        BasicTransformTool *tool = scene.basic();
        holdModifiers(modifiersOf(modifiers));
        // Left open, because the readout exists just while the drag runs.
        scene.drag(from, to, false);
        QCOMPARE(tool->readoutText(), readout);
        // The release repaints: the readout goes with the drag.
        QSignalSpy repaints(tool, &Tool::repaintRequired);
        scene.release(to);
        QCOMPARE(tool->dragMode(), 0);
        QVERIFY(!repaints.isEmpty());
        QVERIFY2(std::fabs(tool->scaleX() - expected[0]) < 1e-4, qPrintable(QString::number(tool->scaleX())));
        QVERIFY2(std::fabs(tool->scaleY() - expected[1]) < 1e-4, qPrintable(QString::number(tool->scaleY())));
        QVERIFY2(std::fabs(tool->rotation() * 180 / M_PI - expected[2]) < 1e-3,
                 qPrintable(QString::number(tool->rotation() * 180 / M_PI)));
        QVERIFY2(std::fabs(tool->positionX() - expected[3]) < 1e-3, qPrintable(QString::number(tool->positionX())));
        QVERIFY2(std::fabs(tool->positionY() - expected[4]) < 1e-3, qPrintable(QString::number(tool->positionY())));
        if (readout.isEmpty()) // the pivot: the image itself stays
            QCOMPARE(scene.corners(), sourceQuad);
    }

    // Straight after the pointer comes onto the canvas, a press on the
    // bottom-right corner drags that corner: the basic transform scales
    // about the opposite corner, the free one moves the corner alone.
    void cornerPressedRightAfterEntering_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("basic") << "basic";
        QTest::newRow("free") << "free";
    }
    void cornerPressedRightAfterEntering()
    {
        QFETCH(QString, kind);
        Scene scene(kind);
        // The pointer is last seen near the view's corner, outside the quad, and comes back
        // without a move before the press. A basic tool still going by that old place would take
        // the press as a rotation, which the check for rotation 0 rules out.
        scene.canvas.onMouseMoved(4, 4, 0);
        scene.canvas.onMouseExited();
        scene.canvas.onMouseEntered();
        const float corner[2] = {112, 80};
        const float inward[2] = {96, 72};
        // The canvas takes view coordinates, so the image points are mapped first. This test
        // enters through the canvas, where Scene::drag() calls the tool directly.
        const QPoint from = scene.canvas.mapToView(corner);
        const QPoint to = scene.canvas.mapToView(inward);
        scene.canvas.onMousePressed(from.x(), from.y(), Qt::LeftButton);
        scene.canvas.onMouseMoved(to.x(), to.y(), Qt::LeftButton);
        scene.canvas.onMouseReleased(to.x(), to.y(), Qt::LeftButton);
        if (BasicTransformTool *basic = scene.basic()) {
            QCOMPARE(basic->rotation(), 0.0f);
            // 80 of 96 across and 56 of 64 down: the smaller keeps the aspect.
            QVERIFY2(std::fabs(basic->scaleX() - 80.0f / 96.0f) < 1e-4, qPrintable(QString::number(basic->scaleX())));
            QCOMPARE(basic->scaleY(), basic->scaleX());
        } else {
            const QList<QPointF> corners = scene.corners();
            const QList<QPointF> expected = {{16, 16}, {112, 16}, {96, 72}, {16, 80}};
            for (int i = 0; i < 4; ++i)
                QVERIFY2(near(corners[i], expected[i]), qPrintable(QStringLiteral("corner %1").arg(i)));
        }
    }

    // Corner and edge drags of the three free tools under each modifier:
    // which corners move, and where.
    void freeDrags_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QString>("modifiers");
        QTest::addColumn<QList<QPointF>>("expected");
        using Q = QList<QPointF>;
        const QPointF tl(16, 16), tr(112, 16), br(112, 80), bl(16, 80), top(64, 16);
        // The drag goes 10 across and 2 down, so the corner keeps to the line of the top edge, and
        // its neighbour mirrors it: 112 - 10 = 102.
        QTest::newRow("perspective corner mirrors")
            << "perspective" << tl << QPointF(10, 2) << "" << Q {{26, 16}, {102, 16}, br, bl};
        // Alt drops the mirrored neighbour. Ctrl, in the next row, also drops the lock to one
        // direction, and the corner follows the pointer in full.
        QTest::newRow("perspective corner, alt")
            << "perspective" << tl << QPointF(10, 2) << "alt" << Q {{26, 16}, tr, br, bl};
        QTest::newRow("perspective corner, ctrl")
            << "perspective" << tl << QPointF(10, 2) << "ctrl" << Q {{26, 18}, tr, br, bl};
        // Mostly downward, so the left side is the line: the top corner goes to 26 and the bottom
        // one mirrors it to 70.
        QTest::newRow("perspective corner down its side")
            << "perspective" << tl << QPointF(2, 10) << "" << Q {{16, 26}, tr, br, {16, 70}};
        QTest::newRow("free corner") << "free" << tl << QPointF(10, 2) << "" << Q {{26, 18}, tr, br, bl};
        // The free tool has ctrl the other way round: a plain drag follows the pointer, and ctrl
        // locks it to one direction. Alt then adds the mirrored corner.
        QTest::newRow("free corner, ctrl") << "free" << tl << QPointF(10, 2) << "ctrl" << Q {{26, 16}, tr, br, bl};
        QTest::newRow("free corner, ctrl alt")
            << "free" << tl << QPointF(10, 2) << "ctrl alt" << Q {{26, 16}, {102, 16}, br, bl};
        // Skew locks the direction without a modifier, and alt adds the mirrored corner instead of
        // taking it away as with perspective.
        QTest::newRow("skew corner") << "skew" << tl << QPointF(10, 2) << "" << Q {{26, 16}, tr, br, bl};
        QTest::newRow("skew corner, alt") << "skew" << tl << QPointF(10, 2) << "alt" << Q {{26, 16}, {102, 16}, br, bl};
        // Both corners of the edge move together. The larger part of the travel is kept and the 2
        // pixels down are dropped.
        QTest::newRow("skew edge slides") << "skew" << top << QPointF(10, 2) << "" << Q {{26, 16}, {122, 16}, br, bl};
        // Alt moves the opposite edge by the same amount the other way: 112 - 10 = 102 and 16 - 10
        // = 6.
        QTest::newRow("skew edge, alt") << "skew" << top << QPointF(10, 2) << "alt"
                                        << Q {{26, 16}, {122, 16}, {102, 80}, {6, 80}};
        QTest::newRow("skew edge across") << "skew" << top << QPointF(2, 10) << "" << Q {{16, 26}, {112, 26}, br, bl};
        QTest::newRow("free edge") << "free" << top << QPointF(10, 2) << "" << Q {{26, 18}, {122, 18}, br, bl};
        QTest::newRow("free edge, alt") << "free" << top << QPointF(10, 2) << "alt"
                                        << Q {{26, 18}, {122, 18}, {102, 78}, {6, 78}};
        QTest::newRow("move") << "free" << QPointF(40, 40) << QPointF(10, 5) << ""
                              << Q {{26, 21}, {122, 21}, {122, 85}, {26, 85}};
        QTest::newRow("move, shift") << "skew" << QPointF(40, 40) << QPointF(10, 5) << "shift"
                                     << Q {{26, 16}, {122, 16}, {122, 80}, {26, 80}};
        // A press outside the quad grabs nothing with the free tool, whereas the basic tool
        // rotates from there.
        QTest::newRow("outside") << "free" << QPointF(150, 90) << QPointF(-30, -30) << "" << Q {tl, tr, br, bl};
    }
    void freeDrags()
    {
        QFETCH(QString, kind);
        QFETCH(QPointF, from);
        QFETCH(QPointF, by);
        QFETCH(QString, modifiers);
        QFETCH(QList<QPointF>, expected);
        Scene scene(kind);
        holdModifiers(modifiersOf(modifiers));
        scene.drag(from, from + by);
        const QList<QPointF> corners = scene.corners();
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(corners[i], expected[i]),
                     qPrintable(QStringLiteral("corner %1 at %2, %3").arg(i).arg(corners[i].x()).arg(corners[i].y())));
        // The next drag starts from the shape reached.
        holdModifiers(Qt::NoModifier);
        // (150, 90) lies outside all the quads expected above, so this drag grabs nothing. The
        // corners must then be exactly equal, which fails if a new press resets or recomputes the
        // shape.
        scene.drag(QPointF(150, 90), QPointF(120, 60));
        QCOMPARE(scene.corners(), corners);
    }

    // Arrow keys move the pivot of the basic tool and the whole quad of the
    // free ones: 1 / zoom truncated (at least 1), fractional with Ctrl, ten
    // times with Shift.
    void nudges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("modifiers");
        QTest::addColumn<QPointF>("delta");
        for (const char *kind : {"basic", "perspective"}) {
            // One view pixel at zoom 0.25 is 4 image pixels. At zoom 4 it is 0.25, which truncates
            // to 0 and is raised to 1, unless ctrl keeps the fraction.
            QTest::addRow("%s zoom 0.25", kind) << kind << 0.25f << int(Qt::Key_Right) << "" << QPointF(4, 0);
            QTest::addRow("%s zoom 0.25 shift", kind)
                << kind << 0.25f << int(Qt::Key_Right) << "shift" << QPointF(40, 0);
            QTest::addRow("%s zoom 4", kind) << kind << 4.0f << int(Qt::Key_Left) << "" << QPointF(-1, 0);
            QTest::addRow("%s zoom 4 ctrl", kind) << kind << 4.0f << int(Qt::Key_Down) << "ctrl" << QPointF(0, 0.25);
            QTest::addRow("%s zoom 1 up", kind) << kind << 1.0f << int(Qt::Key_Up) << "" << QPointF(0, -1);
        }
    }
    void nudges()
    {
        QFETCH(QString, kind);
        QFETCH(float, zoom);
        QFETCH(int, key);
        QFETCH(QString, modifiers);
        QFETCH(QPointF, delta);
        Scene scene(kind, zoom);
        QVERIFY(scene.key(key, modifiersOf(modifiers)));
        const QList<QPointF> corners = scene.corners();
        for (int i = 0; i < 4; ++i)
            QVERIFY(near(corners[i], sourceQuad[i] + delta));
        // A field being edited keeps the basic tool's keys.
        scene.transform()->blockKeyboardInput(true);
        // The same key again: the basic tool now refuses it, and the perspective tool goes on
        // taking it.
        QCOMPARE(scene.key(key), kind == QLatin1String("perspective"));
    }

    // Each gesture is one history entry named after the tool, undone to the
    // very pixels; accepting an untouched transform adds nothing.
    void oneUndoEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QString>("name");
        const QRect none;
        // Spans (30, 30) to (70, 60). The lifted quad has these edges, which is why the scale row
        // presses at (70, 60) and the skew row on the top edge at (50, 30).
        const QRect part(30, 30, 40, 30);
        QTest::newRow("basic rotate") << "basic" << none << QPointF(140, 48) << QPointF(120, 90) << "Transform";
        QTest::newRow("basic scale, selection") << "basic" << part << QPointF(70, 60) << QPointF(90, 70) << "Transform";
        QTest::newRow("free corner") << "free" << none << QPointF(112, 80) << QPointF(100, 60) << "Free Transform";
        QTest::newRow("perspective corner")
            << "perspective" << none << QPointF(16, 16) << QPointF(36, 18) << "Perspective Transform";
        QTest::newRow("skew edge, selection")
            << "skew" << part << QPointF(50, 30) << QPointF(62, 31) << "Skew Transform";
        // The move tool names its command by what it moves: the pixels of a selection, or the
        // whole layer.
        QTest::newRow("move pixels") << "move" << part << QPointF(40, 40) << QPointF(47, 52) << "Move Selection";
        QTest::newRow("move layer") << "move" << none << QPointF(40, 40) << QPointF(47, 52) << "Move Layer";
        // Press and release are both outside the quad, so the shape stays as lifted. The empty
        // name stands for no command at all.
        QTest::newRow("untouched") << "free" << none << QPointF(150, 90) << QPointF(140, 80) << "";
    }
    void oneUndoEntry()
    {
        QFETCH(QString, kind);
        QFETCH(QRect, selection);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QString, name);
        Scene scene(kind, 2.0f, selection);
        // Undo has to bring back the selection along with the pixels, so the mask is copied before
        // the drag.
        Pixels mask;
        {
            // Locked just for the copy, since the drag below runs commands that may need the same
            // mutex.
            QMutexLocker locker(&scene.project->projectMutex);
            mask = layerfixtures::pixels(scene.project->selection->mask(), QRect(0, 0, 128, 96));
        }
        scene.drag(from, to);
        if (kind == QLatin1String("move") && selection.isNull()) {
            QCOMPARE(scene.history(), 1); // a layer drag commits at its release
            // The second layer drag has to merge with the first: two names are logged but one
            // history entry is left. It ends 3 pixels from where the first began, so the two do
            // not cancel out and the pixels still differ.
            scene.drag(to, from + QPointF(3, 0));
        }
        scene.finish();
        const int commits = kind == QLatin1String("move") && selection.isNull() ? 2 : 1;
        QCOMPARE(scene.window.names, name.isEmpty() ? QStringList() : QStringList(commits, name));
        QCOMPARE(scene.history(), name.isEmpty() ? 0 : 1);
        // The move tool has no quad to close, so it passes by the first condition.
        QVERIFY(!scene.transform() || !scene.transform()->isOpen());
        if (name.isEmpty())
            return;
        // Makes sure the gesture changed something; otherwise the undo check below would pass
        // without any undo.
        QVERIFY(scene.pixels() != scene.before);
        scene.project->undo();
        QCOMPARE(scene.pixels(), scene.before);
        // Taken after pixels(), which locks the same mutex itself.
        QMutexLocker locker(&scene.project->projectMutex);
        QCOMPARE(layerfixtures::pixels(scene.project->selection->mask(), QRect(0, 0, 128, 96)), mask);
    }

    // A corner dragged onto its neighbour, or a factor of 0, leaves every
    // corner a number: the next constrained drag runs unconstrained, and a
    // zero factor keeps the other one.
    void degenerateShapes()
    {
        {
            Scene scene(QStringLiteral("free"));
            // Puts the top-right corner on the top-left one. The top edge then has no length and
            // so no direction, which the ctrl drag below would need to lock the corner to.
            scene.drag(QPointF(112, 16), QPointF(16, 16));
            holdModifiers(Qt::ControlModifier);
            scene.drag(QPointF(16, 16), QPointF(20, 30));
            QVERIFY(scene.cornersFinite());
            scene.drag(QPointF(64, 80), QPointF(60, 90)); // an edge whose side has no length
            QVERIFY(scene.cornersFinite());
        }
        Scene scene(QStringLiteral("basic"));
        // Flattens the quad onto the line x = 64. Dividing by this factor to keep the aspect in
        // the next drag would give infinity or NaN.
        scene.basic()->setScaleX(0.0f);
        QVERIFY(scene.cornersFinite());
        scene.drag(QPointF(64, 80), QPointF(64, 100)); // keeps the aspect of a press at 0
        QVERIFY(scene.cornersFinite());
        QVERIFY(std::isfinite(scene.basic()->scaleY()));
        scene.drag(QPointF(64, 48), QPointF(70, 40)); // the pivot over a flat image
        QVERIFY(scene.cornersFinite());
        holdModifiers(Qt::AltModifier);
        scene.drag(QPointF(64, 80), QPointF(64, 48)); // onto the pivot: no factor to take
        QVERIFY(scene.cornersFinite());
    }

    // Escape cancels (nothing committed, the selection back); with the
    // keyboard blocked it is left to the field being edited.
    void cancel()
    {
        Scene scene(QStringLiteral("basic"), 2.0f, QRect(30, 30, 40, 30));
        // The pivot of this selection is at (50, 45) with a hit radius of 4, so a press at (50,
        // 40) misses it and moves the quad.
        scene.drag(QPointF(50, 40), QPointF(60, 50));
        scene.transform()->blockKeyboardInput(true);
        scene.key(Qt::Key_Escape);
        QVERIFY(scene.transform()->isOpen());
        scene.transform()->blockKeyboardInput(false);
        scene.key(Qt::Key_Escape);
        QVERIFY(!scene.transform()->isOpen());
        QCOMPARE(scene.history(), 0);
        QCOMPARE(scene.pixels(), scene.before);
        QMutexLocker locker(&scene.project->projectMutex);
        QCOMPARE(scene.project->selection->bounds(), QRect(30, 30, 40, 30));
    }

    // A cancel puts the quad back while the render thread may be warping the
    // lifted pixels onto it.
    void cancelWhileShown()
    {
        Scene scene(QStringLiteral("basic"));
        scene.drag(QPointF(50, 40), QPointF(60, 50));
        QVERIFY(toolscene::backgroundPassShown(scene.project));
        // Called directly rather than through Escape, with the same result expected: closed, no
        // history entry, the pixels as before.
        scene.transform()->cancel();
        QVERIFY(!scene.transform()->isOpen());
        QCOMPARE(scene.history(), 0);
        QCOMPARE(scene.pixels(), scene.before);
    }

    // The move tool snaps the layer's edges and centre to the image's and
    // the other layers' (strictly within 5 view pixels), Ctrl turns
    // snapping the other way, and Shift keeps the axis travelled further.
    void moveSnapping_data()
    {
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<bool>("snapEnabled");
        QTest::addColumn<QString>("modifiers");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("snapped");
        // The moved layer spans x 10..29; the other layer's left edge is 60.
        QTest::newRow("right edge to the other's left")
            << QPointF(27, 0) << 1.0f << true << "" << QPoint(30, 0) << true;
        // In the row above, the right edge goes from 30 to 57, which is 3 view pixels short of 60,
        // so the offset is drawn on to 30. Ctrl leaves it at 27.
        QTest::newRow("ctrl suspends") << QPointF(27, 0) << 1.0f << true << "ctrl" << QPoint(27, 0) << false;
        QTest::newRow("ctrl turns it on") << QPointF(27, 0) << 1.0f << false << "ctrl" << QPoint(30, 0) << true;
        // The same gap of 3 image pixels is 6 view pixels at zoom 2, past the limit of 5.
        QTest::newRow("too far at zoom 2") << QPointF(27, 0) << 2.0f << true << "" << QPoint(27, 0) << false;
        // The left edge arrives at 3, close enough to the image's edge at 0, so the offset becomes
        // -10.
        QTest::newRow("left edge to the image") << QPointF(-7, 0) << 1.0f << true << "" << QPoint(-10, 0) << true;
        QTest::newRow("shift keeps x") << QPointF(20, 8) << 1.0f << false << "shift" << QPoint(20, 0) << false;
        // Here 12 down beats 5 across, so x is dropped; the row before has it the other way round.
        QTest::newRow("shift keeps y") << QPointF(5, 12) << 1.0f << false << "shift" << QPoint(0, 12) << false;
    }
    void moveSnapping()
    {
        QFETCH(QPointF, by);
        QFETCH(float, zoom);
        QFETCH(bool, snapEnabled);
        QFETCH(QString, modifiers);
        QFETCH(QPoint, offset);
        QFETCH(bool, snapped);
        Scene scene(QStringLiteral("move"), zoom);
        auto *moved = layerfixtures::bitmap(*scene.project, "moved", QRect(10, 10, 20, 20));
        {
            QMutexLocker locker(&scene.project->projectMutex);
            // Replaces the pattern with a 30 x 30 block and crops the layer to it. Its left edge
            // is then 60, where the uncropped layer would offer the image's own edges.
            scene.layer->surface()->fill(0);
            scene.layer->surface()->fillRect(0xff00ff00u, StepRect(60, 40, 89, 69));
            scene.layer->surface()->cropToContent();
            scene.project->insertLayer(moved, scene.layer);
        }
        scene.project->setSelectedLayer(moved);
        // Taken off and set again, so the tool starts afresh on the newly selected layer and the
        // changed neighbour.
        scene.project->setTool(nullptr);
        scene.project->setTool(scene.tool.get());
        scene.move()->setSnapEnabled(snapEnabled);
        holdModifiers(modifiersOf(modifiers));
        // Presses inside the moved layer and stays open, so that the offset and the snap flags are
        // read during the drag.
        scene.drag(QPointF(15, 15), QPointF(15, 15) + by, false);
        QCOMPARE(scene.move()->offset(), offset);
        QCOMPARE(scene.move()->snappedX() || scene.move()->snappedY(), snapped);
        scene.release(QPointF(15, 15) + by);
        QCOMPARE(moved->bounds(), QRect(10, 10, 20, 20).translated(offset));
        QCOMPARE(scene.history(), offset.isNull() ? 0 : 1);
    }

    // Fractions of a pixel carry over: there and back in small steps is no
    // move at all.
    void moveFractionsCarry()
    {
        Scene scene(QStringLiteral("move"), 1.0f);
        scene.move()->setSnapEnabled(false);
        scene.press(QPointF(20, 20));
        for (int i = 1; i <= 20; ++i)
            scene.moveTo(QPointF(20 + 0.53 * i, 20));
        // 20 steps of 0.53 make 10.6, of which 10 are whole pixels. Cutting each step by itself
        // would give 0.
        QCOMPARE(scene.move()->offset(), QPoint(10, 0));
        // Goes back over the same points and ends exactly at the press, so the total is zero and
        // the release must commit nothing.
        for (int i = 19; i >= 0; --i)
            scene.moveTo(QPointF(20 + 0.53 * i, 20));
        scene.release(QPointF(20, 20));
        QCOMPARE(scene.history(), 0);
        QCOMPARE(scene.pixels(), scene.before);
    }

    // Arrow keys in layer mode merge into one "Move Layer" entry.
    void moveNudgesMerge()
    {
        // At zoom 0.5 a nudge is 2 image pixels, so three of them give the 6 in the bounds below.
        Scene scene(QStringLiteral("move"), 0.5f);
        for (int i = 0; i < 3; ++i)
            QVERIFY(scene.key(Qt::Key_Right));
        // A key that is not an arrow must be left for others.
        QVERIFY(!scene.key(Qt::Key_A));
        QCOMPARE(scene.history(), 1);
        // Three commands reached the window for one history entry, so the merging happens when
        // they are executed, not in the tool.
        QCOMPARE(scene.window.names, QStringList(3, QStringLiteral("Move Layer")));
        QCOMPARE(scene.layer->bounds(), QRect(6, 0, 128, 96));
    }

    // A layer drag cut short by a deactivation lands as one entry, and the
    // next activation starts from nothing.
    void moveDeactivatedMidDrag()
    {
        Scene scene(QStringLiteral("move"), 1.0f);
        scene.move()->setSnapEnabled(false);
        // No release follows, so finish() has to land the drag through the tool's deactivation.
        scene.drag(QPointF(40, 40), QPointF(47, 45), false);
        QVERIFY(scene.move()->isDragging());
        scene.finish();
        QCOMPARE(scene.history(), 1);
        QCOMPARE(scene.layer->bounds(), QRect(7, 5, 128, 96));
        // The same tool object returns, so an offset left from the first drag would show here.
        scene.project->setTool(scene.tool.get());
        QCOMPARE(scene.move()->offset(), QPoint());
        // Adds 2 to the 7 already reached. An old offset applied again would put the layer further
        // than 9.
        scene.drag(QPointF(40, 40), QPointF(42, 40));
        QCOMPARE(scene.layer->bounds(), QRect(9, 5, 128, 96));
        // Two drags were made, so two undos must lead back to the pixels from before the tool was
        // set.
        scene.project->undo();
        scene.project->undo();
        QCOMPARE(scene.pixels(), scene.before);
    }
};

QTEST_MAIN(TestTransformTools)

} // namespace tst_transformtools

#include "tst_transformtools.moc"
