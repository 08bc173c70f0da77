/*
 * Drives the text tool with synthetic mouse and key events and checks the text, the caret and the
 * project history. TextScene joins a project, a canvas, the tool and a window that runs commands,
 * so an action takes the path from event to tool to command to undo stack. Most tests begin with
 * write(), which clicks to create a layer and types into it. Two undo records are involved, the
 * steps of the QTextDocument and the project's own stack, and several tests check that they stay
 * in step. The last test covers the project mutex that guards changes to the layer.
 */
#include "BlockedThreads.h"
#include "CanvasCommands.h"
#include "Command.h"
#include "FontWeight.h"
#include "ImageCanvas.h"
#include "MainWindow.h"
#include "Project.h"
#include "SelectionCommands.h"
#include "TextLayer.h"
#include "TextTool.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QFontDatabase>
#include <QTest>
#include "TestMain.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWindow>

#include <atomic>
#include <thread>

namespace tst_texttool {

namespace {

// Runs the tool's commands on one project, as the main window does.
class TextWindow : public MainWindow {
public:
    explicit TextWindow(Project *p)
        : target(p)
    {
        // The tool finds its window through this global, so there can be one TextWindow at a time;
        // the destructor clears it again.
        appWindow = this;
    }
    ~TextWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        // A true result leaves the command with the caller, which has to delete it. After false it
        // belongs to the history and must not be touched here.
        if (Command::executeOn(command, target))
            delete command;
    }

    Project *target;
};

// Sets the modifiers that the application as a whole reports. The mouse calls of the tool have no
// modifier argument, so this is how a test holds Shift during a click or drag. The state lasts
// until the next call, so a test has to release it again.
void holdModifiers(Qt::KeyboardModifiers modifiers)
{
    // One window for the whole run, created on first use and left undeleted. It receives the key
    // events and is not shown.
    static QWindow *const window = new QWindow;
    // The modifiers argument sets the reported state, whatever key is sent with it. That is why
    // the same call also releases everything when given NoModifier.
    QTest::keyPress(window, Qt::Key_Shift, modifiers);
    QCOMPARE(QGuiApplication::keyboardModifiers(), modifiers);
}

// A canvas at zoom 1 (view pixels are image pixels) over an empty project
// with the text tool current.
struct TextScene {
    TextScene()
        : project(new Project(400, 240))
        , window(project)
    {
        // The canvas and project are ready before the tool is made current, because setTool() on
        // the project activates it. The last call clears modifiers that an earlier test may have
        // left held.
        project->setIsActive(true);
        canvas.setSize(QSizeF(400, 240));
        canvas.setProject(project);
        canvas.setZoom(1.0f);
        canvas.setTool(&tool);
        project->setTool(&tool);
        holdModifiers(Qt::NoModifier);
    }
    ~TextScene()
    {
        // The body runs before the members are destroyed, so the tool and canvas are still alive
        // here. Both let go of the project before it is deleted.
        canvas.setTool(nullptr);
        project->setTool(nullptr);
        canvas.setProject(nullptr);
        delete project;
    }
    void press(float x, float y)
    {
        const float p[2] = {x, y};
        tool.mousePress(&canvas, project, p, 1.0f);
    }
    void move(float x, float y, float pressure)
    {
        const float p[2] = {x, y};
        // The pressure tells the kinds of move apart: 1 drags with the button down, 0 is a release
        // or a hover.
        tool.mouseMove(&canvas, project, p, pressure);
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        // Gives back whether the tool took the key; false means it is left for others to handle.
        return tool.keyPress(&canvas, project, &event);
    }
    void type(const QString &text)
    {
        // Letters go out as Key_A with the real character as event text, since the text is what
        // gets inserted. A newline has to be a Return key carrying a carriage return, as a
        // keyboard sends it.
        for (const QChar c : text)
            key(c == QLatin1Char('\n') ? Qt::Key_Return : Qt::Key_A, Qt::NoModifier,
                c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c));
    }
    // A new text layer at the point holding the text, being edited.
    TextLayer *write(const QString &text, float x = 60, float y = 40)
    {
        // The press creates the layer and starts editing; the move with pressure 0 releases the
        // button, so that no drag is under way while typing.
        press(x, y);
        move(x, y, 0.0f);
        type(text);
        return tool.textLayer();
    }
    QTextDocument *document() { return tool.textLayer()->document(); }
    QTextCursor *cursor() { return tool.textCursor(); }
    int history()
    {
        // The undo stack is read under the project mutex, here and in lastEntry().
        QMutexLocker locker(&project->projectMutex);
        return project->undoStack.count();
    }
    QString lastEntry()
    {
        QMutexLocker locker(&project->projectMutex);
        HistoryCommand *c = project->undoStack.commandToUndo();
        // An empty name means there is nothing left to undo.
        return c ? c->name() : QString();
    }
    // The canvas point in the middle of a character of the edited text.
    QPointF charCentre(int position)
    {
        // Asking for the size lays out a document no one has shown yet.
        document()->size();
        QTextBlock block = document()->findBlock(position);
        // A text line counts from the start of its block, so the document position is reduced by
        // the position of the block.
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        const qreal x0 = line.cursorToX(position - block.position());
        const qreal x1 = line.cursorToX(position - block.position() + 1);
        qreal top = 0;
        // Adds up the lines of the blocks above, each height cut to whole pixels. Lines within the
        // character's own block are not added, so the character has to be on the first line of its
        // paragraph.
        for (QTextBlock b = document()->begin(); b != block; b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i)
                top += int(b.layout()->lineAt(i).height());
        const QPointF at = tool.textLayer()->position();
        // The alignment shifts a line sideways. Most callers choose left alignment first.
        const int offset = TextLayer::lineOffset(line, tool.textLayer()->align());
        return QPointF(int(at.x()) + offset + (x0 + x1) / 2, int(at.y()) + top + line.height() / 2);
    }

    Project *project;
    TextWindow window;
    TextTool tool;
    ImageCanvas canvas;
};

// Lists the weight of each character. A cursor reports the format of the character before it, so
// the positions start at 1. The count includes the closing paragraph mark: "abcde" counts 6 and
// gives five weights.
QList<int> weights(QTextDocument *document)
{
    QList<int> all;
    QTextCursor c(document);
    for (int i = 1; i < document->characterCount(); ++i) {
        c.setPosition(i);
        all << fontWeightToLegacy(c.charFormat().fontWeight());
    }
    return all;
}

} // namespace

class TestTextTool : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        TextTool tool;
        QCOMPARE(tool.toolName(), QString("Text"));
        QCOMPARE(tool.shortcutKey(), QKeySequence("T"));
        QCOMPARE(tool.basicControls(), QString("ToolControls/Text.qml"));
        QCOMPARE(tool.icon(), QString("Images/Icons/Text"));
        QCOMPARE(tool.pointSize(), 24.0f);
        // An installed face, so that the option bar's font list shows it.
        QVERIFY(QFontDatabase::families().contains(tool.fontFamily()));
        // An invalid colour means that none has been chosen yet.
        QVERIFY(!tool.textColour().isValid());
        QVERIFY(!tool.isEditing());
    }

    // A click without a text layer makes one at the click, in the current
    // format, as one history entry; each step the document records while
    // typing is one more entry, and undoing them all empties the text.
    void newTextAndTypingHistory()
    {
        TextScene s;
        // Set while there is no layer, these become the format of the text typed later.
        s.tool.setBold(true);
        s.tool.setTextColour(QColor(10, 200, 30));
        s.press(70.6f, 50.2f);
        QCOMPARE(s.history(), 1);
        QCOMPARE(s.lastEntry(), QString("New Layer"));
        TextLayer *layer = s.tool.textLayer();
        QVERIFY(layer);
        QCOMPARE(s.project->selectedLayer(), layer);
        // The click at (70.6, 50.2) is cut to whole pixels, not rounded; rounding would give 71.
        QCOMPARE(layer->position(), QPointF(70, 50));
        QVERIFY(s.tool.isEditing());
        QVERIFY(s.document()->isEmpty());
        // Creating the layer must leave no step in the document, or the two undo records would be
        // out of step from the start.
        QCOMPARE(s.document()->availableUndoSteps(), 0);

        // Can only be attached now, as the click above made the document. QTextDocument joins
        // neighbouring keystrokes into steps, so the test counts the steps and does not assume
        // their number.
        QSignalSpy steps(s.document(), &QTextDocument::undoCommandAdded);
        s.type("Hi\nthere");
        QCOMPARE(s.document()->toPlainText(), QString("Hi\nthere"));
        QVERIFY(steps.count() >= 1);
        QCOMPARE(s.history(), 1 + steps.count());
        QCOMPARE(s.lastEntry(), QString("Edit Text"));
        QTextCursor c(s.document());
        // Looks at the format of the first letter, the one before position 1.
        c.setPosition(1);
        QCOMPARE(fontWeightToLegacy(c.charFormat().fontWeight()), TextTool::boldWeight);
        QCOMPARE(c.charFormat().foreground().color(), QColor(10, 200, 30));

        // Takes back the typing but not the New Layer entry, so the layer is still there with an
        // empty text.
        for (int i = 0; i < steps.count(); ++i)
            s.project->undo();
        QCOMPARE(s.document()->toPlainText(), QString());
    }

    // Typing into a text again, after editing it was left or one of its
    // steps taken back, is a step of its own: one more history entry, and
    // undoing it takes back exactly that typing.
    void typingAgainIsAStepOfItsOwn_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("second");
        // QTextDocument would join letters typed next to each other into one step. Each row puts a
        // different interruption between two runs of typing that has to keep them apart.
        QTest::newRow("escape") << "v" << "escape" << "m";
        QTest::newRow("another tool") << "nr" << "tool" << "hoz";
        QTest::newRow("click outside") << "wy" << "click outside" << "q";
        QTest::newRow("a deletion undone") << "ab" << "undo" << "c";
        QTest::newRow("another command undone") << "xy" << "another undone" << "z";
    }
    void typingAgainIsAStepOfItsOwn()
    {
        QFETCH(QString, first);
        QFETCH(QString, between);
        QFETCH(QString, second);
        TextScene s;
        s.tool.setAlign(TextLayer::LeftJustify);
        s.write(first, 100, 60);
        if (between == "escape") {
            s.key(Qt::Key_Escape);
        } else if (between == "tool") {
            // Taking the tool away and giving it back deactivates and activates it, as a trip to
            // another tool does.
            s.project->setTool(nullptr);
            s.project->setTool(&s.tool);
        } else if (between == "click outside") {
            s.press(390, 230);
            s.move(390, 230, 0.0f);
        } else if (between == "another undone") {
            // Leaves an undone entry that has nothing to do with the text on the stack, so the
            // typing that follows has something to discard. The history keeps the command, hence
            // the false result.
            QVERIFY(!Command::executeOn(new SelectAllCommand, s.project));
            s.project->undo();
        } else {
            // The deletion and its undo leave the text as it was, but with a document step that
            // could still be redone.
            s.key(Qt::Key_Backspace);
            s.project->undo();
        }
        QCOMPARE(s.document()->toPlainText(), first);
        // Just after the last letter.
        const QPointF end = s.charCentre(int(first.size()) - 1) + QPointF(1, 0);
        // One pixel right of the middle is in the right half of the letter, so the caret goes
        // after it.
        s.press(float(end.x()), float(end.y()));
        s.move(float(end.x()), float(end.y()), 0.0f);
        QVERIFY(s.tool.isEditing());
        QCOMPARE(s.cursor()->position(), first.size());
        s.type(second);
        QCOMPARE(s.document()->toPlainText(), first + second);
        QCOMPARE(s.lastEntry(), QString("Edit Text"));

        // What was undone before the typing is no longer there to redo.
        QCOMPARE(s.project->undoStack.index(), s.project->undoStack.count());
        s.project->undo();
        QCOMPARE(s.document()->toPlainText(), first);
        s.project->redo();
        QCOMPARE(s.document()->toPlainText(), first + second);
    }

    // A crop or a resized image gives the text layer a document of its own,
    // made with no steps to undo. The tool leaves the old one: a key is not
    // taken, and a click into the text edits the new one, as one more entry.
    void aReplacedDocumentIsLeft_data()
    {
        QTest::addColumn<bool>("crop");
        QTest::newRow("crop") << true;
        QTest::newRow("resized image") << false;
    }
    void aReplacedDocumentIsLeft()
    {
        QFETCH(bool, crop);
        TextScene s;
        s.tool.setAlign(TextLayer::LeftJustify);
        s.write("Ab", 100, 60);
        // Moving the caret between "A" and "b" makes the "x" a step apart from "Ab", which the
        // last undo of this test relies on.
        s.key(Qt::Key_Left);
        s.type("x");
        QCOMPARE(s.document()->toPlainText(), QString("Axb"));
        QTextDocument *before = s.document();
        // Both commands replace the document. The crop also moves the image origin, and the resize
        // doubles the image from 400 x 240.
        HistoryCommand *command = crop ? new ResizeCanvasCommand(QRect(20, 10, 300, 200), true)
                                       : new ResizeImageCommand(QRect(0, 0, 800, 480), s.project->dpi);
        QVERIFY(!Command::executeOn(command, s.project));
        QVERIFY(s.document() != before);
        QCOMPARE(s.document()->availableUndoSteps(), 0);
        const int entries = s.history();

        // The tool finds on this key that its document has been replaced. It stops editing, and
        // its cursor moves over to the new document; the old text must not receive the letter.
        QVERIFY(!s.key(Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")));
        QVERIFY(!s.tool.isEditing());
        QCOMPARE(s.cursor()->document(), s.document());
        QCOMPARE(before->toPlainText(), QString("Axb"));
        QCOMPARE(s.history(), entries);

        // Worked out from the layer's present position and text, so the click lands behind the "x"
        // after a crop as well as after a resize.
        const QPointF after = s.charCentre(1) + QPointF(1, 0);
        s.press(float(after.x()), float(after.y()));
        s.move(float(after.x()), float(after.y()), 0.0f);
        QVERIFY(s.tool.isEditing());
        s.type("y");
        QCOMPARE(s.document()->toPlainText(), QString("Axyb"));
        QCOMPARE(s.history(), entries + 1);
        QCOMPARE(s.lastEntry(), QString("Edit Text"));
        // Three undos go back in order: the "y" in the new document, then the replacement, then
        // the "x" in the old document.
        s.project->undo();
        QCOMPARE(s.document()->toPlainText(), QString("Axb"));
        s.project->undo();
        // Undo brings back the very same document object, not a copy, so its own undo steps still
        // work.
        QCOMPARE(s.document(), before);
        QCOMPARE(s.document()->toPlainText(), QString("Axb"));
        s.project->undo();
        QCOMPARE(s.document()->toPlainText(), QString("Ab"));
    }

    // Attached (selected, not editing) a style formats the whole text;
    // editing with a selection only the selection. Taking bold off gives the
    // normal weight (50 as files store it), never weight 0.
    void stylesApplyToTextOrSelection_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QList<int>>("expected");
        const int B = TextTool::boldWeight;
        const int N = TextTool::normalWeight;
        QTest::newRow("attached bold") << false << 0 << 0 << true << QList<int> {B, B, B, B, B};
        QTest::newRow("attached unbold") << false << 0 << 0 << false << QList<int> {N, N, N, N, N};
        // A selection from 1 to 3 covers "b" and "c", the second and third letters.
        QTest::newRow("selection bold") << true << 1 << 3 << true << QList<int> {N, B, B, N, N};
        QTest::newRow("selection unbold") << true << 1 << 3 << false << QList<int> {B, N, N, B, B};
    }
    void stylesApplyToTextOrSelection()
    {
        QFETCH(bool, editing);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(bool, bold);
        QFETCH(QList<int>, expected);
        TextScene s;
        // The text is written in the opposite weight, so that the change can be seen in each
        // letter it reaches.
        s.tool.setBold(!bold);
        s.write("abcde");
        const int before = s.history();
        if (editing) {
            s.cursor()->setPosition(selStart);
            // Keeping the anchor at selStart turns the second move into a selection.
            s.cursor()->setPosition(selEnd, QTextCursor::KeepAnchor);
        } else {
            // Another tool and back: attached, not editing.
            s.project->setTool(nullptr);
            s.project->setTool(&s.tool);
            s.key(Qt::Key_Escape);
            QVERIFY(!s.tool.isEditing());
        }
        s.tool.setBold(bold);
        QCOMPARE(weights(s.document()), expected);
        // One call is one entry, however many letters it formats.
        QCOMPARE(s.history(), before + 1);
        QCOMPARE(s.lastEntry(), QString("Edit Text"));
        if (!bold) {
            QTextCursor c(s.document());
            // The letter before this position is inside the changed part: the last one selected,
            // or the fifth of the whole text.
            c.setPosition(selEnd > 0 ? selEnd : 5);
            QCOMPARE(c.charFormat().fontWeight(), int(QFont::Normal));
        }
    }

    // Activation with a text layer selected attaches to it, takes its
    // alignment and shows its format, without editing.
    void activationAttaches()
    {
        TextScene s;
        // The tool is taken away first, so that the later setTool() is a real activation with the
        // layer already selected.
        s.project->setTool(nullptr);
        auto *layer = new TextLayer(s.project);
        QTextCharFormat italic;
        italic.setFontItalic(true);
        // Written straight into the document, so the italic and the alignment can reach the tool
        // only by being read from the layer.
        QTextCursor(layer->document()).insertText(QStringLiteral("xy"), italic);
        layer->setAlign(TextLayer::RightJustify);
        s.project->insertLayer(layer, nullptr);
        s.project->setSelectedLayer(layer);
        s.project->setTool(&s.tool);
        QCOMPARE(s.tool.textLayer(), layer);
        QCOMPARE(s.tool.align(), int(TextLayer::RightJustify));
        QVERIFY(s.tool.italic());
        QVERIFY(!s.tool.isEditing());
        // The key is refused because attaching is not editing.
        QVERIFY(!s.key(Qt::Key_A, Qt::NoModifier, "a"));
        QCOMPARE(s.document()->toPlainText(), QString("xy"));
    }

    // The key table: text, cursor and anchor after one key on "one two"
    // with the cursor at 4 (before "two").
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("anchor");
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        // Columns hold plain ints, as the key and modifier enums are combined and compared as
        // numbers. Selecting everything leaves the anchor at 0 and the caret at 7.
        QTest::newRow("ctrl+a") << int(Qt::Key_A) << ctrl << "" << true << "one two" << 7 << 0;
        QTest::newRow("ctrl+home") << int(Qt::Key_Home) << ctrl << "" << true << "one two" << 0 << 0;
        // With Shift the anchor stays at 4 while the caret moves, which makes a selection.
        QTest::newRow("ctrl+shift+end") << int(Qt::Key_End) << (ctrl | shift) << "" << true << "one two" << 7 << 4;
        QTest::newRow("ctrl+left") << int(Qt::Key_Left) << ctrl << "" << true << "one two" << 0 << 0;
        QTest::newRow("ctrl+right") << int(Qt::Key_Right) << ctrl << "" << true << "one two" << 7 << 7;
        // Without a selection, cut removes the letter after the caret and leaves the clipboard
        // alone.
        QTest::newRow("ctrl+x, no selection") << int(Qt::Key_X) << ctrl << "" << true << "one wo" << 4 << 4;
        QTest::newRow("ctrl+q") << int(Qt::Key_Q) << ctrl << "" << false << "one two" << 4 << 4;
        // The event carries the text "x", yet Alt keeps it from being inserted.
        QTest::newRow("alt+x") << int(Qt::Key_X) << int(Qt::AltModifier) << "x" << false << "one two" << 4 << 4;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << "" << true << "one two" << 0 << 0;
        QTest::newRow("end") << int(Qt::Key_End) << 0 << "" << true << "one two" << 7 << 7;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << "" << true << "one two" << 3 << 3;
        QTest::newRow("shift+right") << int(Qt::Key_Right) << shift << "" << true << "one two" << 5 << 4;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "" << true << "onetwo" << 3 << 3;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << "" << true << "one wo" << 4 << 4;
        // Insert, like F5 below, changes nothing but still counts as handled while editing.
        QTest::newRow("insert") << int(Qt::Key_Insert) << 0 << "" << true << "one two" << 4 << 4;
        QTest::newRow("letter") << int(Qt::Key_Z) << 0 << "z" << true << "one ztwo" << 5 << 5;
        QTest::newRow("no text") << int(Qt::Key_F5) << 0 << "" << true << "one two" << 4 << 4;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, keyText);
        QFETCH(bool, handled);
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, anchor);
        TextScene s;
        s.write("one two");
        s.cursor()->setPosition(4);
        // Marks the clipboard before the key, so that the check below catches a key that writes to
        // it.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        QCOMPARE(s.key(key, Qt::KeyboardModifiers(modifiers), keyText), handled);
        QCOMPARE(s.document()->toPlainText(), text);
        QCOMPARE(s.cursor()->position(), position);
        QCOMPARE(s.cursor()->anchor(), anchor);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("untouched"));
        QVERIFY(s.tool.isEditing());
    }

    // Escape and a blocked keyboard: neither reaches the text.
    void keysThatStayOutOfTheText()
    {
        TextScene s;
        s.write("ab");
        // Blocking refuses keys without ending the editing, so the Escape below still finds
        // something to end and is handled.
        s.tool.blockKeyboardInput(true);
        QVERIFY(!s.key(Qt::Key_C, Qt::NoModifier, "c"));
        s.tool.blockKeyboardInput(false);
        QVERIFY(s.key(Qt::Key_Escape));
        QVERIFY(!s.tool.isEditing());
        QVERIFY(!s.key(Qt::Key_C, Qt::NoModifier, "c"));
        QCOMPARE(s.document()->toPlainText(), QString("ab"));
    }

    // Vertical moves keep the column they started from across a short line;
    // page moves stop at the first and last lines.
    void lineMoves_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("expected");
        // Lines: "wide line here" 0..14, "ab" 15..17, "another wide line" 18..35.
        QTest::newRow("down, down, up, up")
            << 8 << QList<int> {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up} << 8;
        // Position 8 lies further right than "ab" reaches, so the caret stops at the end of that
        // line, position 17.
        QTest::newRow("down onto the short line") << 8 << QList<int> {Qt::Key_Down} << 17;
        // Negative values name a check by place, since the exact letter depends on the font: -1 is
        // the last line and -2 the first, both near the starting x, and -3 is the last line near
        // its left edge.
        QTest::newRow("page down") << 3 << QList<int> {Qt::Key_PageDown} << -1;
        QTest::newRow("page up") << 30 << QList<int> {Qt::Key_PageUp} << -2;
        // Down reaches 17 and Left goes to 16, one letter into "ab". The next Down has to start
        // from there.
        QTest::newRow("left forgets the column") << 8 << QList<int> {Qt::Key_Down, Qt::Key_Left, Qt::Key_Down} << -3;
    }
    void lineMoves()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, expected);
        TextScene s;
        s.tool.setAlign(TextLayer::LeftJustify);
        s.write("wide line here\nab\nanother wide line");
        s.cursor()->setPosition(start);
        const QTextLine first = s.document()->firstBlock().layout()->lineAt(0);
        const QTextBlock lastBlock = s.document()->lastBlock();
        const qreal startX = s.cursor()->block().layout()->lineAt(0).cursorToX(start - s.cursor()->block().position());
        for (int k : keys)
            QVERIFY(s.key(k));
        const int at = s.cursor()->position();
        if (expected == -1) {
            QCOMPARE(s.cursor()->block(), lastBlock);
            // A caret can stand only between letters, so the landing place may differ from the
            // starting x by part of a letter; 12 pixels allow for that.
            QVERIFY(qAbs(lastBlock.layout()->lineAt(0).cursorToX(at - lastBlock.position()) - startX) < 12);
        } else if (expected == -2) {
            QCOMPARE(s.cursor()->block(), s.document()->firstBlock());
            // The first paragraph begins at position 0, so the caret position needs no reduction.
            QVERIFY(qAbs(first.cursorToX(at) - startX) < 12);
        } else if (expected == -3) {
            // From the end of "ab" (x of 2 letters), not from column 8.
            const qreal shortX = s.document()->findBlock(15).layout()->lineAt(0).cursorToX(1);
            QCOMPARE(s.cursor()->block(), lastBlock);
            QVERIFY(lastBlock.layout()->lineAt(0).cursorToX(at - lastBlock.position()) <= shortX + 8);
        } else {
            QCOMPARE(at, expected);
        }
    }

    // Hit tests in canvas coordinates: strict inside the lines, lenient
    // (dragging a selection) above the first and below the last line.
    void hitTests_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<int>("expected");
        QTest::newRow("first letter") << "char0" << false << 0;
        // "abc" takes positions 0 to 3 and the second line starts at 4, so character 5 is the "e".
        QTest::newRow("a letter of line 2") << "char5" << false << 5;
        QTest::newRow("far right") << "right" << false << -1;
        QTest::newRow("far above") << "above" << false << -1;
        QTest::newRow("far above, lenient") << "above" << true << 0;
        // The point is below and to the right of the text, so the lenient test gives its very end,
        // 9. The strict test would give -1 for a miss.
        QTest::newRow("far below, lenient") << "below" << true << 9;
        // Beside the first line the lenient test gives the end of that line, 3, not the end of the
        // text.
        QTest::newRow("far right, lenient") << "right" << true << 3;
    }
    void hitTests()
    {
        QFETCH(QString, where);
        QFETCH(bool, lenient);
        QFETCH(int, expected);
        TextScene s;
        s.tool.setAlign(TextLayer::LeftJustify);
        s.write("abc\ndefgh", 100, 60);
        QPointF p;
        if (where.startsWith("char")) {
            p = s.charCentre(where.mid(4).toInt());
            p.rx() -= 1; // left half: the position before the letter
        } else if (where == "right") {
            p = QPointF(390, s.charCentre(1).y());
        } else if (where == "above") {
            p = QPointF(101, 2);
        } else {
            p = QPointF(300, 235);
        }
        const float pos[2] = {float(p.x()), float(p.y())};
        QCOMPARE(s.tool.hitTest(pos, lenient), expected);
    }

    // Copy gives HTML and plain text; paste takes HTML before plain text.
    void clipboard_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("boldPasted");
        QTest::newRow("plain only") << ""
                                    << "XY"
                                    << "oneXY two" << false;
        QTest::newRow("html first") << "<b>BB</b>"
                                    << "plain"
                                    << "oneBB two" << true;
    }
    void clipboard()
    {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QFETCH(QString, expected);
        QFETCH(bool, boldPasted);
        TextScene s;
        s.write("one two");
        s.cursor()->setPosition(0);
        s.cursor()->setPosition(3, QTextCursor::KeepAnchor);
        QVERIFY(s.key(Qt::Key_C, Qt::ControlModifier));
        // This data belongs to the clipboard and goes away when new data is set, so it is checked
        // before the paste part begins.
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied->hasHtml());
        QCOMPARE(QTextDocumentFragment::fromHtml(copied->html()).toPlainText(), QString("one"));
        QCOMPARE(copied->text(), QString("one"));

        auto *data = new QMimeData;
        // Without HTML the format is left out altogether, so that the paste has to fall back on
        // plain text.
        if (!html.isEmpty())
            data->setHtml(html);
        data->setText(plain);
        // The clipboard takes over the data object, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(data);
        // Drops the selection and stands behind "one", so the paste inserts there and replaces
        // nothing.
        s.cursor()->setPosition(3);
        QVERIFY(s.key(Qt::Key_V, Qt::ControlModifier));
        QCOMPARE(s.document()->toPlainText(), expected);
        QTextCursor c(s.document());
        // The letter before position 4 is the first pasted one.
        c.setPosition(4);
        QCOMPARE(c.charFormat().fontWeight() == QFont::Bold, boldPasted);
    }

    // A drag on the band around the text moves the layer (with Shift along
    // one axis only) and leaves one Move Text entry; undo puts it back.
    void frameDrag_data()
    {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QPointF>("moved");
        QTest::newRow("free") << false << QPointF(30, 12) << QPointF(30, 12);
        QTest::newRow("shift, mostly across") << true << QPointF(30, 12) << QPointF(30, 0);
        QTest::newRow("shift, mostly down") << true << QPointF(-5, 20) << QPointF(0, 20);
    }
    void frameDrag()
    {
        QFETCH(bool, shift);
        QFETCH(QPointF, delta);
        QFETCH(QPointF, moved);
        TextScene s;
        TextLayer *layer = s.write("drag me", 150, 80);
        const QPointF start = layer->position();
        // The text bounds are relative to the layer, so they are moved to where the layer stands
        // on the canvas.
        const QRect frame = layer->textBounds().translated(start.toPoint());
        // Halfway into the band on the left.
        const QPointF grip(frame.left() + 5, frame.center().y());
        const int before = s.history();
        // Hovering with pressure 0 already has to show the move cursor, before a button is
        // pressed.
        s.move(float(grip.x()), float(grip.y()), 0.0f);
        QVERIFY(s.tool.isOverFrame());
        QCOMPARE(s.tool.cursorIndex, 21);
        s.press(float(grip.x()), float(grip.y()));
        QCOMPARE(s.tool.dragMode(), int(TextTool::MovingLayer));
        holdModifiers(shift ? Qt::ShiftModifier : Qt::NoModifier);
        // The drag comes in two moves. The final position must equal one full delta from the
        // start, so the steps must not add up to more.
        s.move(float(grip.x() + delta.x() / 2), float(grip.y() + delta.y() / 2), 1.0f);
        s.move(float(grip.x() + delta.x()), float(grip.y() + delta.y()), 1.0f);
        // Shift is let go before the button. The release must keep the position of the last drag
        // move and not work it out again without the constraint.
        holdModifiers(Qt::NoModifier);
        s.move(float(grip.x() + delta.x()), float(grip.y() + delta.y()), 0.0f);
        QCOMPARE(layer->position(), start + moved);
        QCOMPARE(s.history(), before + 1);
        QCOMPARE(s.lastEntry(), QString("Move Text"));
        QCOMPARE(s.tool.dragMode(), int(TextTool::NoDrag));
        s.project->undo();
        QCOMPARE(layer->position(), start);
        QCOMPARE(s.document()->toPlainText(), QString("drag me"));
    }

    // Clicks while editing: inside the text places the caret (Shift extends
    // the selection), outside the band ends editing without a new layer.
    void clicksWhileEditing()
    {
        TextScene s;
        s.tool.setAlign(TextLayer::LeftJustify);
        s.write("abcdef", 100, 60);
        // One pixel left of the middle is in the left half of the letter, so the click gives the
        // position before it.
        const QPointF c2 = s.charCentre(2) - QPointF(1, 0);
        const QPointF c5 = s.charCentre(5) - QPointF(1, 0);
        s.press(float(c2.x()), float(c2.y()));
        s.move(float(c2.x()), float(c2.y()), 0.0f);
        QCOMPARE(s.cursor()->position(), 2);
        holdModifiers(Qt::ShiftModifier);
        // Shift matters at the press; it is released again before the button is. The caret at 2
        // stays as the anchor and the selection grows to 5.
        s.press(float(c5.x()), float(c5.y()));
        holdModifiers(Qt::NoModifier);
        s.move(float(c5.x()), float(c5.y()), 0.0f);
        QCOMPARE(s.cursor()->selectionStart(), 2);
        QCOMPARE(s.cursor()->selectionEnd(), 5);
        const int layers = int(s.project->layers.size());
        // A click this far out would create a layer if nothing were being edited. Here it just
        // ends the editing.
        s.press(390, 230);
        QVERIFY(!s.tool.isEditing());
        QCOMPARE(int(s.project->layers.size()), layers);
    }

    // Typing, formatting and moving change the layer only while the tool
    // holds the project mutex, which the compositor takes: with the mutex
    // held elsewhere, the change waits for it.
    void changesWaitForTheProjectMutex_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("typing") << "typing";
        QTest::newRow("format") << "format";
        QTest::newRow("move") << "move";
    }
    void changesWaitForTheProjectMutex()
    {
        QFETCH(QString, change);
        TextScene s;
        TextLayer *layer = s.write("wait", 150, 80);
        const QRect frame = layer->textBounds().translated(layer->position().toPoint());
        const QPointF grip(frame.left() + 5, frame.center().y());
        // The press comes before the mutex is taken, so the move alone has to wait for it. In the
        // other rows the whole text is selected: typing replaces "wait" with "x", and the format
        // reaches the first letter, which the snapshot looks at.
        if (change == "move")
            s.press(float(grip.x()), float(grip.y()));
        else
            s.cursor()->select(QTextCursor::Document);

        // Reads the one value that the row changes. It takes no lock itself, because the holder
        // thread calls it with the mutex already held.
        const auto snapshot = [&] {
            return change == "move"  ? QString::number(layer->position().x())
                : change == "typing" ? s.document()->toPlainText()
                                     : QString::number(weights(s.document()).value(0));
        };
        const QString before = snapshot();
        std::atomic<bool> held {false};
        std::atomic<bool> changed {false};
        QString seenWhileHeld;
        // The change runs on this thread, and the holder needs its id to see when it blocks.
        const pid_t changer = fixture::currentThreadId();
        std::thread holder([&] {
            QMutexLocker locker(&s.project->projectMutex);
            held = true;
            // Until the change waits for the mutex; a change that went
            // ahead without it ends the wait at once.
            fixture::waitUntilBlockedOn(changer, s.project->projectMutex, [&] { return changed.load(); });
            seenWhileHeld = snapshot();
        });
        // The change may start only after the holder has the mutex; otherwise it could finish
        // first and prove nothing.
        while (!held)
            std::this_thread::yield();
        if (change == "move")
            s.move(float(grip.x() + 40), float(grip.y()), 1.0f);
        else if (change == "typing")
            s.type("x");
        else
            s.tool.setBold(!s.tool.bold());
        // Set after the change returns. If the change did not wait, this ends the holder's wait,
        // and its snapshot then shows the altered value.
        changed = true;
        // Joining first makes it safe to read the holder's snapshot, which is a plain string
        // without a lock.
        holder.join();
        QCOMPARE(seenWhileHeld, before);
        QVERIFY(snapshot() != before);
    }
};

QTEST_MAIN(TestTextTool)

} // namespace tst_texttool

#include "tst_texttool.moc"
