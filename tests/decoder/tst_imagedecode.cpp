#include "BitmapComparison.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"
#include "TestData.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QTest>

#include <cstring>
#include "TestMain.h"

namespace tst_imagedecode {

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// FreeImage's header pass over the whole file, as the decoder ran it
// before: for a progressive picture it reads every scan.
BitmapHandle headerPassOverWholeFile(const QByteArray &jpeg)
{
    MemoryHandle memory(FreeImage_OpenMemory(reinterpret_cast<BYTE *>(const_cast<char *>(jpeg.constData())),
                                             DWORD(jpeg.size())));
    return BitmapHandle(FreeImage_LoadFromMemory(FIF_JPEG, memory, FIF_LOAD_NOPIXELS));
}

QByteArray savedJpeg(FIBITMAP *b, int flags)
{
    MemoryHandle memory(FreeImage_OpenMemory());
    if (!FreeImage_SaveToMemory(FIF_JPEG, b, memory, flags))
        return QByteArray();
    BYTE *data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A progressive JPEG with a comment after its first scan, where a header
// pass that reads the scans meets it.
QByteArray progressiveWithLateComment()
{
    const BitmapHandle b(FreeImage_Allocate(40, 24, 24));
    for (int y = 0; y < 24; ++y)
        for (unsigned i = 0; i < FreeImage_GetLine(b); ++i)
            FreeImage_GetScanLine(b, y)[i] = BYTE(i * 5 + y * 9);
    QByteArray jpeg = savedJpeg(b, 90 | JPEG_PROGRESSIVE);
    const qsizetype first = jpeg.indexOf("\xff\xda");
    const qsizetype second = first < 0 ? -1 : jpeg.indexOf("\xff\xda", first + 2);
    if (second < 0)
        return QByteArray();
    const QByteArray comment("late comment");
    QByteArray segment("\xff\xfe", 2);
    segment.append(char((comment.size() + 2) >> 8)).append(char(comment.size() + 2)).append(comment);
    return jpeg.insert(second, segment);
}

// The decoder's decode of a file's bytes; an error where they cannot be read.
DecodedImage decodedFrom(QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        DecodedImage unread;
        unread.error = QStringLiteral("the bytes cannot be read");
        return unread;
    }
    return decodeImage(&buffer, QStringLiteral("x.jpg"), MaxImportBytes);
}

// A JPEG of over a megabyte, which the decoder reads into memory of its
// own: noise, which codes at about two bytes a pixel.
QByteArray noisyJpeg()
{
    const int width = 1000, height = 800;
    const BitmapHandle b(FreeImage_Allocate(width, height, 24));
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (unsigned i = 0; i < FreeImage_GetLine(b); ++i) {
            state = state * 1664525u + 1013904223u;
            FreeImage_GetScanLine(b, y)[i] = BYTE(state >> 24);
        }
    return savedJpeg(b, JPEG_QUALITYSUPERB);
}

} // namespace

class TestImageDecode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    // A colour JPEG's header pass is shown the segments before its first
    // scan and the metadata segments after it, and none of its coded data:
    // it learns what the pass over the whole file learnt, without decoding
    // any scan, and the picture libjpeg decodes carries all of it.
    void jpegHeaderPassSkipsTheScans_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        for (const char *path : {"orientation/Landscape_1.jpg", "orientation/Landscape_6.jpg",
                                 "../document/imageimport-made/photo-exiftool.jpg",
                                 "../document/imageimport-made/photo-exiftool-progressive.jpg"})
            QTest::newRow(path) << readAll(testDataPath(QLatin1String(path)));
        QTest::newRow("progressive, with a comment after its first scan") << progressiveWithLateComment();
    }
    void jpegHeaderPassSkipsTheScans()
    {
        QFETCH(QByteArray, jpeg);
        QVERIFY(!jpeg.isEmpty());
        const DecodedImage decoded = decodedFrom(jpeg);
        const BitmapHandle picture(decoded.bitmap);
        QVERIFY2(picture, qPrintable(decoded.error));
        // Decoded by libjpeg, upright.
        QCOMPARE(FreeImage_GetBPP(picture), 32u);
        QVERIFY(!decoded.bottomUp);
        QCOMPARE(decoded.orientation, 1);
        const BitmapHandle whole = headerPassOverWholeFile(jpeg);
        QVERIFY(whole);
        QCOMPARE(metadataDifference(picture, whole), QString());
        QVERIFY(FreeImage_GetMetadataCount(FIMD_COMMENTS, picture) + FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, picture)
                > 0);
    }

    // Decoded by libjpeg into 32 bits, top row first, with FreeImage's
    // pixels to the bit: whole, and cut short, which both decode alike.
    void largeJpegDecodesAsFreeImageDoes_data()
    {
        QTest::addColumn<double>("kept");
        QTest::newRow("whole") << 1.0;
        QTest::newRow("cut short") << 0.6;
    }

    void largeJpegDecodesAsFreeImageDoes()
    {
        QFETCH(double, kept);
        QByteArray jpeg = noisyJpeg();
        QVERIFY(jpeg.size() > (1 << 20));
        jpeg.truncate(qsizetype(jpeg.size() * kept));
        const DecodedImage decoded = decodedFrom(jpeg);
        const BitmapHandle picture(decoded.bitmap);
        QVERIFY2(picture, qPrintable(decoded.error));
        QCOMPARE(FreeImage_GetBPP(picture), 32u);
        QVERIFY(!decoded.bottomUp);

        MemoryHandle memory(FreeImage_OpenMemory(reinterpret_cast<BYTE *>(jpeg.data()), DWORD(jpeg.size())));
        const BitmapHandle loaded(FreeImage_LoadFromMemory(FIF_JPEG, memory, 0));
        QVERIFY(loaded);
        const BitmapHandle model(FreeImage_ConvertTo32Bits(loaded));
        QVERIFY(model);
        QCOMPARE(FreeImage_GetWidth(picture), FreeImage_GetWidth(model));
        const unsigned height = FreeImage_GetHeight(model);
        QCOMPARE(FreeImage_GetHeight(picture), height);
        for (unsigned y = 0; y < height; ++y) {
            if (std::memcmp(FreeImage_GetScanLine(picture, int(y)), FreeImage_GetScanLine(model, int(height - 1 - y)),
                            FreeImage_GetLine(model)))
                QFAIL(qPrintable(QStringLiteral("pixels of row %1").arg(y)));
        }
    }
};

QTEST_MAIN(TestImageDecode)

} // namespace tst_imagedecode

#include "tst_imagedecode.moc"
