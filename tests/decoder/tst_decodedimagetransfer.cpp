#include "BitmapComparison.h"
#include "DecodedImageTransfer.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QTest>
#include "TestMain.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tst_decodedimagetransfer {

namespace {

// An anonymous file, closed however the test ends.
class TransferFile
{
public:
    TransferFile()
        : fd(memfd_create("transfer", MFD_ALLOW_SEALING))
    {
    }
    ~TransferFile()
    {
        if (fd >= 0)
            close(fd);
    }
    TransferFile(const TransferFile &) = delete;
    TransferFile &operator=(const TransferFile &) = delete;

    QByteArray bytes() const
    {
        QByteArray data(qsizetype(lseek(fd, 0, SEEK_END)), '\0');
        if (pread(fd, data.data(), size_t(data.size()), 0) != data.size())
            return QByteArray();
        return data;
    }
    bool setBytes(const QByteArray &data) const
    {
        return ftruncate(fd, 0) == 0 && pwrite(fd, data.constData(), size_t(data.size()), 0) == data.size();
    }
    const int fd;
};

void addTag(FIBITMAP *b, FREE_IMAGE_MDMODEL model, const char *key, FREE_IMAGE_MDTYPE type, const QByteArray &value,
            DWORD count, const char *description = nullptr)
{
    FITAG *tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, type);
    FreeImage_SetTagID(tag, WORD(value.size() * 7));
    FreeImage_SetTagCount(tag, count);
    FreeImage_SetTagLength(tag, DWORD(value.size()));
    FreeImage_SetTagValue(tag, value.constData());
    if (description)
        FreeImage_SetTagDescription(tag, description);
    FreeImage_SetMetadata(model, b, key, tag);
    FreeImage_DeleteTag(tag);
}

// A palette picture with everything a decoded bitmap can carry.
FIBITMAP *paletteBitmap()
{
    FIBITMAP *b = FreeImage_Allocate(5, 3, 8);
    RGBQUAD *palette = FreeImage_GetPalette(b);
    for (int i = 0; i < 256; ++i)
        palette[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            FreeImage_GetScanLine(b, y)[x] = BYTE(x * 40 + y);
    BYTE transparency[3] = {0, 128, 255};
    FreeImage_SetTransparencyTable(b, transparency, 3);
    RGBQUAD background = {1, 2, 3, 0};
    FreeImage_SetBackgroundColor(b, &background);
    const char profile[] = "a colour profile, carried as it is";
    FreeImage_CreateICCProfile(b, const_cast<char *>(profile), long(sizeof profile))->flags = FIICC_COLOR_IS_CMYK;
    FreeImage_SetDotsPerMeterX(b, 2835);
    FreeImage_SetDotsPerMeterY(b, 3780);
    addTag(b, FIMD_COMMENTS, "Comment", FIDT_ASCII, QByteArray("made here", 10), 10);
    addTag(b, FIMD_EXIF_MAIN, "Orientation", FIDT_SHORT, QByteArray("\x06\x00", 2), 1, "Image orientation");
    addTag(b, FIMD_EXIF_EXIF, "FNumber", FIDT_RATIONAL, QByteArray("\x1c\0\0\0\x0a\0\0\0", 8), 1);
    addTag(b, FIMD_EXIF_RAW, "ExifRaw", FIDT_BYTE, QByteArray("Exif\0\0II*\0\x08\0\0\0\0\0", 16), 16);
    addTag(b, FIMD_XMP, "XMLPacket", FIDT_ASCII, QByteArray("<x:xmpmeta/>", 13), 13);
    return b;
}

FIBITMAP *typedBitmap(FREE_IMAGE_TYPE type)
{
    FIBITMAP *b = FreeImage_AllocateT(type, 7, 2);
    for (unsigned y = 0; y < 2; ++y) {
        BYTE *row = FreeImage_GetScanLine(b, int(y));
        for (unsigned i = 0; i < FreeImage_GetLine(b); ++i)
            row[i] = BYTE(i * 13 + y);
    }
    return b;
}

// A JPEG's header-only bitmap, as a colour JPEG left to the program comes.
FIBITMAP *headerOnlyJpeg()
{
    const BitmapHandle colour(FreeImage_Allocate(9, 4, 24));
    FIMEMORY *memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, colour, memory, 90);
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    FIBITMAP *b = FreeImage_LoadFromMemory(FIF_JPEG, memory, FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(memory);
    return b;
}

// The transfer of the palette picture, as the decoder writes it.
QByteArray paletteTransfer()
{
    DecodedImage image;
    image.bitmap = paletteBitmap();
    image.orientation = 6;
    image.bottomUp = true;
    TransferFile file;
    const bool written = writeDecodedImage(file.fd, image);
    FreeImage_Unload(image.bitmap);
    return written ? file.bytes() : QByteArray();
}

} // namespace

class TestDecodedImageTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void carriesEverything_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("pending");
        QTest::newRow("palette, transparency, background, profile, metadata") << 0 << false;
        QTest::newRow("16-bit RGB") << int(FIT_RGB16) << false;
        QTest::newRow("float RGBA") << int(FIT_RGBAF) << false;
        QTest::newRow("32-bit") << -32 << false;
        QTest::newRow("colour JPEG left to the program") << -1 << true;
    }
    void carriesEverything()
    {
        QFETCH(int, kind);
        QFETCH(bool, pending);
        DecodedImage sent;
        if (kind == 0)
            sent.bitmap = paletteBitmap();
        else if (kind == -32)
            sent.bitmap = FreeImage_Allocate(3, 3, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
        else if (kind == -1)
            sent.bitmap = headerOnlyJpeg();
        else
            sent.bitmap = typedBitmap(FREE_IMAGE_TYPE(kind));
        const BitmapHandle original(sent.bitmap);
        QVERIFY(original);
        sent.orientation = 8;
        sent.bottomUp = true;
        sent.jpegPending = pending;
        if (pending)
            sent.patches = {{3, QByteArray("\xef", 1)}, {40, QByteArray("\x0f\xa0", 2)}};

        TransferFile file;
        QVERIFY(writeDecodedImage(file.fd, sent));
        const DecodedImage received = readDecodedImage(file.fd, {MaxImportBytes, 1000});
        const BitmapHandle copy(received.bitmap);
        QVERIFY2(copy, qPrintable(received.error));
        QCOMPARE(bitmapDifference(original, copy), QString());
        QCOMPARE(received.orientation, 8);
        QVERIFY(received.bottomUp);
        QCOMPARE(received.jpegPending, pending);
        QCOMPARE(received.patches, sent.patches);
        QVERIFY(received.error.isEmpty());
    }

    void carriesAnError()
    {
        DecodedImage sent;
        sent.error = QStringLiteral("The TIFF file is damaged or incomplete.");
        TransferFile file;
        QVERIFY(writeDecodedImage(file.fd, sent));
        const DecodedImage received = readDecodedImage(file.fd, {MaxImportBytes, 10});
        QVERIFY(!received.bitmap);
        QCOMPARE(received.error, sent.error);
    }

    // What a subverted decoder may write: each cut, and each byte of the
    // header and the description of the picture set to a value it should
    // not hold. The program either refuses it or builds a bitmap within the
    // import limit; never more.
    void refusesOrBoundsAnythingElse()
    {
        const QByteArray valid = paletteTransfer();
        QVERIFY(valid.size() > 4096);
        // Each in a file of its own, as a file read in place is sealed.
        const auto read = [](const QByteArray &bytes, qint64 maxBytes) {
            TransferFile file;
            if (!file.setBytes(bytes))
                return QStringLiteral("not written");
            const DecodedImage image = readDecodedImage(file.fd, {maxBytes, 1000});
            const BitmapHandle bitmap(image.bitmap);
            if (bitmap && !importSizeAllowed(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap), maxBytes))
                return QStringLiteral("beyond the limit");
            if (!bitmap && image.error.isEmpty())
                return QStringLiteral("no bitmap and no reason");
            return QString();
        };
        QCOMPARE(read(valid, MaxImportBytes), QString());
        qint64 metaEnd = 0;
        for (int i = 0; i < 8; ++i)
            metaEnd |= qint64(quint8(valid[8 + i])) << (8 * i);
        metaEnd += 16;
        for (qint64 cut = 0; cut < valid.size(); cut += cut < metaEnd ? 1 : 512) {
            TransferFile file;
            if (file.setBytes(valid.left(cut)))
                QVERIFY2(!readDecodedImage(file.fd, {MaxImportBytes, 1000}).bitmap, qPrintable(QString::number(cut)));
        }
        for (qint64 at = 0; at < metaEnd; ++at) {
            for (const char value : {'\0', '\x7f', '\xff'}) {
                QByteArray bytes = valid;
                bytes[at] = value;
                QCOMPARE(read(bytes, 64), QString());
            }
        }
    }

    void refusesWhatTheProgramCannotTake_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<qint64>("inputBytes");
        QTest::addColumn<int>("kind");
        QTest::newRow("larger than the limit") << qint64(5 * 3 * 4) << qint64(100) << 0;
        QTest::newRow("a patch past the end of the file") << MaxImportBytes << qint64(41) << -1;
        QTest::newRow("header only, but not a JPEG") << MaxImportBytes << qint64(100) << -2;
    }
    void refusesWhatTheProgramCannotTake()
    {
        QFETCH(qint64, maxBytes);
        QFETCH(qint64, inputBytes);
        QFETCH(int, kind);
        DecodedImage sent;
        sent.bitmap = kind == 0 ? paletteBitmap() : headerOnlyJpeg();
        const BitmapHandle original(sent.bitmap);
        sent.jpegPending = kind == -1;
        sent.patches = {{40, QByteArray("\x0f\xa0", 2)}};
        TransferFile file;
        QVERIFY(writeDecodedImage(file.fd, sent));
        const DecodedImage received = readDecodedImage(file.fd, {maxBytes, inputBytes});
        QVERIFY(!received.bitmap);
        QVERIFY(!received.error.isEmpty());
    }
};

QTEST_MAIN(TestDecodedImageTransfer)

} // namespace tst_decodedimagetransfer

#include "tst_decodedimagetransfer.moc"
