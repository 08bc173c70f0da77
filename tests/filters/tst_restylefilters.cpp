#include "FilterRegistry.h"
#include "NoiseFilters.h"
#include "PaintDropFilters.h"
#include "SimplexNoise.h"
#include "StylizeFilters.h"
#include "SurfacePatterns.h"
#include "TextureCache.h"
#include "TilingFixtures.h"

#include <QTest>
#include "TestMain.h"
#include <cmath>

namespace tst_restylefilters {

using namespace tilingfixtures;

namespace {

const QStringList restyleClasses = {"GenerateFractalNoise", "WaveFilter", "SketchFilter", "CirclesFilter",
                                    "SquaresFilter", "PaintSplatterFilter", "CharcoalChalkFilter",
                                    "BrushStrokesFilter", "PixelateFilter", "HalftoneFilter", "VignetteFilter"};

// The pattern with a transparent band and a half-transparent one, so that
// drops over no paint and mixed alphas are covered.
void fillRestyleSource(ImageSurfaceBase *s, unsigned int seed)
{
    fillPattern(s, seed);
    const QRect b = s->bounds();
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x) {
            unsigned int *p = s->pixelPtr(x, y);
            if (x % 11 < 2)
                *p &= 0x00ffffffu;
            else if (y % 7 == 3)
                *p = (*p & 0x00ffffffu) | 0x80000000u;
        }
}

// Small sizes, so that drops and blocks cross many tile edges of a small
// image.
void makeSmall(Filter *f)
{
    if (qobject_cast<VignetteFilter *>(f))
        return;
    QVariantMap small;
    for (const char *name : {"size"})
        if (f->metaObject()->indexOfProperty(name) >= 0)
            small.insert(name, f->property(name).typeId() == QMetaType::Int ? QVariant(4) : QVariant(10.0f));
    if (qobject_cast<GenerateFractalNoise *>(f))
        small.insert("size", 9.0f);
    f->setParameters(small);
}

unsigned int grey(int g)
{
    return 0xff000000u | unsigned(g) * 0x010101u;
}

} // namespace

class TestRestyleFilters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TextureCache::createInstance();
        registerFilterClasses();
    }
    void cleanupTestCase()
    {
        deleteAllFilters();
        TextureCache::destroyInstance();
    }

    // Any cutting into tiles gives the image one tile gives, at every step;
    // drops, waves and dots reaching across tile edges included.
    void tilingAgrees_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("step");
        for (const QString &name : restyleClasses)
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 step %2").arg(name).arg(step))) << name << step;
    }

    void tilingAgrees()
    {
        QFETCH(QString, className);
        QFETCH(int, step);
        const QRect image(0, 0, 61, 47);
        ImageSurfaceBase src(image), whole(image), tiled(image), strips(image);
        fillRestyleSource(&src, 3);
        Filter *f = createFilter(className);
        QVERIFY(f);
        f->setTarget(nullptr, &src);
        makeSmall(f);
        runPassesInTiles(*f, &src, &whole, StepRect(image, step), step == 1);
        runPassesInTiles(*f, &src, &tiled, StepRect(image, step), step == 1, 8, 12);
        runPassesInTiles(*f, &src, &strips, StepRect(image, step), step == 1, 20, 4);
        const StepRect sampled(alignToStep(StepRect(image, step), image), step);
        QCOMPARE(largestDifference(whole, tiled, sampled), 0);
        QCOMPARE(largestDifference(whole, strips, sampled), 0);
        // Something was drawn: none of these is the identity at these sizes.
        QVERIFY(largestDifference(whole, src, sampled) > 0);
    }

    // A seed gives one pattern; binding to an image outside an adjustment
    // layer draws a new one.
    void seedsRepeat_data()
    {
        QTest::addColumn<QString>("className");
        for (const char *name : {"GenerateFractalNoise", "CirclesFilter", "CharcoalChalkFilter"})
            QTest::newRow(name) << QString(name);
    }

    void seedsRepeat()
    {
        QFETCH(QString, className);
        const QRect image(0, 0, 40, 30);
        ImageSurfaceBase src(image), a(image), b(image), c(image);
        fillRestyleSource(&src, 5);
        Filter *f = createFilter(className);
        makeSmall(f);
        const auto setSeed = [f](quint32 s) {
            if (auto *drops = qobject_cast<PaintDropFilter *>(f))
                drops->setSeed(s);
            else
                f->setProperty("seed", int(s));
        };
        setSeed(77);
        runPassesInTiles(*f, &src, &a, StepRect(image), true);
        f->setTarget(nullptr, &src);
        setSeed(77);
        runPassesInTiles(*f, &src, &b, StepRect(image), true, 9, 9);
        QCOMPARE(pixels(&a), pixels(&b));
        f->setTarget(nullptr, &src);
        runPassesInTiles(*f, &src, &c, StepRect(image), true);
        QVERIFY(pixels(&a) != pixels(&c));
    }

    // The clouds' seed is a saved parameter; an adjustment layer's filter
    // keeps it when bound, so the layer looks the same after reopening.
    void fractalNoiseSeedIsKept()
    {
        GenerateFractalNoise f;
        QCOMPARE(f.seed(), GenerateFractalNoise::defaultSeed);
        QCOMPARE(f.name(), QString("Fractal Noise"));
        f.setTarget(nullptr, nullptr);
        const int drawn = f.seed();
        QVERIFY(drawn != GenerateFractalNoise::defaultSeed);
        QCOMPARE(f.parameters().toMap().value("seed").toInt(), drawn);
        GenerateFractalNoise layer;
        layer.setIsAdjustmentLayer(true);
        layer.setParameters(f.parameters());
        layer.setTarget(nullptr, nullptr);
        QCOMPARE(layer.seed(), drawn);
    }

    // Detail 0 is one octave; grey levels stay within 0..255 however far
    // the noise reaches; the same image at every tile.
    void fractalNoiseOneOctave()
    {
        GenerateFractalNoise f;
        f.setSeed(1234);
        f.setDetail(0.0f);
        f.setSize(7.0f);
        const QRect image(-20, -10, 50, 40);
        ImageSurfaceBase src(image), out(image);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        SimplexNoise noise;
        noise.init(1234);
        for (int y = image.top(); y <= image.bottom(); y += 3)
            for (int x = image.left(); x <= image.right(); x += 5) {
                const float n = noise.noise(float(x) * (1.0f / 7.0f), float(y) * (1.0f / 7.0f));
                const int g = std::clamp(int((double(n) + 1.0) * 127.5), 0, 255);
                QCOMPARE(*out.pixelPtr(x, y), grey(g));
            }
    }

    // The table is bytes doubled; seeding is repeatable; the noise stays
    // near -1..1 and is 0 on lattice points' neighbourhood where all corners
    // vanish.
    void simplexNoiseTable()
    {
        SimplexNoise a, b, c;
        a.init(99);
        b.init(99);
        c.init(100);
        QVERIFY(std::equal(std::begin(a.perm), std::end(a.perm), std::begin(b.perm)));
        QVERIFY(!std::equal(std::begin(a.perm), std::end(a.perm), std::begin(c.perm)));
        for (int i = 0; i < 256; ++i) {
            QVERIFY(a.perm[i] >= 0 && a.perm[i] <= 255);
            QCOMPARE(a.perm[i + 256], a.perm[i]);
        }
        float lo = 0.0f, hi = 0.0f;
        for (int i = 0; i < 4000; ++i) {
            const float n = a.noise(float(i % 63) * 0.37f - 9.0f, float(i / 63) * 0.29f - 5.0f);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
        QVERIFY(lo > -1.1f && lo < -0.3f);
        QVERIFY(hi < 1.1f && hi > 0.3f);
    }

    // Neutral settings give the source back (the wave within a level of
    // rounding through the premultiplied form).
    void neutralSettings_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("wave amplitude 0") << "WaveFilter" << QVariantMap{{"amplitude", 0.0f}} << 1;
        QTest::newRow("pixelate size 1") << "PixelateFilter" << QVariantMap{{"size", 1}} << 0;
        QTest::newRow("vignette amount 0") << "VignetteFilter" << QVariantMap{{"amount", 0.0f}} << 0;
    }

    void neutralSettings()
    {
        QFETCH(QString, className);
        QFETCH(QVariantMap, settings);
        QFETCH(int, tolerance);
        const QRect image(0, 0, 33, 21);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 12);
        for (int x = 0; x < 33; ++x)
            *src.pixelPtr(x, 4) &= 0x7fffffffu;
        Filter *f = createFilter(className);
        f->setParameters(settings);
        runPassesInTiles(*f, &src, &out, StepRect(image), true, 10, 10);
        QVERIFY(largestDifference(out, src, StepRect(image)) <= tolerance);
    }

    // Every filter here with a texture leaves the image as it is when the
    // texture cannot be had.
    void missingTexturesLeaveImage_data()
    {
        QTest::addColumn<QString>("className");
        for (const char *name :
             {"SketchFilter", "CirclesFilter", "SquaresFilter", "PaintSplatterFilter", "CharcoalChalkFilter",
              "BrushStrokesFilter"})
            QTest::newRow(name) << QString(name);
    }

    void missingTexturesLeaveImage()
    {
        QFETCH(QString, className);
        // Nothing may hold a texture across the cache's end.
        deleteAllFilters();
        TextureCache::destroyInstance();
        Filter *f = createFilter(className);
        TextureCache::createInstance();
        const QRect image(0, 0, 30, 20);
        ImageSurfaceBase src(image), out(image);
        fillRestyleSource(&src, 6);
        makeSmall(f);
        runPassesInTiles(*f, &src, &out, StepRect(image), true, 7, 7);
        QCOMPARE(pixels(&out), pixels(&src));
        destroyFilter(f);
    }

    // The hatching weights: light strokes from the red channel, medium from
    // green, dark from blue, mixed in between.
    void sketchHatching_data()
    {
        QTest::addColumn<int>("luma");
        QTest::addColumn<unsigned int>("texture");
        QTest::addColumn<int>("expected");
        QTest::newRow("white takes red") << 255 << 0xff00ffu << 255;
        QTest::newRow("black takes blue") << 0 << 0xffff28u << 40;
        QTest::newRow("100 takes green") << 100 << 0x004d00u << 77;
        QTest::newRow("150 takes green") << 150 << 0xff3000u << 48;
        QTest::newRow("190 takes red") << 190 << 0x7b00ffu << 123;
        // wl = S(1/6) = 0.0741, wm = 1 - S(0.75) = 0.1563: 255 wl / (wl + wm).
        QTest::newRow("170 mixes") << 170 << 0xff0000u << 82;
    }

    void sketchHatching()
    {
        QFETCH(int, luma);
        QFETCH(unsigned int, texture);
        QFETCH(int, expected);
        QCOMPARE(SketchFilter::hatching(luma, texture), expected);
    }

    // Through the test's 2 x 2 texture: white over full light strokes is
    // the paper tint at its lightest; black never goes below (10, 11, 13).
    void sketchTintsAndTiles()
    {
        const QRect image(0, 0, 4, 2);
        ImageSurfaceBase src(image), out(image);
        for (int x = 0; x < 4; ++x) {
            *src.pixelPtr(x, 0) = x < 2 ? 0xffffffffu : 0x80000000u;
            *src.pixelPtr(x, 1) = 0xff000000u;
        }
        SketchFilter f;
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // Texture row 0: (255, 255, 255), (200, 128, 40); row 1: black, (100, 50, 5).
        QCOMPARE(*out.pixelPtr(0, 0), 0xfffafbfdu);
        QCOMPARE(*out.pixelPtr(1, 0), 0xffc8c9cbu);
        QCOMPARE(*out.pixelPtr(2, 0), 0x80fafbfdu);
        QCOMPARE(*out.pixelPtr(3, 0), 0x8028292bu);
        QCOMPARE(*out.pixelPtr(0, 1), 0xff0a0b0du);
        QCOMPARE(*out.pixelPtr(3, 1), 0xff0a0b0du);
    }

    // Charcoal in the shadows, chalk in the highlights, paper between.
    void charcoalChalkStrokes_data()
    {
        QTest::addColumn<unsigned int>("pixel");
        QTest::addColumn<float>("brightness");
        QTest::addColumn<float>("density");
        QTest::addColumn<unsigned int>("expected");
        QTest::newRow("white, full chalk") << grey(255) << 0.5f << 0.7f << 0xffe6e7e9u;
        QTest::newRow("200, chalk (35/90)") << grey(200) << 0.5f << 0.7f << 0x63e6e7e9u;
        QTest::newRow("120, paper") << grey(120) << 0.5f << 0.7f << 0u;
        QTest::newRow("44, half charcoal") << grey(44) << 0.5f << 0.7f << 0x7f0c0c0du;
        QTest::newRow("black, full charcoal") << grey(0) << 0.5f << 0.7f << 0xff0c0c0du;
        QTest::newRow("transparent") << 0x00ffffffu << 0.5f << 0.7f << 0u;
        QTest::newRow("brightness 0, white") << grey(255) << 0.0f << 0.7f << 0xffe6e7e9u;
        QTest::newRow("k 0, black") << grey(0) << 0.0f << 0.0f << 0xff0c0c0du;
    }

    void charcoalChalkStrokes()
    {
        QFETCH(unsigned int, pixel);
        QFETCH(float, brightness);
        QFETCH(float, density);
        QFETCH(unsigned int, expected);
        QCOMPARE(CharcoalChalkFilter::strokeFor(pixel, brightness, density), expected);
    }

    // Names, controls, defaults, and setters that keep file values in range.
    void paintDropSettings()
    {
        SquaresFilter squares;
        CharcoalChalkFilter chalk;
        CirclesFilter circles;
        QCOMPARE(squares.name(), QString("Squares"));
        QCOMPARE(squares.rotVariation(), 0.0f);
        QCOMPARE(circles.rotVariation(), 1.0f);
        QCOMPARE(circles.size(), 30.0f);
        QCOMPARE(chalk.name(), QString("Charcoal and Chalk"));
        QCOMPARE(chalk.dropsPerCell(), 8);
        QCOMPARE(chalk.bgCol(), QColor(165, 145, 107));
        QCOMPARE(chalk.controls(), QString("FilterDialogs/CharcoalChalkControls.qml"));
        circles.setSize(0.0f);
        QCOMPARE(circles.size(), 1.0f);
        circles.setSize(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(circles.size(), 1.0f);
        circles.setSize(1e30f);
        QCOMPARE(circles.size(), 1000.0f);
        circles.setSizeVariation(-2.0f);
        QCOMPARE(circles.sizeVariation(), 0.0f);
        QCOMPARE(circles.affectedRect(QRect(0, 0, 10, 10)), QRect(-1000, -1000, 2010, 2010));
        chalk.setStrokeDensity(5.0f);
        QCOMPARE(chalk.strokeDensity(), 1.0f);
        WaveFilter wave;
        wave.setFrequency(0.0f);
        QCOMPARE(wave.frequency(), 1.0f);
        QCOMPARE(wave.affectedRect(QRect(0, 0, 5, 5)), QRect(-20, -20, 45, 45));
        GenerateFractalNoise noise;
        noise.setSize(0.0f);
        QCOMPARE(noise.size(), 1.0f);
        PixelateFilter pixelate;
        pixelate.setSize(-4);
        QCOMPARE(pixelate.size(), 1);
    }

    // Brush strokes: size scales both stroke sets (broad twice as large),
    // scatter turns only the detail strokes.
    void brushStrokesDriveTheirDrops()
    {
        BrushStrokesFilter f;
        QCOMPARE(f.size(), 80.0f);
        QCOMPARE(f.rotVariation(), 0.5f);
        QCOMPARE(f.passCount(true), 2);
        QCOMPARE(f.broadStrokes()->size(), 160.0f);
        QCOMPARE(f.detailStrokes()->size(), 80.0f);
        QCOMPARE(f.broadStrokes()->rotVariation(), 1.0f);
        QCOMPARE(f.detailStrokes()->rotVariation(), 0.5f);
        QVERIFY(!f.detailStrokes()->startsFromSource());
        f.setRotVariation(0.2f);
        f.setSize(20.0f);
        QCOMPARE(f.broadStrokes()->rotVariation(), 1.0f);
        QCOMPARE(f.detailStrokes()->rotVariation(), 0.2f);
        QCOMPARE(f.broadStrokes()->size(), 40.0f);
        QCOMPARE(f.detailStrokes()->size(), 20.0f);
        QCOMPARE(f.affectedRect(QRect(0, 0, 1, 1)), f.broadStrokes()->affectedRect(QRect(0, 0, 1, 1)));
    }

    // A preview at a coarser step shows the strokes the result has: its
    // pixels are the result's pixels at the step's grid points, drop sizes
    // and counts included. The dab renderer keeps only whole blocks of the
    // step inside a dab's box, so a drop's last column or row of samples
    // may be missing; that touches well under 1 % of the samples here.
    void steppedRunSamplesTheResult_data()
    {
        QTest::addColumn<QString>("className");
        for (const char *name : {"BrushStrokesFilter", "CirclesFilter", "SquaresFilter", "PaintSplatterFilter",
                                 "CharcoalChalkFilter"})
            QTest::newRow(name) << QString(name);
    }

    void steppedRunSamplesTheResult()
    {
        QFETCH(QString, className);
        const QRect image(0, 0, 320, 240);
        ImageSurfaceBase src(image), result(image), preview(image);
        fillPattern(&src, 8);
        Filter *f = createFilter(className);
        QVERIFY(f);
        f->setTarget(nullptr, &src);
        runPassesInTiles(*f, &src, &result, StepRect(image, 1), true);
        runPassesInTiles(*f, &src, &preview, StepRect(image, 4), false);
        int samples = 0;
        int differing = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4, ++samples)
                differing += channelDifference(*preview.constPixelPtr(x, y), *result.constPixelPtr(x, y)) > 0;
        QVERIFY2(differing * 100 <= samples, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(samples)));
        QVERIFY(largestDifference(result, src, StepRect(image, 4)) > 0);
    }

    // Each block takes the pixel at its centre, held inside the image.
    void pixelateSamples_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("sx");
        QTest::addColumn<int>("sy");
        QTest::newRow("first block") << 0 << 3 << 2 << 2;
        QTest::newRow("second block") << 5 << 6 << 6 << 6;
        QTest::newRow("last, held at the edge") << 9 << 8 << 9 << 8;
    }

    void pixelateSamples()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, sx);
        QFETCH(int, sy);
        const QRect image(0, 0, 10, 9);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 2);
        PixelateFilter f;
        f.setSize(4);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(x, y), *src.pixelPtr(sx, sy));
    }

    // White has no dots; on black the dots are as large as they get and
    // touch; the alpha is the largest of the centres'.
    void halftoneDots()
    {
        const QRect image(0, 0, 24, 24);
        ImageSurfaceBase src(image), out(image);
        src.fill(0xffffffffu);
        HalftoneFilter f;
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(pixels(&out), pixels(&src));
        src.fill(0xff000000u);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // Centres (0, 0), (8, 0) and (4, 8) on staggered rows: their
        // midpoints lie within 5.66 - 0.75 of a centre.
        for (const QPoint &p : {QPoint(0, 0), QPoint(4, 0), QPoint(4, 8), QPoint(2, 4), QPoint(6, 4)})
            QCOMPARE(*out.pixelPtr(p.x(), p.y()), 0xff000000u);
        src.fill(0x40000000u);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(3, 3) >> 24, 0x40u);
    }

    // Roundness 1 is an ellipse through size x the half extents; roundness
    // 0 without softness is the plain rectangle.
    void vignetteShape_data()
    {
        QTest::addColumn<float>("shape");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<float>("weight");
        // 100 x 60, size 0.8: half extents 40 and 24 about (50, 30).
        QTest::newRow("ellipse, inside on the axis") << 1.0f << QPoint(89, 30) << 0.0f;
        QTest::newRow("ellipse, outside on the axis") << 1.0f << QPoint(91, 30) << 1.0f;
        QTest::newRow("ellipse, corner of the box is out") << 1.0f << QPoint(88, 52) << 1.0f;
        QTest::newRow("rectangle, corner of the box is in") << 0.0f << QPoint(88, 52) << 0.0f;
        QTest::newRow("rectangle, just out") << 0.0f << QPoint(91, 52) << 1.0f;
    }

    void vignetteShape()
    {
        QFETCH(float, shape);
        QFETCH(QPoint, point);
        QFETCH(float, weight);
        QCOMPARE(VignetteFilter::weightAt(point.x(), point.y(), 100, 60, 0.8f, shape, 0.0f), weight);
    }

    // Tiny and empty images give weights, never NaN; the default darkens
    // the corners and leaves the centre.
    void vignetteSmallImages()
    {
        for (int w = 0; w <= 3; ++w)
            for (int h = 0; h <= 3; ++h)
                for (float shape : {0.0f, 1.0f})
                    for (float softness : {0.0f, 0.5f})
                        for (int y = -1; y <= h; ++y)
                            for (int x = -1; x <= w; ++x) {
                                const float v = VignetteFilter::weightAt(x, y, w, h, 0.5f, shape, softness);
                                QVERIFY2(v >= 0.0f && v <= 1.0f, qPrintable(QString("%1 x %2").arg(w).arg(h)));
                            }
        const QRect image(0, 0, 41, 31);
        ImageSurfaceBase src(image), out(image);
        src.fill(0xff808080u);
        VignetteFilter f;
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(20, 15), 0xff808080u);
        QVERIFY((*out.pixelPtr(0, 0) & 0xff) < 0x40);
    }
};

QTEST_GUILESS_MAIN(TestRestyleFilters)

} // namespace tst_restylefilters

#include "tst_restylefilters.moc"
