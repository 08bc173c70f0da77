#include "CanvasCursors.h"
#include "Daubrick.h"
#include "DialogView.h"
#include "MessageDialog.h"
#include "QmlTypes.h"

#include <QDialog>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>

namespace {
// Every message Qt gives while the block runs that names a QML file.
QStringList qmlMessages;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("qrc:")) || message.contains(QLatin1String(".qml")))
        qmlMessages << message;
    else if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

// Every QML file of the program loads without an error or a warning (a
// ReferenceError or TypeError in a binding is a failure).
class TestQmlSmoke : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Thimblecrest"));
        QCoreApplication::setApplicationName(QStringLiteral("DaubrickSmokeTest"));
        registerQmlTypes();
        loadCanvasCursors();
        previousHandler = qInstallMessageHandler(collect);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        unloadCanvasCursors();
    }

    void init() { qmlMessages.clear(); }

    // Qt Quick hands the textures of a destroyed view to deleteLater.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void everyFile_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(":/Qml"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString path = it.next().mid(2); // without ":/"
            QTest::newRow(qPrintable(path)) << path;
            ++count;
        }
        QVERIFY2(count >= 10, "the QML resource is missing");
    }

    void everyFile()
    {
        QFETCH(QString, path);
        QQmlEngine engine;
        QList<QQmlError> warnings;
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &w) { warnings << w; });
        DialogView view(nullptr);
        QQmlContext *context = engine.rootContext();
        context->setContextProperty(QStringLiteral("app"), nullptr);
        context->setContextProperty(QStringLiteral("project"), nullptr);
        context->setContextProperty(QStringLiteral("view"), &view);
        context->setContextProperty(QStringLiteral("dialog"), &view);
        context->setContextProperty(QStringLiteral("controller"), nullptr);
        context->setContextProperty(QStringLiteral("buttonBarQml"), QStringLiteral("Dialogs/OkCancelButtons.qml"));

        QQmlComponent component(&engine, qmlUrl(path));
        QTRY_VERIFY(!component.isLoading());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QTest::qWait(50); // timers and loaders
        QStringList texts;
        for (const QQmlError &e : warnings)
            texts << e.toString();
        texts << qmlMessages;
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
    }

    // The main view and a message box as the program builds them.
    void mainWindowAndMessageBoxLoadCleanly()
    {
        char name[] = "daubrick";
        char *argv[] = {name};
        {
            Daubrick window(1, argv);
            window.show();
            QTest::qWait(50);
            MessageDialog message(QStringLiteral("Title"), QStringLiteral("Line one\nLine &amp; two"),
                                  QLatin1String(MessageDialog::twoButtons), QStringLiteral("Yes"),
                                  QStringLiteral("No"), QLatin1String(MessageDialog::warningIcon));
            std::unique_ptr<QDialog> dialog(
                DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), &message, false));
            dialog->show();
            QTest::qWait(150);
        }
        appWindow = nullptr;
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestQmlSmoke)
#include "tst_qmlsmoke.moc"
