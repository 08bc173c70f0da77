/*
 * Covers gradients from their stops to the filter that paints them. Stops are turned into a colour
 * table of 1024 entries; a fill turns each pixel into a position, the position into a table index,
 * and writes that entry, so most pixel tests compare with entryPixel instead of fixed colours. The
 * preset list is shared by all Gradient objects: it is loaded before the first test, lengthened by
 * one test and replaced by another, which loads the built-in presets again for those that follow.
 * The later tests drive GenerateGradient, whose two handles give the fill its start and end and
 * have to follow changes of the image.
 */
#include "GradientFillFilter.h"
#include "ImageCanvas.h"
#include "ObjectModel.h"
#include "Project.h"
#include "TilingFixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <cmath>
#include <limits>
#include <memory>

namespace tst_gradient {

using namespace tilingfixtures;

namespace {

// Stops written "pos:r,g,b,alpha" and separated by blanks.
void setStops(Gradient &g, const QString &text)
{
    // The stops go in through fromVariant as a list of maps with the keys Pos, Col and Alpha.
    // Empty text gives an empty list and so a gradient without stops.
    QVariantList list;
    for (const QString &stop : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList posRest = stop.split(u':');
        // The parts are indexed without a check, so each stop has to carry a colon and four values
        // separated by commas.
        const QStringList v = posRest[1].split(u',');
        QVariantMap map;
        map.insert("Pos", posRest[0].toDouble());
        map.insert("Col", QColor(v[0].toInt(), v[1].toInt(), v[2].toInt()));
        map.insert("Alpha", v[3].toDouble());
        list.append(map);
    }
    g.fromVariant(list);
}

// The pixel a table entry gives without dither.
unsigned int entryPixel(const std::vector<Gradient::Values> &table, int index)
{
    // A table entry holds alpha first, then red, green and blue, each from 0 to 1, which is why
    // v[0] goes into the top byte.
    const Gradient::Values &v = table[size_t(index)];
    // lrintf rounds halves to the even number in the default rounding mode, so 0.5 gives 127.5 and
    // then 128. The clamp comes first so that a channel can't spill into its neighbour's byte.
    auto byte = [](float f) { return unsigned(std::lrintf(std::clamp(f * 255.0f, 0.0f, 255.0f))); };
    return byte(v[0]) << 24 | byte(v[1]) << 16 | byte(v[2]) << 8 | byte(v[3]);
}

// Writes the content to a new file in the directory and returns its path, or an empty path if the
// file can't be opened. The QFile closes when the function returns, so the content is on disk
// before the caller reads it.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("presets%1.xml").arg(++n));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(content);
    return path;
}

// Path of the presets in the Qt resources. It is loaded at the start and once more after each row
// of presetFiles.
const char *const builtIn = ":/Presets/Gradients.xml";

} // namespace

class TestGradient : public QObject
{
    Q_OBJECT
private slots:
    // Presets have to be there before any test calls loadFromPreset.
    void initTestCase() { QVERIFY(Gradient::loadPresets(builtIn)); }

    void evaluation_data()
    {
        QTest::addColumn<QString>("stops");
        QTest::addColumn<float>("pos");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("alpha");
        const QString bw = "0:0,0,0,1 1:255,255,255,1";
        const QString rb = "0.2:255,0,0,1 0.8:0,0,255,0";
        // Half of 255 is 127.5, which goes to the even 128.
        QTest::newRow("middle, even rounding") << bw << 0.5f << QColor(128, 128, 128) << 255;
        QTest::newRow("before 0") << bw << -1.0f << QColor(0, 0, 0) << 255;
        QTest::newRow("after 1") << bw << 7.0f << QColor(255, 255, 255) << 255;
        // A position that is not a number is treated like 0 and gives the first stop.
        QTest::newRow("NaN") << bw << std::numeric_limits<float>::quiet_NaN() << QColor(0, 0, 0) << 255;
        QTest::newRow("before first stop") << rb << 0.1f << QColor(255, 0, 0) << 255;
        // The stops lie at 0.2 and 0.8, so 0.5 is (0.5 - 0.2) / 0.6, half of the way between them.
        // Red, blue and alpha each come to 127.5 and round to 128.
        QTest::newRow("between stops") << rb << 0.5f << QColor(128, 0, 128) << 128;
        QTest::newRow("after last stop") << rb << 0.9f << QColor(0, 0, 255) << 0;
        QTest::newRow("one stop") << "0.7:10,20,30,0.5" << 0.1f << QColor(10, 20, 30) << 128;
        // Without stops the colour is black and fully transparent.
        QTest::newRow("no stops") << "" << 0.5f << QColor(0, 0, 0) << 0;
        // Stops out of order are evaluated sorted.
        QTest::newRow("unsorted") << "1:255,255,255,1 0:0,0,0,1" << 0.25f << QColor(64, 64, 64) << 255;
    }

    void evaluation()
    {
        QFETCH(QString, stops);
        QFETCH(float, pos);
        QFETCH(QColor, colour);
        QFETCH(int, alpha);
        Gradient g;
        setStops(g, stops);
        // The expected QColor is opaque and equality includes alpha, so evaluateCol has to return
        // an opaque colour whatever the stops' alpha; transparency comes only from evaluateAlpha.
        QCOMPARE(g.evaluateCol(pos), colour);
        // Alpha is returned in whole levels: a stop with alpha 0.5 gives 128 / 255, not 0.5.
        QCOMPARE(g.evaluateAlpha(pos), float(alpha) / 255.0f);
    }

    void colourTable()
    {
        Gradient g;
        // The middle stop lies at 0.5, between entries 511 and 512, so no entry hits it exactly.
        setStops(g, "0:0,0,0,1 0.5:255,0,0,0 1:255,255,255,1");
        const std::vector<Gradient::Values> table = g.colourTable();
        QCOMPARE(table.size(), size_t(1024));
        QCOMPARE(entryPixel(table, 0), 0xff000000u);
        QCOMPARE(entryPixel(table, 1023), 0xffffffffu);
        // Entry j lies at j / 1023: 511 just before the middle stop.
        QCOMPARE(table[511][1], Gradient::evaluate(511.0f / 1023.0f, g.sortedValues())[1]);
        // Alpha falls to 0 at the middle stop and rises again. Entries 511 and 512 lie equally far
        // from it, each with an alpha of about 0.001, so the first is still above 0 and the second
        // may differ only slightly.
        QVERIFY(table[511][0] > 0.0f && table[512][0] < table[511][0] + 0.01f);
    }

    void tableIndex_data()
    {
        QTest::addColumn<float>("t");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("index");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("start") << 0.0f << false << 0;
        // The position is scaled by 1023 and cut to a whole number: 0.49 * 1023 = 501.27 gives
        // 501.
        QTest::newRow("inside") << 0.49f << false << 501;
        QTest::newRow("end") << 1.0f << false << 1023;
        QTest::newRow("before, clamped") << -0.51f << false << 0;
        // Repeating works on the cut index with a period of 1023: 1.49 * 1023 = 1524.27, cut to
        // 1524, minus 1023 gives 501.
        QTest::newRow("beyond, repeated") << 1.49f << true << 501;
        // -0.51 * 1023 = -521.73 is cut towards zero to -521, and adding 1023 gives 502. Taking
        // the fraction 0.49 first would give 501 instead.
        QTest::newRow("before, repeated from the truncation") << -0.51f << true << 502;
        // A NaN (handles on one point) converts to the most negative int.
        QTest::newRow("NaN") << nan << false << 0;
        // A position that doesn't fit an int gives entry 0 with repeating too, so the index stays
        // inside the table.
        QTest::newRow("NaN, repeated") << nan << true << 0;
        QTest::newRow("out of int, repeated") << 1e20f << true << 0;
    }

    void tableIndex()
    {
        QFETCH(float, t);
        QFETCH(bool, wrap);
        QFETCH(int, index);
        QCOMPARE(Gradient::tableIndex(t, wrap), index);
    }

    // A linear fill from (0, 0) to (100, 0) read at single columns.
    void linearFill_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("entry");
        // The line is 100 pixels long, so column x has position x / 100 and the entries match
        // those of the tableIndex rows.
        QTest::newRow("left of start") << false << false << -10 << 0;
        QTest::newRow("x 49") << false << false << 49 << 501;
        QTest::newRow("at end") << false << false << 100 << 1023;
        QTest::newRow("past end") << false << false << 150 << 1023;
        QTest::newRow("wrap 149") << true << false << 149 << 501;
        QTest::newRow("wrap -51") << true << false << -51 << 502;
        // Reversing mirrors the finished index: 1023 - 501 = 522. Mirroring the position would
        // give 0.51 * 1023 = 521.73 and so 521.
        QTest::newRow("reverse 49") << false << true << 49 << 1023 - 501;
        QTest::newRow("reverse at start") << false << true << 0 << 1023;
    }

    void linearFill()
    {
        QFETCH(bool, wrap);
        QFETCH(bool, reverse);
        QFETCH(int, x);
        QFETCH(int, entry);
        Gradient g;
        setStops(g, "0:0,0,0,1 0.3:200,10,0,0.5 1:255,255,255,1");
        // The surface covers x from -100 to 199 and y from -2 to 2, which takes in every column of
        // the rows, also those before the start handle.
        ImageSurfaceBase s(QRect(-100, -2, 300, 5));
        // The three flags are dither, wrap and reverse. Dither is off, so pixels can be compared
        // exactly with table entries.
        g.fill(&s, QPoint(0, 0), QPoint(100, 0), false, wrap, reverse, Gradient::Linear, StepRect(s.bounds(), 1));
        QCOMPARE(s.pixelAt(x, 0), entryPixel(g.colourTable(), entry));
        // Linear: the same along lines across the direction.
        QCOMPARE(s.pixelAt(x, 2), s.pixelAt(x, -2));
    }

    void shapes()
    {
        Gradient g;
        setStops(g, "0:0,0,0,1 1:255,255,255,1");
        const std::vector<Gradient::Values> table = g.colourTable();
        // Covers -40 to 40 both ways with the start handle of the first fills in the middle, so
        // every direction from it can be read.
        ImageSurfaceBase s(QRect(-40, -40, 81, 81));
        const StepRect all(s.bounds(), 1);
        // Radial: one value on a circle about the start.
        g.fill(&s, QPoint(0, 0), QPoint(20, 0), false, false, false, Gradient::Radial, all);
        // All four points are 10 away from the start, for example 6 * 6 + 8 * 8 = 100, so they
        // have to match (10, 0).
        for (const QPoint &p : {QPoint(0, 10), QPoint(-6, 8), QPoint(8, -6), QPoint(-10, 0)})
            QCOMPARE(s.pixelAt(p.x(), p.y()), s.pixelAt(10, 0));
        // Half the radius is index 511.5. Entry 512 gives grey 128 (512 / 1023 * 255 = 127.6) and
        // entry 511 gives 127, so the comparison tells rounding up from cutting down.
        QCOMPARE(s.pixelAt(10, 0), entryPixel(table, 512));
        // About 42 from the start with a radius of 20: without wrap everything beyond the end
        // keeps the last entry.
        QCOMPARE(s.pixelAt(30, 30), 0xffffffffu);
        // Angle: the seam on the ray towards the end; the turn grows
        // clockwise on screen (downwards from a ray to the right).
        g.fill(&s, QPoint(0, 0), QPoint(20, 0), false, false, false, Gradient::Angle, all);
        QCOMPARE(s.pixelAt(20, 0), entryPixel(table, 0));
        // A quarter turn is 0.25 * 1023 = 255.75, entry 256, and the half turn in the next line is
        // entry 512.
        QCOMPARE(s.pixelAt(0, 20), entryPixel(table, 256));
        QCOMPARE(s.pixelAt(-20, 0), entryPixel(table, 512));
        // One pixel above the ray the turn is almost complete, about 357 of 360 degrees, so the
        // colour is nearly the last one. This pins both the seam and the direction.
        QVERIFY(qAlpha(s.pixelAt(20, -1)) == 255 && qRed(s.pixelAt(20, -1)) > 250);
        // Handles on one point: entry 0 everywhere, 1023 reversed.
        for (auto type : {Gradient::Linear, Gradient::Radial, Gradient::Angle}) {
            g.fill(&s, QPoint(3, 3), QPoint(3, 3), false, true, false, type, all);
            QCOMPARE(s.pixelAt(-40, 17), 0xff000000u);
            g.fill(&s, QPoint(3, 3), QPoint(3, 3), false, false, true, type, all);
            QCOMPARE(s.pixelAt(40, -40), 0xffffffffu);
        }
    }

    // The dither is seeded from the rectangle: the same rectangle gives the
    // same pixels, each within a level of the plain fill.
    void dither()
    {
        Gradient g;
        setStops(g, "0:0,0,0,1 1:255,255,255,1");
        ImageSurfaceBase plain(64, 16), a(64, 16), b(64, 16);
        // The corners of a StepRect are inclusive, so this covers the whole 64 x 16 surface at
        // step 1.
        const StepRect r(0, 0, 63, 15, 1);
        g.fill(&plain, QPoint(0, 0), QPoint(63, 0), false, false, false, Gradient::Linear, r);
        g.fill(&a, QPoint(0, 0), QPoint(63, 0), true, false, false, Gradient::Linear, r);
        g.fill(&b, QPoint(0, 0), QPoint(63, 0), true, false, false, Gradient::Linear, r);
        QCOMPARE(largestDifference(a, b, r), 0);
        // Exactly 1 is expected, not at most 1: a dither that did nothing would fail as well.
        QCOMPARE(largestDifference(a, plain, r), 1);
        // A rectangle reaching outside the surface writes only inside it.
        ImageSurfaceBase small(8, 8);
        // (2, 2) lies on the step grid counted from the rectangle's own corner, since -100 + 34 *
        // 3 = 2.
        g.fill(&small, QPoint(0, 0), QPoint(8, 0), true, false, false, Gradient::Radial, StepRect(-100, -100, 100, 100, 3));
        QCOMPARE(small.pixelAt(2, 2) >> 24, 255u);
    }

    void editingStops()
    {
        Gradient g;
        // The checks below rely on preset 0 being a two-stop ramp from black to white.
        g.loadFromPreset(0);
        QCOMPARE(g.numStops(), 2);
        QCOMPARE(g.evaluateCol(0.5), QColor(128, 128, 128));
        QCOMPARE(g.evaluateAlpha(0.5), 1.0f);
        // The last stop added is selected.
        QCOMPARE(g.selectedStopIdx(), 1);
        QSignalSpy rows(&g, &QAbstractItemModel::rowsInserted);
        // The new stop goes between the two old ones and becomes the selected stop at index 1; the
        // old last stop moves to index 2. Views hear of one inserted row and not of a reset.
        g.addStop(QColor(255, 0, 0), 1.0f, 0.5f);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(g.numStops(), 3);
        QCOMPARE(g.selectedStopIdx(), 1);
        QCOMPARE(g.getStop(1)->col(), QColor(255, 0, 0));
        QCOMPARE(g.data(g.index(1), Gradient::ItemRole).value<QObject *>(), g.getStop(1));
        // The stop object is served only under ItemRole; a plain text view gets nothing.
        QVERIFY(!g.data(g.index(1), Qt::DisplayRole).isValid());
        // Indices just outside the range give null, so callers may ask without checking the count
        // first.
        QVERIFY(!g.getStop(3) && !g.getStop(-1));
        // Selecting out of range is ignored.
        g.setSelectedStopIdx(7);
        QCOMPARE(g.selectedStopIdx(), 1);
        // Removing the selected first stop selects the new first one.
        g.setSelectedStopIdx(0);
        // The selected index stays 0 but now names the red stop, which has moved up.
        g.removeStop(g.getStop(0));
        QCOMPARE(g.numStops(), 2);
        QCOMPARE(g.selectedStopIdx(), 0);
        QCOMPARE(g.getStop(0)->col(), QColor(255, 0, 0));
        // Two stops are kept.
        g.removeStop(g.getStop(1));
        g.removeStop(nullptr);
        QCOMPARE(g.numStops(), 2);
        // Setters clamp and signal only on a change.
        GradientStop *stop = g.getStop(0);
        // The two signals come from setPos(2.0), clamped to 1, and from the NaN alpha, which
        // becomes 0. setPos(1.0) in between changes nothing and is silent.
        QSignalSpy changed(&g, &Gradient::gradientChanged);
        stop->setPos(2.0f);
        stop->setPos(1.0f);
        stop->setAlpha(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(stop->pos(), 1.0f);
        QCOMPARE(stop->alpha(), 0.0f);
        QCOMPARE(changed.count(), 2);
    }

    // Replacing the stops resets the views and the selection, so nothing is
    // left showing a freed stop.
    void fromVariant()
    {
        Gradient a, b;
        setStops(a, "0:10,20,30,0.25 0.4:40,50,60,1 1:70,80,90,0.5");
        b.loadFromPreset(5);
        // A QPointer is used because the stop is about to be freed: it turns null on deletion,
        // which proves that the old stop isn't kept.
        QPointer<QObject> oldSelection = b.selectedStop();
        QSignalSpy reset(&b, &QAbstractItemModel::modelReset);
        QSignalSpy selection(&b, &Gradient::selectedStopChanged);
        b.fromVariant(a.toVariant());
        QVERIFY(oldSelection.isNull());
        QCOMPARE(reset.count(), 1);
        // Only at least one signal is asked for, as the selection may be cleared before the new
        // first stop is selected.
        QVERIFY(selection.count() >= 1);
        QCOMPARE(b.selectedStop(), b.getStop(0));
        QCOMPARE(b.toVariant(), a.toVariant());
        QCOMPARE(b.evaluateCol(0.7), a.evaluateCol(0.7));
        // An empty or foreign value leaves no stop and no selection.
        for (const QVariant &v : {QVariant(QVariantList()), QVariant(42), QVariant()}) {
            b.fromVariant(v);
            QCOMPARE(b.numStops(), 0);
            QVERIFY(!b.selectedStop());
            QCOMPARE(b.selectedStopIdx(), -1);
        }
        // A hostile list makes no more than the gradient keeps.
        QVariantList many(100000, a.toVariant().toList().first());
        b.fromVariant(many);
        QCOMPARE(b.numStops(), Gradient::MaxStops);
    }

    void builtInPresets()
    {
        // The Gradient is a temporary that is gone after this line, yet the list is used to the
        // end of the test, so the list doesn't belong to a single gradient.
        auto *list = qobject_cast<ObjectModel *>(Gradient().presets());
        // Needs the list as it was loaded, so a test that saves a preset has to come after this
        // one or load the presets again.
        QCOMPARE(list->count(), 28);
        Gradient g;
        g.loadFromPreset(6);
        QCOMPARE(g.numStops(), 3);
        QCOMPARE(g.getStop(1)->pos(), 0.661017f);
        QCOMPARE(g.getStop(1)->col(), QColor(158, 158, 158));
        g.loadFromPreset(1);
        QCOMPARE(g.getStop(1)->alpha(), 0.0f);
        g.loadFromPreset(27);
        QCOMPARE(g.getStop(2)->col(), QColor(239, 224, 158));
        // Out of range: unchanged.
        g.loadFromPreset(28);
        g.loadFromPreset(-1);
        QCOMPARE(g.numStops(), 3);
        const int before = list->count();
        // Saving appends to the shared list, so the new preset is found at the old count.
        g.saveAsPreset();
        QCOMPARE(list->count(), before + 1);
        QCOMPARE(qobject_cast<Gradient *>(list->get(before))->toVariant(), g.toVariant());
    }

    // Files from outside: bounded, never a crash, a reason on failure, and
    // no presets from a file that does not read whole.
    void presetFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        // A stop with only a position, enough to be read as part of a list.
        const QByteArray stop = "<Element Type=\"Map\"><Element Name=\"Pos\" Type=\"Real\" Value=\"0.5\"/></Element>";
        // The Gradient inside Other isn't a direct child of the root and is skipped, while the
        // empty list at the end counts as a preset: two in all.
        QTest::newRow("two, other elements skipped")
            << QByteArray("<GradientPresets><Gradient Type=\"List\">" + stop + "</Gradient><Other><Gradient/></Other>"
                          "<Gradient Type=\"List\"/></GradientPresets>")
            << true << 2;
        // A Gradient element holding a plain number is still one preset; fromVariant makes no
        // stops from such a value.
        QTest::newRow("plain value") << QByteArray("<GradientPresets><Gradient Type=\"Int\" Value=\"3\"/></GradientPresets>")
                                     << true << 1;
        QTest::newRow("other root") << QByteArray("<FilterPreset><Gradient Type=\"List\"/></FilterPreset>") << false << 0;
        // The first stop is complete here, but the file ends inside the Gradient, so nothing of it
        // may be kept.
        QTest::newRow("cut short") << QByteArray("<GradientPresets><Gradient Type=\"List\">" + stop) << false << 0;
        // The length of 10 is given because the data starts with a zero byte; without it the array
        // would end there and be empty.
        QTest::newRow("not XML") << QByteArray("\x00\xff garbage", 10) << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        // 5000 levels have to be read without exhausting the stack, and the result still counts as
        // one preset.
        QTest::newRow("deep nesting")
            << QByteArray("<GradientPresets><Gradient Type=\"List\">" + QByteArray("<Element Type=\"List\">").repeated(5000)
                          + QByteArray("</Element>").repeated(5000) + "</Gradient></GradientPresets>")
            << true << 1;
        // One byte over the largest size accepted.
        QTest::newRow("too large") << QByteArray(Gradient::MaxPresetFileBytes + 1, ' ') << false << 0;
    }

    void presetFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = writeFile(dir, content);
        QString error;
        // Each load replaces the list instead of adding to it, so the expected counts don't depend
        // on the row before.
        QCOMPARE(Gradient::loadPresets(path, &error), ok);
        // The reason is filled exactly when loading fails.
        QCOMPARE(error.isEmpty(), ok);
        QCOMPARE(Gradient::presetList()->count(), count);
        // A failed load leaves the list empty, without the earlier presets, so preset 0 is out of
        // range and the new gradient gets no stops.
        if (!ok) {
            Gradient g;
            g.loadFromPreset(0);
            QCOMPARE(g.numStops(), 0);
        }
        QVERIFY(!Gradient::loadPresets(dir.filePath("missing.xml"), &error));
        QVERIFY(error.contains("missing.xml"));
        // The load of the absent file has failed, so the built-in presets are read again for the
        // next row and for the tests that follow.
        QVERIFY(Gradient::loadPresets(builtIn));
    }

    void fillFilterDefaults()
    {
        GenerateGradient f;
        QCOMPARE(f.name(), QString("Gradient Fill"));
        QCOMPARE(f.controls(), QString("FilterDialogs/GradientControls.qml"));
        QVERIFY(f.coversWholeImage());
        QCOMPARE(f.gradient()->numStops(), 2);
        QSignalSpy changed(&f, &Filter::parameterChanged);
        // Changes to a stop reach the filter through its gradient, so editing a colour counts as a
        // parameter change of the filter.
        f.gradient()->getStop(0)->setCol(QColor(1, 2, 3));
        f.setWrap(true);
        f.setWrap(true);
        // 9 is no gradient type, so it is ignored: the type stays Linear and no signal is sent.
        // The two signals come from the colour and the first setWrap.
        f.setType(Gradient::GradientType(9));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f.type(), Gradient::Linear);
    }

    // The handles of a 300 x 200 image, and where turns and flips put them.
    void handles_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        // The default handles lie on the vertical middle line at one and two thirds of the height,
        // cut to whole pixels: 200 / 3 gives 66 and 400 / 3 gives 133.
        QTest::newRow("none") << -1 << QPoint(150, 66) << QPoint(150, 133);
        // A clockwise turn maps (x, y) to (height - y, x): (150, 66) becomes (200 - 66, 150) =
        // (134, 150).
        QTest::newRow("rotate clockwise") << 0 << QPoint(134, 150) << QPoint(67, 150);
        QTest::newRow("rotate 180") << 1 << QPoint(150, 134) << QPoint(150, 67);
        // An anticlockwise turn maps (x, y) to (y, width - x): (150, 66) becomes (66, 300 - 150) =
        // (66, 150).
        QTest::newRow("rotate anticlockwise") << 2 << QPoint(66, 150) << QPoint(133, 150);
        // The handles lie on the mirror axis, 300 - 150 = 150, so a horizontal flip leaves them in
        // place.
        QTest::newRow("flip horizontal") << 3 << QPoint(150, 66) << QPoint(150, 133);
        QTest::newRow("flip vertical") << 4 << QPoint(150, 134) << QPoint(150, 67);
        QTest::newRow("unknown") << 5 << QPoint(150, 66) << QPoint(150, 133);
    }

    void handles()
    {
        QFETCH(int, code);
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        Project project(300, 200);
        GenerateGradient f;
        QSignalSpy changed(&f, &Filter::parameterChanged);
        // Setting the target gives the handles their default places from the size of the project.
        f.setTarget(&project, nullptr);
        if (code >= 0)
            f.rotateFlip(QRect(0, 0, 300, 200), code);
        QCOMPARE(f.startPos(), start);
        QCOMPARE(f.endPos(), end);
        // Neither placing the handles nor moving them along with the image counts as a parameter
        // change.
        QCOMPARE(changed.count(), 0);
    }

    void layoutChanges()
    {
        Project project(300, 200);
        GenerateGradient f;
        f.setTarget(&project, nullptr);
        // The new canvas starts 10 to the left and 20 above the old one, so the handles move by
        // (10, 20): the start goes from (150, 66) to (160, 86) and the end from (150, 133) to
        // (160, 153).
        f.resizeCanvas(QRect(0, 0, 300, 200), QRect(-10, -20, 320, 240));
        QCOMPARE(f.startPos(), QPoint(160, 86));
        // Scales by 160 / 320 across and 60 / 240 down: the start's 86 / 4 = 21.5 is cut to 21,
        // the end's 153 / 4 = 38.25 to 38.
        f.resizeImage(QRect(0, 0, 320, 240), QRect(0, 0, 160, 60));
        QCOMPARE(f.startPos(), QPoint(80, 21));
        QCOMPARE(f.endPos(), QPoint(80, 38));
    }

    // Black above the start handle, white below the end, a ramp between;
    // keeping alpha keeps transparent pixels transparent.
    void fillFilter_data()
    {
        QTest::addColumn<bool>("keepAlpha");
        QTest::addColumn<int>("step");
        QTest::newRow("plain") << false << 1;
        QTest::newRow("keep alpha") << true << 1;
        QTest::newRow("keep alpha, step 4") << true << 4;
    }

    void fillFilter()
    {
        QFETCH(bool, keepAlpha);
        QFETCH(int, step);
        Project project(300, 200);
        GenerateGradient f;
        f.setTarget(&project, nullptr);
        f.setKeepAlpha(keepAlpha);
        ImageSurfaceBase source(300, 200);
        source.fill(0x80102030u);
        // The left 100 columns are transparent and the rest is half opaque, so one image shows
        // both cases of keeping alpha.
        source.fillRect(0x00000000u, StepRect(0, 0, 99, 199, 1));
        ImageSurfaceBase result(300, 200);
        const StepRect all(0, 0, 299, 199, step);
        runPassesInTiles(f, &source, &result, all, true, 64, 64);
        const unsigned int sourceAlpha = keepAlpha ? 0x80u : 0xffu;
        // The pixels read below have coordinates that are multiples of 4, so the row with step 4
        // has computed them too. (200, 20) lies above the start handle at y = 66 and is black
        // within one level.
        QVERIFY(channelDifference(result.pixelAt(200, 20), sourceAlpha << 24) <= 1);
        QCOMPARE(result.pixelAt(200, 180), sourceAlpha << 24 | 0xffffffu);
        // y = 100 lies (100 - 66) / (133 - 66), about 0.51, along the ramp, which is near grey
        // 129. The wide bounds only ask for a middle tone.
        const int middle = qRed(result.pixelAt(200, 100));
        QVERIFY(middle > 100 && middle < 155);
        QCOMPARE(result.pixelAt(0, 180) >> 24, keepAlpha ? 0u : 0xffu);
        // Tiles are seeded from their corners: the same tiling gives the
        // same pixels.
        ImageSurfaceBase again(300, 200);
        runPassesInTiles(f, &source, &again, all, true, 64, 64);
        QCOMPARE(largestDifference(result, again, all), 0);
    }

    void handlePicking()
    {
        Project project(300, 200);
        ImageCanvas canvas;
        canvas.setSize(QSizeF(300, 200));
        canvas.setProject(&project);
        canvas.setZoom(1.0f);
        GenerateGradient f;
        f.setTarget(&project, nullptr);
        // The handles are kept in image coordinates but picked in view coordinates, so each point
        // goes through the canvas before the offsets are added.
        auto viewOf = [&](const QPoint &p) {
            const float pos[2] = {float(p.x()), float(p.y())};
            return canvas.mapToView(pos);
        };
        const QPoint start = viewOf(f.startPos());
        // Returns 1 for the start handle, 2 for the end handle and 0 for neither. At zoom 1 a
        // handle is hit up to 9 view pixels away, and 10 is too far.
        QCOMPARE(f.handleAt(&canvas, start + QPoint(9, 0)), 1);
        QCOMPARE(f.handleAt(&canvas, start + QPoint(10, 0)), 0);
        // (-9, 9) is almost 13 pixels away in a straight line and still hits, so the reach is
        // measured along each axis.
        QCOMPARE(f.handleAt(&canvas, viewOf(f.endPos()) + QPoint(-9, 9)), 2);
        // Dragging the end handle moves it; the release ends the drag.
        const float press[2] = {float(f.endPos().x()), float(f.endPos().y())};
        f.mousePress(&canvas, &project, press, 1.0f);
        const float to[2] = {20.7f, 30.2f};
        f.mouseMove(&canvas, &project, to, 1.0f);
        // The fractions are cut off: (20.7, 30.2) becomes (20, 30).
        QCOMPARE(f.endPos(), QPoint(20, 30));
        // A last argument of 0 ends the drag. The next move comes with 1 again but without a new
        // press, so the handle has to stay.
        f.mouseMove(&canvas, &project, to, 0.0f);
        const float away[2] = {5.0f, 5.0f};
        f.mouseMove(&canvas, &project, away, 1.0f);
        QCOMPARE(f.endPos(), QPoint(20, 30));
        // Detaches the canvas while the project still exists.
        canvas.setProject(nullptr);
    }

    void parametersRoundTrip()
    {
        Project project(300, 200);
        GenerateGradient a, b;
        a.setTarget(&project, nullptr);
        a.setStartPos(QPoint(3, 4));
        a.setReverse(true);
        a.setKeepAlpha(true);
        a.setType(Gradient::Angle);
        a.gradient()->loadFromPreset(13);
        // b has no target, so its end handle can only come from the parameters and not from the
        // size of a project.
        b.setParameters(a.parameters());
        QCOMPARE(b.startPos(), QPoint(3, 4));
        QCOMPARE(b.endPos(), a.endPos());
        QVERIFY(b.reverse() && b.keepAlpha() && !b.wrap());
        QCOMPARE(b.type(), Gradient::Angle);
        QCOMPARE(b.gradient()->toVariant(), a.gradient()->toVariant());
        // Parameters without a gradient keep the colours.
        b.setParameters(QVariantMap{{"Base", QVariantMap{{"wrap", true}}}});
        QVERIFY(b.wrap());
        QCOMPARE(b.gradient()->numStops(), 3);
    }
};

QTEST_MAIN(TestGradient)

} // namespace tst_gradient

#include "tst_gradient.moc"
