#include "WindowFixture.h"

#include "BitmapComparison.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "DecodeLimits.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"
#include "ImageImport.h"
#include "ImageMetadata.h"
#include "ImageSurface.h"
#include "RawBitmap.h"
#include "TestData.h"

#include <FreeImage.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <memory>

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
        DecodedImage decoded = decodeImage(&file, path, MaxImportBytes, DecodeMode::Import);
        bitmap.reset(decoded.bitmap);
        layout.orientation = decoded.orientation;
        layout.bottomUp = decoded.bottomUp;
        if (decoded.jpegPending && file.seek(0))
            layout.jpeg = file.readAll();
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

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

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
        QTest::newRow("float picture of 3000 x 2000") << "float.tif" << false << QString();
        QTest::newRow("photo with EXIF and a colour profile") << "photo.jpg" << false << QString();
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
        else
            path = writeBytes(path, QByteArray("\x89PNG\r\n\x1a\n", 8));
        QVERIFY(!path.isEmpty());
        QString decoder;
        if (file == QLatin1String("absent.png"))
            decoder = dir.filePath(QStringLiteral("no-such-decoder"));
        else if (misbehaving)
            decoder = QStringLiteral(DAUBRICK_MISBEHAVING_DECODER);

        Window window;
        Project *work = window.openProject(fixture::writeImage(dir.filePath(QStringLiteral("work.png")), QSize(8, 5)));
        QVERIFY(work);
        window.openImageOntoLayer(fixture::writeImage(dir.filePath(QStringLiteral("ink.png")), QSize(3, 3)));
        QCOMPARE(work->layers.size(), 2);
        const ProjectState before(work);
        // Bounded by the time a header may take to read: none of these
        // declares a picture that would allow more.
        const qint64 bound = DecodeLimits::headerMilliseconds(QFileInfo(path).size()) + 5000;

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
        QCOMPARE(layout.jpeg, reference.layout.jpeg);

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
        }
        QVERIFY(opened->metadata && expected.metadata);
        QCOMPARE(bitmapDifference(opened->metadata->holder(), expected.metadata->holder()), QString());
        if (file == QLatin1String("photo.jpg")) {
            QVERIFY(FreeImage_GetICCProfile(decoded)->size > 0);
            QVERIFY(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, decoded) > 0);
        }
    }
};

QTEST_MAIN(TestImageDecoding)

} // namespace tst_imagedecoding

#include "tst_imagedecoding.moc"
