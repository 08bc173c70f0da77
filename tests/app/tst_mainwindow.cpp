/*
 * Checks what a plain MainWindow does on its own and as the installed AppServices. Constructing a
 * window makes it the current services, and messages sent through them reach the presenter set on
 * MessageDialog; destroying it clears the installation unless other services have taken its place.
 * The presenter, the installed services and appWindow are shared by the whole process, so a test
 * that changes one puts it back before it ends.
 */
#include "MainWindow.h"
#include "MessageDialog.h"

#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_mainwindow {

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAreHarmless()
    {
        MainWindow window;
        appWindow = &window;
        window.showStatusTip(QStringLiteral("tip"), true);
        // A null command has to be accepted without effect.
        window.executeCommand(nullptr, nullptr);
        // The rectangle is dropped: reading it back gives a null QRect, with zero width and
        // height, not the one passed in.
        window.setClipboardRect(QRect(10, 20, 30, 40));
        QVERIFY(!window.clipboardRect().isValid());
        QVERIFY(window.clipboardRect().isNull());
        QVERIFY(!window.project() && !window.tools() && !window.currentTool() && !window.previousTool());
        QVERIFY(!window.activeFilter());
        QVERIFY(!window.isEditingAFilter());
        appWindow = nullptr;
    }

    void messagesGoToAnInstalledPresenter()
    {
        QStringList seen;
        // The lambda refers to the local list, so the previous presenter must be restored before
        // the test returns.
        MessageDialog::Presenter previous = MessageDialog::setPresenter(
            [&](const QString &title, const QString &text) { seen << title << text; });
        MessageDialog::showMessage(QStringLiteral("Title"), QStringLiteral("Text"));
        MessageDialog::setPresenter(previous);
        QCOMPARE(seen, (QStringList{"Title", "Text"}));
    }

    // The folders below the window reach it only as the installed services.
    void aWindowIsTheServicesWhileItLives()
    {
        // Fails if an earlier test left services installed.
        QVERIFY(!AppServices::instance());
        QStringList seen;
        MessageDialog::Presenter previous = MessageDialog::setPresenter(
            [&](const QString &title, const QString &text) { seen << title << text; });
        {
            MainWindow window;
            QCOMPARE(AppServices::instance(), static_cast<AppServices *>(&window));
            QCOMPARE(AppServices::instance()->windowWidget(), static_cast<QWidget *>(&window));
            AppServices::instance()->showMessage(QStringLiteral("Out Of Memory"),
                                                 QStringLiteral("Error: Out of memory"));
        }
        // The inner scope has ended, so the window is already gone here and the last check sees no
        // services.
        MessageDialog::setPresenter(previous);
        QCOMPARE(seen, (QStringList{"Out Of Memory", "Error: Out of memory"}));
        QVERIFY(!AppServices::instance());
    }

    // A window going leaves services installed after it alone.
    void aWindowLeavesOtherServicesInstalled()
    {
        AppServices other;
        // Held by pointer so that it can be destroyed after the other services are installed over
        // it.
        auto window = std::make_unique<MainWindow>();
        AppServices::install(&other);
        window.reset();
        QCOMPARE(AppServices::instance(), &other);
        // The services object is a local, so it must be uninstalled before it goes out of scope.
        AppServices::install(nullptr);
    }
};

QTEST_MAIN(TestMainWindow)

} // namespace tst_mainwindow

#include "tst_mainwindow.moc"
