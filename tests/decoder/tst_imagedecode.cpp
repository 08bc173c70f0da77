#include "BitmapComparison.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"
#include "TestData.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QTest>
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
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const DecodedImage decoded = decodeImage(&buffer, QStringLiteral("x.jpg"), MaxImportBytes);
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
};

QTEST_MAIN(TestImageDecode)

} // namespace tst_imagedecode

#include "tst_imagedecode.moc"
