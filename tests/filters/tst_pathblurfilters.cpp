/*
 * Checks the motion, radial and zoom blurs by running them over small synthetic surfaces and
 * comparing pixels. Most tests build a filter with makeFilter, set it through its Qt property
 * names, push the source through runPassesInTiles into a second surface, and measure that against
 * the source, a worked value or another run. The rest read settings, rectangles and pointer
 * handling straight from the filter. Filters and surfaces are local to each test, so no test
 * depends on another having run.
 */
#include "DirectionalBlurFilter.h"
#include "MotionBlurFilter.h"
#include "SurfacePatterns.h"
#include "TilingFixtures.h"

#include <QRandomGenerator>
#include <QTest>
#include "TestMain.h"
#include <cmath>
#include <limits>
#include <memory>

namespace tst_pathblurfilters {

using namespace tilingfixtures;

namespace {

// Any kind other than "motion" and "radial" gives the zoom blur, so a misspelt kind in a data row
// quietly tests zoom instead of failing.
std::unique_ptr<Filter> makeFilter(const QString &kind)
{
    if (kind == "motion")
        return std::make_unique<MotionBlurFilter>();
    if (kind == "radial")
        return std::make_unique<RadialBlurFilter>();
    return std::make_unique<ZoomBlurFilter>();
}

// Random colours with random alpha, a quarter of them transparent.
void fillRandom(ImageSurfaceBase &s, quint32 seed)
{
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    QRandomGenerator rng(seed);
    unsigned int *p = s.pixels();
    // The index runs straight through all rows, which relies on the surface holding them without
    // padding. The cast comes before the multiplication so that the pixel count is computed in
    // qsizetype and not in int. Transparent pixels keep random colour bits, because only the alpha
    // byte is cleared.
    for (qsizetype i = 0; i < qsizetype(s.width()) * s.height(); ++i)
        p[i] = rng.bounded(4) == 0 ? rng.generate() & 0x00ffffffu : rng.generate();
}

// Marks pixels that no filter has written. It differs from the flat colour 0xff204060 by far more
// than one level in every channel, so a blurred flat area can't produce it by rounding.
const unsigned int poison = 0x12345678u;

// Gentle gradients, as in a photograph.
void fillSmooth(ImageSurfaceBase &s)
{
    // On the 96 x 72 image used below nothing wraps: red ends at 2 x 95 = 190, green at 3 x 71 =
    // 213, and blue swings between 28 and 228. From width 129 or height 87 on, the modulo would
    // add hard edges and the gradients would no longer be gentle.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            *s.pixelPtr(x, y) = 0xff000000u | unsigned(2 * x % 256) << 16 | unsigned((3 * y) % 256) << 8
                | unsigned(128 + int(100 * std::sin((x + y) * 0.1)));
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. Q_OBJECT in a .cpp file needs the .moc include at the end, or the class's
// meta-object code is not built.
class TestPathBlurFilters : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        MotionBlurFilter motion;
        RadialBlurFilter radial;
        ZoomBlurFilter zoom;
        QCOMPARE(motion.name(), QString("Motion Blur"));
        QCOMPARE(radial.name(), QString("Radial Blur"));
        QCOMPARE(zoom.name(), QString("Zoom Blur"));
        QCOMPARE(motion.distance(), 20.0f);
        // 5 degrees in radians.
        QCOMPARE(radial.angle(), 0.0872665f);
        QCOMPARE(zoom.amount(), 0.2f);
        QCOMPARE(motion.passCount(true), 1);
        QCOMPARE(radial.passCount(true), 3);
        QCOMPARE(zoom.passCount(false), 1);
        QCOMPARE(motion.controls(), QString("FilterDialogs/MotionBlurControls.qml"));
        QCOMPARE(radial.controls(), QString("FilterDialogs/RadialBlurControls.qml"));
        QCOMPARE(zoom.controls(), QString("FilterDialogs/ZoomBlurControls.qml"));
        // The path can reach 20 pixels to either side: 10 - 20 = -10 and 5 + 2 x 20 = 45. The
        // height stays 5 because the path is horizontal here.
        QCOMPARE(motion.affectedRect(QRect(10, 10, 5, 5)), QRect(-10, 10, 45, 5));
        // A centre outside the image still grows the rectangle by the path.
        zoom.setCentre(QPoint(-100, -100));
        zoom.setAmount(1.0f);
        // The rectangle grows by 20 towards the centre and by 23 away from it, since -20 + 54 = 34
        // and 34 - 11 = 23.
        QCOMPARE(zoom.affectedRect(QRect(0, 0, 11, 11)), QRect(-20, -20, 54, 54));
    }

    void parametersAreClamped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("expected");
        // Comparisons with NaN are false, so an ordinary clamp such as std::clamp hands it back
        // unchanged. The NaN rows therefore expect a definite 0.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("distance below") << "motion" << "distance" << -5.0f << 0.0f;
        QTest::newRow("distance above") << "motion" << "distance" << 5000.0f << 1000.0f;
        QTest::newRow("distance NaN") << "motion" << "distance" << nan << 0.0f;
        QTest::newRow("angle infinite") << "motion" << "angle" << inf << 0.0f;
        // The upper limit is 15 degrees in radians. The motion blur's angle has the same key but
        // is a direction, so its row tests only a value that isn't finite.
        QTest::newRow("radial angle above") << "radial" << "angle" << 1.0f << 0.2617994f;
        QTest::newRow("radial angle below") << "radial" << "angle" << -1.0f << 0.0f;
        QTest::newRow("zoom amount above") << "zoom" << "amount" << 3.0f << 1.0f;
        QTest::newRow("zoom amount NaN") << "zoom" << "amount" << nan << 0.0f;
    }

    void parametersAreClamped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(float, value);
        QFETCH(float, expected);
        std::unique_ptr<Filter> f = makeFilter(kind);
        // The value goes in through the parameter map and is read back as a property, so the row
        // fails if the key is not known by the same name on both routes.
        f->setParameters(QVariantMap{{key, value}});
        QCOMPARE(f->property(key.toLatin1()).toFloat(), expected);
    }

    // Every tap lands on the pixel itself (a motion window of one sample).
    void neutralSettingsReturnTheSource_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("motion distance 0") << "motion" << "distance" << 1;
        QTest::newRow("radial angle 0") << "radial" << "angle" << 0;
        QTest::newRow("zoom amount 0") << "zoom" << "amount" << 0;
    }

    void neutralSettingsReturnTheSource()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(int, tolerance);
        const QRect image(0, 0, 48, 40);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 8);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setProperty(key.toLatin1(), 0.0f);
        // Gives the motion blur a horizontal direction. On a class without this property,
        // setProperty only adds a dynamic one, which lets a single body serve all three kinds.
        f->setProperty("angle", 0.0f);
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        QVERIFY(largestDifference(out, src, StepRect(image)) <= tolerance);
    }

    void flatAreaStaysFlat_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<float>("angle");
        QTest::newRow("motion 30 degrees") << "motion" << 0.5235988f;
        // 0.2 stays below the radial limit of 0.2617994.
        QTest::newRow("radial") << "radial" << 0.2f;
        QTest::newRow("zoom") << "zoom" << 0.0f;
    }

    void flatAreaStaysFlat()
    {
        QFETCH(QString, kind);
        QFETCH(float, angle);
        const QRect image(0, 0, 40, 30);
        ImageSurfaceBase src(image), out(image);
        src.fill(0xff3080d0u);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setProperty("angle", angle);
        // An off-centre point gives long paths towards the far corner. Paths also run past the
        // image's edge, so mixing in black or transparent samples from outside would shift the
        // flat colour by more than the one level allowed for rounding.
        f->setProperty("centre", QPoint(5, 7));
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        QVERIFY(largestDifference(out, src, StepRect(image)) <= 1);
    }

    // A white column in black, blurred across by 2 pixels: a window of three
    // samples takes a third of the white.
    void motionWindowAverages()
    {
        const QRect image(0, 0, 20, 8);
        ImageSurfaceBase src(image), out(image);
        src.fill(0xff000000u);
        for (int y = 0; y < 8; ++y)
            *src.pixelPtr(10, y) = 0xffffffffu;
        MotionBlurFilter f;
        f.setDistance(2.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // 255 / 3 = 85 = 0x55. The windows of columns 9, 10 and 11 each hold column 10 once; that
        // of column 12 spans 11 to 13 and misses it.
        QCOMPARE(*out.pixelPtr(9, 4), 0xff555555u);
        QCOMPARE(*out.pixelPtr(10, 4), 0xff555555u);
        QCOMPARE(*out.pixelPtr(11, 4), 0xff555555u);
        QCOMPARE(*out.pixelPtr(12, 4), 0xff000000u);
    }

    // Lines and the gap fill write every sampled pixel of the tile and
    // nothing else.
    void motionWritesExactlyTheSampledPixels_data()
    {
        QTest::addColumn<float>("degrees");
        QTest::addColumn<int>("step");
        // Covers both axes, the diagonal and two oblique directions, each at three steps, which
        // makes 15 rows.
        for (float degrees : {0.0f, 45.0f, 90.0f, 117.0f, 163.0f})
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 degrees step %2").arg(degrees).arg(step))) << degrees << step;
    }

    void motionWritesExactlyTheSampledPixels()
    {
        QFETCH(float, degrees);
        QFETCH(int, step);
        const QRect image(0, 0, 64, 48);
        ImageSurfaceBase src(image), out(image);
        fillPattern(&src, 1);
        src.fill(0xff204060u);
        out.fill(poison);
        MotionBlurFilter f;
        f.setAngle(degrees * 3.14159265f / 180.0f);
        f.setDistance(9.0f);
        // Tiles of 24 x 16 start at multiples of every step tested, and 64 = 24 + 24 + 16 leaves a
        // narrower last column.
        runPassesInTiles(f, &src, &out, StepRect(image, step), false, 24, 16);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool sampled = x % step == 0 && y % step == 0;
                // One comparison checks both directions: a sampled pixel still holding poison was
                // missed, and any other pixel without it was overwritten.
                QCOMPARE(*out.pixelPtr(x, y) == poison, !sampled);
                if (sampled)
                    QVERIFY(channelDifference(*out.pixelPtr(x, y), 0xff204060u) <= 1);
            }
    }

    // The pixel at the centre has a path of length 0 in every pass.
    void centreIsNotBlurred_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("radial") << "radial";
        QTest::newRow("zoom") << "zoom";
    }

    void centreIsNotBlurred()
    {
        QFETCH(QString, kind);
        const QRect image(0, 0, 60, 50);
        ImageSurfaceBase src(image), out(image);
        fillRandom(src, 3);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setProperty("angle", 0.25f);
        f->setProperty("amount", 1.0f);
        f->setProperty("centre", QPoint(21, 17));
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        QCOMPARE(*out.pixelPtr(21, 17), *src.pixelPtr(21, 17));
        // Guards against passing for the wrong reason: a filter that merely copied the source
        // would also keep the centre pixel.
        QVERIFY(largestDifference(out, src, StepRect(image)) > 8);
    }

    // Radial and zoom blur compute each pixel alone. The motion blur's lines
    // start at each tile's edge and carry their value across onto the pixel
    // grid, so on a photograph-like image a tiling moves a value by a few
    // levels at most, more at a coarse preview step.
    void tilingDoesNotShow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("finalRender");
        QTest::addColumn<int>("tolerance");
        for (int step : {1, 2, 4}) {
            QTest::newRow(qPrintable(QString("radial step %1").arg(step))) << "radial" << step << (step == 1) << 0;
            QTest::newRow(qPrintable(QString("zoom step %1").arg(step))) << "zoom" << step << (step == 1) << 0;
            // The tolerance is 2 levels at steps 1 and 2, and 4 at step 4. Motion runs as a
            // preview even at step 1, while the other two use the final render there.
            QTest::newRow(qPrintable(QString("motion step %1").arg(step))) << "motion" << step << false << std::max(2, step);
        }
    }

    void tilingDoesNotShow()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        QFETCH(bool, finalRender);
        QFETCH(int, tolerance);
        const QRect image(0, 0, 96, 72);
        ImageSurfaceBase src(image), whole(image), tiled(image);
        // The motion tolerance holds only for gentle gradients; across the hard changes of a busy
        // pattern a small shift could cost many levels. Radial and zoom must match exactly, so
        // they can take the pattern.
        if (kind == "motion")
            fillSmooth(src);
        else
            fillPattern(&src, 6);
        std::unique_ptr<Filter> f = makeFilter(kind);
        f->setProperty("centre", QPoint(40, 30));
        f->setProperty("angle", 0.6f);
        f->setProperty("amount", 0.8f);
        const StepRect rect(image, step);
        runPassesInTiles(*f, &src, &whole, rect, finalRender);
        // 72 / 16 = 4.5, so the bottom row of tiles is only half as high as the others.
        runPassesInTiles(*f, &src, &tiled, rect, finalRender, 24, 16);
        QVERIFY(largestDifference(whole, tiled, rect) <= tolerance);
    }

    void centreFollowsThePressedPointer()
    {
        RadialBlurFilter f;
        // The coordinates are cut towards zero: 12.9 gives 12 where rounding would give 13, and
        // -3.5 gives -3 where floor would give -4.
        const float press[2] = {12.9f, -3.5f};
        f.mousePress(nullptr, nullptr, press, 0.5f);
        QCOMPARE(f.centre(), QPoint(12, -3));
        const float hover[2] = {40.0f, 40.0f};
        // The last argument tells a hover from a drag: at 0 the centre stays put, above 0 it
        // follows the pointer. The handlers must also cope with null for their first two
        // arguments.
        f.mouseMove(nullptr, nullptr, hover, 0.0f);
        QCOMPARE(f.centre(), QPoint(12, -3));
        f.mouseMove(nullptr, nullptr, hover, 1.0f);
        QCOMPARE(f.centre(), QPoint(40, 40));
    }
};

QTEST_GUILESS_MAIN(TestPathBlurFilters)

} // namespace tst_pathblurfilters

#include "tst_pathblurfilters.moc"
