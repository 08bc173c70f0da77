/*
 * Runs strokes, undo, redo and compositing against a live Project whose threads are not stopped,
 * and checks that queued commands land in the history in order. Tests build a Fixture, queue dabs
 * or stroke commands, then call something that has to take the queued work into account: another
 * command, an undo, or a request for the composite. Results are read back from layer pixels, the
 * undo stack and the count of commands still alive. Dabs queued before a stroke belong to it;
 * later ones wait for the next stroke.
 */
#include "BitmapLayer.h"
#include "Dab.h"
#include "Project.h"
#include "TestCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTest>
#include "TestMain.h"

namespace tst_commandthread {

namespace {

// The command thread pushes onto the history under the project mutex.
int historyCount(Project *project)
{
    // The locker lives until the return value has been computed, so the count is read under the
    // lock. Reading it this way only observes the history, which lets a test poll without pushing
    // the queue along itself.
    QMutexLocker locker(&project->projectMutex);
    return project->undoStack.count();
}

const unsigned int White = 0xffffffffu;

Dab *redDab(float x, float y, float size = 9.0f)
{
    auto *dab = new Dab;
    dab->colour = QColor(255, 0, 0);
    dab->x = x;
    dab->y = y;
    dab->size = size;
    dab->hardness = 1.0f;
    return dab;
}

struct Fixture
{
    explicit Fixture(int side = 128) : project(new Project(side, side))
    {
        layer = new BitmapLayer(project, side, side);
        layer->surface()->fill(White);
        project->insertLayer(layer, nullptr);
        project->setIsActive(true);
    }
    ~Fixture() { delete project; }

    // A true result from executeOn leaves the command with the caller, who must delete it. After
    // false it belongs to the project and may be running on another thread, so the pointer is not
    // touched again.
    void stroke(int delayMs = 0)
    {
        auto *command = new TestStrokeCommand(QRect(0, 0, project->width, project->height), delayMs);
        if (Command::executeOn(command, project))
            delete command;
    }
    unsigned int layerPixel(int x, int y) const { return layer->surface()->pixelAt(x, y); }

    Project *project;
    BitmapLayer *layer;
};

// What the layers look like, composited apart from the project's passes.
bool compositeMatchesLayers(Project &p)
{
    // Asking for the project's composite comes first, because that call flushes queued strokes;
    // the layers are then in their final state when the expected image is built from them.
    // StepRect corners are inclusive, hence width - 1 and height - 1. One differing pixel fails
    // the comparison.
    ImageSurfaceBase *result = p.compositeSurface();
    ImageSurfaceBase expected(p.width, p.height);
    p.compositeVisibleLayers(&expected, StepRect(0, 0, p.width - 1, p.height - 1));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (result->pixelAt(x, y) != expected.pixelAt(x, y))
                return false;
        }
    }
    return true;
}

} // namespace

class TestCommandThread : public QObject
{
    Q_OBJECT
private slots:
    void strokeRunsOnCommandThreadAndLaterCommandFlushesIt()
    {
        // Declared before the fixture, so it is destroyed after it and still covers the project's
        // destructor.
        Watchdog watchdog(60);
        Fixture f;
        QStringList log;
        auto *stroke = new TestStrokeCommand(QRect(0, 0, 128, 128), 30);
        QVERIFY(!Command::executeOn(stroke, f.project));
        QVERIFY(f.project->canUndo()); // the queued stroke counts
        QVERIFY(!f.project->isClean());
        auto *layerCommand = new LogCommand(&log, QStringLiteral("layer"));
        QVERIFY(!Command::executeOn(layerCommand, f.project));
        // Two entries with the stroke at index 0 show that the second command did not overtake the
        // delayed first one.
        QCOMPARE(f.project->undoStack.count(), 2);
        QCOMPARE(f.project->undoStack.commands.at(0), stroke);
        QCOMPARE(f.project->undoStack.commands.at(1), layerCommand);
    }

    void strokeTakenByTheThreadRunsThere()
    {
        Watchdog watchdog(60);
        Fixture f;
        auto *stroke = new TestStrokeCommand(QRect(0, 0, 128, 128));
        Command::executeOn(stroke, f.project);
        // Nothing here flushes the queue, so the count can reach 1 only if the command thread
        // picks the stroke up unasked.
        QTRY_COMPARE_WITH_TIMEOUT(historyCount(f.project), 1, 10000);
        QCOMPARE(stroke->ranOn, static_cast<QThread *>(&f.project->commandThread));
    }

    void undoRightAfterQueuedStrokeUndoesIt()
    {
        Watchdog watchdog(60);
        Fixture f;
        f.project->queueDab(redDab(20, 20));
        f.stroke(20);
        f.project->undo();
        // Index 0 with a count of 1 means the stroke was pushed and then undone, not dropped from
        // the queue; the redo below relies on that.
        QCOMPARE(f.project->undoStack.index(), 0);
        QCOMPARE(f.project->undoStack.count(), 1);
        QCOMPARE(f.layerPixel(20, 20), White);
        QVERIFY(f.project->canRedo());
        f.project->redo();
        QVERIFY(f.layerPixel(20, 20) != White);
    }

    void commitPaintsOnlyItsOwnStrokesDabs()
    {
        Watchdog watchdog(60);
        Fixture f;
        for (int i = 0; i < 5; ++i)
            f.project->queueDab(redDab(20 + i, 20));
        f.stroke(60); // slow, so the render thread has time to get it wrong
        // Queued after the first stroke was handed over, so this dab must stay off the layer until
        // the second stroke commits, even though a recomposite runs in between.
        f.project->queueDab(redDab(100, 100));
        f.project->recomposite();
        QThread::msleep(20);
        f.project->compositeSurface(); // flushes
        QVERIFY(f.layerPixel(22, 20) != White);
        QCOMPARE(f.layerPixel(100, 100), White);
        f.stroke();
        f.project->compositeSurface();
        QVERIFY(f.layerPixel(100, 100) != White);
        QCOMPARE(f.project->undoStack.count(), 2);
    }

    void dabsWithoutEditSurfaceAreDropped()
    {
        Watchdog watchdog(60);
        Fixture f;
        f.project->setSelectedLayer(nullptr);
        for (int i = 0; i < 20; ++i)
            f.project->queueDab(redDab(10 + i, 10));
        QTRY_VERIFY_WITH_TIMEOUT(!f.project->hasPaintableDabs(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.project->hasPendingWork(), 10000);
    }

    void strokesUndoRedoAndPassesInterleaved()
    {
        // Generous: under ThreadSanitizer a pass runs tens of times slower.
        Watchdog watchdog(250);
        // The counter is static, so the test compares it with its starting value. The inner block
        // ends the fixture's life before the final check.
        const int before = TestStrokeCommand::alive;
        {
            Fixture f(192);
            Project &p = *f.project;
            QRandomGenerator random(7);
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < 60 && clock.elapsed() < 4000; ++i) {
                for (int d = 0; d < 4; ++d)
                    p.queueDab(redDab(float(random.bounded(192)), float(random.bounded(192)), 6.0f));
                f.stroke(i % 7 == 0 ? 5 : 0);
                // Rounds divisible by 15 undo and then redo; other multiples of 3 only undo, and
                // other multiples of 5 only redo. The fixed seed keeps dab positions the same in
                // each run, while thread timing still varies.
                if (i % 3 == 0)
                    p.undo();
                if (i % 5 == 0)
                    p.redo();
                p.setView(QRect(0, 0, 192, 192), QPointF(), (i % 2) ? 0.5f : 1.0f);
                p.recomposite();
                if (i % 11 == 0)
                    QCoreApplication::processEvents();
            }
            p.setView(QRect(0, 0, 192, 192), QPointF(), 1.0f);
            QVERIFY(compositeMatchesLayers(p));
            // Undo and redo while the render thread keeps compositing.
            clock.restart();
            for (int i = 0; i < 20 && clock.elapsed() < 3000; ++i) {
                p.recomposite();
                if (i % 2)
                    p.redo();
                else
                    p.undo();
            }
            QVERIFY(compositeMatchesLayers(p));
        }
        QCOMPARE(TestStrokeCommand::alive, before);
    }

    void destroyedWithWorkQueued()
    {
        Watchdog watchdog(60);
        const int before = TestStrokeCommand::alive;
        {
            Fixture f;
            // The slow first stroke keeps the command thread busy while three more pile up behind
            // it. The last dab has no stroke to commit it, and both kinds of composite are
            // requested just before the project is deleted.
            f.stroke(100);
            for (int i = 0; i < 3; ++i) {
                f.project->queueDab(redDab(float(10 * i), 10));
                f.stroke();
            }
            f.project->queueDab(redDab(60, 60));
            f.project->recomposite();
            f.project->scheduleHqComposite();
        }
        // Queued commands are deleted with the project, never run after it.
        QCOMPARE(TestStrokeCommand::alive, before);
    }
};

QTEST_GUILESS_MAIN(TestCommandThread)

} // namespace tst_commandthread

#include "tst_commandthread.moc"
