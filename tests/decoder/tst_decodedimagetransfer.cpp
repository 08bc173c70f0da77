#include "BitmapComparison.h"
#include "DecodedImageTransfer.h"
#include "FreeImageHandles.h"
#include "ImageDecode.h"

#include <FreeImage.h>
#include <QByteArray>
#include <QTest>
#include "TestMain.h"

#include <cstring>
#include <functional>
#include <memory>
// This glibc declares the pidfd calls without C linkage of their own.
extern "C" {
#include <sys/pidfd.h>
}
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <vector>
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
    // Any descriptor, closed however the test ends.
    explicit TransferFile(int descriptor)
        : fd(descriptor)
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

// A 32-bit picture whose rows lie pitch bytes apart, over pixels of the
// caller's: what a decoder that reports any pitch it likes writes.
FIBITMAP *pitchedBitmap(int width, int height, int pitch, std::vector<BYTE> &pixels)
{
    pixels.assign(size_t(pitch) * size_t(height) + 16, 0x5a);
    return FreeImage_ConvertFromRawBitsEx(FALSE, pixels.data(), FIT_BITMAP, width, height, pitch, 32,
                                          FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
}

quint64 readLE64(const QByteArray &bytes, qint64 at)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v |= quint64(quint8(bytes[at + i])) << (8 * i);
    return v;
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
        QTest::addColumn<bool>("fromMemory");
        const QList<QPair<const char *, int>> kinds = {
            {"palette, transparency, background, profile, metadata", 0},
            {"16-bit RGB", int(FIT_RGB16)},
            {"float RGBA", int(FIT_RGBAF)},
            {"32-bit", -32},
        };
        for (const auto &[name, kind] : kinds) {
            QTest::addRow("%s, through the file", name) << kind << false;
            QTest::addRow("%s, from the decoder's memory", name) << kind << true;
        }
        QTest::newRow("32-bit, decoded where the file carries it") << -1 << false;
    }
    void carriesEverything()
    {
        QFETCH(int, kind);
        QFETCH(bool, fromMemory);
        TransferFile file;
        DecodedImage sent;
        std::shared_ptr<void> room;
        if (kind == 0) {
            sent.bitmap = paletteBitmap();
        } else if (kind == -32) {
            sent.bitmap = FreeImage_Allocate(3, 3, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
        } else if (kind == -1) {
            room = mapResultPixels(file.fd, 5 * 3 * 4);
            QVERIFY(room);
            auto *bits = static_cast<BYTE *>(room.get());
            for (int i = 0; i < 5 * 3 * 4; ++i)
                bits[i] = BYTE(i * 7);
            sent.bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, bits, FIT_BITMAP, 5, 3, 5 * 4, 32, FI_RGBA_RED_MASK,
                                                         FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
            addTag(sent.bitmap, FIMD_COMMENTS, "Comment", FIDT_ASCII, QByteArray("made here", 10), 10);
        } else {
            sent.bitmap = typedBitmap(FREE_IMAGE_TYPE(kind));
        }
        QVERIFY(sent.bitmap);
        sent.orientation = 8;
        sent.bottomUp = true;

        const PixelCrossing crossing = fromMemory ? PixelCrossing::FromDecoderMemory : PixelCrossing::ThroughFile;
        QVERIFY(writeDecodedImage(file.fd, sent, crossing, room.get()));
        // Kept with pixels of its own: a file mapped for writing cannot be
        // sealed, so the decoder unmaps its room before it is read.
        const BitmapHandle original(room ? FreeImage_Clone(sent.bitmap) : sent.bitmap);
        if (room) {
            FreeImage_Unload(sent.bitmap);
            QVERIFY(!sealDecodedImage(file.fd));
            room.reset();
        }
        // This process stands for the decoder whose memory is read.
        const TransferFile self(pidfd_open(getpid(), 0));
        QVERIFY(self.fd >= 0);
        const DecodedImage received = readDecodedImage(file.fd, {MaxImportBytes, 1000}, {getpid(), self.fd});
        const BitmapHandle copy(received.bitmap);
        QVERIFY2(copy, qPrintable(received.error));
        QCOMPARE(bitmapDifference(original, copy), QString());
        QCOMPARE(received.orientation, 8);
        QVERIFY(received.bottomUp);
        QVERIFY(received.error.isEmpty());
    }

    // Pixels left in a decoder's memory are taken only from a decoder that
    // runs throughout the read, from where they lie.
    void refusesPixelsTheDecoderCannotHold_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no decoder to read them from") << "no decoder";
        QTest::newRow("where nothing is mapped") << "unmapped";
        QTest::newRow("from a decoder that has ended") << "ended";
    }
    void refusesPixelsTheDecoderCannotHold()
    {
        QFETCH(QString, fault);
        DecodedImage sent;
        sent.bitmap = paletteBitmap();
        const BitmapHandle original(sent.bitmap);
        TransferFile file;
        QVERIFY(writeDecodedImage(file.fd, sent, PixelCrossing::FromDecoderMemory));
        if (fault == QLatin1String("unmapped")) {
            // The address the description gives, moved to the null page.
            QByteArray bytes = file.bytes();
            const qint64 at = qint64(readLE64(bytes, 8)) + qint64(readLE64(bytes, 16)) - 8;
            bytes.replace(at, 8, QByteArray("\x10\0\0\0\0\0\0\0", 8));
            QVERIFY(file.setBytes(bytes));
        }
        DecoderProcess decoder;
        std::unique_ptr<TransferFile> pidfd;
        if (fault == QLatin1String("unmapped")) {
            pidfd = std::make_unique<TransferFile>(pidfd_open(getpid(), 0));
            decoder = {getpid(), pidfd->fd};
        } else if (fault == QLatin1String("ended")) {
            const pid_t child = fork();
            if (child == 0)
                _exit(0);
            pidfd = std::make_unique<TransferFile>(pidfd_open(child, 0));
            QVERIFY(pidfd->fd >= 0);
            pollfd ended{pidfd->fd, POLLIN, 0};
            QCOMPARE(poll(&ended, 1, 5000), 1);
            // Still the memory of this process at that address, as a pid
            // given to another process would hold another's.
            decoder = {getpid(), pidfd->fd};
            waitpid(child, nullptr, 0);
        }
        const DecodedImage received = readDecodedImage(file.fd, {MaxImportBytes, 1000}, decoder);
        const BitmapHandle copy(received.bitmap);
        QVERIFY(!copy);
        QVERIFY(!received.error.isEmpty());
    }

    // Pixels the program copied into the memory or the bitmap it made ready
    // while the decoder worked are not read again where the decoder left
    // the result's pixels where it copied them from; the rest are. Copied
    // from elsewhere, all of them are read.
    void pixelsCopiedWhileTheDecoderWorkedAreNotReadAgain_data()
    {
        QTest::addColumn<bool>("intoBitmap");
        QTest::addColumn<bool>("fromThere");
        QTest::newRow("memory, copied from there") << false << true;
        QTest::newRow("memory, copied from elsewhere") << false << false;
        QTest::newRow("bitmap, copied from there") << true << true;
        QTest::newRow("bitmap, copied from elsewhere") << true << false;
    }
    void pixelsCopiedWhileTheDecoderWorkedAreNotReadAgain()
    {
        QFETCH(bool, intoBitmap);
        QFETCH(bool, fromThere);
        constexpr int W = 64, H = 16;
        DecodedImage sent;
        sent.bitmap = FreeImage_Allocate(W, H, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
        const BitmapHandle original(sent.bitmap);
        BYTE *bits = FreeImage_GetBits(sent.bitmap);
        const qint64 bytes = qint64(FreeImage_GetPitch(sent.bitmap)) * H;
        for (qint64 i = 0; i < bytes; ++i)
            bits[i] = BYTE(i * 13 + 5);
        TransferFile file;
        QVERIFY(writeDecodedImage(file.fd, sent, PixelCrossing::FromDecoderMemory));

        // This process stands for the decoder; the first half stands copied
        // already, as marked bytes that reading it again would replace.
        const TransferFile self(pidfd_open(getpid(), 0));
        QVERIFY(self.fd >= 0);
        DecoderProcess decoder{getpid(), self.fd, intoBitmap};
        const qint64 half = bytes / 2;
        BYTE *into = nullptr;
        if (intoBitmap) {
            decoder.bitmap = FreeImage_Allocate(W, H, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
            into = FreeImage_GetBits(decoder.bitmap);
        } else {
            decoder.memory = PixelMemory::allocate(bytes);
            QVERIFY(decoder.memory);
            into = static_cast<BYTE *>(decoder.memory->data());
        }
        std::memset(into, 0xee, size_t(half));
        decoder.copiedFrom = quint64(quintptr(bits)) + (fromThere ? 0 : 64);
        decoder.copiedBytes = quint64(half);
        const DecodedImage received = readDecodedImage(file.fd, {MaxImportBytes, 1000}, decoder);
        const BitmapHandle copy(received.bitmap);
        QVERIFY2(copy, qPrintable(received.error));
        QCOMPARE(FreeImage_GetBits(copy) == into, true);
        const QByteArray got(reinterpret_cast<const char *>(FreeImage_GetBits(copy)), bytes);
        QByteArray expected(reinterpret_cast<const char *>(bits), bytes);
        if (fromThere)
            expected.replace(0, half, QByteArray(half, char(0xee)));
        QCOMPARE(got, expected);
    }

    // Memory made ready ahead of a file is touched a step at a time, and no
    // further once the file has come: a small file after a large one costs
    // its decoder only what was ready by then.
    void readyingStopsOnceTheFileComes_data()
    {
        QTest::addColumn<int>("stepsBefore");
        QTest::newRow("file there at once") << 0;
        QTest::newRow("file after two steps") << 2;
        QTest::newRow("file never comes") << 1000;
    }
    void readyingStopsOnceTheFileComes()
    {
        QFETCH(int, stepsBefore);
        const size_t bytes = size_t(64) << 20;
        void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(memory != MAP_FAILED);
        const std::unique_ptr<void, std::function<void(void *)>> unmap(memory, [bytes](void *m) { munmap(m, bytes); });
        int asked = 0;
        populateWhile(memory, bytes, [&] { return asked++ < stepsBefore; });
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident(bytes / page);
        QCOMPARE(mincore(memory, bytes, resident.data()), 0);
        qint64 residentBytes = 0;
        for (const unsigned char in : resident)
            residentBytes += (in & 1) ? qint64(page) : 0;
        // Each step is a few megabytes; once asked and refused, none more.
        const qint64 step = qint64(8) << 20;
        QCOMPARE(residentBytes, qMin(qint64(bytes), stepsBefore * step));
        QCOMPARE(asked, qMin(stepsBefore + 1, int(qint64(bytes) / step)));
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
            if (bitmap)
                everyByteSum(bitmap);
            if (!bitmap && image.error.isEmpty())
                return QStringLiteral("no bitmap and no reason");
            return QString();
        };
        QCOMPARE(read(valid, MaxImportBytes), QString());
        // The header, and the description after the pixels.
        const qint64 metaAt = qint64(readLE64(valid, 8));
        const qint64 metaEnd = metaAt + qint64(readLE64(valid, 16));
        QVERIFY(metaAt >= 4096 && metaEnd == valid.size());
        for (qint64 cut = 0; cut < valid.size(); cut += cut < 24 || cut >= metaAt ? 1 : 512) {
            TransferFile file;
            if (file.setBytes(valid.left(cut)))
                QVERIFY2(!readDecodedImage(file.fd, {MaxImportBytes, 1000}).bitmap, qPrintable(QString::number(cut)));
        }
        for (qint64 at = 0; at < metaEnd; at = at == 23 ? metaAt : at + 1) {
            for (const char value : {'\0', '\x7f', '\xff'}) {
                QByteArray bytes = valid;
                bytes[at] = value;
                QCOMPARE(read(bytes, 64), QString());
            }
        }
    }

    // What a decoder may hand back that no decoder of ours would: each is
    // refused with a reason, before anything reads past what was handed
    // back.
    void refusesWhatTheProgramCannotTake_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<qint64>("maxBytes");
        QTest::newRow("larger than the limit") << "palette" << qint64(5 * 3 * 4);
        QTest::newRow("rows of 4 bytes for 100000000 pixels of 32 bits") << "pitch 100000000" << MaxImportBytes;
        QTest::newRow("rows of 4 bytes for 4096 pixels of 32 bits") << "pitch 4096" << MaxImportBytes;
        QTest::newRow("rows longer than FreeImage lays them") << "pitch wide" << MaxImportBytes;
        QTest::newRow("a SHORT tag whose count times 2 wraps past 2^32") << "tag count" << MaxImportBytes;
    }
    void refusesWhatTheProgramCannotTake()
    {
        QFETCH(QString, fault);
        QFETCH(qint64, maxBytes);
        std::vector<BYTE> pixels;
        DecodedImage sent;
        if (fault == QLatin1String("pitch 100000000"))
            sent.bitmap = pitchedBitmap(100000000, 2, 4, pixels);
        else if (fault == QLatin1String("pitch 4096"))
            sent.bitmap = pitchedBitmap(4096, 256, 4, pixels);
        else if (fault == QLatin1String("pitch wide"))
            sent.bitmap = pitchedBitmap(7, 3, 64, pixels);
        else
            sent.bitmap = paletteBitmap();
        const BitmapHandle original(sent.bitmap);
        QVERIFY(original);
        if (fault == QLatin1String("tag count"))
            addTag(sent.bitmap, FIMD_EXIF_MAIN, "WrappingCount", FIDT_SHORT, QByteArray("\1\0\2\0\3\0\4\0", 8), 4);
        TransferFile file;
        QVERIFY(writeDecodedImage(file.fd, sent));
        QByteArray bytes = file.bytes();
        if (fault == QLatin1String("tag count")) {
            // Its count, after the key, an empty description, the id and the
            // type.
            const qsizetype key = bytes.indexOf("WrappingCount");
            QVERIFY(key > 0);
            const qsizetype count = key + qsizetype(std::strlen("WrappingCount")) + 4 + 2 + 2;
            bytes.replace(count, 4, QByteArray("\x04\0\0\x80", 4));
        }
        TransferFile hostile;
        QVERIFY(hostile.setBytes(bytes));
        const DecodedImage received = readDecodedImage(hostile.fd, {maxBytes, 1000});
        const BitmapHandle copy(received.bitmap);
        QVERIFY(!copy);
        QVERIFY(!received.error.isEmpty());
    }
};

QTEST_MAIN(TestDecodedImageTransfer)

} // namespace tst_decodedimagetransfer

#include "tst_decodedimagetransfer.moc"
