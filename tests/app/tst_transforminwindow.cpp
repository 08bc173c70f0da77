/*
 * Runs whole application windows, opens transform tools from their menu actions and checks what is
 * left once a transform ends, whether by another tool, an acceptance, a cancel, another command or
 * a change of project. Helpers look tools up in the window's model and read a project's undo
 * history under its mutex. Tests that need the real tools raise Daubrick::buildsToolSet just
 * around the window's constructor and lower it again at once. The last test needs no window: it
 * loads the option bar's QML and checks the units it passes to a tool.
 */
#include "WindowFixture.h"

#include "BasicTransformTool.h"
#include "DialogView.h"
#include "ImageCanvas.h"
#include "LayerCommands.h"
#include "MainWindowForm.h"
#include "TextLayer.h"
#include "Tool.h"
#include "ToolsModel.h"
#include "TransformTool.h"

#include <QAction>
#include <QMutexLocker>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include "TestMain.h"

#include <cmath>
#include <memory>

namespace tst_transforminwindow {

using fixture::Window;

namespace {

// Searches the window's tools in model order and returns the first whose toolName() matches, or
// null when none does. The cast result is used straight away, so each entry in the model has to be
// a Tool.
Tool *toolNamed(Window &window, const QString &name)
{
    for (int i = 0; i < window.tools()->count(); ++i) {
        auto *tool = qobject_cast<Tool *>(window.tools()->get(i));
        if (tool->toolName() == name)
            return tool;
    }
    return nullptr;
}

// Collects the active tools in model order. Comparing the result with a one-element list therefore
// checks two things at once: that exactly one tool is active, and which one it is.
QList<Tool *> activeTools(Window &window)
{
    QList<Tool *> list;
    for (int i = 0; i < window.tools()->count(); ++i) {
        auto *tool = qobject_cast<Tool *>(window.tools()->get(i));
        if (tool->isActive())
            list << tool;
    }
    return list;
}

// Counts the entries with the project's mutex held; the locker lets go when the function returns,
// so callers must not hold the mutex already.
int history(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    return project->undoStack.count();
}

QString lastEntry(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    // An empty history gives an empty string, since last() may not be called on an empty list.
    return project->undoStack.count() ? project->undoStack.commands.last()->name() : QString();
}

// The window with its own tool set and one 40 x 30 project, the paintbrush
// current, then Rotate/Scale chosen from the menu and the lifted layer turned.
struct OpenTransform {
    // The order matters. The flag has to be up while the window is constructed, the project has to
    // be there before the action is triggered, and the brush has to be current first so that it is
    // the tool the transform hands back to. The cast leaves transform null if the action did not
    // bring up a BasicTransformTool, so tests check it before use.
    OpenTransform()
    {
        Daubrick::buildsToolSet = true;
        window = std::make_unique<Window>();
        Daubrick::buildsToolSet = false;
        project = fixture::makeProject(40, 30);
        window->addProject(project);
        brush = toolNamed(*window, QStringLiteral("Paintbrush"));
        window->setTool(brush);
        window->form()->actionRotateScale->trigger();
        transform = qobject_cast<BasicTransformTool *>(window->currentTool());
    }
    // Half a radian is enough to make the transform worth committing; one that was never turned
    // leaves no entry, as switchingProjects() shows.
    void turn() { transform->setRotation(0.5f); }

    // The struct owns only the window. The pointers below are plain ones and are not deleted here.
    std::unique_ptr<Window> window;
    Project *project = nullptr;
    Tool *brush = nullptr;
    BasicTransformTool *transform = nullptr;
};

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name, which then runs once per
// row and builds a new window each time.
class TestTransformInWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickTransformInWindowTest");
        Daubrick::buildsToolSet = false;
    }

    // However the transform ends while its tool is current, it commits once
    // and leaves one tool active on the project: the tool chosen, or the one
    // before the transform.
    void endsWithOneToolActive_data()
    {
        // "way" picks the branch that ends the transform, "tool" is the name of the tool expected
        // to be current afterwards, and "entries" is the expected history, oldest first.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("another tool") << "eraser"
                                      << "Eraser" << QStringList {"Transform"};
        QTest::newRow("accept") << "accept"
                                << "Paintbrush" << QStringList {"Transform"};
        // Two entries, because the open transform is committed before the command runs: the move
        // has to apply to the layer already put back.
        QTest::newRow("another command") << "command"
                                         << "Paintbrush" << QStringList {"Transform", "Move Layer"};
        // One entry only: the rotation is committed, while the perspective transform that replaces
        // it has just opened and has recorded nothing yet.
        QTest::newRow("another transform") << "perspective"
                                           << "Perspective Transform" << QStringList {"Transform"};
    }
    void endsWithOneToolActive()
    {
        QFETCH(QString, way);
        QFETCH(QString, tool);
        QFETCH(QStringList, entries);
        OpenTransform set;
        QVERIFY(set.transform && set.transform->isOpen());
        set.turn();
        if (way == QLatin1String("eraser"))
            set.window->setTool(toolNamed(*set.window, QStringLiteral("Eraser")));
        else if (way == QLatin1String("accept"))
            set.transform->accept();
        else if (way == QLatin1String("perspective"))
            set.window->form()->actionPerspective->trigger();
        else
            set.window->executeCommand(new MoveLayerCommand(QPoint(1, 0)), nullptr);
        QCOMPARE(set.window->currentTool()->toolName(), tool);
        QCOMPARE(activeTools(*set.window), QList<Tool *> {set.window->currentTool()});
        QCOMPARE(set.window->currentTool()->activeProject(), set.project);
        QCOMPARE(history(set.project), entries.size());
        // Together with the count this fixes the order. In the command row there are 2 entries and
        // the newest is "Move Layer", so the transform went in before the move.
        QCOMPARE(lastEntry(set.project), entries.last());
        // The brush remains the previous tool in all four rows; in the eraser row, too, it is the
        // brush and not the ended transform that is remembered.
        QCOMPARE(set.window->previousTool(), set.brush);
    }

    // Once a transform ends, its frame and handles, which reach past the
    // image, are gone from the canvas: what lies around the image is drawn
    // as before the transform began.
    void endedTransformLeavesNoFrame_data()
    {
        QTest::addColumn<QString>("transform");
        QTest::addColumn<QString>("end");
        QTest::newRow("rotate/scale, accepted") << "rotateScale" << "accept";
        QTest::newRow("rotate/scale, accepted and undone") << "rotateScale" << "undo";
        QTest::newRow("perspective, accepted") << "perspective" << "accept";
        QTest::newRow("skew, cancelled") << "skew" << "cancel";
    }
    void endedTransformLeavesNoFrame()
    {
        QFETCH(QString, transform);
        QFETCH(QString, end);
        Daubrick::buildsToolSet = true;
        Window window;
        Daubrick::buildsToolSet = false;
        window.resize(640, 480);
        Project *project = fixture::makeProject(120, 90);
        window.addProject(project);
        window.setTool(toolNamed(window, QStringLiteral("Paintbrush")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ImageCanvas *canvas = window.imageCanvas();
        // Fixed zoom and pan keep the picture in one place, because the grabs are compared pixel
        // by pixel at the same positions.
        canvas->setZoom(1);
        canvas->setPanX(0);
        canvas->setPanY(0);
        const float corners[2][2] = {{0, 0}, {120, 90}};
        // A QRect built from two points includes both of them, so one pixel is taken off the far
        // corner. If the corners map to 0 and 120, the last column is 119 and the width is 120.
        const QRect image(QPoint(canvas->mapToView(corners[0])), QPoint(canvas->mapToView(corners[1])) - QPoint(1, 1));
        // Only the position is mapped to the scene; the size is carried over from the view. The
        // margin adds 24 pixels on each side, so an area of 120 x 90 becomes 168 x 138.
        const QRect around = QRect(canvas->mapToScene(QPointF(image.topLeft())).toPoint(), image.size()).adjusted(-24, -24, 24, 24);
        // Takes the margin off again, which leaves the image itself in scene coordinates, the part
        // the comparison skips.
        const QRect inner = around.adjusted(24, 24, -24, -24);
        // Pixels around the image (not on it) that differ from the picture.
        const auto changedAround = [&](const QImage &picture) {
            // Each call grabs a new frame, so a retrying check sees the current state. The
            // comparison adds 0 or 1 per pixel; with an area of 168 x 138 around an image of 120 x
            // 90, up to 12384 pixels can count.
            const QImage now = window.mainView()->grabFramebuffer();
            int n = 0;
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    n += !inner.contains(x, y) && now.pixel(x, y) != picture.pixel(x, y);
            return n;
        };
        QImage before;
        // The comma expression takes a new grab on each try, until the framebuffer has caught up
        // with the window's width of 640.
        QTRY_VERIFY((before = window.mainView()->grabFramebuffer(), !before.isNull() && before.size().width() >= 640));
        // A second grab has to match the first before anything is opened; otherwise drawing that
        // was still under way would later count as part of the frame.
        QTRY_COMPARE(changedAround(before), 0);

        Ui_MainWindow *form = window.form();
        (transform == QLatin1String("perspective") ? form->actionPerspective
         : transform == QLatin1String("skew")      ? form->actionSkew
                                                   : form->actionRotateScale)->trigger();
        auto *tool = qobject_cast<TransformTool *>(window.currentTool());
        QVERIFY(tool);
        // Only tools derived from BasicTransformTool have a rotation to set; another kind of
        // transform stays as it opened.
        if (auto *basic = qobject_cast<BasicTransformTool *>(tool))
            basic->setRotation(0.3f);
        // Proves that the frame really reached the margin. Without this the final check for 0
        // changed pixels could pass although nothing had ever been drawn there.
        QTRY_VERIFY2(changedAround(before) > 100, "the frame is drawn around the image");

        if (end == QLatin1String("cancel"))
            tool->cancel();
        else
            tool->accept();
        // The "undo" row was accepted by the branch above, so there is an entry to take back here.
        if (end == QLatin1String("undo"))
            window.onUndo();
        // The recompositing the end of a transform starts repaints part of
        // the canvas, often before the next frame, as here.
        canvas->redrawView(QRect(0, 0, 1, 1));
        QVERIFY(!tool->isActive());
        // Polls with a new grab each time until no pixel in the margin differs, for up to 10
        // seconds instead of the usual 5, as the recompositing has to finish first.
        QTRY_COMPARE_WITH_TIMEOUT(changedAround(before), 0, 10000);
    }

    // Switching projects with a transform open commits it on its own project
    // and leaves the one tool active on the new one.
    void switchingProjects()
    {
        OpenTransform set;
        Project *other = fixture::makeProject(20, 20);
        // Adding a project also makes it current, so this is already a first switch away from an
        // open transform, one that has changed nothing.
        set.window->addProject(other);
        QCOMPARE(set.window->project(), other);
        QCOMPARE(history(set.project), 0); // nothing turned yet
        // The turn has to happen with the first project current again, so that there is a change
        // to commit when the next line but one switches away.
        set.window->setProject(set.project);
        set.turn();
        set.window->setProject(other);
        QCOMPARE(history(set.project), 1);
        QCOMPARE(history(other), 0);
        const QList<Tool *> active = activeTools(*set.window);
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.first(), set.window->currentTool());
        QCOMPARE(active.first()->activeProject(), other);
        // The project left behind must not go on pointing to a tool that is now active on the
        // other one.
        QVERIFY(!set.project->currentTool);
    }

    // With nothing to lift the transform hands back to the tool before it;
    // on a layer without pixels the status line says why.
    void nothingToLift_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("action");
        QTest::newRow("no layer, free") << "none" << "free";
        QTest::newRow("text layer, rotate/scale") << "text" << "rotateScale";
        QTest::newRow("text layer, skew") << "text" << "skew";
    }
    void nothingToLift()
    {
        QFETCH(QString, layer);
        QFETCH(QString, action);
        Daubrick::buildsToolSet = true;
        Window window;
        Daubrick::buildsToolSet = false;
        Project *project = fixture::makeProject(10, 10);
        window.addProject(project);
        if (layer == QLatin1String("text")) {
            auto *text = new TextLayer(project);
            project->insertLayer(text, nullptr);
            project->setSelectedLayer(text);
        } else {
            project->setSelectedLayer(nullptr);
        }
        Tool *brush = toolNamed(window, QStringLiteral("Paintbrush"));
        window.setTool(brush);
        // Empties the status line first, so that the message found below can only come from the
        // triggered action.
        window.showStatusTip(QString(), false);
        Ui_MainWindow *form = window.form();
        (action == QLatin1String("free") ? form->actionFree_Transform
         : action == QLatin1String("skew") ? form->actionSkew
                                           : form->actionRotateScale)->trigger();
        // Checked without waiting: the hand-back to the brush happens within trigger() itself.
        QCOMPARE(window.currentTool(), brush);
        QCOMPARE(activeTools(window), QList<Tool *> {brush});
        QCOMPARE(window.tip(), QStringLiteral("Please select a Bitmap Layer to transform"));
        QVERIFY(window.tipIsError());
    }

    // The option bar's percent and degrees reach the tool as factors and
    // radians, pi / 180 exactly.
    void optionBarUnits()
    {
        QQmlEngine engine;
        // Declared before the bar, and so destroyed after it: the bar's "tool" property points to
        // this object.
        BasicTransformTool tool;
        QQmlComponent component(&engine, qmlUrl(QStringLiteral("Qml/ToolControls/BasicTransform.qml")));
        // The component may still be loading, so the check runs the event loop until it is done;
        // isReady() then tells success from an error.
        QTRY_VERIFY(!component.isLoading());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> bar(component.create());
        QVERIFY(bar);
        bar->setProperty("tool", QVariant::fromValue<QObject *>(&tool));
        QObject *rotation = bar->findChild<QObject *>(QStringLiteral("rotationEntry"));
        QObject *scaleX = bar->findChild<QObject *>(QStringLiteral("scaleXEntry"));
        QVERIFY(rotation && scaleX);
        // Functions written in QML take their arguments as QVariant, hence the Q_ARG type. 37.5
        // degrees come to about 0.6545 radians.
        QVERIFY(QMetaObject::invokeMethod(rotation, "setValue", Q_ARG(QVariant, 37.5)));
        QCOMPARE(tool.rotation(), float(37.5 * (M_PI / 180)));
        // Percent are divided by 100, so 250 becomes a factor of 2.5.
        QVERIFY(QMetaObject::invokeMethod(scaleX, "setValue", Q_ARG(QVariant, 250)));
        QCOMPARE(tool.scaleX(), 2.5f);
        // And back: the tool's radians shown in degrees.
        tool.setRotation(float(M_PI / 2));
        // A tolerance is needed because pi / 2 went through a float, which makes the degrees miss
        // 90 by a few millionths.
        QVERIFY(std::fabs(rotation->property("value").toDouble() - 90.0) < 1e-4);
    }
};

QTEST_MAIN(TestTransformInWindow)

} // namespace tst_transforminwindow

#include "tst_transforminwindow.moc"
