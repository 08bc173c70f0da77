/*
 * Tests the controllers behind the Save As and close dialogs, mostly without showing a dialog. A
 * test builds a SaveProjectController from a project, or none, and a set of save options, then
 * changes name, folder or format and checks what the controller proposes. The recent folders come
 * from the settings, so they have to be stored before the controller is built, and init() clears
 * them each time. The browser is replaced by SavePicker, which returns a fixed path and records
 * the request. The last test loads the real QML and gathers its warnings through a message
 * handler.
 */
#include "WindowFixture.h"

#include "ConfirmCloseProjectDialog.h"
#include "SaveProjectDialog.h"
#include "StringObject.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_saveprojectdialog {

namespace {

SaveSettings settingsWith(int format, int quality = 80, bool compress = true, bool alpha = true)
{
    SaveSettings settings;
    settings.format = format;
    settings.quality = quality;
    settings.compress = compress;
    settings.storeAlpha = alpha;
    return settings;
}

QStringList folders(SaveProjectController &controller)
{
    // Reads the list through the model the dialog uses. An entry that is no StringObject becomes
    // "<null>", so a comparison shows it instead of crashing.
    QStringList names;
    auto *model = qobject_cast<ObjectModel *>(controller.recentPaths());
    for (int i = 0; i < model->count(); ++i) {
        auto *item = qobject_cast<StringObject *>(model->get(i));
        names << (item ? item->name() : QStringLiteral("<null>"));
    }
    return names;
}

void setRecentDirs(const QStringList &dirs)
{
    // The key the controller's folder list comes from, newest first. The tests write it before
    // they build the controller.
    QSettings().setValue(QStringLiteral("RecentDirs"), dirs);
}

// Answers every Save dialog with the path while it lives, and keeps what each
// one was asked.
class SavePicker {
public:
    explicit SavePicker(const QString &path)
    {
        // The lambda keeps a pointer to this object, so the destructor must take the runner back
        // before the list of requests goes away.
        m_previous = FileDialogs::setSaveRunner([this, path](const FileDialogs::Request &request) {
            requests << request;
            return path;
        });
    }
    ~SavePicker() { FileDialogs::setSaveRunner(m_previous); }
    QList<FileDialogs::Request> requests;

private:
    FileDialogs::SaveRunner m_previous;
};

// A Qt message handler is a plain function and can carry no state of its own, so what it finds is
// kept here.
QStringList qmlWarnings;

void collectQmlWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Messages that name no QML file are dropped: while the handler is installed they are not
    // printed either.
    if (message.contains(QLatin1String("qrc:")) || message.contains(QLatin1String(".qml")))
        qmlWarnings << message;
}

QString home()
{
    return QDir::homePath();
}

} // namespace

class TestSaveProjectDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickSaveDialogTest"); }
    void init() { QSettings().clear(); }
    void cleanup() { appWindow = nullptr; }

    // With no file and no recent folders there is nothing but the home folder to offer. The
    // options differ from the defaults of settingsWith(), so each of them is seen to pass through
    // the controller and back.
    void anUntitledProjectIsProposedInTheHomeFolder()
    {
        std::unique_ptr<Project> project(fixture::makeProject(4, 4));
        SaveProjectController controller(project.get(), settingsWith(SaveSettings::Jpg, 65, false, false));
        QCOMPARE(controller.property("controls").toString(), QStringLiteral("Dialogs/SaveProjectDialog.qml"));
        QCOMPARE(controller.property("buttonBarControls").toString(), QStringLiteral("Dialogs/SaveCancelButtons.qml"));
        QCOMPARE(controller.project(), project.get());
        QCOMPARE(folders(controller), QStringList {home()});
        QCOMPARE(controller.filepath(), home());
        QCOMPARE(controller.filename(), QStringLiteral("Untitled.jpg"));
        QCOMPARE(controller.format(), SaveProjectController::Jpg);
        QCOMPARE(controller.quality(), 65);
        QVERIFY(!controller.compressed());
        QVERIFY(!controller.storeAlpha());
        // Starts out true: the proposed name has not been through a browser, so nobody has yet
        // agreed to replace a file of that name.
        QVERIFY(controller.askOverwrite);
        QCOMPARE(controller.fullPath(), QDir(home()).absoluteFilePath(QStringLiteral("Untitled.jpg")));

        const SaveSettings current = controller.currentSettings();
        QCOMPARE(current.format, int(SaveSettings::Jpg));
        QCOMPARE(current.quality, 65);
        QVERIFY(!current.compress);
        QVERIFY(!current.storeAlpha);
    }

    void anOpenedFileIsProposedInTheLastUsedFolder()
    {
        setRecentDirs({QStringLiteral("/work/C"), QStringLiteral("/work/D")});
        std::unique_ptr<Project> project(fixture::makeProject(4, 4));
        project->setFilename(QStringLiteral("/pictures/A/harbour.view.png"));
        SaveProjectController controller(project.get(), settingsWith(SaveSettings::Jpg));
        // Only the last suffix gives way to the chosen format: harbour.view.png turns into
        // harbour.view.jpg.
        QCOMPARE(controller.filename(), QStringLiteral("harbour.view.jpg"));
        QCOMPARE(controller.filepath(), QStringLiteral("/work/C"));
        // The newest folder stays first and is the one proposed. The file's own folder comes
        // second, ahead of the older ones, and home closes the list.
        QCOMPARE(folders(controller),
                 (QStringList {QStringLiteral("/work/C"), QStringLiteral("/pictures/A"), QStringLiteral("/work/D"),
                               home()}));
        QCOMPARE(controller.format(), SaveProjectController::Jpg);
    }

    void theSuffixFollowsTheFormat_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        // The controller starts as JPEG in each row. A suffix that already belongs to the format
        // is kept as typed, capitals included; another one is replaced, and a missing one is
        // added.
        QTest::newRow("jpg to png") << "photo.jpg" << int(SaveProjectController::Png) << "photo.png";
        QTest::newRow("no suffix") << "photo" << int(SaveProjectController::Png) << "photo.png";
        QTest::newRow("jpeg stays jpeg") << "photo.JPEG" << int(SaveProjectController::Jpg) << "photo.JPEG";
        QTest::newRow("other suffix kept before")
            << "scan.2024.bmp" << int(SaveProjectController::Tga) << "scan.2024.tga";
        QTest::newRow("project") << "photo.tiff" << int(SaveProjectController::Dkw) << "photo.dkw";
        // A format without a suffix of its own leaves a typed name alone.
        QTest::newRow("unknown") << "photo.png" << int(SaveProjectController::Unknown) << "photo.png";
    }
    void theSuffixFollowsTheFormat()
    {
        QFETCH(QString, typed);
        QFETCH(int, format);
        QFETCH(QString, written);
        SaveProjectController controller(nullptr, settingsWith(SaveSettings::Jpg));
        controller.setFilepath(QStringLiteral("/out"));
        controller.setFilename(typed);
        controller.setFormat(SaveProjectController::FileFormat(format));
        QCOMPARE(controller.fullPath(), QStringLiteral("/out/") + written);
        QCOMPARE(controller.filename(), written);
    }

    void changingTheFormatRenamesAndTellsTheDialog()
    {
        SaveProjectController controller(nullptr, settingsWith(SaveSettings::Jpg));
        controller.setFilename(QStringLiteral("photo.jpg"));
        QSignalSpy format(&controller, &SaveProjectController::formatChanged);
        QSignalSpy name(&controller, &SaveProjectController::filenameChanged);
        controller.setFormat(SaveProjectController::Png);
        QCOMPARE(format.count(), 1);
        QCOMPARE(name.count(), 1);
        QCOMPARE(controller.filename(), QStringLiteral("photo.png"));
        // Setting the same format again must be silent, so the count stays at 1.
        controller.setFormat(SaveProjectController::Png);
        QCOMPARE(format.count(), 1);
        // QML writes the enum as a number.
        QVERIFY(controller.setProperty("format", int(SaveProjectController::Bmp)));
        QCOMPARE(controller.filename(), QStringLiteral("photo.bmp"));
        QVERIFY(controller.showCompressionControl());
    }

    void theOptionsShownDependOnTheFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("quality");
        QTest::addColumn<bool>("compression");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("dkw") << int(SaveProjectController::Dkw) << false << false << false;
        QTest::newRow("jpg") << int(SaveProjectController::Jpg) << true << false << false;
        QTest::newRow("png") << int(SaveProjectController::Png) << false << false << true;
        QTest::newRow("tiff") << int(SaveProjectController::Tiff) << false << false << false;
        QTest::newRow("tga") << int(SaveProjectController::Tga) << false << true << true;
        QTest::newRow("bmp") << int(SaveProjectController::Bmp) << false << true << false;
        QTest::newRow("dds") << int(SaveProjectController::Dds) << false << false << true;
        QTest::newRow("unknown") << int(SaveProjectController::Unknown) << false << false << false;
    }
    void theOptionsShownDependOnTheFormat()
    {
        QFETCH(int, format);
        QFETCH(bool, quality);
        QFETCH(bool, compression);
        QFETCH(bool, alpha);
        // The number goes in as a SaveSettings format and is expected back as a FileFormat, so the
        // two enums must agree value for value.
        SaveProjectController controller(nullptr, settingsWith(format));
        QCOMPARE(int(controller.format()), format);
        QCOMPARE(controller.showQualityControl(), quality);
        QCOMPARE(controller.showCompressionControl(), compression);
        QCOMPARE(controller.showAlphaControl(), alpha);
    }

    // The suffix of the chosen file decides the format. "tif" and "jpe" are accepted by the
    // browser's filters but give Unknown, so the name is kept as chosen and the next browse
    // preselects no filter.
    void browsingTakesTheChosenFile_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("nextFilter");
        QTest::newRow("png") << "shot.png" << int(SaveProjectController::Png) << "PNG (*.png)";
        QTest::newRow("tif") << "shot.tif" << int(SaveProjectController::Unknown) << "";
        QTest::newRow("jpe") << "shot.jpe" << int(SaveProjectController::Unknown) << "";
        QTest::newRow("jpeg") << "shot.jpeg" << int(SaveProjectController::Jpg) << "JPEG (*.jpg *.jpeg *.jpe)";
    }
    void browsingTakesTheChosenFile()
    {
        QFETCH(QString, chosen);
        QFETCH(int, format);
        QFETCH(QString, nextFilter);
        QTemporaryDir dir;
        const QString path = dir.filePath(chosen);
        fixture::Window window;
        // Starts from the project format, which no row chooses, so that each row changes the
        // format exactly once.
        SaveProjectController controller(nullptr, settingsWith(SaveSettings::Dkw));
        controller.setFilepath(QStringLiteral("/start"));
        SavePicker picker(path);
        QSignalSpy formatChanged(&controller, &SaveProjectController::formatChanged);
        controller.browseFilename();
        QCOMPARE(picker.requests.size(), 1);
        // Good only until the next browse, which appends to the list and may move its elements.
        const FileDialogs::Request &asked = picker.requests.first();
        QCOMPARE(asked.parent, static_cast<QWidget *>(&window));
        QCOMPARE(asked.caption, QStringLiteral("Save Project"));
        // The request's folder carries the proposed file name too, so the browser opens with it
        // filled in.
        QCOMPARE(asked.folder, QStringLiteral("/start/Untitled.dkw"));
        QCOMPARE(asked.filters,
                 QStringLiteral("Daubrick Project (*.dkw);;JPEG (*.jpg *.jpeg *.jpe);;PNG (*.png);;"
                                "TIFF (*.tif *.tiff);;Targa (*.tga);;BMP (*.bmp);;DDS (*.dds);;"));
        QCOMPARE(asked.selectedFilter, QStringLiteral("Daubrick Project (*.dkw)"));

        QCOMPARE(controller.filename(), chosen);
        QCOMPARE(controller.filepath(), dir.path());
        QCOMPARE(int(controller.format()), format);
        QCOMPARE(formatChanged.count(), 1);
        QCOMPARE(controller.fullPath(), path);
        // The browser has already asked about replacing the file, so the caller must not ask a
        // second time.
        QVERIFY(!controller.askOverwrite);
        QCOMPARE(folders(controller).first(), dir.path());
        if (format == SaveProjectController::Unknown) {
            QVERIFY(!controller.showQualityControl());
            QVERIFY(!controller.showCompressionControl());
            QVERIFY(!controller.showAlphaControl());
        }

        controller.browseFilename();
        QCOMPARE(picker.requests.last().selectedFilter, nextFilter);
        QCOMPARE(picker.requests.last().folder, path);

        // Any edit of the name or folder makes the caller ask again.
        controller.setFilename(QStringLiteral("other.png"));
        QVERIFY(controller.askOverwrite);
        // Browses again to bring the flag back to false; otherwise the folder change below would
        // find it already true and prove nothing.
        controller.browseFilename();
        QVERIFY(!controller.askOverwrite);
        controller.setFilepath(QStringLiteral("/elsewhere"));
        QVERIFY(controller.askOverwrite);
    }

    void aCancelledBrowseChangesNothing()
    {
        fixture::Window window;
        SaveProjectController controller(nullptr, settingsWith(SaveSettings::Png));
        // An empty path is how a cancelled browser answers. The braces matter: with round brackets
        // the line would declare a function.
        SavePicker picker {QString()};
        QSignalSpy name(&controller, &SaveProjectController::filenameChanged);
        QSignalSpy folder(&controller, &SaveProjectController::filepathChanged);
        QSignalSpy recent(&controller, &SaveProjectController::recentPathsChanged);
        controller.browseFilename();
        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(controller.filename(), QStringLiteral("Untitled.png"));
        QCOMPARE(name.count() + folder.count() + recent.count(), 0);
        QVERIFY(controller.askOverwrite);
    }

    void theRecentFoldersKeepTheEightNewest()
    {
        // Seven stored folders and the home folder make eight, the most the list holds.
        QStringList stored;
        for (int i = 1; i <= 7; ++i)
            stored << QStringLiteral("/f%1").arg(i);
        setRecentDirs(stored);
        SaveProjectController controller(nullptr, settingsWith(SaveSettings::Dkw));
        // The home folder is always offered, last.
        QCOMPARE(folders(controller), QStringList(stored) << home());
        QCOMPARE(controller.filepath(), QStringLiteral("/f1"));

        QSignalSpy changed(&controller, &SaveProjectController::recentPathsChanged);
        controller.addRecentPath(QStringLiteral("/f9"));
        QCOMPARE(changed.count(), 1);
        // The ninth entry pushes out the last one, which is the home folder: it is offered when
        // the list is first built but has no reserved place afterwards.
        QCOMPARE(folders(controller).size(), 8);
        QCOMPARE(folders(controller).first(), QStringLiteral("/f9"));
        QVERIFY(!folders(controller).contains(home()));

        // One already listed moves to the top without a second entry.
        controller.addRecentPath(QStringLiteral("/f4"));
        QCOMPARE(
            folders(controller),
            (QStringList {QStringLiteral("/f4"), QStringLiteral("/f9"), QStringLiteral("/f1"), QStringLiteral("/f2"),
                          QStringLiteral("/f3"), QStringLiteral("/f5"), QStringLiteral("/f6"), QStringLiteral("/f7")}));
        // Only an exact match is the same folder.
        controller.addRecentPath(QStringLiteral("/F4"));
        // Paths are compared with regard to case, so /F4 is a new entry beside /f4, and an older
        // one drops out to keep eight.
        QCOMPARE(folders(controller).mid(0, 2), (QStringList {QStringLiteral("/F4"), QStringLiteral("/f4")}));
        QCOMPARE(folders(controller).size(), 8);
    }

    void theHomeFolderIsNotListedTwice()
    {
        setRecentDirs({home(), QStringLiteral("/a")});
        SaveProjectController controller(nullptr, settingsWith(SaveSettings::Dkw));
        // Stored already, so it keeps its place at the top and is not added again at the end.
        QCOMPARE(folders(controller), (QStringList {home(), QStringLiteral("/a")}));
    }

    void theConfirmCloseQuestionNamesTheProject()
    {
        std::unique_ptr<Project> project(fixture::makeProject(4, 4));
        // The first controller is built before the project has a file, the second after. The name
        // shown is the file name without its folder.
        ConfirmCloseProjectController untitled(project.get());
        QCOMPARE(untitled.property("controls").toString(), QStringLiteral("Dialogs/ConfirmCloseProjectDialog.qml"));
        QCOMPARE(untitled.property("buttonBarControls").toString(),
                 QStringLiteral("Dialogs/SaveDiscardCancelButtons.qml"));
        QCOMPARE(untitled.property("projectName").toString(), QStringLiteral("Untitled"));
        QCOMPARE(untitled.property("project").value<Project *>(), project.get());
        project->setFilename(QStringLiteral("/pictures/cat.png"));
        ConfirmCloseProjectController named(project.get());
        QCOMPARE(named.projectName(), QStringLiteral("cat.png"));
    }

    // The dialogs as the window shows them, with their controllers: every
    // binding resolves, and the body reflects the controller.
    void theDialogsLoadWithTheirControllers()
    {
        // Emptied first because the list is shared by the whole program.
        qmlWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectQmlWarnings);
        // A failed check returns from the function at once, and the guard puts the old handler
        // back on that way out too.
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        fixture::Window window;
        std::unique_ptr<Project> project(fixture::makeProject(40, 30));
        SaveProjectController save(project.get(), settingsWith(SaveSettings::Jpg));
        ConfirmCloseProjectController close(project.get());
        // The casts give both pointers one type, which the braced list needs. Each dialog is
        // destroyed at the end of its round, while the controllers, declared outside the loop,
        // still exist.
        for (QObject *controller : {static_cast<QObject *>(&save), static_cast<QObject *>(&close)}) {
            std::unique_ptr<QDialog> dialog(
                DialogView::createDialog(&window, qmlUrl(QStringLiteral("Qml/DialogView.qml")), controller, false));
            auto *view = dialog->findChild<DialogView *>();
            QVERIFY(view);
            dialog->show();
            // QML loads and lays itself out through the event loop, so this keeps running it until
            // the body exists and has been given its size.
            QTRY_VERIFY(view->rootObject() && view->rootObject()->property("sized").toBool());
            // A frame drawn now: bindings that only resolve once the body is
            // laid out and drawn have had their turn.
            QVERIFY(!view->grabFramebuffer().isNull());
            if (controller == &save) {
                QCOMPARE(view->title(), QStringLiteral("Save Project"));
                auto *formatBox = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("formatBox"));
                QVERIFY(formatBox);
                // The position in the box is the number of the format, so the entries in the QML
                // must stand in the order of the enum.
                QCOMPARE(formatBox->property("currentIndex").toInt(), int(SaveProjectController::Jpg));
                // Changed from C++ while the dialog is open, to see the bindings follow: Targa
                // stores alpha and has no quality, so one control appears and the other is hidden.
                save.setFormat(SaveProjectController::Tga);
                QCOMPARE(formatBox->property("currentIndex").toInt(), int(SaveProjectController::Tga));
                auto *alpha = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("alphaBox"));
                QVERIFY(alpha && alpha->isVisible());
                auto *quality = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("qualitySlider"));
                QVERIFY(quality && !quality->isVisible());
                auto *folders = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("recentFolders"));
                QVERIFY(folders);
                // The settings are empty and the project has no file, so the home folder stands
                // alone.
                QCOMPARE(folders->property("count").toInt(), 1);
            } else {
                auto *text = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("questionText"));
                QVERIFY(text);
                QVERIFY(text->property("text").toString().contains(QStringLiteral("Untitled")));
            }
        }
        // Carries out pending deleteLater() calls now, so that a warning raised while the views
        // are torn down still arrives before the list is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestSaveProjectDialog)

} // namespace tst_saveprojectdialog

#include "tst_saveprojectdialog.moc"
