/*
 * Checks the dialogs built from a QWidget frame around a QML view, and the message helpers on top
 * of them. Some tests only create a dialog and inspect its flags and its QML context; others show
 * it without blocking, press keys or buttons and compare the result it closes with. The helpers
 * would block, so their tests swap in a runner that gets the finished dialog and returns a result
 * in its place. Runner and presenter outlast a test, so whoever sets one must put the previous one
 * back. The main window is shared by all tests and has to be set as appWindow before any helper
 * runs.
 */
#include "DialogView.h"
#include "MainWindow.h"
#include "MessageDialog.h"
#include "QmlTypes.h"

#include <QDialog>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_dialogview {

namespace {

// A bare controller: the dialog finds these properties by name through the meta object. An empty
// buttonBarControls stands for the default bar with Ok and Cancel.
class Controller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controls MEMBER controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls MEMBER buttonBarControls CONSTANT)
public:
    QString controls = QStringLiteral("Dialogs/MessageDialog.qml");
    QString buttonBarControls;
};

DialogView *viewOf(QDialog *dialog)
{
    return dialog->findChild<DialogView *>();
}

// The loader of the dialog's body, in the frame under the root: it fades in
// once the frame has opened to its full height.
QQuickItem *bodyLoader(DialogView *view)
{
    // Walks the visual children two levels down, root to frame to loader. The class is compared by
    // name because QQuickLoader isn't part of Qt's public headers.
    for (QQuickItem *frame : view->rootObject()->childItems()) {
        for (QQuickItem *child : frame->childItems()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickLoader") == 0)
                return child;
        }
    }
    return nullptr;
}

// Shows a dialog without blocking, lets `act` work on it, and returns the
// result it closed with (-1 when it did not close).
int runShown(QDialog *dialog, const std::function<void(DialogView *)> &act)
{
    // The spy is in place before the dialog shows, so no early close is missed. The failures are
    // negative (-1 still open, -2 never exposed, -3 body never faded in) to stay apart from the
    // real results 0, 1 and 2.
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return -2;
    // The frame has opened and the body stands where it is pressed.
    QQuickItem *body = bodyLoader(viewOf(dialog));
    // A press before the fade has ended could miss, as the body is still moving into place.
    if (!body || !QTest::qWaitFor([body]() { return body->opacity() == 1.0; }, 10000))
        return -3;
    act(viewOf(dialog));
    // `act` may already have closed the dialog. Waiting then would be for a second signal that
    // never comes, so the spy is looked at first.
    if (finished.isEmpty() && !finished.wait(2000))
        return -1;
    return finished.at(0).at(0).toInt();
}

// Looks the item up by its objectName; null when there is none, so callers check.
QQuickItem *findItem(DialogView *view, const QString &name)
{
    return view->rootObject()->findChild<QQuickItem *>(name);
}

} // namespace

class TestDialogView : public QObject
{
    Q_OBJECT
private:
    MainWindow window;

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        // The message helpers have no parent argument and use this window as the parent of their
        // dialogs.
        appWindow = &window;
    }

    // Qt Quick hands the textures of a destroyed view to deleteLater.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The window is a member and dies with the test object; the global must not point to it any
    // longer.
    void cleanupTestCase() { appWindow = nullptr; }

    void qmlUrlOfAPath()
    {
        QCOMPARE(qmlUrl(QStringLiteral("Qml/DialogView.qml")), QUrl(QStringLiteral("qrc:///Qml/DialogView.qml")));
    }

    void buttonBar_data()
    {
        QTest::addColumn<int>("controllerKind"); // 0 none, 1 without the property, 2 empty, 3 given
        QTest::addColumn<QString>("bar");
        QTest::newRow("no controller") << 0 << "Dialogs/OkCancelButtons.qml";
        QTest::newRow("no property") << 1 << "Dialogs/OkCancelButtons.qml";
        QTest::newRow("empty") << 2 << "Dialogs/OkCancelButtons.qml";
        QTest::newRow("given") << 3 << "Dialogs/OkButtons.qml";
    }

    void buttonBar()
    {
        QFETCH(int, controllerKind);
        QFETCH(QString, bar);
        QObject plain;
        Controller controller;
        // Used by kinds 2 and 3 alone. Kind 0 passes no controller and kind 1 a plain QObject
        // without the property; both must fall back to the default bar just like the empty string.
        controller.buttonBarControls = controllerKind == 3 ? QStringLiteral("Dialogs/OkButtons.qml") : QString();
        QObject *c = controllerKind == 0 ? nullptr : controllerKind == 1 ? &plain : &controller;
        // The dialog is declared after its controller and so destroyed first, while the QML may
        // still be bound to the controller.
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), c, false));
        DialogView *view = viewOf(dialog.get());
        QVERIFY(view);
        QVERIFY(!dialog->isVisible());
        QQmlContext *context = view->rootContext();
        QCOMPARE(context->contextProperty(QStringLiteral("buttonBarQml")).toString(), bar);
        QCOMPARE(context->contextProperty(QStringLiteral("controller")).value<QObject *>(), c);
        // QML reaches the same view under two names: "dialog" is the DialogView too, not the
        // QDialog around it.
        QCOMPARE(context->contextProperty(QStringLiteral("view")).value<QObject *>(), view);
        QCOMPARE(context->contextProperty(QStringLiteral("dialog")).value<QObject *>(), view);
        QCOMPARE(context->contextProperty(QStringLiteral("app")).value<QObject *>(), &window);
        // Passes for a null project as well as for a property that isn't set.
        QVERIFY(!context->contextProperty(QStringLiteral("project")).value<QObject *>());
        QCOMPARE(view->parentWidget(), dialog.get());
    }

    // The title goes through the view to the dialog's window title. Setting the same text again
    // must not signal.
    void titleIsSetOnce()
    {
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), nullptr, false));
        DialogView *view = viewOf(dialog.get());
        QSignalSpy changed(view, &DialogView::titleChanged);
        view->setTitle(QStringLiteral("Grid"));
        view->setTitle(QStringLiteral("Grid"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Grid"));
    }

    void translucentDialog()
    {
        // The last argument asks for translucency. The second dialog below shows that the frame is
        // kept without it.
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), nullptr, true));
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
        std::unique_ptr<QDialog> plain(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), nullptr, false));
        QVERIFY(!(plain->windowFlags() & Qt::FramelessWindowHint));
    }

    void keysAndButtons_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        // A row gives either a key or a button. Key rows leave the bar empty and so get the
        // default one; button rows have key 0.
        QTest::newRow("Escape") << "" << int(Qt::Key_Escape) << "" << 0;
        QTest::newRow("Return") << "" << int(Qt::Key_Return) << "" << 1;
        QTest::newRow("Enter") << "" << int(Qt::Key_Enter) << "" << 1;
        const QString sdc = QStringLiteral("Dialogs/SaveDiscardCancelButtons.qml");
        QTest::newRow("Save") << sdc << 0 << "saveButton" << 1;
        // 2 is neither accepted nor rejected, so QDialog emits just finished() for it.
        QTest::newRow("Discard") << sdc << 0 << "discardButton" << 2;
        QTest::newRow("Cancel") << sdc << 0 << "cancelButton" << 0;
    }

    void keysAndButtons()
    {
        QFETCH(QString, bar);
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(int, result);
        Controller controller;
        controller.buttonBarControls = bar;
        MessageDialog message(QStringLiteral("T"), QStringLiteral("Text"), bar, QString(), QString(), QString());
        // The key rows run a real message dialog, the button rows the bare controller with the bar
        // under test.
        QObject *c = bar.isEmpty() ? static_cast<QObject *>(&message) : &controller;
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), c, false));
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        const int got = runShown(dialog.get(), [&](DialogView *view) {
            if (key) {
                // The key goes to the view and not to the dialog around it.
                QTest::keyClick(view, Qt::Key(key));
            } else {
                QQuickItem *item = findItem(view, button);
                // Failing here leaves only the lambda. The dialog then stays open, and runShown()
                // gives -1 after its two seconds.
                QVERIFY(item);
                // The button is nested in other items, so its middle is mapped to scene
                // coordinates, which are the view's own.
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
            }
        });
        QCOMPARE(got, result);
        // Result 1 emits accepted() once, 0 rejected() once, and Discard with 2 neither of them.
        QCOMPARE(accepted.count(), result == 1 ? 1 : 0);
        QCOMPARE(rejected.count(), result == 0 ? 1 : 0);
    }

    void dialogTakesTheSizeOfItsQml()
    {
        MessageDialog message(QStringLiteral("T"),
                              QStringLiteral("Error: Could not save file\n/home/me/a &amp; b.png\nDisk full"),
                              QLatin1String(MessageDialog::oneButton), QString(), QString(),
                              QLatin1String(MessageDialog::warningIcon));
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), &message, false));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        DialogView *view = viewOf(dialog.get());
        // The QML sets this once its size is settled; a size read earlier could still change.
        QTRY_VERIFY(view->rootObject()->property("sized").toBool());
        // The QML's size is fractional; the dialog is within a pixel of it.
        const QSizeF qmlSize = view->rootObject()->size();
        QTRY_VERIFY(std::abs(dialog->width() - qmlSize.width()) < 1.0
                    && std::abs(dialog->height() - qmlSize.height()) < 1.0);
        QVERIFY(dialog->width() >= 300);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("T"));
        // With this variable set, a picture of the dialog is saved in that folder for looking at.
        // Nothing is checked on it.
        const QString artefacts = qEnvironmentVariable("DAUBRICK_ARTEFACTS");
        if (!artefacts.isEmpty())
            view->grabFramebuffer().save(artefacts + QStringLiteral("/message_dialog.png"));
        dialog->done(0);
    }

    // The helpers' table: which bar, captions and icon each one asks for.
    void messageHelpers_data()
    {
        // The number picks the case in messageHelpers(), so rows and cases must be kept in step.
        // Captions a helper doesn't take are expected as "Ok" and "Cancel", even where the bar has
        // no second button.
        QTest::addColumn<int>("helper");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("icon");
        const QString one = QStringLiteral("Dialogs/OkButtons.qml");
        const QString two = QStringLiteral("Dialogs/OkCancelButtons.qml");
        const QString info = QStringLiteral("../Images/Icons/DialogInfo.png");
        const QString warn = QStringLiteral("../Images/Icons/DialogWarn.png");
        QTest::newRow("showMessage") << 0 << one << "Ok" << "Cancel" << info;
        QTest::newRow("showMessageIcon warning") << 1 << one << "Ok" << "Cancel" << warn;
        QTest::newRow("showMessageIcon plain") << 2 << one << "Ok" << "Cancel" << info;
        QTest::newRow("showMessageOk") << 3 << one << "Got it" << "Cancel" << info;
        QTest::newRow("question") << 4 << two << "Yes" << "No" << info;
        QTest::newRow("questionIcon warning") << 5 << two << "Yes" << "No" << warn;
    }

    void messageHelpers()
    {
        QFETCH(int, helper);
        QFETCH(QString, bar);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        QFETCH(QString, icon);
        QVariantMap seen;
        // Runs in place of the blocking dialog. The values are copied out here because the
        // helper's dialog and controller needn't exist any more once it returns.
        DialogView::Runner previous = DialogView::setRunner([&](QDialog *dialog) {
            auto *c = viewOf(dialog)->rootContext()->contextProperty(QStringLiteral("controller")).value<QObject *>();
            // Read by name, the way QML sees them; a renamed property would come back empty and
            // fail below.
            for (const char *p : {"controls", "buttonBarControls", "title", "text", "okText", "cancelText", "icon"})
                seen.insert(QLatin1String(p), c->property(p));
            seen.insert(QStringLiteral("parent"), QVariant::fromValue<QObject *>(dialog->parent()));
            return int(DialogView::Accept);
        });
        const QString title = QStringLiteral("Title");
        const QString text = QStringLiteral("Text");
        // Stays -1 for the helpers that return nothing; just the two questions set it.
        int result = -1;
        switch (helper) {
        case 0: MessageDialog::showMessage(title, text); break;
        case 1: MessageDialog::showMessageIcon(title, text, true); break;
        case 2: MessageDialog::showMessageIcon(title, text, false); break;
        case 3: MessageDialog::showMessageOk(title, text, QStringLiteral("Got it")); break;
        case 4: result = MessageDialog::question(title, text, QStringLiteral("Yes"), QStringLiteral("No")); break;
        case 5:
            result = MessageDialog::questionIcon(title, text, QStringLiteral("Yes"), QStringLiteral("No"), true);
            break;
        }
        // Put back before the comparisons: a failing one returns from the test at once, and the
        // runner left behind would refer to the dead `seen`.
        DialogView::setRunner(previous);
        QCOMPARE(seen.value(QStringLiteral("controls")).toString(), QStringLiteral("Dialogs/MessageDialog.qml"));
        QCOMPARE(seen.value(QStringLiteral("buttonBarControls")).toString(), bar);
        QCOMPARE(seen.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(seen.value(QStringLiteral("text")).toString(), text);
        QCOMPARE(seen.value(QStringLiteral("okText")).toString(), ok);
        QCOMPARE(seen.value(QStringLiteral("cancelText")).toString(), cancel);
        QCOMPARE(seen.value(QStringLiteral("icon")).toString(), icon);
        QCOMPARE(seen.value(QStringLiteral("parent")).value<QObject *>(), &window);
        if (helper >= 4)
            QCOMPARE(result, int(DialogView::Accept));
    }

    void questionClosedWithTheSecondButtonRejects()
    {
        // This runner really shows the dialog but doesn't block, so the whole way from the
        // button's signal to the helper's return value is covered.
        DialogView::Runner previous = DialogView::setRunner([](QDialog *dialog) {
            return runShown(dialog, [](DialogView *view) {
                QQuickItem *bar = nullptr;
                for (QQuickItem *item : view->rootObject()->findChildren<QQuickItem *>()) {
                    // The bar is known by the signal it offers, not by a name. The signature must
                    // be in normalised form, with its parentheses.
                    if (item->metaObject()->indexOfSignal("cancelClicked()") >= 0)
                        bar = item;
                }
                QVERIFY(bar);
                // Invoking a signal by name emits it, as a click on the second button would.
                QMetaObject::invokeMethod(bar, "cancelClicked");
            });
        });
        const int result = MessageDialog::question(QStringLiteral("Q"), QStringLiteral("Sure?"), QStringLiteral("Yes"),
                                                   QStringLiteral("No"));
        DialogView::setRunner(previous);
        QCOMPARE(result, int(DialogView::Reject));
    }

    // Texts are rich text: newlines break lines, and an escaped file name
    // shows its "&" rather than "&amp;".
    void messageTextIsRichText()
    {
        const QString path = QStringLiteral("/tmp/a&b <c>.png");
        // The caller escapes the path, the dialog doesn't: it can't tell a file name from wanted
        // markup. toRichText() just replaces line breaks, so "&amp;" must come out once and not as
        // "&amp;amp;".
        MessageDialog message(QStringLiteral("T"), QStringLiteral("Could not save\n%1").arg(path.toHtmlEscaped()),
                              QString(), QString(), QString(), QString());
        QCOMPARE(message.richText(), QStringLiteral("Could not save<br>/tmp/a&amp;b &lt;c&gt;.png"));
        std::unique_ptr<QDialog> dialog(
            DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), &message, false));
        DialogView *view = viewOf(dialog.get());
        QQuickItem *text = findItem(view, QStringLiteral("messageText"));
        QVERIFY(text);
        QCOMPARE(text->property("textFormat").toInt(), 1); // Text.RichText
        QCOMPARE(text->property("text").toString(), message.richText());
        // "\r\n" is one break and must not give two.
        QCOMPARE(MessageDialog::toRichText(QStringLiteral("a\r\nb\nc")), QStringLiteral("a<br>b<br>c"));
    }

    void presenterStillReceivesMessages()
    {
        QStringList seen;
        // Gets the bare title and text and takes the place of the dialog.
        MessageDialog::Presenter previous = MessageDialog::setPresenter(
            [&](const QString &title, const QString &text) { seen << title << text; });
        bool ran = false;
        // Notes whether a dialog was run in spite of the presenter, and returns at once so that
        // such a failure can't block the test.
        DialogView::Runner previousRunner = DialogView::setRunner([&](QDialog *) {
            ran = true;
            return 0;
        });
        MessageDialog::showMessageIcon(QStringLiteral("T"), QStringLiteral("X"), true);
        // Both are restored before the checks, since they refer to locals of this test and a
        // failed check returns early.
        DialogView::setRunner(previousRunner);
        MessageDialog::setPresenter(previous);
        QCOMPARE(seen, (QStringList{"T", "X"}));
        QVERIFY(!ran);
    }
};

QTEST_MAIN(TestDialogView)

} // namespace tst_dialogview

#include "tst_dialogview.moc"
