/*
 * Drives the main window's ways of opening files and checks what each leaves behind: the project
 * and its layers, the window title, the recent lists, the warnings and the cursor. A test usually
 * writes its own files into a temporary folder, builds a window, opens something through a call, a
 * menu action or the command line, and then reads the window back. The tests share the stored
 * settings, the global window pointer and the FreeImage library, so the first is emptied before
 * each test, the second reset after it, and the library is started and stopped once around them
 * all.
 */
#include "WindowFixture.h"

#include "BitmapLayer.h"
#include "ImageSurface.h"
#include "MainWindowForm.h"
#include "ProjectFile.h"
#include "TestData.h"

#include <FreeImage.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

namespace tst_openprojects {

using fixture::openCount;
using fixture::recentDirs;
using fixture::recentFiles;
using fixture::Window;
using fixture::writeImage;

namespace {

// Returns the path whether or not the file could be opened for writing, so a failed write shows up
// only later, when a test uses the file.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A project file of two layers.
QString writeProjectFile(const QString &path)
{
    // The project is needed only until it has been saved, so the smart pointer drops it at the end
    // of the function. The added layer joins the one that makeProject supplies, which makes the
    // two layers the tests count.
    std::unique_ptr<Project> project(fixture::makeProject(10, 7));
    auto *top = new BitmapLayer(project.get(), 10, 7);
    top->setName(QStringLiteral("Ink"));
    project->insertLayer(top, nullptr);
    // An empty string stands for a failed save. Callers can test for it, or find out when opening
    // that name fails.
    return saveProjectFile(path, project.get()) == ProjectFileOk ? path : QString();
}

} // namespace

class TestOpenProjects : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Paired with the call in cleanupTestCase, so the library stays up for the whole run and
        // not just for one test.
        FreeImage_Initialise();
        fixture::initApplication("DaubrickOpenTest");
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }
    // Runs before each data row too, so every row starts with empty recent lists. Comparisons with
    // a list of exactly one entry depend on that.
    void init() { QSettings().clear(); }
    void cleanup()
    {
        // The window was a local of the test and is already destroyed here, so the global pointer
        // must not go on referring to it.
        appWindow = nullptr;
        // Checked after every test, so an opening that leaves its override cursor set, on success
        // or on failure, fails the test that caused it.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The format column is what the project should offer to save as. It does not follow from the
    // file type alone: one TIFF row expects Unknown and the 16 bit one expects Tiff.
    void imagesOpenAsProjects_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::newRow("bmp") << "bmp/g24.bmp" << QSize(127, 64) << int(SaveSettings::Bmp);
        QTest::newRow("dds") << "dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds" << QSize(256, 256)
                             << int(SaveSettings::Dds);
        QTest::newRow("gif") << "gif/gif_oiio_logo_with_alpha.gif" << QSize(135, 135) << int(SaveSettings::Unknown);
        QTest::newRow("ico") << "ico/oiio.ico" << QSize(16, 16) << int(SaveSettings::Unknown);
        QTest::newRow("jpeg 2000") << "jpeg2000/test-card-lossless.jp2" << QSize(640, 480)
                                   << int(SaveSettings::Unknown);
        // The expected size is the upright picture, 1800 wide and 1200 high. A loader that kept
        // the turned layout would report the sides the other way round.
        QTest::newRow("jpeg, stored turned") << "orientation/Landscape_6.jpg" << QSize(1800, 1200)
                                                         << int(SaveSettings::Jpg);
        QTest::newRow("png") << "png/basn6a08.png" << QSize(32, 32) << int(SaveSettings::Png);
        QTest::newRow("ppm") << "pnm/hopper.ppm" << QSize(128, 128) << int(SaveSettings::Unknown);
        QTest::newRow("tiff") << "tiff/quad-lzw.tif" << QSize(512, 384) << int(SaveSettings::Unknown);
        QTest::newRow("tiff, 16 bits") << "tiff/tiff_16bit_RGB.tiff" << QSize(100, 40) << int(SaveSettings::Tiff);
        QTest::newRow("camera raw") << "raw/LG-H815_sample_1mp.dng" << QSize(600, 338) << int(SaveSettings::Unknown);
    }

    void imagesOpenAsProjects()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(int, format);
        const QString path = testDataPath(file);
        fixture::Messages messages;
        Window window;
        Project *project = window.openProject(path);
        // On failure the collected warnings become the test's message, so the log shows why the
        // file did not open.
        QVERIFY2(project, qPrintable(messages.texts.join(QLatin1Char('\n'))));
        QCOMPARE(window.project(), project);
        QCOMPARE(QSize(project->width, project->height), size);
        QCOMPARE(project->layers.size(), 1);
        // The folder in the test data decides which layer is expected: a raw file becomes one
        // camera raw layer, anything else one paint layer.
        const bool raw = file.startsWith(QLatin1String("raw/"));
        Layer *layer = project->layers.first();
        QCOMPARE(layer->layerType(), raw ? Layer::LayerType_CameraRaw : Layer::LayerType_Paint);
        QCOMPARE(layer->name(), raw ? QStringLiteral("Camera Raw") : QStringLiteral("Background"));
        QCOMPARE(project->filename(), path);
        QCOMPARE(project->saveSettings.format, format);
        // The same quality is expected for every row, including those whose format is Unknown.
        QCOMPARE(project->saveSettings.quality, 80);
        QVERIFY(project->isClean());
        QCOMPARE(window.windowTitle(), QFileInfo(path).fileName() + QStringLiteral(" - Daubrick"));
        // The project keeps the path as it was passed in, while the recent lists hold the
        // canonical one, with links resolved. The two can differ when the test data is reached
        // through a link.
        QCOMPARE(recentFiles(), QStringList{QFileInfo(path).canonicalFilePath()});
        QCOMPARE(recentDirs(), QStringList{QFileInfo(path).canonicalPath()});
        QVERIFY(messages.texts.isEmpty());
    }

    void theOpenedPixelsAreTheFilesPixels()
    {
        QTemporaryDir dir;
        // The colour is opaque, and its red, green and blue are 20, 80 and c0 in hex. As all three
        // differ, a swap of channels on loading would change the value.
        const QString path = writeImage(dir.filePath(QStringLiteral("blue.png")), QSize(5, 3), 0xff2080c0);
        Window window;
        Project *project = window.openProject(path);
        QVERIFY(project);
        auto *layer = qobject_cast<BitmapLayer *>(project->layers.first());
        QVERIFY(layer);
        QCOMPARE(layer->surface()->size(), QSize(5, 3));
        // Coordinates start at zero, so (4, 2) is the last pixel of a 5 by 3 image. A wrong width
        // or row stride would be likely to show there.
        QCOMPARE(*layer->surface()->pixelPtr(4, 2), 0xff2080c0u);
    }

    void projectFilesOpenWithTheirLayers()
    {
        QTemporaryDir dir;
        const QString path = writeProjectFile(dir.filePath(QStringLiteral("drawing.dkw")));
        QVERIFY(!path.isEmpty());
        Window window;
        // The status line says what is loading while it loads, and no more
        // once it is done.
        QSignalSpy tips(window.root(), SIGNAL(tipChanged()));
        Project *project = window.openProject(path);
        QVERIFY(project);
        // One change sets the text and one clears it. The spy has to be in place before the
        // opening, because both have happened by the time openProject returns.
        QCOMPARE(tips.count(), 2);
        QCOMPARE(window.tip(), QString());
        QCOMPARE(QSize(project->width, project->height), QSize(10, 7));
        QCOMPARE(project->layers.size(), 2);
        // The inserted layer comes back at index 0, so the order of the layers has survived saving
        // and loading.
        QCOMPARE(project->layers.first()->name(), QStringLiteral("Ink"));
        QCOMPARE(project->saveSettings.format, int(SaveSettings::Dkw));
        QVERIFY(project->isClean());
        QCOMPARE(window.windowTitle(), QStringLiteral("drawing.dkw - Daubrick"));
    }

    void anOpenFileIsSelectedNotOpenedAgain()
    {
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("a.png")));
        const QString other = writeImage(dir.filePath(QStringLiteral("b.png")));
        Window window;
        Project *first = window.openProject(path);
        window.openProject(other);
        const QString previous = QDir::currentPath();
        // The bare name "a.png" now refers to the file opened first by its full path, so a
        // comparison of the raw strings would miss the match.
        QDir::setCurrent(dir.path());
        Project *again = window.openProject(QStringLiteral("a.png"));
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the process in a folder that is about to be removed.
        QDir::setCurrent(previous);
        QCOMPARE(again, first);
        QCOMPARE(window.project(), first);
        QCOMPARE(openCount(window), 2);
        // The recent list is not touched by selecting.
        QCOMPARE(recentFiles().first(), QFileInfo(other).canonicalFilePath());

        // Another name for the same file is another file.
        const QString link = dir.filePath(QStringLiteral("link.png"));
        // The link leads to the same contents, yet a third project is expected. Matching therefore
        // makes names absolute but must not resolve links, unlike the recent lists.
        QVERIFY(QFile::link(path, link));
        Project *copy = window.openProject(link);
        QVERIFY(copy && copy != first);
        QCOMPARE(openCount(window), 3);
    }

    // A file that cannot be opened says why in one warning and changes
    // nothing: not the open projects, not the current one, not the lists.
    void brokenFilesAreReportedAndLoseNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QByteArray png;
        {
            // The picture is encoded in memory so that a row can carry exactly the first half of a
            // valid file. The inner scope is done with the buffer before the array is read.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage(64, 64, QImage::Format_ARGB32).save(&buffer, "PNG");
        }
        QTest::newRow("missing") << "missing.png" << QByteArray() << "File not found";
        QTest::newRow("truncated png") << "cut.png" << png.left(png.size() / 2) << "";
        QTest::newRow("text named png") << "note.png" << QByteArray("just some words\n") << "";
        QTest::newRow("empty") << "empty.jpg" << QByteArray("") << "";
        QTest::newRow("garbage project") << "junk.dkw" << QByteArray(300, '\x7f') << "";
        // The bytes "cut" and "folder" are markers, not contents. The test body replaces them,
        // since it has the temporary folder in which a real project or a directory can be made.
        QTest::newRow("truncated project") << "cut.dkw" << QByteArray("cut") << "";
        // This row is picked out by its name, and its bytes are replaced by a complete project
        // file. The same kind of file opens under a lower-case suffix, so the refusal comes from
        // the capitals.
        QTest::newRow("project in capitals") << "CAPS.DKW" << QByteArray("project") << "";
        QTest::newRow("folder") << "folder.png" << QByteArray("folder") << "";
    }

    void brokenFilesAreReportedAndLoseNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString good = writeImage(dir.filePath(QStringLiteral("good.png")));
        const QString path = dir.filePath(name);
        if (bytes == "cut") {
            // A real project file cut short.
            const QString whole = writeProjectFile(dir.filePath(QStringLiteral("whole.dkw")));
            QFile file(whole);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Keeps the first two thirds: of a file of 900 bytes, 600 remain. Reading to the end
            // does not change what size() reports.
            bytes = file.readAll().left(int(file.size() * 2 / 3));
        } else if (name == QLatin1String("CAPS.DKW")) {
            const QString whole = writeProjectFile(dir.filePath(QStringLiteral("whole.dkw")));
            QFile file(whole);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }
        // The directory gets the name of a picture, so the suffix alone would let it through. The
        // row with a reason falls past both branches, which leaves its path missing.
        if (bytes == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (reason.isEmpty())
            writeBytes(path, bytes);

        Window window;
        // Opened first so that there is something to lose: a current project and filled recent
        // lists, copied below and compared after the failure.
        Project *current = window.openProject(good);
        QVERIFY(current);
        const QStringList files = recentFiles();
        const QStringList dirs = recentDirs();
        fixture::Messages messages;
        QVERIFY(!window.openProject(path));
        QCOMPARE(messages.titles, QStringList{"Error Loading Image"});
        const QString expected = reason.isEmpty()
                                     ? QStringLiteral("Error: Could not load image\n%1").arg(path)
                                     : QStringLiteral("Error: Could not load image\n%1\n%2").arg(path, reason);
        QCOMPARE(messages.texts, QStringList{expected});
        QCOMPARE(openCount(window), 1);
        QCOMPARE(window.project(), current);
        QCOMPARE(recentFiles(), files);
        QCOMPARE(recentDirs(), dirs);
    }

    void anUnreadableFileIsDeniedNotMissing()
    {
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("locked.png")));
        // An empty set of permissions removes reading for everyone, the owner included.
        QFile::setPermissions(path, QFileDevice::Permissions());
        QFile probe(path);
        // Some users, root for one, can read the file all the same. The refusal cannot be produced
        // for them, so the test is skipped rather than failed.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user reads files whatever their permissions");
        fixture::Messages messages;
        Window window;
        QVERIFY(!window.openProject(path));
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("Error: Could not load image\n%1\nPermission denied").arg(path)});
    }

    void openingStopsAboveTheMemoryLimit_data()
    {
        QTest::addColumn<qint64>("inUse");
        QTest::addColumn<bool>("opens");
        // The limit is 900 * 1024 * 1024 = 943718400 bytes. Exactly that much in use still lets a
        // file open, and one byte more stops it.
        QTest::newRow("at the limit") << qint64(943718400) << true;
        QTest::newRow("one byte more") << qint64(943718401) << false;
    }

    void openingStopsAboveTheMemoryLimit()
    {
        QFETCH(qint64, inUse);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("a.png")));
        const QString layerFile = writeImage(dir.filePath(QStringLiteral("b.png")));
        fixture::Messages messages;
        Window window;
        // Opened before the memory figure is set, so both rows have a project that can receive a
        // layer.
        Project *project = window.openProject(writeImage(dir.filePath(QStringLiteral("first.png"))));
        window.memory = inUse;
        QCOMPARE(window.openProject(path) != nullptr, opens);
        // In the row that opens, the second file has become the current project. Going back to
        // index 0 makes the layer go to the project whose layers are counted below.
        window.selectProject(0);
        window.openImageOntoLayer(layerFile);
        QCOMPARE(project->layers.size(), opens ? 2 : 1);
        if (opens) {
            QVERIFY(messages.texts.isEmpty());
        } else {
            // Each way of opening gives its own warning, hence two titles. The extra parentheses
            // keep the comma in the braces from splitting the macro's arguments.
            QCOMPARE(messages.titles, (QStringList{"Out Of Memory", "Out Of Memory"}));
            QCOMPARE(messages.texts.first(), QStringLiteral("Error: Not enough memory to load image\n%1").arg(path));
        }
    }

    void theOpenDialogOpensEveryChosenFileOnce()
    {
        QTemporaryDir dir;
        const QString a = writeImage(dir.filePath(QStringLiteral("a.png")));
        const QString b = writeImage(dir.filePath(QStringLiteral("b.png")));
        // Answers the file dialog with these paths and records each request. The repeated name is
        // opened last: it finds the first project again and selects it, so two are open and a is
        // current.
        fixture::ChosenFiles chosen({a, b, a});
        Window window;
        window.form()->actionOpen_Project->trigger();
        QCOMPARE(openCount(window), 2);
        QCOMPARE(window.project()->filename(), a);

        QCOMPARE(chosen.requests.size(), 1);
        const FileDialogs::Request &request = chosen.requests.first();
        QCOMPARE(request.caption, QStringLiteral("Open Project"));
        // With no recent folder stored yet, the dialog starts in the home folder.
        QCOMPARE(request.folder, QDir::homePath());
        const QStringList filters = request.filters.split(QStringLiteral(";;"));
        QCOMPARE(filters.size(), 14);
        QCOMPARE(filters.first(), QStringLiteral("Daubrick (*.dkw)"));
        QCOMPARE(filters.at(1), QStringLiteral("BMP (*.bmp)"));
        QCOMPARE(filters.last(), QStringLiteral("All Files (*.*)"));
        // The filter for all image files is the last but one: index 12 of 14 here. The image
        // dialog below lacks the project format, so there it is index 11 of 13.
        QCOMPARE(request.selectedFilter, filters.at(12));
        QVERIFY(request.selectedFilter.startsWith(QLatin1String("All Image Files (*.dkw *.jpg")));

        // The next dialog starts in the folder opened from last; the Open
        // Image dialog offers images only.
        window.form()->actionOpen_Onto_Layer->trigger();
        QCOMPARE(chosen.requests.size(), 2);
        const FileDialogs::Request &image = chosen.requests.last();
        QCOMPARE(image.caption, QStringLiteral("Open Image"));
        QCOMPARE(image.folder, QFileInfo(a).canonicalPath());
        const QStringList imageFilters = image.filters.split(QStringLiteral(";;"));
        QCOMPARE(imageFilters.size(), 13);
        QCOMPARE(imageFilters.first(), QStringLiteral("BMP (*.bmp)"));
        QCOMPARE(image.selectedFilter, imageFilters.at(11));
        QVERIFY(image.selectedFilter.startsWith(QLatin1String("All Image Files (*.jpg")));
        // Three chosen files, three new layers.
        QCOMPARE(window.project()->layers.size(), 4);
    }

    void cancellingTheOpenDialogOpensNothing()
    {
        // An empty choice is what a cancelled dialog returns. The request is still counted, which
        // shows that the dialog was asked for and the test did not pass for lack of one.
        fixture::ChosenFiles none({});
        Window window;
        window.onOpenProject();
        QCOMPARE(openCount(window), 0);
        QCOMPARE(none.requests.size(), 1);
    }

    void openOntoLayerNamesTheLayerAfterTheFile()
    {
        QTemporaryDir dir;
        // The layer name ends at the first dot, so "holiday.2019.png" gives "holiday" and not
        // "holiday.2019".
        const QString holiday = writeImage(dir.filePath(QStringLiteral("holiday.2019.png")), QSize(3, 3));
        // The project lies in a subfolder so that its folder differs from the one holding the
        // layer image, and the recent folders can show both.
        QDir().mkdir(dir.filePath(QStringLiteral("sub")));
        const QString base = writeImage(dir.filePath(QStringLiteral("sub/base.png")));
        Window window;
        // Without a project there is nothing to add a layer to.
        window.openImageOntoLayer(holiday);
        QCOMPARE(openCount(window), 0);

        Project *project = window.openProject(base);
        window.openImageOntoLayer(holiday);
        QCOMPARE(project->layers.size(), 2);
        QCOMPARE(project->layers.first()->name(), QStringLiteral("holiday"));
        QCOMPARE(project->selectedLayer(), project->layers.first());
        QCOMPARE(project->undoStack.count(), 1);
        // An image added as a layer leaves the recent files alone, but its folder goes to the
        // front of the recent folders.
        QCOMPARE(recentFiles(), QStringList{QFileInfo(base).canonicalFilePath()});
        QCOMPARE(recentDirs(), (QStringList{QDir(dir.path()).canonicalPath(), QFileInfo(base).canonicalPath()}));

        fixture::Messages messages;
        window.openImageOntoLayer(dir.filePath(QStringLiteral("nothing.png")));
        QCOMPARE(messages.titles, QStringList{"Error Loading Image"});
        QCOMPARE(project->layers.size(), 2);
    }

    void recentFoldersKeepTheLastFive()
    {
        QTemporaryDir dir;
        Window window;
        QStringList folders;
        for (int i = 0; i < 7; ++i) {
            const QString folder = dir.filePath(QString::number(i));
            QDir().mkdir(folder);
            window.openProject(writeImage(folder + QStringLiteral("/x.png")));
            // Prepending gives the newest first: 6, 5, 4, 3, 2, 1, 0. The first five, 6 to 2, must
            // remain, while all seven files stay listed, so the limit on folders does not apply to
            // files.
            folders.prepend(QDir(folder).canonicalPath());
        }
        QCOMPARE(recentDirs(), folders.mid(0, 5));
        QCOMPARE(recentFiles().size(), 7);
    }

    void commandLineFilesOpenWhenFirstShown()
    {
        QTemporaryDir dir;
        const QString a = writeImage(dir.filePath(QStringLiteral("a.png")));
        const QString b = writeProjectFile(dir.filePath(QStringLiteral("b.dkw")));
        fixture::Messages messages;
        // The first entry is the program's name and is not opened. The missing file is passed over
        // without a warning, unlike one given to openProject, and the project after it still opens
        // and ends up current.
        Window window({QStringLiteral("daubrick"), a, dir.filePath(QStringLiteral("missing.png")), b});
        QCOMPARE(openCount(window), 0);
        window.show();
        QCOMPARE(openCount(window), 2);
        QCOMPARE(window.project()->filename(), b);
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestOpenProjects)

} // namespace tst_openprojects

#include "tst_openprojects.moc"
