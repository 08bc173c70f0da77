/*
 * Tests for the commands that edit pixels or the selection, covering how they save, swap and
 * restore a region. PaintCommand drives the shared BitmapCommand machinery directly on a bare
 * surface, while the later tests run real selection commands on a project and read the selection
 * mask back. Command::executeOn returns true when the command did not enter the history, and the
 * caller must then delete it; otherwise the history owns it. Once a layer has been inserted,
 * render threads may read it, so tests that write its pixels directly either do so before
 * insertion or hold the project mutex.
 */
#include "BitmapCommand.h"
#include "BitmapLayer.h"
#include "ClearSelectionCommand.h"
#include "ImageSurface.h"
#include "Project.h"
#include "RecordingServices.h"
#include "Selection.h"
#include "SelectionCommands.h"

#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <limits>

namespace tst_selectioncommands {

namespace {

// Selection strength from 0 (unselected) to 255 (fully selected), read from the low byte of the
// grey mask pixel. Points outside the mask's bounds can be asked for as well, since pixelAt covers
// them.
unsigned int level(const Selection *s, int x, int y)
{
    return s->mask()->pixelAt(x, y) & 0xff;
}

// A pixel command that writes a colour over its dirty region of a surface.
class PaintCommand : public BitmapCommand
{
    Q_OBJECT
public:
    // The surface is borrowed: several tests pass the address of a local one, so it has to outlive
    // the command.
    PaintCommand(ImageSurfaceBase *s, unsigned int c) : BitmapCommand(QStringLiteral("Paint")), surface(s), colour(c) {}
    void apply(Project *) override
    {
        // The old pixels must be saved before the fill overwrites them. If they cannot be, nothing
        // is painted, because the change could not be undone.
        if (!capture(surface))
            return;
        // The region may reach past the surface, as in captureOutsideTheTarget, so the fill is cut
        // to the part that exists.
        surface->fillRect(colour, StepRect(dirtyRegion & surface->bounds(), 1));
    }
    ImageSurfaceBase *surface;
    unsigned int colour;
};

// Returns a copy, so the list keeps the earlier state while commands go on changing the mask.
// Widening to qsizetype before multiplying keeps the pixel count out of int range trouble on big
// masks.
QList<unsigned int> maskPixels(const Selection *s)
{
    const ImageSurfaceBase *m = s->mask();
    return QList<unsigned int>(m->constPixels(), m->constPixels() + qsizetype(m->width()) * m->height());
}

// Modes are 0 replace, 1 add and 2 subtract, as the rows of boxCombineModes name them. The command
// is deleted here only if the history did not take it.
void selectBox(Project &p, const QRect &box, int mode, int feather = 0)
{
    auto *c = new SelectBoxCommand;
    c->bound = box;
    c->combineMode = mode;
    c->featherSize = feather;
    if (Command::executeOn(c, &p))
        delete c;
}

} // namespace

class TestSelectionCommands : public QObject
{
    Q_OBJECT
private slots:
    // The region runs from 5 to 14 but the surface ends at 9 and may not grow, so capture stores
    // just the 5 x 5 overlap.
    void captureOutsideTheTarget()
    {
        Project p(20, 20);
        p.setIsActive(true);
        ImageSurfaceBase s(QRect(0, 0, 10, 10));
        s.setResizable(false);
        s.setDefaultPixel(0x11223344u);
        s.fill(0xff0000ffu);
        PaintCommand c(&s, 0xffff0000u);
        c.dirtyRegion = QRect(5, 5, 10, 10);
        c.apply(&p);
        QCOMPARE(c.saved->bounds(), QRect(5, 5, 5, 5));
        c.undo();
        QCOMPARE(*s.pixelPtr(7, 7), 0xff0000ffu);
        // Undo swaps: saved now holds what redo needs, over the full region. The painted colour is
        // at (7, 7), and (12, 12), which the surface never had, reads as the surface's default
        // pixel.
        QCOMPARE(c.saved->bounds(), QRect(5, 5, 10, 10));
        QCOMPARE(c.saved->pixelAt(7, 7), 0xffff0000u);
        QCOMPARE(c.saved->pixelAt(12, 12), 0x11223344u);
        c.redo();
        QCOMPARE(*s.pixelPtr(7, 7), 0xffff0000u);
    }

    // QRect built from two points includes both corners. In the second row the region is first cut
    // to the 100 x 100 image, giving x = 0 to 99 and y = 50 to 60, and then joined with the
    // surface at 10 to 19, giving (0, 10) to (99, 60). An empty surface takes the region as it is,
    // even left of the image.
    void growTargetToRegion_data()
    {
        QTest::addColumn<QRect>("surface");
        QTest::addColumn<QRect>("dirty");
        QTest::addColumn<QRect>("grown");
        QTest::addColumn<QRect>("clipped");
        QTest::newRow("empty surface takes the region") << QRect() << QRect(-5, 3, 20, 4)
                                                       << QRect(-5, 3, 20, 4) << QRect(-5, 3, 20, 4);
        QTest::newRow("grows to the image edges")
            << QRect(QPoint(10, 10), QPoint(19, 19)) << QRect(QPoint(-5, 50), QPoint(200, 60))
            << QRect(QPoint(0, 10), QPoint(99, 60)) << QRect(QPoint(0, 50), QPoint(99, 60));
    }

    // Calls growTargetToRegion alone, without painting, because it changes two things at once: the
    // surface's bounds and the command's own dirty region.
    void growTargetToRegion()
    {
        QFETCH(QRect, surface);
        QFETCH(QRect, dirty);
        QFETCH(QRect, grown);
        QFETCH(QRect, clipped);
        Project p(100, 100);
        p.setIsActive(true);
        ImageSurfaceBase s(surface.isNull() ? QRect(0, 0, 0, 0) : surface);
        PaintCommand c(&s, 0);
        c.dirtyRegion = dirty;
        c.growTargetToRegion(&p, &s);
        QCOMPARE(s.bounds(), grown);
        QCOMPARE(c.dirtyRegion, clipped);
    }

    // The region covers x = 15 to 44 and the surface x = 10 to 19, so the surface grows to 10 to
    // 44. Undo has to shrink it again and redo has to regrow it before writing, or (40, 16) would
    // have no pixel to hold the colour.
    void undoShrinksAndRedoGrowsALayer()
    {
        Project p(100, 100);
        p.setIsActive(true);
        ImageSurfaceBase s(QRect(10, 10, 10, 10));
        s.fill(0xff00ff00u);
        PaintCommand c(&s, 0xffff0000u);
        c.dirtyRegion = QRect(15, 15, 30, 5);
        c.growTargetToRegion(&p, &s);
        c.apply(&p);
        QCOMPARE(s.bounds(), QRect(QPoint(10, 10), QPoint(44, 19)));
        c.undo();
        QCOMPARE(s.bounds(), QRect(10, 10, 10, 10));
        QCOMPARE(*s.pixelPtr(16, 16), 0xff00ff00u);
        c.redo();
        QCOMPARE(s.bounds(), QRect(QPoint(10, 10), QPoint(44, 19)));
        QCOMPARE(*s.pixelPtr(40, 16), 0xffff0000u);
    }

    // A swap needs a buffer for the whole dirty region, so enlarging the region after apply makes
    // the allocation fail on demand.
    void swapWithoutMemoryChangesNothing()
    {
        Project p(10, 10);
        p.setIsActive(true);
        ImageSurfaceBase s(QRect(0, 0, 10, 10));
        s.fill(0xff0000ffu);
        PaintCommand c(&s, 0xffff0000u);
        c.dirtyRegion = QRect(0, 0, 10, 10);
        c.apply(&p);
        // A region no buffer can hold.
        c.dirtyRegion = QRect(0, 0, 60000, 60000);
        ImageSurfaceBase *before = c.saved;
        c.undo();
        // A failed swap is all or nothing: it raises the flag and leaves the saved pixels, the
        // surface's pixels and its bounds alone, so the undo can be tried again later.
        QVERIFY(c.swapFailed);
        QCOMPARE(c.saved, before);
        QCOMPARE(*s.pixelPtr(3, 3), 0xffff0000u);
        QCOMPARE(s.bounds(), QRect(0, 0, 10, 10));
    }

    void undoWithoutMemoryKeepsTheHistoryWhereItWas()
    {
        // Declared before the services object, whose callback holds a reference to it, so the list
        // is destroyed after that object.
        QStringList shown;
        RecordingServices services([&shown](const QString &title, const QString &) { shown.append(title); });
        Project p(10, 10);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 10, 10);
        ImageSurfaceBase *s = layer->bitmapSurface();
        // Filled before the render threads can see the layer: afterwards its
        // pixels change only under the project mutex.
        s->fill(0xff0000ffu);
        p.insertLayer(layer, nullptr);
        auto *c = new PaintCommand(s, 0xffff0000u);
        c->dirtyRegion = QRect(0, 0, 10, 10);
        // The history now owns the command, yet the pointer stays usable below because the entry
        // is not dropped during this test.
        QVERIFY(!Command::executeOn(c, &p));
        QCOMPARE(p.undoStack.index(), 1);
        c->dirtyRegion = QRect(0, 0, 60000, 60000);
        p.undo();
        // The index must not move when the undo fails, or the history would claim a state that the
        // pixels are not in.
        QCOMPARE(p.undoStack.index(), 1);
        QCOMPARE(s->pixelAt(3, 3), 0xffff0000u);
        // The message may arrive later through the event loop, so the check keeps polling instead
        // of looking once.
        QTRY_COMPARE(shown, QStringList{"Out Of Memory"});
        // With a region that fits, the same entry can be undone after all, which shows that the
        // failed attempt spoiled nothing.
        c->dirtyRegion = QRect(0, 0, 10, 10);
        p.undo();
        QCOMPARE(p.undoStack.index(), 0);
        QCOMPARE(s->pixelAt(3, 3), 0xff0000ffu);
    }

    // The old box covers 0 to 19 and the new one 15 to 34 on both axes. That gives (30, 30) for
    // the new box alone, (5, 5) for the old one alone and (17, 17) for the overlap.
    void boxCombineModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<unsigned int>("inBox");
        QTest::addColumn<unsigned int>("inOld");
        QTest::addColumn<unsigned int>("overlap");
        QTest::newRow("replace") << 0 << 255u << 0u << 255u;
        QTest::newRow("add") << 1 << 255u << 255u << 255u;
        QTest::newRow("subtract") << 2 << 0u << 255u << 0u;
    }

    void boxCombineModes()
    {
        QFETCH(int, mode);
        QFETCH(unsigned int, inBox);
        QFETCH(unsigned int, inOld);
        QFETCH(unsigned int, overlap);
        Project p(40, 40);
        p.setIsActive(true);
        selectBox(p, QRect(0, 0, 20, 20), 1);
        const QList<unsigned int> before = maskPixels(p.selection);
        // Built as from a log: no dirty region beyond the box.
        selectBox(p, QRect(15, 15, 20, 20), mode);
        QCOMPARE(level(p.selection, 30, 30), inBox);
        QCOMPARE(level(p.selection, 5, 5), inOld);
        QCOMPARE(level(p.selection, 17, 17), overlap);
        // This point lies in neither box, so it has to stay unselected in all three modes.
        QCOMPARE(level(p.selection, 38, 2), 0u);
        p.undo();
        // The whole mask is compared, so a pixel changed outside the restored region would be
        // noticed too. In replace mode that includes the old box, which lies mostly beyond the new
        // one.
        QCOMPARE(maskPixels(p.selection), before);
        QVERIFY(!p.selection->isClear());
        p.redo();
        QCOMPARE(level(p.selection, 5, 5), inOld);
    }

    // The box spans 20 to 39. Feathering softens it both ways: its first column is no longer fully
    // selected, while x = 18, two pixels outside, is selected a little. The centre stays at 255,
    // and (5, 5) is too far off to be reached.
    void featheredBoxHasSoftEdges()
    {
        Project p(60, 60);
        p.setIsActive(true);
        selectBox(p, QRect(20, 20, 20, 20), 0, 4);
        QCOMPARE(level(p.selection, 30, 30), 255u);
        const unsigned int edge = level(p.selection, 20, 30);
        QVERIFY(edge > 0 && edge < 255);
        QVERIFY(level(p.selection, 18, 30) > 0);
        QCOMPARE(level(p.selection, 5, 5), 0u);
        p.undo();
        QVERIFY(p.selection->isClear());
    }

    void ellipseIsAntialiasedAndLassoIsNot()
    {
        Project p(50, 50);
        p.setIsActive(true);
        auto *ellipse = new SelectEllipseCommand;
        ellipse->bound = QRect(5, 5, 40, 30);
        if (Command::executeOn(ellipse, &p))
            delete ellipse;
        bool partial = false;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const unsigned int v = level(p.selection, x, y);
                partial = partial || (v > 0 && v < 255);
            }
        QVERIFY(partial);

        // A second project gives the lasso an empty selection, so no partial levels left by the
        // ellipse can enter its scan.
        Project q(50, 50);
        q.setIsActive(true);
        auto *lasso = new SelectLassoCommand;
        lasso->setVerts(QVariantList{QPointF(3.5, 4.2), QPointF(40.7, 8.1), QPointF(20.2, 45.9)});
        if (Command::executeOn(lasso, &q))
            delete lasso;
        bool some = false;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const unsigned int v = level(q.selection, x, y);
                QVERIFY(v == 0 || v == 255);
                some = some || v == 255;
            }
        QVERIFY(some);
    }

    // Vertices outside the image or not finite never let a painted pixel
    // escape the region the command restores.
    void lassoBoundsHoldEveryPaintedPixel()
    {
        Project p(40, 40);
        p.setIsActive(true);
        auto *lasso = new SelectLassoCommand;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        lasso->setVerts(QVariantList{QPointF(-20.5, 2.5), QPointF(nan, 3), QPointF(60.9, 10.2),
                                     QPointF(30.3, 80.6)});
        // The vertex with the NaN coordinate is dropped, leaving three of the four. Kept, it would
        // leave the bounds undefined, because comparisons with NaN are false.
        QCOMPARE(lasso->verts().toList().size(), 3);
        const QRect b = lasso->shapeBounds;
        // Bounds round outwards: -20.5 and 2.5 go down to -21 and 2, while 60.9 and 80.6 go up to
        // 61 and 81.
        QVERIFY(b.contains(QPoint(-21, 2)) && b.contains(QPoint(61, 81)));
        if (Command::executeOn(lasso, &p))
            delete lasso;
        QVERIFY(!p.selection->isClear());
        p.undo();
        QVERIFY(p.selection->isClear());
        // Checking the whole mask catches a pixel painted outside the restored region, which would
        // still be selected after the undo.
        QVERIFY(p.selection->isUniform(0xff000000u));
    }

    // A command that would change nothing reports failure, so it stays out of the history and the
    // caller deletes it. Both directions are tried: deselecting when nothing is selected, and
    // selecting all when all is selected.
    void selectAllAndNoneAddNothingWhenThereIsNothingToDo()
    {
        Project p(10, 10);
        p.setIsActive(true);
        auto *none = new SelectNoneCommand;
        QVERIFY(Command::executeOn(none, &p));
        QVERIFY(none->failed);
        delete none;
        QCOMPARE(p.undoStack.count(), 0);
        auto *all = new SelectAllCommand;
        if (Command::executeOn(all, &p))
            delete all;
        QCOMPARE(p.undoStack.count(), 1);
        QVERIFY(p.selection->isUniform(0xffffffffu));
        auto *again = new SelectAllCommand;
        QVERIFY(Command::executeOn(again, &p));
        delete again;
        QCOMPARE(p.undoStack.count(), 1);
        p.undo();
        QVERIFY(p.selection->isClear());
    }

    // Shifting a full 20-pixel selection by 5 leaves x = 0 to 4 unselected and pushes five columns
    // off the right edge, so 15 columns remain. Undo must bring back those lost columns too;
    // moving by -5 could not.
    void moveSelectionShiftsIt()
    {
        Project p(20, 10);
        p.setIsActive(true);
        auto *all = new SelectAllCommand;
        if (Command::executeOn(all, &p))
            delete all;
        auto *move = new MoveSelectionCommand;
        move->offset = QPoint(5, 0);
        // As from a log: no dirty region given.
        if (Command::executeOn(move, &p))
            delete move;
        QCOMPARE(level(p.selection, 4, 5), 0u);
        QCOMPARE(level(p.selection, 5, 5), 255u);
        QCOMPARE(level(p.selection, 19, 9), 255u);
        QCOMPARE(p.selection->bounds(), QRect(5, 0, 15, 10));
        p.undo();
        QVERIFY(p.selection->isUniform(0xffffffffu));
    }

    // Only alpha counts, not colour: transparent white gives 0, while half-transparent black gives
    // 0x80.
    void loadSelectionFromLayerAlpha()
    {
        Project p(4, 1);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 4, 1);
        p.insertLayer(layer, nullptr);
        ImageSurfaceBase *s = layer->bitmapSurface();
        {
            // The render threads composite the layer now: its pixels change
            // only under the project mutex.
            QMutexLocker locker(&p.projectMutex);
            *s->pixelPtr(0, 0) = 0xff102030u;
            *s->pixelPtr(1, 0) = 0x00ffffffu;
            *s->pixelPtr(2, 0) = 0x80000000u;
        }
        auto *load = new LoadSelectionFromLayerCommand(p.getLayerIndex(layer), false);
        if (Command::executeOn(load, &p))
            delete load;
        QCOMPARE(level(p.selection, 0, 0), 255u);
        QCOMPARE(level(p.selection, 1, 0), 0u);
        QCOMPARE(level(p.selection, 2, 0), 0x80u);
        // The project has a single layer, so index 7 names none, and the command has to fail
        // instead of reading past the list.
        auto *bad = new LoadSelectionFromLayerCommand(7, false);
        QVERIFY(Command::executeOn(bad, &p));
        QVERIFY(bad->failed);
        delete bad;
    }

    // Without a selection the command works on the whole layer. Its default colour is fully
    // transparent, so the first run erases and the second, given red, fills.
    void fillSelectionWithoutSelection()
    {
        Project p(10, 10);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 10, 10);
        p.insertLayer(layer, nullptr);
        p.setSelectedLayer(layer);
        ImageSurfaceBase *s = layer->editSurface();
        {
            QMutexLocker locker(&p.projectMutex);
            s->setBounds(QRect(2, 2, 4, 4));
            s->fill(0xff336699u);
        }
        auto *clear = new ClearSelectionCommand(QStringLiteral("Clear Selection"));
        if (Command::executeOn(clear, &p))
            delete clear;
        // Colours kept, coverage gone: the surface crops itself to nothing.
        QCOMPARE(s->contentBounds(), QRect());
        p.undo();
        QCOMPARE(s->pixelAt(3, 3), 0xff336699u);
        auto *fill = new ClearSelectionCommand(QStringLiteral("Clear Selection"));
        fill->colour = QColor(255, 0, 0);
        if (Command::executeOn(fill, &p))
            delete fill;
        // The surface held just the 4 x 4 block, so filling has to grow it to the full image
        // before (9, 9) can take the colour.
        QCOMPARE(s->bounds(), QRect(0, 0, 10, 10));
        QCOMPARE(s->pixelAt(9, 9), 0xffff0000u);
    }

    // A mask ignores alpha: a transparent fill hides the selected area, an
    // opaque one paints its colour, on the selected part only.
    void fillSelectionOnAMask_data()
    {
        // Expected mask pixels keep their alpha at 0xff whatever the fill's alpha was. Transparent
        // white is the telling row: using its colour bytes would show the area instead of hiding
        // it.
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<unsigned int>("filled");
        QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << 0xff000000u;
        QTest::newRow("transparent white") << QColor(255, 255, 255, 0) << 0xff000000u;
        QTest::newRow("opaque white") << QColor(255, 255, 255) << 0xffffffffu;
        QTest::newRow("opaque grey") << QColor(0x40, 0x40, 0x40) << 0xff404040u;
    }

    void fillSelectionOnAMask()
    {
        QFETCH(QColor, colour);
        QFETCH(unsigned int, filled);
        Project p(4, 2);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 4, 2);
        layer->bitmapSurface()->fill(0xff112233u);
        auto *mask = new ImageSurfaceBase(QRect(0, 0, 4, 2));
        mask->setDefaultPixel(0xffffffffu);
        mask->fill(0xffa0a0a0u);
        // Masked before the render threads can see the layer.
        layer->setMask(mask);
        p.insertLayer(layer, nullptr);
        // The fill goes to whichever surface is being edited. A selected mask means the mask is
        // filled, and the check further down that the layer's own pixel is unchanged relies on
        // this.
        QVERIFY(layer->isMaskSelected());
        selectBox(p, QRect(1, 0, 2, 1), 0);

        auto *fill = new ClearSelectionCommand;
        // Set by property name and not through the member, the way a command rebuilt from a log
        // receives its values.
        fill->setProperty("colour", colour);
        if (Command::executeOn(fill, &p))
            delete fill;
        // Goes through all eight pixels: (1, 0) and (2, 0) take the fill, and the other six keep
        // 0xffa0a0a0.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(mask->pixelAt(x, y), QRect(1, 0, 2, 1).contains(x, y) ? filled : 0xffa0a0a0u);
        QCOMPARE(layer->bitmapSurface()->pixelAt(1, 0), 0xff112233u);
        p.undo();
        QCOMPARE(mask->pixelAt(1, 0), 0xffa0a0a0u);
        p.redo();
        QCOMPARE(mask->pixelAt(2, 0), filled);
    }

    // Rebuilt from its logged properties, a fill stays a fill.
    void clearSelectionColourIsAProperty()
    {
        ClearSelectionCommand c;
        QCOMPARE(c.name(), QStringLiteral("Clear Selection"));
        // Transparent black is the default, so a command that is given no colour erases.
        QCOMPARE(c.property("colour").value<QColor>(), QColor(0, 0, 0, 0));
        QSignalSpy changed(&c, &ClearSelectionCommand::colourChanged);
        QVERIFY(c.setProperty("colour", QColor(255, 0, 0)));
        QVERIFY(c.setProperty("colour", QColor(255, 0, 0)));
        // Setting the same colour twice succeeds both times but signals once, since the second
        // call changes nothing.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(c.colour, QColor(255, 0, 0));

        Project p(3, 3);
        p.setIsActive(true);
        auto *layer = new BitmapLayer(&p, 3, 3);
        p.insertLayer(layer, nullptr);
        auto *fill = new ClearSelectionCommand;
        fill->setProperty("colour", QColor(0, 0, 255));
        if (Command::executeOn(fill, &p))
            delete fill;
        // Nothing is selected, so the fill reaches the far corner, in the colour given through the
        // property alone.
        QCOMPARE(layer->bitmapSurface()->pixelAt(2, 2), 0xff0000ffu);
    }
};

QTEST_MAIN(TestSelectionCommands)

} // namespace tst_selectioncommands

#include "tst_selectioncommands.moc"
