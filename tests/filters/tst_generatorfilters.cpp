/*
 * Runs the checker, grid, fill and film grain filters over small surfaces and compares the pixels
 * they write with values worked out by hand or from the shared overlay rule. Most tests fill a
 * source surface, run the filter through runPassesInTiles into a second surface and read single
 * pixels or the largest difference. The grain filter depends on the TextureCache singleton, which
 * therefore exists from the first test to the last, apart from one test that takes it away for a
 * moment. The final test ties the others together: tile size and preview step may not change a
 * computed pixel.
 */
#include "GeneratorFilters.h"
#include "SurfacePatterns.h"
#include "TextureCache.h"
#include "TilingFixtures.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <memory>

namespace tst_generatorfilters {

using namespace tilingfixtures;

namespace {

// Pixels are 32-bit values with alpha in the top byte, then red, green and blue, so both constants
// are fully opaque.
constexpr unsigned int white = 0xffffffffu;
constexpr unsigned int black = 0xff000000u;

// The grain texture of this test's resources, row by row.
constexpr int grain[2][4] = {{0, 64, 128, 255}, {200, 100, 30, 128}};

// Makes a filter with its default parameters from the short names used in the data rows. The
// caller owns the result.
std::unique_ptr<Filter> makeGenerator(const QString &kind)
{
    if (kind == "checker")
        return std::make_unique<GenerateChecker>();
    if (kind == "grid")
        return std::make_unique<GenerateGrid>();
    if (kind == "fill")
        return std::make_unique<GenerateFill>();
    // Any name not matched above ends up here, so "grain" works through this line and a misspelt
    // kind would test film grain without a warning.
    return std::make_unique<FilmGrainFilter>();
}

} // namespace

class TestGeneratorFilters : public QObject
{
    Q_OBJECT
private slots:
    // The cache has to exist before a grain filter is made, since that is when the filter looks
    // for its texture.
    void initTestCase() { TextureCache::createInstance(); }
    void cleanupTestCase() { TextureCache::destroyInstance(); }

    // Pins the names, dialog files and default values, then pushes each setter past its range.
    // Out-of-range numbers are clamped to the nearest limit, and NaN, which has no nearest limit,
    // becomes 0.
    void defaultsAndClamps()
    {
        GenerateChecker checker;
        GenerateGrid grid;
        GenerateFill fill;
        FilmGrainFilter grain;
        QCOMPARE(checker.name(), QString("Checker"));
        QCOMPARE(grid.name(), QString("Grid"));
        QCOMPARE(fill.name(), QString("Color Fill"));
        QCOMPARE(grain.name(), QString("Film Grain"));
        QCOMPARE(checker.controls(), QString("FilterDialogs/CheckerControls.qml"));
        QCOMPARE(grid.controls(), QString("FilterDialogs/GridControls.qml"));
        QCOMPARE(fill.controls(), QString("FilterDialogs/FillControls.qml"));
        QCOMPARE(grain.controls(), QString("FilterDialogs/FilmGrainControls.qml"));
        QVERIFY(checker.coversWholeImage() && grain.coversWholeImage());
        QCOMPARE(checker.size(), 100);
        QCOMPARE(fill.colour(), QColor(255, 255, 255));
        QCOMPARE(grain.amount(), 0.5f);
        // Sizes and amounts stay within what the dialogs offer.
        checker.setSize(0);
        QCOMPARE(checker.size(), 1);
        // 1 << 30 is far above the limit but still fits an int, so this tests the clamp and not an
        // overflow.
        grid.setSize(1 << 30);
        QCOMPARE(grid.size(), 10000);
        grid.setThickness(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(grid.thickness(), 0.0f);
        grid.setThickness(7.0f);
        QCOMPARE(grid.thickness(), 1.0f);
        grain.setAmount(-3.0f);
        QCOMPARE(grain.amount(), 0.0f);
        QSignalSpy changed(&checker, &Filter::parameterChanged);
        // The size is already 1 after the clamped setSize(0), so this call sends no signal. Of the
        // three calls only the first setKeepAlpha(true) changes something, hence the count of 1.
        checker.setSize(1);
        checker.setKeepAlpha(true);
        checker.setKeepAlpha(true);
        QCOMPARE(changed.count(), 1);
    }

    // Pixels (x, y) given as "expected colour" at the listed places.
    void patterns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<float>("thickness");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<uint>("expected");
        // Cells are counted from the image origin and are white where column and row index add up
        // to an even number. With size 4, (4, 0) lies in cell (1, 0), sum 1, black; (5, 6) lies in
        // cell (1, 1), sum 2, white.
        QTest::newRow("checker origin white") << "checker" << 4 << 0.0f << QPoint(0, 0) << uint(white);
        QTest::newRow("checker next cell black") << "checker" << 4 << 0.0f << QPoint(4, 0) << uint(black);
        QTest::newRow("checker diagonal white") << "checker" << 4 << 0.0f << QPoint(5, 6) << uint(white);
        QTest::newRow("checker size 1 alternates") << "checker" << 1 << 0.0f << QPoint(1, 0) << uint(black);
        // The whole 40 x 30 image lies in cell (0, 0), so even its last pixel is white.
        QTest::newRow("checker larger than image") << "checker" << 1000 << 0.0f << QPoint(39, 29) << uint(white);
        // Thickness 0 still draws a line one pixel wide, at the multiples of the size: y = 10 here
        // and x = 20 in the next row.
        QTest::newRow("grid thin line top") << "grid" << 10 << 0.0f << QPoint(5, 10) << uint(black);
        QTest::newRow("grid thin line left") << "grid" << 10 << 0.0f << QPoint(20, 3) << uint(black);
        QTest::newRow("grid inside cell") << "grid" << 10 << 0.0f << QPoint(11, 11) << uint(white);
        // Thickness is a share of the cell: 0.3 of 10 gives three black pixels, offsets 0 to 2. x
        // = 12 has offset 2 and is black, x = 13 has offset 3 and is white. y = 15 has offset 5,
        // off the horizontal line, so x alone decides.
        QTest::newRow("grid thick line") << "grid" << 10 << 0.3f << QPoint(12, 15) << uint(black);
        QTest::newRow("grid past thick line") << "grid" << 10 << 0.3f << QPoint(13, 15) << uint(white);
        // At thickness 1 the line fills its cell, so offsets 7 and 8 are black as well.
        QTest::newRow("grid thickness 1") << "grid" << 10 << 1.0f << QPoint(17, 18) << uint(black);
    }

    void patterns()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(float, thickness);
        QFETCH(QPoint, at);
        QFETCH(uint, expected);
        const QRect image(0, 0, 40, 30);
        ImageSurfaceBase src(image), out(image);
        // The source gets a pattern although the result is plain black and white, so source pixels
        // leaking into the output would show.
        fillPattern(&src, 3);
        if (kind == "checker") {
            GenerateChecker f;
            f.setSize(size);
            runPassesInTiles(f, &src, &out, StepRect(image), true);
        } else {
            GenerateGrid f;
            f.setSize(size);
            f.setThickness(thickness);
            runPassesInTiles(f, &src, &out, StepRect(image), true);
        }
        QCOMPARE(*out.pixelPtr(at.x(), at.y()), expected);
    }

    // The fill colour replaces red, green and blue; alpha is either full or taken from the source.
    void fillKeepsAlphaOnRequest()
    {
        const QRect image(0, 0, 8, 8);
        ImageSurfaceBase src(image), out(image);
        src.fill(0x00000000u);
        *src.pixelPtr(3, 3) = 0x80123456u;
        GenerateFill f;
        // The colour's own alpha of 40 has no effect: the result is 0xff or the source alpha. In
        // hex 10, 20 and 30 are 0a, 14 and 1e.
        f.setColour(QColor(10, 20, 30, 40));
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(0, 0), 0xff0a141eu);
        f.setKeepAlpha(true);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // The colour is written even where alpha stays 0, so colour channels aren't scaled by
        // alpha.
        QCOMPARE(*out.pixelPtr(0, 0), 0x000a141eu);
        QCOMPARE(*out.pixelPtr(3, 3), 0x800a141eu);
    }

    void overlayRule_data()
    {
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("expected");
        // The expected values fit 2 * c * g / 256 for dark c and 255 - 2 * (255 - c) * (256 - g) /
        // 256 for light c. With c = 100 and g = 64 this gives 12800 / 256 = 50, and a grain of 128
        // leaves c as it is.
        QTest::newRow("dark, neutral grain") << 100 << 128 << 100;
        QTest::newRow("light, neutral grain") << 200 << 128 << 200;
        QTest::newRow("dark, dark grain") << 100 << 64 << 50;
        QTest::newRow("light, light grain") << 200 << 255 << 255;
        QTest::newRow("black, white grain") << 0 << 255 << 0;
        // 128 already counts as light: 255 - 2 * 127 * 256 / 256 = 1, where the dark rule would
        // give 0.
        QTest::newRow("mid, black grain") << 128 << 0 << 1;
    }

    void overlayRule()
    {
        QFETCH(int, c);
        QFETCH(int, g);
        QFETCH(int, expected);
        QCOMPARE(FilmGrainFilter::overlayChannel(c, g), expected);
    }

    // The texture repeats from the image origin; amount scales its distance
    // from mid grey; alpha is kept; amount 0 stays within a level.
    void filmGrainOverlaysTheTexture()
    {
        // At 9 x 5 the image is larger than the 4 x 2 texture both ways, so each direction has to
        // repeat at least twice.
        const QRect image(0, 0, 9, 5);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 8);
        FilmGrainFilter f;
        f.setAmount(1.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                const unsigned int p = *src.pixelPtr(x, y);
                // At amount 1 the texture value is used unscaled.
                const int g = grain[y % 2][x % 4];
                // Alpha is copied from the source, and the loop below adds blue, green and red at
                // shifts 0, 8 and 16.
                unsigned int expected = p & 0xff000000u;
                for (int s = 0; s < 24; s += 8)
                    expected |= unsigned(FilmGrainFilter::overlayChannel(int((p >> s) & 0xff), g)) << s;
                QCOMPARE(*out.pixelPtr(x, y), expected);
            }
        f.setAmount(0.5f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // Texture 0 at (0, 0): g = int(-128 * 0.5 + 128) = 64.
        const unsigned int p = *src.pixelPtr(0, 0);
        QCOMPARE(int(*out.pixelPtr(0, 0) & 0xff), FilmGrainFilter::overlayChannel(int(p & 0xff), 64));
        f.setAmount(0.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QVERIFY(largestDifference(out, src, StepRect(image)) <= 1);
    }

    // A grain filter made while its texture cannot be found leaves the image
    // as it is.
    void missingTextureLeavesImageUnchanged()
    {
        // Without the cache the filter made below can't get its texture.
        TextureCache::destroyInstance();
        const QRect image(0, 0, 12, 7);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 9);
        {
            // The inner block ends the filter's life before the cache comes back, so it can't pick
            // up the texture later.
            FilmGrainFilter f;
            runPassesInTiles(f, &src, &out, StepRect(image), true);
        }
        // The cache is restored before the comparison because a failing QCOMPARE returns at once,
        // and the tests after this one would then run without it.
        TextureCache::createInstance();
        QCOMPARE(largestDifference(out, src, StepRect(image)), 0);
    }

    // A preview samples the same pattern at the stepped pixels, and any
    // cutting into tiles gives the same image.
    void tilingAndStepsAgree_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        for (const char *kind : {"checker", "grid", "fill", "grain"})
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 step %2").arg(kind).arg(step))) << QString(kind) << step;
    }

    void tilingAndStepsAgree()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        // 45 x 37 isn't a multiple of the 8 x 12 tiles, so narrow tiles at the right and bottom
        // edges are covered too.
        const QRect image(0, 0, 45, 37);
        ImageSurfaceBase src(image), whole(image), tiled(image), full(image);
        fillPattern(&src, 4);
        std::unique_ptr<Filter> f = makeGenerator(kind);
        // Each cast gives null for the other kinds, so a size is set only on its own filter. Cell
        // sizes 3 and 5 aren't multiples of steps 2 and 4, so the sampled pixels fall on changing
        // places within the cells.
        if (auto *checker = qobject_cast<GenerateChecker *>(f.get()))
            checker->setSize(3);
        if (auto *grid = qobject_cast<GenerateGrid *>(f.get()))
            grid->setSize(5);
        runPassesInTiles(*f, &src, &whole, StepRect(image, step), step == 1);
        runPassesInTiles(*f, &src, &tiled, StepRect(image, step), step == 1, 8, 12);
        runPassesInTiles(*f, &src, &full, StepRect(image), true);
        // The pixels a run at this step computes.
        const StepRect sampled(alignToStep(StepRect(image, step), image), step);
        QCOMPARE(largestDifference(whole, tiled, sampled), 0);
        QCOMPARE(largestDifference(whole, full, sampled), 0);
    }
};

QTEST_GUILESS_MAIN(TestGeneratorFilters)

} // namespace tst_generatorfilters

#include "tst_generatorfilters.moc"
