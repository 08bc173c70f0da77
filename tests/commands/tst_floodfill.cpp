/*
 * Tests flood fill in three stages: the colour distance between two pixels, the coverage map grown
 * from a seed pixel, and the undoable command that paints such coverage into a layer. Images are
 * written as rows of letters and coverage is read back as rows of text, so a data row shows its
 * input beside its result. The command tests put a painted layer into a project, execute one
 * command and look at the layer's pixels and the undo history. A command that the history keeps
 * may still be read through its pointer; one that it turns down is deleted by the test.
 */
#include "BitmapLayer.h"
#include "Command.h"
#include "FloodFillCommand.h"
#include "FloodFillCoverage.h"
#include "ImageSurface.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"

#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"

namespace tst_floodfill {

namespace {

// Fixture pixels by letter: a black, b white, c dark grey (distance 2048 from
// black), t transparent black, w transparent white (32512 from t).
unsigned int pixelOf(char letter)
{
    // A letter outside the five gives opaque magenta, a colour none of them produces, so a
    // mistyped row stands out.
    switch (letter) {
    case 'a': return 0xff000000u;
    case 'b': return 0xffffffffu;
    case 'c': return 0xff404040u;
    case 't': return 0x00000000u;
    case 'w': return 0x00ffffffu;
    default: return 0xffff00ffu;
    }
}

// The first cell of the rows lands on the surface's origin, which need not be (0, 0). Nothing is
// clipped here, so the rows must fit inside the surface.
void paint(ImageSurfaceBase *s, const QStringList &rows)
{
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            *s->pixelPtr(s->origin().x() + x, s->origin().y() + y) = pixelOf(rows[y].at(x).toLatin1());
}

// The first row sets the width, so there must be at least one row and no later row may be longer.
// The caller owns the surface.
ImageSurfaceBase *surfaceOf(const QStringList &rows)
{
    auto *s = new ImageSurfaceBase(int(rows.first().size()), int(rows.size()));
    paint(s, rows);
    return s;
}

// Coverage rows as text: '#' inside (256), '.' outside (0), else the number.
QStringList coverageRows(FloodFillContext &c, const QRect &rect)
{
    QStringList rows;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        QStringList cells;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // 255 is kept apart from 256: it prints as a number, which lets the empty sample case
            // be told from an ordinary inside pixel.
            const int v = c.at(rect, x, y);
            cells.append(v == 256 ? QStringLiteral("#") : v == 0 ? QStringLiteral(".") : QString::number(v));
        }
        rows.append(cells.join(u' '));
    }
    return rows;
}

// A project of exactly the image's size, active, with the painted layer selected. The layer is
// handed to the project and is not deleted here.
struct FillFixture
{
    explicit FillFixture(const QStringList &rows) : project(int(rows.first().size()), int(rows.size()))
    {
        project.setIsActive(true);
        layer = new BitmapLayer(&project, project.width, project.height);
        // Painted before the render threads can see the layer.
        paint(layer->surface(), rows);
        project.insertLayer(layer, nullptr);
        project.setSelectedLayer(layer);
    }
    ImageSurfaceBase *surface() { return layer->surface(); }
    // Executes the command; true when the history kept it.
    bool run(FloodFillCommand *c)
    {
        // Success means exactly one new history entry, so the count is taken before executing.
        // When executeOn returns true the command is still the caller's and is deleted at once, so
        // a test may use its pointer after run() only if run() returned true.
        const int before = project.undoStack.count();
        if (Command::executeOn(c, &project))
            delete c;
        return project.undoStack.count() == before + 1;
    }
    FloodFillCommand *command(const QPoint &seed, const QColor &colour)
    {
        // The layer is both target and sample, so the fill reads the same pixels it then replaces.
        // With antialiasing off a pixel is either filled or left alone; tests of soft edges switch
        // it back on.
        auto *c = new FloodFillCommand(surface(), surface(), seed);
        c->colour = colour;
        c->antialias = false;
        return c;
    }
    Project project;
    BitmapLayer *layer = nullptr;
};

bool strokeBufferIsClear(Project &p)
{
    // One nonzero pixel is enough to fail: a finished command must leave nothing of its fill in
    // the project's shared stroke buffer.
    const ImageSurfaceBase *s = p.strokeBuffer;
    for (int y = 0; y < s->height(); ++y)
        for (int x = 0; x < s->width(); ++x)
            if (s->pixelAt(x, y) != 0)
                return false;
    return true;
}

} // namespace

class TestFloodFill : public QObject
{
    Q_OBJECT
private slots:
    // Black to white is 32512 in full colour and a sixteenth of that, 2032, by luma. A difference
    // in alpha alone costs 24384 in both modes, so luma matching still keeps transparent pixels
    // apart from opaque ones.
    void colourDistance_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<uint>("pixel");
        QTest::addColumn<bool>("lumaOnly");
        QTest::addColumn<int>("distance");
        QTest::newRow("same") << 0xff123456u << 0xff123456u << false << 0;
        QTest::newRow("black-white") << 0xff000000u << 0xffffffffu << false << 32512;
        QTest::newRow("black-white luma") << 0xff000000u << 0xffffffffu << true << 2032;
        QTest::newRow("black-grey") << 0xff000000u << 0xff404040u << false << 2048;
        QTest::newRow("alpha only") << 0xff000000u << 0x00000000u << false << 24384;
        QTest::newRow("alpha only luma") << 0xff000000u << 0x00000000u << true << 24384;
        // Past what 16 bits hold: no tolerance up to 1 may take these.
        QTest::newRow("green-magenta") << 0xff00ff00u << 0xffff00ffu << false << 75291;
        QTest::newRow("yellow-clear blue") << 0xffffff00u << 0x000000ffu << false << 110564;
    }
    void colourDistance()
    {
        QFETCH(uint, seed);
        QFETCH(uint, pixel);
        QFETCH(bool, lumaOnly);
        QFETCH(int, distance);
        QCOMPARE(floodDistance(seed, pixel, lumaOnly), distance);
        // Swapping the two pixels must not change the distance.
        QCOMPARE(floodDistance(pixel, seed, lumaOnly), distance);
        // The threshold is the squared tolerance times 65535, so a tolerance of 1 reaches 65535
        // and no further.
        if (distance > 65535)
            QVERIFY(floodThreshold(1.0f) < float(distance));
    }

    void coverage_data()
    {
        QTest::addColumn<QStringList>("image");
        QTest::addColumn<QPoint>("seed");
        QTest::addColumn<float>("tolerance");
        QTest::addColumn<bool>("contiguous");
        QTest::addColumn<bool>("antialias");
        QTest::addColumn<bool>("lumaOnly");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QRect>("bound");

        // From (0, 0) the fill reaches (1, 0) and (0, 1) and stops: the black at (2, 1) touches
        // (1, 0) only at a corner. The bound is the box around the three pixels, so it also holds
        // the uncovered (1, 1).
        const QStringList lattice{"aabaa", "ababa", "baaab", "ababa"};
        // Diagonal neighbours are not connected.
        QTest::newRow("contiguous, tolerance 0")
            << lattice << QPoint(0, 0) << 0.0f << true << false << false
            << QStringList{"# # . . .", "# . . . .", ". . . . .", ". . . . ."} << QRect(0, 0, 2, 2);
        QTest::newRow("contiguous from the middle")
            << lattice << QPoint(2, 2) << 0.0f << true << false << false
            << QStringList{". . . . .", ". . # . .", ". # # # .", ". . # . ."} << QRect(1, 1, 3, 3);
        // Without the contiguous rule every black pixel is taken, wherever it lies, and the bound
        // spans the image.
        QTest::newRow("global")
            << lattice << QPoint(0, 0) << 0.0f << false << false << false
            << QStringList{"# # . # #", "# . # . #", ". # # # .", "# . # . #"} << QRect(0, 0, 5, 4);
        // 2048 is taken from a tolerance of sqrt(2048 / 65535) = 0.17678 up.
        QTest::newRow("tolerance just below")
            << QStringList{"acb"} << QPoint(0, 0) << 0.176f << true << false << false
            << QStringList{"# . ."} << QRect(0, 0, 1, 1);
        // 0.176 squared times 65535 is about 2030, just short of the grey's 2048; 0.177 gives
        // about 2053 and takes it.
        QTest::newRow("tolerance just above")
            << QStringList{"acb"} << QPoint(0, 0) << 0.177f << true << false << false
            << QStringList{"# # ."} << QRect(0, 0, 2, 1);
        // The threshold at 0.2 is 2621.4. The luma distance of white, 2032, lies under it, while
        // the full colour distance 32512 and the transparent pixel's 24384 lie above.
        QTest::newRow("luma only takes white at 0.2")
            << QStringList{"abt"} << QPoint(0, 0) << 0.2f << true << false << true
            << QStringList{"# # ."} << QRect(0, 0, 2, 1);
        QTest::newRow("full colour does not")
            << QStringList{"abt"} << QPoint(0, 0) << 0.2f << true << false << false
            << QStringList{"# . ."} << QRect(0, 0, 1, 1);
        // Edge pixels count their inside 4-neighbours n; coverage is
        // trunc((1 - (d - thr) / thr / n) * 150) with d 2048 and thr 1474.54:
        // 91 for one neighbour, 120 for two; white lies too far to get any.
        QTest::newRow("antialiased edge")
            << QStringList{"aaac", "aacb", "abbb", "bbbb"} << QPoint(0, 0) << 0.15f << true << true << false
            << QStringList{"# # # 91", "# # 120 .", "# . . .", ". . . ."} << QRect(0, 0, 4, 4);
        // The one inside pixel has a bound of a single cell, which grows by one on each side to 3
        // x 3. The corners of that box have no inside 4-neighbour and stay at 0.
        QTest::newRow("antialiased bound grows by one")
            << QStringList{"cccc", "cacc", "cccc", "cccc"} << QPoint(1, 1) << 0.15f << true << true << false
            << QStringList{". 91 . .", "91 # 91 .", ". 91 . .", ". . . ."} << QRect(0, 0, 3, 3);
        // At tolerance 0 the softened pixels keep nothing.
        QTest::newRow("antialiased at tolerance 0")
            << QStringList{"aac", "cca"} << QPoint(0, 0) << 0.0f << true << true << false
            << QStringList{"# # .", ". . ."} << QRect(0, 0, 3, 2);
        // Softening goes one pixel deep: (1, 1) and (2, 1) touch edge pixels but no inside pixel,
        // so they get nothing.
        QTest::newRow("antialiased global")
            << QStringList{"acca", "cccc"} << QPoint(0, 0) << 0.15f << false << true << false
            << QStringList{"# 91 91 #", "91 . . 91"} << QRect(0, 0, 4, 2);
    }
    void coverage()
    {
        QFETCH(QStringList, image);
        QFETCH(QPoint, seed);
        QFETCH(float, tolerance);
        QFETCH(bool, contiguous);
        QFETCH(bool, antialias);
        QFETCH(bool, lumaOnly);
        QFETCH(QStringList, expected);
        QFETCH(QRect, bound);
        std::unique_ptr<ImageSurfaceBase> sample(surfaceOf(image));
        FloodFillContext c;
        c.tolerance = tolerance;
        c.contiguous = contiguous;
        c.antialias = antialias;
        c.lumaOnly = lumaOnly;
        // The work rectangle is the whole sample, so the expected rows span the full image and
        // bound names the part that was reached.
        QVERIFY(computeCoverage(&c, sample.get(), seed, sample->bounds()));
        QCOMPARE(coverageRows(c, sample->bounds()), expected);
        QCOMPARE(c.bound, bound);
        QCOMPARE(c.seedColour, sample->pixelAt(seed.x(), seed.y()));
    }

    void coverageEdgeCases()
    {
        // An empty sample covers the whole work rectangle at 255.
        ImageSurfaceBase empty(0, 0);
        // This context serves several calls in a row, so each call must replace the coverage and
        // bound left by the one before.
        FloodFillContext c;
        const QRect rect(2, 1, 3, 2);
        QVERIFY(computeCoverage(&c, &empty, QPoint(3, 1), rect));
        QCOMPARE(c.bound, rect);
        QCOMPARE(coverageRows(c, rect), (QStringList{"255 255 255", "255 255 255"}));

        // A seed outside the work rectangle covers nothing, softened or not.
        std::unique_ptr<ImageSurfaceBase> sample(surfaceOf({"aaa", "aaa"}));
        c.antialias = true;
        QVERIFY(computeCoverage(&c, sample.get(), QPoint(5, 0), sample->bounds()));
        QCOMPARE(c.bound, QRect(0, 0, -1, -1));
        QCOMPARE(coverageRows(c, sample->bounds()), (QStringList{". . .", ". . ."}));

        // An empty work rectangle is refused, and so is 50000 x 50000, whose 2,500,000,000 cells
        // are more than a signed 32-bit int can count. A refusal leaves no coverage and an empty
        // bound, not the results of the previous call.
        QVERIFY(!computeCoverage(&c, sample.get(), QPoint(0, 0), QRect()));
        QVERIFY(!c.coverage);
        QVERIFY(!computeCoverage(&c, sample.get(), QPoint(0, 0), QRect(0, 0, 50000, 50000)));
        QVERIFY(!c.coverage);
        QCOMPARE(c.bound, QRect(0, 0, -1, -1));

        // A large uniform image fills through a deep scanline stack.
        ImageSurfaceBase big(300, 300);
        // A checkerboard of two greys one level apart. The tolerance 0.05 gives a threshold of
        // 163.84, wide enough to join them, so the fill must reach the far corner.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                *big.pixelPtr(x, y) = ((x + y) % 2) ? 0xff000000u : 0xff010101u;
        FloodFillContext d;
        d.antialias = false;
        d.tolerance = 0.05f;
        QVERIFY(computeCoverage(&d, &big, QPoint(150, 150), big.bounds()));
        QCOMPARE(d.bound, big.bounds());
        QCOMPARE(d.at(big.bounds(), 0, 299), 256);
    }

    void commandFillsUndoesAndRedoes()
    {
        // The black pixel at (2, 2) is cut off from the seed by white and must survive the fill.
        FillFixture f({"aab", "abb", "bba"});
        auto *c = f.command(QPoint(0, 0), QColor(255, 0, 0));
        QVERIFY(f.run(c));
        const QStringList filled{"rrb", "rbb", "bba"};
        auto pixels = [&f] {
            QStringList rows;
            for (int y = 0; y < 3; ++y) {
                QString row;
                for (int x = 0; x < 3; ++x) {
                    const unsigned int p = f.surface()->pixelAt(x, y);
                    // Any colour other than the three expected ones becomes a question mark, so a
                    // blended pixel cannot pass for a filled one.
                    row += p == 0xffff0000u ? u'r' : p == 0xff000000u ? u'a' : p == 0xffffffffu ? u'b' : u'?';
                }
                rows.append(row);
            }
            return rows;
        };
        QCOMPARE(pixels(), filled);
        // The dirty region is the box around the three filled pixels. Reading it through c is
        // allowed because the history kept the command.
        QCOMPARE(c->dirtyRegion, QRect(0, 0, 2, 2));
        QVERIFY(strokeBufferIsClear(f.project));
        f.project.undo();
        QCOMPARE(pixels(), (QStringList{"aab", "abb", "bba"}));
        f.project.redo();
        QCOMPARE(pixels(), filled);
    }

    void commandPaintsTheColoursAlpha_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("antialias");
        QTest::addColumn<float>("tolerance");
        QTest::addColumn<uint>("inside");
        QTest::addColumn<uint>("edge");
        // Full coverage leaves the alpha whole: (128 x 256) >> 8 is 128, hence 0x80. The edge
        // pixel is transparent white and stays as it was at tolerance 0.
        QTest::newRow("half alpha") << QColor(0, 0, 255, 128) << false << 0.0f << 0x800000ffu << 0x00ffffffu;
        QTest::newRow("no colour is opaque black") << QColor() << false << 0.0f << 0xff000000u << 0x00ffffffu;
        // The edge pixel, one inside neighbour and 32512 from the seed, gets
        // trunc((1 - (32512 - 23592.6) / 23592.6) x 150) = 93, so alpha
        // (255 x 93) >> 8 = 92.
        QTest::newRow("antialiased edge") << QColor(255, 0, 0) << true << 0.6f << 0xffff0000u << 0x5cff0000u;
    }
    void commandPaintsTheColoursAlpha()
    {
        QFETCH(QColor, colour);
        QFETCH(bool, antialias);
        QFETCH(float, tolerance);
        QFETCH(uint, inside);
        QFETCH(uint, edge);
        FillFixture f({"ttwbb"});
        auto *c = f.command(QPoint(0, 0), colour);
        c->antialias = antialias;
        c->tolerance = tolerance;
        QVERIFY(f.run(c));
        QCOMPARE(f.surface()->pixelAt(0, 0), inside);
        QCOMPARE(f.surface()->pixelAt(1, 0), inside);
        QCOMPARE(f.surface()->pixelAt(2, 0), edge);
        // The white at x 3 borders the edge pixel but no inside one, so it stays untouched even
        // with antialiasing.
        QCOMPARE(f.surface()->pixelAt(3, 0), 0xffffffffu);
    }

    void commandRespectsTheSelection()
    {
        FillFixture f({"aaaa", "aaaa"});
        {
            // The render threads composite through the selection.
            QMutexLocker locker(&f.project.projectMutex);
            // StepRect takes its last column and row as inside, so this selects the 2 x 2 block at
            // the left.
            f.project.selection->mask()->fillRect(0xffffffffu, StepRect(0, 0, 1, 1));
            f.project.selection->updateBounds();
        }
        // The seed lies outside the selection. The region is still grown from it across the whole
        // black image, and the selection only limits where the paint lands.
        QVERIFY(f.run(f.command(QPoint(3, 1), QColor(255, 0, 0))));
        QCOMPARE(f.surface()->pixelAt(0, 0), 0xffff0000u);
        QCOMPARE(f.surface()->pixelAt(1, 1), 0xffff0000u);
        QCOMPARE(f.surface()->pixelAt(2, 0), 0xff000000u);
        QCOMPARE(f.surface()->pixelAt(3, 1), 0xff000000u);
        f.project.undo();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(f.surface()->pixelAt(x, y), 0xff000000u);
    }

    void commandOnAnEmptyLayerCoversTheImage()
    {
        Project p(4, 3);
        p.setIsActive(true);
        // The layer has no pixels at all, so its own surface is the empty sample that is covered
        // at 255 throughout. The fill has to enlarge the layer to the project's 4 x 3, and undo
        // has to make it empty again.
        auto *layer = new BitmapLayer(&p, 0, 0);
        p.insertLayer(layer, nullptr);
        p.setSelectedLayer(layer);
        auto *c = new FloodFillCommand(layer->surface(), layer->surface(), QPoint(1, 1));
        c->colour = QColor(0, 255, 0);
        if (Command::executeOn(c, &p))
            delete c;
        QCOMPARE(p.undoStack.count(), 1);
        QCOMPARE(layer->surface()->bounds(), QRect(0, 0, 4, 3));
        // Coverage 255 gives alpha (255 x 255) >> 8.
        QCOMPARE(layer->surface()->pixelAt(3, 2), 0xfe00ff00u);
        p.undo();
        QVERIFY(layer->surface()->isEmpty());
    }

    void commandSamplesAnotherSurface()
    {
        // The region follows the sample's colours; the fill goes into the
        // layer only, and the command owns and frees the sample.
        FillFixture f({"aaaa"});
        // The composite is white only in its first two pixels while the layer is black throughout.
        // Had the layer been sampled instead, x 2 would turn red as well.
        ImageSurfaceBase *composite = surfaceOf({"bbaa"});
        auto *c = new FloodFillCommand(f.surface(), composite, QPoint(0, 0));
        c->antialias = false;
        c->colour = QColor(255, 0, 0);
        QVERIFY(f.run(c));
        QCOMPARE(f.surface()->pixelAt(1, 0), 0xffff0000u);
        QCOMPARE(f.surface()->pixelAt(2, 0), 0xff000000u);

        // Never executed: the copy still goes with the command.
        delete new FloodFillCommand(f.surface(), surfaceOf({"b"}), QPoint(0, 0));
    }

    void commandFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("no target") << 0;
        QTest::newRow("seed outside the image") << 1;
        QTest::newRow("inactive project") << 2;
    }
    void commandFailures()
    {
        QFETCH(int, kind);
        FillFixture f({"aa", "aa"});
        if (kind == 2)
            f.project.setIsActive(false);
        // The seed (2, 0) is the first column past a 2 x 2 image. A default-built command has
        // neither target nor sample.
        FloodFillCommand *c = kind == 0 ? new FloodFillCommand : f.command(kind == 1 ? QPoint(2, 0) : QPoint(0, 0), Qt::red);
        // The command gets a sample of its own here, so that the check below shows a failed
        // command letting go of it.
        if (kind != 0)
            c->sample = surfaceOf({"b"});
        // executeOn is called directly instead of through run(), because the flags must be read
        // before the command is deleted.
        QVERIFY(Command::executeOn(c, &f.project));
        QVERIFY(c->failed);
        QVERIFY(!c->sample);
        delete c;
        QCOMPARE(f.project.undoStack.count(), 0);
        QCOMPARE(f.surface()->pixelAt(0, 0), 0xff000000u);
    }
};

QTEST_MAIN(TestFloodFill)

} // namespace tst_floodfill

#include "tst_floodfill.moc"
