/*
 * Runs commands, undo, redo and property changes through a window and checks the history, the
 * current tool, the title and the status line afterwards. Properties change in four ways:
 * setNoUndo() records nothing, setWithUndo() records one entry per call, and a drag (startCommand)
 * or a group (startCompositeCommand) takes its values from setUndoCommand() and becomes one entry
 * at endCommand(). The tests build their own windows and take projects from the fixture, while
 * settings and the global appWindow are reset around each run. A helper thread that holds a
 * project's mutex shows whether writes wait for it.
 */
#include "WindowFixture.h"

#include "AdjustmentLayer.h"
#include "BlockedThreads.h"
#include "BrightnessContrastFilter.h"
#include "Command.h"
#include "FilterRegistry.h"
#include "MainView.h"
#include "MainWindowForm.h"
#include "PropertyCommand.h"
#include "SelectionCommands.h"
#include "Tool.h"
#include "UndoCommandCommand.h"

#include <QAction>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <atomic>
#include <thread>

namespace tst_undooperations {

using fixture::Window;

namespace {

// A tool that counts how often the window takes it off and puts it back.
class CountingTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Counting"); }
    // Both overrides only count and do not call Tool's own versions, so the numbers are the sole
    // effect of a switch.
    void onActivate(Project *) override { ++activations; }
    void onDeactivate(Project *) override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

// What QML controls change: an int and a double.
class Knobs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count MEMBER count NOTIFY changed)
    Q_PROPERTY(double amount MEMBER amount NOTIFY changed)
public:
    // MEMBER properties have no setter: a write by name goes straight to the field, converted to
    // the property's declared type, and emits changed() when the value differs.
    int count = 0;
    double amount = 0.0;
signals:
    void changed();
};

// Holds a project's mutex on another thread until the constructing thread
// waits for it (or the holder is destroyed). A write that takes the mutex
// waits until it is let go, so it sees `released` set.
class MutexHolder
{
public:
    // Returns only once the other thread has the mutex, so whatever the constructing thread does
    // next meets a locked one. That thread is the one watched: the write under test must be made
    // on the thread that built the holder.
    explicit MutexHolder(Project *project)
    {
        // A local is enough although the thread uses it by reference: the thread touches it for
        // the last time when setting it, and the constructor stays in its loop until then.
        std::atomic<bool> locked{false};
        const pid_t writer = fixture::currentThreadId();
        m_thread = std::thread([this, project, &locked, writer] {
            project->projectMutex.lock();
            locked = true;
            // Ends when the writer is blocked on the mutex or when the destructor sets m_done. The
            // second way out is for a write that never takes the mutex, which would otherwise
            // leave this thread waiting for good.
            fixture::waitUntilBlockedOn(writer, project->projectMutex, [this] { return m_done.load(); });
            // Set before the unlock, and this order is the whole proof: a writer that waited for
            // the mutex finds true, while one that went ahead without it finds false.
            released = true;
            project->projectMutex.unlock();
        });
        while (!locked)
            std::this_thread::yield();
    }
    ~MutexHolder()
    {
        // The flag has to come before the join, or the join could wait for a thread that is itself
        // still waiting for a writer. The join is required because destroying a std::thread that
        // is still joinable ends the program.
        m_done = true;
        m_thread.join();
    }
    std::atomic<bool> released{false};

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The bottom layer.
Layer *background(Project *project)
{
    // The layers are listed from the top down, so the bottom one is last. The list must not be
    // empty.
    return project->layers.last();
}

} // namespace

class TestUndoOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickUndoTest");
        // Has to run before createFilter() can make a filter from its class name, as
        // propertyWritesHoldTheOwnersMutex() does.
        registerFilterClasses();
    }
    // The window's menu entries keep their filters until exit.
    void cleanupTestCase() { deleteAllFilters(); }
    // Runs before each test and each data row, so that nothing a window stored in the settings
    // carries over to the next.
    void init() { QSettings().clear(); }
    // By now the test's window, a local, has been destroyed, and the global pointer must not keep
    // its address.
    void cleanup() { appWindow = nullptr; }

    void executingBracketsTheCurrentTool()
    {
        Window window;
        CountingTool tool;
        window.addProject(fixture::makeProject(8, 8));
        window.setTool(&tool);
        // With a project already open, choosing the tool activates it at once. The counts below
        // build on this 1.
        QCOMPARE(tool.activations, 1);

        // Any other sender's command takes the tool off and puts it back.
        window.mainView()->setColourDropping(true);
        window.executeCommand(new SelectAllCommand, nullptr);
        QVERIFY(!window.mainView()->isColourDropping());
        QCOMPARE(tool.deactivations, 1);
        QCOMPARE(tool.activations, 2);
        // The tool's own command leaves it active throughout.
        window.executeCommand(new SelectNoneCommand, &tool);
        // Still 1, because the sender passed along is the current tool itself; the command before
        // came with no sender and raised it from 0 to 1.
        QCOMPARE(tool.deactivations, 1);
        // Nothing at all happens for no command, not even the end of
        // colour dropping.
        window.mainView()->setColourDropping(true);
        window.executeCommand(nullptr, nullptr);
        QVERIFY(window.mainView()->isColourDropping());
        window.mainView()->setColourDropping(false);
        // The tool is declared after the window and so is destroyed first. The window has to let
        // go of it before that.
        window.setTool(nullptr);
    }

    void executedCommandsBelongToTheHistoryOrAreDeleted()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        // A QPointer turns null when its object is deleted, which is how the test tells a command
        // that was kept from one that was not.
        QPointer<Command> kept = new SelectAllCommand;
        window.executeCommand(kept, nullptr);
        QVERIFY(kept);
        QCOMPARE(project->undoStack.count(), 1);
        // Selecting everything again changes nothing: no entry, deleted.
        QPointer<Command> failed = new SelectAllCommand;
        window.executeCommand(failed, nullptr);
        QVERIFY(!failed);
        // This command undoes the entry before it and is not recorded itself, so it is deleted
        // after running.
        QPointer<Command> plain = new UndoCommandCommand;
        window.executeCommand(plain, nullptr);
        QVERIFY(!plain);
        // The index counts the entries in effect. It went from 1 to 0, so the plain command did
        // its work before it was deleted.
        QCOMPARE(project->undoStack.index(), 0);
    }

    void undoAndRedoAtTheEndsOfTheHistory()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        // On an empty history the action only reports, and as a plain message, not as an error.
        window.form()->actionUndo->trigger();
        QCOMPARE(window.tip(), QStringLiteral("Nothing to Undo"));
        QCOMPARE(window.tipIsError(), false);
        window.executeCommand(new SelectAllCommand, nullptr);
        // Right after a new command the history stands at its end, so there is nothing ahead to
        // redo.
        window.form()->actionRedo->trigger();
        QCOMPARE(window.tip(), QStringLiteral("Nothing to Redo"));
        window.form()->actionUndo->trigger();
        // One entry, taken back and put on again below: the index goes from 1 to 0 and back to 1,
        // and the selection follows it.
        QCOMPARE(project->undoStack.index(), 0);
        QVERIFY(!project->hasSelection());
        window.form()->actionRedo->trigger();
        QCOMPARE(project->undoStack.index(), 1);
        QVERIFY(project->hasSelection());
    }

    // A report on the status line (an undo, a save) is about the action
    // before: the next one takes it away.
    void reportsLastUntilTheNextAction_data()
    {
        // "report" is the action that leaves a message on the status line and "next" the one that
        // has to clear it.
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("next");
        QTest::newRow("undo, then a command") << "undo" << "command";
        QTest::newRow("redo, then a command") << "redo" << "command";
        QTest::newRow("save, then a project opened") << "save" << "open";
        QTest::newRow("save, then a picture dropped") << "save" << "drop";
    }
    void reportsLastUntilTheNextAction()
    {
        QFETCH(QString, report);
        QFETCH(QString, next);
        QTemporaryDir dir;
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        window.executeCommand(new SelectAllCommand, nullptr);
        if (report == "save") {
            // The message is put up directly; no file is saved for it.
            window.showStatusTip(QStringLiteral("Saved a.png"), false);
        } else {
            window.form()->actionUndo->trigger();
            if (report == "redo")
                window.form()->actionRedo->trigger();
        }
        // Makes sure there is a report to clear, otherwise the empty tip at the end would prove
        // nothing.
        QVERIFY(!window.tip().isEmpty());
        if (next == "command") {
            window.executeCommand(new SelectNoneCommand, nullptr);
            // After the redo Select All is in effect and Select None adds a second entry, so the
            // count is 2. After the undo it is 1.
            QCOMPARE(project->undoStack.count(), 1 + int(report == "redo"));
        } else if (next == "open") {
            const QString path = fixture::writeImage(dir.filePath(QStringLiteral("b.png")));
            QVERIFY(window.openProject(path));
        } else {
            QMimeData mime;
            mime.setImageData(QImage(4, 4, QImage::Format_ARGB32));
            // The enter event goes first, as in a real drag. Both events carry the same mime data,
            // which outlives them as a local of this block.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &drop);
        }
        if (next != "command")
            QCOMPARE(fixture::openCount(window), 2);
        QCOMPARE(window.tip(), QString());
    }

    void titleAndSaveFollowTheCleanState_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("saveEnabled");
        // Save is enabled when there are changes or when there is no file yet. That is why the
        // "never saved" row expects it enabled with a clean history, while a clean project with a
        // file has it disabled.
        QTest::newRow("clean file") << "/some/folder/a.png" << false << "a.png - Daubrick" << false;
        QTest::newRow("edited file") << "/some/folder/a.png" << true << "a.png* - Daubrick" << true;
        QTest::newRow("never saved") << "" << false << "Untitled - Daubrick" << true;
        QTest::newRow("never saved, edited") << "" << true << "Untitled* - Daubrick" << true;
    }

    void titleAndSaveFollowTheCleanState()
    {
        QFETCH(QString, file);
        QFETCH(bool, edited);
        QFETCH(QString, title);
        QFETCH(bool, saveEnabled);
        Window window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Daubrick"));
        Project *project = fixture::makeProject(8, 8);
        // An empty file name stands for a project that was never saved. It is set before the
        // project is added, so the window meets it in that state.
        project->setSaved(file, SaveSettings(), true);
        window.addProject(project);
        // Called directly to bring the title and the Save action in line with the state that was
        // just set.
        window.onUndoCleanStateChanged(project->isClean());
        if (edited) {
            // The title follows the history's signal; updating the actions
            // afterwards enables Save again, as every command does.
            window.executeCommand(new SelectAllCommand, nullptr);
            // Waits for the title to change through the signal alone, before the direct call below
            // could have set it.
            QTRY_COMPARE(window.windowTitle(), title);
            window.onUndoCleanStateChanged(false);
        }
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.form()->actionSave_Project->isEnabled(), saveEnabled);
        // Answers any question asked while closing with Discard, so an edited project closes
        // without being saved. The object has to be alive during closeProject().
        fixture::DialogAnswers discard([](QObject *) { return int(DialogView::Discard); });
        QVERIFY(window.closeProject(project));
        QCOMPARE(window.windowTitle(), QStringLiteral("Daubrick"));
    }

    void eachChangeThroughSetWithUndoIsOneEntry()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        Layer *layer = background(project);
        // Two calls on the same property are not merged into one entry. Undoing once therefore
        // goes from 0.25 to 0.5 and not back to the start.
        window.setWithUndo(QStringLiteral("Opacity"), layer, QStringLiteral("opacity"), 0.5);
        window.setWithUndo(QStringLiteral("Opacity"), layer, QStringLiteral("opacity"), 0.25);
        QCOMPARE(project->undoStack.count(), 2);
        QCOMPARE(layer->opacity(), 0.25f);
        window.onUndo();
        QCOMPARE(layer->opacity(), 0.5f);
    }

    void aDragIsOneEntry()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        Layer *layer = background(project);
        // Opens the drag on one property of one object. Its value at this point, 1.0, is what a
        // later undo returns to.
        window.startCommand(QStringLiteral("Opacity"), layer, QStringLiteral("opacity"));
        for (double v : {0.8, 0.6, 0.4}) {
            // Each value is written at once, so the layer follows the drag, but nothing reaches
            // the history until endCommand().
            window.setUndoCommand(layer, QStringLiteral("opacity"), v);
            QCOMPARE(layer->opacity(), float(v));
        }
        // Another property than the drag's is not touched.
        window.setUndoCommand(layer, QStringLiteral("name"), QStringLiteral("Renamed"));
        QCOMPARE(layer->name(), QStringLiteral("Background"));
        window.endCommand();
        QCOMPARE(project->undoStack.count(), 1);
        QCOMPARE(project->undoStack.commands.first()->name(), QStringLiteral("Opacity"));
        window.onUndo();
        // One undo skips the steps between: from 0.4 straight back to 1.0, not to 0.6.
        QCOMPARE(layer->opacity(), 1.0f);
    }

    void endingWithBothOpenEndsTheDragFirst()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        Layer *layer = background(project);
        // Unlike a drag, a group is not tied to one property: the opacity and the name, both
        // written below, end up in its single entry.
        window.startCompositeCommand(QStringLiteral("Exposure"));
        window.setUndoCommand(layer, QStringLiteral("opacity"), 0.5);
        window.setUndoCommand(layer, QStringLiteral("name"), QStringLiteral("Lit"));
        // A drag opened while the group is still open. The blend mode written next belongs to this
        // drag and not to the group.
        window.startCommand(QStringLiteral("Mode"), layer, QStringLiteral("blendMode"));
        window.setUndoCommand(layer, QStringLiteral("blendMode"), int(Layer::BlendMode_Screen));
        // With both open, the first call closes the drag and the second the group. "Mode" is
        // therefore the older entry and "Exposure" the newer one.
        window.endCommand();
        QCOMPARE(project->undoStack.count(), 1);
        QCOMPARE(project->undoStack.commands.last()->name(), QStringLiteral("Mode"));
        window.endCommand();
        QCOMPARE(project->undoStack.count(), 2);
        QCOMPARE(project->undoStack.commands.last()->name(), QStringLiteral("Exposure"));
        window.onUndo();
        QCOMPARE(layer->opacity(), 1.0f);
        QCOMPARE(layer->name(), QStringLiteral("Background"));
        // The undo took back only the group's entry, with opacity and name. The mode has an entry
        // of its own below it and stays as set.
        QCOMPARE(layer->blendMode(), Layer::BlendMode_Screen);
    }

    void cancellingKeepsTheValueAndRecordsNothing()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        Layer *layer = background(project);
        window.startCommand(QStringLiteral("Opacity"), layer, QStringLiteral("opacity"));
        window.setUndoCommand(layer, QStringLiteral("opacity"), 0.3);
        // Now a drag and a group are open together. A single cancelCommand() drops both, as the
        // endCommand() after it finds nothing left to record.
        window.startCompositeCommand(QStringLiteral("Group"));
        window.cancelCommand();
        window.endCommand();
        // Cancelling gives up the entry, not the change: the last value written stays on the
        // layer.
        QCOMPARE(layer->opacity(), 0.3f);
        QCOMPARE(project->undoStack.count(), 0);
    }

    void noUndoWritesAnIntPropertyAsAnInt_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("stored");
        // The fraction is cut off, not rounded: 2.7 is stored as 2, where rounding would give 3.
        // The double property in the next row keeps 2.7.
        QTest::newRow("int") << "count" << QVariant(2);
        QTest::newRow("double") << "amount" << QVariant(2.7);
    }

    void noUndoWritesAnIntPropertyAsAnInt()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, stored);
        Window window;
        Knobs knobs;
        // No project is needed.
        window.setNoUndo(&knobs, property, 2.7);
        QCOMPARE(knobs.property(property.toLatin1().constData()), stored);
    }

    // A gesture's entry goes to the history of the project it changed, even
    // when another project becomes current or its own is closed meanwhile.
    void aGestureEndsOnTheProjectItStartedOn_data()
    {
        QTest::addColumn<bool>("composite");
        QTest::addColumn<bool>("closeIt");
        QTest::newRow("drag, switched away") << false << false;
        QTest::newRow("group, switched away") << true << false;
        QTest::newRow("drag, closed") << false << true;
        QTest::newRow("group, closed") << true << true;
    }

    void aGestureEndsOnTheProjectItStartedOn()
    {
        QFETCH(bool, composite);
        QFETCH(bool, closeIt);
        Window window;
        // The order of adding fixes the indexes used below: "other" is project 0 and "first" is
        // project 1. The one added last is current when the gesture starts.
        Project *other = fixture::makeProject(8, 8);
        Project *first = fixture::makeProject(8, 8);
        window.addProject(other);
        window.addProject(first);
        Layer *layer = background(first);
        if (composite)
            window.startCompositeCommand(QStringLiteral("Group"));
        else
            window.startCommand(QStringLiteral("Opacity"), layer, QStringLiteral("opacity"));
        window.setUndoCommand(layer, QStringLiteral("opacity"), 0.5);

        if (closeIt) {
            fixture::DialogAnswers discard([](QObject *) { return int(DialogView::Discard); });
            QPointer<Project> closed = first;
            // The gesture is still open here. The null QPointer shows that closing deletes the
            // project, and its layer must not be used from then on.
            QVERIFY(window.closeProject(first));
            QVERIFY(!closed);
        } else {
            // Switching away ends the gesture by itself: the entry is already on the first
            // project's history before endCommand() is called.
            window.selectProject(0);
            QCOMPARE(first->undoStack.count(), 1);
            QCOMPARE(first->undoStack.commands.first()->name(), composite ? "Group" : "Opacity");
        }
        QCOMPARE(window.project(), other);
        // Comes too late to find an open gesture, and must not leave an entry on the project that
        // has become current.
        window.endCommand();
        QCOMPARE(other->undoStack.count(), 0);
        // Only a project that is still open can be undone; in the closed rows "layer" points to a
        // deleted object.
        if (!closeIt) {
            window.selectProject(1);
            window.onUndo();
            QCOMPARE(layer->opacity(), 1.0f);
        }
    }

    // The compositor reads a layer's state (its blend operator, which a
    // change of mode frees, its opacity) and an adjustment filter's
    // parameters under the project's mutex on its own threads, so every write
    // of the window's property operations takes that mutex.
    void propertyWritesHoldTheOwnersMutex_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("onFilter");
        // Four operations on two targets each make eight rows, so each way of writing is tried on
        // a layer and on a filter.
        for (const char *op : {"setNoUndo", "setWithUndo", "drag", "group"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, layer").arg(QLatin1String(op)))) << op << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, adjustment filter").arg(QLatin1String(op)))) << op << true;
        }
    }

    void propertyWritesHoldTheOwnersMutex()
    {
        QFETCH(QString, operation);
        QFETCH(bool, onFilter);
        Window window;
        Project *project = fixture::makeProject(16, 16);
        window.addProject(project);
        auto *filter =
            static_cast<BrightnessContrastFilter *>(createFilter(QStringLiteral("BrightnessContrastFilter")));
        QVERIFY(filter);
        project->insertLayer(new AdjustmentLayer(project, filter), nullptr);

        // The cast gives both branches of the conditional a common type, as a filter and a layer
        // are otherwise unrelated pointers.
        QObject *target = onFilter ? static_cast<QObject *>(filter) : background(project);
        const QString property = onFilter ? QStringLiteral("brightness") : QStringLiteral("opacity");
        const QVariant value(0.5);

        // Doubles as a switch: notifications count only while it is set, so signals from the setup
        // or from ending the gesture are ignored.
        MutexHolder *holder = nullptr;
        int writes = 0;
        bool allWaited = true;
        // Runs directly inside the write, because signal and receiver are on the same thread. It
        // thus looks at "released" at the moment the value changes, when a writer that took the
        // mutex must already have waited for it.
        auto written = [&] {
            if (!holder)
                return;
            ++writes;
            allWaited = allWaited && holder->released;
        };
        if (onFilter)
            connect(filter, &BrightnessContrastFilter::brightnessChanged, this, written);
        else
            connect(background(project), &Layer::opacityChanged, this, written);

        // The gesture is opened before the mutex is held, so that the write alone is measured and
        // the holder does not let go early for something else.
        if (operation == QLatin1String("drag"))
            window.startCommand(QStringLiteral("Change"), target, property);
        if (operation == QLatin1String("group"))
            window.startCompositeCommand(QStringLiteral("Change"));
        {
            // Built on this thread, which also makes the write, so the helper thread releases the
            // mutex once this thread blocks on it.
            MutexHolder hold(project);
            holder = &hold;
            if (operation == QLatin1String("setNoUndo"))
                window.setNoUndo(target, property, value);
            else if (operation == QLatin1String("setWithUndo"))
                window.setWithUndo(QStringLiteral("Change"), target, property, value);
            else
                window.setUndoCommand(target, property, value);
            // Cleared before "hold" is destroyed at the end of the block, so the callback cannot
            // reach a dead object.
            holder = nullptr;
        }
        window.endCommand();
        // Needed beside the next check: allWaited starts as true and would pass if no write had
        // been noticed at all.
        QCOMPARE(writes, 1);
        QVERIFY(allWaited);
        QCOMPARE(onFilter ? filter->brightness() : background(project)->opacity(), 0.5f);
    }
};

QTEST_MAIN(TestUndoOperations)

} // namespace tst_undooperations

#include "tst_undooperations.moc"
