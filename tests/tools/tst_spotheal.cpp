/*
 * Checks spot healing from its arithmetic up to whole brush strokes. The first tests call the
 * convolution, the membrane interpolation and the histogram functions directly on small images
 * whose results can be worked out by hand. The later ones build a Scene, paint a ramp whose
 * colours encode their own coordinates, and heal through brush strokes or a command filled in by
 * hand. Their results are read back as layer pixels, history count and stroke buffer bounds. The
 * allocation failure set through CellImage outlives a test, so it is switched off after each row.
 */
#include "BrushScene.h"
#include "ConvolutionPyramid.h"
#include "Paint16Surface.h"
#include "SpotHealCommand.h"
#include "SpotHealTool.h"

#include <QTest>
#include "TestMain.h"

#include <cmath>

namespace tst_spotheal {

using namespace brushscene;

namespace {

// The kernels as given, tap by tap.
constexpr float reductionTaps[] = {0.15071460604667664f, 0.6835784912109375f, 1.033419132232666f, 0.6835784912109375f,
                                   0.15071460604667664f};
constexpr float expansionTaps[] = {0.004062499850988388f, 0.018425600603222847f, 0.02785539999604225f,
                                   0.018425600603222847f, 0.004062499850988388f};
constexpr float correctionTaps[] = {0.031184900552034378f, 0.7752854228019714f, 0.031184900552034378f};

// Turns the kernel column of a row into the kernel object. A string that matches neither branch
// gets the correction kernel, so a kernel added to the table needs its own branch here, or its
// rows would run the wrong taps.
const ConvolutionKernel &kernelNamed(const QString &name)
{
    if (name == QLatin1String("reduction"))
        return pyramidReduction;
    if (name == QLatin1String("expansion"))
        return pyramidExpansion;
    return pyramidCorrection;
}

// A smooth ramp: red across, green down.
unsigned int ramp(int x, int y)
{
    // Each channel wraps after 255; below that a pixel names its own position. (60, 130) becomes
    // 0xff3c8280.
    return 0xff000080u | unsigned(x & 0xff) << 16 | unsigned(y & 0xff) << 8;
}

void paintRamp(ImageSurfaceBase *s)
{
    for (int y = 0; y < s->height(); ++y)
        for (int x = 0; x < s->width(); ++x)
            *s->pixelPtr(x, y) = ramp(x, y);
}

// Fills a 9 x 9 square without clipping, so the centre must lie at least 4 pixels inside the
// surface. Its grey of 16 stands out from the ramp where the tests put it: at (60, 60) red and
// green are each off by 44.
void paintBlemish(ImageSurfaceBase *s, QPoint centre)
{
    for (int y = centre.y() - 4; y <= centre.y() + 4; ++y)
        for (int x = centre.x() - 4; x <= centre.x() + 4; ++x)
            *s->pixelPtr(x, y) = 0xff101010u;
}

// Compares red with x and green with y without the wrap of ramp(), so both coordinates must stay
// below 256. Blue plays no part. An unhealed blemish pixel at (56, 56) gives 40, well above the 12
// that healStrokes accepts.
int distanceFromRamp(const QImage &image, QPoint p)
{
    const QRgb v = image.pixel(p);
    return std::max(std::abs(qRed(v) - p.x()), std::abs(qGreen(v) - p.y()));
}

// Empty content bounds mean that no paint is left waiting in the stroke buffer. The bounds are
// read under the project mutex.
bool strokeIsClear(Scene &s)
{
    QMutexLocker locker(&s.project->projectMutex);
    const QRect r = s.project->strokeBuffer->contentBounds();
    return r.isEmpty();
}

} // namespace

class TestSpotHeal : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before every test function and every data row, so a heal does not depend on
    // which rows ran earlier.
    void init() { initSpotHealRandom(); }
    // Runs even when a check has failed and left its test early, so a simulated allocation failure
    // cannot leak into the next row.
    void cleanup() { CellImage::failAllocationAfter(-1); }

    // One cell of a filtered delta, in all four channels.
    void kernels_data()
    {
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<float>("expected");
        const float *r = reductionTaps;
        const float *e = expansionTaps;
        const float *c = correctionTaps;
        QTest::newRow("correction, centre")
            << "correction" << QSize(5, 5) << QSize(5, 5) << QPoint(2, 2) << QPoint(2, 2) << c[1] * c[1];
        // At the corner the tap that would read column -1 reads column 0 again, so the delta is
        // counted by c[0] and c[1] on each axis: about 0.806 squared, or 0.650.
        QTest::newRow("correction, edge clamped") << "correction" << QSize(5, 5) << QSize(5, 5) << QPoint(0, 0)
                                                  << QPoint(0, 0) << (c[0] + c[1]) * (c[0] + c[1]);
        // The cell is one step away across and level with the delta down, which pairs the tap next
        // to the middle with the middle one.
        QTest::newRow("expansion, beside")
            << "expansion" << QSize(5, 5) << QSize(5, 5) << QPoint(2, 2) << QPoint(3, 2) << e[1] * e[2];
        QTest::newRow("reduction, centre")
            << "reduction" << QSize(8, 8) << QSize(4, 4) << QPoint(4, 4) << QPoint(2, 2) << r[2] * r[2];
        // Reduced cell 1 is centred on source column 2. The delta in column 4 is two steps to its
        // right and meets the outermost tap.
        QTest::newRow("reduction, one cell over")
            << "reduction" << QSize(8, 8) << QSize(4, 4) << QPoint(4, 4) << QPoint(1, 2) << r[4] * r[2];
        // Across, the taps for columns -2, -1 and 0 all land on the delta. Down, the single row
        // catches all five taps. The product is about 1.868 x 2.702 = 5.05.
        QTest::newRow("reduction, 3 x 1 to 1 x 1")
            << "reduction" << QSize(3, 1) << QSize(1, 1) << QPoint(0, 0) << QPoint(0, 0)
            << (r[0] + r[1] + r[2]) * (r[0] + r[1] + r[2] + r[3] + r[4]);
    }

    void kernels()
    {
        QFETCH(QString, kernel);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(QPoint, delta);
        QFETCH(QPoint, cell);
        QFETCH(float, expected);
        CellImage src;
        CellImage dst;
        CellImage scratch;
        QVERIFY(src.allocate(from.width(), from.height()));
        QVERIFY(dst.allocate(to.width(), to.height()));
        QVERIFY(scratch.allocate(from.width(), from.height()));
        std::fill_n(src.cell(delta.x(), delta.y()), 4, 1.0f);
        separableConvolve(src, dst, scratch, kernelNamed(kernel));
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::abs(dst.cell(cell.x(), cell.y())[k] - expected) < 1e-6f,
                     qPrintable(QString::number(dst.cell(cell.x(), cell.y())[k])));
    }

    // A constant difference on the rim spreads as that constant everywhere.
    void membraneOfAConstantIsConstant_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("levels");
        QTest::newRow("2 x 1") << QSize(2, 1) << 1;
        QTest::newRow("3 x 3") << QSize(3, 3) << 2;
        QTest::newRow("17 x 5") << QSize(17, 5) << 5;
        // The level counts match halving the longer side, rounding up, until it is 1: 40, 20, 10,
        // 5, 3, 2, 1 takes six steps.
        QTest::newRow("1 x 40") << QSize(1, 40) << 6;
        QTest::newRow("64 x 64") << QSize(64, 64) << 6;
        QTest::newRow("65 x 2") << QSize(65, 2) << 7;
    }

    void membraneOfAConstantIsConstant()
    {
        QFETCH(QSize, size);
        QFETCH(int, levels);
        QCOMPARE(pyramidLevels(size.width(), size.height()), levels);
        CellImage image;
        QVERIFY(image.allocate(size.width(), size.height()));
        // Channel 0 holds the weight of a cell and channels 1 to 3 the colour difference. Cells
        // inside the rim are not written here; they are what the interpolation has to fill.
        const float value[3] = {0.3f, -0.2f, 0.1f};
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1) {
                    float *c = image.cell(x, y);
                    c[0] = 1.0f;
                    std::copy(value, value + 3, c + 1);
                }
        QVERIFY(membraneInterpolate(image));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const float *c = image.cell(x, y);
                // The colour is only meaningful divided by its weight, so a weight of 0 has to be
                // ruled out before the division below.
                QVERIFY(c[0] > 0.0f);
                for (int k = 0; k < 3; ++k)
                    QVERIFY(std::abs(c[k + 1] / c[0] - value[k]) < 1e-4f);
            }
    }

    void membraneNeedsTwoCells()
    {
        CellImage one;
        QVERIFY(one.allocate(1, 1));
        // A single cell has no level to reduce to, and the interpolation reports that by returning
        // false.
        QCOMPARE(pyramidLevels(1, 1), 0);
        QVERIFY(!membraneInterpolate(one));
    }

    // Only partial mask values (the soft edge) count, scaled to the whole
    // rectangle's weight.
    void ringStatistics_data()
    {
        QTest::addColumn<QList<int>>("masks");
        QTest::addColumn<QList<int>>("bins");
        QTest::addColumn<float>("weight");
        // Masks 1, 128 and 254 are partial, so three of the eight pixels count. Each weighs 8 / 3
        // whatever its mask value, which keeps the total at 8.
        QTest::newRow("soft edge") << QList<int> {0, 1, 128, 254, 255, 255, 0, 0} << QList<int> {4, 8, 12}
                                   << 8.0f / 3.0f;
        QTest::newRow("one partial") << QList<int> {255, 255, 7, 255, 255, 255, 255, 255} << QList<int> {8} << 8.0f;
        // With no partial mask value the histograms stay empty, and the scaling must not divide by
        // the zero count.
        QTest::newRow("hard edge") << QList<int> {0, 255, 255, 0, 0, 255, 255, 0} << QList<int> {} << 0.0f;
    }

    void ringStatistics()
    {
        QFETCH(QList<int>, masks);
        QFETCH(QList<int>, bins);
        QFETCH(float, weight);
        ImageSurfaceBase target(QRect(10, 20, 4, 2));
        ImageSurfaceBase mask(QRect(10, 20, 4, 2));
        for (int i = 0; i < 8; ++i) {
            // Steps of 32 put pixel i into bin 4 * i, as a bin spans 8 values. Green runs
            // backwards: pixel 1 has 255 - 32 = 223, which is bin 27, or 31 - 4.
            const unsigned int v = unsigned(i) * 32u;
            *target.pixelPtr(10 + i % 4, 20 + i / 4) = 0xff000000u | v << 16 | (255u - v) << 8 | v;
            *mask.pixelPtr(10 + i % 4, 20 + i / 4) = 0xff000000u | unsigned(masks[i]) * 0x010101u;
        }
        const HealHistograms ring = ringHistograms(&target, &mask, target.bounds());
        QCOMPARE(ring.redMass(), weight * float(bins.size()));
        for (int b = 0; b < 32; ++b) {
            const float expected = bins.contains(b) ? weight : 0.0f;
            QCOMPARE(ring.red[size_t(b)], expected);
            QCOMPARE(ring.blue[size_t(b)], expected);
            QCOMPARE(ring.green[size_t(31 - b)], expected);
        }
    }

    void histogramDistances_data()
    {
        QTest::addColumn<float>("ring");
        QTest::addColumn<float>("candidate");
        QTest::addColumn<float>("distance");
        QTest::newRow("equal") << 5.0f << 5.0f << 0.0f;
        QTest::newRow("both empty") << 0.0f << 0.0f << 0.0f;
        // An empty candidate bin costs the ring's own mass, 4, instead of dividing by zero.
        QTest::newRow("candidate empty") << 4.0f << 0.0f << 4.0f;
        // The squared difference, 16, is divided by the larger mass, 6.
        QTest::newRow("ring lighter") << 2.0f << 6.0f << 16.0f / 6.0f;
    }

    void histogramDistances()
    {
        QFETCH(float, ring);
        QFETCH(float, candidate);
        QFETCH(float, distance);
        HealHistograms a;
        HealHistograms b;
        a.green[3] = ring;
        b.green[3] = candidate;
        QCOMPARE(histogramDistance(a, b), distance);
    }

    // Through the tool: each stroke heals its blemish into the ramp around
    // it and is one history entry, undone exactly.
    void healStrokes()
    {
        SpotHealTool tool;
        // A size beyond the limit is clamped to 100, not refused.
        tool.brushSettings()->setSize(300.0f);
        QCOMPARE(tool.brushSettings()->size(), 100.0f);
        tool.brushSettings()->setSize(24.0f);
        Scene s(&tool, 0, 200, 200);
        paintRamp(s.layer->surface());
        // Taken before the blemishes are painted, while the copy in before is taken after them.
        // Undo is held against before, the untouched rows against clean.
        const QImage clean = s.pixels();
        paintBlemish(s.layer->surface(), QPoint(60, 60));
        paintBlemish(s.layer->surface(), QPoint(140, 130));
        const QImage before = s.pixels();

        s.stroke(line(QPointF(58, 60), QPointF(62, 60), 4), 1.0f);
        s.stroke(line(QPointF(138, 130), QPointF(142, 130), 4), 1.0f);
        s.commit();
        QCOMPARE(s.history(), 2);
        QVERIFY(strokeIsClear(s));
        {
            QMutexLocker locker(&s.project->projectMutex);
            QCOMPARE(s.project->undoStack.commands.at(0)->name(), QStringLiteral("Spot Heal Tool"));
        }
        const QImage healed = s.pixels();
        // Samples the diagonal of each blemish square, corners included.
        for (const QPoint centre : {QPoint(60, 60), QPoint(140, 130)})
            for (int d = -4; d <= 4; d += 2)
                QVERIFY2(distanceFromRamp(healed, centre + QPoint(d, d)) <= 12,
                         qPrintable(QString::number(distanceFromRamp(healed, centre + QPoint(d, d)))));
        // Far from the strokes nothing moved.
        QCOMPARE(healed.copy(0, 170, 200, 30), clean.copy(0, 170, 200, 30));

        // Takes back the second stroke alone. The lower right quarter, around (140, 130), shows
        // its blemish again while the upper left quarter stays healed.
        s.project->undo();
        const QImage firstOnly = s.pixels();
        QCOMPARE(firstOnly.copy(100, 100, 100, 100), before.copy(100, 100, 100, 100));
        QCOMPARE(firstOnly.copy(0, 0, 100, 100), healed.copy(0, 0, 100, 100));
        s.project->undo();
        QCOMPARE(s.pixels(), before);
        s.project->redo();
        s.project->redo();
        QCOMPARE(s.pixels(), healed);
    }

    // Heals with nothing to work from leave the layer as it was, clear the
    // stroke and are still recorded.
    void healsThatCannotRun_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::addColumn<int>("coverage");
        QTest::addColumn<int>("allocationsBeforeFailure");
        // Full coverage throughout gives no partial mask values, so the ring histograms would be
        // empty.
        QTest::newRow("no soft edge") << QRect(20, 20, 8, 8) << 255 << -1;
        QTest::newRow("one pixel") << QRect(30, 12, 1, 1) << 128 << -1;
        // The region fills the 64 x 64 layer, which leaves no place to copy a patch from.
        QTest::newRow("no room for a source") << QRect(0, 0, 64, 64) << 128 << -1;
        QTest::newRow("no memory for the pyramid") << QRect(20, 20, 8, 8) << 128 << 1;
    }

    void healsThatCannotRun()
    {
        QFETCH(QRect, region);
        QFETCH(int, coverage);
        QFETCH(int, allocationsBeforeFailure);
        SpotHealTool tool;
        Scene s(&tool, 0, 64, 64);
        paintRamp(s.layer->surface());
        const QImage before = s.pixels();
        // Stands in for a painted stroke: the coverage goes into the alpha byte of the stroke
        // buffer, and the command is told the region by hand below.
        s.project->strokeBuffer->fillRect(unsigned(coverage) << 24 | 0xffffffu, StepRect(region));
        // Set after the scene is built, so that the allocations of the setup do not use up the
        // count.
        CellImage::failAllocationAfter(allocationsBeforeFailure);
        auto *command = new SpotHealCommand(&tool);
        command->dirtyRegion = region;
        s.window.executeCommand(command, &tool);
        QCOMPARE(s.history(), 1);
        QCOMPARE(s.pixels(), before);
        QVERIFY(strokeIsClear(s));
    }

    void strokeOutsideTheImageFails()
    {
        SpotHealTool tool;
        Scene s(&tool, 0xff808080u, 32, 32);
        auto *command = new SpotHealCommand(&tool);
        // The region starts at 40 in a 32 x 32 image and misses it entirely. Unlike the heals
        // above, this command must leave no history entry.
        command->dirtyRegion = QRect(40, 40, 5, 5);
        s.window.executeCommand(command, &tool);
        QCOMPARE(s.history(), 0);
    }
};

QTEST_MAIN(TestSpotHeal)

} // namespace tst_spotheal

#include "tst_spotheal.moc"
