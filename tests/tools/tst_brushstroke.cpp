/*
 * Checks how a stroke turns pen points into dabs. begin() starts a stroke, addPoint() continues it
 * and returns false once the pressure is 0, and the dabs go to a BrushSurface, which here just
 * keeps them for inspection. Between points the stroke carries the distance left to the next dab
 * and, for smudging, the colour picked up so far, so the results depend on the order of calls. The
 * last tests cover the splitting of a region into strips and the real surface of a project, where
 * dabs wait in a queue and refer to mip levels owned by the settings.
 */
#include "BitmapLayer.h"
#include "BrushPresets.h"
#include "BrushSettings.h"
#include "BrushStroke.h"
#include "BrushSurface.h"
#include "Dab.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "TextureCache.h"

#include <QTest>
#include "TestMain.h"

#include <memory>
#include <vector>

namespace tst_brushstroke {

namespace {

// Keeps every dab it is given.
struct RecordingSurface : BrushSurface {
    // White stands out where black is expected: the smudge row without a sample surface would fail
    // if the stroke took its colour from here.
    QColor sampleColour(const float *, float, bool) override { return Qt::white; }
    // Takes ownership of the dab. The order of submission is kept, and the tests index by it.
    void submitDab(Dab *dab) override { dabs.emplace_back(dab); }
    QRect bounds() override { return area; }

    QRect area = QRect(0, 0, 100, 100);
    std::vector<std::unique_ptr<Dab>> dabs;
};

// A straight stroke from a to b at full pressure, released at b.
void drawLine(BrushSettings &settings, RecordingSurface &surface, BrushStroke &stroke, QPointF a, QPointF b,
              const ImageSurfaceBase *sample = nullptr)
{
    const float start[2] = {float(a.x()), float(a.y())};
    const float end[2] = {float(b.x()), float(b.y())};
    stroke.begin(&settings, &surface, sample, start, 1.0f);
    // A failing check returns from this helper only, and the calling test carries on with the dabs
    // it has.
    QVERIFY(stroke.addPoint(&settings, &surface, end, 1.0f));
    // Pressure 0 at the same point is the release; it ends the stroke without adding length.
    QVERIFY(!stroke.addPoint(&settings, &surface, end, 0.0f));
}

} // namespace

// The tests rely on the defaults of BrushSettings unless they set a value: size 16, spacing 0.15,
// hardness 1 and a tip without an image.
class TestBrushStroke : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        TextureCache::createInstance();
        BrushPresetManager::createInstance();
    }
    void cleanup()
    {
        BrushPresetManager::destroyInstance();
        TextureCache::destroyInstance();
    }

    void singleClick_data()
    {
        QTest::addColumn<bool>("orient");
        QTest::addColumn<int>("atPress");
        QTest::newRow("plain") << false << 1;
        // An orienting brush has no direction yet at the press, so its first dab has to wait.
        QTest::newRow("orienting") << true << 0;
    }
    // A click without movement leaves one dab on the click point: at the
    // press, or for an orienting brush at the release.
    void singleClick()
    {
        QFETCH(bool, orient);
        QFETCH(int, atPress);
        BrushSettings settings;
        settings.setOrientAlongPath(orient);
        RecordingSurface surface;
        BrushStroke stroke;
        const float at[2] = {10.5f, 20.25f};
        stroke.begin(&settings, &surface, nullptr, at, 0.8f);
        QCOMPARE(int(surface.dabs.size()), atPress);
        QVERIFY(!stroke.addPoint(&settings, &surface, at, 0.0f));
        QCOMPARE(int(surface.dabs.size()), 1);
        const Dab &dab = *surface.dabs.front();
        QCOMPARE(dab.x, 10.5f);
        QCOMPARE(dab.y, 20.25f);
        // Pressure 0.8 does not shrink the dab, because the size is not under pressure control by
        // default.
        QCOMPARE(dab.size, 16.0f);
        // The centre is cut to whole pixels, (10, 20), and the radius 8 is laid off on both sides:
        // 10 - 8 = 2, 20 - 8 = 12, and 8 + 1 + 8 = 17 pixels across.
        QCOMPARE(dab.bounds, QRect(2, 12, 17, 17));
        QCOMPARE(stroke.dirtyRect, dab.bounds);
        QVERIFY(!dab.tip);
    }

    void spacing_data()
    {
        QTest::addColumn<float>("size");
        QTest::addColumn<float>("spacing");
        QTest::addColumn<float>("hardness");
        QTest::addColumn<float>("step");
        QTest::addColumn<float>("footprint");
        QTest::newRow("size 16") << 16.0f << 0.15f << 1.0f << 2.4f << 16.0f;
        // 6 x 0.15 = 0.9 would be less than a pixel, so the step is raised to 1.
        QTest::newRow("size 6: one pixel") << 6.0f << 0.15f << 1.0f << 1.0f << 6.0f;
        QTest::newRow("spacing 1") << 16.0f << 1.0f << 1.0f << 16.0f << 16.0f;
        // A soft edge doubles the footprint, but the step still follows the size: 16 x 0.15 = 2.4.
        QTest::newRow("soft: twice the radius") << 16.0f << 0.15f << 0.0f << 2.4f << 32.0f;
        // Both lower limits apply here: the footprint is held at 1.5 and the step at 1.
        QTest::newRow("smallest footprint") << 1.0f << 0.15f << 1.0f << 1.0f << 1.5f;
    }
    // Dabs fall every step along a line of several segments, each of the
    // footprint's size, the spacing carried across segments.
    void spacing()
    {
        QFETCH(float, size);
        QFETCH(float, spacing);
        QFETCH(float, hardness);
        QFETCH(float, step);
        QFETCH(float, footprint);
        BrushSettings settings;
        settings.setSize(size);
        settings.setSpacing(spacing);
        settings.setHardness(hardness);
        RecordingSurface surface;
        BrushStroke stroke;
        const float start[2] = {10.0f, 50.0f};
        stroke.begin(&settings, &surface, nullptr, start, 1.0f);
        // The segment lengths 7, 14, 27 and 2 are not multiples of 2.4. The dabs at 10, 12.4 and
        // 14.8 leave the next one due at 17.2, which is 0.2 into the second segment; starting
        // afresh at a segment would shift it.
        for (float x : {17.0f, 31.0f, 58.0f, 60.0f}) {
            const float to[2] = {x, 50.0f};
            QVERIFY(stroke.addPoint(&settings, &surface, to, 1.0f));
        }
        // One dab at the start and one for each whole step in 50 pixels: 50 / 2.4 = 20.8 gives 21
        // dabs. The small addend keeps a dab that falls exactly on the end from being lost to
        // rounding.
        const int expected = int(50.0f / step + 1e-3f) + 1;
        QCOMPARE(int(surface.dabs.size()), expected);
        for (int i = 0; i < expected; ++i) {
            const Dab &dab = *surface.dabs[size_t(i)];
            QVERIFY2(qAbs(dab.x - (10.0f + float(i) * step)) < 1e-3f, qPrintable(QString::number(dab.x)));
            QCOMPARE(dab.y, 50.0f);
            QCOMPARE(dab.size, footprint);
        }
    }

    void shortSegmentReducesCarry()
    {
        BrushSettings settings;
        RecordingSurface surface;
        BrushStroke stroke;
        const float a[2] = {10.0f, 10.0f};
        const float b[2] = {11.0f, 10.0f};
        stroke.begin(&settings, &surface, nullptr, a, 1.0f);
        // After the dab at the press, a whole step of 16 x 0.15 is still to go.
        QCOMPARE(stroke.carry, 2.4f);
        QVERIFY(stroke.addPoint(&settings, &surface, b, 1.0f));
        QCOMPARE(int(surface.dabs.size()), 1);
        // The segment of length 1 is too short for a dab, so it only uses up part of the distance:
        // 2.4 - 1 = 1.4.
        QVERIFY(qAbs(stroke.carry - 1.4f) < 1e-6f);
    }

    void pressure_data()
    {
        QTest::addColumn<int>("sizeControl");
        QTest::addColumn<int>("flowControl");
        QTest::addColumn<float>("footprint");
        QTest::addColumn<float>("step");
        QTest::addColumn<int>("alpha");
        QTest::newRow("constant") << int(BrushSettings::Constant) << int(BrushSettings::Constant) << 16.0f << 2.4f
                                  << 255;
        QTest::newRow("pressure size") << int(BrushSettings::Pressure) << int(BrushSettings::Constant) << 8.0f << 1.2f
                                       << 255;
        // Flow goes into the alpha of the dab: 255 x 0.5 = 127.5, rounded to 128. Size and step
        // stay as they are.
        QTest::newRow("pressure flow") << int(BrushSettings::Constant) << int(BrushSettings::Pressure) << 16.0f << 2.4f
                                       << 128;
        // Size 0 is caught by the smallest footprint and step, while flow 0 gives alpha 0. Such
        // invisible dabs are still submitted.
        QTest::newRow("speed reads 0") << int(BrushSettings::Speed) << int(BrushSettings::XTilt) << 1.5f << 1.0f << 0;
    }
    // At pressure 0.5 a pressure-controlled size halves the footprint and
    // the step; speed and tilt read 0.
    void pressure()
    {
        QFETCH(int, sizeControl);
        QFETCH(int, flowControl);
        QFETCH(float, footprint);
        QFETCH(float, step);
        QFETCH(int, alpha);
        BrushSettings settings;
        settings.setSizeControl(BrushSettings::Controller(sizeControl));
        settings.setFlowControl(BrushSettings::Controller(flowControl));
        RecordingSurface surface;
        BrushStroke stroke;
        const float a[2] = {10.0f, 10.0f};
        const float b[2] = {20.0f, 10.0f};
        stroke.begin(&settings, &surface, nullptr, a, 0.5f);
        stroke.addPoint(&settings, &surface, b, 0.5f);
        QVERIFY(surface.dabs.size() >= 2);
        QCOMPARE(surface.dabs[0]->size, footprint);
        // The distance between the first two dabs is the step that applied at this pressure.
        QVERIFY(qAbs(surface.dabs[1]->x - surface.dabs[0]->x - step) < 1e-4f);
        QCOMPARE(surface.dabs[0]->colour.alpha(), alpha);
    }

    void wrapCopies_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QList<QPointF>>("centres");
        QTest::newRow("inside") << QPointF(50, 50) << QList<QPointF> {{50, 50}};
        QTest::newRow("left edge") << QPointF(2, 50) << QList<QPointF> {{2, 50}, {102, 50}};
        // The dab covers x from -13 to 3 and so still touches the area; its copy lies at -5 + 100
        // = 95.
        QTest::newRow("outside left") << QPointF(-5, 50) << QList<QPointF> {{-5, 50}, {95, 50}};
        // From -48 to -32 the dab misses the area altogether and is left out, but its copy at -40
        // + 100 = 60 is kept.
        QTest::newRow("outside, far") << QPointF(-40, 50) << QList<QPointF> {{60, 50}};
        // The dab crosses the right and the top edge, which gives one copy for each. There is none
        // at (-2, 103).
        QTest::newRow("corner: no diagonal") << QPointF(98, 3) << QList<QPointF> {{98, 3}, {-2, 3}, {98, 103}};
    }
    // Dabs crossing an edge are repeated across the opposite edge; the
    // copies do not depend on the dab itself being inside.
    void wrapCopies()
    {
        QFETCH(QPointF, at);
        QFETCH(QList<QPointF>, centres);
        BrushSettings settings;
        settings.setWrapEdges(true);
        RecordingSurface surface;
        BrushStroke stroke;
        const float p[2] = {float(at.x()), float(at.y())};
        stroke.begin(&settings, &surface, nullptr, p, 1.0f);
        QList<QPointF> got;
        QRect united;
        for (const auto &dab : surface.dabs) {
            got.append(QPointF(dab->x, dab->y));
            // Positions that miss the area must not be submitted at all.
            QVERIFY(dab->bounds.intersects(surface.area));
            QCOMPARE(dab->bounds.center(), QPoint(int(dab->x), int(dab->y)));
            united |= dab->bounds;
        }
        // The order counts too: the dab itself first, then the horizontal copy, then the vertical
        // one.
        QCOMPARE(got, centres);
        // The dirty rectangle takes in the copies and is not cut to the area.
        QCOMPARE(stroke.dirtyRect, united);
    }

    void smudge_data()
    {
        QTest::addColumn<bool>("withSample");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<float>("smudge");
        QTest::addColumn<QList<int>>("reds");
        QTest::addColumn<int>("green");
        // Red paper, black brush: half of the picked colour each dab.
        QTest::newRow("half") << true << QColor(0, 0, 0) << 0.5f << QList<int> {128, 185, 211} << 0;
        QTest::newRow("full") << true << QColor(0, 0, 0) << 1.0f << QList<int> {255, 255, 255} << 0;
        QTest::newRow("none") << true << QColor(0, 0, 0) << 0.0f << QList<int> {0, 0, 0} << 0;
        // Without a sample surface the pick is opaque black.
        QTest::newRow("mask") << false << QColor(255, 255, 255) << 1.0f << QList<int> {0, 0, 0} << 0;
    }
    // The colour picked up under each dab is carried on to the next.
    void smudge()
    {
        QFETCH(bool, withSample);
        QFETCH(QColor, base);
        QFETCH(float, smudge);
        QFETCH(QList<int>, reds);
        QFETCH(int, green);
        // The recording surface never paints into this paper, so it is plain red under every dab.
        ImageSurfaceBase paper(100, 100);
        paper.fill(0xffff0000u);
        BrushSettings settings;
        settings.setBaseCol(base);
        settings.setSmudge(smudge);
        // With a step of 16 the 32 pixels from 20 to 52 hold exactly three dabs, at 20, 36 and 52.
        settings.setSpacing(1.0f);
        RecordingSurface surface;
        BrushStroke stroke;
        drawLine(settings, surface, stroke, QPointF(20, 20), QPointF(52, 20), withSample ? &paper : nullptr);
        QCOMPARE(int(surface.dabs.size()), 3);
        for (int i = 0; i < 3; ++i) {
            const QColor c = surface.dabs[size_t(i)]->colour;
            QVERIFY2(qAbs(c.red() - reds[i]) <= 1, qPrintable(QString::number(c.red())));
            QCOMPARE(c.green(), green);
            QCOMPARE(c.alpha(), 255);
        }
    }

    void pickUpColour()
    {
        ImageSurfaceBase paper(10, 10);
        paper.fill(0x00000000u);
        *paper.pixelPtr(4, 4) = 0xff00ff00u;
        *paper.pixelPtr(6, 4) = 0x80ff0000u;
        BrushSettings settings;
        RecordingSurface surface;
        BrushStroke stroke;
        // begin() is not called here, so the surface to sample is set by hand.
        stroke.sampleSurface = &paper;
        const float at[2] = {5.0f, 5.0f};
        float rgba[4];
        stroke.pickUpColour(&settings, &surface, at, 2.5f, rgba); // samples at 2.5, 3.5, ..., 6.5
        // Five samples each way make 25, each weighing 0.04, and two of them hit a painted pixel.
        // The colour is weighted by alpha: red is 0.502 / 1.502 = 0.334 and green 0.666. The alpha
        // is the plain average, 1.502 x 0.04 = 0.060.
        const float a2 = 128.0f / 255.0f;
        QVERIFY(qAbs(rgba[0] - a2 / (1.0f + a2)) < 1e-5f);
        QVERIFY(qAbs(rgba[1] - 1.0f / (1.0f + a2)) < 1e-5f);
        QCOMPARE(rgba[2], 0.0f);
        QVERIFY(qAbs(rgba[3] - (1.0f + a2) * 0.04f) < 1e-6f);
    }

    // An image tip stamps the mip level nearest above the footprint.
    void tipLevel()
    {
        ImageSurfaceBase source(64, 64);
        BrushSettings settings;
        settings.setBrush(BrushPresetManager::instance()->defineDab(&source)->id);
        // The levels are 64, 32, 16, 8 and so on. 16 is the smallest that is not below 10; the
        // next would have to be enlarged.
        settings.setSize(10.0f);
        RecordingSurface surface;
        BrushStroke stroke;
        const float at[2] = {50.0f, 50.0f};
        stroke.begin(&settings, &surface, nullptr, at, 1.0f);
        QCOMPARE(surface.dabs.front()->tip, settings.dabMips().at(2)); // 64 / 10 -> 2^2
    }

    void strips_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::addColumn<QList<int>>("heights");
        // A strip has at most 256 rows: 600 = 256 + 256 + 88.
        QTest::newRow("600 rows") << QRect(5, 10, 30, 600) << QList<int> {256, 256, 88};
        QTest::newRow("256 rows") << QRect(0, 0, 1, 256) << QList<int> {256};
        QTest::newRow("empty") << QRect() << QList<int> {};
    }
    void strips()
    {
        QFETCH(QRect, region);
        QFETCH(QList<int>, heights);
        const QList<QRect> strips = strokeStrips(region);
        QList<int> got;
        int top = region.top();
        for (const QRect &s : strips) {
            QCOMPARE(s.top(), top);
            QCOMPARE(s.left(), region.left());
            QCOMPARE(s.width(), region.width());
            // The next strip has to start on the row right below this one, so a gap or an overlap
            // fails the check on top().
            top = s.bottom() + 1;
            got.append(s.height());
        }
        QCOMPARE(got, heights);
    }

    // Dabs reach the project's stroke buffer through its queue; a tip change
    // paints the queue before the mip levels it references are freed.
    void projectSurface()
    {
        Project p(64, 48);
        // With both threads stopped nothing else can empty the queue, so its length can be
        // checked.
        p.interactiveThread.stop();
        p.qualityThread.stop();
        auto *layer = new BitmapLayer(&p, 64, 48);
        p.insertLayer(layer, nullptr);
        p.setIsActive(true);
        QCOMPARE(p.paintSurface.bounds(), QRect(0, 0, 64, 48));

        ImageSurfaceBase source(16, 16);
        source.fill(0xff000000u);
        BrushSettings settings;
        settings.setBrush(BrushPresetManager::instance()->defineDab(&source)->id);
        // This connection makes the tip change below harmless to the queued dab, which refers to a
        // mip level of the old tip.
        connect(&settings, &BrushSettings::tipAboutToBeFreed, &p, &Project::paintPendingDabs);
        BrushStroke stroke;
        const float at[2] = {20.0f, 20.0f};
        stroke.begin(&settings, &p.paintSurface, nullptr, at, 1.0f);
        // The dab of the press is only queued so far, not painted.
        QCOMPARE(p.pendingDabs.size(), 1);
        settings.setBrush(QUuid());
        QVERIFY(p.pendingDabs.isEmpty());
        // The alpha is full, so the dab was painted with the old tip and not merely dropped from
        // the queue.
        QCOMPARE(p.strokeBuffer->pixelAt(20, 20) >> 24, 0xffu);
    }
};

QTEST_MAIN(TestBrushStroke)

} // namespace tst_brushstroke

#include "tst_brushstroke.moc"
