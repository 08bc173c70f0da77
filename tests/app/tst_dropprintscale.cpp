#include "WindowFixture.h"

#include "MainWindowForm.h"
#include "PrintDialogs.h"

#include <FreeImage.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QPageLayout>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <QUrl>

namespace tst_dropprintscale {

using fixture::openCount;
using fixture::recentDirs;
using fixture::recentFiles;
using fixture::Window;
using fixture::writeImage;

namespace {

Project *openAt(Window &window, int i)
{
    return qobject_cast<Project *>(qobject_cast<ObjectModel *>(window.openProjectsObject())->get(i));
}

// Whether the window takes a drag of that data as it enters.
bool entryAccepted(Window &window, const QMimeData &mime)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(&window, &enter);
    return enter.isAccepted();
}

// A drag that ends on the window: the drop reaches the widget that took the
// drag as it entered.
void drop(Window &window, const QMimeData &mime)
{
    entryAccepted(window, mime);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// Answers the print dialog while it lives: printing to a PDF file, or
// cancelled when no file is given.
class PrintAnswer {
public:
    explicit PrintAnswer(const QString &pdf, QPageLayout::Orientation orientation = QPageLayout::Landscape)
    {
        m_previous = PrintDialogs::setRunner([this, pdf, orientation](QPrinter *printer, QWidget *parent) {
            ++shown;
            this->parent = parent;
            highResolution = printer->resolution() > 72;
            if (pdf.isEmpty())
                return false;
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setPageOrientation(orientation);
            return true;
        });
    }
    ~PrintAnswer() { PrintDialogs::setRunner(m_previous); }
    int shown = 0;
    QWidget *parent = nullptr;
    bool highResolution = false;

private:
    PrintDialogs::Runner m_previous;
};

// Picture data from another program that does not make a picture.
class BrokenPicture : public QMimeData {
public:
    bool hasFormat(const QString &type) const override { return formats().contains(type); }
    QStringList formats() const override { return {QStringLiteral("application/x-qt-image")}; }

protected:
    QVariant retrieveData(const QString &, QMetaType) const override { return QByteArray("not a picture"); }
};

} // namespace

class TestDropPrintScale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        fixture::initApplication("DaubrickDropPrintTest");
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }
    void init() { QSettings().clear(); }
    void cleanup()
    {
        appWindow = nullptr;
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Drags of files or pictures are taken, anything else is refused.
    void dragsThatAreTaken()
    {
        Window window;
        QVERIFY(window.acceptDrops());
        QMimeData text;
        text.setText(QStringLiteral("a line of text"));
        QVERIFY(!entryAccepted(window, text));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        QVERIFY(entryAccepted(window, files));
        QMimeData picture;
        picture.setImageData(QImage(4, 4, QImage::Format_ARGB32));
        QVERIFY(entryAccepted(window, picture));

        QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        move.ignore();
        QCoreApplication::sendEvent(&window, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QDragLeaveEvent leave;
        leave.ignore();
        QCoreApplication::sendEvent(&window, &leave);
        QVERIFY(leave.isAccepted());

        // Dropped text opens nothing.
        drop(window, text);
        QCOMPARE(openCount(window), 0);
    }

    // Dropped files open in the order dropped; the last one is current.
    // Addresses that are not local files are passed over.
    void droppedFilesOpenInOrder()
    {
        QTemporaryDir dir;
        const QStringList paths {writeImage(dir.filePath(QStringLiteral("first.png")), QSize(5, 3)),
                                 writeImage(dir.filePath(QStringLiteral("second.bmp")), QSize(7, 2)),
                                 writeImage(dir.filePath(QStringLiteral("third.ppm")), QSize(3, 9))};
        QVERIFY(!paths.contains(QString()));
        Window window;
        fixture::Messages messages;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(paths.at(0)), QUrl(QStringLiteral("https://example.org/photo.png")),
                      QUrl::fromLocalFile(paths.at(1)), QUrl::fromLocalFile(paths.at(2))});
        drop(window, mime);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(QLatin1Char('\n'))));
        QCOMPARE(openCount(window), 3);
        const QList<QSize> sizes {QSize(5, 3), QSize(7, 2), QSize(3, 9)};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(openAt(window, i)->filename(), paths.at(i));
            QCOMPARE(QSize(openAt(window, i)->width, openAt(window, i)->height), sizes.at(i));
        }
        QCOMPARE(window.project(), openAt(window, 2));
        QCOMPARE(QSettings().value(QStringLiteral("RecentFiles")).toStringList().size(), 3);

        // A file that does not open is reported by the open itself.
        QMimeData missing;
        missing.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png")))});
        drop(window, missing);
        QCOMPARE(messages.titles, QStringList {QStringLiteral("Error Loading Image")});
        QCOMPARE(openCount(window), 3);
    }

    // A picture wins over the addresses that come with it: it becomes an
    // untitled project of one "Background" layer, recorded nowhere.
    void aDroppedPictureBecomesAProject()
    {
        QTemporaryDir dir;
        const QString file = writeImage(dir.filePath(QStringLiteral("also.png")), QSize(5, 5));
        Window window;
        QImage picture(12, 8, QImage::Format_ARGB32);
        picture.fill(0xffa05020);
        QMimeData mime;
        mime.setImageData(picture);
        mime.setUrls({QUrl::fromLocalFile(file)});
        QVERIFY(entryAccepted(window, mime));
        drop(window, mime);
        QCOMPARE(openCount(window), 1);
        Project *project = window.project();
        QVERIFY(project);
        QVERIFY(project->filename().isEmpty());
        QCOMPARE(QSize(project->width, project->height), QSize(12, 8));
        QCOMPARE(project->layers.size(), 1);
        QCOMPARE(project->layers.first()->name(), QStringLiteral("Background"));
        QCOMPARE(project->compositeSurface()->pixelAt(6, 4), 0xffa05020u);
        QCOMPARE(window.windowTitle(), QStringLiteral("Untitled* - Daubrick"));
        QVERIFY(!QSettings().contains(QStringLiteral("RecentFiles")));

        // Picture data that does not make a picture does nothing.
        BrokenPicture broken;
        QVERIFY(broken.hasImage());
        drop(window, broken);
        QCOMPARE(openCount(window), 1);
    }

    // The printout is as large as the printable area allows, proportions
    // kept, from its top left.
    void printViewport_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("viewport");
        QTest::addColumn<QRect>("printed");
        QTest::newRow("portrait image, landscape page")
            << QSize(300, 400) << QRect(0, 0, 1100, 850) << QRect(0, 0, 637, 850);
        QTest::newRow("landscape image, portrait page")
            << QSize(400, 300) << QRect(0, 0, 850, 1100) << QRect(0, 0, 850, 637);
        QTest::newRow("same proportions") << QSize(170, 220) << QRect(0, 0, 850, 1100) << QRect(0, 0, 850, 1100);
        QTest::newRow("small image enlarged") << QSize(10, 10) << QRect(0, 0, 500, 800) << QRect(0, 0, 500, 500);
        QTest::newRow("offset area") << QSize(100, 100) << QRect(20, 30, 1000, 500) << QRect(20, 30, 500, 500);
    }
    void printViewport()
    {
        QFETCH(QSize, image);
        QFETCH(QRect, viewport);
        QFETCH(QRect, printed);
        QCOMPARE(Daubrick::printViewport(image, viewport), printed);
    }

    // Print goes through the print dialog to the printer; here a PDF.
    void printingWritesThePage()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
        Window window;
        {
            // Nothing to print without a project.
            PrintAnswer answer(pdf);
            window.onPrint();
            QCOMPARE(answer.shown, 0);
        }
        window.addProject(fixture::makeProject(300, 400, 0xff207040));
        {
            PrintAnswer cancelled {QString()};
            window.onPrint();
            QCOMPARE(cancelled.shown, 1);
            QVERIFY(!QFile::exists(pdf));
            QVERIFY(window.tip().isEmpty());
        }
        PrintAnswer answer(pdf);
        QVERIFY(window.form()->actionPrint->isEnabled());
        window.form()->actionPrint->trigger();
        QCOMPARE(answer.shown, 1);
        QCOMPARE(answer.parent, static_cast<QWidget *>(&window));
        QVERIFY(answer.highResolution);
        QCOMPARE(window.tip(), QStringLiteral("Printing Untitled*"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // One page, carrying the picture.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
        QVERIFY(bytes.contains("/Subtype /Image"));
    }

    // The interface scale sets the menu and application font to 9 points
    // times the scale, whole points; it is written only when it changes.
    void scaleSetsTheFontSize_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("points");
        QTest::newRow("1.5") << 1.5f << 13;
        QTest::newRow("2") << 2.0f << 18;
        QTest::newRow("1.25") << 1.25f << 11;
    }
    void scaleSetsTheFontSize()
    {
        QFETCH(float, scale);
        QFETCH(int, points);
        Window window;
        QCOMPARE(window.uiScale(), 1.0f);
        QSignalSpy changed(&window, &Daubrick::uiScaleChanged);
        window.setUiScale(scale);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(window.property("uiScale").toFloat(), scale);
        QCOMPARE(window.form()->menuBar->font().pointSize(), points);
        QCOMPARE(QApplication::font().pointSize(), points);
        QCOMPARE(QSettings().value(QStringLiteral("UIScale")).toFloat(), scale);

        QSettings().remove(QStringLiteral("UIScale"));
        window.setUiScale(scale);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!QSettings().contains(QStringLiteral("UIScale")));
        window.setUiScale(1.0f);
        QCOMPARE(QApplication::font().pointSize(), 9);
    }
};

QTEST_MAIN(TestDropPrintScale)

} // namespace tst_dropprintscale

#include "tst_dropprintscale.moc"
