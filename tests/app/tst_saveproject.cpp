/*
 * Drives a main window through Save, Save As and close, then checks the files on disk, the
 * project's name and clean state, the window's tip and the dialogs that were asked. A test sets up
 * Answers, which replies to dialogs and logs them, then a Window, then a project that it changes
 * and saves or closes. Settings outlive a window, so init() clears them before each test function
 * or data row. The program also serves as its own child process: main() recognises one switch that
 * gives up super-user rights and runs a single test, and another that writes a large project until
 * the parent kills it.
 */
#include "WindowFixture.h"

#include "BitmapLayer.h"
#include "ConfirmCloseProjectDialog.h"
#include "ImageExport.h"
#include "MainWindowForm.h"
#include "ProjectFile.h"
#include "SaveProjectDialog.h"
#include "SpawnedProcess.h"
#include "TestCommands.h"

#include <FreeImage.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using fixture::Window;

namespace {

// The user the read-only case runs as when the tests run as the super-user,
// whom file permissions do not bind.
constexpr uid_t unprivilegedId = 65534;

// Answers the window's dialogs by kind while it lives: Save As through
// saveAs, the close question and message questions with the next of their
// queued answers (Reject once they run out). The log tells what was asked.
class Answers {
public:
    // Cancels unless a test replaces it, so a Save As that no test planned for writes nothing and
    // still shows up in the log.
    std::function<int(SaveProjectController &)> saveAs = [](SaveProjectController &) {
        return int(DialogView::Reject);
    };
    // Both queues are taken from the front, so a test lists its answers in the order the questions
    // are expected. An answer that is never used raises no error; the log is what proves how many
    // questions came.
    QList<int> closeAnswers;
    QList<int> questionAnswers;
    // Holds one entry per dialog in the order shown: "save as", "close " with the project name, or
    // the message's title and text joined by ": ". Tests compare the whole list, so a surplus
    // dialog fails them as surely as a missing one.
    QStringList log;

private:
    int answer(QObject *controller)
    {
        // qobject_cast gives null for a controller of another kind, so the casts sort the dialogs
        // and the first match answers.
        if (auto *save = qobject_cast<SaveProjectController *>(controller)) {
            log << QStringLiteral("save as");
            return saveAs(*save);
        }
        if (auto *close = qobject_cast<ConfirmCloseProjectController *>(controller)) {
            log << QStringLiteral("close ") + close->projectName();
            return closeAnswers.isEmpty() ? int(DialogView::Reject) : closeAnswers.takeFirst();
        }
        if (auto *message = qobject_cast<MessageDialog *>(controller)) {
            log << message->title() + QStringLiteral(": ") + message->text();
            return questionAnswers.isEmpty() ? int(DialogView::Reject) : questionAnswers.takeFirst();
        }
        // Logged as well as rejected, so that a dialog of some new kind breaks the comparison of
        // the log.
        log << QStringLiteral("unknown dialog");
        return DialogView::Reject;
    }

    // Declared last because its lambda uses the members above: it is constructed after them and
    // destroyed before them.
    fixture::DialogAnswers m_dialogs {[this](QObject *controller) { return answer(controller); }};
};

// A Save As answer that types the name and folder and picks the format.
std::function<int(SaveProjectController &)> typeIn(const QString &folder, const QString &name, int format,
                                                   int quality = 80)
{
    // Captures by value, since the returned function runs long after the arguments are gone. The
    // name is set last: a change of format rewrites the suffix of the name in place at that
    // moment, which is then the proposed one and not the typed one.
    return [=](SaveProjectController &controller) {
        controller.setFormat(SaveProjectController::FileFormat(format));
        controller.setQuality(quality);
        controller.setFilepath(folder);
        controller.setFilename(name);
        return int(DialogView::Accept);
    };
}

// Answers every Save file browser with the path while it lives.
class BrowsedFile {
public:
    explicit BrowsedFile(const QString &path)
    {
        // The runner is shared by the whole process, so the one it replaces is kept and put back
        // by the destructor. Two of these alive together must therefore end in reverse order, as
        // locals do.
        m_previous = FileDialogs::setSaveRunner([path](const FileDialogs::Request &) { return path; });
    }
    ~BrowsedFile() { FileDialogs::setSaveRunner(m_previous); }

private:
    FileDialogs::SaveRunner m_previous;
};

// Receives the log of each LogCommand. At namespace scope it outlives the windows, whose histories
// may still hold commands that were given its address.
QStringList commandLog;

// One history entry on the current project, which leaves its pixels alone.
void modify(Window &window)
{
    window.executeCommand(new LogCommand(&commandLog, QStringLiteral("Edit")), nullptr);
}

QString writeImage(const QString &path, QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    // An empty path reports that the image could not be written, and a caller can test for that.
    return image.save(path) ? path : QString();
}

QByteArray bytesOf(const QString &path)
{
    // No path, as with a project never saved, gives no bytes, and so does a file that cannot be
    // opened. Comparing before and after thus works for an untitled project too: both sides are
    // empty.
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int openCount(Window &window)
{
    return window.openProjectsObject()->property("count").toInt();
}

QString firstRecentDir()
{
    // value(0) yields an empty string when the list is missing or empty, so a comparison fails
    // cleanly instead of reading past the end.
    return QSettings().value(QStringLiteral("RecentDirs")).toStringList().value(0);
}

// The size of the largest file the process has open for writing under the
// folder, or -1 when it has none there. An unnamed temporary file counts.
qint64 fileBeingWritten(qint64 pid, const QString &folder)
{
    // Starts at -1 to keep "no such file open" apart from 0, a file that is open but still empty.
    qint64 largest = -1;
    // The entries are symbolic links, and those to pipes, sockets or an unnamed file point at text
    // that is no existing path. QDir::System is needed for such links to be listed.
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString fd = fds.next();
        // An unnamed file's link still begins with its folder, followed by a made-up name, so
        // comparing the start of the target finds it as well as a named one.
        if (!QFileInfo(fd).symLinkTarget().startsWith(folder))
            continue;
        // Going through the link in /proc reaches the open file itself, even one without a name. A
        // descriptor closed since the listing makes stat fail and is passed over.
        struct stat info;
        if (::stat(QFile::encodeName(fd).constData(), &info) == 0)
            largest = std::max<qint64>(largest, info.st_size);
    }
    return largest;
}

// The child's part of the interrupted-save test: writes a large project over
// the file. It is killed before it ends; reaching the end is a failure.
int saveLargeProjectOver(const QString &path)
{
    // Random pixels hardly compress, so the content stays near 4096 x 4096 x 4 bytes, or 64 MiB,
    // however it is packed. That gives the parent time to catch the save half done.
    QImage noise(4096, 4096, QImage::Format_ARGB32);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
    Project project(noise, nullptr);
    // The parent waits for this word before it starts looking for the open file. Output to a pipe
    // is buffered, so without the flush the word could stay here until after the save.
    fputs("saving\n", stdout);
    fflush(stdout);
    saveProjectToFile(&project, path, SaveSettings());
    return 3;
}

void dropPrivileges()
{
    // The user id must go last: once it is given up, the process may no longer change its groups.
    // Exit code 77 tells runAsOrdinaryUser() that the switch was not possible, which skips the
    // test instead of failing it.
    if (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0)
        ::_exit(77);
    // Lets the leak checker inspect the process again.
    ::prctl(PR_SET_DUMPABLE, 1);
}

} // namespace

class TestSaveProject : public QObject {
    Q_OBJECT
private:
    // Runs the test function in a child as an ordinary user (this process
    // being the super-user) and passes on its result.
    static void runAsOrdinaryUser(const char *function)
    {
        // The child's home folder. It is removed when this function returns, by which time the
        // child has ended.
        QTemporaryDir home;
        // A new temporary folder is open to its owner alone, here the super-user, so it has to be
        // handed over before the child can use it as its home.
        if (::chown(QFile::encodeName(home.path()).constData(), unprivilegedId, unprivilegedId) != 0) {
            QSKIP("no ordinary user to run as");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // The runtime folder belongs to the user this process runs as, and the child will be
        // another one.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        SpawnedProcess child(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--unprivileged"), QString::fromLatin1(function)}, env);
        QVERIFY(child.started());
        // After four minutes the child is killed, and the second wait, without a limit, collects
        // it so that its output and exit state are final below.
        if (!child.waitForExit(240000)) {
            child.kill();
            child.waitForExit(-1);
        }
        const QByteArray output = child.output();
        if (child.exitCode() == 77)
            QSKIP("no ordinary user to run as");
        // Qt Test exits with 0 when a test was skipped, so without this look at the output a skip
        // in the child would pass here as a success.
        if (output.contains("SKIP "))
            QSKIP("skipped as an ordinary user");
        // The child's whole output becomes the failure message, because its own failed checks are
        // reported nowhere else.
        QVERIFY2(child.exitedNormally() && child.exitCode() == 0, output.constData());
    }

private slots:
    void initTestCase()
    {
        // Set up once for the whole run and matched by the call in cleanupTestCase().
        FreeImage_Initialise();
        fixture::initApplication("DaubrickSaveTest");
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }
    // Recent folders and the last chosen save options live in the settings, so one test's Save As
    // would otherwise decide what the next one is offered.
    void init() { QSettings().clear(); }
    void cleanup()
    {
        // Each test's window is a local that is gone by now, so the global pointer must not go on
        // naming it.
        appWindow = nullptr;
        // A save or close that set a busy cursor and did not take it back fails here, whichever
        // way the test left it.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // An empty "opened" means a project made in memory; otherwise it is the suffix of the file to
    // open. Save As is expected where there is no file yet or where the file's format cannot hold
    // the change: a JPEG takes no second layer and a PNG no mask, while a project file keeps its
    // layers.
    void saveWritesInPlaceOnlyWhenNothingIsLost_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("asksSaveAs");
        QTest::newRow("never saved") << ""
                                     << "edit" << true;
        QTest::newRow("png, edited") << "png"
                                     << "edit" << false;
        QTest::newRow("jpeg with a second layer") << "jpg"
                                                  << "layer" << true;
        QTest::newRow("png with a mask") << "png"
                                         << "mask" << true;
        QTest::newRow("project file with a second layer") << "dkw"
                                                          << "layer" << false;
    }
    void saveWritesInPlaceOnlyWhenNothingIsLost()
    {
        QFETCH(QString, opened);
        QFETCH(QString, change);
        QFETCH(bool, asksSaveAs);
        QTemporaryDir dir;
        fixture::Messages messages;
        Answers answers;
        // The window comes after the recorders, so it is destroyed first, while they can still
        // answer it.
        Window window;
        Project *project = nullptr;
        QString path;
        if (opened.isEmpty()) {
            project = fixture::makeProject(6, 4);
            window.addProject(project);
        } else {
            path = dir.filePath(QStringLiteral("picture.") + opened);
            if (opened == QLatin1String("dkw")) {
                std::unique_ptr<Project> source(fixture::makeProject(6, 4, 0xff2080c0));
                QCOMPARE(saveProjectFile(path, source.get()), int(ProjectFileOk));
            } else {
                QVERIFY(!writeImage(path, QSize(6, 4), 0xff2080c0).isEmpty());
            }
            project = window.openProject(path);
            QVERIFY(project);
        }
        // Cleared after opening, so that the folder found further down can only have been put
        // there by the save.
        QSettings().remove(QStringLiteral("RecentDirs"));
        const QByteArray before = bytesOf(path);
        if (change == QLatin1String("layer"))
            window.onNewLayer();
        else if (change == QLatin1String("mask"))
            window.onAddMaskShowAll();
        else
            modify(window);
        QVERIFY(!project->isClean());

        const bool saved = window.saveProject(project);
        // Looked at before the two outcomes part, since neither may show an error. The texts are
        // joined so that a failure prints them.
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(QLatin1Char('\n'))));
        if (asksSaveAs) {
            QCOMPARE(answers.log, QStringList {QStringLiteral("save as")});
            // The default answer cancels the Save As, so nothing may have changed: the project
            // stays modified, and the file, if there is one, keeps its bytes and its name.
            QVERIFY(!saved);
            QVERIFY(!project->isClean());
            QCOMPARE(bytesOf(path), before);
            QCOMPARE(project->filename(), path);
            return;
        }
        QVERIFY(answers.log.isEmpty());
        QVERIFY(saved);
        QVERIFY(project->isClean());
        // The "png, edited" row changes no pixel. Its bytes differ because QImage wrote the first
        // file and the save encodes the picture anew, which shows that the file really was
        // rewritten.
        QVERIFY(bytesOf(path) != before);
        QCOMPARE(window.tip(), QStringLiteral("Saved picture.") + opened);
        QVERIFY(!window.tipIsError());
        // The recent folder is stored with symbolic links resolved, so the temporary path must be
        // resolved before they are compared.
        QCOMPARE(firstRecentDir(), QDir(dir.path()).canonicalPath());
        QVERIFY(!window.form()->actionSave_Project->isEnabled());
        QCOMPARE(window.windowTitle(), QStringLiteral("picture.") + opened + QStringLiteral(" - Daubrick"));
        if (opened == QLatin1String("dkw")) {
            // Read back from disk to see that the layer added above went into the file: one from
            // makeProject() and one new.
            Project *reread = nullptr;
            QCOMPARE(loadProjectFile(path, &reread), int(ProjectFileOk));
            QCOMPARE(reread->layers.size(), 2);
            delete reread;
        }
    }

    void aReadOnlyFileIsReportedThenSavedAs()
    {
        // File permissions do not stop the super-user, so the test runs again in a child. There
        // the user id is no longer 0 and this branch is not taken. The name passed must match this
        // function's, as Qt Test looks it up. A failed or skipped check in the helper leaves only
        // the helper, hence the return.
        if (::geteuid() == 0) {
            runAsOrdinaryUser("aReadOnlyFileIsReportedThenSavedAs");
            return;
        }
        QTemporaryDir dir;
        const QString locked = writeImage(dir.filePath(QStringLiteral("locked.png")), QSize(6, 4), 0xff2080c0);
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (QFileInfo(locked).isWritable())
            QSKIP("this user writes files whatever their permissions");
        const QByteArray before = bytesOf(locked);
        fixture::Messages messages;
        Answers answers;
        answers.saveAs = typeIn(dir.path(), QStringLiteral("copy.png"), SaveSettings::Png);
        Window window;
        Project *project = window.openProject(locked);
        QVERIFY(project);
        modify(window);

        // The result is true because the Save As that follows the error succeeds: it writes
        // copy.png, and the project takes that name while the locked file keeps its bytes.
        QVERIFY(window.saveProject(project));
        QCOMPARE(messages.titles, QStringList {QStringLiteral("Error Saving Image")});
        QCOMPARE(messages.texts,
                 QStringList {QStringLiteral("Error: Could not save file\n%1\nFile is not writable").arg(locked)});
        QCOMPARE(answers.log, QStringList {QStringLiteral("save as")});
        QCOMPARE(bytesOf(locked), before);
        const QString copy = dir.filePath(QStringLiteral("copy.png"));
        QCOMPARE(QImage(copy).size(), QSize(6, 4));
        QCOMPARE(project->filename(), copy);
        QVERIFY(project->isClean());
    }

    // A file picked in the browser has already been agreed to there, so no second question is due;
    // a typed name that exists needs one. The -1 in the browsed row stands for an answer that is
    // never asked for.
    void replacingAFileAsksUnlessTheBrowserDid_data()
    {
        QTest::addColumn<bool>("browsed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("browsed") << true << -1 << true;
        QTest::newRow("typed, replaced") << false << int(DialogView::Accept) << true;
        QTest::newRow("typed, declined") << false << int(DialogView::Reject) << false;
    }
    void replacingAFileAsksUnlessTheBrowserDid()
    {
        QFETCH(bool, browsed);
        QFETCH(int, answer);
        QFETCH(bool, written);
        QTemporaryDir dir;
        // A red 3 x 3 picture, against the green 5 x 4 project saved over it: the size alone tells
        // which of the two the file holds afterwards.
        const QString target = writeImage(dir.filePath(QStringLiteral("target.png")), QSize(3, 3), 0xffff0000);
        const QByteArray before = bytesOf(target);
        fixture::Messages messages;
        Answers answers;
        BrowsedFile browser(target);
        if (browsed) {
            answers.saveAs = [](SaveProjectController &controller) {
                // Set to 42, away from the 80 that typeIn() uses by default, so the check at the
                // end cannot succeed by coincidence.
                controller.setQuality(42);
                controller.browseFilename();
                return int(DialogView::Accept);
            };
        } else {
            answers.saveAs = typeIn(dir.path(), QStringLiteral("target.png"), SaveSettings::Png, 42);
            answers.questionAnswers << answer;
        }
        Window window;
        Project *project = fixture::makeProject(5, 4, 0xff00ff00);
        window.addProject(project);
        modify(window);

        QCOMPARE(window.saveProjectAs(project), written);
        QStringList asked {QStringLiteral("save as")};
        if (!browsed)
            asked << QStringLiteral("Confirm Overwrite: target.png already exists\n Do you want to replace it?");
        QCOMPARE(answers.log, asked);
        QVERIFY(messages.texts.isEmpty());
        if (written) {
            QCOMPARE(QImage(target).size(), QSize(5, 4));
            QCOMPARE(project->filename(), target);
            QVERIFY(project->isClean());
        } else {
            QCOMPARE(bytesOf(target), before);
            QVERIFY(project->filename().isEmpty());
            QVERIFY(!project->isClean());
        }

        // Whatever happened to the file, the options chosen are the default
        // the next Save As starts from.
        int format = -1;
        int quality = -1;
        // Opens a second Save As merely to read what it proposes, then cancels. The declined row
        // goes through this as well: there no file was written, yet PNG and 42 must have been
        // kept.
        answers.saveAs = [&](SaveProjectController &controller) {
            format = controller.format();
            quality = controller.quality();
            return int(DialogView::Reject);
        };
        QVERIFY(!window.saveProjectAs(project));
        QCOMPARE(format, int(SaveSettings::Png));
        QCOMPARE(quality, 42);
    }

    // A PNG holds one flat picture, so saving two layers to it makes a copy. The file is written
    // and announced, but the project keeps no name, its own format and its modified mark, for its
    // layers are still on no disk.
    void aTwoLayerProjectSavedAsPngStaysModified()
    {
        QTemporaryDir dir;
        fixture::Messages messages;
        Answers answers;
        answers.saveAs = typeIn(dir.path(), QStringLiteral("two.png"), SaveSettings::Png);
        Window window;
        Project *project = fixture::makeProject(6, 4, 0xff2080c0);
        window.addProject(project);
        window.onNewLayer();
        QCOMPARE(project->layers.size(), 2);

        QVERIFY(window.saveProjectAs(project));
        QVERIFY(messages.texts.isEmpty());
        const QImage written(dir.filePath(QStringLiteral("two.png")));
        QCOMPARE(written.size(), QSize(6, 4));
        // The far corner of a 6 x 4 picture, so a wrong size or stride would show. The colour of
        // the bottom layer must come through the empty new layer.
        QCOMPARE(written.pixel(5, 3), 0xff2080c0);
        QCOMPARE(window.tip(), QStringLiteral("Saved two.png"));
        QCOMPARE(firstRecentDir(), QDir(dir.path()).canonicalPath());
        QVERIFY(project->filename().isEmpty());
        QVERIFY(!project->isClean());
        QCOMPARE(project->saveSettings.format, int(SaveSettings::Dkw));
        QVERIFY(window.windowTitle().contains(QLatin1Char('*')));
    }

    // First saves as PNG to set the default, then picks a .tif in the browser, which gives the
    // Unknown format. That file must be written by its suffix without displacing PNG as the
    // default.
    void aFormatWithoutSuffixNeverBecomesTheDefault()
    {
        QTemporaryDir dir;
        fixture::Messages messages;
        Answers answers;
        answers.saveAs = typeIn(dir.path(), QStringLiteral("first.png"), SaveSettings::Png);
        Window window;
        Project *project = fixture::makeProject(6, 4);
        window.addProject(project);
        modify(window);
        QVERIFY(window.saveProjectAs(project));

        const QString tif = dir.filePath(QStringLiteral("scan.tif"));
        BrowsedFile browser(tif);
        bool optionsHidden = false;
        answers.saveAs = [&](SaveProjectController &controller) {
            controller.browseFilename();
            optionsHidden = controller.format() == SaveProjectController::Unknown && !controller.showQualityControl()
                && !controller.showCompressionControl() && !controller.showAlphaControl();
            return int(DialogView::Accept);
        };
        modify(window);
        QVERIFY(window.saveProjectAs(project));
        QVERIFY(optionsHidden);
        QVERIFY(messages.texts.isEmpty());
        // A TIFF file opens with "II" or "MM" for its byte order; in the little-endian form the
        // next byte is 42, the asterisk.
        QVERIFY(bytesOf(tif).startsWith("II*") || bytesOf(tif).startsWith("MM"));
        QCOMPARE(project->filename(), tif);
        QVERIFY(project->isClean());

        // The next dialogs still propose PNG, for this project and for a new one.
        QStringList proposed;
        answers.saveAs = [&](SaveProjectController &controller) {
            proposed << controller.filename() + QLatin1Char(' ') + QString::number(controller.format());
            return int(DialogView::Reject);
        };
        QVERIFY(!window.saveProjectAs(project));
        Project *untitled = fixture::makeProject(3, 3);
        window.addProject(untitled);
        QVERIFY(!window.saveProjectAs(untitled));
        // The 2 is the number of the PNG format. The name follows the default too: scan.tif is
        // offered as scan.png, though the project's file remains scan.tif.
        QCOMPARE(proposed, (QStringList {QStringLiteral("scan.png 2"), QStringLiteral("Untitled.png 2")}));
    }

    // "answer" goes to the close question, and "closed" and "written" say what must follow. The
    // clean row expects no question, so its -1 stays in the queue.
    void closeAsksOnlyAboutAModifiedProject_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QStringList>("asked");
        const QString question = QStringLiteral("close picture.png");
        QTest::newRow("clean") << false << true << -1 << true << false << QStringList();
        QTest::newRow("save") << true << true << int(DialogView::Accept) << true << true << QStringList {question};
        QTest::newRow("discard") << true << true << int(DialogView::Discard) << true << false << QStringList {question};
        QTest::newRow("cancel") << true << true << int(DialogView::Reject) << false << false << QStringList {question};
        // An untitled project has to go through Save As, which is cancelled here by default. The
        // close must then be given up, or the work would be lost.
        QTest::newRow("save, Save As cancelled")
            << true << false << int(DialogView::Accept) << false << false
            << QStringList {QStringLiteral("close Untitled"), QStringLiteral("save as")};
    }
    void closeAsksOnlyAboutAModifiedProject()
    {
        QFETCH(bool, modified);
        QFETCH(bool, titled);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, written);
        QFETCH(QStringList, asked);
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("picture.png")), QSize(6, 4), 0xff2080c0);
        const QByteArray before = bytesOf(path);
        Answers answers;
        answers.closeAnswers << answer;
        Window window;
        // A second project that stays open, so that a close leaves one to switch to: the count
        // falls from 2 to 1 and this one becomes current.
        Project *kept = fixture::makeProject(3, 3);
        window.addProject(kept);
        Project *project = titled ? window.openProject(path) : fixture::makeProject(3, 3);
        if (!titled)
            window.addProject(project);
        QVERIFY(project);
        if (modified)
            modify(window);

        QCOMPARE(window.closeProject(project), closed);
        QCOMPARE(answers.log, asked);
        QCOMPARE(openCount(window), closed ? 1 : 2);
        QCOMPARE(window.project(), closed ? kept : project);
        // In the untitled row the picture was never opened and serves as a file that must not be
        // touched.
        QCOMPARE(bytesOf(path) != before, written);
        if (!closed)
            QVERIFY(!project->isClean());
    }

    void closeAllStopsAtTheFirstCancel()
    {
        QTemporaryDir dir;
        Answers answers;
        // The first project is saved and closed, the second cancelled. The third must not be asked
        // about, so three log entries are expected: question, Save As, question.
        answers.closeAnswers << DialogView::Accept << DialogView::Reject;
        answers.saveAs = typeIn(dir.path(), QStringLiteral("first.dkw"), SaveSettings::Dkw);
        Window window;
        QList<Project *> projects;
        for (int i = 0; i < 3; ++i) {
            projects << fixture::makeProject(4, 4);
            window.addProject(projects.last());
            modify(window);
        }
        const int menuEntries = window.form()->menuWindow->actions().size();

        QVERIFY(!window.onCloseAll());
        QCOMPARE(answers.log,
                 (QStringList {QStringLiteral("close Untitled"), QStringLiteral("save as"),
                               QStringLiteral("close Untitled")}));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("first.dkw"))));
        QCOMPARE(openCount(window), 2);
        // With the first project gone the second moves up to index 0. It also becomes the current
        // one, although the third was added last, so the user sees what the question was about.
        QCOMPARE(qobject_cast<ObjectModel *>(window.openProjectsObject())->get(0), projects.at(1));
        QCOMPARE(window.project(), projects.at(1));
        QCOMPARE(window.form()->menuWindow->actions().size(), menuEntries - 1);
        QVERIFY(!projects.at(1)->isClean());
        QVERIFY(!projects.at(2)->isClean());
    }

    void closingTheOnlyProjectLeavesNone()
    {
        Answers answers;
        answers.closeAnswers << DialogView::Discard;
        Window window;
        Project *project = fixture::makeProject(4, 4);
        window.addProject(project);
        QVERIFY(!window.welcomeShown());
        // Counted with the project open, so that its entry must be the one missing after the
        // close.
        const int menuEntries = window.form()->menuWindow->actions().size();
        // A new project matches no file, so it counts as modified.
        window.onCloseProject();
        QCOMPARE(answers.log, QStringList {QStringLiteral("close Untitled")});
        QCOMPARE(window.project(), nullptr);
        QCOMPARE(openCount(window), 0);
        QVERIFY(window.welcomeShown());
        QCOMPARE(window.form()->menuWindow->actions().size(), menuEntries - 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("Daubrick"));
        // Nothing left to close.
        window.onCloseProject();
        QVERIFY(window.onCloseAll());
        QVERIFY(!window.onSaveProject());
        QVERIFY(!window.onSaveProjectAs());
        QCOMPARE(answers.log.size(), 1);
    }

    // A finished stroke waits on the command thread before it reaches the
    // history; closing then is closing a modified project.
    void aStrokeStillQueuedCountsAsAChange()
    {
        Watchdog watchdog(120);
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("picture.png")), QSize(8, 8), 0xff2080c0);
        Answers answers;
        Window window;
        Project *project = window.openProject(path);
        QVERIFY(project);
        QVERIFY(project->isClean());
        // The project was clean a moment ago, so the questions below can come from this stroke
        // alone. Nothing waits for it here: closing has to take the queued command into account by
        // itself.
        window.executeCommand(new TestStrokeCommand(QRect(0, 0, 4, 4), 1500), nullptr);

        // With no answers queued both questions are rejected, and the project stays open for the
        // second attempt.
        QVERIFY(!window.closeProject(project));
        QVERIFY(!window.onCloseAll());
        QCOMPARE(answers.log, (QStringList {QStringLiteral("close picture.png"), QStringLiteral("close picture.png")}));
        QCOMPARE(openCount(window), 1);
    }

    void theFileMenuRunsTheOperations()
    {
        QTemporaryDir dir;
        Answers answers;
        // One for Close and two for Close All.
        answers.closeAnswers << DialogView::Discard << DialogView::Discard << DialogView::Discard;
        Window window;
        Project *project = fixture::makeProject(4, 4);
        window.addProject(project);
        modify(window);
        // Save on an untitled project turns into a Save As. Both dialogs are cancelled, so the
        // project is still modified when Close asks about it.
        window.form()->actionSave_Project->trigger();
        window.form()->actionSave_Project_As->trigger();
        QCOMPARE(answers.log, (QStringList {QStringLiteral("save as"), QStringLiteral("save as")}));
        window.form()->actionClose->trigger();
        QCOMPARE(openCount(window), 0);
        window.addProject(fixture::makeProject(4, 4));
        window.addProject(fixture::makeProject(4, 4));
        window.form()->actionClose_All->trigger();
        QCOMPARE(openCount(window), 0);
        // Two Save As dialogs and three close questions. The last two projects were not edited,
        // but a new project counts as modified.
        QCOMPARE(answers.log.size(), 5);
    }

    // The program killed in the middle of a save leaves the previous file as
    // it was.
    void anInterruptedSaveKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("art.dkw"));
        {
            // In a block of its own, so that the old project is gone before the child starts and
            // the file on disk is what remains of it.
            std::unique_ptr<Project> old(fixture::makeProject(10, 7, 0xff336699));
            old->insertLayer(new BitmapLayer(old.get(), 10, 7), nullptr);
            QCOMPARE(saveProjectFile(path, old.get()), int(ProjectFileOk));
        }
        const QByteArray before = bytesOf(path);
        QVERIFY(!before.isEmpty());

        SpawnedProcess child(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-large-over"), path});
        QVERIFY(child.started());
        QVERIFY(child.waitForOutput("saving", 120000));
        QElapsedTimer waited;
        waited.start();
        qint64 size = -1;
        // Polls until some bytes have arrived, since a kill before the first write would prove
        // nothing. It also ends when the child does, or after two minutes.
        while (size <= 0 && child.running() && waited.elapsed() < 120000) {
            size = fileBeingWritten(child.pid(), dir.path());
            if (size <= 0)
                QThread::msleep(1);
        }
        QVERIFY2(size > 0, "the child never started writing");
        child.kill();
        QVERIFY(child.waitForExit(30000));
        // Confirms that the signal ended the child. Had the save finished first, the child would
        // have exited with 3 and the rest would test no interruption.
        QVERIFY(child.killed());

        QCOMPARE(bytesOf(path), before);
        Project *reread = nullptr;
        QCOMPARE(loadProjectFile(path, &reread), int(ProjectFileOk));
        QCOMPARE(reread->width, 10);
        QCOMPARE(reread->layers.size(), 2);
        delete reread;
        // The unfinished file must vanish with the process: nothing but the old project may be
        // left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("art.dkw")});
    }
};

int main(int argc, char **argv)
{
    // Re-run as an ordinary user: "--unprivileged <test function>".
    if (argc > 1 && qstrcmp(argv[1], "--unprivileged") == 0) {
        // Before QApplication exists, so that whatever it opens or creates already belongs to the
        // ordinary user.
        dropPrivileges();
        // Takes the switch out while keeping the program name first: {program, --unprivileged, f}
        // with argc 3 becomes {program, f} with argc 2, and Qt Test runs f alone.
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    QApplication app(argc, argv);
    // Checked after the application object is made, so the child saves in the same surroundings as
    // the window does.
    if (argc > 2 && qstrcmp(argv[1], "--save-large-over") == 0)
        return saveLargeProjectOver(QString::fromLocal8Bit(argv[2]));
    TestSaveProject test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saveproject.moc"
