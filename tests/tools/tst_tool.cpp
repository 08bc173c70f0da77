#include "Project.h"
#include "Tool.h"

#include <QSignalSpy>
#include <QTest>

class RecordingTool : public Tool
{
public:
    QString toolName() override { return QStringLiteral("Recording"); }
    void onActivate(Project *p) override { calls.append(p ? "on" : "on-null"); }
    void onDeactivate(Project *) override { calls.append(activeProject() ? "off" : "off-forgotten"); }
    QStringList calls;
};

class TestTool : public QObject
{
    Q_OBJECT
private slots:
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
        QCOMPARE(tool.calls, (QStringList{"on", "off"}));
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
        tool.setShortcut(QKeySequence(Qt::Key_B));
        QCOMPARE(shortcut.count(), 1);
        QCOMPARE(tool.shortcutText(), QStringLiteral("B"));
        tool.setCursorIndex(1);
        QCOMPARE(cursor.count(), 1);
        QVERIFY(!tool.hasAdvancedControls());
        QCOMPARE(tool.cursorRadius(), QSize(-1, -1));
    }
};

QTEST_GUILESS_MAIN(TestTool)
#include "tst_tool.moc"
