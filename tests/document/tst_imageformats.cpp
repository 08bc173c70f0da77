#include "BitmapLayer.h"
#include "FreeImageHandles.h"
#include "ImageImport.h"
#include "MadeImageFiles.h"
#include "Project.h"
#include "TestData.h"

#include <FreeImage.h>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tst_imageformats {

namespace {

using madeimages::Kind;

// The picture of each row: 1536 x 1024 pixels, more where the decoder asks
// for a few bytes of the file at a time for every pixel (plain PGM and PPM,
// binary PPM, run-length SGI), so that a decoder that reads the file with a
// system call for each ask would take well over the time the picture's size
// allows, and the row fails. Each row takes a few seconds under the
// sanitizers when the file is read as it should be.
QSize pictureSize(Kind kind)
{
    switch (kind) {
    case Kind::PgmPlain:
        return QSize(2048, 1536); // 11.6 MB of text
    case Kind::PpmRaw:
    case Kind::SgiRle:
        return QSize(3072, 2048);
    default:
        return QSize(1536, 1024);
    }
}

QString hexPixel(const BYTE *p, unsigned bytes)
{
    QString text = QStringLiteral("0x");
    // Little-endian samples, shown as a number: 0xAARRGGBB for BGRA.
    for (unsigned i = bytes; i > 0; --i)
        text += QStringLiteral("%1").arg(p[i - 1], 2, 16, QLatin1Char('0'));
    return text;
}

// Where the opened bitmap first differs from the pixels it should hold, top
// row first; empty when it holds them all.
QString firstMismatch(FIBITMAP *b, const std::vector<quint32> &expected, int width, int height)
{
    if (FreeImage_GetImageType(b) != FIT_BITMAP || FreeImage_GetBPP(b) != 32)
        return QStringLiteral("not 32-bit BGRA but type %1 of %2 bits")
            .arg(FreeImage_GetImageType(b))
            .arg(FreeImage_GetBPP(b));
    if (int(FreeImage_GetWidth(b)) != width || int(FreeImage_GetHeight(b)) != height)
        return QStringLiteral("%1 x %2 pixels, expected %3 x %4")
            .arg(FreeImage_GetWidth(b))
            .arg(FreeImage_GetHeight(b))
            .arg(width)
            .arg(height);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(FreeImage_GetScanLine(b, y));
        const quint32 *want = expected.data() + size_t(y) * size_t(width);
        if (std::memcmp(row, want, size_t(width) * 4) == 0)
            continue;
        for (int x = 0; x < width; ++x) {
            if (row[x] != want[x])
                return QStringLiteral("(%1, %2): 0x%3, expected 0x%4")
                    .arg(x)
                    .arg(y)
                    .arg(row[x], 8, 16, QLatin1Char('0'))
                    .arg(want[x], 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

// The same for two bitmaps of one kind, both top row first.
QString firstMismatch(FIBITMAP *b, FIBITMAP *reference)
{
    if (FreeImage_GetImageType(b) != FreeImage_GetImageType(reference)
        || FreeImage_GetBPP(b) != FreeImage_GetBPP(reference))
        return QStringLiteral("type %1 of %2 bits, expected type %3 of %4 bits")
            .arg(FreeImage_GetImageType(b))
            .arg(FreeImage_GetBPP(b))
            .arg(FreeImage_GetImageType(reference))
            .arg(FreeImage_GetBPP(reference));
    if (FreeImage_GetWidth(b) != FreeImage_GetWidth(reference)
        || FreeImage_GetHeight(b) != FreeImage_GetHeight(reference))
        return QStringLiteral("%1 x %2 pixels, expected %3 x %4")
            .arg(FreeImage_GetWidth(b))
            .arg(FreeImage_GetHeight(b))
            .arg(FreeImage_GetWidth(reference))
            .arg(FreeImage_GetHeight(reference));
    const unsigned bytes = FreeImage_GetBPP(b) / 8;
    for (unsigned y = 0; y < FreeImage_GetHeight(b); ++y) {
        const BYTE *row = FreeImage_GetScanLine(b, int(y));
        const BYTE *want = FreeImage_GetScanLine(reference, int(y));
        if (std::memcmp(row, want, FreeImage_GetLine(b)) == 0)
            continue;
        for (unsigned x = 0; x < FreeImage_GetWidth(b); ++x) {
            if (std::memcmp(row + x * bytes, want + x * bytes, bytes) != 0)
                return QStringLiteral("(%1, %2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(hexPixel(row + x * bytes, bytes), hexPixel(want + x * bytes, bytes));
        }
    }
    return QString();
}

// The pixels of a project's layer, top row first, with its sides; none
// where the project has not one bitmap layer alone.
std::vector<quint32> onlyLayerPixels(Project *project, int *width, int *height)
{
    if (!project || !project->isValid() || project->layers.size() != 1)
        return {};
    auto *layer = qobject_cast<BitmapLayer *>(project->layers.first());
    if (!layer)
        return {};
    ImageSurfaceBase *surface = layer->surface();
    *width = surface->width();
    *height = surface->height();
    std::vector<quint32> pixels;
    pixels.reserve(size_t(*width) * size_t(*height));
    for (int y = 0; y < *height; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(surface->pixelPtr(0, y));
        pixels.insert(pixels.end(), row, row + *width);
    }
    return pixels;
}

// Removes a file a row wrote however the row ends.
class RemovedAtEnd
{
public:
    explicit RemovedAtEnd(const QString &path) : m_path(path) {}
    RemovedAtEnd(const RemovedAtEnd &) = delete;
    RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;
    ~RemovedAtEnd()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }

private:
    QString m_path;
};

// FreeImage's own decode of the file in this process, taken as the program
// takes it: floating point tone-mapped as the program maps it and brought to
// 32 bits; camera raw as LibRaw developed it; top row first.
BitmapHandle referenceDecode(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    BitmapHandle b(FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), 0));
    if (!b)
        return BitmapHandle();
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b);
    if (type == FIT_RGBF || type == FIT_RGBAF) {
        const BitmapHandle mapped(FreeImage_ToneMapping(b, FITMO_DRAGO03));
        b.reset(mapped ? FreeImage_ConvertTo32Bits(mapped) : nullptr);
    }
    if (b)
        FreeImage_FlipVertical(b);
    return b;
}

} // namespace

class TestImageFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreeImage_Initialise();
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void opensThroughTheDecoder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QSize>("size");
        for (const madeimages::Format &format : madeimages::formats())
            QTest::newRow(format.name) << int(format.kind) << QString::fromLatin1(format.suffix)
                                       << pictureSize(format.kind);
    }
    // A valid file of each format opens through the decoder program with the
    // pixels it holds: those it was written with where the format keeps them
    // exactly, else those FreeImage decodes from it here. Each row's checksum
    // of the pixels is printed, to compare with other builds of the program.
    // Opened as a project, its layer holds the same pixels, however they
    // reached it: memory made ready while it was decoded, a palette's
    // converted into it, or the layer's own.
    void opensThroughTheDecoder()
    {
        QFETCH(int, kind);
        QFETCH(QString, suffix);
        QFETCH(QSize, size);
        const Kind made = Kind(kind);
        const bool written = made != Kind::CameraRaw;
        const QString path = written ? m_dir.filePath(QStringLiteral("made.") + suffix)
                                     : testDataPath(QLatin1String(madeimages::cameraRawSample()));
        const RemovedAtEnd removal(written ? path : QString());
        std::vector<quint32> expected;
        if (written) {
            QVERIFY2(madeimages::writeMadeImage(made, path, size.width(), size.height(), &expected),
                     "the file was not written");
        }
        QVERIFY2(QFile::exists(path), qPrintable(path));

        QString error;
        const BitmapHandle b(loadImageFile(path, &error));
        QVERIFY2(b, qPrintable(QStringLiteral("not opened: ") + error));
        qInfo("%s: %u x %u, type %d, %u bits, pixel checksum %016llx", QTest::currentDataTag(),
              FreeImage_GetWidth(b), FreeImage_GetHeight(b), int(FreeImage_GetImageType(b)), FreeImage_GetBPP(b),
              static_cast<unsigned long long>(madeimages::pixelChecksum(b)));

        QString mismatch;
        if (madeimages::pixelsKnown(made)) {
            QCOMPARE(expected.size(), size_t(size.width()) * size_t(size.height()));
            mismatch = firstMismatch(b, expected, size.width(), size.height());
        } else {
            const BitmapHandle reference(referenceDecode(path));
            QVERIFY2(reference, "FreeImage does not decode the file here");
            mismatch = firstMismatch(b, reference);
        }
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

        if (made == Kind::CameraRaw)
            return; // developed on demand by a layer of its own
        const std::unique_ptr<Project> project(Project::fromImageFile(path, &error));
        QVERIFY2(project, qPrintable(QStringLiteral("not opened as a project: ") + error));
        int width = 0;
        int height = 0;
        const std::vector<quint32> layer = onlyLayerPixels(project.get(), &width, &height);
        QVERIFY2(!layer.empty(), "the project has not one bitmap layer");
        // The bitmap against the layer's pixels.
        mismatch = firstMismatch(b, layer, width, height);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("against the layer: ") + mismatch));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestImageFormats)

} // namespace tst_imageformats

#include "tst_imageformats.moc"
