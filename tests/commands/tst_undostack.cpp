/*
 * Drives the undo history through real projects: its position, clean marker, depth limit, merging,
 * signals and status texts. The index counts the commands applied, so index 2 lies after the
 * second one, and a clean index of -1 means that no position in the history matches a saved state.
 * Spies are created or cleared after the set-up steps, so earlier emissions stay out of the
 * comparisons.
 */
#include "BitmapLayer.h"
#include "MainWindow.h"
#include "Project.h"
#include "TestCommands.h"
#include "UndoStack.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_undostack {

namespace {

// The merge tests pass this one array, so their keys match whether they are compared by address or
// by text.
const char sharedKey[] = "shared";

// Records status messages instead of displaying them. Both lists grow together, so entry i of one
// belongs to entry i of the other.
class StatusWindow : public MainWindow
{
public:
    void showStatusTip(const QString &tip, bool isError) override
    {
        tips.append(tip);
        errors.append(isError);
    }
    QStringList tips;
    QList<bool> errors;
};

// Pushes as the project's command path does: under the mutex, deleting what
// the stack refuses.
void push(Project &p, HistoryCommand *command)
{
    QMutexLocker locker(&p.projectMutex);
    p.undoStack.push(command);
    // The flag is only meaningful after the push. It is also set when a command was merged into
    // the top entry, so callers must not use the pointer after handing it over.
    if (command->failed)
        delete command;
}

// Copies the recorded emissions into a plain list for QCOMPARE. Comparing with {{false}} checks
// the number of emissions as well as the argument: a second, redundant signal fails the test.
QList<QVariantList> spied(QSignalSpy &spy)
{
    QList<QVariantList> out;
    for (const QList<QVariant> &args : spy)
        out.append(args);
    return out;
}

} // namespace

class TestUndoStack : public QObject
{
    Q_OBJECT
private slots:
    void setCleanMarksThePosition()
    {
        Project project(4, 4);
        UndoStack &stack = project.undoStack;
        QCOMPARE(stack.index(), 0);
        // A new history is at index 0 yet counts as unsaved, which is why the marker starts at -1
        // and not at 0.
        QCOMPARE(stack.cleanIndex(), -1);
        QCOMPARE(stack.limit, 8);
        QSignalSpy clean(&stack, &UndoStack::cleanStateChanged);
        QSignalSpy relay(&project, &Project::undoCleanStateChanged);
        stack.setClean();
        // The repeated call changes no state, so the stack's signal and the project's relay must
        // both stay at one emission.
        stack.setClean();
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.first().first().toBool(), true);
        QCOMPARE(relay.count(), 1);
        QVERIFY(stack.isClean());
        stack.breakMerge(); // nothing to break, must not block or crash
    }

    void depthLimitDropsTheOldest()
    {
        Project p(4, 4);
        QStringList log;
        // The counter is shared by all log commands, so only the difference from this starting
        // value belongs to this test.
        const int before = LogCommand::alive;
        for (int i = 0; i < 9; ++i)
            push(p, new LogCommand(&log, QString::number(i)));
        QCOMPARE(p.undoStack.count(), 8);
        QCOMPARE(p.undoStack.index(), 8);
        // Nine were created and eight live on: the dropped command was deleted, not just taken off
        // the list.
        QCOMPARE(LogCommand::alive - before, 8);
        QCOMPARE(p.undoStack.commands.first()->name(), QStringLiteral("1"));
    }

    void pushAfterUndoDropsTailAndSavedPosition()
    {
        Project p(4, 4);
        QStringList log;
        UndoStack &stack = p.undoStack;
        for (int i = 0; i < 3; ++i)
            push(p, new LogCommand(&log, QString::number(i)));
        stack.setClean();
        QSignalSpy clean(&stack, &UndoStack::cleanStateChanged);
        QSignalSpy canUndo(&stack, &UndoStack::canUndoChanged);
        QSignalSpy canRedo(&stack, &UndoStack::canRedoChanged);
        p.undo();
        // The saved position is 3 and this undo moves to 2, the only step here that turns clean
        // into unclean.
        QCOMPARE(spied(clean), (QList<QVariantList>{{false}}));
        p.undo();
        clean.clear();
        canUndo.clear();
        canRedo.clear();
        // At index 1 of 3, this push discards commands 1 and 2, leaving "0" and "new". Saved
        // position 3 lay in the discarded tail, so the marker must become -1; otherwise a later
        // third command would wrongly look saved.
        push(p, new LogCommand(&log, QStringLiteral("new")));
        QCOMPARE(stack.cleanIndex(), -1);
        QCOMPARE(stack.index(), 2);
        QCOMPARE(stack.count(), 2);
        // The stack was already unclean and could already undo, so only the loss of redo is a
        // change worth a signal.
        QCOMPARE(clean.count(), 0);
        QCOMPARE(canUndo.count(), 0);
        QCOMPARE(spied(canRedo), (QList<QVariantList>{{false}}));
        p.undo();
        QVERIFY(!p.isClean());
    }

    void fullSavedHistoryShiftsCleanIndex()
    {
        Project p(4, 4);
        QStringList log;
        UndoStack &stack = p.undoStack;
        for (int i = 0; i < 8; ++i)
            push(p, new LogCommand(&log, QString::number(i)));
        stack.setClean();
        QSignalSpy clean(&stack, &UndoStack::cleanStateChanged);
        push(p, new LogCommand(&log, QStringLiteral("8")));
        // Dropping the oldest command moves every position down by one: the saved 8 becomes 7
        // while the index stays at 8, so one undo reaches the saved state again.
        QCOMPARE(stack.cleanIndex(), 7);
        QCOMPARE(stack.index(), 8);
        QCOMPARE(spied(clean), (QList<QVariantList>{{false}}));
        p.undo();
        QVERIFY(stack.isClean());
    }

    void cleanIndexNeverBelowMinusOne()
    {
        Project p(4, 4);
        QStringList log;
        // Nothing was saved, so the four commands dropped here must leave -1 as it is.
        for (int i = 0; i < 12; ++i)
            push(p, new LogCommand(&log, QString::number(i)));
        QCOMPARE(p.undoStack.cleanIndex(), -1);
        p.undoStack.setClean();
        // From 8 the marker sinks by one with each push: 0 after the eighth, -1 after the ninth.
        // The tenth must not take it to -2.
        for (int i = 0; i < 10; ++i)
            push(p, new LogCommand(&log, QString::number(i)));
        QCOMPARE(p.undoStack.cleanIndex(), -1);
    }

    void firstPushAndUndoSignalsAndStatus()
    {
        // Declared before the project, so it is destroyed after it.
        StatusWindow window;
        appWindow = &window;
        Project p(4, 4);
        QStringList log;
        UndoStack &stack = p.undoStack;
        QSignalSpy canUndo(&stack, &UndoStack::canUndoChanged);
        QSignalSpy canRedo(&stack, &UndoStack::canRedoChanged);
        push(p, new LogCommand(&log, QStringLiteral("Move Layer")));
        QCOMPARE(spied(canUndo), (QList<QVariantList>{{true}}));
        canUndo.clear();
        p.undo();
        QCOMPARE(spied(canRedo), (QList<QVariantList>{{true}}));
        // With a single command, one undo flips both abilities.
        QCOMPARE(spied(canUndo), (QList<QVariantList>{{false}}));
        p.redo();
        QCOMPARE(window.tips, (QStringList{"Undoing: Move Layer", "Redoing: Move Layer"}));
        QCOMPARE(window.errors, (QList<bool>{false, false}));
        appWindow = nullptr;
        AppServices::install(nullptr);
        p.undo(); // no main window: no status, no crash
        p.redo();
        QCOMPARE(stack.index(), 1);
    }

    void mergeIntoSavedEntryMakesStackUnclean()
    {
        Project p(4, 4);
        QStringList log;
        UndoStack &stack = p.undoStack;
        push(p, new LogCommand(&log, QStringLiteral("a"), sharedKey, true));
        stack.setClean();
        QSignalSpy clean(&stack, &UndoStack::cleanStateChanged);
        // Pushed by hand because the helper would delete the merged command before its flag could
        // be checked.
        auto *next = new LogCommand(&log, QStringLiteral("b"), sharedKey, true);
        {
            QMutexLocker locker(&p.projectMutex);
            stack.push(next);
        }
        QVERIFY(next->failed);
        delete next;
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.index(), 1);
        // The index is still 1, but the entry there now holds more than was saved, so comparing
        // positions alone would wrongly report a clean stack.
        QCOMPARE(stack.cleanIndex(), -1);
        QCOMPARE(spied(clean), (QList<QVariantList>{{false}}));
        QVERIFY(!p.isClean());
    }

    void breakMergeStopsMerging()
    {
        Project p(4, 4);
        QStringList log;
        push(p, new LogCommand(&log, QStringLiteral("a"), sharedKey, true));
        push(p, new LogCommand(&log, QStringLiteral("b"), sharedKey, true));
        QCOMPARE(p.undoStack.count(), 1);
        p.undoStack.breakMerge();
        // The key is the same as before; only the broken merge keeps "c" out of the entry that
        // took in "b".
        push(p, new LogCommand(&log, QStringLiteral("c"), sharedKey, true));
        QCOMPARE(p.undoStack.count(), 2);
        // Only the last entry may carry a key.
        QVERIFY(!p.undoStack.commands.first()->mergeKey);
    }

    void undoReselectsTheLayerOfTheCommand()
    {
        Project p(4, 4);
        QStringList log;
        auto *layer = new BitmapLayer(&p, 4, 4);
        p.insertLayer(layer, nullptr);
        p.setSelectedLayer(nullptr);
        Command::executeOn(new LogCommand(&log, QStringLiteral("a")), &p);
        // The command ran with nothing selected. Selecting a layer now makes the undo prove that
        // it restores that state, not just that it leaves the selection alone.
        p.setSelectedLayer(layer);
        p.undo();
        QCOMPARE(p.selectedLayer(), nullptr);
        p.redo();
        QCOMPARE(p.selectedLayer(), nullptr);
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("a"));
        QCOMPARE(p.undoStack.commandToRedo(), nullptr);
    }

    void nothingToUndoOrRedoDoesNothing()
    {
        Project p(4, 4);
        QSignalSpy clean(&p.undoStack, &UndoStack::cleanStateChanged);
        p.undo();
        p.redo();
        QCOMPARE(clean.count(), 0);
        QVERIFY(!p.canUndo());
        QVERIFY(!p.canRedo());
    }
};

QTEST_MAIN(TestUndoStack)

} // namespace tst_undostack

#include "tst_undostack.moc"
