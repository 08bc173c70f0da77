/*
 * Checks five image filters: high pass, clarity, soften skin, photocopy and drop shadow. The first
 * tests only set and read parameters; the others paint a small source surface, run the filter's
 * passes into a second one with runPassesInTiles and compare pixels. Each test makes its own
 * filters and surfaces, so none relies on another having run. Where the blur depends on the image
 * size, the target has to be set before the passes run.
 */
#include "BlurEffectFilters.h"
#include "SurfacePatterns.h"
#include "TilingFixtures.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <memory>

namespace tst_blureffectfilters {

using namespace tilingfixtures;

namespace {

// Any kind without a branch gives the drop shadow, which is how "drop shadow" itself gets here. A
// new kind needs its own branch, or its rows would test the shadow instead.
std::unique_ptr<Filter> makeEffect(const QString &kind)
{
    if (kind == "high pass")
        return std::make_unique<HighPassFilter>();
    if (kind == "clarity")
        return std::make_unique<ClarityFilter>();
    if (kind == "soften skin")
        return std::make_unique<SmoothSkinFilter>();
    if (kind == "photocopy")
        return std::make_unique<PhotocopyFilter>();
    return std::make_unique<DropShadowFilter>();
}

// An opaque square of colour on a transparent 40 x 40 image.
void square(ImageSurfaceBase &s, const QRect &r, unsigned int colour)
{
    // Wipes whatever the caller had painted, so any other background has to be drawn after this
    // call.
    s.fill(0);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            *s.pixelPtr(x, y) = colour;
}

} // namespace

class TestBlurEffectFilters : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndClamps()
    {
        HighPassFilter highPass;
        ClarityFilter clarity;
        SmoothSkinFilter skin;
        PhotocopyFilter photocopy;
        DropShadowFilter shadow;
        QCOMPARE(highPass.name(), QString("High Pass"));
        QCOMPARE(clarity.name(), QString("Enhance Clarity"));
        QCOMPARE(skin.name(), QString("Soften Skin"));
        QCOMPARE(photocopy.name(), QString("Photocopy"));
        QCOMPARE(shadow.name(), QString("DropShadow"));
        QCOMPARE(shadow.controls(), QString("FilterDialogs/DropShadowControls.qml"));
        QCOMPARE(skin.canvasControls(), QString("FilterControls/Clarity.qml"));
        QCOMPARE(highPass.passCount(true), 3);
        QCOMPARE(highPass.tileMode(0), 1);
        QCOMPARE(highPass.tileMode(2), 2);
        QCOMPARE(clarity.amount(), 0.25f);
        QCOMPARE(skin.strength(), 0.75f);
        QCOMPARE(photocopy.blurX(), 4.0f);
        // Opacity of the detail: clarity's smoothing is weaker than skin's.
        QCOMPARE(clarity.detailOpacity(-0.4f), 0.4f * 0.18f);
        // Soften skin uses a negative amount in full, where clarity takes 0.18 of it: -0.4 gives
        // 0.072. Clarity scales the two signs differently, as an amount of 1 gives 0.35.
        QCOMPARE(skin.detailOpacity(-0.75f), 0.75f);
        QCOMPARE(clarity.detailOpacity(1.0f), 0.35f);
        // Clamped to the dialogs' ranges.
        photocopy.setRadius(0.0f);
        QCOMPARE(photocopy.radius(), 1.0f);
        // The blur follows the clamped radius, not the 0 that was passed in.
        QCOMPARE(photocopy.blurX(), 1.0f);
        photocopy.setStrength(1e9f);
        QCOMPARE(photocopy.strength(), 20.0f);
        shadow.setRadius(1e9f);
        shadow.setDistance(-5.0f);
        // NaN compares false with both ends of a range, so simple limit checks can let it through;
        // the setter must turn it into 0.
        shadow.setOpacity(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(shadow.radius(), 100.0f);
        QCOMPARE(shadow.distance(), 0.0f);
        QCOMPARE(shadow.opacity(), 0.0f);
        clarity.setAmount(-7.0f);
        QCOMPARE(clarity.amount(), -1.0f);
    }

    void strengthIsNegatedAmount()
    {
        SmoothSkinFilter skin;
        QStringList order;
        // The three slots run directly inside setStrength, as everything lives on one thread, so
        // the list records the order in which the signals are sent.
        connect(&skin, &ClarityFilter::amountChanged, this, [&] { order << "amount"; });
        connect(&skin, &Filter::parameterChanged, this, [&] { order << "parameter"; });
        connect(&skin, &SmoothSkinFilter::strengthChanged, this, [&] { order << "strength"; });
        // Has to differ from the default strength of 0.75, or there would be no change to
        // announce.
        skin.setStrength(0.5f);
        QCOMPARE(skin.amount(), -0.5f);
        QCOMPARE(order, QStringList({"amount", "parameter", "strength"}));
        // Setting the value it already has must send nothing, so the list keeps its three entries.
        skin.setStrength(0.5f);
        QCOMPARE(order.size(), 3);
    }

    void clarityBlurFollowsImageSize()
    {
        ImageSurfaceBase target(QRect(0, 0, 300, 100));
        ClarityFilter clarity;
        SmoothSkinFilter skin;
        clarity.setTarget(nullptr, &target);
        skin.setTarget(nullptr, &target);
        // 400 is the target's width plus its height, 300 + 100. Clarity's blur comes to 4 and
        // soften skin's to 1.2.
        QCOMPARE(clarity.blurX(), 400.0f * 2.0f * 0.005f);
        QCOMPARE(skin.blurX(), 400.0f * 0.6f * 0.005f);
    }

    // Flat images: high pass gives mid grey, photocopy white, clarity at
    // amount 0 the source.
    void flatImages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("expected");
        QTest::newRow("high pass") << "high pass" << 0x80808080u;
        QTest::newRow("photocopy") << "photocopy" << 0x80ffffffu;
        QTest::newRow("clarity amount 0") << "clarity" << 0x80a0b0c0u;
    }

    void flatImages()
    {
        QFETCH(QString, kind);
        QFETCH(uint, expected);
        const QRect image(0, 0, 30, 20);
        ImageSurfaceBase src(image), out(image);
        // Half-transparent on purpose: each expected colour keeps the alpha of 0x80, so a filter
        // that changed alpha would fail as well.
        src.fill(0x80a0b0c0u);
        std::unique_ptr<Filter> f = makeEffect(kind);
        // The cast gives null for the other kinds, which keep their defaults. Clarity starts at
        // 0.25 and needs the 0 its row is named after.
        if (auto *clarity = qobject_cast<ClarityFilter *>(f.get()))
            clarity->setAmount(0.0f);
        runPassesInTiles(*f, &src, &out, StepRect(image), true);
        for (QPoint p : {QPoint(0, 0), QPoint(15, 10), QPoint(29, 19)})
            QCOMPARE(*out.pixelPtr(p.x(), p.y()), expected);
    }

    void clarityAmountZeroKeepsDetail()
    {
        const QRect image(0, 0, 30, 20);
        ImageSurfaceBase src(image), out(image);
        // A flat image hides a blur, since blurring leaves it as it is. The pattern has detail to
        // lose, so a difference of 0 shows that the blurred copy adds nothing at amount 0.
        fillPattern(&src, 2);
        ClarityFilter f;
        f.setAmount(0.0f);
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        QCOMPARE(largestDifference(out, src, StepRect(image)), 0);
    }

    void photocopyDarkensEdges()
    {
        const QRect image(0, 0, 40, 40);
        ImageSurfaceBase src(image), out(image);
        src.fill(0xffffffffu);
        square(src, QRect(10, 10, 20, 20), 0xff000000u);
        // square() has cleared everything outside the black square to transparent, so the
        // surroundings are made white again here.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (!QRect(10, 10, 20, 20).contains(x, y))
                    *src.pixelPtr(x, y) = 0xffffffffu;
        PhotocopyFilter f;
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // The middle of the black square comes out white: the filter darkens by contrast with the
        // surroundings, not by how dark a pixel is. Only the square's border, such as column 10,
        // turns dark.
        QCOMPARE(*out.pixelPtr(20, 20), 0xffffffffu);
        QCOMPARE(*out.pixelPtr(2, 2), 0xffffffffu);
        QVERIFY((*out.pixelPtr(10, 20) & 0xff) < 128);
    }

    // The shadow lies under the content, moved along the angle; at opacity
    // 0 the content stands on a transparent shadow.
    void dropShadow_data()
    {
        QTest::addColumn<float>("distance");
        QTest::addColumn<float>("angle");
        QTest::addColumn<float>("opacity");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("no distance") << 0.0f << 45.0f << 0.75f << QPoint(0, 0);
        QTest::newRow("down 10") << 10.0f << 90.0f << 0.75f << QPoint(0, 10);
        // Offsets drop their fraction: 10 * cos 45 is 7.07 and gives 7, and in the next row 5 *
        // cos 225 is -3.54 and gives -3, not -4.
        QTest::newRow("45 degrees") << 10.0f << 45.0f << 0.5f << QPoint(7, 7);
        QTest::newRow("left up") << 5.0f << 225.0f << 1.0f << QPoint(-3, -3);
        QTest::newRow("opacity 0") << 10.0f << 0.0f << 0.0f << QPoint(10, 0);
    }

    void dropShadow()
    {
        QFETCH(float, distance);
        QFETCH(float, angle);
        QFETCH(float, opacity);
        QFETCH(QPoint, offset);
        const QRect image(0, 0, 40, 40);
        ImageSurfaceBase src(image), out(image);
        // Covers 12..19 both ways, so the offsets used, from -3 to 10, keep the shadow within
        // 9..29 and clear of the image's edges.
        const QRect content(12, 12, 8, 8);
        square(src, content, 0xff2040c0u);
        DropShadowFilter f;
        f.setDistance(distance);
        f.setAngle(angle);
        f.setOpacity(opacity);
        // Without blur the shadow has hard edges, so every pixel can be compared exactly.
        f.setRadius(0.0f);
        QCOMPARE(f.shadowOffset(), offset);
        // This is where the shadow falls, not its union with the content's own place.
        QCOMPARE(f.affectedRect(content), content.translated(offset));
        runPassesInTiles(f, &src, &out, StepRect(image), true);
        // The fraction is dropped: opacity 0.75 gives 191 and 0.5 gives 127. The shadow is black,
        // so alpha is its only non-zero channel.
        const int shadowAlpha = int(255.0f * opacity);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const unsigned int p = *out.pixelPtr(x, y);
                // Content is tested first because it is opaque and hides the shadow where the two
                // overlap.
                if (content.contains(x, y))
                    QCOMPARE(p, 0xff2040c0u);
                else if (content.translated(offset).contains(x, y))
                    QCOMPARE(p, unsigned(shadowAlpha) << 24);
                else
                    QCOMPARE(p, 0u);
            }
    }

    // One tile or many, at any step, give the same image. The tent blur's
    // running sums start at each tile's edge, so at a coarse step the blurred
    // image may round a level apart, which photocopy's strength of 2 doubles.
    void tilingAgrees_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("tolerance");
        const std::pair<const char *, int> kinds[] = {
            {"high pass", 0}, {"clarity", 1}, {"soften skin", 1}, {"photocopy", 2}, {"drop shadow", 0}};
        // Makes 15 rows, three steps for each kind. At step 1 the tolerance is dropped, so
        // photocopy may differ by 2 at steps 2 and 4 but must match exactly at step 1.
        for (const auto &[kind, tolerance] : kinds)
            for (int step : {1, 2, 4})
                QTest::newRow(qPrintable(QString("%1 step %2").arg(kind).arg(step)))
                    << QString(kind) << step << (step == 1 ? 0 : tolerance);
    }

    void tilingAgrees()
    {
        QFETCH(QString, kind);
        QFETCH(int, step);
        QFETCH(int, tolerance);
        // Neither side is a multiple of 16, 12, 2 or 4, so the tiles and the coarser steps do not
        // fit evenly at the right and bottom.
        const QRect image(0, 0, 61, 43);
        ImageSurfaceBase src(image), whole(image), tiled(image);
        fillPattern(&src, 6);
        std::unique_ptr<Filter> f = makeEffect(kind);
        // Clarity and soften skin size their blur from the target, so it is set before the first
        // run and both runs use the same blur.
        f->setTarget(nullptr, &src);
        runPassesInTiles(*f, &src, &whole, StepRect(image, step), step == 1);
        runPassesInTiles(*f, &src, &tiled, StepRect(image, step), step == 1, 16, 12);
        // Only pixels on the step's grid are compared.
        const StepRect sampled(alignToStep(StepRect(image, step), image), step);
        QVERIFY(largestDifference(whole, tiled, sampled) <= tolerance);
    }
};

QTEST_GUILESS_MAIN(TestBlurEffectFilters)

} // namespace tst_blureffectfilters

#include "tst_blureffectfilters.moc"
