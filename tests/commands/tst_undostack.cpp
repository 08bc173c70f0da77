#include "Project.h"
#include "UndoStack.h"

#include <QSignalSpy>
#include <QTest>

class TestUndoStack : public QObject
{
    Q_OBJECT
private slots:
    void setCleanMarksThePosition()
    {
        Project project(4, 4);
        UndoStack &stack = project.undoStack;
        QCOMPARE(stack.index(), 0);
        QCOMPARE(stack.cleanIndex(), -1);
        QCOMPARE(stack.limit, 8);
        QSignalSpy clean(&stack, &UndoStack::cleanStateChanged);
        QSignalSpy relay(&project, &Project::undoCleanStateChanged);
        stack.setClean();
        stack.setClean();
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.first().first().toBool(), true);
        QCOMPARE(relay.count(), 1);
        QVERIFY(stack.isClean());
        stack.breakMerge(); // nothing to break, must not block or crash
    }
};

QTEST_GUILESS_MAIN(TestUndoStack)
#include "tst_undostack.moc"
