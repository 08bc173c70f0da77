#include "ImageImport.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

QString testdata()
{
    return qEnvironmentVariable("DAUBRICK_TESTDATA");
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FIBITMAP *loadBytes(const QByteArray &bytes, const QString &name, qint64 maxBytes = MaxImportBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return loadImageFromDevice(&buffer, name, maxBytes);
}

quint32 pixel(FIBITMAP *b, int x, int y)
{
    return reinterpret_cast<const quint32 *>(FreeImage_GetScanLine(b, y))[x];
}

void putLE32(QByteArray &d, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[offset + i] = char(v >> (8 * i));
}

quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// A PNG that is nothing but a header claiming the given size.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray ihdr("IHDR");
    for (quint32 v : {w, h})
        for (int i = 3; i >= 0; --i)
            ihdr.append(char(v >> (8 * i)));
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append("\x00\x00\x00\x0d", 4);
    png.append(ihdr);
    const quint32 crc = crc32(ihdr);
    for (int i = 3; i >= 0; --i)
        png.append(char(crc >> (8 * i)));
    return png;
}

enum DdsKind { Dxt1, Dxt5, Rgb24, Rgba32 };

// A DDS header of the kind SOIL writes, with room for level 0 of every face.
QByteArray ddsFile(DdsKind kind, quint32 w, quint32 h, bool cube = false, quint32 mipmaps = 0)
{
    QByteArray d(128, '\0');
    d.replace(0, 4, "DDS ");
    putLE32(d, 4, 124);
    putLE32(d, 8, 0x1 | 0x2 | 0x4 | 0x1000);
    putLE32(d, 12, h);
    putLE32(d, 16, w);
    putLE32(d, 28, mipmaps);
    putLE32(d, 76, 32);
    qint64 level0 = 0;
    const qint64 blocks = qint64((w + 3) / 4) * ((h + 3) / 4);
    switch (kind) {
    case Dxt1:
        putLE32(d, 80, 0x4);
        d.replace(84, 4, "DXT1");
        level0 = blocks * 8;
        break;
    case Dxt5:
        putLE32(d, 80, 0x4);
        d.replace(84, 4, "DXT5");
        level0 = blocks * 16;
        break;
    case Rgb24:
        putLE32(d, 80, 0x40);
        putLE32(d, 88, 24);
        level0 = qint64(w) * h * 3;
        break;
    case Rgba32:
        putLE32(d, 80, 0x41);
        putLE32(d, 88, 32);
        level0 = qint64(w) * h * 4;
        break;
    }
    putLE32(d, 108, 0x1000 | (mipmaps > 1 ? 0x400000 : 0));
    putLE32(d, 112, cube ? 0x200 : 0);
    if (level0 < (1 << 24))
        d.append(QByteArray(level0 * (cube ? 6 : 1), '\x7f'));
    return d;
}

} // namespace

class TestImageImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void opensTestFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("opens");
        QFile manifest(testdata() + QStringLiteral("/MANIFEST.tsv"));
        if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // A table without rows is a fatal error to Qt Test; one empty row skips.
            QTest::newRow("no test images") << QString() << QSize() << false;
            return;
        }
        manifest.readLine();
        while (!manifest.atEnd()) {
            const QStringList cols = QString::fromUtf8(manifest.readLine()).split(QLatin1Char('\t'));
            if (cols.size() < 7)
                continue;
            QStringList wh = cols.at(5).section(QLatin1Char(' '), 0, 0).split(QLatin1Char('x'));
            const bool opens = !cols.at(6).contains(QLatin1String("FAIL"));
            // The photos of the orientation set all stand as the first one.
            if (cols.at(0).startsWith(QLatin1String("orientation/")))
                wh = QStringList{QStringLiteral("1800"), QStringLiteral("1200")};
            QTest::newRow(qPrintable(cols.at(0)))
                << cols.at(0) << QSize(wh.value(0).toInt(), wh.value(1).toInt()) << opens;
        }
    }
    // Every kind of file the program meets opens at its size, as 32-bit BGRA
    // (camera raw as FreeImage's 16-bit RGB development).
    void opensTestFiles()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(bool, opens);
        if (path.isEmpty() || testdata().isEmpty() || !QFile::exists(testdata() + QLatin1Char('/') + path))
            QSKIP("test images not available");
        FIBITMAP *b = loadImageFile(testdata() + QLatin1Char('/') + path);
        QCOMPARE(b != nullptr, opens);
        if (!b)
            return;
        QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), size);
        if (path.startsWith(QLatin1String("raw/"))) {
            QCOMPARE(FreeImage_GetImageType(b), FIT_RGB16);
        } else {
            QCOMPARE(FreeImage_GetImageType(b), FIT_BITMAP);
            QCOMPARE(FreeImage_GetBPP(b), 32u);
        }
        FreeImage_Unload(b);
    }

    // The decoded high byte of 16-bit grey, not a scaled or clipped value.
    void sixteenBitGreyKeepsTheHighByte()
    {
        const QString path = testdata() + QStringLiteral("/png/basn0g16.png");
        if (!QFile::exists(path))
            QSKIP("test images not available");
        FIBITMAP *raw = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0);
        QVERIFY(raw);
        QCOMPARE(FreeImage_GetImageType(raw), FIT_UINT16);
        const int h = int(FreeImage_GetHeight(raw));
        // Bottom-up in FreeImage; top-down in what import hands out.
        const quint16 sample = reinterpret_cast<const quint16 *>(FreeImage_GetScanLine(raw, h - 1))[5];
        FreeImage_Unload(raw);
        FIBITMAP *b = loadImageFile(path);
        QVERIFY(b);
        const quint32 p = pixel(b, 5, 0);
        QCOMPARE(p & 0xff, quint32(sample >> 8));
        QCOMPARE(p >> 24, 0xffu);
        FreeImage_Unload(b);
    }

    void convertsEveryImageType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("bpp");
        QTest::newRow("uint16") << int(FIT_UINT16) << 16;
        QTest::newRow("int16") << int(FIT_INT16) << 16;
        QTest::newRow("uint32") << int(FIT_UINT32) << 32;
        QTest::newRow("int32") << int(FIT_INT32) << 32;
        QTest::newRow("float") << int(FIT_FLOAT) << 32;
        QTest::newRow("double") << int(FIT_DOUBLE) << 64;
        QTest::newRow("rgb16") << int(FIT_RGB16) << 48;
        QTest::newRow("rgba16") << int(FIT_RGBA16) << 64;
        QTest::newRow("rgbf") << int(FIT_RGBF) << 96;
        QTest::newRow("rgbaf") << int(FIT_RGBAF) << 128;
        QTest::newRow("8-bit palette") << int(FIT_BITMAP) << 8;
        QTest::newRow("1-bit") << int(FIT_BITMAP) << 1;
    }
    // Each type becomes 32-bit BGRA with its resolution and metadata kept.
    void convertsEveryImageType()
    {
        QFETCH(int, type);
        QFETCH(int, bpp);
        FIBITMAP *b = FreeImage_AllocateT(FREE_IMAGE_TYPE(type), 6, 4, bpp);
        QVERIFY(b);
        for (unsigned y = 0; y < 4; ++y) {
            BYTE *row = FreeImage_GetScanLine(b, y);
            for (unsigned i = 0; i < FreeImage_GetLine(b); ++i)
                row[i] = BYTE(i * 7 + y * 13);
        }
        if (type == FIT_RGBF) {
            auto *f = reinterpret_cast<float *>(FreeImage_GetScanLine(b, 0));
            for (int i = 0; i < 18; ++i)
                f[i] = float(i) / 7.0f;
        }
        FreeImage_SetDotsPerMeterX(b, 3780);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, b, "Comment", "kept");
        FIBITMAP *c = convertTo32BitBitmap(b);
        QVERIFY(c);
        QCOMPARE(FreeImage_GetImageType(c), FIT_BITMAP);
        QCOMPARE(FreeImage_GetBPP(c), 32u);
        QCOMPARE(FreeImage_GetWidth(c), 6u);
        QCOMPARE(FreeImage_GetDotsPerMeterX(c), 3780u);
        FITAG *tag = nullptr;
        QVERIFY(FreeImage_GetMetadata(FIMD_COMMENTS, c, "Comment", &tag));
        FreeImage_Unload(c);
    }

    // Top row first in memory, whatever order the format stores.
    void topRowComesFirst()
    {
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(qRgb(0, 0, 255));
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, 0, qRgb(255, 0, 0));
        for (const char *format : {"PNG", "BMP"}) {
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QVERIFY(image.save(&out, format));
            FIBITMAP *b = loadBytes(bytes, QStringLiteral("x.") + QString::fromLatin1(format).toLower());
            QVERIFY(b);
            QCOMPARE(pixel(b, 0, 0), 0xffff0000u);
            QCOMPARE(pixel(b, 2, 1), 0xff0000ffu);
            FreeImage_Unload(b);
        }
    }

    // All eight EXIF orientations stand upright: each looks like the one
    // stored upright (the files differ only by the JPEG encoding).
    void appliesExifOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        for (int i = 2; i <= 8; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void appliesExifOrientation()
    {
        QFETCH(int, orientation);
        const QString dir = testdata() + QStringLiteral("/orientation/");
        if (!QFile::exists(dir + QStringLiteral("Landscape_1.jpg")))
            QSKIP("test images not available");
        static FIBITMAP *upright = nullptr;
        if (!upright)
            upright = loadImageFile(dir + QStringLiteral("Landscape_1.jpg"));
        QVERIFY(upright);
        FIBITMAP *b = loadImageFile(dir + QStringLiteral("Landscape_%1.jpg").arg(orientation));
        QVERIFY(b);
        QCOMPARE(FreeImage_GetWidth(b), FreeImage_GetWidth(upright));
        QCOMPARE(FreeImage_GetHeight(b), FreeImage_GetHeight(upright));
        const int w = int(FreeImage_GetWidth(b));
        const int h = int(FreeImage_GetHeight(b));
        // Mean difference of a sparse grid against the upright picture, and
        // against the picture turned upside down as a measure of a mismatch.
        qint64 same = 0, turned = 0, n = 0;
        for (int y = 0; y < h; y += 37) {
            for (int x = 0; x < w; x += 41) {
                const quint32 p = pixel(b, x, y);
                const quint32 q = pixel(upright, x, y);
                const quint32 r = pixel(upright, w - 1 - x, h - 1 - y);
                for (int s = 0; s < 24; s += 8) {
                    same += qAbs(int((p >> s) & 0xff) - int((q >> s) & 0xff));
                    turned += qAbs(int((p >> s) & 0xff) - int((r >> s) & 0xff));
                }
                ++n;
            }
        }
        QVERIFY2(same < n * 3 * 4, qPrintable(QString::number(double(same) / (n * 3))));
        QVERIFY(turned > same * 4);
        FreeImage_Unload(b);
    }

    // A claimed size is refused before any pixel memory is taken for it.
    void refusesSizesBeyondTheLimit_data()
    {
        QTest::addColumn<quint32>("w");
        QTest::addColumn<quint32>("h");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("just below 2^31 bytes") << 16383u << 32768u << true;
        QTest::newRow("exactly 2^31 bytes") << 16384u << 32768u << false;
        QTest::newRow("2^32 a side") << 0xffffffffu << 0xffffffffu << false;
        QTest::newRow("zero width") << 0u << 10u << false;
        QTest::newRow("zero height") << 10u << 0u << false;
    }
    void refusesSizesBeyondTheLimit()
    {
        QFETCH(quint32, w);
        QFETCH(quint32, h);
        QFETCH(bool, allowed);
        QCOMPARE(importSizeAllowed(w, h), allowed);
        if (!allowed && w > 0 && h > 0 && w < 0x80000000u && h < 0x80000000u) {
            // A bare PNG header: the decoder would allocate before noticing
            // that the data is missing.
            QCOMPARE(loadBytes(pngHeaderOnly(w, h), QStringLiteral("x.png")), nullptr);
        }
    }
    void refusesAHugeHeaderWithALowLimit()
    {
        QCOMPARE(loadBytes(pngHeaderOnly(100, 100), QStringLiteral("x.png"), 100 * 100 * 4), nullptr);
    }

    // Every prefix of real files of each family fails cleanly or decodes.
    void survivesTruncation_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *p : {"png/basn6a08.png", "png/basi0g08.png", "bmp/g08rle.bmp", "bmp/g24.bmp",
                              "gif/gif_oiio_logo_with_alpha.gif", "tiff/strike.tif", "pnm/hopper.ppm",
                              "dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds",
                              "dds/dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", "jpeg2000/16bit.cropped.j2k",
                              "ico/oiio.ico"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void survivesTruncation()
    {
        QFETCH(QString, path);
        const QByteArray whole = readAll(testdata() + QLatin1Char('/') + path);
        if (whole.isEmpty())
            QSKIP("test images not available");
        const int size = int(whole.size());
        const int step = qMax(1, size / 97);
        for (int len = 0; len < size; len += (len < 300 ? 1 : step)) {
            if (FIBITMAP *b = loadBytes(whole.left(len), path))
                FreeImage_Unload(b);
        }
    }

    void readsDds_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dxt1") << ddsFile(Dxt1, 5, 3) << true << QSize(5, 3);
        QTest::newRow("dxt5") << ddsFile(Dxt5, 8, 8) << true << QSize(8, 8);
        QTest::newRow("rgb24") << ddsFile(Rgb24, 3, 2) << true << QSize(3, 2);
        QTest::newRow("rgba32") << ddsFile(Rgba32, 3, 2) << true << QSize(3, 2);
        QTest::newRow("cube map, six faces stacked") << ddsFile(Dxt1, 4, 4, true) << true << QSize(4, 24);

        QByteArray shortData = ddsFile(Dxt5, 8, 8);
        shortData.chop(1);
        QTest::newRow("one byte short") << shortData << false << QSize();
        QByteArray cubeShort = ddsFile(Dxt1, 4, 4, true);
        cubeShort.chop(8);
        QTest::newRow("cube map missing its last face") << cubeShort << false << QSize();
        QByteArray between = ddsFile(Dxt1, 8, 8, true, 2);
        QTest::newRow("cube map without the mipmaps between faces") << between << false << QSize();
        QTest::newRow("header only") << ddsFile(Dxt1, 4, 4).left(128) << false << QSize();
        QTest::newRow("zero width") << ddsFile(Dxt1, 0, 4) << false << QSize();
        QTest::newRow("zero height") << ddsFile(Dxt1, 4, 0) << false << QSize();
        QTest::newRow("beyond the limit") << ddsFile(Dxt1, 65536, 65536) << false << QSize();
        QTest::newRow("2^32-1 wide") << ddsFile(Dxt1, 0xffffffffu, 1) << false << QSize();
        QTest::newRow("endless mipmap count") << ddsFile(Dxt1, 4, 4, false, 0xffffffffu) << false << QSize();
        QByteArray ati = ddsFile(Dxt1, 4, 4);
        ati.replace(84, 4, "ATI1");
        QTest::newRow("fourcc SOIL would misread") << ati << false << QSize();
        QByteArray deep = ddsFile(Rgba32, 2, 2);
        putLE32(deep, 88, 16);
        QTest::newRow("16-bit uncompressed") << deep << false << QSize();
        QByteArray magic = ddsFile(Dxt1, 4, 4);
        magic[0] = 'X';
        QTest::newRow("bad magic") << magic << false << QSize();
        QTest::newRow("empty") << QByteArray() << false << QSize();
    }
    // The decoder reads without bounds checks, so every byte it will read is
    // required up front.
    void readsDds()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(QSize, size);
        QCOMPARE(ddsDataAcceptable(data), accepted);
        FIBITMAP *b = loadBytes(data, QStringLiteral("x.dds"));
        QCOMPARE(b != nullptr, accepted);
        if (b) {
            QCOMPARE(QSize(int(FreeImage_GetWidth(b)), int(FreeImage_GetHeight(b))), size);
            QCOMPARE(FreeImage_GetBPP(b), 32u);
            FreeImage_Unload(b);
        }
    }

    // The suffix test is case-sensitive: ".DDS" is FreeImage's to read.
    void upperCaseDdsGoesThroughFreeImage()
    {
        const QString source = testdata() + QStringLiteral("/dds/dxt1-rgb-4bbp-noalpha_MipMaps-1.dds");
        if (!QFile::exists(source))
            QSKIP("test images not available");
        // Uncompressed 16-bit data is beyond SOIL but FreeImage reads it.
        QByteArray d = ddsFile(Rgba32, 2, 2);
        putLE32(d, 88, 16);
        putLE32(d, 80, 0x41);
        putLE32(d, 92, 0x0f00);
        putLE32(d, 96, 0x00f0);
        putLE32(d, 100, 0x000f);
        putLE32(d, 104, 0xf000);
        QCOMPARE(loadBytes(d, QStringLiteral("x.dds")), nullptr);
        FIBITMAP *b = loadBytes(d, QStringLiteral("x.DDS"));
        QVERIFY(b);
        QCOMPARE(FreeImage_GetWidth(b), 2u);
        FreeImage_Unload(b);
    }

    void fuzzerFindingsEndCleanly_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(":/imageimport-regressions"));
        for (const QString &name : dir.entryList(QDir::Files))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    // Inputs the import fuzzer found. Its first byte picks the file name the
    // reader is given, as in the harness.
    void fuzzerFindingsEndCleanly()
    {
        QFETCH(QString, path);
        static const char *const names[] = {"input.dds", "input.png", "input.jpg", "input.tif",
                                            "input.bmp", "input.tga", "input.gif", "input.DDS"};
        const QByteArray input = readAll(path);
        QVERIFY(!input.isEmpty());
        const QString name = QString::fromLatin1(names[quint8(input.at(0)) % 8]);
        if (FIBITMAP *b = loadBytes(input.mid(1), name, qint64(64) << 20))
            FreeImage_Unload(b);
    }

    void missingAndUnknownFilesFail()
    {
        QTemporaryDir dir;
        QCOMPARE(loadImageFile(dir.filePath(QStringLiteral("absent.png"))), nullptr);
        QFile f(dir.filePath(QStringLiteral("noise.xyz")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
        f.close();
        QCOMPARE(loadImageFile(f.fileName()), nullptr);
        QCOMPARE(loadBytes(QByteArray(), QStringLiteral("x.png")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestImageImport)
#include "tst_imageimport.moc"
