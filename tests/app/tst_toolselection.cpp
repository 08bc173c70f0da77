#include "WindowFixture.h"

#include "ChangeToolAction.h"
#include "Filter.h"
#include "ImageCanvas.h"
#include "MainWindowForm.h"
#include "Tool.h"
#include "ToolsModel.h"

#include <QAction>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <functional>
#include <utility>

namespace tst_toolselection {

using fixture::Window;
using fixture::findItem;

namespace {

// A tool that logs its selection, activation and deactivation; what it does
// when deactivated is the test's choice.
class StandInTool : public Tool {
public:
    StandInTool(const QString &name, QStringList &log, bool transient)
        : m_name(name)
        , m_log(log)
        , m_transient(transient)
    {
    }
    QString toolName() override { return m_name; }
    bool isTransient() override { return m_transient; }
    bool showInToolPanel() override { return shown; }
    QString basicControls() override { return controls; }
    void onSelected(Project *) override { m_log << QStringLiteral("pick ") + m_name; }
    void onActivate(Project *) override { m_log << QStringLiteral("on ") + m_name; }
    void onDeactivate(Project *) override
    {
        m_log << QStringLiteral("off ") + m_name;
        if (whenDeactivated)
            whenDeactivated();
    }

    QString controls;
    bool shown = true;
    std::function<void()> whenDeactivated;

private:
    QString m_name;
    QStringList &m_log;
    bool m_transient;
};

class NoFilter : public PointFilter {
public:
    NoFilter()
        : PointFilter(QStringLiteral("None"))
    {
    }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override { }
};

// A window with a project and a small tool set in the window's order:
// Brush B, Eraser X, Box M, Ellipse E, and the transient Rotate and
// Perspective without keys. The window owns the tools.
struct ToolWindow {
    ToolWindow()
    {
        const struct {
            const char *name;
            const char *key;
            bool transient;
        } set[] = {{"Brush", "B", false},   {"Eraser", "X", false},    {"Box", "M", false},
                   {"Ellipse", "E", false}, {"Rotate", nullptr, true}, {"Perspective", nullptr, true}};
        for (const auto &entry : set) {
            auto *tool = new StandInTool(QLatin1String(entry.name), log, entry.transient);
            if (entry.key)
                tool->setShortcut(QKeySequence(QLatin1String(entry.key)));
            window.tools()->append(window.addToolAction(tool));
        }
        project = fixture::makeProject(8, 8);
        window.addProject(project);
    }

    StandInTool *tool(const QString &name)
    {
        for (int i = 0; i < window.tools()->count(); ++i)
            if (auto *t = static_cast<StandInTool *>(window.tools()->get(i)); t->toolName() == name)
                return t;
        return nullptr;
    }

    QStringList active()
    {
        QStringList names;
        for (int i = 0; i < window.tools()->count(); ++i)
            if (auto *t = qobject_cast<Tool *>(window.tools()->get(i)); t->isActive())
                names << t->toolName();
        return names;
    }

    // The window, the tools model, the canvas and the project agree on the tool.
    void verifyInStep(Tool *expected)
    {
        QCOMPARE(window.currentTool(), expected);
        QCOMPARE(window.tools()->currentTool(), expected);
        QCOMPARE(window.imageCanvas()->tool(), expected);
        QCOMPARE(project->currentTool, expected);
        QCOMPARE(active(), QStringList {expected->toolName()});
    }

    // Picks the tool the way a user can: the window's operation, the tool
    // bar's row, or the tool's shortcut action.
    void pick(const QString &way, Tool *tool)
    {
        if (way == QLatin1String("setTool")) {
            window.setTool(tool);
        } else if (way == QLatin1String("model")) {
            window.tools()->selectObject(tool);
        } else {
            for (QAction *action : window.actions())
                if (auto *change = qobject_cast<ChangeToolAction *>(action); change && change->tool() == tool)
                    change->trigger();
        }
    }

    // Declared before the window, whose teardown deactivates the current tool.
    QStringList log;
    Window window;
    Project *project;
};

} // namespace

class TestToolSelection : public QObject {
    Q_OBJECT
private slots:
    // The window's own tool set stays out of the way of the stand-ins but
    // for the test of that set.
    void initTestCase()
    {
        fixture::initApplication("DaubrickToolSelectionTest");
        Daubrick::buildsToolSet = false;
    }

    // The window's set, in tool-bar order, with the first tool current and
    // nothing to return to; the eraser's key is the window's.
    void builtInToolSet()
    {
        Daubrick::buildsToolSet = true;
        Window window;
        Daubrick::buildsToolSet = false;
        QStringList names;
        QStringList keys;
        for (int i = 0; i < window.tools()->count(); ++i) {
            auto *tool = qobject_cast<Tool *>(window.tools()->get(i));
            names << tool->toolName();
            keys << tool->shortcutKey().toString();
        }
        QCOMPARE(names,
                 (QStringList {"Move", "Crop", "Straighten", "Paintbrush", "Eraser", "Clone", "Spot Heal Tool",
                               "Lasso Select", "Box Select", "Ellipse Select", "Magic Wand", "Dodge/Burn", "Fx Brush",
                               "Reduce Red-Eye", "Flood Fill", "Gradient Fill", "Text", "Warp", "Transform",
                               "Free Transform", "Perspective Transform", "Skew Transform"}));
        QCOMPARE(keys, (QStringList {"V", "Q", "S", "B", "X", "C", "H", "L", "M", "E", "U", "D", "P", "R", "F", "G",
                                     "T", "W", "", "", "", ""}));
        QCOMPARE(window.currentTool(), qobject_cast<Tool *>(window.tools()->get(0)));
        QCOMPARE(window.tools()->currentTool(), window.currentTool());
        QVERIFY(!window.previousTool());

        window.addProject(fixture::makeProject(8, 8));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_X);
        QCOMPARE(window.currentTool()->toolName(), QStringLiteral("Eraser"));
        QCOMPARE(window.previousTool()->toolName(), QStringLiteral("Move"));
        QTest::keyClick(&window, Qt::Key_B);
        QCOMPARE(window.currentTool()->toolName(), QStringLiteral("Paintbrush"));
        QTest::keyClick(&window, Qt::Key_G);
        QCOMPARE(window.currentTool()->toolName(), QStringLiteral("Gradient Fill"));
        // The ellipse's key is the window's; M stays the box's.
        for (const auto &[key, name] : {std::pair {Qt::Key_E, "Ellipse Select"}, std::pair {Qt::Key_M, "Box Select"},
                                        std::pair {Qt::Key_L, "Lasso Select"},
                                        std::pair {Qt::Key_S, "Straighten"}, std::pair {Qt::Key_Q, "Crop"}}) {
            QTest::keyClick(&window, key);
            QCOMPARE(window.currentTool()->toolName(), QLatin1String(name));
        }
    }

    // The retouch tools' option bars load in the window, the spot heal's
    // size stopping at 100.
    void retouchOptionBars()
    {
        fixture::Args args;
        Daubrick::buildsToolSet = true;
        Daubrick window(args.argc(), args.argv.data());
        Daubrick::buildsToolSet = false;
        window.addProject(fixture::makeProject(8, 8));
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *root = window.mainView()->rootObject();
        const auto toolNamed = [&](const QString &name) -> Tool * {
            for (int i = 0; i < window.tools()->count(); ++i)
                if (auto *tool = qobject_cast<Tool *>(window.tools()->get(i)); tool && tool->toolName() == name)
                    return tool;
            return nullptr;
        };
        window.setTool(toolNamed(QStringLiteral("Clone")));
        QTRY_VERIFY(findItem(root, QStringLiteral("samplePointButton")));
        QVERIFY(findItem(root, QStringLiteral("keepSamplePointBox")));
        window.setTool(toolNamed(QStringLiteral("Spot Heal Tool")));
        QTRY_VERIFY(!findItem(root, QStringLiteral("samplePointButton")));
        QQuickItem *size = findItem(root, QStringLiteral("sizeSlider"));
        QVERIFY(size);
        QCOMPARE(size->property("maximum").toReal(), 100.0);
    }

    void ways_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("setTool") << QStringLiteral("setTool");
        QTest::newRow("tool bar") << QStringLiteral("model");
        QTest::newRow("shortcut") << QStringLiteral("shortcut");
    }

    // The outgoing tool is deactivated before the new one is activated, and
    // the new one hears that it was picked before either.
    void changeOrder_data() { ways_data(); }
    void changeOrder()
    {
        QFETCH(QString, way);
        ToolWindow set;
        StandInTool *brush = set.tool(QStringLiteral("Brush"));
        StandInTool *box = set.tool(QStringLiteral("Box"));
        set.window.setTool(brush);
        set.log.clear();
        set.pick(way, box);
        QCOMPARE(set.log.first(), QStringLiteral("pick Box"));
        set.log.removeAll(QStringLiteral("pick Box"));
        QCOMPARE(set.log, (QStringList {"off Brush", "on Box"}));
        set.verifyInStep(box);
        QCOMPARE(set.window.previousTool(), static_cast<Tool *>(brush));
    }

    // A tool whose deactivation asks for another tool (as a transform tool
    // that hands back to the previous tool) cannot start a second change
    // inside the first: the picked tool is the only active one.
    void deactivationAskingForATool_data() { ways_data(); }
    void deactivationAskingForATool()
    {
        QFETCH(QString, way);
        ToolWindow set;
        StandInTool *brush = set.tool(QStringLiteral("Brush"));
        StandInTool *rotate = set.tool(QStringLiteral("Rotate"));
        StandInTool *box = set.tool(QStringLiteral("Box"));
        set.window.setTool(brush);
        set.window.setTool(rotate);
        rotate->whenDeactivated = [&set]() { set.window.setTool(set.window.previousTool()); };
        set.log.clear();
        set.pick(way, box);
        QVERIFY(!set.log.contains(QStringLiteral("on Brush")));
        set.verifyInStep(box);
        QCOMPARE(set.window.previousTool(), static_cast<Tool *>(brush));
        rotate->whenDeactivated = nullptr;
    }

    // Which tool is remembered to return to: never a transient one.
    void previousTool_data()
    {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("previous");
        QTest::newRow("first pick") << QStringList {"Brush"} << QString();
        QTest::newRow("plain to plain") << QStringList {"Brush", "Eraser"} << QStringLiteral("Brush");
        QTest::newRow("two transients in a row")
            << QStringList {"Brush", "Rotate", "Perspective"} << QStringLiteral("Brush");
        QTest::newRow("back from a transient") << QStringList {"Brush", "Rotate", "Eraser"} << QStringLiteral("Brush");
        QTest::newRow("the same tool again") << QStringList {"Box", "Box"} << QStringLiteral("Box");
    }
    void previousTool()
    {
        QFETCH(QStringList, picks);
        QFETCH(QString, previous);
        ToolWindow set;
        QVERIFY(!set.window.previousTool());
        for (const QString &name : picks)
            set.window.setTool(set.tool(name));
        set.verifyInStep(set.tool(picks.last()));
        QCOMPARE(set.window.previousTool(), previous.isEmpty() ? nullptr : static_cast<Tool *>(set.tool(previous)));
    }

    // The tool keys work anywhere in the window, and not while a filter is
    // edited.
    void shortcutKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("editingAFilter");
        QTest::addColumn<QString>("current");
        QTest::newRow("X") << int(Qt::Key_X) << false << QStringLiteral("Eraser");
        QTest::newRow("E") << int(Qt::Key_E) << false << QStringLiteral("Ellipse");
        QTest::newRow("M") << int(Qt::Key_M) << false << QStringLiteral("Box");
        QTest::newRow("X while a filter is edited") << int(Qt::Key_X) << true << QStringLiteral("Brush");
    }
    void shortcutKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, editingAFilter);
        QFETCH(QString, current);
        ToolWindow set;
        set.window.setTool(set.tool(QStringLiteral("Brush")));
        set.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&set.window));
        NoFilter filter;
        if (editingAFilter)
            set.window.beginFilterEditing(&filter);
        QTest::keyClick(&set.window, Qt::Key(key));
        set.verifyInStep(set.tool(current));
        set.window.endFilterEditing();
        // A key the canvas takes is the tool's, not a shortcut.
        set.window.canvasTakesKey = [](QKeyEvent *) { return true; };
        QTest::keyClick(&set.window, Qt::Key_B);
        QCOMPARE(set.window.currentTool()->toolName(), current);
    }

    // The Transform menu's entries do nothing while their tools are not built.
    void transformEntriesWithoutTools()
    {
        ToolWindow set;
        Tool *brush = set.tool(QStringLiteral("Brush"));
        set.window.setTool(brush);
        for (QAction *action : {set.window.form()->actionRotateScale, set.window.form()->actionFree_Transform,
                                set.window.form()->actionPerspective, set.window.form()->actionSkew})
            action->trigger();
        set.verifyInStep(brush);
    }

    // The interface's tool bar lists the tools with their keys and picks one
    // on a click; the option bar shows the current tool's file with the tool
    // handed to it.
    void toolBarAndOptionBar()
    {
        QTemporaryDir dir;
        QFile options(dir.filePath(QStringLiteral("Options.qml")));
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write("import QtQuick\nItem { property var tool }\n");
        options.close();
        const QString controls = QUrl::fromLocalFile(options.fileName()).toString();

        QStringList log;
        fixture::Args args;
        Daubrick window(args.argc(), args.argv.data());
        const struct {
            const char *name;
            const char *key;
            bool shown;
            bool withControls;
        } set[] = {{"Brush", "B", true, true}, {"Eraser", "X", true, true}, {"Rotate", nullptr, false, false}};
        QList<StandInTool *> tools;
        for (const auto &entry : set) {
            auto *tool = new StandInTool(QLatin1String(entry.name), log, false);
            if (entry.key)
                tool->setShortcut(QKeySequence(QLatin1String(entry.key)));
            tool->shown = entry.shown;
            tool->controls = entry.withControls ? controls : QString();
            window.tools()->append(window.addToolAction(tool));
            tools << tool;
        }
        window.addProject(fixture::makeProject(8, 8));
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *root = window.mainView()->rootObject();
        QList<QQuickItem *> buttons;
        for (int i = 0; i < 3; ++i) {
            buttons << findItem(root, QStringLiteral("toolButton%1").arg(i));
            QVERIFY(buttons.last());
        }
        QCOMPARE(buttons[0]->property("tooltip").toString(), QStringLiteral("Brush (B)"));
        QCOMPARE(buttons[2]->property("tooltip").toString(), QStringLiteral("Rotate"));
        QCOMPARE(buttons[2]->opacity(), 0.0);

        QQuickItem *loader = findItem(root, QStringLiteral("toolOptions"));
        QVERIFY(loader);
        const auto bar = [loader]() { return loader->property("item").value<QObject *>(); };
        window.setTool(tools[0]);
        QTRY_VERIFY(bar());
        QObject *shown = bar();
        QCOMPARE(shown->property("tool").value<QObject *>(), tools[0]);
        // The same file for the next tool: the bar stays and serves that tool.
        window.setTool(tools[1]);
        QCOMPARE(bar(), shown);
        QCOMPARE(shown->property("tool").value<QObject *>(), tools[1]);
        window.setTool(tools[2]);
        QTRY_VERIFY(!bar());

        const auto click = [&](QQuickItem *button) {
            const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mouseClick(window.mainView(), Qt::LeftButton, {}, at);
        };
        // The welcome screen fades out over the tool bar once a project is open.
        QTRY_VERIFY(!findItem(root, QStringLiteral("welcomeScreen"))->isVisible());
        click(buttons[0]);
        QTRY_COMPARE(window.currentTool(), static_cast<Tool *>(tools[0]));
        QTRY_VERIFY(bar());
        // A hidden tool's button keeps its place but takes no click.
        click(buttons[2]);
        QCOMPARE(window.currentTool(), static_cast<Tool *>(tools[0]));
        // Without a project the options have nothing to act on.
        QVERIFY(loader->isVisible());
        {
            fixture::DialogAnswers discard([](QObject *) { return int(DialogView::Discard); });
            QVERIFY(window.closeProject(window.project()));
        }
        QTRY_VERIFY(!loader->isVisible());
    }

    // The status line drops the last tool's hint when another tool is
    // picked.
    void aToolChangeClearsTheHint()
    {
        ToolWindow set;
        set.window.setTool(set.tool(QStringLiteral("Brush")));
        set.window.showStatusTip(QStringLiteral("Alt left click to set the clone source"), false);
        set.window.setTool(set.tool(QStringLiteral("Brush")));
        QCOMPARE(set.window.tip(), QStringLiteral("Alt left click to set the clone source"));
        set.window.setTool(set.tool(QStringLiteral("Eraser")));
        QCOMPARE(set.window.tip(), QString());
    }
};

QTEST_MAIN(TestToolSelection)

} // namespace tst_toolselection

#include "tst_toolselection.moc"
