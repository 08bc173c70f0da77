#include "FloodFillCoverage.h"
#include "ImageSurface.h"
#include "InteractiveFloodFillPreview.h"

#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_floodfillpreview {

using Preview = InteractiveFloodFillPreview;

namespace {

// Fixture pixels by letter: a black, b white (32512 from black), c dark grey
// (2048 from black), g green and m magenta (75291 apart: beyond 16 bits;
// 24100 from black).
unsigned int pixelOf(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'a': return 0xff000000u;
    case 'b': return 0xffffffffu;
    case 'c': return 0xff404040u;
    case 'g': return 0xff00ff00u;
    default: return 0xffff00ffu;
    }
}

std::unique_ptr<ImageSurfaceBase> surfaceOf(const QStringList &rows)
{
    auto s = std::make_unique<ImageSurfaceBase>(int(rows.first().size()), int(rows.size()));
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            *s->pixelPtr(x, y) = pixelOf(rows[y].at(x));
    return s;
}

// A distance map over a sample, as the preview's worker leaves it.
struct Distances
{
    Distances(const QStringList &rows, const QPoint &seed, bool contiguous)
        : sample(surfaceOf(rows)), map(std::make_unique<ImageSurfaceBase>(sample->width(), sample->height()))
    {
        map->fill(0xffffffffu);
        worker.sample = sample.get();
        worker.distanceMap = map.get();
        worker.seedX = seed.x();
        worker.seedY = seed.y();
        worker.contiguous = contiguous;
        worker.visibleRect = StepRect(map->bounds(), 1);
    }
    // The value of every cell: F far, - unreached.
    QStringList values(unsigned int (*of)(unsigned int) = &Preview::cellValue) const
    {
        QStringList rows;
        for (int y = 0; y < map->height(); ++y) {
            QStringList cells;
            for (int x = 0; x < map->width(); ++x) {
                const unsigned int v = of(map->pixelAt(x, y));
                cells << (v == Preview::Far ? QStringLiteral("F") : v == Preview::Unreached ? QStringLiteral("-")
                                                                                            : QString::number(v));
            }
            rows << cells.join(u' ');
        }
        return rows;
    }
    std::unique_ptr<ImageSurfaceBase> sample;
    std::unique_ptr<ImageSurfaceBase> map;
    Preview::FloodComputeThread worker;
};

unsigned int quickHalf(unsigned int cell)
{
    return cell & 0xffff;
}

} // namespace

class TestFloodFillPreview : public QObject
{
    Q_OBJECT
private slots:
    // How a colour distance is held in a 16-bit half, and which tolerance
    // shows it.
    void thresholdRule_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<float>("tolerance");
        QTest::addColumn<bool>("shown");
        QTest::newRow("seed colour at 0") << 0 << 0.0f << true;
        QTest::newRow("nearest colour at 0") << 1 << 0.0f << false;
        QTest::newRow("2048 below its tolerance") << 2048 << 0.176f << false;
        QTest::newRow("2048 at its tolerance") << 2048 << 0.177f << true;
        QTest::newRow("65533 at 1") << 65533 << 1.0f << true;
        QTest::newRow("65534 at 1") << 65534 << 1.0f << true;
        QTest::newRow("65535 at 1") << 65535 << 1.0f << false;
        QTest::newRow("green-magenta at 1") << 75291 << 1.0f << false;
        QTest::newRow("far beyond 16 bits at 1") << 0x1fffe << 1.0f << false;
        QTest::newRow("far, tolerance out of range") << 75291 << 3.0f << false;
    }
    void thresholdRule()
    {
        QFETCH(int, distance);
        QFETCH(float, tolerance);
        const unsigned int v = Preview::storedDistance(distance);
        QVERIFY(v != Preview::Unreached);
        QVERIFY(v <= Preview::Far);
        QVERIFY((v == Preview::Far) == (distance >= 65535));
        QTEST(Preview::shows(v, Preview::threshold(tolerance)), "shown");
        // Held values keep the order of the distances.
        QVERIFY(Preview::storedDistance(distance + 1) >= v);
    }

    void unreachedShowsOnlyAtFullTolerance()
    {
        QVERIFY(Preview::shows(Preview::Unreached, Preview::threshold(1.0f)));
        QVERIFY(!Preview::shows(Preview::Unreached, Preview::threshold(0.999f)));
        // The full pass's half wins once it has reached the pixel.
        QCOMPARE(Preview::cellValue(0xffff0007u), 7u);
        QCOMPARE(Preview::cellValue(0x00030007u), 3u);
    }

    // Contiguous values are the smallest, over all 4-connected paths from
    // the seed, of the largest distance along the path; global values each
    // pixel's own distance.
    void distances_data()
    {
        QTest::addColumn<QStringList>("image");
        QTest::addColumn<QPoint>("seed");
        QTest::addColumn<bool>("contiguous");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a row") << QStringList{"acb"} << QPoint(0, 0) << true << QStringList{"0 2048 32512"};
        QTest::newRow("behind a line") << QStringList{"aba", "aba"} << QPoint(0, 0) << true
                                       << QStringList{"0 32512 32512", "0 32512 32512"};
        QTest::newRow("round the line") << QStringList{"abc", "ccc"} << QPoint(0, 0) << true
                                        << QStringList{"0 32512 2048", "2048 2048 2048"};
        QTest::newRow("global ignores paths") << QStringList{"aba", "aba"} << QPoint(0, 0) << false
                                              << QStringList{"0 32512 0", "0 32512 0"};
        // Neighbours beyond 16 bits of each other: every pass ends, and they
        // and everything behind them stay far.
        QTest::newRow("far neighbours") << QStringList{"gmm", "mmg", "gmm"} << QPoint(0, 0) << true
                                        << QStringList{"0 F F", "F F F", "F F F"};
        QTest::newRow("far, global") << QStringList{"gm", "mg"} << QPoint(0, 0) << false
                                     << QStringList{"0 F", "F 0"};
        QTest::newRow("far from a magenta seed") << QStringList{"mmg", "gmm"} << QPoint(1, 1) << true
                                                 << QStringList{"0 0 F", "F 0 0"};
    }
    void distances()
    {
        QFETCH(QStringList, image);
        QFETCH(QPoint, seed);
        QFETCH(bool, contiguous);
        Distances d(image, seed, contiguous);
        d.worker.compute();
        QTEST(d.values(), "expected");
    }

    // Zoomed out, the quick pass covers every s-th pixel of the visible area
    // from the seed rounded up to the step; the full pass covers the rest.
    void quickPass_data()
    {
        QTest::addColumn<QPoint>("seed");
        QTest::addColumn<QStringList>("quick");
        QTest::newRow("seed rounded up") << QPoint(1, 1) << QStringList{"0 - 0 -", "- - - -", "0 - 0 -", "- - - -"};
        QTest::newRow("rounded seed outside the map")
            << QPoint(3, 3) << QStringList{"- - - -", "- - - -", "- - - -", "- - - -"};
    }
    void quickPass()
    {
        QFETCH(QPoint, seed);
        Distances d({"aaaa", "aaaa", "aaaa", "aaaa"}, seed, true);
        d.worker.floodDistances(StepRect(0, 0, 3, 3, 2), true);
        QTEST(d.values(&quickHalf), "quick");
        d.worker.floodDistances(StepRect(d.map->bounds(), 1), false);
        QCOMPARE(d.values(), (QStringList{"0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"}));
    }

    // A map taller than 16 bits of rows: each pixel keeps its own place in
    // the heap.
    void tallImage()
    {
        QStringList rows(70000, QStringLiteral("aa"));
        rows.last() = QStringLiteral("ac");
        Distances d(rows, QPoint(0, 0), true);
        d.worker.compute();
        QCOMPARE(Preview::cellValue(d.map->pixelAt(0, 69999)), 0u);
        QCOMPARE(Preview::cellValue(d.map->pixelAt(1, 69999)), 2048u);
        QCOMPARE(Preview::cellValue(d.map->pixelAt(1, 35000)), 0u);
    }

    // The preview shows the pixels the tolerance takes in the colour over
    // the base and leaves its scratch clear.
    void compositeShowsTheTolerance_data()
    {
        QTest::addColumn<float>("tolerance");
        QTest::addColumn<QString>("shown");
        // From green: dark grey 22265, white 24223, black 29769, magenta
        // beyond 16 bits.
        QTest::newRow("0") << 0.0f << "r....";
        QTest::newRow("0.59") << 0.59f << "rr...";
        QTest::newRow("0.61") << 0.61f << "rrr..";
        QTest::newRow("0.68") << 0.68f << "rrrr.";
        QTest::newRow("1: far stays hidden") << 1.0f << "rrrr.";
    }
    void compositeShowsTheTolerance()
    {
        QFETCH(float, tolerance);
        QFETCH(QString, shown);
        const std::unique_ptr<ImageSurfaceBase> sample = surfaceOf({"gcbam"});
        ImageSurfaceBase map(5, 1), scratch(5, 1), base(5, 1), dst(5, 1);
        base.fill(0xff0000ffu);
        Preview preview;
        const float seed[2] = {0.0f, 0.0f};
        preview.start(nullptr, nullptr, seed, &map, sample.get(), 0xffff0000u, 0, 1.0f, true, false);
        preview.waitForComputation();
        preview.setTolerance(tolerance);
        QCOMPARE(preview.composite(&dst, &base, &scratch, nullptr, StepRect(0, 0, 4, 0, 1)), &dst);
        preview.stop();
        QString got;
        for (int x = 0; x < 5; ++x) {
            got += dst.pixelAt(x, 0) == 0xffff0000u ? u'r' : dst.pixelAt(x, 0) == 0xff0000ffu ? u'.' : u'?';
            QCOMPARE(scratch.pixelAt(x, 0), 0u);
        }
        QCOMPARE(got, shown);
        preview.releaseMap();
        QCOMPARE(map.pixelAt(3, 0), 0u);
    }
};

QTEST_MAIN(TestFloodFillPreview)

} // namespace tst_floodfillpreview

#include "tst_floodfillpreview.moc"
