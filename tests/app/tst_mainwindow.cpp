#include "MainWindow.h"
#include "MessageDialog.h"

#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAreHarmless()
    {
        MainWindow window;
        appWindow = &window;
        window.showStatusTip(QStringLiteral("tip"), true);
        window.executeCommand(nullptr, nullptr);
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
        MessageDialog::Presenter previous = MessageDialog::setPresenter(
            [&](const QString &title, const QString &text) { seen << title << text; });
        MessageDialog::showMessage(QStringLiteral("Title"), QStringLiteral("Text"));
        MessageDialog::setPresenter(previous);
        QCOMPARE(seen, (QStringList{"Title", "Text"}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
