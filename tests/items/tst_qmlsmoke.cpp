#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "BrushPreviewItem.h"
#include "BrushTool.h"
#include "CanvasCursors.h"
#include "Daubrick.h"
#include "DialogView.h"
#include "HistogramItem.h"
#include "ImagePreviewItem.h"
#include "ImageSurface.h"
#include "MessageDialog.h"
#include "NewProjectDialog.h"
#include "ObjectModel.h"
#include "QmlStandIns.h"
#include "QmlMessages.h"
#include "QmlTypes.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSet>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTest>
#include "TestMain.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tst_qmlsmoke {

namespace {
// Every message Qt gives while the block runs that names a QML file.
QStringList &qmlMessages = qmlmessages::collected();
} // namespace

// Every QML file of the program loads without an error or a warning (a
// ReferenceError or TypeError in a binding is a failure): once bare, as a
// dialog body sees it without a project, and once with a window object and
// a project of several kinds of layer, so that the bindings of the panels'
// rows run too. The files are found in the resource, so files added later
// are covered as well.
class TestQmlSmoke : public QObject
{
    Q_OBJECT
private:
    static void addEveryFile()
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

    // Runs the event loop until every timer of up to 50 ms that the object
    // and its children start with has fired once (or was stopped), with what
    // it sets off (a loader's load, a size, a later binding).
    static bool runStartingTimers(QObject *root)
    {
        struct Started
        {
            QPointer<QObject> timer;
            std::unique_ptr<QSignalSpy> fired;
            bool done() const { return !timer || !fired->isEmpty() || !timer->property("running").toBool(); }
        };
        std::vector<Started> started;
        for (QObject *o : root->findChildren<QObject *>()) {
            if (qstrcmp(o->metaObject()->className(), "QQmlTimer") == 0 && o->property("running").toBool()
                && o->property("interval").toInt() <= 50)
                started.push_back({o, std::make_unique<QSignalSpy>(o, SIGNAL(triggered()))});
        }
        const bool allDone = QTest::qWaitFor(
            [&]() { return std::all_of(started.begin(), started.end(), [](const Started &s) { return s.done(); }); },
            30000);
        QCoreApplication::processEvents();
        return allDone;
    }

    // One engine serves every file, so that the files they share (widgets,
    // the theme) are compiled once; each file gets a context of its own.
    QStringList load(const QString &path, QObject *app, QObject *project)
    {
        QList<QQmlError> warnings;
        const QMetaObject::Connection collecting = QObject::connect(
            engine.get(), &QQmlEngine::warnings, engine.get(), [&](const QList<QQmlError> &w) { warnings << w; });
        const auto stopCollecting = qScopeGuard([&]() { QObject::disconnect(collecting); });
        DialogView view(nullptr);
        QQmlContext context(engine->rootContext());
        context.setContextProperty(QStringLiteral("app"), app);
        context.setContextProperty(QStringLiteral("project"), project);
        context.setContextProperty(QStringLiteral("view"), &view);
        context.setContextProperty(QStringLiteral("dialog"), &view);
        context.setContextProperty(QStringLiteral("controller"), nullptr);
        context.setContextProperty(QStringLiteral("buttonBarQml"), QStringLiteral("Dialogs/OkCancelButtons.qml"));

        QQmlComponent component(engine.get(), qmlUrl(path));
        if (!QTest::qWaitFor([&]() { return !component.isLoading(); }))
            return {QStringLiteral("still loading")};
        if (!component.isReady())
            return {component.errorString()};
        std::unique_ptr<QObject> object(component.create(&context));
        if (!object)
            return {component.errorString()};
        // Panels and rows are laid out at a real size.
        if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
            if (item->width() <= 0 || item->height() <= 0)
                item->setSize(QSizeF(800, 600));
        }
        QStringList texts;
        if (!runStartingTimers(object.get()))
            texts << QStringLiteral("a timer it starts did not fire");
        for (const QQmlError &e : warnings)
            texts << e.toString();
        texts << qmlMessages;
        return texts;
    }

    std::unique_ptr<QQmlEngine> engine;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Thimblecrest"));
        QCoreApplication::setApplicationName(QStringLiteral("DaubrickSmokeTest"));
        registerQmlTypes();
        registerMissingQmlStandIns();
        loadCanvasCursors();
        qmlmessages::install();
        engine = std::make_unique<QQmlEngine>();
    }

    void cleanupTestCase()
    {
        engine.reset();
        qmlmessages::uninstall();
        unloadCanvasCursors();
    }

    void init() { qmlMessages.clear(); }

    // Qt Quick hands the textures of a destroyed view to deleteLater.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Every picture the program's sources name by resource path is in the
    // resources: absolute paths, the tool bar's icon bases (plain and
    // selected) and the message dialog's icons, named relative to its QML.
    void namedPicturesExist_data()
    {
        QTest::addColumn<QString>("path");
        const QString root = QStringLiteral(DAUBRICK_SOURCE_DIR);
        const QRegularExpression absolute(QStringLiteral("\"(:/[^\"%]+\\.(?:png|jpg))\""));
        const QRegularExpression toolIcon(QStringLiteral("\"(Images/Icons/\\w+)\""));
        const QRegularExpression relative(QStringLiteral("\"\\.\\./(Images/Icons/\\w+\\.png)\""));
        QSet<QString> paths;
        for (const char *folder : {"engine", "document", "commands", "filters", "tools", "items", "app"}) {
            QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto m = absolute.globalMatch(text); m.hasNext();)
                    paths << m.next().captured(1);
                for (auto m = toolIcon.globalMatch(text); m.hasNext();) {
                    const QString base = QStringLiteral(":/Qml/") + m.next().captured(1);
                    paths << base + QStringLiteral(".png") << base + QStringLiteral("Selected.png");
                }
                for (auto m = relative.globalMatch(text); m.hasNext();)
                    paths << QStringLiteral(":/Qml/") + m.next().captured(1);
            }
        }
        QVERIFY2(paths.size() >= 40, "the sources were not found");
        QStringList sorted(paths.begin(), paths.end());
        sorted.sort();
        for (const QString &path : std::as_const(sorted))
            QTest::newRow(qPrintable(path)) << path;
    }
    void namedPicturesExist()
    {
        QFETCH(QString, path);
        QVERIFY(!QImage(path).isNull());
    }

    void everyFile_data() { addEveryFile(); }

    void everyFile()
    {
        QFETCH(QString, path);
        const QStringList texts = load(path, nullptr, nullptr);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
    }

    void everyFileWithAProject_data() { addEveryFile(); }

    void everyFileWithAProject()
    {
        QFETCH(QString, path);
        Project project(64, 48);
        auto *top = new BitmapLayer(&project, 64, 48);
        top->setName(QStringLiteral("Top"));
        top->setMask(new ImageSurfaceBase(QRect(0, 0, 64, 48)));
        auto *bottom = new BitmapLayer(&project, 64, 48);
        bottom->setName(QStringLiteral("Background"));
        auto *adjustment = new AdjustmentLayer(&project, nullptr);
        project.insertLayer(bottom, nullptr);
        project.insertLayer(adjustment, nullptr);
        project.insertLayer(top, nullptr);
        ObjectModel openProjects;
        openProjects.append(&project);
        ObjectModel recentProjects;
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        StandInRecentItem recent(QStringLiteral("/photos/harbour.png"), picture);
        recentProjects.append(&recent);
        StandInWindow window(&project);
        window.openProjects = &openProjects;
        window.recentProjects = &recentProjects;
        const QStringList texts = load(path, &window, &project);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(QLatin1Char('\n'))));
    }

    // The navigator panel shows the project's histogram, the New Project
    // dialog the clipboard's image, and the brush option bars a sample
    // stroke of the tool's own settings.
    void itemsBoundToTheirSources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("item");
        QTest::newRow("navigator") << "Widgets/NavigatorWidget.qml" << "histogram";
        QTest::newRow("new project") << "Dialogs/NewProjectDialog.qml" << "clipboardPreview";
        QTest::newRow("brush") << "ToolControls/Brush.qml" << "brushPreview";
        QTest::newRow("eraser") << "ToolControls/Erasor.qml" << "brushPreview";
    }

    void itemsBoundToTheirSources()
    {
        QFETCH(QString, path);
        QFETCH(QString, item);
        Project project(64, 48);
        PaintBrush tool;
        QImage copied(30, 20, QImage::Format_ARGB32);
        copied.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(copied);
        NewProjectController controller;
        QGuiApplication::clipboard()->clear();

        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("project"), &project);
        QQmlComponent component(&engine, qmlUrl(QStringLiteral("Qml/") + path));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        if (path.startsWith(QLatin1String("Dialogs")))
            QVERIFY(QMetaObject::invokeMethod(root.get(), "setController",
                                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(&controller))));
        else
            root->setProperty("tool", QVariant::fromValue<QObject *>(&tool));
        auto *shown = root->findChild<QQuickItem *>(item);
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QVERIFY(shown->width() > 0 && shown->height() > 0);
        if (auto *histogram = qobject_cast<HistogramItem *>(shown)) {
            QCOMPARE(histogram->histogram(), project.histogram());
        } else if (auto *preview = qobject_cast<ImagePreviewItem *>(shown)) {
            QCOMPARE(preview->imageProvider(), controller.clipboardImage());
            QCOMPARE(preview->imageProvider()->image().size(), copied.size());
        } else {
            auto *brush = qobject_cast<BrushPreviewItem *>(shown);
            QVERIFY(brush);
            QCOMPARE(brush->brush(), tool.brushSettings());
        }
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    // The main view and a message box as the program builds them.
    void mainWindowAndMessageBoxLoadCleanly()
    {
        char name[] = "daubrick";
        char *argv[] = {name};
        {
            Daubrick window(1, argv);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            MessageDialog message(QStringLiteral("Title"), QStringLiteral("Line one\nLine &amp; two"),
                                  QLatin1String(MessageDialog::twoButtons), QStringLiteral("Yes"),
                                  QStringLiteral("No"), QLatin1String(MessageDialog::warningIcon));
            std::unique_ptr<QDialog> dialog(
                DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), &message, false));
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            auto *view = dialog->findChild<DialogView *>();
            QVERIFY(view && view->rootObject());
            QTRY_VERIFY(view->rootObject()->property("sized").toBool());
            QVERIFY(runStartingTimers(view->rootObject()));
        }
        appWindow = nullptr;
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestQmlSmoke)

} // namespace tst_qmlsmoke

#include "tst_qmlsmoke.moc"
