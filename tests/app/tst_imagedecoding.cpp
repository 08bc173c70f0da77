#include "WindowFixture.h"

#include "BitmapComparison.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "CostlyJpegs.h"
#include "DecodeLimits.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"
#include "ImageDecoderProcess.h"
#include "ImageImport.h"
#include "ImageMetadata.h"
#include "ImageSurface.h"
#include "ProcessTable.h"
#include "RawBitmap.h"
#include "TestData.h"

#include <FreeImage.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include "TestMain.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tst_imagedecoding {

using fixture::openCount;
using fixture::Window;

namespace {

// The pixels of a layer's surface, row after row.
QByteArray layerPixels(Layer *layer)
{
    auto *bitmap = qobject_cast<BitmapLayer *>(layer);
    if (!bitmap)
        return QByteArray();
    ImageSurfaceBase *surface = bitmap->surface();
    QByteArray pixels;
    for (int y = 0; y < surface->height(); ++y)
        pixels.append(reinterpret_cast<const char *>(surface->pixelPtr(0, y)), qsizetype(surface->width()) * 4);
    return pixels;
}

// What an open project must keep whatever another file does: its layers,
// their pixels and its history.
struct ProjectState
{
    explicit ProjectState(Project *project)
    {
        for (Layer *layer : std::as_const(project->layers)) {
            names << layer->name();
            pixels << layerPixels(layer);
        }
        undoCount = project->undoStack.count();
        undoIndex = project->undoStack.index();
        clean = project->undoStack.isClean();
    }
    bool operator==(const ProjectState &other) const
    {
        return names == other.names && pixels == other.pixels && undoCount == other.undoCount
               && undoIndex == other.undoIndex && clean == other.clean;
    }
    QStringList names;
    QList<QByteArray> pixels;
    int undoCount = 0;
    int undoIndex = 0;
    bool clean = false;
};

// The file as the program decoded it before decoding moved out of it: in
// this process, through the same code the decoder program runs.
struct InProcess
{
    explicit InProcess(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        DecodedImage decoded = decodeImage(&file, path, MaxImportBytes);
        bitmap.reset(decoded.bitmap);
        layout.orientation = decoded.orientation;
        layout.bottomUp = decoded.bottomUp;
        layout.pixels = decoded.pixelStore;
    }
    BitmapHandle bitmap;
    ImportLayout layout;
};

// A photo with a camera's EXIF block and a colour profile, as FreeImage
// writes them.
QString writeProfiledPhoto(const QString &path)
{
    const QByteArray source =
        QFile::encodeName(QStringLiteral(DAUBRICK_TEST_DATA "/../document/imageimport-made/photo-exiftool.jpg"));
    const BitmapHandle photo(FreeImage_Load(FIF_JPEG, source.constData(), 0));
    if (!photo)
        return QString();
    const char profile[] = "a colour profile the photo carries as it is";
    FreeImage_CreateICCProfile(photo, const_cast<char *>(profile), long(sizeof profile));
    return FreeImage_Save(FIF_JPEG, photo, QFile::encodeName(path).constData(), 90) ? path : QString();
}

// Twelve bytes a pixel, tone-mapped as it is opened.
QString writeFloatTiff(const QString &path, int width, int height)
{
    const BitmapHandle b(FreeImage_AllocateT(FIT_RGBF, width, height));
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<FIRGBF *>(FreeImage_GetScanLine(b, y));
        for (int x = 0; x < width; ++x)
            row[x] = {float(x) / float(width) * 4.0f, float(y) / float(height), float((x ^ y) & 255) / 64.0f};
    }
    return FreeImage_Save(FIF_TIFF, b, QFile::encodeName(path).constData(), TIFF_NONE) ? path : QString();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QList<ProcessEntry> childrenOf(pid_t parent)
{
    QList<ProcessEntry> children;
    for (const ProcessEntry &process : processTable()) {
        if (process.parent == parent)
            children.append(process);
    }
    return children;
}

// The launcher of decoders this process started from that program: a child
// of ours running it; 0 when there is none.
pid_t launcherOf(const QString &program)
{
    const QString target = QFileInfo(program).canonicalFilePath();
    for (const ProcessEntry &child : childrenOf(getpid())) {
        if (child.state != 'Z'
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(child.pid)).canonicalFilePath() == target)
            return child.pid;
    }
    return 0;
}

// Memory of this process's own, not shared with any file.
qint64 anonymousBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Whether this process may read the memory of a child of its own, as the
// program reads its decoders': asked for one byte at an address nothing is
// mapped at, the kernel says whether it is allowed before it finds nothing
// there.
bool childMemoryReadable()
{
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    if (child < 0)
        return false;
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{nullptr, 1};
    const bool readable = process_vm_readv(child, &local, 1, &remote, 1, 0) < 0 && errno == EFAULT;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return readable;
}

// The memory a process holds of its own: resident and not shared with
// files, as the program counts a decoder's; 0 when it cannot be read.
qint64 ownMemory(pid_t pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() < 3 ? 0 : (pages[1].toLongLong() - pages[2].toLongLong()) * sysconf(_SC_PAGESIZE);
}

// The memory this process holds in stretches it asked to have in huge
// pages, as the program asks for the memory it makes ready for pixels:
// unlike all it holds, which a thread started or a library loaded moves by
// tens of megabytes, this counts that memory alone.
qint64 hugePageMemory()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0, resident = 0;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith("Rss:"))
            resident = line.mid(4).trimmed().split(' ').first().toLongLong() * 1024;
        else if (line.startsWith("VmFlags:") && line.split(' ').contains("hg"))
            total += resident;
    }
    return total;
}

// Keeps writing into a named pipe while it lives, for any reader that opens
// it, as a program that never stops talking.
class EndlessWriter
{
public:
    explicit EndlessWriter(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { run(); })
    {
    }
    ~EndlessWriter()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        static const char chunk[1 << 16] = {};
        while (!m_stop) {
            // Opened without waiting: there is no reader most of the time.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                QThread::msleep(1);
                continue;
            }
            while (!m_stop && ::write(fd, chunk, sizeof chunk) != -1) {
            }
            ::close(fd);
        }
    }
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Data that comes as it is read and never ends, as from a device.
class EndlessDevice : public QIODevice
{
public:
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        std::memset(data, 0, size_t(maxSize));
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

class TestImageDecoding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        fixture::initApplication("DaubrickDecodingTest");
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }
    void init() { QSettings().clear(); }
    void cleanup()
    {
        appWindow = nullptr;
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Whatever the decoder does with a file, the program stays up, keeps
    // what is open as it was and says the file could not be loaded, within
    // the time the file's declared size allows; what opens today opens with
    // the same pixels, metadata, colour profile and shot information.
    void decoderFaultsLeaveTheWorkAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("misbehaving");
        QTest::addColumn<QString>("error");
        QTest::newRow("decoder crashes") << "crash.png" << true << "The image decoder stopped on this file.";
        QTest::newRow("decoder never ends")
            << "hang.png" << true << "Decoding the image took longer than a picture of its size may take.";
        QTest::newRow("decoder takes memory without end")
            << "hog.png" << true << "Decoding the image took more memory than a picture of its size may take.";
        QTest::newRow("decoder hands back nonsense")
            << "garbage.png" << true << "The decoder handed back something other than an image.";
        QTest::newRow("decoder missing") << "absent.png" << true << "The image decoder could not be started.";
        QTest::newRow("decoder never answers") << "mute.png" << true << "The image decoder could not be started.";
        QTest::newRow("decoder writes its result without end, never mapping it")
            << "flood.png" << true << "Decoding the image took more memory than a picture of its size may take.";
        // Where the program decoded a colour JPEG's pixels itself, it would
        // open: here the decoder dies as it starts on them.
        QTest::newRow("decoder dies as it decodes a JPEG's pixels")
            << "shy.jpg" << true << "The image decoder stopped on this file.";
        QTest::newRow("float picture of 3000 x 2000") << "float.tif" << false << QString();
        QTest::newRow("photo with EXIF and a colour profile") << "photo.jpg" << false << QString();
        // Large enough for the memory its pixels come back in to be made
        // ready while the decoder works.
        QTest::newRow("photo of 1800 x 1200, turned") << "turned.jpg" << false << QString();
        // Upright, its rows copied as the decoder reports them done.
        QTest::newRow("photo of 1800 x 1200, upright") << "upright.jpg" << false << QString();
        QTest::newRow("camera raw") << "raw.dng" << false << QString();
    }
    void decoderFaultsLeaveTheWorkAlone()
    {
        QFETCH(QString, file);
        QFETCH(bool, misbehaving);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString path = dir.filePath(file);
        if (file == QLatin1String("float.tif"))
            path = writeFloatTiff(path, 3000, 2000);
        else if (file == QLatin1String("photo.jpg"))
            path = writeProfiledPhoto(path);
        else if (file == QLatin1String("raw.dng"))
            path = testDataPath(QStringLiteral("raw/LG-H815_sample_1mp.dng"));
        else if (file == QLatin1String("turned.jpg"))
            path = testDataPath(QStringLiteral("orientation/Landscape_6.jpg"));
        else if (file == QLatin1String("upright.jpg"))
            path = testDataPath(QStringLiteral("orientation/Landscape_1.jpg"));
        else if (file == QLatin1String("shy.jpg"))
            path = writeProfiledPhoto(path);
        else
            path = writeBytes(path, QByteArray("\x89PNG\r\n\x1a\n", 8));
        QVERIFY(!path.isEmpty());
        QString decoder;
        if (file == QLatin1String("absent.png")) {
            decoder = dir.filePath(QStringLiteral("no-such-decoder"));
        } else if (file == QLatin1String("mute.png")) {
            decoder = dir.filePath(QStringLiteral("mute-decoder"));
            QVERIFY(QFile::link(QStringLiteral(DAUBRICK_MISBEHAVING_DECODER), decoder));
        } else if (file == QLatin1String("shy.jpg")) {
            decoder = QStringLiteral(DAUBRICK_WAYWARD_DECODER);
        } else if (misbehaving) {
            decoder = QStringLiteral(DAUBRICK_MISBEHAVING_DECODER);
        }

        Window window;
        Project *work = window.openProject(fixture::writeImage(dir.filePath(QStringLiteral("work.png")), QSize(8, 5)));
        QVERIFY(work);
        window.openImageOntoLayer(fixture::writeImage(dir.filePath(QStringLiteral("ink.png")), QSize(3, 3)));
        QCOMPARE(work->layers.size(), 2);
        const ProjectState before(work);
        // Bounded by the time a decoder may take to start and a header to
        // read: none of these declares a picture that would allow more.
        const qint64 bound = DecodeLimits::StartMilliseconds + DecodeLimits::HeaderMilliseconds
                             + 5000;

        fixture::Messages messages;
        QString why;
        QElapsedTimer clock;
        clock.start();
        const BitmapHandle imported(loadImageFile(path, &why, decoder));
        if (misbehaving) {
            QVERIFY(clock.elapsed() < bound);
            QVERIFY(!imported);
            QCOMPARE(why, error);
            clock.restart();
            QCOMPARE(window.openProject(path, decoder), nullptr);
            QVERIFY(clock.elapsed() < bound);
            clock.restart();
            window.openImageOntoLayer(path, decoder);
            QVERIFY(clock.elapsed() < bound);
            const QString shown = QStringLiteral("Error: Could not load image\n%1").arg(path);
            QCOMPARE(messages.texts, QStringList({shown, shown}));
            QCOMPARE(openCount(window), 1);
            QVERIFY(ProjectState(work) == before);
            return;
        }

        // What the program decoded in itself before, and through the
        // decoder now.
        const InProcess reference(path);
        QVERIFY(reference.bitmap);
        QVERIFY2(imported, qPrintable(why));
        ImportLayout layout;
        const BitmapHandle decoded(decodeImageFile(path, &layout, &why));
        QVERIFY2(decoded, qPrintable(why));
        QCOMPARE(bitmapDifference(decoded, reference.bitmap), QString());
        QCOMPARE(layout.orientation, reference.layout.orientation);
        QCOMPARE(layout.bottomUp, reference.layout.bottomUp);

        Project *opened = window.openProject(path);
        QVERIFY(opened);
        QVERIFY(opened != work);
        QCOMPARE(openCount(window), 2);
        QVERIFY(ProjectState(work) == before);
        Project expected(FreeImage_Clone(reference.bitmap), reference.layout);
        QVERIFY(expected.isValid());
        QCOMPARE(opened->layers.size(), 1);
        if (auto *raw = qobject_cast<CameraRawLayer *>(opened->layers.first())) {
            const ShotInformation shot = readShotInformation(reference.bitmap);
            QVERIFY(shot.aperture > 0 || shot.iso > 0 || shot.shutterSpeed > 0);
            QCOMPARE(raw->aperture(), shot.aperture);
            QCOMPARE(raw->focalLength(), shot.focalLength);
            QCOMPARE(raw->shutterSpeed(), shot.shutterSpeed);
            QCOMPARE(raw->iso(), shot.iso);
        } else {
            QCOMPARE(layerPixels(opened->layers.first()), layerPixels(expected.layers.first()));
            // Open Onto Layer's bitmap holds what Open's layer holds.
            QByteArray importedPixels;
            for (unsigned y = 0; y < FreeImage_GetHeight(imported); ++y)
                importedPixels.append(reinterpret_cast<const char *>(FreeImage_GetScanLine(imported, int(y))),
                                      qsizetype(FreeImage_GetWidth(imported)) * 4);
            QCOMPARE(importedPixels, layerPixels(opened->layers.first()));
        }
        QVERIFY(opened->metadata && expected.metadata);
        QCOMPARE(bitmapDifference(opened->metadata->holder(), expected.metadata->holder()), QString());
        if (file == QLatin1String("photo.jpg")) {
            QVERIFY(FreeImage_GetICCProfile(decoded)->size > 0);
            QVERIFY(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, decoded) > 0);
        }
    }

    // Only regular files are decoded: a device, a pipe (with a writer that
    // never stops or none) or a folder named like an image is refused at
    // once, through Open and Open Onto Layer, before a byte of it is read.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("pipe with a writer that never stops") << "talking pipe";
        QTest::newRow("pipe with no writer") << "silent pipe";
        QTest::newRow("folder named like an image") << "folder";
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        std::signal(SIGPIPE, SIG_IGN);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("holiday.png"));
        std::unique_ptr<EndlessWriter> writer;
        if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("holiday.png")));
        else
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QLatin1String("talking pipe"))
            writer = std::make_unique<EndlessWriter>(path);

        Window window;
        Project *work = window.openProject(fixture::writeImage(dir.filePath(QStringLiteral("work.png")), QSize(8, 5)));
        QVERIFY(work);
        const ProjectState before(work);
        const qint64 memory = anonymousBytes();
        fixture::Messages messages;
        QString why;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(BitmapHandle(loadImageFile(path, &why)).get(), nullptr);
        QCOMPARE(why, QStringLiteral("The file cannot be read."));
        QCOMPARE(window.openProject(path), nullptr);
        window.openImageOntoLayer(path);
        QVERIFY2(clock.elapsed() < 3 * 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(anonymousBytes() - memory < qint64(50) << 20);
        const QString shown = QStringLiteral("Error: Could not load image\n%1").arg(path);
        QCOMPARE(messages.texts, QStringList({shown, shown}));
        QCOMPARE(openCount(window), 1);
        QVERIFY(ProjectState(work) == before);
    }

    // Data that comes from no file is copied for the decoder only up to the
    // import limit: a stream that never ends is refused once it passes it.
    void endlessDataIsRefused()
    {
        EndlessDevice endless;
        QVERIFY(endless.open(QIODevice::ReadOnly));
        QString why;
        QElapsedTimer clock;
        clock.start();
        const qint64 memory = anonymousBytes();
        QCOMPARE(BitmapHandle(loadImageFromDevice(&endless, QStringLiteral("dropped.png"), qint64(16) << 20, &why))
                     .get(),
                 nullptr);
        QCOMPARE(why, QStringLiteral("The file cannot be read."));
        QVERIFY(clock.elapsed() < DecodeLimits::HeaderMilliseconds);
        QVERIFY(anonymousBytes() - memory < qint64(50) << 20);
    }

    // Bytes that cannot hold the picture they declare, or pay for the work
    // their scans ask, are refused at once, through Open and Open Onto
    // Layer alike, before anything is allocated for the picture: each
    // opened as a blank picture or held the program for seconds to minutes.
    void bytesThatCannotHoldTheirPictureAreRefusedAtOnce_data()
    {
        using namespace costlyjpegs;
        QTest::addColumn<QByteArray>("jpeg");
        const QString regressions = QStringLiteral(DAUBRICK_TEST_DATA "/../document/imageimport-regressions/");
        // The first byte names each file for the import fuzzer. A
        // progressive JPEG whose frame says 12000 x 12000 over 16 x 16
        // pixels of coded data: 14 to 34 s.
        QTest::newRow("jpeg-progressive-444-12000x12000-524b")
            << readAll(regressions + QStringLiteral("jpeg-progressive-444-12000x12000-524b")).mid(1);
        // Its arithmetic-coded first scan repeated 210 times: 134 s; a
        // Huffman-coded one of zeros and 500 empty scans: 20 s.
        QTest::newRow("jpeg-arith-progressive-210-scans-12000x12000-4653b")
            << readAll(regressions + QStringLiteral("jpeg-arith-progressive-210-scans-12000x12000-4653b")).mid(1);
        QTest::newRow("Huffman, 500 empty scans") << emptyScans(12000, 1500 * 1500 / 8, 500);
        // 16 x 16 arithmetic-coded under a frame of 23170 x 23170: 13 to
        // 33 s and 2.1 GB; and Huffman-coded, with zeros after its end.
        QTest::newRow("arithmetic, 23170 x 23170") << declaring(gradient(true, false), 23170, 23170);
        QTest::newRow("arithmetic progressive, 23170 x 23170") << declaring(gradient(true, true), 23170, 23170);
        QTest::newRow("zeros after the end, 23170 x 23170")
            << declaring(gradient(false, false), 23170, 23170) + QByteArray(1500000, '\0');
    }
    void bytesThatCannotHoldTheirPictureAreRefusedAtOnce()
    {
        QFETCH(QByteArray, jpeg);
        QVERIFY(!jpeg.isEmpty());
        QTemporaryDir dir;
        const QString path = writeBytes(dir.filePath(QStringLiteral("large.jpg")), jpeg);
        QVERIFY(!path.isEmpty());
        const qint64 memory = anonymousBytes();
        QString why;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!BitmapHandle(loadImageFile(path, &why)).get());
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(why, QStringLiteral("The JPEG file is damaged or incomplete."));
        why.clear();
        clock.restart();
        QVERIFY(!std::unique_ptr<Project>(Project::fromImageFile(path, &why)));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(why, QStringLiteral("The JPEG file is damaged or incomplete."));
        QVERIFY(anonymousBytes() - memory < qint64(50) << 20);
    }

    // A file's length buys no time: a 16 x 16 JPEG without its end, padded
    // with 10 GB of zeros (a sparse file, which costs no disk), opens within
    // a few seconds through Open and Open Onto Layer alike, where the
    // decoder read all of them, twice, holding the program 15 s.
    void aLongFileBuysNoTime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("padded.jpg"));
        const QByteArray jpeg = costlyjpegs::gradient(false, false);
        QVERIFY(jpeg.endsWith("\xff\xd9"));
        QVERIFY(!writeBytes(path, jpeg.chopped(2)).isEmpty());
        QVERIFY(QFile::resize(path, qint64(10) << 30));
        const qint64 memory = anonymousBytes();
        QString why;
        QElapsedTimer clock;
        clock.start();
        const BitmapHandle b(loadImageFile(path, &why));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms: %2").arg(clock.elapsed()).arg(why)));
        QVERIFY2(b, qPrintable(why));
        QCOMPARE(FreeImage_GetWidth(b), 16u);
        clock.restart();
        const std::unique_ptr<Project> project(Project::fromImageFile(path, &why));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms: %2").arg(clock.elapsed()).arg(why)));
        QVERIFY2(project, qPrintable(why));
        QCOMPARE(QSize(project->width, project->height), QSize(16, 16));
        QVERIFY(anonymousBytes() - memory < qint64(50) << 20);
    }

    // What a decoder reports of a picture buys nothing of the program's:
    // one that declares the largest picture and then does nothing leaves
    // the program's memory as it was while it waits; reports that come a
    // few bytes at a time are read whole; a picture other than the one
    // reported is refused.
    void whatADecoderDeclaresBuysNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("declares the largest picture and stops")
            << "giant.png" << "The image decoder stopped on this file.";
        QTest::newRow("reports a few bytes at a time") << "pieces.png" << QString();
        QTest::newRow("hands back more than it reported")
            << "larger.png" << "The decoder handed back something other than an image.";
    }
    void whatADecoderDeclaresBuysNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = fixture::writeImage(dir.filePath(file), QSize(300, 200));
        QVERIFY(!path.isEmpty());
        const bool giant = file.startsWith(QLatin1String("giant"));
        // A launcher of its own, whose decoders the test can find.
        const QString program = dir.filePath(QStringLiteral("daubrick-decoder"));
        QVERIFY(QFile::link(giant ? QStringLiteral(DAUBRICK_MISBEHAVING_DECODER)
                                  : QStringLiteral(DAUBRICK_WAYWARD_DECODER),
                            program));
        // As the decoder itself opens it.
        const BitmapHandle expected(loadImageFile(path));
        QVERIFY(expected);
        const std::unique_ptr<Project> expectedProject(Project::fromImageFile(path));
        QVERIFY(expectedProject);

        for (const bool onto : {true, false}) {
            const qint64 memory = anonymousBytes();
            QString why;
            BitmapHandle bitmap;
            std::unique_ptr<Project> project;
            std::atomic<bool> finished{false};
            const auto open = [&] {
                if (onto)
                    bitmap.reset(loadImageFile(path, &why, program));
                else
                    project.reset(Project::fromImageFile(path, &why, program));
                finished = true;
            };
            // Beside this thread only where the decoder never ends by
            // itself (a project is made on this one, as the program makes
            // it).
            std::thread opener;
            if (giant)
                opener = std::thread(open);
            else
                open();
            if (giant) {
                // While it waits, then the decoder is ended.
                qint64 grown = 0;
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 1500 && !finished) {
                    grown = qMax(grown, anonymousBytes() - memory);
                    QThread::msleep(10);
                }
                QVERIFY2(grown < qint64(50) << 20, qPrintable(QString::number(grown)));
                for (const ProcessEntry &decoder : childrenOf(launcherOf(program)))
                    kill(decoder.pid, SIGKILL);
            }
            if (opener.joinable())
                opener.join();
            QCOMPARE(why, error);
            if (error.isEmpty() && onto) {
                QVERIFY(bitmap);
                QCOMPARE(bitmapDifference(bitmap, expected), QString());
            } else if (error.isEmpty()) {
                QVERIFY(project);
                QCOMPARE(layerPixels(project->layers.first()), layerPixels(expectedProject->layers.first()));
            } else {
                QVERIFY(!bitmap && !project);
            }
        }
    }

    // The memory a layer's pixels are read to is made ready while the
    // decoder works, whatever the depth of its picture, but only as far as
    // the decoder already holds as much of its own: a decoder that declares
    // a picture of 24 bits (192 MB) and holds less than a byte a pixel of it
    // buys nothing, one that holds part of it buys no more than it holds,
    // and one that holds all of it has the program's memory ready for it.
    void memoryIsMadeReadyAsFarAsTheDecoderHoldsIt_data()
    {
        QTest::addColumn<int>("heldMegabytes");
        QTest::addColumn<int>("leastReadyMegabytes");
        // What the decoder holds, with the little of its libraries it holds
        // as its own, and well short of the 244 MB the memory made ready
        // has room for.
        QTest::addColumn<int>("mostReadyMegabytes");
        QTest::newRow("less than a byte a pixel") << 32 << 0 << 4;
        QTest::newRow("part of its bitmap") << 120 << 100 << 136;
        QTest::newRow("all of its bitmap") << 184 << 170 << 200;
    }
    void memoryIsMadeReadyAsFarAsTheDecoderHoldsIt()
    {
        QFETCH(int, heldMegabytes);
        QFETCH(int, leastReadyMegabytes);
        QFETCH(int, mostReadyMegabytes);
        if (!childMemoryReadable())
            QSKIP("This system does not let a program read the memory of its decoders.");
        QTemporaryDir dir;
        const QString path =
            fixture::writeImage(dir.filePath(QStringLiteral("held-%1.png").arg(heldMegabytes)), QSize(30, 20));
        QVERIFY(!path.isEmpty());
        const QString program = dir.filePath(QStringLiteral("daubrick-decoder"));
        QVERIFY(QFile::link(QStringLiteral(DAUBRICK_MISBEHAVING_DECODER), program));

        const qint64 memory = hugePageMemory();
        QString why;
        std::unique_ptr<Project> project;
        std::atomic<bool> finished{false};
        std::thread opener([&] {
            project.reset(Project::fromImageFile(path, &why, program));
            finished = true;
        });
        // Watched from once the decoder holds its memory, however long its
        // launcher takes to start on a loaded machine, for a while longer
        // than the program takes to look at it, and until what should be
        // ready is, however slowly a loaded machine gives the program its
        // pages; the decoder never ends by itself, and is ended whatever
        // the test finds.
        const qint64 megabyte = qint64(1) << 20;
        qint64 grown = 0;
        QElapsedTimer clock, sinceHeld;
        clock.start();
        while (clock.elapsed() < 10000 && !finished
               && (!sinceHeld.isValid() || sinceHeld.elapsed() < 500 || grown < leastReadyMegabytes * megabyte)) {
            grown = qMax(grown, hugePageMemory() - memory);
            if (!sinceHeld.isValid()) {
                for (const ProcessEntry &decoder : childrenOf(launcherOf(program))) {
                    if (ownMemory(decoder.pid) >= heldMegabytes * megabyte)
                        sinceHeld.start();
                }
            }
            QThread::msleep(10);
        }
        while (!finished) {
            for (const ProcessEntry &decoder : childrenOf(launcherOf(program)))
                kill(decoder.pid, SIGKILL);
            QThread::msleep(10);
        }
        opener.join();
        QVERIFY(sinceHeld.isValid());
        QCOMPARE(why, QStringLiteral("The image decoder stopped on this file."));
        QVERIFY(!project);
        QVERIFY2(grown >= leastReadyMegabytes * megabyte, qPrintable(QString::number(grown)));
        QVERIFY2(grown < mostReadyMegabytes * megabyte, qPrintable(QString::number(grown)));
    }

    // The launcher belongs to the program, not to the thread that started
    // it, and reaps each decoder as it ends.
    void launcherOutlivesItsThreadAndReapsItsDecoders()
    {
        QTemporaryDir dir;
        // A launcher of its own, started by a thread that then ends.
        const QString program = dir.filePath(QStringLiteral("daubrick-decoder"));
        QVERIFY(QFile::link(QStringLiteral(DAUBRICK_MISBEHAVING_DECODER), program));
        const QString path = writeBytes(dir.filePath(QStringLiteral("crash.png")), QByteArray("\x89PNG\r\n\x1a\n", 8));
        QString why;
        std::thread opener([&] { BitmapHandle(loadImageFile(path, &why, program)); });
        opener.join();
        QCOMPARE(why, QStringLiteral("The image decoder stopped on this file."));
        const pid_t launcher = launcherOf(program);
        QVERIFY(launcher > 0);
        // The crashed decoder is gone, not left a zombie until the next
        // file; once it has ended, the next decoder waits for its file.
        const auto zombies = [launcher] {
            int count = 0;
            for (const ProcessEntry &decoder : childrenOf(launcher))
                count += decoder.state == 'Z' ? 1 : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(zombies(), 0, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(childrenOf(launcher).size(), qsizetype(1), 2000);
        QTest::qWait(100);
        QCOMPARE(launcherOf(program), launcher);
        // And it serves the next file, from this thread.
        BitmapHandle(loadImageFile(path, &why, program));
        QCOMPARE(why, QStringLiteral("The image decoder stopped on this file."));
        QCOMPARE(launcherOf(program), launcher);
        QTRY_COMPARE_WITH_TIMEOUT(zombies(), 0, 2000);
    }

    // When memory runs out, the kernel ends a decoder before anything else,
    // and the program last.
    void decoderIsTheFirstTheKernelEnds()
    {
        QTemporaryDir dir;
        // A picture of many rows, which takes its decoder a while.
        const QString path = dir.filePath(QStringLiteral("tall.png"));
        {
            const BitmapHandle b(FreeImage_Allocate(2000, 6000, 24));
            for (int y = 0; y < 6000; ++y)
                for (unsigned i = 0; i < FreeImage_GetLine(b); ++i)
                    FreeImage_GetScanLine(b, y)[i] = BYTE((i * 7) ^ (y * 13));
            QVERIFY(FreeImage_Save(FIF_PNG, b, QFile::encodeName(path).constData(), PNG_Z_BEST_COMPRESSION));
        }
        const QString program = defaultImageDecoder();
        // The program's own score is left as it was (a container may start
        // it with one of its own).
        const QByteArray ownScore = readAll(QStringLiteral("/proc/self/oom_score_adj")).trimmed();
        std::atomic<bool> finished{false};
        std::thread opener([&] {
            BitmapHandle(loadImageFile(path));
            finished = true;
        });
        QString score;
        while (!finished && score.isEmpty()) {
            if (const pid_t launcher = launcherOf(program)) {
                for (const ProcessEntry &decoder : childrenOf(launcher)) {
                    QFile adjustment(QStringLiteral("/proc/%1/oom_score_adj").arg(decoder.pid));
                    if (decoder.state != 'Z' && adjustment.open(QIODevice::ReadOnly))
                        score = QString::fromLatin1(adjustment.readAll().trimmed());
                }
            }
            QThread::msleep(1);
        }
        opener.join();
        QCOMPARE(score, QStringLiteral("1000"));
        QCOMPARE(readAll(QStringLiteral("/proc/self/oom_score_adj")).trimmed(), ownScore);
    }
};

QTEST_MAIN(TestImageDecoding)

} // namespace tst_imagedecoding

#include "tst_imagedecoding.moc"
