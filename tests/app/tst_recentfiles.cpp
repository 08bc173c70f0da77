#include "WindowFixture.h"

#include "MainWindowForm.h"
#include "ProjectFile.h"
#include "RecentItem.h"

#include <FreeImage.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

namespace tst_recentfiles {

using fixture::openCount;
using fixture::recentDirs;
using fixture::recentFiles;
using fixture::Window;
using fixture::writeImage;

namespace {

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString previewOf(const QString &path)
{
    return QDir(RecentItem::previewFolder()).filePath(RecentItem::previewFileName(canonical(path)));
}

int cachedPreviews()
{
    return int(QDir(RecentItem::previewFolder()).entryList({QStringLiteral("*.png")}, QDir::Files).size());
}

// The visible numbered entries of the Recent submenu.
QStringList recentEntries(Window &window)
{
    QStringList texts;
    for (QAction *action : window.form()->menuRecent->actions()) {
        if (action->isVisible() && !action->isSeparator() && action->data().isValid())
            texts << action->text();
    }
    return texts;
}

QAction *clearAction(Window &window)
{
    for (QAction *action : window.form()->menuRecent->actions()) {
        if (action->text() == QLatin1String("Clear Recent Files"))
            return action;
    }
    return nullptr;
}

ObjectModel *recentModel(Window &window)
{
    return qobject_cast<ObjectModel *>(window.recentProjectsObject());
}

} // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        fixture::initApplication("DaubrickRecentTest");
    }
    void cleanupTestCase()
    {
        QDir(RecentItem::previewFolder()).removeRecursively();
        FreeImage_DeInitialise();
    }
    void init()
    {
        QSettings().clear();
        QDir(RecentItem::previewFolder()).removeRecursively();
    }
    void cleanup()
    {
        appWindow = nullptr;
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A ninth file pushes the oldest off the list, and its cached preview
    // goes with it; the menu and the welcome list show the newest first.
    void theNinthFileDropsTheOldestAndItsPreview()
    {
        QTemporaryDir dir;
        Window window;
        QStringList files;
        for (int i = 1; i <= 9; ++i)
            files << writeImage(dir.filePath(QStringLiteral("photo%1.png").arg(i)));
        for (int i = 0; i < 8; ++i)
            QVERIFY(window.openProject(files.at(i)));
        QCOMPARE(recentFiles().size(), 8);
        QCOMPARE(recentFiles().first(), canonical(files.at(7)));
        for (int i = 0; i < 8; ++i)
            QVERIFY2(QFile::exists(previewOf(files.at(i))), qPrintable(files.at(i)));

        QVERIFY(window.openProject(files.at(8)));
        QStringList expected;
        for (int i = 8; i >= 1; --i)
            expected << canonical(files.at(i));
        QCOMPARE(recentFiles(), expected);
        QVERIFY(!QFile::exists(previewOf(files.at(0))));
        QVERIFY(QFile::exists(previewOf(files.at(8))));
        QCOMPARE(cachedPreviews(), 8);
        const QStringList entries = recentEntries(window);
        QCOMPARE(entries.size(), 8);
        QCOMPARE(entries.first(), QStringLiteral("&1 photo9.png"));
        QCOMPARE(entries.last(), QStringLiteral("&8 photo2.png"));
        QCOMPARE(recentModel(window)->count(), 8);
        auto *first = qobject_cast<RecentItem *>(recentModel(window)->get(0));
        QVERIFY(first);
        QCOMPARE(first->fullPath(), canonical(files.at(8)));
        QCOMPARE(first->filename(), QStringLiteral("photo9.png"));
        QVERIFY(!first->preview()->image().isNull());
    }

    // Opening a file again moves it to the top, once.
    void openingAgainMovesToTheTop()
    {
        QTemporaryDir dir;
        Window window;
        const QString a = writeImage(dir.filePath(QStringLiteral("a.png")));
        const QString b = writeImage(dir.filePath(QStringLiteral("b.png")));
        const QString c = writeImage(dir.filePath(QStringLiteral("c.png")));
        Project *first = window.openProject(a);
        QVERIFY(first);
        QVERIFY(window.openProject(b));
        QVERIFY(window.openProject(c));
        QVERIFY(window.closeProject(first));
        QVERIFY(window.openProject(a));
        QCOMPARE(recentFiles(), (QStringList {canonical(a), canonical(c), canonical(b)}));
        QCOMPARE(recentEntries(window), (QStringList {"&1 a.png", "&2 c.png", "&3 b.png"}));
    }

    // Entries of files that are gone are skipped but kept; the numbers run
    // on without a gap, and the welcome list holds the files that are there.
    void missingFilesAreSkipped()
    {
        QTemporaryDir dir;
        const QString one = writeImage(dir.filePath(QStringLiteral("one.png")));
        const QString two = writeImage(dir.filePath(QStringLiteral("two.png")));
        const QString three = writeImage(dir.filePath(QStringLiteral("three & more.png")));
        const QStringList stored {canonical(one), canonical(two), canonical(three)};
        QSettings().setValue(QStringLiteral("RecentFiles"), stored);
        QVERIFY(QFile::remove(two));

        Window window;
        QCOMPARE(recentEntries(window), (QStringList {"&1 one.png", "&2 three && more.png"}));
        QVERIFY(window.form()->menuRecent->isEnabled());
        ObjectModel *model = recentModel(window);
        QCOMPARE(model->count(), 2);
        QCOMPARE(model->get(1)->property("fullPath").toString(), stored.at(2));
        QCOMPARE(model->get(1)->property("filename").toString(), QStringLiteral("three & more.png"));
        QVERIFY(model->get(1)->property("isValid").toBool());
        QCOMPARE(recentFiles(), stored);

        // The second entry opens the third file.
        QAction *second = nullptr;
        for (QAction *action : window.form()->menuRecent->actions()) {
            if (action->text().startsWith(QLatin1String("&2")))
                second = action;
        }
        QVERIFY(second);
        second->trigger();
        QVERIFY(window.project());
        QCOMPARE(window.project()->filename(), stored.at(2));
    }

    // With no project left the list is rebuilt, so that the welcome screen
    // shows what was opened since.
    void closingTheLastProjectRebuildsTheList()
    {
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("shore.png")));
        Window window;
        QVERIFY(!window.form()->menuRecent->isEnabled());
        Project *project = window.openProject(path);
        QVERIFY(project);
        QVERIFY(QFile::remove(path));
        QVERIFY(window.closeProject(project));
        QCOMPARE(recentModel(window)->count(), 0);
        QVERIFY(!window.form()->menuRecent->isEnabled());
    }

    // Clearing empties the files (deleting every cached preview, those of
    // files since deleted too) and leaves the folders.
    void clearingDisablesTheSubmenuAndKeepsTheFolders()
    {
        QTemporaryDir dir;
        const QString kept = writeImage(dir.filePath(QStringLiteral("kept.png")));
        const QString gone = writeImage(dir.filePath(QStringLiteral("gone.png")));
        Window window;
        QVERIFY(window.openProject(kept));
        QVERIFY(window.openProject(gone));
        QCOMPARE(cachedPreviews(), 2);
        QVERIFY(QFile::remove(gone));
        window.updateRecentFilesMenu();
        QCOMPARE(recentModel(window)->count(), 1);
        const QStringList dirs = recentDirs();
        QVERIFY(!dirs.isEmpty());

        QAction *clear = clearAction(window);
        QVERIFY(clear);
        clear->trigger();
        QVERIFY(QSettings().contains(QStringLiteral("RecentFiles")));
        QCOMPARE(recentFiles(), QStringList());
        QCOMPARE(recentModel(window)->count(), 0);
        QVERIFY(recentEntries(window).isEmpty());
        QVERIFY(!window.form()->menuRecent->isEnabled());
        QCOMPARE(recentDirs(), dirs);
        QCOMPARE(cachedPreviews(), 0);
    }

    // A project without a file (or whose file is gone) has nothing to
    // reopen: the list is left as it was, its oldest file included.
    void aProjectWithoutAFileIsNotRecorded()
    {
        QTemporaryDir dir;
        Window window;
        for (int i = 0; i < 8; ++i)
            QVERIFY(window.openProject(writeImage(dir.filePath(QStringLiteral("p%1.png").arg(i)))));
        const QStringList before = recentFiles();
        QCOMPARE(before.size(), 8);

        std::unique_ptr<Project> untitled(fixture::makeProject(8, 8));
        window.addRecentFile(untitled.get());
        untitled->setFilename(dir.filePath(QStringLiteral("never-written.png")));
        window.addRecentFile(untitled.get());
        QCOMPARE(recentFiles(), before);
        QCOMPARE(recentEntries(window).size(), 8);
        QCOMPARE(cachedPreviews(), 8);
    }

    // Folders: newest first, once each, five at most; a folder that is not
    // there is not recorded.
    void theSixthFolderDropsTheOldest()
    {
        QTemporaryDir dir;
        Window window;
        QStringList expected;
        for (int i = 0; i < 6; ++i) {
            const QString folder = dir.filePath(QString::number(i));
            QVERIFY(QDir().mkdir(folder));
            window.addRecentDir(folder + QStringLiteral("/."));
            expected.prepend(QDir(folder).canonicalPath());
        }
        QCOMPARE(recentDirs(), expected.mid(0, 5));
        window.addRecentDir(dir.filePath(QStringLiteral("3")));
        QCOMPARE(recentDirs().first(), expected.at(2));
        QCOMPARE(recentDirs().size(), 5);
        window.addRecentDir(dir.filePath(QStringLiteral("missing")));
        QCOMPARE(recentDirs().size(), 5);
        QCOMPARE(recentDirs().first(), expected.at(2));
    }

    // The cached preview of an image: 200 wide when wider than high, else
    // 120 high, written as a PNG of that size.
    void previewSizes_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("preview");
        QTest::newRow("landscape") << QSize(400, 300) << QSize(200, 150);
        QTest::newRow("portrait") << QSize(300, 400) << QSize(90, 120);
        QTest::newRow("square") << QSize(50, 50) << QSize(120, 120);
        QTest::newRow("wide sliver") << QSize(1000, 2) << QSize(200, 1);
        QTest::newRow("tall sliver") << QSize(1, 3000) << QSize(1, 120);
    }
    void previewSizes()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, preview);
        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("picture.png")), image);
        RecentItem item(path);
        QVERIFY(item.isValid());
        QSignalSpy changed(item.preview(), &ImageProvider::imageChanged);
        item.loadPreview();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(item.preview()->image().size(), preview);
        QCOMPARE(QImage(item.previewPath()).size(), preview);

        // Later the cached file is read, not the image.
        QCOMPARE(writeImage(path, QSize(10, 10)), path);
        RecentItem again(path);
        again.loadPreview();
        QCOMPARE(again.preview()->image().size(), preview);
    }

    // A project file's preview is its embedded thumbnail.
    void aProjectFileShowsItsThumbnail()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mural.dkw"));
        {
            std::unique_ptr<Project> project(fixture::makeProject(400, 300, 0xffc04020));
            project->setIsActive(true);
            project->composite(true);
            QVERIFY(!project->thumbnailDirty);
            QCOMPARE(saveProjectFile(path, project.get()), int(ProjectFileOk));
            project->setIsActive(false);
        }
        const QImage thumbnail = readProjectThumbnail(path);
        QVERIFY(!thumbnail.isNull());
        QCOMPARE(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2), 0xffc04020u);

        RecentItem item(path);
        item.loadPreview();
        QCOMPARE(item.preview()->image().convertToFormat(QImage::Format_ARGB32),
                 thumbnail.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(QImage(item.previewPath()).size(), thumbnail.size());
    }

    // Files that do not read (or caches that no longer do) cost nothing but
    // the preview.
    void unreadableFilesGetNoPreview()
    {
        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk.png"));
        const QString project = dir.filePath(QStringLiteral("cut.dkw"));
        for (const QString &path : {junk, project}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff", 20));
        }
        for (const QString &path : {junk, project}) {
            RecentItem item(path);
            item.loadPreview();
            QVERIFY(item.preview()->image().isNull());
            QVERIFY(!QFile::exists(item.previewPath()));
        }

        // A damaged cached preview is made again from the file.
        const QString photo = writeImage(dir.filePath(QStringLiteral("photo.png")), QSize(400, 300));
        RecentItem item(photo);
        QVERIFY(QDir().mkpath(RecentItem::previewFolder()));
        {
            QFile cache(item.previewPath());
            QVERIFY(cache.open(QIODevice::WriteOnly));
            cache.write("not a picture");
        }
        item.loadPreview();
        QCOMPARE(item.preview()->image().size(), QSize(200, 150));
        QCOMPARE(QImage(item.previewPath()).size(), QSize(200, 150));
    }

    // Preview names are a fixed hash of the canonical path (64-bit FNV-1a of
    // its UTF-8 bytes), the same in every run; an entry whose file is gone
    // still names its preview, so that the preview can be removed.
    void previewNames()
    {
        QCOMPARE(RecentItem::previewFileName(QString()), QStringLiteral("14695981039346656037.png"));
        QCOMPARE(RecentItem::previewFileName(QStringLiteral("a")), QStringLiteral("12638187200555641996.png"));
        QCOMPARE(RecentItem::previewFileName(QStringLiteral("foobar")), QStringLiteral("9625390261332436968.png"));
        QCOMPARE(RecentItem::previewFileName(QStringLiteral("/photos/\u00e9t\u00e9.png")),
                 QStringLiteral("14743351545138854505.png"));

        QTemporaryDir dir;
        const QString path = writeImage(dir.filePath(QStringLiteral("x.png")));
        const QString folder = RecentItem::previewFolder();
        QVERIFY(folder.endsWith(QLatin1String("/RecentFiles")));
        RecentItem there(dir.filePath(QStringLiteral("./x.png")));
        QVERIFY(there.isValid());
        QCOMPARE(there.previewPath(), previewOf(path));
        QVERIFY(QDir(folder).exists());
        const QString stored = canonical(path);
        QVERIFY(QFile::remove(path));
        RecentItem gone(stored);
        QVERIFY(!gone.isValid());
        QVERIFY(gone.fullPath().isEmpty());
        QVERIFY(gone.filename().isEmpty());
        QCOMPARE(gone.previewPath(), there.previewPath());
        RecentItem folderItem(dir.path());
        QVERIFY(!folderItem.isValid());
    }

    // The preview is rewritten from the project's thumbnail at every open
    // and save: at once when the thumbnail is drawn, else when it is.
    void thePreviewComesFromTheProjectsThumbnail()
    {
        QTemporaryDir dir;
        // Its thumbnail (100 x 133) is larger than a preview made from the
        // file would be (90 x 120).
        const QString path = writeImage(dir.filePath(QStringLiteral("tall.png")), QSize(300, 400), 0xff3070b0);
        Window window;
        Project *project = window.openProject(path);
        QVERIFY(project);
        // The canvas has the project drawn as it shows it.
        QVERIFY(!project->thumbnailDirty);
        const QImage thumbnail = project->thumbnailImage();
        QCOMPARE(thumbnail.size(), QSize(100, 133));
        // Not a preview made from the file.
        QCOMPARE(QImage(previewOf(path)).convertToFormat(QImage::Format_ARGB32), thumbnail);
        QCOMPARE(thumbnail.pixel(50, 66), 0xff3070b0u);

        // A save with the thumbnail drawn writes it at once.
        QVERIFY(QFile::remove(previewOf(path)));
        window.addRecentFile(project);
        QCOMPARE(QImage(previewOf(path)).convertToFormat(QImage::Format_ARGB32), thumbnail);

        // One with the thumbnail still to draw leaves it to the next pass;
        // meanwhile the list makes a preview from the file.
        QVERIFY(QFile::remove(previewOf(path)));
        project->thumbnailDirty = true;
        window.addRecentFile(project);
        QCOMPARE(QImage(previewOf(path)).size(), QSize(90, 120));
        project->markDirty(QRect(0, 0, project->width, project->height), true);
        project->composite(true);
        QTRY_COMPARE(QImage(previewOf(path)).convertToFormat(QImage::Format_ARGB32), thumbnail);
    }
};

QTEST_MAIN(TestRecentFiles)

} // namespace tst_recentfiles

#include "tst_recentfiles.moc"
