/*
 * Runs the textured and light effect filters on random images and compares the pixels with a
 * second run, with the source or with values worked out by hand. A filter is made by name and
 * bound to an image, its passes run in one tile or many into a new surface, and largestDifference
 * compares the surfaces. The filters take their textures from one shared TextureCache, which is
 * created before the first filter and destroyed after the last. A second renderer writes
 * parameters while a worker thread runs tiles, to show that a pass works from the tables beginPass
 * made for it.
 */
#include "AdjustmentLayer.h"
#include "DistortFilters.h"
#include "FilterPresets.h"
#include "FilterRegistry.h"
#include "LensFlareFilter.h"
#include "TextureCache.h"
#include "TextureSplatFilters.h"
#include "TilingFixtures.h"
#include "TsanAnnotations.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace tst_texturefilters {

using tilingfixtures::largestDifference;
using tilingfixtures::runPassesInTiles;

namespace {

// Random colours; opaque, or with random alpha.
std::unique_ptr<ImageSurfaceBase> randomImage(int w, int h, bool opaque, quint32 seed = 7)
{
    auto s = std::make_unique<ImageSurfaceBase>(w, h);
    // The fixed seed makes two calls with the same size and opacity give the same image, so a
    // failing comparison can be repeated. OR-ing 0xff000000 sets alpha to 255 and leaves the
    // random colour bits as they are.
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *s->pixelPtr(x, y) = opaque ? (rng.generate() | 0xff000000u) : rng.generate();
    return s;
}

// Runs the passes of f over the whole of src into a fresh surface with the same bounds. Left at 0,
// tileW and tileH give the one-tile run that tiled runs are measured against. A result made with a
// step above 1 has to be compared through a StepRect of that same step.
std::unique_ptr<ImageSurfaceBase> render(Filter &f, const ImageSurfaceBase &src, int step = 1, int tileW = 0,
                                         int tileH = 0)
{
    auto out = std::make_unique<ImageSurfaceBase>(src.bounds());
    runPassesInTiles(f, &src, out.get(), StepRect(src.bounds(), step), true, tileW, tileH);
    return out;
}

// A filter made by name and bound to the image, with a fixed seed where it
// has one.
Filter *boundFilter(const QString &className, ImageSurfaceBase *image)
{
    // Needs registerFilterClasses to have run. The filter goes back through destroyFilter or
    // deleteAllFilters, and image must outlive the binding.
    Filter *f = createFilter(className);
    if (!f)
        return nullptr;
    f->setTarget(nullptr, image);
    // The seed is set after setTarget because binding may draw a new one, which would replace a
    // value set earlier. The lookup wants the exact name "seed", so the irisSeed of
    // LensFlareFilter is not fixed here; a test that needs it fixed sets it itself.
    if (f->metaObject()->indexOfProperty("seed") >= 0)
        f->setProperty("seed", 1234);
    if (className == QLatin1String("GrungifyFilter") || className == QLatin1String("LightSpotsFilter"))
        f->setProperty("density", 1.0f);
    return f;
}

// Drives the texture loading, tiling and mid-pass write tests, so a name added here gets rows in
// each of them. If the new filter brings textures of its own, the exact texture count in
// everyTextureLoads has to grow with it.
const QStringList texturedFilters = {"DisplaceFilter",       "FrostedGlassFilter",  "ScratchDistortFilter",
                                     "SplashDistortFilter",  "SketchDistortFilter", "CharcoalFilter",
                                     "LightSpotsFilter",     "LightLeaksFilter",    "GrungifyFilter",
                                     "TextureOverlayFilter", "LensFlareFilter",     "LightGlowFilter"};

// A displacement filter whose texture the test names.
class TestDistort : public DistortFilter
{
public:
    explicit TestDistort(const QString &path)
        : m_path(path)
    {
    }
    QString texturePath() const override { return m_path; }

private:
    // Held by value, so the temporary string that solidPng returns may go as soon as the
    // constructor is done.
    QString m_path;
};

// Every number, colour and point of a filter's parameters moved to another
// value; each generation moves them elsewhere again, never back.
QVariantMap otherParameters(const QVariantMap &original, int generation)
{
    // Values are worked out from the original and not from the last write, which keeps the
    // generations apart. A float of 0.2 becomes 0.7, then 0.8; a float of 1.0 becomes 0.4, then
    // 0.3. The factor for floats from 0.5 up reaches 0 at generation 5, so the formula suits small
    // generation numbers.
    QVariantMap changed;
    for (auto it = original.constBegin(); it != original.constEnd(); ++it) {
        const QVariant &v = it.value();
        switch (v.typeId()) {
        case QMetaType::Float: {
            const float f = v.toFloat();
            changed.insert(it.key(),
                           f < 0.5f ? 0.6f + 0.1f * float(generation) : f * (0.5f - 0.1f * float(generation)));
            break;
        }
        case QMetaType::Int:
            changed.insert(it.key(), v.toInt() + generation);
            break;
        // The remainder keeps each channel within 0 to 255: a red of 200 becomes 260 % 256 = 4 in
        // generation 1. No alpha is passed, so the new colour is opaque.
        case QMetaType::QColor: {
            const QColor c = v.value<QColor>();
            changed.insert(it.key(),
                           QColor((c.red() + 60 * generation) % 256, (c.green() + 90 * generation) % 256,
                                  (c.blue() + 120 * generation) % 256));
            break;
        }
        case QMetaType::QPoint:
            changed.insert(it.key(), v.toPoint() + QPoint(9, 7) * generation);
            break;
        // Values of other types, such as booleans and strings, are left out of the map, so
        // setParameters gets a partial map with just the moved values.
        default:
            break;
        }
    }
    return changed;
}

// Every pass of f over src in 40 x 28 tiles on a thread of its own, the
// passes set up beforehand. After the first tile of each pass the thread
// waits until write(pass) has run on this one, as the dialog writes a filter
// while its preview's tiles run on the pool.
std::unique_ptr<ImageSurfaceBase> renderWithWritesMidPass(Filter &f, const ImageSurfaceBase &src,
                                                          const std::function<void(int)> &write)
{
    const QRect r = src.bounds();
    const int n = f.passCount(true);
    // The tables of all passes are made before the worker starts, so a write during pass 0 must
    // not show in pass 1 either. The vector keeps them alive until the worker has been joined.
    std::vector<FilterPassTablesPtr> tables;
    for (int p = 0; p < n; ++p)
        tables.push_back(f.beginPass(p));
    auto result = std::make_unique<ImageSurfaceBase>(r);
    ImageSurfaceBase scratch(r);
    // Relaxed on purpose: the hand-over orders the test's steps but publishes
    // no writes, so that ThreadSanitizer still reports a tile reading one.
    std::atomic<int> reached {-1};
    // The last pass whose write is done, the counterpart of reached. Both start at -1, so pass 0
    // also has to wait for its hand-over.
    std::atomic<int> written {-1};
    QThread *worker = QThread::create(Tsan::job(&reached, [&] {
        ImageSurfaceBase *buffers[2] = {result.get(), &scratch};
        // Chooses the first target so that the last pass lands in result. One pass gives d = 0 and
        // writes result directly; two passes give d = 1, so pass 0 fills scratch and pass 1 reads
        // it and writes result.
        int d = (n & 1) ^ 1;
        const ImageSurfaceBase *passSource = &src;
        for (int p = 0; p < n; ++p) {
            for (int y = r.top(); y <= r.bottom(); y += 28)
                for (int x = r.left(); x <= r.right(); x += 40) {
                    // Clipping to r trims the last column and row of tiles. On a 150 x 90 image
                    // the tiles start at x = 0, 40, 80, 120 and y = 0, 28, 56, 84, and the last
                    // one is 30 x 6.
                    FilterProcess job(nullptr, &f, &src, passSource, buffers[d], StepRect(QRect(x, y, 40, 28) & r, 1),
                                      true, p, QRect());
                    // The bounds are inclusive, as QRect::right() and bottom() are: a 150 pixel
                    // wide image at 0 gives 149.
                    job.imageBounds[0] = r.left();
                    job.imageBounds[1] = r.top();
                    job.imageBounds[2] = r.right();
                    job.imageBounds[3] = r.bottom();
                    job.tables = tables[size_t(p)];
                    f.runTile(buffers[d], passSource, &job);
                    // True after the first tile of a pass and false for its later tiles, so the
                    // hand-over happens once per pass. A filter that read live parameters would
                    // give that first tile the old values and the other tiles the new ones, which
                    // the comparison then finds.
                    if (reached.load(std::memory_order_relaxed) < p) {
                        reached.store(p, std::memory_order_relaxed);
                        while (written.load(std::memory_order_relaxed) < p)
                            QThread::yieldCurrentThread();
                    }
                }
            passSource = buffers[d];
            d ^= 1;
        }
    }));
    worker->start();
    // Mirrors the worker's loop. write(p) runs while the worker is held after its first tile of
    // pass p, and storing p lets it go on. Both loops must run the same n passes, or one side
    // would wait for ever.
    for (int p = 0; p < n; ++p) {
        while (reached.load(std::memory_order_relaxed) < p)
            QThread::yieldCurrentThread();
        write(p);
        written.store(p, std::memory_order_relaxed);
    }
    // result, scratch and the tables are used by the worker through references, so it must have
    // ended before this function returns.
    worker->wait();
    Tsan::joined(&reached);
    delete worker;
    return result;
}

QString solidPng(const QTemporaryDir &dir, const char *name, QRgb colour)
{
    // With all texels alike, it does not matter where or at what scale a filter samples the
    // texture. QImage::save takes the format from the suffix of name, and PNG keeps the colour
    // exactly. The file lasts as long as dir does.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(QLatin1String(name));
    image.save(path);
    return path;
}

} // namespace

// The displacement, texture splat, bokeh and light effect filters with their
// textures and looks from the resources.
class TestTextureFilters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Must come before the first filter is bound, since the filters find their textures
        // through this instance.
        TextureCache::createInstance();
        registerFilterClasses();
    }

    void cleanupTestCase()
    {
        // Bound filters still count as users of their textures, so they are deleted while the
        // cache exists.
        deleteAllFilters();
        TextureCache::destroyInstance();
    }

    void everyTextureLoads()
    {
        // Shared by all the filters made below, which stay alive together so that the cache holds
        // all their textures when they are counted. Qt Test runs the slots in the order they are
        // declared, so this count is taken before the other tests use the cache.
        auto image = randomImage(8, 8, true);
        for (const QString &name : texturedFilters)
            QVERIFY2(boundFilter(name, image.get()), qPrintable(name));
        // 9 shapes, 6 leaks, 3 grunges, the bokeh, 5 displacement maps and
        // the charcoal grain.
        QCOMPARE(TextureCache::instance()->textureCount(), 25);
        // A texture can be in the cache without a user, so a few are also checked for a use count
        // above 0 while the filters live.
        for (const char *path : {":/Textures/Images/Filters/Distort_Noise.png", ":/Textures/Images/Filters/Leak1.png",
                                 ":/Textures/Images/Filters/Grunge3.png", ":/Textures/Images/Filters/Bokeh/Bokeh1.jpg",
                                 ":/Textures/Images/Filters/RingSoft.png"})
            QVERIFY2(TextureCache::instance()->useCount(QLatin1String(path)) > 0, path);
        // Runs before image goes out of scope, as the filters are still bound to it.
        deleteAllFilters();
    }

    // One tile equals any tiling, at every step; whole tiles of splats and
    // irises included.
    void tilingMatches_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("step");
        for (const QString &name : texturedFilters)
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QStringLiteral("%1 step %2").arg(name).arg(step))) << name << step;
    }

    void tilingMatches()
    {
        QFETCH(QString, className);
        QFETCH(int, step);
        auto image = randomImage(150, 90, false);
        Filter *f = boundFilter(className, image.get());
        QVERIFY(f);
        const auto whole = render(*f, *image, step);
        // 40 and 28 are multiples of 4, so tiles begin on the sampling grid at steps 1, 2 and 4.
        // The 150 x 90 image is a multiple of neither, which brings in partial tiles at the right
        // and bottom edges.
        const auto tiled = render(*f, *image, step, 40, 28);
        QCOMPARE(largestDifference(*whole, *tiled, StepRect(image->bounds(), step)), 0);
        destroyFilter(f);
    }

    // Parameters the dialog writes while a pass's tiles run leave that pass
    // as it was set up; the next pass set up takes them.
    void writesDuringAPass_data()
    {
        QTest::addColumn<QString>("className");
        for (const QString &name : texturedFilters)
            QTest::newRow(qPrintable(name)) << name;
    }

    void writesDuringAPass()
    {
        QFETCH(QString, className);
        auto image = randomImage(150, 90, false);
        Filter *f = boundFilter(className, image.get());
        QVERIFY(f);
        const StepRect all(image->bounds(), 1);
        // Taken before any write, since the map is the base from which otherParameters derives
        // each generation.
        const QVariantMap original = f->parameters().toMap();
        const auto clean = render(*f, *image);
        // The lambda passes pass + 1 because generation 0 would leave integers, points and colours
        // unchanged.
        const auto written = renderWithWritesMidPass(
            *f, *image, [&](int pass) { f->setParameters(otherParameters(original, pass + 1)); });
        QCOMPARE(largestDifference(*written, *clean, all), 0);
        // The filter now holds the values of the last write. A run that still looked like clean
        // would mean the writes have no visible effect, and the comparison above would then prove
        // nothing.
        QVERIFY(largestDifference(*render(*f, *image), *clean, all) > 0);
        destroyFilter(f);
    }

    // The same seed gives the same pixels in another instance; another seed
    // other pixels.
    void seedDecides_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("seedName");
        QTest::newRow("spots") << "LightSpotsFilter"
                               << "seed";
        QTest::newRow("leaks") << "LightLeaksFilter"
                               << "seed";
        QTest::newRow("grunge") << "GrungifyFilter"
                                << "seed";
        QTest::newRow("irises") << "LensFlareFilter"
                                << "irisSeed";
    }

    void seedDecides()
    {
        QFETCH(QString, className);
        QFETCH(QString, seedName);
        auto image = randomImage(160, 100, true);
        Filter *a = boundFilter(className, image.get());
        Filter *b = boundFilter(className, image.get());
        // Both instances get the seed by name after binding. setProperty with a name the class
        // does not declare just adds a dynamic property to the object, so a wrong name in the data
        // would not reach the filter.
        a->setProperty(qPrintable(seedName), 99);
        b->setProperty(qPrintable(seedName), 99);
        const StepRect all(image->bounds(), 1);
        QCOMPARE(largestDifference(*render(*a, *image), *render(*b, *image), all), 0);
        // Changing one seed by 1 on an otherwise equal pair shows that the difference comes from
        // the seed alone.
        b->setProperty(qPrintable(seedName), 100);
        QVERIFY(largestDifference(*render(*a, *image), *render(*b, *image), all) > 0);
        destroyFilter(a);
        destroyFilter(b);
    }

    // Settings that add nothing give the source back (the light effects
    // within their dither).
    void neutralGivesSource_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("property");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("spots") << "LightSpotsFilter"
                               << "density" << 0.0f << 0;
        QTest::newRow("leaks") << "LightLeaksFilter"
                               << "density" << 0.0f << 0;
        QTest::newRow("grunge") << "GrungifyFilter"
                                << "density" << 0.0f << 0;
        QTest::newRow("bokeh") << "TextureOverlayFilter"
                               << "density" << 0.0f << 0;
        // These resample the image even when nothing moves, so one level of rounding is allowed;
        // the splat filters above must match exactly.
        for (const char *name : {"DisplaceFilter", "FrostedGlassFilter", "ScratchDistortFilter", "SplashDistortFilter",
                                 "SketchDistortFilter"})
            QTest::newRow(name) << name << "amount" << 0.0f << 1;
        QTest::newRow("light effects") << "LensFlareFilter"
                                       << "globalOpacity" << 0.0f << 3;
        QTest::newRow("light glow") << "LightGlowFilter"
                                    << "globalOpacity" << 0.0f << 3;
    }

    void neutralGivesSource()
    {
        QFETCH(QString, className);
        QFETCH(QString, property);
        QFETCH(float, value);
        QFETCH(int, tolerance);
        auto image = randomImage(120, 80, true);
        Filter *f = boundFilter(className, image.get());
        f->setProperty(qPrintable(property), value);
        // Step 4 is run as well because a preview at a coarse step has to be just as neutral as
        // the full run.
        for (int step : {1, 4})
            QVERIFY(largestDifference(*render(*f, *image, step), *image, StepRect(image->bounds(), step)) <= tolerance);
        destroyFilter(f);
    }

    // A displacement texture of (0, 0) moves every pixel by half the amount
    // up and left; (128, 128) by 0.002 of it.
    void displacementOfTexture_data()
    {
        QTest::addColumn<QRgb>("texel");
        QTest::addColumn<float>("amount");
        QTest::addColumn<int>("shift");
        QTest::newRow("(0, 0) by 8") << qRgb(0, 0, 0) << 8.0f << 4;
        QTest::newRow("(0, 0) by 2") << qRgb(0, 0, 0) << 2.0f << 1;
        // 128 / 255 - 0.5 is about 0.002, so an amount of 5 moves a pixel by about 0.01. That is
        // too little for a whole pixel shift, hence a shift of 0.
        QTest::newRow("(128, 128) by 5") << qRgb(128, 128, 0) << 5.0f << 0;
    }

    void displacementOfTexture()
    {
        QFETCH(QRgb, texel);
        QFETCH(float, amount);
        QFETCH(int, shift);
        // Declared before the filter and so destroyed after it, which keeps the texture file in
        // place for the filter's whole life.
        QTemporaryDir dir;
        TestDistort f(solidPng(dir, "texel.png", texel));
        auto image = randomImage(40, 30, true);
        f.setTarget(nullptr, image.get());
        f.setAmount(amount);
        const auto out = render(f, *image);
        int worst = 0;
        // Starts at shift because the pixel compared lies shift further up and left. With a shift
        // of 4, output (4, 4) is held against source (0, 0), and the first 4 rows and columns,
        // which have no such source pixel, are left out.
        for (int y = shift; y < 30; ++y)
            for (int x = shift; x < 40; ++x)
                worst = std::max(worst,
                                 tilingfixtures::channelDifference(*out->constPixelPtr(x, y),
                                                                   *image->constPixelPtr(x - shift, y - shift)));
        // The shift of 0 is really about 0.01 pixel. Between neighbours 255 levels apart that
        // mixes in about 2.5 levels along each axis, 5 for both, whereas the whole pixel shifts
        // need no more than 1 for rounding.
        QVERIFY2(worst <= (shift == 0 ? 5 : 1), qPrintable(QString::number(worst)));
    }

    // A texture that does not load leaves the image as it was; so does a
    // splat filter that never got its textures.
    void missingTexturesChangeNothing()
    {
        auto image = randomImage(64, 48, true);
        TestDistort missing(QStringLiteral(":/no/such/texture.png"));
        missing.setTarget(nullptr, image.get());
        // Large enough to move pixels visibly if a texture were there, so an unchanged image shows
        // that the missing texture stops the effect.
        missing.setAmount(50.0f);
        QCOMPARE(largestDifference(*render(missing, *image), *image, StepRect(image->bounds(), 1)), 0);

        // Neither of these is given a target, so the full density set below meets filters without
        // textures. The count must then be 0 and the render must leave the source alone.
        GrungifyFilter grunge;
        LightLeaksFilter leaks;
        for (TextureSplatFilter *f : std::initializer_list<TextureSplatFilter *> {&grunge, &leaks}) {
            f->setDensity(1.0f);
            QCOMPARE(f->splatCount(1.0f, 64, 48), 0.0f);
            QCOMPARE(largestDifference(*render(*f, *image), *image, StepRect(image->bounds(), 1)), 0);
        }
    }

    // The worked numbers of the splat counts.
    void splatCounts()
    {
        auto image = randomImage(8, 8, true);
        LightLeaksFilter leaks;
        // The leaks and the grunge are bound before they are asked, since without textures their
        // count is 0. The light spots give their count without a target.
        leaks.setTarget(nullptr, image.get());
        QCOMPARE(leaks.splatCount(0.5f, 1000, 700), 4.0f);
        LightSpotsFilter spots;
        QCOMPARE(spots.splatCount(1.0f, 100, 100), 50.0f);
        // The count is a float and may have a fraction: 12.5 is neither rounded nor cut off.
        QCOMPARE(spots.splatCount(0.5f, 300, 100), 12.5f);
        GrungifyFilter grunge;
        grunge.setTarget(nullptr, image.get());
        QCOMPARE(grunge.splatCount(0.5f, 1024, 512), 5.0f);
    }

    // The charcoal's soft threshold: below lo black, from hi white, a
    // smoothstep between.
    void charcoalTone_data()
    {
        QTest::addColumn<int>("luma");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("tone");
        // With lo = 0 and hi = 1 there is no room for a soft edge: luma 0 gives black and luma 1
        // is already at hi, so it gives white.
        QTest::newRow("lightness 1: black stays") << 0 << 0 << 1 << 0;
        QTest::newRow("lightness 1: any grey is white") << 1 << 0 << 1 << 255;
        QTest::newRow("defaults at lo") << 82 << 82 << 159 << 0;
        QTest::newRow("defaults at hi") << 159 << 82 << 159 << 255;
        // t = 127 / 254 = 0.5, where the smoothstep is 0.5 as well; 0.5 * 255 = 127.5 is cut to
        // 127.
        QTest::newRow("half way") << 127 << 0 << 254 << 127;
        // t = 50 / 200 = 0.25 and t * t * (3 - 2 * t) = 0.0625 * 2.5 = 0.15625. Times 255 that is
        // 39.8, cut to 39, so rounding to nearest would fail this row.
        QTest::newRow("a quarter") << 50 << 0 << 200 << 39;
    }

    void charcoalTone()
    {
        QFETCH(int, luma);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, tone);
        QCOMPARE(CharcoalFilter::toneOf(luma, lo, hi), tone);
    }

    void bokehTone()
    {
        const QByteArray none = TextureOverlayFilter::toneTable(0.0f);
        QCOMPARE(none, QByteArray(256, '\0'));
        const QByteArray full = TextureOverlayFilter::toneTable(1.0f);
        // QByteArray holds char, which may be signed, so values above 127 such as 191 have to be
        // read through quint8.
        QCOMPARE(quint8(full.at(0)), quint8(0));
        QCOMPARE(quint8(full.at(255)), quint8(255));
        QCOMPARE(quint8(full.at(128)), quint8(191)); // 0.75 at the middle
    }

    // On an image of the texture's own proportions the bokeh covers it once:
    // over black, the result is the toned texture pixel for pixel.
    void bokehCoversImageOnce()
    {
        // Takes a use of the texture for the test itself, given back by the release at the end. An
        // empty surface is refused here because the black image takes its size from the texture.
        const ImageSurfaceBase *texture =
            TextureCache::instance()->acquire(QStringLiteral(":/Textures/Images/Filters/Bokeh/Bokeh1.jpg"));
        QVERIFY(texture && !texture->isEmpty());
        ImageSurfaceBase black(texture->width(), texture->height());
        black.fill(0xff000000u);
        TextureOverlayFilter f;
        f.setDensity(0.25f);
        const QByteArray table = TextureOverlayFilter::toneTable(0.25f);
        const auto out = render(f, black, 3);
        // Whole 3 x 3 cells only, as a stepped run computes them.
        for (int y = 0; y + 3 <= black.height(); y += 3)
            for (int x = 0; x + 3 <= black.width(); x += 3) {
                // Goes through the fraction of the image and cuts to an integer, which is not
                // quite the same as using x. In doubles 58 / 100 * 100 comes out just under 58 and
                // gives texel 57.
                const unsigned int t = texture->pixelAt(int(double(x) / black.width() * texture->width()),
                                                        int(double(y) / black.height() * texture->height()));
                // Each channel goes through the tone table on its own, and the alpha of the black
                // image stays at 255. Red, green and blue are taken from bits 16, 8 and 0 and put
                // back in the same places.
                const unsigned int expected = 0xff000000u | (quint8(table.at((t >> 16) & 0xff)) << 16)
                    | (quint8(table.at((t >> 8) & 0xff)) << 8) | quint8(table.at(t & 0xff));
                QVERIFY2(tilingfixtures::channelDifference(*out->constPixelPtr(x, y), expected) <= 1,
                         qPrintable(QStringLiteral("%1 %2: %3 %4").arg(x).arg(y).arg(*out->constPixelPtr(x, y), 0, 16).arg(expected, 0, 16)));
            }
        TextureCache::instance()->release(const_cast<ImageSurfaceBase *>(texture));
    }

    // Setters hold what they get to what the kernels handle.
    void settersClamp_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("property");
        QTest::addColumn<float>("given");
        QTest::addColumn<float>("kept");
        QTest::newRow("spot size 0") << "LightSpotsFilter"
                                     << "size" << 0.0f << 1.0f;
        QTest::newRow("spot size huge") << "LightSpotsFilter"
                                        << "size" << 1e9f << 2000.0f;
        QTest::newRow("density above 1") << "GrungifyFilter"
                                         << "density" << 50.0f << 1.0f;
        // NaN needs its own row because every comparison with it is false, so a limit written with
        // plain comparisons can let it through.
        QTest::newRow("density NaN") << "LightLeaksFilter"
                                     << "density" << float(qQNaN()) << 0.0f;
        QTest::newRow("bokeh density") << "TextureOverlayFilter"
                                       << "density" << -1.0f << 0.0f;
        QTest::newRow("amount huge") << "DisplaceFilter"
                                     << "amount" << 1e12f << 1000.0f;
        QTest::newRow("scale 0") << "SplashDistortFilter"
                                 << "scale" << 0.0f << 1.0f / 64.0f;
        QTest::newRow("iris density") << "LensFlareFilter"
                                      << "irisDensity" << 100.0f << 1.0f;
        QTest::newRow("charcoal softness") << "CharcoalFilter"
                                           << "softness" << 3.0f << 1.0f;
    }

    void settersClamp()
    {
        QFETCH(QString, className);
        QFETCH(QString, property);
        QFETCH(float, given);
        QFETCH(float, kept);
        // No target is set: the setters must hold their limits on a filter that is not bound yet.
        // If a property name were wrong, the dynamic property would give back the value as given,
        // and the comparison with kept would fail.
        Filter *f = createFilter(className);
        f->setProperty(qPrintable(property), given);
        QCOMPARE(f->property(qPrintable(property)).toFloat(), kept);
        destroyFilter(f);
    }

    // The looks come with thumbnails; choosing one keeps the light where it
    // is; the light is a parameter (project files, undo) but never in a
    // preset.
    void lightEffectLooks()
    {
        auto image = randomImage(200, 100, true);
        auto *f = qobject_cast<LensFlareFilter *>(createFilter(QStringLiteral("LensFlareFilter")));
        f->setTarget(nullptr, image.get());
        // Binding to the 200 x 100 image places the light a quarter of the way in: 200 / 4 = 50
        // and 100 / 4 = 25.
        QCOMPARE(f->lightPos(), QPoint(50, 25));
        QCOMPARE(f->presetIdx(), 0);
        auto *model = f->presets();
        QCOMPARE(model->property("count").toInt(), 9);
        // Moved away from the place that binding chose, so that a look which put the light back
        // there would be noticed.
        f->setLightPos(QPoint(5, 7));
        f->setPresetIdx(3);
        QCOMPARE(f->lightPos(), QPoint(5, 7));
        // Shows that look 3 was really applied, so the unchanged light is not just the result of a
        // choice that did nothing.
        QCOMPARE(f->streakHeight(), 0.05f);
        const QVariantMap params = f->parameters().toMap();
        QCOMPARE(params.value(QStringLiteral("lightPos")).toPoint(), QPoint(5, 7));
        QVERIFY(!params.contains(QStringLiteral("presetIdx")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mine.plf"));
        QVERIFY(saveFilterPreset(f, path));
        const QVariantMap stored = readFilterPreset(path).toMap();
        QVERIFY(stored.contains(QStringLiteral("irisSeed")));
        QVERIFY(!stored.contains(QStringLiteral("lightPos")));
        // Binding to an image of the same width keeps the light.
        f->setTarget(nullptr, image.get());
        QCOMPARE(f->lightPos(), QPoint(5, 7));
        destroyFilter(f);
    }

    // irisDensity 0 draws exactly one iris; on an image 3 pixels wide the
    // irises have no size and no NaN reaches a colour.
    void irisCountAndNarrowImage()
    {
        auto image = randomImage(64, 64, true);
        LensFlareFilter f;
        f.setTarget(nullptr, image.get());
        f.setIrisDensity(0.0f);
        ImageSurfaceBase layer(image->bounds());
        // Runs pass 0 by hand because the test needs the job's own counter afterwards, which
        // render does not give back. The tables are made after setIrisDensity, so they hold the
        // density of 0.
        FilterProcess job(nullptr, &f, image.get(), image.get(), &layer, StepRect(image->bounds(), 1), true, 0,
                          QRect());
        job.tables = f.beginPass(0);
        f.runTile(&layer, image.get(), &job);
        // The image has 64 rows but the total is 1, so in this pass the counter counts irises and
        // not image rows.
        QCOMPARE(int(job.rowsTotal), 1);

        // From here to the end of this test a warning counts as a failure, so a bad value that Qt
        // would merely log is caught too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        auto narrow = randomImage(3, 40, true);
        LensFlareFilter thin;
        thin.setTarget(nullptr, narrow.get());
        // Turning off the glow, sparkle and streak leaves the irises as the one part that could
        // change the picture. With them at full strength and size, the result may still differ
        // from the source by no more than 3 levels.
        thin.setGlowStrength(0.0f);
        thin.setSparkleStrength(0.0f);
        thin.setStreakStrength(0.0f);
        thin.setIrisStrength(1.0f);
        thin.setIrisSize(1.0f);
        QVERIFY(largestDifference(*render(thin, *narrow), *narrow, StepRect(narrow->bounds(), 1)) <= 3);
    }

    // Light Glow draws neither streaks nor irises, whatever they hold.
    void lightGlowHasNoStreakOrIris()
    {
        auto image = randomImage(80, 60, true);
        LightGlowFilter f;
        f.setTarget(nullptr, image.get());
        f.setGlowStrength(0.0f);
        f.setSparkleStrength(0.0f);
        f.setStreakStrength(1.0f);
        f.setIrisStrength(1.0f);
        QVERIFY(largestDifference(*render(f, *image), *image, StepRect(image->bounds(), 1)) <= 2);
        // Setting the light colour sets both the sparkle and the glow colour, so this filter has
        // one colour for the two.
        f.setLightCol(QColor(10, 20, 30));
        QCOMPARE(f.sparkleCol(), QColor(10, 20, 30));
        QCOMPARE(f.glowCol(), QColor(10, 20, 30));
    }

    // An adjustment layer of a two-pass generator runs both passes inside
    // each block: the same image as the filter run on its own.
    void adjustmentLayerRunsEveryPass_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("spots") << "LightSpotsFilter";
        QTest::newRow("light effects") << "LensFlareFilter";
    }

    void adjustmentLayerRunsEveryPass()
    {
        QFETCH(QString, className);
        auto image = randomImage(96, 64, true);
        auto *f = qobject_cast<PointFilter *>(boundFilter(className, image.get()));
        QVERIFY(f);
        f->setIsAdjustmentLayer(true);
        AdjustmentLayer layer(nullptr, f);
        // Binding to the layer may draw a new seed; the one set here counts.
        if (f->metaObject()->indexOfProperty("seed") >= 0)
            f->setProperty("seed", 1234);
        // Rendered after the seed is set and from the same filter object that the layer uses, so
        // both runs share all their settings, the irisSeed included.
        const auto expected = render(*f, *image, 2);
        layer.prepareForComposite();
        ImageSurfaceBase scratch(image->bounds());
        // Starts at x = 32, inside the image and on the grid of step 2. Passes that took the
        // block's corner for the image's corner would place their pattern wrongly and fail the
        // comparison.
        const StepRect block(QRect(32, 0, 64, 64), 2);
        // Compares addresses: the layer must hand back the scratch surface it was given to draw
        // in, not the image below it.
        QCOMPARE(layer.sourceSurface(&scratch, image.get(), block), &scratch);
        QCOMPARE(largestDifference(scratch, *expected, block), 0);
    }
};

QTEST_MAIN(TestTextureFilters)

} // namespace tst_texturefilters

#include "tst_texturefilters.moc"
