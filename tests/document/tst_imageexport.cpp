/*
 * Writes pixels out as image files, reads them back and compares pixels, header bytes and metadata
 * with what went in. Most tests call exportImage directly on a pixel array, while the project
 * tests go through saveProjectToFile and also check the messages it shows. The EXIF tests build a
 * small block by hand, damage one field at a time and see whether it is patched or refused. Files
 * go into a temporary directory made by each test, so leftovers can be found by listing it.
 */
#include "ExportMetadata.h"
#include "ImageExport.h"
#include "ImageImport.h"
#include "ImageMetadata.h"
#include "Project.h"
#include "RecordingServices.h"
#include "SaveSettings.h"
#include "FreeImageHandles.h"
#include "TestData.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tst_imageexport {

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a caller that
// needs the difference has to check for contents itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY here returns from this helper only: the test is marked as failed, but its body
// goes on. The file is closed when f goes out of scope, so the bytes are on disk before the caller
// starts an export.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Valid only for 32-bit bitmaps, whose pixels read as 0xAARRGGBB on a little-endian machine.
// Neither x nor y is checked against the bitmap's size.
quint32 pixel(FIBITMAP *b, int x, int y)
{
    return reinterpret_cast<const quint32 *>(FreeImage_GetScanLine(b, y))[x];
}

// Flat 4 x 4 blocks of distinct colours and alphas, so that even block
// compression must give them back exactly.
std::vector<unsigned int> blockPattern(int w, int h)
{
    // Includes half transparent blue and fully transparent white, so an exporter that multiplies
    // colour by alpha, or clears the colour where alpha is 0, fails an exact comparison.
    static const unsigned int colours[] = {0xffff0000u, 0xff00ff00u, 0x800000ffu, 0x00ffffffu, 0xffffffffu, 0xff000000u};
    std::vector<unsigned int> p(size_t(w) * h);
    // The second row of blocks starts three colours on. At 12 x 8 the indexes are 0, 1, 2 and then
    // 3, 4, 5, so all six colours appear; a 4 x 4 pattern is plain red.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = colours[((y / 4) * 3 + x / 4) % 6];
    return p;
}

// Collects the messages shown while it exists. It has to be created before the save whose messages
// are wanted, and must stay where it was built, because the callback holds its address. Title and
// text are appended together, so one index names one message in both lists.
struct Messages
{
    Messages()
        : services([this](const QString &title, const QString &text) {
            titles.append(title);
            texts.append(text);
        })
    {
    }
    // The lists are declared before services, so they are built before the callback can run and
    // destroyed only after services is gone.
    QStringList titles;
    QStringList texts;
    RecordingServices services;
};

// A raw EXIF block: IFD0 with Orientation 6 and a 32-byte Software value,
// linked to IFD1, which points at a 16-byte thumbnail.
struct ExifBlock
{
    // Offsets count from the start of tiff: IFD0 at 8 with entries at 10 and 22, the link to the
    // next directory at 34, IFD1 at 38 with entries at 40 and 52, the Software text at 64 to 95
    // and the thumbnail at 100 to 115. The tests below use these positions directly, so a change
    // here has to be carried over to them.
    explicit ExifBlock(bool bigEndian) : big(bigEndian)
    {
        // The length is given because the text holds a zero byte, which would otherwise end it
        // early.
        tiff = QByteArray(bigEndian ? "MM\x00\x2a" : "II\x2a\x00", 4);
        put32(8);
        put16(2);
        // A SHORT sits in the first two bytes of the four-byte value field. Big-endian therefore
        // needs 6 shifted up by 16 to give 00 06 00 00, where little-endian gives 06 00 00 00
        // unshifted.
        entry(274, 3, 1, 6u << (bigEndian ? 16 : 0));
        entry(305, 2, 32, 64);
        put32(38);           // IFD1 at 38
        put16(2);            // IFD1
        // Tags 513 and 514 hold the thumbnail's offset and length, and must agree with the 16
        // bytes appended at 100.
        entry(513, 4, 1, 100);
        entry(514, 4, 1, 16);
        put32(0);
        tiff.resize(64, '\0');
        tiff.append(QByteArray("Old Camera Firmware 2.01").leftJustified(31, ' ')).append('\0');
        tiff.resize(100, '\0');
        tiff.append(QByteArray(16, '\xab'));
    }
    void put16(quint32 v)
    {
        tiff.append(char(big ? v >> 8 : v)).append(char(big ? v : v >> 8));
    }
    void put32(quint32 v)
    {
        // Takes the highest byte first for big-endian and the lowest first otherwise: 38 becomes
        // 00 00 00 26 or 26 00 00 00.
        for (int i = 0; i < 4; ++i)
            tiff.append(char(v >> (big ? 24 - 8 * i : 8 * i)));
    }
    void entry(quint32 tag, quint32 type, quint32 count, quint32 value)
    {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    }
    // Overwrites bytes already in the block without moving any, so one field can be spoilt while
    // the other offsets stay true. The offset leaves out the six-byte prefix that block() adds.
    void set32(int offset, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            tiff[offset + i] = char(v >> (big ? 24 - 8 * i : 8 * i));
    }
    void set16(int offset, quint32 v)
    {
        tiff[offset] = char(big ? v >> 8 : v);
        tiff[offset + 1] = char(big ? v : v >> 8);
    }
    QByteArray block() const { return QByteArray("Exif\0\0", 6) + tiff; }

    // Set before the constructor's body runs, as each put call there depends on it.
    bool big;
    QByteArray tiff;
};

// Copies the tag's bytes, so the result stays valid after the bitmap is freed. It still starts
// with the six-byte Exif prefix, and is empty when the bitmap carries no raw block.
QByteArray rawExif(FIBITMAP *b)
{
    FITAG *tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, b, "ExifRaw", &tag) || !tag)
        return QByteArray();
    return QByteArray(static_cast<const char *>(FreeImage_GetTagValue(tag)), int(FreeImage_GetTagLength(tag)));
}

// Reads the decoded tag, which FreeImage keeps apart from the raw block, so one can be present
// without the other. -1 means there is no such tag.
int storedOrientation(FIBITMAP *b)
{
    FITAG *tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, b, "Orientation", &tag) || !tag)
        return -1;
    return *static_cast<const WORD *>(FreeImage_GetTagValue(tag));
}

FIBITMAP *bitmapOf(const std::vector<unsigned int> &pixels, int w, int h)
{
    return FreeImage_ConvertFromRawBits(reinterpret_cast<BYTE *>(const_cast<unsigned int *>(pixels.data())), w, h,
                                        w * 4, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
}

} // namespace

class TestImageExport : public QObject
{
    Q_OBJECT

private slots:
    // A default-constructed QSettings finds its store by these two names, so they must be set
    // before the settings test, which removes and rewrites a whole group.
    void initTestCase()
    {
        FreeImage_Initialise();
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("DaubrickTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_imageexport"));
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void formatFromSuffixTable_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("format");
        QTest::newRow("dkw") << "dkw" << 0;
        QTest::newRow("jpg") << "jpg" << 1;
        QTest::newRow("JPEG") << "JPEG" << 1;
        QTest::newRow("png") << "Png" << 2;
        QTest::newRow("tiff") << "tiff" << 3;
        // Only the longer spelling has a number of its own; "tif" falls to 7 together with
        // unlisted and empty suffixes.
        QTest::newRow("tif") << "tif" << 7;
        QTest::newRow("tga") << "TGA" << 4;
        QTest::newRow("bmp") << "bmp" << 5;
        QTest::newRow("dds") << "DDS" << 6;
        QTest::newRow("webp") << "webp" << 7;
        QTest::newRow("empty") << "" << 7;
    }
    void formatFromSuffixTable()
    {
        QFETCH(QString, suffix);
        QFETCH(int, format);
        QCOMPARE(formatFromSuffix(suffix), format);
    }

    // Numbers outside 0 to 6 give an empty suffix, -1 included. Two spellings lead to 1, but 1
    // leads back to "jpg" alone.
    void suffixForFormatTable()
    {
        const QStringList expected = {"dkw", "jpg", "png", "tiff", "tga", "bmp", "dds", "", "", ""};
        for (int i = -1; i < expected.size(); ++i)
            QCOMPARE(suffixForFormat(i), i < 0 ? QString() : expected.at(i));
    }

    void canExportTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        // WebP support depends on how FreeImage was built, so the expected answer is asked of the
        // library: it must write the format and accept 32 or 24 bits per pixel.
        const bool webp = FreeImage_FIFSupportsWriting(FIF_WEBP)
                          && (FreeImage_FIFSupportsExportBPP(FIF_WEBP, 32) || FreeImage_FIFSupportsExportBPP(FIF_WEBP, 24));
        QTest::newRow("jpg") << "/a/b.jpg" << true;
        QTest::newRow("png") << "/a/b.PNG" << true;
        QTest::newRow("tiff") << "b.tiff" << true;
        QTest::newRow("tga") << "b.tga" << true;
        QTest::newRow("bmp") << "b.bmp" << true;
        QTest::newRow("dds") << "b.dds" << true;
        QTest::newRow("DDS") << "b.DDS" << true;
        QTest::newRow("webp follows FreeImage") << "b.webp" << webp;
        QTest::newRow("dkw") << "b.dkw" << true;
        QTest::newRow("xyz") << "b.xyz" << false;
        QTest::newRow("gif writes only palettes") << "b.gif" << false;
    }
    void canExportTable()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(canExport(path), expected);
    }

    void saveSettingsRoundTrip()
    {
        // Values left by an earlier run would otherwise be loaded in place of the defaults.
        QSettings().remove(QStringLiteral("SaveSettings"));
        SaveSettings defaults;
        defaults.load();
        QCOMPARE(defaults.format, 0);
        QCOMPARE(defaults.quality, 80);
        QVERIFY(defaults.compress && defaults.storeAlpha);
        SaveSettings s;
        s.format = SaveSettings::Tga;
        s.quality = 33;
        s.compress = false;
        s.storeAlpha = false;
        s.store();
        // Reads the key by its full name, since store and load would still agree with each other
        // if both used a wrong one.
        QCOMPARE(QSettings().value(QStringLiteral("SaveSettings/Quality")).toInt(), 33);
        SaveSettings back;
        back.load();
        QCOMPARE(back.format, int(SaveSettings::Tga));
        QCOMPARE(back.quality, 33);
        QVERIFY(!back.compress && !back.storeAlpha);
        QSettings().remove(QStringLiteral("SaveSettings"));

        // Only the format follows the file's name. The group was removed just above, so the stored
        // 33 and the two false values cannot be what is seen here.
        const SaveSettings opened = SaveSettings::forOpenedFile(QStringLiteral("/x/photo.JPEG"));
        QCOMPARE(opened.format, int(SaveSettings::Jpg));
        QCOMPARE(opened.quality, 80);
        QVERIFY(opened.compress && opened.storeAlpha);
    }

    void losslessRoundTrips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("compress");
        QTest::newRow("png") << "x.png" << int(SaveSettings::Png) << true;
        QTest::newRow("tiff") << "x.tiff" << int(SaveSettings::Tiff) << true;
        QTest::newRow("tga rle") << "x.tga" << int(SaveSettings::Tga) << true;
        QTest::newRow("tga") << "x.tga" << int(SaveSettings::Tga) << false;
        QTest::newRow("dds dxt5") << "x.dds" << int(SaveSettings::Dds) << true;
    }
    // Pixels with alpha come back exactly, top row first.
    void losslessRoundTrips()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(bool, compress);
        QTemporaryDir dir;
        const int w = 12, h = 8;
        const std::vector<unsigned int> pixels = blockPattern(w, h);
        SaveSettings s;
        s.format = format;
        s.compress = compress;
        const QString path = dir.filePath(name);
        QVERIFY(exportImage(path, pixels.data(), w, h, 72, s, nullptr));
        const BitmapHandle b(loadImageFile(path));
        QVERIFY(b);
        QCOMPARE(FreeImage_GetWidth(b), unsigned(w));
        QCOMPARE(FreeImage_GetHeight(b), unsigned(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                QCOMPARE(pixel(b, x, y), pixels[size_t(y) * w + x]);
        // Hidden files are counted too, so a temporary file left beside the export makes this 2.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void opaqueExports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "x.png";
        QTest::newRow("bmp") << "x.bmp";
        QTest::newRow("jpg") << "x.jpg";
        QTest::newRow("dds dxt1") << "x.dds";
    }
    // Without alpha every pixel comes back opaque; the colours survive
    // (JPEG within its loss).
    void opaqueExports()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const int w = 16, h = 8;
        std::vector<unsigned int> pixels = blockPattern(w, h);
        SaveSettings s;
        s.storeAlpha = false;
        s.quality = 100;
        const QString path = dir.filePath(name);
        QVERIFY(exportImage(path, pixels.data(), w, h, 72, s, nullptr));
        const BitmapHandle b(loadImageFile(path));
        QVERIFY(b);
        // JPEG halves the chroma resolution, so its 4-pixel blocks bleed
        // into one another; only the mean error bounds it.
        const bool lossy = name.endsWith(QLatin1String("jpg"));
        // Summed over three channels of 16 x 8 pixels, the limit is 128 * 3 * 24 = 9216, a mean
        // error below 24 per channel. For the other formats the sum is 0, as each pixel has
        // already been compared exactly.
        qint64 error = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const quint32 got = pixel(b, x, y);
                // Dropping alpha must keep the stored colour and not blend it: 0x800000ff becomes
                // 0xff0000ff, and transparent white becomes opaque white.
                const quint32 want = pixels[size_t(y) * w + x] | 0xff000000u;
                QCOMPARE(got >> 24, 0xffu);
                if (!lossy)
                    QCOMPARE(got, want);
                for (int c = 0; c < 24; c += 8)
                    error += qAbs(int((got >> c) & 0xff) - int((want >> c) & 0xff));
            }
        }
        QVERIFY(error < qint64(w) * h * 3 * 24);
    }

    void pureRedDdsStaysPureRed()
    {
        QTemporaryDir dir;
        const std::vector<unsigned int> red(4 * 4, 0xffff0000u);
        for (bool alpha : {true, false}) {
            // The format field is not set, yet the file must carry a DDS header, so the encoder
            // follows from the path's suffix.
            SaveSettings s;
            s.storeAlpha = alpha;
            const QString path = dir.filePath(alpha ? "a.dds" : "o.dds");
            QVERIFY(exportImage(path, red.data(), 4, 4, 72, s, nullptr));
            const QByteArray bytes = readAll(path);
            // SOIL picks the block format by channel count.
            QCOMPARE(bytes.mid(84, 4), QByteArray(alpha ? "DXT5" : "DXT1"));
            // A DDS file has 128 bytes before its data. The single 4 x 4 block takes 16 bytes as
            // DXT5 and 8 as DXT1, so the files are 144 and 136 bytes long.
            QCOMPARE(bytes.size(), 128 + (alpha ? 16 : 8));
            const BitmapHandle b(loadImageFile(path));
            QVERIFY(b);
            QCOMPARE(pixel(b, 3, 3), 0xffff0000u);
        }
    }

    // Header bytes that show which options reached the encoder.
    void exportOptionsReachTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("storeAlpha");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        // Byte 25 of a PNG is the colour type, after the 8-byte signature, the 8-byte chunk
        // header, two 4-byte sides and the bit depth: 6 is RGBA and 2 is RGB. In a TGA, byte 2 is
        // the image type, 10 with run lengths and 2 without, and byte 16 is the bits per pixel.
        QTest::newRow("png rgba") << "x.png" << true << true << 25 << 6;
        QTest::newRow("png rgb") << "x.png" << false << true << 25 << 2;
        QTest::newRow("tga rle") << "x.tga" << true << true << 2 << 10;
        QTest::newRow("tga plain") << "x.tga" << true << false << 2 << 2;
        QTest::newRow("tga 24-bit") << "x.tga" << false << false << 16 << 24;
        QTest::newRow("tga 32-bit") << "x.tga" << true << false << 16 << 32;
    }
    void exportOptionsReachTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, storeAlpha);
        QFETCH(bool, compress);
        QFETCH(int, offset);
        QFETCH(int, value);
        QTemporaryDir dir;
        const std::vector<unsigned int> pixels = blockPattern(8, 8);
        SaveSettings s;
        s.format = formatFromSuffix(QFileInfo(name).suffix());
        s.storeAlpha = storeAlpha;
        s.compress = compress;
        QVERIFY(exportImage(dir.filePath(name), pixels.data(), 8, 8, 72, s, nullptr));
        QCOMPARE(int(quint8(readAll(dir.filePath(name)).at(offset))), value);
    }

    // Quality is limited to 100, and 0 or less means FreeImage's default (75).
    void jpegQuality()
    {
        QTemporaryDir dir;
        const std::vector<unsigned int> pixels = blockPattern(32, 32);
        // A failed export gives an empty array, and two failures would compare equal. That is why
        // q100 is checked for contents before anything is compared with it.
        auto encode = [&](int quality) {
            SaveSettings s;
            s.format = SaveSettings::Jpg;
            s.quality = quality;
            const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
            return exportImage(path, pixels.data(), 32, 32, 72, s, nullptr) ? readAll(path) : QByteArray();
        };
        const QByteArray q100 = encode(100);
        QVERIFY(!q100.isEmpty());
        QCOMPARE(encode(120), q100);
        QCOMPARE(encode(0), encode(75));
        QCOMPARE(encode(-5), encode(75));
        // Without this, an encoder that ignored the quality would pass the comparisons above.
        QVERIFY(encode(75) != q100);
    }

    void resolutionIsStored()
    {
        QTemporaryDir dir;
        const std::vector<unsigned int> pixels = blockPattern(4, 4);
        QVERIFY(exportImage(dir.filePath("x.png"), pixels.data(), 4, 4, 72, SaveSettings(), nullptr));
        const BitmapHandle b(loadImageFile(dir.filePath("x.png")));
        QVERIFY(b);
        // 72 dots per inch is 72 / 0.0254 = 2834.6 per metre, cut down to a whole number.
        QCOMPARE(FreeImage_GetDotsPerMeterX(b), 2834u);
        QCOMPARE(FreeImage_GetDotsPerMeterY(b), 2834u);
    }

    void patchesExifBlock_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("little-endian") << false;
        QTest::newRow("big-endian") << true;
    }
    // Orientation 1, the program's name where the old value had room, and no
    // trace of the original's thumbnail.
    void patchesExifBlock()
    {
        QFETCH(bool, bigEndian);
        ExifBlock exif(bigEndian);
        // The single pixel only serves to carry the metadata.
        const BitmapHandle b(FreeImage_Allocate(1, 1, 32));
        attachRawExif(b, exif.block());
        QVERIFY(patchExifBlock(b, ExportSoftwareName));
        // The prefix is cut off so that the positions below are offsets within the TIFF data.
        const QByteArray tiff = rawExif(b).mid(6);
        // Patching must keep the length, as offsets stored in the block would point to the wrong
        // bytes if anything moved.
        QCOMPARE(tiff.size(), exif.tiff.size());
        const auto *t = reinterpret_cast<const unsigned char *>(tiff.constData());
        QCOMPARE(tiff.mid(10 + 8, 4), QByteArray(bigEndian ? "\x00\x01\x00\x00" : "\x01\x00\x00\x00", 4));
        // The new name has 14 characters and the old one 24, so the rest must be zeroed or the old
        // ending would remain.
        QCOMPARE(tiff.mid(64, 32), QByteArray("Daubrick 1.6.0").leftJustified(31, '\0') + '\0');
        // A zero link ends the directory chain after IFD0, which cuts off the one that describes
        // the thumbnail. The thumbnail's own bytes are checked separately below.
        QCOMPARE(readExifLong(t, 34, bigEndian), 0u);
        QCOMPARE(tiff.mid(100, 16), QByteArray(16, '\0'));
    }

    // Damage to the header, the directories or the thumbnail's range refuses the block. A Software
    // value that cannot be written is only passed over, and the rest is still patched. The last
    // column is compared just for patched rows.
    void refusesMalformedExif_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("patched");
        QTest::addColumn<QByteArray>("software");
        const QByteArray old = QByteArray("Old Camera Firmware 2.01").leftJustified(31, ' ');
        const QByteArray ours = QByteArray("Daubrick 1.6.0").leftJustified(31, '\0');
        ExifBlock good(false);
        QTest::newRow("well formed") << good.block() << true << ours;
        QTest::newRow("no Exif prefix") << good.block().mid(1) << false << old;
        QByteArray badMagic = good.block();
        // Index 8 is the prefix's 6 bytes plus 2, where the little-endian 0x2a stands.
        badMagic[8] = 0x2b;
        QTest::newRow("bad TIFF magic") << badMagic << false << old;
        QTest::newRow("header only") << good.block().left(14) << false << old;
        QTest::newRow("too short for a header") << good.block().left(9) << false << old;
        // Each row starts again from the good block, so it holds only its own damage.
        ExifBlock e = good;
        e.set32(4, 0xfffffff0u);
        QTest::newRow("directory far outside") << e.block() << false << old;
        e = good;
        // At offset 115 only one byte of the two-byte entry count is left.
        e.set32(4, quint32(good.tiff.size() - 1));
        QTest::newRow("directory at the last byte") << e.block() << false << old;
        e = good;
        e.set16(8, 0xffff);
        QTest::newRow("entry count past the end") << e.block() << false << old;
        e = good;
        e.set16(8, 0);
        // With no entries the link to the next directory directly follows the count, at 10. Left
        // alone, the old Orientation entry's tag and type would be read there as an offset.
        e.set32(10, 0);
        QTest::newRow("no entries") << e.block() << true << old;
        e = good;
        // In 32 bits 0xfffffff0 + 32 wraps round to 16, so a range check that adds offset and
        // length in that width would accept this value.
        e.set32(10 + 12 + 8, 0xfffffff0u);
        QTest::newRow("software value outside") << e.block() << true << old;
        e = good;
        e.set32(10 + 12 + 4, 0);
        QTest::newRow("software count 0") << e.block() << true << old;
        e = good;
        e.set32(10 + 12 + 4, 0xffffffffu);
        QTest::newRow("software count 2^32-1") << e.block() << true << old;
        e = good;
        e.set32(34, 0xfffffff0u);
        QTest::newRow("second directory outside") << e.block() << false << old;
        e = good;
        e.set32(40 + 8, 0xfffffff0u);
        QTest::newRow("thumbnail outside") << e.block() << false << old;
        e = good;
        // Added to the offset 100 this passes the largest signed 32-bit number, so a check in
        // plain int would overflow.
        e.set32(40 + 12 + 8, 0x7fffffffu);
        QTest::newRow("thumbnail too long") << e.block() << false << old;
    }
    // A block that cannot be patched safely is dropped from the export.
    void refusesMalformedExif()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, patched);
        QFETCH(QByteArray, software);
        const BitmapHandle b(FreeImage_Allocate(1, 1, 32));
        attachRawExif(b, block);
        QCOMPARE(patchExifBlock(b, ExportSoftwareName), patched);
        if (patched)
            QCOMPARE(rawExif(b).mid(6 + 64, 31), software);
        // A block patched above must survive this second pass and a refused one must be gone. The
        // decoded Orientation tag reads 1 in both cases.
        stampExportMetadata(b, ExportSoftwareName);
        QCOMPARE(rawExif(b).isEmpty(), !patched);
        QCOMPARE(storedOrientation(b), 1);
    }

    // A photo turned by its EXIF orientation is exported upright with
    // orientation 1, so that it is not turned a second time.
    void exportKeepsExifUpright()
    {
        const QString source = testDataPath(QStringLiteral("orientation/Landscape_6.jpg"));
        const BitmapHandle b(loadImageFile(source));
        QVERIFY(b);
        ImageMetadata metadata(b);
        QVERIFY(!rawExif(metadata.holder()).isEmpty());
        const int w = int(FreeImage_GetWidth(b));
        const int h = int(FreeImage_GetHeight(b));
        std::vector<unsigned int> pixels(size_t(w) * h);
        // Rows are copied through their scan lines into one array without gaps, w pixels to a row,
        // which is the layout passed to exportImage.
        for (int y = 0; y < h; ++y)
            std::memcpy(&pixels[size_t(y) * w], FreeImage_GetScanLine(b, y), size_t(w) * 4);

        QTemporaryDir dir;
        SaveSettings s;
        s.format = SaveSettings::Jpg;
        const QString out = dir.filePath("out.jpg");
        QVERIFY(exportImage(out, pixels.data(), w, h, 72, s, &metadata));
        // Loaded by FreeImage itself, to see the tags as stored before the program's import acts
        // on them.
        const BitmapHandle plain(FreeImage_Load(FIF_JPEG, QFile::encodeName(out).constData(), 0));
        QVERIFY(plain);
        QCOMPARE(storedOrientation(plain), 1);
        QVERIFY(!rawExif(plain).isEmpty());
        // If orientation 6 were still in the file, this import would turn the picture a quarter
        // and swap its width and height.
        const BitmapHandle again(loadImageFile(out));
        QVERIFY(again);
        QCOMPARE(int(FreeImage_GetWidth(again)), w);
        QCOMPARE(int(FreeImage_GetHeight(again)), h);
    }

    void savesProjectAsImage()
    {
        const std::vector<unsigned int> pixels = blockPattern(8, 4);
        std::unique_ptr<Project> owned(new Project(bitmapOf(pixels, 8, 4)));
        Project *project = owned.get();
        QVERIFY(project->isValid());
        project->setIsActive(true);
        project->composite(false);
        QTemporaryDir dir;
        Messages messages;
        SaveSettings s;
        s.format = SaveSettings::Png;
        QVERIFY(saveProjectToFile(project, dir.filePath("p.png"), s));
        QVERIFY(messages.texts.isEmpty());
        // Exporting to an image format does not make that file the project's own.
        QVERIFY(project->filename().isEmpty());
        const BitmapHandle b(loadImageFile(dir.filePath("p.png")));
        QVERIFY(b);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(pixel(b, x, y), pixels[size_t(y) * 8 + x]);

        QVERIFY(!saveProjectToFile(project, dir.filePath("p.xyz"), s));
        // Compares the whole list, so a second message for the same failure would be noticed as
        // well.
        QCOMPARE(messages.titles, QStringList{QStringLiteral("Error Saving Image")});
        QCOMPARE(messages.texts.value(0),
                 QStringLiteral("Error: Could not save file\n%1\nUnsupported image format").arg(dir.filePath("p.xyz")));
        QVERIFY(!QFile::exists(dir.filePath("p.xyz")));

        // Message texts are rich text: a file name is shown as it is named.
        QVERIFY(!saveProjectToFile(project, dir.filePath("a&b <c>.xyz"), s));
        QCOMPARE(messages.texts.value(1),
                 QStringLiteral("Error: Could not save file\n%1\nUnsupported image format")
                     .arg(dir.filePath("a&b <c>.xyz").toHtmlEscaped()));
        // The project was declared before messages and would outlive it at the end of the scope.
        // Freeing it here keeps the recording services in place while it is destroyed.
        owned.reset();
    }

    // An encoder that fails part-way leaves the previous file as it was,
    // and no stray file beside it.
    void failedExportKeepsThePreviousFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("wide.jpg");
        writeFile(path, "previous contents");
        // Wider than any JPEG may be.
        const int w = 65501;
        // One row is enough to pass the width limit and keeps the bitmap near 262 KB.
        std::unique_ptr<Project> owned(new Project(bitmapOf(std::vector<unsigned int>(w, 0xff808080u), w, 1)));
        Project *project = owned.get();
        QVERIFY(project->isValid());
        project->setIsActive(true);
        project->composite(false);
        Messages messages;
        SaveSettings s;
        s.format = SaveSettings::Jpg;
        QVERIFY(!saveProjectToFile(project, path, s));
        QCOMPARE(messages.texts.value(0), QStringLiteral("Error: Could not save file\n%1\nError writing file").arg(path));
        QCOMPARE(readAll(path), QByteArray("previous contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"wide.jpg"});
        owned.reset();
    }

    void readOnlyTargetIsNotWritten()
    {
        // Root may write to a file whatever its mode, so the refusal expected below would not
        // come.
        if (geteuid() == 0)
            QSKIP("permissions do not bind the super-user");
        QTemporaryDir dir;
        const QString path = dir.filePath("locked.png");
        writeFile(path, "previous contents");
        // The directory stays writable, so replacing the file by renaming another over it would
        // still succeed. The refusal has to come from looking at the file's own permission.
        QFile::setPermissions(path, QFile::ReadOwner);
        std::unique_ptr<Project> owned(new Project(bitmapOf(blockPattern(4, 4), 4, 4)));
        Project *project = owned.get();
        project->setIsActive(true);
        Messages messages;
        QVERIFY(!saveProjectToFile(project, path, SaveSettings()));
        QCOMPARE(messages.texts.value(0),
                 QStringLiteral("Error: Could not save file\n%1\nFile is not writable").arg(path));
        QCOMPARE(readAll(path), QByteArray("previous contents"));
        owned.reset();
    }

    void failedDdsExportLeavesNothing()
    {
        QTemporaryDir dir;
        const std::vector<unsigned int> pixels = blockPattern(4, 4);
        // The parent directory does not exist. The export must report failure and must not create
        // it, which is why the listing below includes directories.
        QVERIFY(!exportImage(dir.filePath("missing/x.dds"), pixels.data(), 4, 4, 72, SaveSettings(), nullptr));
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_MAIN(TestImageExport)

} // namespace tst_imageexport

#include "tst_imageexport.moc"
