/*
 * Runs commands against a small project and checks who owns them afterwards, what lands on the
 * undo stack and what undo and redo do to the target. Command::executeOn returns true while the
 * command is still the caller's to delete and false once the project has kept it, so the asserted
 * result also tells who frees it. LogCommand writes its calls into a string list, which makes
 * their order visible. PropertyCommand::setValue writes to the target immediately; executing the
 * command afterwards is what makes the change undoable.
 */
#include "BitmapLayer.h"
#include "BlockedThreads.h"
#include "Command.h"
#include "Project.h"
#include "PropertyCommand.h"
#include "TestCommands.h"
#include "UndoCommandCommand.h"

#include <QTest>
#include "TestMain.h"
#include <thread>

namespace tst_commands {

class Knob : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(double level MEMBER level)
public:
    // The undo checks below compare against these starting values, 1 and 0.5.
    int count = 1;
    double level = 0.5;
};

class FailingCommand : public LogCommand
{
public:
    using LogCommand::LogCommand;
    // Failing here, before any redo, is what lets the test expect an empty log.
    void prepare(Project *) override { failed = true; }
};

class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    void failedInPrepareNeverReachesTheProject()
    {
        Project p(8, 8);
        QStringList log;
        auto *command = new FailingCommand(&log, QStringLiteral("A"));
        QVERIFY(Command::executeOn(command, &p)); // still the caller's
        QCOMPARE(p.undoStack.count(), 0);
        QCOMPARE(p.commandThread.queuedCount(), 0);
        QVERIFY(log.isEmpty());
        delete command;
    }

    void executeRecordsSelectedLayerAndKeepsCommand()
    {
        Project p(8, 8);
        p.insertLayer(new BitmapLayer(&p, 8, 8), nullptr);
        p.insertLayer(new BitmapLayer(&p, 8, 8), nullptr);
        p.selectLayerAt(1);
        QStringList log;
        auto *command = new LogCommand(&log, QStringLiteral("A"));
        QVERIFY(!Command::executeOn(command, &p));
        // The index comes from the project's selection at execution time; the command was never
        // given one.
        QCOMPARE(command->layerIndex, 1);
        QCOMPARE(log, QStringList{"redo A"});
        QCOMPARE(p.undoStack.count(), 1);
    }

    void propertyValueConversion_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("int given a double") << QByteArray("count") << QVariant(2.0) << QVariant(2);
        QTest::newRow("int given 2.9 truncates") << QByteArray("count") << QVariant(2.9) << QVariant(2);
        QTest::newRow("double stays double") << QByteArray("level") << QVariant(0.25) << QVariant(0.25);
    }
    void propertyValueConversion()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, given);
        QFETCH(QVariant, stored);
        Knob knob;
        PropertyCommand command(&knob, QString::fromLatin1(property));
        command.setValue(given);
        // The type is compared separately because QVariant equality converts between numeric
        // types, so a stored 2.0 would still equal 2.
        QCOMPARE(command.newValue().typeId(), stored.typeId());
        QCOMPARE(command.newValue(), stored);
        QCOMPARE(knob.property(property), stored); // written at once
    }

    void propertyCommandsMergeOnlyOnSameTargetAndName()
    {
        Project p(8, 8);
        Knob a;
        Knob b;
        // Mimics one finished edit: write the value, then offer the command to the project,
        // deleting it only if the project did not keep it.
        auto run = [&p](QObject *target, const char *name, const QVariant &v) {
            auto *command = new PropertyCommand(target, QString::fromLatin1(name));
            command->setValue(v);
            if (Command::executeOn(command, &p))
                delete command;
        };
        run(&a, "count", 5);
        run(&a, "count", 7);
        QCOMPARE(p.undoStack.count(), 1);
        // The first call changes only the target and the next only the property name, so each
        // condition for merging is tested alone. With the merged pair that gives three entries.
        run(&b, "count", 3);
        run(&b, "level", 0.75);
        QCOMPARE(p.undoStack.count(), 3);
        p.undo();
        p.undo();
        p.undo();
        QCOMPARE(a.count, 1); // the value before the first of the merged pair
        QCOMPARE(b.count, 1);
        QCOMPARE(b.level, 0.5);
        p.redo();
        QCOMPARE(a.count, 7);
    }

    void propertyCommandOutlivesItsTarget()
    {
        Project p(8, 8);
        auto *knob = new Knob;
        auto *command = new PropertyCommand(knob, QStringLiteral("count"));
        command->setValue(4);
        QVERIFY(!Command::executeOn(command, &p));
        // The command is now on the undo stack with its target gone. Undo and redo must skip the
        // write yet still move the index, from 1 to 0 and back.
        delete knob;
        p.undo();
        p.redo();
        QCOMPARE(p.undoStack.index(), 1);
    }

    void propertyCommandWritesUnderTheLayersProject()
    {
        Project executedOn(8, 8);
        Project owner(8, 8);
        auto *layer = new BitmapLayer(&owner, 8, 8);
        owner.insertLayer(layer, nullptr);
        PropertyCommand command(layer, QStringLiteral("opacity"));
        command.prepare(&executedOn);
        // Shared with the writer thread. A writerId of 0 means the thread has not yet published
        // its id.
        std::atomic<bool> written{false};
        std::atomic<pid_t> writerId{0};
        {
            QMutexLocker locker(&owner.projectMutex);
            std::thread writer([&] {
                writerId = fixture::currentThreadId();
                command.setValue(0.5f);
                written = true;
            });
            while (!writerId)
                std::this_thread::yield();
            // Waits for the owner's mutex, not the other one (a write that
            // went ahead ends the wait at once).
            const bool blocked = fixture::waitUntilBlockedOn(writerId.load(), owner.projectMutex,
                                                             [&] { return written.load(); });
            // Sampled before the unlock, since afterwards the writer may finish at any moment.
            const bool writtenWhileLocked = written;
            // Unlock and join come before the checks: a failing QVERIFY returns from the function,
            // and destroying a thread that is still joinable terminates the program.
            locker.unlock();
            writer.join();
            QVERIFY(!writtenWhileLocked);
            QVERIFY(blocked);
        }
        QVERIFY(written);
        QCOMPARE(layer->opacity(), 0.5f);
    }

    void compositeRunsChildrenInListOrder()
    {
        Project p(8, 8);
        QStringList log;
        auto *group = new CompositeCommand;
        group->children << new LogCommand(&log, QStringLiteral("A")) << new LogCommand(&log, QStringLiteral("B"));
        QVERIFY(!Command::executeOn(group, &p));
        p.undo();
        p.redo();
        // Undo also goes from first to last, not in reverse, so children must not rely on a later
        // sibling being undone first.
        QCOMPARE(log, (QStringList{"redo A", "redo B", "undo A", "undo B", "redo A", "redo B"}));
    }

    void undoAndRedoCommandsWithoutProject()
    {
        // These live on the stack, so the project must never take ownership of them; the true
        // results below confirm that, with or without a project.
        UndoCommandCommand undo;
        RedoCommandCommand redo;
        QCOMPARE(undo.name(), QStringLiteral("Undo"));
        QCOMPARE(redo.name(), QStringLiteral("Redo"));
        QVERIFY(Command::executeOn(&undo, nullptr));
        QVERIFY(Command::executeOn(&redo, nullptr));

        Project p(8, 8);
        QStringList log;
        Command::executeOn(new LogCommand(&log, QStringLiteral("A")), &p);
        QVERIFY(Command::executeOn(&undo, &p)); // never kept
        QCOMPARE(p.undoStack.index(), 0);
        QVERIFY(Command::executeOn(&redo, &p));
        QCOMPARE(p.undoStack.index(), 1);
    }

    void cancelledGestureLeavesValueAndNoEntry()
    {
        Project p(8, 8);
        Knob knob;
        auto *open = new PropertyCommand(&knob, QStringLiteral("count"));
        open->setValue(9);
        delete open; // what cancelling a gesture does
        // Deleting the command does not roll back what setValue wrote.
        QCOMPARE(knob.count, 9);
        QCOMPARE(p.undoStack.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCommands)

} // namespace tst_commands

#include "tst_commands.moc"
