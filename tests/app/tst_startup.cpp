/*
 * Checks start-up decisions against fixed tables, without opening a window. Qt Test pairs each
 * slot with the slot of the same name ending in _data, runs it once per row, and QFETCH reads the
 * row's columns by name and type. Processor flags, hand-over text and interface scale are computed
 * from the row's values alone. The cursor tests share one loaded table behind canvasCursor, so
 * they load it before reading cursors and unload it when done.
 */
#include "CanvasCursors.h"
#include "CpuFeatures.h"
#include "Daubrick.h"
#include "SingleApplication.h"

#include <QPixmap>
#include <QDir>
#include <QTest>
#include "TestMain.h"

namespace tst_startup {

// The start-up tables: processor flags, the hand-over text, the cursor table
// and the interface scale a first start picks.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    // Each row is a made-up processor: the highest leaf numbers it reports and the four registers
    // read from them. Rows with all registers set to ones show that a register counts for nothing
    // when its leaf is out of range.
    void cpuFlags_data()
    {
        QTest::addColumn<uint>("highestStandard");
        QTest::addColumn<uint>("highestExtended");
        QTest::addColumn<uint>("ecx");
        QTest::addColumn<uint>("edx");
        QTest::addColumn<uint>("extEcx");
        QTest::addColumn<uint>("extEdx");
        QTest::addColumn<QString>("expected");
        const uint all = 0xffffffffu;
        QTest::newRow("nothing offered") << 0u << 0u << all << all << all << all << QString();
        QTest::newRow("no standard leaf 1: no sse2") << 0u << 0x80000001u << all << all << all << all
                                                     << QStringLiteral("sse4a xop fma4 x64");
        // The extended registers are full of ones here but must be ignored, because 0x80000000 is
        // below the feature leaf 0x80000001. The one flag left comes from bit 26 of standard edx.
        QTest::newRow("extended leaf not above 0x80000000") << 1u << 0x80000000u << 0u << (1u << 26) << all << all
                                                            << QStringLiteral("sse2");
        QTest::newRow("every bit") << 1u << 0x80000001u << all << all << all << all
                                   << QStringLiteral("sse3 ssse3 fma3 sse41 sse42 avx mmx sse sse2 sse4a xop fma4 x64");
        // Bits 0, 12 and 20 of ecx give sse3, fma3 and sse42, and bits 23 and 25 of edx give mmx
        // and sse. The highest leaf of 7 shows that leaf 1 is accepted when more leaves follow it.
        QTest::newRow("standard bits one by one")
            << 7u << 0u << ((1u << 0) | (1u << 12) | (1u << 20)) << ((1u << 23) | (1u << 25)) << 0u << 0u
            << QStringLiteral("sse3 fma3 sse42 mmx sse");
        QTest::newRow("extended bits one by one") << 1u << 0x80000008u << 0u << 0u << ((1u << 6) | (1u << 16))
                                                  << (1u << 29) << QStringLiteral("sse4a fma4 x64");
        // The masks are inverted, so every bit is set except those that carry a flag. A reader
        // that is off by one bit would report a feature here, while the right one reports none.
        QTest::newRow("neighbouring bits set nothing")
            << 1u << 0x80000001u << ~((1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 28))
            << ~((1u << 23) | (1u << 25) | (1u << 26)) << ~((1u << 6) | (1u << 11) | (1u << 16)) << ~(1u << 29)
            << QString();
    }

    void cpuFlags()
    {
        QFETCH(uint, highestStandard);
        QFETCH(uint, highestExtended);
        QFETCH(uint, ecx);
        QFETCH(uint, edx);
        QFETCH(uint, extEcx);
        QFETCH(uint, extEdx);
        QFETCH(QString, expected);
        CpuIdLeaves leaves;
        leaves.highestStandard = highestStandard;
        leaves.highestExtended = highestExtended;
        leaves.standardEcx = ecx;
        leaves.standardEdx = edx;
        leaves.extendedEcx = extEcx;
        leaves.extendedEdx = extEdx;
        const CpuFeatures f = cpuFeaturesFromLeaves(leaves);
        // The order of this array fixes the order of names in the expected strings, so a flag
        // added here needs its place in the rows too.
        const std::pair<bool, const char *> flags[] = {
            {f.sse3, "sse3"}, {f.ssse3, "ssse3"}, {f.fma3, "fma3"}, {f.sse41, "sse41"}, {f.sse42, "sse42"},
            {f.avx, "avx"},   {f.mmx, "mmx"},     {f.sse, "sse"},   {f.sse2, "sse2"},   {f.sse4a, "sse4a"},
            {f.xop, "xop"},   {f.fma4, "fma4"},   {f.x64, "x64"}};
        QStringList set;
        for (const auto &[on, name] : flags) {
            if (on)
                set << QLatin1String(name);
        }
        QCOMPARE(set.join(QLatin1Char(' ')), expected);
    }

    void thisProcessorHasSse2()
    {
        // The detection fills the global cpuFeatures, so it has to run before the flag is read.
        detectCpuFeatures();
        QVERIFY(cpuFeatures.sse2);
    }

    void handOverText_data()
    {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no arguments: empty") << QByteArrayList{"daubrick"} << QString();
        // The relative name is resolved against the current directory while the row is built, so
        // the directory must not change before the test runs. The absolute path passes through
        // unaltered.
        QTest::newRow("each followed by ;, made absolute here")
            << QByteArrayList{"daubrick", "a.png", "/tmp/b.dkw"}
            << QDir::current().absoluteFilePath(QStringLiteral("a.png")) + QStringLiteral(";/tmp/b.dkw;");
        // The two bytes c3 a9 are one UTF-8 letter. The semicolon inside the name gets a
        // backslash, which tells it apart from the unescaped one that ends the entry.
        QTest::newRow("file-name bytes, ; escaped") << QByteArrayList{"daubrick", "/tmp/caf\xc3\xa9;1.png"}
                                                    << QString::fromUtf8("/tmp/caf\xc3\xa9\\;1.png;");
        QTest::newRow("an empty argument is left out") << QByteArrayList{"daubrick", ""} << QString();
    }

    void handOverText()
    {
        QFETCH(QByteArrayList, args);
        QFETCH(QString, expected);
        // These pointers lead into the byte arrays held by args, which must stay alive and
        // unmodified until the call returns.
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        // The leading :: reaches the free function; without it the name would mean this slot.
        QCOMPARE(::handOverText(int(argv.size()), argv.data()), expected);
    }

    void cursorTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QPoint>("hotSpot");
        QTest::addColumn<QSize>("size");
        const int bitmap = Qt::BitmapCursor;
        QTest::newRow("0 blank") << 0 << bitmap << QPoint(16, 16) << QSize(16, 16);
        // For system shapes the empty point and size are placeholders, since cursorTable compares
        // them for bitmap cursors alone.
        QTest::newRow("1 arrow") << 1 << int(Qt::ArrowCursor) << QPoint() << QSize();
        QTest::newRow("2 cross") << 2 << int(Qt::CrossCursor) << QPoint() << QSize();
        QTest::newRow("3 open hand") << 3 << int(Qt::OpenHandCursor) << QPoint() << QSize();
        QTest::newRow("4 closed hand") << 4 << int(Qt::ClosedHandCursor) << QPoint() << QSize();
        for (int i = 5; i <= 9; ++i)
            QTest::addRow("%d size", i) << i << bitmap << QPoint(16, 16) << QSize(32, 32);
        QTest::newRow("10 split v") << 10 << int(Qt::SplitVCursor) << QPoint() << QSize();
        QTest::newRow("11 split h") << 11 << int(Qt::SplitHCursor) << QPoint() << QSize();
        QTest::newRow("12 i-beam") << 12 << int(Qt::IBeamCursor) << QPoint() << QSize();
        QTest::newRow("13 wait") << 13 << int(Qt::WaitCursor) << QPoint() << QSize();
        QTest::newRow("14 forbidden") << 14 << int(Qt::ForbiddenCursor) << QPoint() << QSize();
        for (int i = 15; i <= 17; ++i)
            QTest::addRow("%d cross hair", i) << i << bitmap << QPoint(16, 16) << QSize(32, 32);
        for (int i = 18; i <= 20; ++i)
            QTest::addRow("%d lasso", i) << i << bitmap << QPoint(5, 29) << QSize(32, 32);
        QTest::newRow("21 move arrow") << 21 << bitmap << QPoint(6, 4) << QSize(32, 32);
        QTest::newRow("22 rotate") << 22 << bitmap << QPoint(16, 16) << QSize(32, 32);
        QTest::newRow("23 colour dropper") << 23 << bitmap << QPoint(7, 24) << QSize(32, 32);
    }

    // Before the cursors are drawn, and after they are let go, every index
    // is the arrow (a cursor made before the application object, as the
    // table's entries once were, crashed when copied).
    void arrowsUntilLoaded()
    {
        unloadCanvasCursors();
        // The indexes cover both ends of the table, one inside it, and the first value beyond each
        // end.
        for (int index : {0, 5, canvasCursorCount - 1, -1, canvasCursorCount})
            QCOMPARE(canvasCursor(index).shape(), Qt::ArrowCursor);
        loadCanvasCursors();
        QCOMPARE(canvasCursor(-1).shape(), Qt::ArrowCursor);
        // Index 0 is a bitmap once loaded, so it can be told from the arrow fallback; index 1 is
        // an arrow either way and would prove nothing.
        QCOMPARE(canvasCursor(0).shape(), Qt::BitmapCursor);
        unloadCanvasCursors();
        QCOMPARE(canvasCursor(0).shape(), Qt::ArrowCursor);
    }

    void cursorTable()
    {
        QFETCH(int, index);
        QFETCH(int, shape);
        QFETCH(QPoint, hotSpot);
        QFETCH(QSize, size);
        loadCanvasCursors();
        const QCursor c = canvasCursor(index);
        QCOMPARE(int(c.shape()), shape);
        if (shape == Qt::BitmapCursor) {
            QCOMPARE(c.hotSpot(), hotSpot);
            QCOMPARE(c.pixmap().size(), size);
        }
        unloadCanvasCursors();
    }

    // The hot spot is where the drawing works: a cursor that points at a
    // transparent pixel, or far from its ink, misleads.
    void cursorHotSpotsLieOnTheDrawing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("lasso rope end") << 18;
        QTest::newRow("move arrow tip") << 21;
        QTest::newRow("dropper tip") << 23;
        QTest::newRow("size arrow centre") << 5;
    }

    void cursorHotSpotsLieOnTheDrawing()
    {
        QFETCH(int, index);
        loadCanvasCursors();
        const QImage image = canvasCursor(index).pixmap().toImage();
        const QPoint hot = canvasCursor(index).hotSpot();
        int inked = 0;
        // Looks at the hot spot and its eight neighbours, so a tip drawn one pixel off still
        // passes. For the lasso at (5, 29) that is x 4 to 6 and y 28 to 30, inside the 32 by 32
        // image.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                inked += qAlpha(image.pixel(hot + QPoint(dx, dy))) > 0;
        }
        // Unloading comes before the check because a failed QVERIFY2 returns at once and would
        // leave the cursors loaded for the next row.
        unloadCanvasCursors();
        QVERIFY2(inked > 0, "no ink around the hot spot");
    }

    void scaleForScreenHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("scale");
        QTest::newRow("1080") << 1080 << 1.0f;
        // Both limits are exclusive: 1500 keeps scale 1 and 1501 moves to 1.5, just as 2000 stays
        // at 1.5.
        QTest::newRow("1500 is not above") << 1500 << 1.0f;
        QTest::newRow("1501") << 1501 << 1.5f;
        QTest::newRow("1600") << 1600 << 1.5f;
        QTest::newRow("2000 is not above") << 2000 << 1.5f;
        QTest::newRow("2160") << 2160 << 2.0f;
    }

    void scaleForScreenHeight()
    {
        QFETCH(int, height);
        QFETCH(float, scale);
        QCOMPARE(Daubrick::scaleForScreenHeight(height), scale);
    }
};

QTEST_MAIN(TestStartup)

} // namespace tst_startup

#include "tst_startup.moc"
