/*
 * Tests the tool base class, the shared do-nothing tool, the tools model and the route of status
 * tips with the help of two doubles. One is a tool that logs the hooks it receives, the other a
 * window that logs the tool changes and tips asked of it. A confirmed row travels from the model
 * through appWindow to the window's setTool, and the tests read both logs to see what arrived. The
 * window registers itself in appWindow for its lifetime, so it has to exist before the calls meant
 * to reach it.
 */
#include "ImageSurface.h"
#include "MainWindow.h"
#include "NullTool.h"
#include "Project.h"
#include "Tool.h"
#include "ToolsModel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_tool {

// Logs a word per hook, so one list comparison checks both count and order. The suffix keeps what
// the hook saw: a null project gives "picked-null" or "on-null".
class RecordingTool : public Tool {
public:
    QString toolName() override { return QStringLiteral("Recording"); }
    void onSelected(Project *p) override { calls.append(p ? "picked" : "picked-null"); }
    void onActivate(Project *p) override { calls.append(p ? "on" : "on-null"); }
    // Asks activeProject() instead of the argument, because the question is whether the base class
    // still holds the project while the hook runs. Clearing it first would log "off-forgotten".
    void onDeactivate(Project *) override { calls.append(activeProject() ? "off" : "off-forgotten"); }
    QStringList calls;
};

// The window as tools and the tools model reach it: a current tool, a
// project, and a log of the tool changes and tips asked of it.
class PickingWindow : public MainWindow {
public:
    // The tools and the model find the window through appWindow. The destructor clears it again,
    // as a pointer left behind would dangle in the next test.
    PickingWindow() { appWindow = this; }
    ~PickingWindow() override { appWindow = nullptr; }
    ToolsModel *tools() override { return &model; }
    Project *project() override { return current; }
    Tool *currentTool() override { return tool; }
    // Switches without activating the tool, so an "on" in a tool's log cannot come from here.
    void setTool(Tool *t) override
    {
        changes << t;
        tool = t;
    }
    // Folds the error flag into a prefix, so one string list checks text, kind and order together.
    void showStatusTip(const QString &tip, bool isError) override
    {
        tips << (isError ? QStringLiteral("error ") : QStringLiteral("tip ")) + tip;
    }

    ToolsModel model;
    // Borrowed from the test; null stands for a window without a project.
    Project *current = nullptr;
    Tool *tool = nullptr;
    // Keeps repeated requests too, which the tool pointer alone would hide.
    QList<Tool *> changes;
    QStringList tips;
};

class TestTool : public QObject {
    Q_OBJECT
private slots:
    // Calls that change nothing must not reach the hooks. The first deactivate comes before any
    // activate and the later calls are doubled, so five calls log just "on" and "off".
    void activationIsIdempotent()
    {
        RecordingTool tool;
        QSignalSpy cursor(&tool, &Tool::cursorChanged);
        Project owner(1, 1);
        Project *project = &owner;
        tool.deactivate(project);
        tool.activate(project);
        tool.activate(project);
        QCOMPARE(tool.activeProject(), project);
        tool.deactivate(project);
        tool.deactivate(project);
        // The project is forgotten only after the hook has seen it.
        QCOMPARE(tool.calls, (QStringList {"on", "off"}));
        QCOMPARE(cursor.count(), 1);
        QVERIFY(!tool.activeProject());
    }

    void shortcutAndCursor()
    {
        RecordingTool tool;
        QSignalSpy shortcut(&tool, &Tool::shortcutChanged);
        QSignalSpy cursor(&tool, &Tool::cursorChanged);
        QCOMPARE(tool.shortcutText(), QString());
        tool.setShortcut(QKeySequence(Qt::Key_B));
        // Setting the same shortcut again must stay silent, hence one signal for two calls.
        tool.setShortcut(QKeySequence(Qt::Key_B));
        QCOMPARE(shortcut.count(), 1);
        QCOMPARE(tool.shortcutText(), QStringLiteral("B"));
        // Reading by name goes through the meta-object, so shortcutText has to be a declared
        // property and not just a getter.
        QCOMPARE(tool.property("shortcutText").toString(), QStringLiteral("B"));
        tool.setCursorIndex(1);
        QCOMPARE(cursor.count(), 1);
        QVERIFY(!tool.hasAdvancedControls());
        // This is the value of a default QSize, an invalid size: the tool gives no radius of its
        // own.
        QCOMPARE(tool.cursorRadius(), QSize(-1, -1));
    }

    // The shared do-nothing tool: every answer is the default, every call
    // leaves pixels, keys and its own state alone.
    void nullToolDoesNothing()
    {
        NullTool *tool = NullTool::instance();
        QVERIFY(tool);
        QCOMPARE(NullTool::instance(), tool);
        QCOMPARE(tool->toolName(), QStringLiteral("Null"));
        QCOMPARE(tool->cursorIndex, 1);
        QCOMPARE(tool->shortcutText(), QString());
        // Without a parent, no QObject tree deletes the shared instance.
        QVERIFY(!tool->isActive() && !tool->activeProject() && !tool->parent());

        ImageSurfaceBase base(QRect(0, 0, 4, 4));
        ImageSurfaceBase dst(QRect(0, 0, 4, 4));
        // The two fills differ, so the pixel check below can tell an untouched dst from one that
        // base was copied into.
        base.fill(0xff102030u);
        dst.fill(0xff405060u);
        StepRect rect;
        QCOMPARE(tool->compositePreview(&dst, &base, nullptr, nullptr, rect), &dst);
        QCOMPARE(tool->compositeLayerPreview(&dst, nullptr, nullptr, rect), &dst);
        QCOMPARE(*dst.pixelPtr(2, 2), 0xff405060u);
        QImage overlay(4, 4, QImage::Format_ARGB32);
        overlay.fill(0);
        {
            // The inner scope ends the painter before the overlay is read, so whatever was drawn
            // has reached the image.
            QPainter painter(&overlay);
            tool->paintOverlay(&painter, nullptr);
            tool->paintCursor(&painter, nullptr, QPoint(1, 1));
        }
        QCOMPARE(overlay.pixel(1, 1), 0u);

        Project project(4, 4);
        const float pos[2] = {1.0f, 1.0f};
        // The canvas is null in these calls, so the handlers must not touch it.
        tool->mousePress(nullptr, &project, pos, 1.0f);
        tool->mouseMove(nullptr, &project, pos, 0.0f);
        tool->onWheel(nullptr, &project, 120);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // False means the key was not taken and stays free for other handlers.
        QVERIFY(!tool->keyPress(nullptr, &project, &key));
        QVERIFY(!tool->keyRelease(nullptr, &project, &key));
        QVERIFY(!tool->hasPreview() && !tool->previewsCameraRawLayer() && !tool->previewsOverComposite());
        QVERIFY(!tool->isTransient() && tool->showInToolPanel() && !tool->hasAdvancedControls());
        QVERIFY(tool->basicControls().isEmpty() && tool->icon().isEmpty());
        QCOMPARE(tool->cursorRadius(), QSize(-1, -1));
        // Activation still works as for other tools: the project is held from activate to
        // deactivate.
        tool->activate(&project);
        QCOMPARE(tool->activeProject(), &project);
        tool->deactivate(&project);
        QVERIFY(!tool->isActive() && !tool->activeProject());
    }

    // Rows hold the tools in order under the role "item"; the current tool
    // is the selected row's.
    void toolsModelRows()
    {
        RecordingTool first, second;
        ToolsModel model;
        QCOMPARE(model.roleNames().value(ObjectModel::ItemRole), QByteArray("item"));
        QVERIFY(!model.currentTool());
        model.append(&first);
        model.append(&second);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1), ObjectModel::ItemRole).value<QObject *>(), &second);
        QVERIFY(!model.currentTool());
        // Highlighting is separate from selecting: row 1 is highlighted and there is still no
        // current tool.
        model.setHighlighted(1);
        QVERIFY(!model.currentTool());
        // The tools are stack objects, so remove must let go of them without deleting them.
        model.remove(&second);
        model.remove(&first);
        QVERIFY(!model.currentTool());
    }

    // Confirming a row picks its tool through the window; confirming the
    // current tool's row does nothing.
    void toolsModelPicks_data()
    {
        QTest::addColumn<bool>("alreadyCurrent");
        QTest::addColumn<bool>("withProject");
        QTest::newRow("another tool") << false << true;
        QTest::newRow("another tool, no project") << false << false;
        QTest::newRow("the current tool") << true << true;
    }
    void toolsModelPicks()
    {
        QFETCH(bool, alreadyCurrent);
        QFETCH(bool, withProject);
        PickingWindow window;
        Project project(2, 2);
        window.current = withProject ? &project : nullptr;
        RecordingTool other, picked;
        window.model.append(&other);
        window.model.append(&picked);
        window.tool = alreadyCurrent ? &picked : &other;
        // One change is expected even when the window already holds the tool, because the
        // selection in the model is new although the tool is not.
        QSignalSpy selected(&window.model, &ObjectModel::selectedChanged);
        window.model.selectObject(&picked);
        QCOMPARE(window.model.currentTool(), &picked);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(window.tool, &picked);
        if (alreadyCurrent) {
            QVERIFY(picked.calls.isEmpty());
            QVERIFY(window.changes.isEmpty());
        } else {
            // Just onSelected ran, as this window activates nothing. Without a project the tool is
            // still picked and is handed null.
            QCOMPARE(picked.calls, QStringList {withProject ? "picked" : "picked-null"});
            QCOMPARE(window.changes, QList<Tool *> {&picked});
        }
    }

    // Tips go to the window's status line; without a window they go nowhere.
    void statusTips()
    {
        RecordingTool tool;
        // This call and the last one run with no window registered, the last because the window's
        // destructor cleared appWindow. Neither may dereference it.
        tool.showStatusTip(QStringLiteral("nobody hears"));
        {
            PickingWindow window;
            tool.showStatusTip(QStringLiteral("Drag to paint"));
            tool.showErrorTip(QStringLiteral("Please select a Bitmap Layer to paint on"));
            QCOMPARE(window.tips,
                     (QStringList {"tip Drag to paint", "error Please select a Bitmap Layer to paint on"}));
        }
        tool.showErrorTip(QStringLiteral("nobody hears"));
    }
};

QTEST_MAIN(TestTool)

} // namespace tst_tool

#include "tst_tool.moc"
