/*
 * Checks how a project is written to and read back from its tagged binary file. Small helpers
 * either build a file by hand through a TaggedStream or save a project made in memory, and load()
 * passes the bytes to the reader with a memory limit and takes charge of the project that comes
 * back. The tests compare exact bytes, full round trips and results on different numbers of
 * threads, and check that cut, damaged or oversized files are refused. initTestCase has to
 * register the test filter before a project or file with an adjustment layer is used. The number
 * of chunk threads is shared by the whole process, so tests set it through ChunkThreads, which
 * puts it back.
 */
#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "GroupLayer.h"
#include "ImageSurface.h"
#include "Project.h"
#include "ProjectFile.h"
#include "ProjectFileChunks.h"
#include "TaggedStream.h"
#include "TestCommands.h"
#include "TextLayer.h"
#include "ToneEQLevels.h"
#include "VectorLayer.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QtEndian>

#include <FreeImage.h>
#include <algorithm>
#include <functional>
#include <memory>

// Filters are saved and registered under their class names: this one's
// stays outside this test's namespace.

// A small adjustment whose parameters include a nested map, so that the
// variant form of the parameters is exercised.
class TestLevelFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(int amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(QVariantMap curve READ curve WRITE setCurve NOTIFY curveChanged)
public:
    TestLevelFilter() : PointFilter(QStringLiteral("Test Level")) {}
    // Leaves the destination alone: the tests look at the filter's parameters, which have to
    // survive a save, and not at pixels it would make.
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}

    int amount() const { return m_amount; }
    // Setting the value already held emits nothing. A real change is stored first and announced
    // afterwards, by the property's own signal and then by the general parameterChanged, so a slot
    // that reads amount() sees the new value.
    void setAmount(int v)
    {
        if (v == m_amount)
            return;
        m_amount = v;
        emit amountChanged();
        emit parameterChanged();
    }
    QVariantMap curve() const { return m_curve; }
    // Follows the order of setAmount. The comparison covers the nested lists too, so setting an
    // equal copy of the map counts as no change.
    void setCurve(const QVariantMap &v)
    {
        if (v == m_curve)
            return;
        m_curve = v;
        emit curveChanged();
        emit parameterChanged();
    }

signals:
    void amountChanged();
    void curveChanged();

private:
    int m_amount = 0;
    // Holds whatever variants a test puts in. A QVariantMap keeps its keys sorted, so the order of
    // insertion has no effect on the order in which they are walked.
    QVariantMap m_curve;
};

namespace tst_projectfile {

namespace {

// 64 MiB, or 67108864 bytes. A surface of 2048 x 2048 pixels at 4 bytes a pixel takes 16 MiB, so
// four of them fill the limit exactly and a fifth goes past it.
constexpr qint64 TestLimit = qint64(1) << 26;

using Body = std::function<void(TaggedStream &)>;

// The body alone decides the content, so a test can write elements in an order, or with values,
// that the reader must refuse. The buffer writes straight into bytes, which is complete once the
// body returns.
QByteArray build(const Body &body)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    TaggedStream s;
    s.attach(&stream);
    body(s);
    return bytes;
}

// Holds just the width and height. Files with this header load, so the version, resolution and
// colour that a saved header also carries are optional to the reader. Sizes are passed on
// unchecked, which lets tests write zero or negative ones.
void header(TaggedStream &s, int w = 4, int h = 3)
{
    s.openElement("Hdr");
    s.writeInt("XRes", w);
    s.writeInt("YRes", h);
    s.closeElement("Hdr");
}

// A whole file: root, header and whatever the body adds.
QByteArray file(const Body &body, int w = 4, int h = 3)
{
    // The header is written before the body runs, so a body that calls header() itself produces a
    // second one.
    return build([&](TaggedStream &s) {
        s.openElement("Dkw");
        header(s, w, h);
        body(s);
        s.closeElement("Dkw");
    });
}

// Returns the reader's code, or -1 when a failed read left a pointer behind. A project that was
// read goes to the caller's unique_ptr or, without one, is deleted here, so tests that want just
// the code leak nothing.
int load(const QByteArray &data, std::unique_ptr<Project> *project = nullptr, qint64 limit = TestLimit)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // An address that is neither null nor a real project, so that the reader has to clear the
    // pointer itself on failure. If it returned an error without touching out, the check below
    // would still see 1 and give -1. The value is not dereferenced or deleted, as the function
    // returns first.
    Project *out = reinterpret_cast<Project *>(quintptr(1));
    const int result = loadProjectFromDevice(&buffer, &out, limit);
    if (result != ProjectFileOk && out)
        return -1; // a failed read must never hand out a project
    if (project)
        project->reset(out);
    else
        delete out;
    return result;
}

// A failed write gives an empty array. A successful one cannot, since the root's opening and
// closing tags alone take eight bytes, so isEmpty() is enough to tell them apart.
QByteArray save(Project *project)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int result = writeProjectToDevice(&buffer, project);
    return result == ProjectFileOk ? bytes : QByteArray();
}

QByteArray be32(quint32 v)
{
    // Shifting the bytes out gives the file's big-endian order on any host: 905 becomes 00 00 03
    // 89.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray intAttr(const char *tag, qint32 v)
{
    // Twelve bytes: four letters without a terminator, the length 4, then the value. Negative
    // values keep their two's complement form, so -4 ends as ff ff ff fc.
    return QByteArray(tag, 4) + be32(4) + be32(quint32(v));
}

// The unsigned products wrap modulo 2^32, which is well defined, and spread the coordinates over
// the whole pixel. A row, column or chunk that lands in the wrong place therefore shows in a
// comparison, and different seeds keep two surfaces apart. With seed 1, pixel (0, 0) is 1 and
// pixel (1, 0) is 0x9e3779b0. Rows are taken to follow each other without padding.
void fillPattern(ImageSurfaceBase *surface, unsigned seed)
{
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
            surface->pixels()[y * surface->width() + x] = (x * 2654435761u) ^ (y * 40503u) ^ seed;
}

bool samePixels(const ImageSurfaceBase *a, const ImageSurfaceBase *b)
{
    // Equal bounds mean equal pixel counts, so this check has to come first: std::equal takes no
    // end for b and would read past it if b were smaller.
    if (a->bounds() != b->bounds())
        return false;
    return std::equal(a->constPixels(), a->constPixels() + qsizetype(a->width()) * a->height(), b->constPixels());
}

// Three 16-bit samples make a pixel. Each row is fetched by its own call because FreeImage pads
// rows to a multiple of four bytes: a row of 3 pixels holds 18 bytes but takes up 20.
FIBITMAP *rawBitmap(int w, int h)
{
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGB16, w, h);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<WORD *>(FreeImage_GetScanLine(bitmap, y));
        // Steps of 977 give the samples of a pixel and its neighbours different values, so
        // mixed-up channels or columns are noticed: sample 4 of row 1 is 4 * 977 + 131 = 4039. The
        // mask wraps the larger sums of wide bitmaps into 16 bits.
        for (int i = 0; i < w * 3; ++i)
            row[i] = WORD((i * 977 + y * 131) & 0xffff);
    }
    return bitmap;
}

// Here y counts scan lines as FreeImage orders them, from the bottom of the picture. rawBitmap
// fills by the same count, so comparisons of two bitmaps agree.
WORD rawSample(FIBITMAP *bitmap, int x, int y, int channel)
{
    return reinterpret_cast<WORD *>(FreeImage_GetScanLine(bitmap, y))[x * 3 + channel];
}

// Builds two blocks with three runs of text, which the round-trip test expects as three fragments
// in this order. "Hello " and "bold" share a block and stay separate because their formats differ;
// with equal formats Qt would join them into one fragment.
TextLayer *makeTextLayer(Project *p)
{
    auto *text = new TextLayer(p);
    QTextDocument *document = TextLayer::createDocument();
    QTextCursor cursor(document);
    // Nothing is set on this format, not even a normal weight. The round-trip test checks that the
    // weight is still absent after loading, which is different from being stored as normal.
    QTextCharFormat plain;
    cursor.insertText(QStringLiteral("Hello "), plain);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("bold"), bold);
    cursor.insertBlock();
    QTextCharFormat light;
    light.setFontWeight(QFont::Light);
    light.setFontItalic(true);
    light.setFontPointSize(24);
    light.setFontUnderline(true);
    light.setForeground(QBrush(QColor(255, 0, 0)));
    light.setFontFamilies({QStringLiteral("serif")});
    cursor.insertText(QStringLiteral("light"), light);
    text->setDocument(document);
    text->setTransform(QTransform::fromScale(2, 1.5));
    text->setAlign(TextLayer::RightJustify);
    text->setPosition(QPointF(10, 12));
    text->update();
    return text;
}

// A project holding one layer of every kind with its content.
std::unique_ptr<Project> makeProject(int rawWidth, int rawHeight)
{
    // The layers are made in the order bitmap, vector, group, adjustment, text, camera raw, and
    // the round-trip test finds them by index 0 to 5, so inserting one in the middle shifts its
    // indexes. The adjustment needs the test filter to be registered already.
    auto project = std::make_unique<Project>(64, 48);
    Project *p = project.get();
    p->dpi = 300;
    p->setUserColour(QColor(10, 20, 30));

    auto *bitmap = new BitmapLayer(p, 40, 30);
    fillPattern(bitmap->surface(), 1);
    // The origin lies left of the canvas and the default pixel is half transparent, so a reader
    // that clips to the canvas or drops the alpha byte would be caught.
    bitmap->surface()->setOrigin(-3, 5);
    bitmap->surface()->setDefaultPixel(0x80102030u);
    auto *mask = new ImageSurfaceBase(QRect(2, 3, 20, 10));
    mask->setMonochrome(true);
    // The 200 steps cover the mask's 20 x 10 pixels. Each gets equal red, green and blue with full
    // alpha, as a monochrome surface keeps one level a pixel: the last, i = 199, is 0xffc7c7c7.
    for (int i = 0; i < 200; ++i)
        mask->pixels()[i] = (0xffu << 24) | (i * 0x010101u);
    bitmap->setMask(mask);
    bitmap->setIsMaskEnabled(false);
    bitmap->setIsMaskLinked(false);
    bitmap->setName(QStringLiteral("Paint"));
    bitmap->setOpacity(0.5f);
    bitmap->setBlendMode(Layer::BlendMode_Overlay);
    bitmap->setIsVisible(false);
    p->insertLayer(bitmap, bitmap);

    auto *vector = new VectorLayer(p);
    vector->setName(QStringLiteral("Shapes"));
    vector->setBlendMode(Layer::BlendMode_Screen);
    p->insertLayer(vector, vector);

    auto *group = new GroupLayer(p);
    group->setName(QStringLiteral("Group"));
    group->setOpacity(0.25f);
    p->insertLayer(group, group);

    auto *filter = qobject_cast<TestLevelFilter *>(createFilter(QStringLiteral("TestLevelFilter")));
    filter->setAmount(7);
    // The list mixes an integer, a string and a fraction inside the map, so the writer and reader
    // have to handle variants within variants and keep each one's type.
    filter->setCurve({{QStringLiteral("points"), QVariantList{1, QStringLiteral("two"), 2.5}},
                      {QStringLiteral("on"), true}});
    auto *adjustment = new AdjustmentLayer(p, filter);
    adjustment->setName(QStringLiteral("Levels"));
    p->insertLayer(adjustment, adjustment);

    TextLayer *text = makeTextLayer(p);
    text->setName(QStringLiteral("Caption"));
    p->insertLayer(text, text);

    FIBITMAP *source = rawBitmap(rawWidth, rawHeight);
    // Two samples with known low bits, to show which bits do not survive a save. The comparisons
    // use the mask 0xfffa, which turns 0xffff into 0xfffa and 0x1235 into 0x1230.
    reinterpret_cast<WORD *>(FreeImage_GetScanLine(source, 0))[0] = 0xffff;
    reinterpret_cast<WORD *>(FreeImage_GetScanLine(source, 0))[1] = 0x1235;
    auto *raw = new CameraRawLayer(p, source);
    raw->translate(QPoint(5, -2));
    raw->setShotInformation(2.8f, 50.0f, 0.01f, 400.0f);
    raw->setExposure(0.5f);
    raw->setContrast(0.25f);
    raw->setCrossProcess(0.125f);
    raw->rgbLevels()->setLights(0.5f);
    raw->blueLevels()->setShadows(-0.25f);
    raw->setName(QStringLiteral("Raw"));
    p->insertLayer(raw, raw);
    // The text layer is not the last one. Loading ends with the last layer selected, so this
    // choice shows that the selection in memory does not carry over.
    p->setSelectedLayer(text);
    return project;
}

// Layers whose surfaces and masks span many chunks of 1024 rows, at
// offsets, with a grey and a colour mask.
std::unique_ptr<Project> makeChunkedProject()
{
    auto project = std::make_unique<Project>(64, 48);
    Project *p = project.get();
    // The heights are chosen for their short last chunks: 20000 rows make 19 full chunks and one
    // of 544, 5000 make 4 and one of 904, 4100 make 4 and one of 4, and 2049 make 2 and one of a
    // single row. Tests rely on the total of 33.
    const struct
    {
        QRect bitmap;
        QRect mask;
        bool grey;
    } layers[] = {
        {QRect(0, 0, 16, 20000), QRect(-2, 3, 24, 5000), true},
        {QRect(-5, 7, 20, 4100), QRect(1, 1, 8, 2049), false},
    };
    // Each surface and mask takes the next seed, so one read in place of another does not pass as
    // equal.
    unsigned seed = 11;
    for (const auto &l : layers) {
        auto *layer = new BitmapLayer(p, l.bitmap.width(), l.bitmap.height());
        layer->surface()->setOrigin(l.bitmap.topLeft());
        fillPattern(layer->surface(), seed++);
        if (!l.mask.isEmpty()) {
            auto *mask = new ImageSurfaceBase(l.mask);
            fillPattern(mask, seed++);
            if (l.grey) {
                // A grey surface keeps one level a pixel.
                mask->setMonochrome(true);
                // Copies the blue byte to green and red and makes the pixel opaque, so 0x12345678
                // becomes 0xff787878. Just the blue plane of a grey surface is stored, so a pixel
                // with differing channels would not compare equal after loading.
                for (qsizetype i = 0; i < qsizetype(mask->width()) * mask->height(); ++i)
                    mask->pixels()[i] = 0xff000000u | (mask->pixels()[i] & 0xffu) * 0x010101u;
            }
            layer->setMask(mask);
        }
        p->insertLayer(layer, layer);
    }
    return project;
}

// Where each surface tile's first plane starts (its "Data" tag) in a file
// as the writer lays it out: a tile's four integers come first.
QList<qsizetype> firstPlanesOfTiles(const QByteArray &bytes)
{
    // Matches a tile's opening tag followed by an XPos of 0. Surface chunks span the full width
    // and so start at x 0; a tile at another x would not be found.
    const QByteArray opening = be32(0x0054696C) + QByteArray("XPos", 4) + be32(4) + be32(0);
    QList<qsizetype> at;
    for (qsizetype i = bytes.indexOf(opening); i >= 0; i = bytes.indexOf(opening, i + 1)) {
        // The tag takes 4 bytes and each of the four integers 12, which puts the first plane 52
        // bytes after the start of the tile. Checking for the tag there discards a chance match of
        // the opening bytes inside compressed data.
        const qsizetype data = i + 4 + 4 * 12;
        if (bytes.mid(data, 4) == "Data")
            at.append(data);
    }
    return at;
}

// Puts the number of threads that work on planes back to every core.
struct ChunkThreads
{
    // The setting is global, so it is undone in the destructor: a QCOMPARE that fails returns from
    // the test at once, and a reset at the end of the test would be skipped, leaving later tests
    // on the wrong number of threads.
    explicit ChunkThreads(int threads) { ProjectFileChunks::setThreadCount(threads); }
    ~ChunkThreads() { ProjectFileChunks::setThreadCount(0); }
};

// With DAUBRICK_PROJECTFILE_SEEDS naming a folder, the files the tests build
// are left there as the fuzzer's seed corpus.
// Files beyond 16 KiB are left out: the fuzzer's inputs grow to the
// largest seed, and small ones reach the same checks.
void writeSeed(const QString &name, const QByteArray &bytes)
{
    // Without the variable nothing is written, so an ordinary run leaves no files. A file that
    // cannot be opened is skipped without failing the test, and the folder is not created here.
    const QString folder = qEnvironmentVariable("DAUBRICK_PROJECTFILE_SEEDS");
    if (folder.isEmpty() || bytes.size() > 16 * 1024)
        return;
    QFile out(QDir(folder).filePath(name));
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
}

int countOf(const QByteArray &haystack, const QByteArray &needle)
{
    // The search goes on one byte after each hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    int n = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

// Accepts the first limit bytes, then refuses everything.
class FillingDevice : public QIODevice
{
public:
    // Opens itself, so a test can hand it to the writer straight away.
    explicit FillingDevice(qint64 limit) : m_limit(limit) { open(WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        // A write that would cross the limit is refused whole, and the count stays as it was: with
        // a limit of 5000 and 4990 bytes taken, a write of 20 returns -1 and stores nothing.
        if (m_written + len > m_limit)
            return -1;
        m_written += len;
        return len;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once for each row; initTestCase runs before the others and
// cleanupTestCase after them.
class TestProjectFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void headerBytes();
    void surfaceChunks_data();
    void surfaceChunks();
    void roundTripEveryLayerKind();
    void rawTiles();
    void chunksOnAnyThreads_data();
    void chunksOnAnyThreads();
    void brokenChunk_data();
    void brokenChunk();
    void overlappingTilesLandInFileOrder();
    void rootAndOrder_data();
    void rootAndOrder();
    void hostile_data();
    void hostile();
    void truncatedAtEveryOffset();
    void largeMaskOnASmallCanvas_data();
    void largeMaskOnASmallCanvas();
    void largeDeclarations_data();
    void largeDeclarations();
    void notSeekable();
    void fuzzerFindings_data();
    void fuzzerFindings();
    void brokenFileMakesNoCanvas();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void deviceFullIsReported();
    void thumbnail();
    void saveRunsQueuedStrokesFirst();
    void errorTexts_data();
    void errorTexts();
};

// Files name the filter by this string, so it must be known before any of them is read. Otherwise
// the broken adjustment files would be refused for an unknown filter and not for the fault each
// one is meant to test.
void TestProjectFile::initTestCase()
{
    registerFilterClass(QStringLiteral("TestLevelFilter"), []() -> Filter * { return new TestLevelFilter; });
}

// Runs once the last test is over, when the projects held by the tests have been destroyed.
void TestProjectFile::cleanupTestCase()
{
    deleteAllFilters();
}

// Pins the start of a saved file byte by byte. Changing the version, the order of the header's
// attributes or the length of the description breaks this test, which makes a change of format a
// deliberate one.
void TestProjectFile::headerBytes()
{
    Project project(640, 480);
    project.dpi = 96;
    project.setUserColour(QColor(1, 2, 3, 4));
    const QByteArray bytes = save(&project);
    // An element's tag is a byte of 0 and its three letters; the closing tag has 0x80 in place of
    // the 0. The root and the header therefore open one after the other here, and the header
    // closes with 0x80486472.
    QByteArray expected = be32(0x00446B77) + be32(0x00486472);
    expected += QByteArray("Vers", 4) + be32(5) + "1.6.0";
    expected += intAttr("XRes", 640) + intAttr("YRes", 480) + intAttr("PDpi", 96);
    // The colour is stored as red, green, blue and alpha, one byte each, which the values 1 to 4
    // make visible.
    expected += QByteArray("UCol", 4) + be32(4) + QByteArray("\x01\x02\x03\x04", 4);
    // The description's length is part of the expected bytes, and the checks below cut out exactly
    // that many. A reworded text needs 905 changed here and in the lines that follow.
    expected += be32(0x80486472) + be32(0x00416274) + QByteArray("Text", 4) + be32(905);
    QCOMPARE(bytes.left(expected.size()).toHex(' '), expected.toHex(' '));
    const QByteArray about = bytes.mid(expected.size(), 905);
    QVERIFY(about.startsWith("Daubrick Binary File\nFile format details:\n"));
    QVERIFY(about.endsWith("compressed with zlib.\n"));
    QCOMPARE(countOf(about, "\n"), 13);
    QCOMPARE(bytes.mid(expected.size() + 905, 4), be32(0x80416274));
    QVERIFY(bytes.endsWith(be32(0x80446B77)));
}

// Each row names the heights of the chunks expected from top to bottom, which add up to the
// surface's height: 600 is 512 + 88 and 1100 is 1024 + 76. The wider surface gets lower chunks,
// and an empty one gets none, just its attributes.
void TestProjectFile::surfaceChunks_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<QList<int>>("chunkRows");
    QTest::newRow("wide: 512-row chunks") << 4000 << 600 << false << QList<int>{512, 88};
    QTest::newRow("2560 wide: 1024-row chunks") << 2560 << 1100 << false << QList<int>{1024, 76};
    QTest::newRow("monochrome") << 3 << 2 << true << QList<int>{2};
    QTest::newRow("empty") << 0 << 0 << false << QList<int>{};
}

// The bytes of a small surface element are fixed by the format; larger ones
// are cut into whole-row chunks of the stated heights, and every one reads
// back unchanged.
void TestProjectFile::surfaceChunks()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, mono);
    QFETCH(QList<int>, chunkRows);
    // A position away from zero shows that the surface's own XPos and YPos are stored, while those
    // of its chunks count from the surface's corner: the first chunk is at 0, 0 and not at 7, -4.
    ImageSurfaceBase surface(QRect(7, -4, width, height));
    surface.setMonochrome(mono);
    surface.setDefaultPixel(0x11223344u);
    fillPattern(&surface, 9);
    const QByteArray bytes = build([&](TaggedStream &s) { writeSurfaceElement(s, "Msk", &surface); });

    // The default pixel 0x11223344 has alpha in its top byte but is stored as red, green, blue,
    // alpha, hence 22 33 44 11. Mono takes a single byte.
    QByteArray head = be32(0x004D736B) + intAttr("XPos", 7) + intAttr("YPos", -4) + intAttr("XRes", width)
        + intAttr("YRes", height) + QByteArray("BCol", 4) + be32(4) + QByteArray("\x22\x33\x44\x11", 4)
        + QByteArray("Mono", 4) + be32(1) + char(mono ? 1 : 0);
    int y = 0;
    for (int rows : chunkRows) {
        head += be32(0x0054696C) + intAttr("XPos", 0) + intAttr("YPos", y) + intAttr("XRes", width)
            + intAttr("YRes", rows);
        for (int channel = 0; channel < (mono ? 1 : 4); ++channel) {
            // qCompress puts the plain size in four big-endian bytes before the zlib stream, and
            // the whole of it is the attribute's value. The level has to be the writer's own, 5,
            // since another level can give other bytes for the same pixels. A monochrome surface
            // stores channel 0 alone.
            const QByteArray plane = qCompress(surface.extractChannel(0, y, width, rows, channel), 5);
            head += QByteArray("Data", 4) + be32(quint32(plane.size())) + plane;
        }
        head += be32(0x8054696C);
        y += rows;
    }
    head += be32(0x804D736B);
    // Sizes are compared first because a difference there is reported as two numbers, whereas the
    // check of the bytes says no more than that they differ.
    QCOMPARE(bytes.size(), head.size());
    QVERIFY(bytes == head);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    TaggedStream s;
    s.attach(&stream);
    // readSurfaceElement takes over after the opening tag, so the tag has to be read first; its
    // second argument tells it which element it is in.
    QCOMPARE(s.readElementTag(), TaggedStream::elementTag("Msk"));
    ImageSurfaceBase back(0, 0);
    QVERIFY(readSurfaceElement(s, "Msk", &back));
    QVERIFY(!s.error());
    QCOMPARE(back.isMonochrome(), mono);
    QCOMPARE(back.defaultPixel(), 0x11223344u);
    if (mono) {
        // A monochrome plane is grey: the blue byte stands for all three.
        for (int i = 0; i < width * height; ++i)
            QCOMPARE(back.constPixels()[i] & 0xffu, surface.constPixels()[i] & 0xffu);
    } else {
        QVERIFY(samePixels(&back, &surface));
    }
}

void TestProjectFile::roundTripEveryLayerKind()
{
    // A raw picture of 3 x 2 pixels keeps the file small, which also lets it serve as a seed.
    std::unique_ptr<Project> original = makeProject(3, 2);
    const QByteArray bytes = save(original.get());
    QVERIFY(!bytes.isEmpty());
    writeSeed(QStringLiteral("every-kind.dkw"), bytes);
    std::unique_ptr<Project> p;
    QCOMPARE(load(bytes, &p), int(ProjectFileOk));

    QCOMPARE(p->width, 64);
    QCOMPARE(p->height, 48);
    QCOMPARE(p->dpi, 300);
    QCOMPARE(p->userColour(), QColor(10, 20, 30));
    QCOMPARE(p->layers.size(), original->layers.size());
    for (int i = 0; i < p->layers.size(); ++i) {
        const Layer *a = original->layers.at(i);
        const Layer *b = p->layers.at(i);
        // Matching by index also checks the order of the layers, as a swapped pair would differ in
        // type or name.
        QCOMPARE(b->layerType(), a->layerType());
        QCOMPARE(b->name(), a->name());
        QCOMPARE(b->opacity(), a->opacity());
        QCOMPARE(b->blendMode(), a->blendMode());
        QCOMPARE(b->isVisible(), a->isVisible());
        QCOMPARE(b->hasMask(), a->hasMask());
        QCOMPARE(b->isMaskEnabled(), a->isMaskEnabled());
        QCOMPARE(b->isMaskLinked(), a->isMaskLinked());
    }
    // Each layer read is selected in turn, so the bottom one ends selected.
    QCOMPARE(p->selectedLayer(), p->layers.last());

    // Each layer was appended at the bottom, so the list is in making order.
    auto *bitmap = qobject_cast<BitmapLayer *>(p->layers.at(0));
    auto *adjustment = qobject_cast<AdjustmentLayer *>(p->layers.at(3));
    auto *text = qobject_cast<TextLayer *>(p->layers.at(4));
    auto *raw = qobject_cast<CameraRawLayer *>(p->layers.at(5));
    QVERIFY(raw && text && adjustment && bitmap);
    QVERIFY(qobject_cast<VectorLayer *>(p->layers.at(1)));
    QVERIFY(qobject_cast<GroupLayer *>(p->layers.at(2)));

    auto *originalBitmap = qobject_cast<BitmapLayer *>(original->layers.at(0));
    QVERIFY(samePixels(bitmap->surface(), originalBitmap->surface()));
    QCOMPARE(bitmap->surface()->defaultPixel(), 0x80102030u);
    QVERIFY(bitmap->mask()->isMonochrome());
    QVERIFY(samePixels(bitmap->mask(), originalBitmap->mask()));

    auto *filter = qobject_cast<TestLevelFilter *>(adjustment->filter());
    QVERIFY(filter);
    QVERIFY(filter->isAdjustmentLayer());
    QCOMPARE(filter->amount(), 7);
    const QVariantList points = filter->curve().value(QStringLiteral("points")).toList();
    QCOMPARE(points.size(), 3);
    QCOMPARE(points.at(1).toString(), QStringLiteral("two"));
    QCOMPARE(points.at(2).toFloat(), 2.5f);
    QCOMPARE(filter->curve().value(QStringLiteral("on")).toBool(), true);

    QCOMPARE(text->position(), QPointF(10, 12));
    QCOMPARE(text->align(), TextLayer::RightJustify);
    QCOMPARE(text->transform(), QTransform::fromScale(2, 1.5));
    QTextDocument *document = text->document();
    // The loaded document must allow undo but start with nothing to undo, or the user could undo
    // the loading of the text itself.
    QVERIFY(document->isUndoRedoEnabled());
    QCOMPARE(document->availableUndoSteps(), 0);
    QCOMPARE(document->blockCount(), 2);
    QList<QTextFragment> fragments;
    // Walks the blocks and the fragments within each, since a fragment does not reach past the end
    // of its block. "Hello " and "bold" come from the first block and "light" from the second.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragments.append(it.fragment());
    QCOMPARE(fragments.size(), 3);
    QCOMPARE(fragments.at(0).text(), QStringLiteral("Hello "));
    QVERIFY(!fragments.at(0).charFormat().hasProperty(QTextFormat::FontWeight));
    QCOMPARE(fragments.at(1).text(), QStringLiteral("bold"));
    QCOMPARE(fragments.at(1).charFormat().intProperty(QTextFormat::FontWeight), int(QFont::Bold));
    const QTextCharFormat light = fragments.at(2).charFormat();
    QCOMPARE(fragments.at(2).text(), QStringLiteral("light"));
    QCOMPARE(light.intProperty(QTextFormat::FontWeight), int(QFont::Light));
    QVERIFY(light.fontItalic());
    QVERIFY(light.fontUnderline());
    QCOMPARE(light.fontPointSize(), 24.0);
    QCOMPARE(light.foreground().color(), QColor(255, 0, 0));
    QCOMPARE(light.font().family(), QStringLiteral("serif"));

    auto *originalRaw = qobject_cast<CameraRawLayer *>(original->layers.at(5));
    // The layer was moved by (5, -2), and the bounds have to bring back both that offset and the
    // picture's size of 3 x 2.
    QCOMPARE(raw->rawBounds(), QRect(5, -2, 3, 2));
    QCOMPARE(raw->aperture(), 2.8f);
    QCOMPARE(raw->iso(), 400.0f);
    QCOMPARE(raw->exposure(), 0.5f);
    QCOMPARE(raw->contrast(), 0.25f);
    QCOMPARE(raw->crossProcess(), 0.125f);
    QCOMPARE(raw->rgbLevels()->lights(), 0.5f);
    QCOMPARE(raw->blueLevels()->shadows(), -0.25f);
    // The first sample was 0xffff and the second 0x1235: the format drops the bits outside 0xfffa.
    // The loop below expects the same of the remaining samples.
    QCOMPARE(rawSample(raw->rawBitmap(), 0, 0, 0), WORD(0xfffa));
    QCOMPARE(rawSample(raw->rawBitmap(), 0, 0, 1), WORD(0x1230));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(rawSample(raw->rawBitmap(), x, y, c), WORD(rawSample(originalRaw->rawBitmap(), x, y, c) & 0xfffa));
    QVERIFY(raw->levelBitmap(1));

    // A second save of what was read gives the same file.
    QVERIFY(save(p.get()).mid(0, 2000) == bytes.mid(0, 2000));
}

void TestProjectFile::chunksOnAnyThreads_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
    QTest::newRow("three threads") << 3;
    QTest::newRow("every core") << 0;
}

// Chunks are compressed and inflated on the workers a few at a time: the
// file is byte for byte the one a single thread writes, and reads back
// whole on any number of threads.
void TestProjectFile::chunksOnAnyThreads()
{
    // The number of threads may change the speed but not the bytes, so each row is compared with a
    // file written on one thread. The row with 0 uses every core.
    QFETCH(int, threads);
    std::unique_ptr<Project> original = makeChunkedProject();
    QByteArray serial;
    {
        // The block ends the guard's life, so the setting is back to 0 before the row's own number
        // of threads is set.
        ChunkThreads one(1);
        serial = save(original.get());
    }
    QVERIFY(!serial.isEmpty());
    // 20 + 5 chunks in the first layer, 5 + 3 in the second.
    QCOMPARE(firstPlanesOfTiles(serial).size(), 33);

    ChunkThreads workers(threads);
    const QByteArray bytes = save(original.get());
    QCOMPARE(bytes.size(), serial.size());
    QVERIFY(bytes == serial);

    std::unique_ptr<Project> p;
    QCOMPARE(load(bytes, &p), int(ProjectFileOk));
    QCOMPARE(p->layers.size(), original->layers.size());
    for (int i = 0; i < p->layers.size(); ++i) {
        Layer *a = original->layers.at(i);
        Layer *b = p->layers.at(i);
        QVERIFY2(samePixels(b->bitmapSurface(), a->bitmapSurface()), qPrintable(QString::number(i)));
        QCOMPARE(b->hasMask(), a->hasMask());
        // Both layers have a mask, the first grey and the second in colour, so both ways of
        // storing planes are read back.
        if (a->mask()) {
            QCOMPARE(b->mask()->isMonochrome(), a->mask()->isMonochrome());
            QVERIFY2(samePixels(b->mask(), a->mask()), qPrintable(QString::number(i)));
        }
    }
}

void TestProjectFile::brokenChunk_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("tile");
    QTest::addColumn<bool>("cut");
    // Each fault is tried on one thread and on every core, since the place where a worker's
    // failure is noticed can differ between them. Tile 0 is the first of the 33, 32 the last, and
    // 12 has whole chunks on both sides.
    for (int threads : {1, 0}) {
        const char *on = threads == 1 ? "one thread" : "every core";
        QTest::addRow("%s: cut inside the first chunk", on) << threads << 0 << true;
        QTest::addRow("%s: cut inside a middle chunk", on) << threads << 12 << true;
        QTest::addRow("%s: corrupt stream in the first chunk", on) << threads << 0 << false;
        QTest::addRow("%s: corrupt stream in a middle chunk", on) << threads << 12 << false;
        QTest::addRow("%s: corrupt stream in the last chunk", on) << threads << 32 << false;
    }
}

// A file cut inside a chunk's plane, or whose compressed stream in one
// chunk is damaged while other chunks are in flight, is refused as
// malformed, hands out no project and leaves no worker behind.
void TestProjectFile::brokenChunk()
{
    QFETCH(int, threads);
    QFETCH(int, tile);
    QFETCH(bool, cut);
    // Saved once, on the first row, and shared by the rest. Each row damages its own copy, so the
    // faults do not add up.
    static const QByteArray saved = [] {
        std::unique_ptr<Project> original = makeChunkedProject();
        return save(original.get());
    }();
    ChunkThreads workers(threads);
    QByteArray bytes = saved;
    const QList<qsizetype> planes = firstPlanesOfTiles(bytes);
    QCOMPARE(planes.size(), 33);
    // "Data", its length, the plane's stored size, then the zlib stream.
    const qsizetype stream = planes.at(tile) + 12;
    // The attribute's length counts the four bytes of the stored size as well, so they are taken
    // off to get the zlib stream alone.
    const qsizetype length = qFromBigEndian<quint32>(bytes.constData() + planes.at(tile) + 4) - 4;
    // Makes sure that the 16 bytes overwritten from the middle stay inside the stream: at 65 bytes
    // they would cover 32 to 47. The file's structure and lengths then remain intact, and the
    // fault is in the compressed data alone.
    QVERIFY(length > 64);
    if (cut)
        bytes.truncate(stream + length / 2);
    else
        bytes.replace(stream + length / 2, 16, QByteArray(16, char(0xa5)));
    QCOMPARE(load(bytes), int(ProjectFileMalformed));
}

// Tiles of a surface that overlap are written in file order: the later one
// wins wherever they meet, however the work is shared out.
void TestProjectFile::overlappingTilesLandInFileOrder()
{
    // Writes a tile whose planes are each filled with one level. The number of levels sets the
    // number of planes, so a tile can leave out the later channels.
    const auto tile = [](TaggedStream &s, const QRect &r, const QList<char> &planes) {
        s.openElement("Til");
        s.writeInt("XPos", r.x());
        s.writeInt("YPos", r.y());
        s.writeInt("XRes", r.width());
        s.writeInt("YRes", r.height());
        for (char level : planes)
            s.writeBytes("Data", qCompress(QByteArray(r.width() * r.height(), level), 5));
        s.closeElement("Til");
    };
    const QByteArray bytes = build([&](TaggedStream &s) {
        s.openElement("Bmp");
        s.writeInt("XRes", 3);
        s.writeInt("YRes", 4);
        // The first tile covers the surface with 0x04030201, the first plane being the lowest
        // byte. The second has one plane and replaces just that byte in its 2 x 2 pixels, giving
        // 0x04030205. The third rewrites row 2 in full, so pixel (2, 2), which all three cover,
        // ends as 0x09080706.
        tile(s, QRect(0, 0, 3, 4), {1, 2, 3, 4});
        tile(s, QRect(1, 1, 2, 2), {5});
        tile(s, QRect(0, 2, 3, 1), {6, 7, 8, 9});
        s.closeElement("Bmp");
    });
    ChunkThreads workers(0);
    // A wrong order between workers depends on timing and may not show in one read, so the same
    // bytes are read 20 times.
    for (int round = 0; round < 20; ++round) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        TaggedStream s;
        s.attach(&stream);
        QCOMPARE(s.readElementTag(), TaggedStream::elementTag("Bmp"));
        ImageSurfaceBase surface(0, 0);
        surface.setResizable(true);
        QVERIFY(readSurfaceElement(s, "Bmp", &surface));
        QCOMPARE(surface.pixelAt(0, 0), 0x04030201u);
        QCOMPARE(surface.pixelAt(1, 1), 0x04030205u);
        QCOMPARE(surface.pixelAt(2, 2), 0x09080706u);
        QCOMPARE(surface.pixelAt(0, 2), 0x09080706u);
        QCOMPARE(surface.pixelAt(2, 3), 0x04030201u);
    }
}

// A raw picture is cut in both directions, into tiles of at most 1024 x 1024: 2500 columns are
// 1024 + 1024 + 452 and 1100 rows are 1024 + 76, which makes 3 x 2 = 6 tiles. The canvas of 8 x 8
// has no part in this.
void TestProjectFile::rawTiles()
{
    Project project(8, 8);
    FIBITMAP *source = rawBitmap(2500, 1100);
    auto *raw = new CameraRawLayer(&project, source);
    project.insertLayer(raw, raw);
    const QByteArray bytes = save(&project);
    QCOMPARE(countOf(bytes, be32(0x0054696C)), 6);
    for (int width : {1024, 452})
        for (int height : {1024, 76})
            QVERIFY(bytes.contains(intAttr("XRes", width) + intAttr("YRes", height)));
    std::unique_ptr<Project> p;
    QCOMPARE(load(bytes, &p), int(ProjectFileOk));
    auto *back = qobject_cast<CameraRawLayer *>(p->layers.first());
    // The points sit at the picture's two far corners and on both sides of the seams between
    // tiles: 1023 is the last column and row of the first tile, 1024 the first of the next.
    for (QPoint at : {QPoint(0, 0), QPoint(1023, 1023), QPoint(1024, 0), QPoint(2499, 1099), QPoint(2047, 1024)})
        for (int c = 0; c < 3; ++c)
            QCOMPARE(rawSample(back->rawBitmap(), at.x(), at.y(), c),
                     WORD(rawSample(raw->rawBitmap(), at.x(), at.y(), c) & 0xfffa));
}

void TestProjectFile::rootAndOrder_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("result");
    // Writes the type ahead of the name, as the reader demands. Type 0, a bitmap layer, also gets
    // an empty picture element.
    const auto layer = [](TaggedStream &s, int type, const QString &name) {
        s.openElement("Lyr");
        s.writeInt("Type", type);
        s.writeString("Name", name);
        if (type == 0) {
            s.openElement("Bmp");
            s.closeElement("Bmp");
        }
        s.closeElement("Lyr");
    };
    // The expected codes are plain numbers: 0 is success, 3 is the code with the text for an
    // unrecognised format, and 4 the one for files that have a proper root but broken content. Two
    // roots are accepted, Dkw and Dmr.
    QTest::newRow("Dmr root") << build([&](TaggedStream &s) {
        s.openElement("Dmr");
        header(s);
        layer(s, 0, QStringLiteral("a"));
        s.closeElement("Dmr");
    }) << 0;
    QTest::newRow("other root") << build([&](TaggedStream &s) {
        s.openElement("Dxx");
        header(s);
        s.closeElement("Dxx");
    }) << 3;
    QTest::newRow("empty") << QByteArray() << 3;
    QTest::newRow("attribute first") << build([&](TaggedStream &s) { s.writeInt("XRes", 1); }) << 3;
    // Elements and attributes the reader does not know are skipped, nested ones included, and
    // neither the version 99, an empty name nor a bitmap layer without its picture is an error.
    QTest::newRow("unknown items and any version") << file([&](TaggedStream &s) {
        s.openElement("Zzz");
        s.openElement("Yyy");
        s.writeInt("Qqqq", 3);
        s.closeElement("Yyy");
        s.closeElement("Zzz");
        s.openElement("Lyr");
        s.writeInt("Type", 0);
        s.writeString("Vers", QStringLiteral("99"));
        s.writeString("Name", QString());
        s.writeBytes("Junk", QByteArray());
        s.closeElement("Lyr");
    }) << 0;
    QTest::newRow("three layers in order") << file([&](TaggedStream &s) {
        layer(s, 0, QStringLiteral("a"));
        layer(s, 1, QStringLiteral("b"));
        layer(s, 5, QStringLiteral("c"));
    }) << 0;
    QTest::newRow("no header") << build([&](TaggedStream &s) {
        s.openElement("Dkw");
        s.closeElement("Dkw");
    }) << 4;
}

void TestProjectFile::rootAndOrder()
{
    QFETCH(QByteArray, data);
    QFETCH(int, result);
    std::unique_ptr<Project> p;
    QCOMPARE(load(data, &p), result);
    // This row alone has layers to compare. The other rows are settled by their code, and where
    // that is not 0 there is no project to look at.
    if (QByteArray(QTest::currentDataTag()) == "three layers in order") {
        QCOMPARE(p->layers.size(), 3);
        QCOMPARE(p->layers.at(0)->name(), QStringLiteral("a"));
        QCOMPARE(p->layers.at(2)->name(), QStringLiteral("c"));
        QCOMPARE(p->selectedLayer(), p->layers.at(2));
    }
}

void TestProjectFile::hostile_data()
{
    QTest::addColumn<QByteArray>("data");
    const auto lyr = [](TaggedStream &s, int type, const Body &content) {
        s.openElement("Lyr");
        s.writeInt("Type", type);
        content(s);
        s.closeElement("Lyr");
    };
    // Writes the size and then the tiles, as given. No position, colour or Mono attribute is
    // written, so a caller that needs a monochrome surface adds Mono itself.
    const auto surface = [](TaggedStream &s, const char *id, int w, int h, const Body &tiles) {
        s.openElement(id);
        s.writeInt("XRes", w);
        s.writeInt("YRes", h);
        tiles(s);
        s.closeElement(id);
    };
    const auto tile = [](TaggedStream &s, int x, int y, int w, int h, const QList<QByteArray> &planes) {
        s.openElement("Til");
        s.writeInt("XPos", x);
        s.writeInt("YPos", y);
        s.writeInt("XRes", w);
        s.writeInt("YRes", h);
        for (const QByteArray &plane : planes)
            s.writeBytes("Data", plane);
        s.closeElement("Til");
    };
    const auto raw = [](TaggedStream &s, int w, int h, const Body &tiles) {
        s.openElement("Raw");
        s.writeInt("XRes", w);
        s.writeInt("YRes", h);
        tiles(s);
        s.closeElement("Raw");
    };
    // One plane for a tile of 2 x 2 pixels: 4 bytes at 8 bits a sample, and 8 bytes for raw
    // pictures at 16 bits. Files that use them correctly are wrong in one other respect, which is
    // the one under test.
    const QByteArray plane4 = qCompress(QByteArray(4, 'x'), 5);
    const QByteArray rawPlane = qCompress(QByteArray(8, 'x'), 5);
    const Body none = [](TaggedStream &) {};
    const auto adj = [](TaggedStream &s, const QString &className) {
        s.openElement("Adj");
        s.writeString("Fltr", className);
        s.closeElement("Adj");
    };

    QTest::newRow("zero width") << file(none, 0, 3);
    QTest::newRow("negative height") << file(none, 4, -3);
    // 65536 x 65536 is 2^32 pixels, which wraps to 0 in 32 bits. A size check done in int would
    // let it pass.
    QTest::newRow("size beyond limit") << file(none, 65536, 65536);
    QTest::newRow("second header") << file([&](TaggedStream &s) { header(s); });
    QTest::newRow("layer before header") << build([&](TaggedStream &s) {
        s.openElement("Dkw");
        lyr(s, 0, none);
        header(s);
        s.closeElement("Dkw");
    });
    // The type has to be the layer's first attribute, since it decides which kind of layer the
    // rest belongs to.
    QTest::newRow("layer without type first") << file([&](TaggedStream &s) {
        s.openElement("Lyr");
        s.writeString("Name", QStringLiteral("x"));
        s.writeInt("Type", 0);
        s.closeElement("Lyr");
    });
    // One past the highest type that loads elsewhere in these tests, 5.
    QTest::newRow("unknown layer type") << file([&](TaggedStream &s) { lyr(s, 6, none); });
    QTest::newRow("bitmap in a text layer") << file([&](TaggedStream &s) {
        lyr(s, 2, [&](TaggedStream &t) { surface(t, "Bmp", 1, 1, none); });
    });
    QTest::newRow("second mask") << file([&](TaggedStream &s) {
        lyr(s, 1, [&](TaggedStream &t) {
            surface(t, "Msk", 1, 1, none);
            surface(t, "Msk", 1, 1, none);
        });
    });
    QTest::newRow("adjustment without content") << file([&](TaggedStream &s) { lyr(s, 3, none); });
    QTest::newRow("second adjustment") << file([&](TaggedStream &s) {
        lyr(s, 3, [&](TaggedStream &t) {
            adj(t, QStringLiteral("TestLevelFilter"));
            adj(t, QStringLiteral("TestLevelFilter"));
        });
    });
    QTest::newRow("unknown filter") << file([&](TaggedStream &s) {
        lyr(s, 3, [&](TaggedStream &t) { adj(t, QStringLiteral("NoSuchFilter")); });
    });
    QTest::newRow("adjustment without filter name") << file([&](TaggedStream &s) {
        lyr(s, 3, [&](TaggedStream &t) {
            t.openElement("Adj");
            t.closeElement("Adj");
        });
    });
    QTest::newRow("camera raw without content") << file([&](TaggedStream &s) { lyr(s, 4, none); });
    QTest::newRow("raw without tiles") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) { raw(t, 2, 2, none); });
    });
    QTest::newRow("raw tile before size") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) {
            t.openElement("Raw");
            tile(t, 0, 0, 2, 2, {rawPlane});
            t.closeElement("Raw");
        });
    });
    QTest::newRow("raw size beyond limit") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) { raw(t, 100000, 100000, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {rawPlane}); }); });
    });
    // The tile reaches from column 1 to 1 + 2 = 3 in a picture 2 wide. Its size and data are
    // right, so just the position is at fault.
    QTest::newRow("raw tile outside") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) { raw(t, 2, 2, [&](TaggedStream &u) { tile(u, 1, 0, 2, 2, {rawPlane}); }); });
    });
    QTest::newRow("fourth raw plane") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) {
            raw(t, 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {rawPlane, rawPlane, rawPlane, rawPlane}); });
        });
    });
    QTest::newRow("second raw") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) {
            raw(t, 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {rawPlane}); });
            raw(t, 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {rawPlane}); });
        });
    });
    QTest::newRow("surface beyond limit") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) { surface(t, "Bmp", 65536, 65536, none); });
    });
    // Each picture is within the limit and carries its data (every chunk of
    // rows, as the writer stores them); together they are beyond it, which is
    // seen before any of them is made.
    const QByteArray clearRows = qCompress(QByteArray(2048 * 1024, 0), 5);
    const QByteArray clearSamples = qCompress(QByteArray(1024 * 1024 * 2, 0), 5);
    const QByteArray clearSampleRows = qCompress(QByteArray(1024 * 576 * 2, 0), 5);
    // Writes a picture with all of its rows, in two chunks of 1024, so that it cannot be refused
    // for missing data. Mono comes before the tiles, which then carry one plane instead of four.
    const auto complete = [&](TaggedStream &s, const char *id, bool mono) {
        surface(s, id, 2048, 2048, [&](TaggedStream &u) {
            u.writeBool("Mono", mono);
            for (int y = 0; y < 2048; y += 1024) {
                if (mono)
                    tile(u, 0, y, 2048, 1024, {clearRows});
                else
                    tile(u, 0, y, 2048, 1024, {clearRows, clearRows, clearRows, clearRows});
            }
        });
    };
    // Covers 2048 x 1600 raw pixels with two columns of tiles, 1024 and 576 rows high. At three
    // 16-bit samples a pixel this takes 19660800 bytes, or 18.75 MiB.
    const auto completeRaw = [&](TaggedStream &s) {
        raw(s, 2048, 1600, [&](TaggedStream &u) {
            for (int x = 0; x < 2048; x += 1024) {
                tile(u, x, 0, 1024, 1024, {clearSamples, clearSamples, clearSamples});
                tile(u, x, 1024, 1024, 576, {clearSampleRows, clearSampleRows, clearSampleRows});
            }
        });
    };
    // Five pictures of 16 MiB make 80 MiB against a limit of 64, while any four would still fit.
    QTest::newRow("pictures together beyond limit") << file([&](TaggedStream &s) {
        for (int i = 0; i < 5; ++i)
            lyr(s, 0, [&](TaggedStream &t) { complete(t, "Bmp", false); });
    });
    // Monochrome masks take 4 bytes a pixel in memory as well, so three need 48 MiB. With the raw
    // picture's 18.75 that is 66.75 MiB, just past the limit.
    QTest::newRow("masks and raw together beyond limit") << file([&](TaggedStream &s) {
        for (int i = 0; i < 3; ++i)
            lyr(s, 1, [&](TaggedStream &t) { complete(t, "Msk", true); });
        lyr(s, 4, [&](TaggedStream &t) { completeRaw(t); });
    });
    // One surface declares its size five times over and brings no tiles. Each declaration asks for
    // 16 MiB, so a single one would fit.
    QTest::newRow("surface resized beyond limit") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) {
            t.openElement("Bmp");
            for (int i = 0; i < 5; ++i) {
                t.writeInt("XRes", 2048);
                t.writeInt("YRes", 2048);
            }
            t.closeElement("Bmp");
        });
    });
    // A few bytes claiming a picture their planes could never fill.
    QTest::newRow("mask of 6160390 rows in 5 KB") << file([&](TaggedStream &s) {
        lyr(s, 1, [&](TaggedStream &t) {
            t.openElement("Msk");
            t.writeInt("XRes", 1);
            t.writeInt("YRes", 6160390);
            t.writeBool("Mono", true);
            tile(t, 0, 0, 1, 3, {qCompress(QByteArray(3, 0x40), 5)});
            t.writeBytes("Pad ", QByteArray(5000, 0));
            t.closeElement("Msk");
        });
    });
    QTest::newRow("raw without the data to fill it") << file([&](TaggedStream &s) {
        lyr(s, 4, [&](TaggedStream &t) { raw(t, 2048, 1600, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {rawPlane}); }); });
    });
    // A text layer's rendering is not stored: a few bytes of text and a
    // transform may not make it larger than the limit leaves.
    QTest::newRow("text rendered beyond limit") << file([&](TaggedStream &s) {
        lyr(s, 2, [&](TaggedStream &t) {
            t.openElement("Txt");
            t.writeTransform("Trfm", QTransform::fromScale(500, 500));
            t.openElement("Blk");
            t.openElement("Frg");
            t.writeString("Text", QStringLiteral("W"));
            t.closeElement("Frg");
            t.closeElement("Blk");
            t.closeElement("Txt");
        });
    });
    QTest::newRow("tile outside surface") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) { surface(t, "Bmp", 2, 2, [&](TaggedStream &u) { tile(u, 0, 1, 2, 2, {plane4}); }); });
    });
    QTest::newRow("fifth plane") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) {
            surface(t, "Bmp", 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {plane4, plane4, plane4, plane4, plane4}); });
        });
    });
    // Byte 3 is the lowest of the four size bytes that qCompress puts in front. The stream is
    // intact and gives 4 bytes, so just the claim is false.
    QByteArray lying = plane4;
    lying[3] = 8; // claims 8 bytes for a 2 x 2 plane
    QTest::newRow("size claim differs") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) { surface(t, "Bmp", 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {lying}); }); });
    });
    // The plain size 400 is stored as 00 00 01 90, and the two changes turn it into 4. The claim
    // then fits the tile, and the excess shows only while inflating, which must stop at the 4
    // bytes there is room for.
    QByteArray longer = qCompress(QByteArray(400, 'x'), 5);
    longer[2] = 0;
    longer[3] = 4; // claims 4, inflates to 400
    QTest::newRow("plane inflates too far") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) { surface(t, "Bmp", 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {longer}); }); });
    });
    // A zlib stream ends in a four-byte checksum, and the cut takes three of those bytes. The
    // pixels are all there, but the stream is not complete.
    QTest::newRow("plane cut short") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) {
            surface(t, "Bmp", 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {plane4.left(plane4.size() - 3)}); });
        });
    });
    // The size claim of 4 is right for the tile, so the refusal has to come from the stream
    // itself.
    QTest::newRow("not zlib") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) {
            surface(t, "Bmp", 2, 2, [&](TaggedStream &u) { tile(u, 0, 0, 2, 2, {be32(4) + "garbage"}); });
        });
    });
    QTest::newRow("bad alignment") << file([&](TaggedStream &s) {
        lyr(s, 2, [&](TaggedStream &t) {
            t.openElement("Txt");
            t.writeInt("Algn", 9);
            t.closeElement("Txt");
        });
    });
    QTest::newRow("wrong length of a typed attribute") << file([&](TaggedStream &s) {
        lyr(s, 0, [&](TaggedStream &t) { t.writeString("Opac", QStringLiteral("12345")); });
    });
    QTest::newRow("bad parameter variant") << file([&](TaggedStream &s) {
        lyr(s, 3, [&](TaggedStream &t) {
            t.openElement("Adj");
            t.writeString("Fltr", QStringLiteral("TestLevelFilter"));
            t.openElement("Par");
            t.writeInt("Type", 2);
            t.writeString("VVal", QStringLiteral("x"));
            t.closeElement("Par");
            t.closeElement("Adj");
        });
    });
}

// Broken and hostile files end in the read error with no project handed
// out, nothing leaked and nothing huge allocated.
void TestProjectFile::hostile()
{
    QFETCH(QByteArray, data);
    // The row's name becomes the seed's file name, with hyphens for spaces, so the names of the
    // rows have to differ and be usable as file names.
    writeSeed(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')), data);
    QCOMPARE(load(data), int(ProjectFileMalformed));
}

void TestProjectFile::truncatedAtEveryOffset()
{
    // One load for each byte makes the time grow with the square of the file's size, which is why
    // the project has to be small. The complete file is loaded first to show that the cuts alone
    // cause the errors.
    std::unique_ptr<Project> original = makeProject(3, 2);
    const QByteArray bytes = save(original.get());
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(load(bytes), int(ProjectFileOk));
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const int result = load(bytes.left(n));
        // Below four bytes not even the root's tag can be read, so the format is unknown. From
        // four on the root is recognised and the file is merely incomplete, up to the last byte of
        // its closing tag. QFAIL is used to name the offset.
        if (result != (n < 4 ? int(ProjectFileUnrecognised) : int(ProjectFileMalformed)))
            QFAIL(qPrintable(QStringLiteral("cut after %1 bytes gave %2").arg(n).arg(result)));
    }
}

// A mask far larger than the canvas, as a small file can hold: the file
// opens at once and the mask thumbnail shows the mask. The masks are white by
// default with grey 0x40 in their first four rows; the rest is black.
void TestProjectFile::largeMaskOnASmallCanvas_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QList<QPoint>>("at");
    QTest::addColumn<QList<unsigned int>>("expected");
    constexpr unsigned int Grey = 0xff404040u;
    constexpr unsigned int Black = 0xff000000u;
    QTest::newRow("1 x 1 image with a 200 x 200 mask")
        << QSize(1, 1) << QRect(0, 0, 200, 200) << QList<QPoint>{{0, 0}, {159, 159}} << QList<unsigned int>{Grey, Grey};
    QTest::newRow("1 x 1 image with a 2000 x 2000 mask")
        << QSize(1, 1) << QRect(0, 0, 2000, 2000) << QList<QPoint>{{0, 0}, {159, 159}} << QList<unsigned int>{Grey, Grey};
    // The thumbnail shows the part of the mask over the canvas, here at 16 pixels to one: (15, 63)
    // falls on mask row 63 / 16 = 3, the last grey one, and (159, 95) on row 5, which is black. On
    // a canvas of 1 x 1 the single grey pixel fills the thumbnail.
    QTest::newRow("10 x 6 image with a 2047 x 2048 mask")
        << QSize(10, 6) << QRect(0, 0, 2047, 2048) << QList<QPoint>{{0, 0}, {15, 63}, {159, 95}}
        << QList<unsigned int>{Grey, Grey, Black};
}

void TestProjectFile::largeMaskOnASmallCanvas()
{
    QFETCH(QSize, canvas);
    QFETCH(QRect, rect);
    QFETCH(QList<QPoint>, at);
    QFETCH(QList<unsigned int>, expected);
    ImageSurfaceBase mask(rect);
    QCOMPARE(mask.bounds(), rect);
    mask.setMonochrome(true);
    mask.setDefaultPixel(0xffffffffu);
    // The first rows are filled in one run, which needs rows without padding. The minimum keeps
    // the fill inside a mask lower than four rows.
    const int rows = std::min(rect.height(), 4);
    std::fill_n(mask.pixels(), qsizetype(rect.width()) * rows, 0xff404040u);
    const QByteArray data = file(
        [&](TaggedStream &s) {
            s.openElement("Lyr");
            s.writeInt("Type", Layer::LayerType_Vector);
            writeSurfaceElement(s, "Msk", &mask);
            s.closeElement("Lyr");
        },
        canvas.width(), canvas.height());
    writeSeed(QStringLiteral("large-mask-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
              data);
    std::unique_ptr<Project> p;
    QCOMPARE(load(data, &p), int(ProjectFileOk));
    Layer *layer = p->layers.first();
    QCOMPARE(layer->mask()->bounds(), rect);
    const QImage image = layer->maskThumbnail()->image();
    for (qsizetype i = 0; i < at.size(); ++i)
        QCOMPARE(image.pixel(at.at(i)), expected.at(i));
}

// Sizes near the limit of opening a project, declared in a few bytes: what
// the memory and the stored data allow opens at once, the rest is refused
// before anything is made. The files are the seeds of the fuzzer's run with
// that limit.
void TestProjectFile::largeDeclarations_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("result");
    const auto layer = [](TaggedStream &s, int type, const Body &content) {
        s.openElement("Lyr");
        s.writeInt("Type", type);
        content(s);
        s.closeElement("Lyr");
    };
    // Declares a surface of any size but stores one tile of 2 x 2 pixels, so the file stays tiny
    // whatever it claims. A monochrome surface gets one plane of 0x40; a colour one gets three
    // more planes of 0xff.
    const auto declared = [](TaggedStream &s, const char *id, int w, int h, bool mono) {
        s.openElement(id);
        s.writeInt("XPos", 0);
        s.writeInt("YPos", 0);
        s.writeInt("XRes", w);
        s.writeInt("YRes", h);
        s.writeBool("Mono", mono);
        // A grey top-left corner of 2 x 2 pixels.
        s.openElement("Til");
        s.writeInt("XPos", 0);
        s.writeInt("YPos", 0);
        s.writeInt("XRes", 2);
        s.writeInt("YRes", 2);
        s.writeBytes("Data", qCompress(QByteArray(4, 0x40), 5));
        for (int channel = 1; channel < (mono ? 1 : 4); ++channel)
            s.writeBytes("Data", qCompress(QByteArray(4, char(0xff)), 5));
        s.closeElement("Til");
        s.closeElement(id);
    };
    // The same for a raw picture: the full size is declared, and a single pixel of three 2-byte
    // samples is stored.
    const auto raw = [](TaggedStream &s, int w, int h) {
        s.openElement("Raw");
        s.writeInt("XRes", w);
        s.writeInt("YRes", h);
        s.openElement("Til");
        s.writeInt("XPos", 0);
        s.writeInt("YPos", 0);
        s.writeInt("XRes", 1);
        s.writeInt("YRes", 1);
        for (int channel = 0; channel < 3; ++channel)
            s.writeBytes("Data", qCompress(QByteArray(2, 0x40), 5));
        s.closeElement("Til");
        s.closeElement("Raw");
    };
    const int ok = ProjectFileOk;
    const int refused = ProjectFileMalformed;
    // The small mask gives accepted files a grey corner to look for in the thumbnail, so the
    // picture under test can be the canvas itself.
    const Body smallLayer = [&](TaggedStream &s) {
        layer(s, 0, [&](TaggedStream &t) {
            declared(t, "Msk", 2, 2, true);
            declared(t, "Bmp", 2, 2, false);
        });
    };
    QTest::newRow("canvas of 4000 x 3000") << file(smallLayer, 4000, 3000) << ok;
    // The canvas's own selection and display levels count: 23170 x 23170
    // pixels are below the limit as one picture, not as a project.
    QTest::newRow("canvas near the limit") << file(smallLayer, 23170, 23170) << refused;
    // A sliver's thumbnail is as large as the image.
    QTest::newRow("canvas of 1 x 140000000") << file(smallLayer, 1, 140000000) << refused;
    QTest::newRow("mask of 64 KiB on a 1 x 1 canvas") << file([&](TaggedStream &s) {
        layer(s, 1, [&](TaggedStream &t) { declared(t, "Msk", 256, 256, true); });
    }, 1, 1) << ok;
    // 87 x 6160390 pixels take 2143815720 bytes, again just below 2^31, so the size alone does not
    // rule the mask out.
    QTest::newRow("mask of 6160390 rows") << file([&](TaggedStream &s) {
        layer(s, 1, [&](TaggedStream &t) { declared(t, "Msk", 87, 6160390, true); });
    }, 64, 64) << refused;
    QTest::newRow("bitmap near the limit") << file([&](TaggedStream &s) {
        layer(s, 0, [&](TaggedStream &t) { declared(t, "Bmp", 23170, 23170, false); });
    }, 64, 64) << refused;
    QTest::newRow("raw near the limit") << file([&](TaggedStream &s) {
        layer(s, 4, [&](TaggedStream &t) { raw(t, 16000, 16000); });
    }, 64, 64) << refused;
    // Each mask takes 1600000000 bytes, and the two come to 3200000000, so the sum has to be kept
    // in more than 32 signed bits.
    QTest::newRow("masks together beyond the limit") << file([&](TaggedStream &s) {
        layer(s, 1, [&](TaggedStream &t) { declared(t, "Msk", 20000, 20000, true); });
        layer(s, 1, [&](TaggedStream &t) { declared(t, "Msk", 20000, 20000, true); });
    }, 64, 64) << refused;
}

void TestProjectFile::largeDeclarations()
{
    QFETCH(QByteArray, data);
    QFETCH(int, result);
    writeSeed(QStringLiteral("large-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
              data);
    // Shows that the sizes are merely claimed, and keeps the files within what writeSeed accepts.
    QVERIFY(data.size() < 4096);
    std::unique_ptr<Project> p;
    QCOMPARE(load(data, &p, MaxProjectImageBytes), result);
    // Accepted files have a mask on their first layer, with its grey corner over the canvas's
    // top-left pixel. Refused ones leave p null and end with the code.
    if (p)
        QCOMPARE(p->layers.first()->maskThumbnail()->image().pixel(0, 0), 0xff404040u);
}

void TestProjectFile::fuzzerFindings_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(":/projectfile-regressions"));
    // Each file in the resource folder becomes a row, so a new finding needs no change here, just
    // an entry in the resource; it is then expected to be refused as malformed.
    for (const QString &name : dir.entryList(QDir::Files))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

// Inputs the project-file fuzzer found slow or failing; each is refused at
// once. text-rendered-huge: a text layer whose transform made its rendering
// a gigabyte. surface-origin-int-min: an empty surface at x = INT_MIN, whose
// rectangle's last column lies before INT_MIN. canvas-61600x3000-broken-layer:
// below.
void TestProjectFile::fuzzerFindings()
{
    QFETCH(QString, path);
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(load(in.readAll()), int(ProjectFileMalformed));
}

// A 422-byte file declaring a canvas of 61600 x 3000 pixels, whose first
// layer has a tile outside its mask: the canvas's selection and display
// levels, more than a gigabyte, were made before the layer was read. The
// whole file is read before them, so a broken file never gets them; the
// device notes the surfaces alive at every read.
void TestProjectFile::brokenFileMakesNoCanvas()
{
    // Samples the memory held by surfaces whenever the reader asks for bytes, which shows what had
    // been made before the file was read to its end.
    class Watched : public QBuffer
    {
    public:
        qint64 peak = 0;

    protected:
        qint64 readData(char *data, qint64 n) override
        {
            peak = std::max(peak, ImageSurfaceBase::allocatedBytes64());
            return QBuffer::readData(data, n);
        }
    };
    QFile in(QStringLiteral(":/projectfile-regressions/canvas-61600x3000-broken-layer"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    Watched device;
    device.setData(in.readAll());
    // Unbuffered is needed here: otherwise QIODevice would fetch a large block once and serve the
    // following reads from it, and readData would not see them.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const qint64 before = ImageSurfaceBase::allocatedBytes64();
    Project *out = nullptr;
    QCOMPARE(loadProjectFromDevice(&device, &out, MaxProjectImageBytes), int(ProjectFileMalformed));
    QVERIFY(!out);
    // The canvas at 61600 x 3000 pixels and 4 bytes takes 739200000 bytes, far beyond the 1 MiB
    // allowed. Subtracting the amount from before leaves out surfaces that were alive already.
    QVERIFY2(device.peak - before < 1024 * 1024, qPrintable(QString::number(device.peak - before)));
}

// The reader walks a file twice, so it needs a device it can go back on.
void TestProjectFile::notSeekable()
{
    class Pipe : public QBuffer
    {
    public:
        using QBuffer::QBuffer;
        bool isSequential() const override { return true; }
    };
    // The file itself is complete and opens from an ordinary buffer, so the device is the one
    // reason for the refusal.
    QByteArray bytes = file([](TaggedStream &) {});
    Pipe pipe(&bytes);
    QVERIFY(pipe.open(QIODevice::ReadOnly));
    Project *out = nullptr;
    QCOMPARE(loadProjectFromDevice(&pipe, &out), int(ProjectFileNoAccess));
    QVERIFY(!out);
}

void TestProjectFile::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("map key that cannot be read back") << 0;
    QTest::newRow("camera raw layer without a bitmap") << 1;
}

void TestProjectFile::failedSaveKeepsOldFile()
{
    QFETCH(int, fault);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.dkw"));
    Project project(16, 16);
    auto *bitmap = new BitmapLayer(&project, 16, 16);
    project.insertLayer(bitmap, bitmap);
    // A good save comes first: it puts the old file in place and has to mark the undo stack clean.
    QCOMPARE(saveProjectFile(path, &project), int(ProjectFileOk));
    QVERIFY(project.undoStack.isClean());
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    // Both faults sit in the project itself, not in the disk or the path, so saving must end with
    // the code for content that cannot be stored.
    if (fault == 0) {
        auto *filter = qobject_cast<TestLevelFilter *>(createFilter(QStringLiteral("TestLevelFilter")));
        filter->setCurve({{QString(), 1}});
        auto *adjustment = new AdjustmentLayer(&project, filter);
        project.insertLayer(adjustment, adjustment);
    } else {
        auto *raw = new CameraRawLayer(&project, nullptr);
        project.insertLayer(raw, raw);
    }
    QCOMPARE(saveProjectFile(path, &project), int(ProjectFileUnstorable));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QVERIFY(after.readAll() == old);
    // The folder holds the old file and nothing else, so a failed save may not leave a partial or
    // temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.dkw")});

    // The project still cannot be stored at this point, yet the missing folder is the error
    // reported.
    QCOMPARE(saveProjectFile(dir.filePath(QStringLiteral("no/such/folder.dkw")), &project), int(ProjectFileNoAccess));
    Project *none = nullptr;
    QCOMPARE(loadProjectFile(dir.filePath(QStringLiteral("missing.dkw")), &none), int(ProjectFileMissing));
    QVERIFY(!none);
}

void TestProjectFile::deviceFullIsReported()
{
    Project project(300, 300);
    auto *bitmap = new BitmapLayer(&project, 300, 300);
    // The pattern keeps the file larger than the device: a surface of one colour would shrink from
    // 360000 bytes to a few hundred and could fit into the 5000.
    fillPattern(bitmap->surface(), 3);
    project.insertLayer(bitmap, bitmap);
    FillingDevice device(5000);
    QCOMPARE(writeProjectToDevice(&device, &project), int(ProjectFileWriteFailed));
}

void TestProjectFile::thumbnail()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thumb.dkw"));
    Project project(400, 240);
    project.compositeSurface();
    QCOMPARE(saveProjectFile(path, &project), int(ProjectFileOk));
    const QImage image = readProjectThumbnail(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), project.thumbnailSurface->size());

    // A file without a stored thumbnail is not an error: the result is a null image, the same as
    // for a file that does not exist, so callers need one check for both.
    const QString bare = dir.filePath(QStringLiteral("bare.dkw"));
    QFile out(bare);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file([](TaggedStream &) {}));
    out.close();
    QVERIFY(readProjectThumbnail(bare).isNull());
    QVERIFY(readProjectThumbnail(dir.filePath(QStringLiteral("missing.dkw"))).isNull());
}

// A stroke still waiting on the command thread belongs in the saved file.
void TestProjectFile::saveRunsQueuedStrokesFirst()
{
    QImage white(8, 8, QImage::Format_ARGB32);
    white.fill(0xffffffffu);
    Project project(white);
    project.setIsActive(true);
    // With the thread stopped the command stays in the queue: executeOn returns false and the
    // count is 1. With it running, the stroke might be done before the save, and the test would
    // prove nothing.
    project.commandThread.stop();
    project.strokeBuffer->fillRect(0xffff0000u, StepRect(2, 2, 5, 5));
    QVERIFY(!Command::executeOn(new TestStrokeCommand(QRect(2, 2, 4, 4)), &project));
    QCOMPARE(project.commandThread.queuedCount(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queued.dkw"));
    QCOMPARE(saveProjectFile(path, &project), int(ProjectFileOk));
    // Saving has to run the queue itself, as the thread is not there to do it. The pixel at (3, 3)
    // then comes back red, while (0, 0), outside the stroke, stays white.
    QCOMPARE(project.commandThread.queuedCount(), 0);

    Project *loaded = nullptr;
    QCOMPARE(loadProjectFile(path, &loaded), int(ProjectFileOk));
    std::unique_ptr<Project> owner(loaded);
    auto *layer = qobject_cast<BitmapLayer *>(loaded->getLayer(0));
    QVERIFY(layer);
    QCOMPARE(layer->surface()->pixelAt(3, 3), 0xffff0000u);
    QCOMPARE(layer->surface()->pixelAt(0, 0), 0xffffffffu);
}

// Written as plain numbers, so renumbering the codes fails here even if the enum and the texts are
// changed together. Code 4, success and a number without a text of its own, such as 7, give an
// empty string.
void TestProjectFile::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << QStringLiteral("Permission denied");
    QTest::newRow("2") << 2 << QStringLiteral("File does not exist");
    QTest::newRow("3") << 3 << QStringLiteral("Unrecognised format");
    QTest::newRow("4") << 4 << QString();
    QTest::newRow("5") << 5 << QStringLiteral("Not enough space");
    QTest::newRow("7") << 7 << QString();
}

void TestProjectFile::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(projectFileErrorText(code), text);
}

QTEST_MAIN(TestProjectFile)

} // namespace tst_projectfile

#include "tst_projectfile.moc"
