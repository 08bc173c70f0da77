/*
 * Runs commands that shift, turn, flip or rotate pixels on small projects and checks where the
 * pixels end up. Most tests fill a layer through addCodedLayer, which gives a pixel the value
 * codeOf computes from its coordinates, so a pixel found at a new place tells where it came from.
 * A command then goes through execute, and the surface, the selection mask and the cached
 * selection bounds are compared with positions worked out by hand. Shots taken beforehand are the
 * reference after undo. The refusal tests expect execute to return false, and those that look at
 * the undo stack expect it to stay empty.
 */
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "CanvasFixtures.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "Project.h"
#include "RotateLayerCommand.h"
#include "Selection.h"
#include "TransformCommand.h"
#include "VectorLayer.h"

#include <QMap>
#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"
#include <cmath>
#include <utility>

#include <FreeImage.h>

namespace tst_transformcommands {

using namespace canvasfixtures;
using layerfixtures::execute;
using layerfixtures::pixels;

// The free transform, the quarter turns and flips of the selected pixels that
// go through it, and the rotation of a layer by any angle.
class TestTransformCommands : public QObject
{
    Q_OBJECT
private slots:
    // FreeImage is up for the whole run, since rotateRawLayer makes and rotates a camera-raw
    // bitmap.
    void initTestCase() { FreeImage_Initialise(); }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    // Quarter turns and flips of the selected pixels: every selected pixel
    // lands on a whole pixel, the uncovered source is cut out, and the
    // selection follows.
    void rotateFlipSelection_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<bool>("rotate90");
        QTest::addColumn<bool>("flipX");
        QTest::addColumn<bool>("flipY");
        // The sides differ in parity, so the truncated middle is exercised on both axes: 3x2
        // halves 3 to 1 in y, 10x5 halves 9 to 4 in x. The 10x5 box also leaves the 10x8 canvas
        // when turned, ending at y -2 to 7.
        const QRect boxes[] = {QRect(1, 1, 3, 2), QRect(0, 0, 10, 5), QRect(2, 1, 4, 3)};
        for (const QRect &b : boxes) {
            const QString at = QStringLiteral("%1x%2").arg(b.width()).arg(b.height());
            QTest::newRow(qPrintable(at + " 90 CW")) << b << true << false << false;
            QTest::newRow(qPrintable(at + " 180")) << b << false << true << true;
            // The flips are applied before the turn, so both flips (a half turn) followed by a
            // clockwise quarter turn make a counter-clockwise one.
            QTest::newRow(qPrintable(at + " 90 CCW")) << b << true << true << true;
            QTest::newRow(qPrintable(at + " flip h")) << b << false << true << false;
            QTest::newRow(qPrintable(at + " flip v")) << b << false << false << true;
        }
    }
    void rotateFlipSelection()
    {
        QFETCH(QRect, box);
        QFETCH(bool, rotate90);
        QFETCH(bool, flipX);
        QFETCH(bool, flipY);
        Project p(10, 8);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 10, 8), 4, false);
        selectBox(p, box);
        const Shot before = Shot::of(layer->surface());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        QVERIFY(execute(new RotateFlipSelectionCommand(rotate90, flipX, flipY), p));
        // Where each selected pixel goes, in whole pixels.
        const int x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();
        // Integer division drops the half, and the command has to turn about the same truncated
        // point. For the 3x2 box at (1, 1) this gives (2, 1).
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        // Repeats the expected mapping independently of the command. A flip mirrors within the
        // box's inclusive edges, so the box stays in place.
        auto destination = [&](int x, int y) {
            if (flipX)
                x = x0 + x1 - x;
            if (flipY)
                y = y0 + y1 - y;
            // The extra -1 is there because a pixel is a cell and not a point: the cell from y to
            // y + 1 turns into the one that ends at cx + cy - y. In the 3x2 box (1, 1) goes to (1,
            // 0) and (3, 2) goes to (0, 2), which makes a 2x3 box.
            if (rotate90)
                return QPoint(cx + cy - y - 1, cy - cx + x);
            return QPoint(x, y);
        };
        // Keyed by a pair because QPoint has no ordering, which QMap needs.
        QMap<std::pair<int, int>, unsigned int> moved;
        auto key = [](const QPoint &q) { return std::make_pair(q.x(), q.y()); };
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                moved.insert(key(destination(x, y)), codeOf(x, y, 4));
        const QRect canvas(0, 0, 10, 8);
        // The scan runs past the canvas on every side, since pixels turned off the canvas must
        // survive in the surface.
        for (int y = -3; y < 12; ++y)
            for (int x = -3; x < 13; ++x) {
                // Destinations are tested first: source and destination overlap, and a pixel that
                // is both must hold the moved value and not a hole.
                const QPoint at(x, y);
                const unsigned int pixel = layer->surface()->pixelAt(x, y);
                if (moved.contains(key(at)))
                    QCOMPARE(pixel, moved.value(key(at)));
                else if (canvas.contains(at) && !box.contains(at))
                    QCOMPARE(pixel, codeOf(x, y, 4));
                else
                    QCOMPARE(pixel >> 24, 0u); // cut out (its colour may stay)
                // The mask is checked only on the canvas, because a selection that is turned past
                // the edge is clipped there while the pixels are not.
                if (canvas.contains(at))
                    QCOMPARE(p.selection->mask()->pixelAt(x, y) & 0xffu, moved.contains(key(at)) ? 255u : 0u);
            }
        // The stored bounds are a cache of the mask, so they must equal a fresh computation after
        // the command and after redo.
        QCOMPARE(p.selection->bounds(), p.selection->computeBounds());
        const Shot after = Shot::of(layer->surface());

        p.undo();
        // Compared over the recorded bounds only, so the extent the surface has after undo is left
        // open here.
        QCOMPARE(pixels(layer->surface(), before.bounds), before.pixels);
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), box);
        p.redo();
        QCOMPARE(pixels(layer->surface(), after.bounds), after.pixels);
        QCOMPARE(p.selection->bounds(), p.selection->computeBounds());
    }

    void quarterTurnOfSelectionTurnsAboutTruncatedMiddle()
    {
        Project p(12, 12);
        p.setIsActive(true);
        addCodedLayer(p, QRect(0, 0, 12, 12), 4, false);
        selectBox(p, QRect(0, 0, 10, 5));
        // The source corners are the box's outer edges, (0, 0) to (10, 5). Turning about (4, 2)
        // maps (x, y) to (6 - y, x - 2), so the top left corner goes to (6, -2) and the bottom
        // right one to (1, 8).
        auto *command = new RotateFlipSelectionCommand(true, false, false);
        QVERIFY(execute(command, p));
        // About (4, 2): x from 1 to 6, y from -2 to 8.
        const float expected[4][2] = {{6, -2}, {6, 8}, {1, 8}, {1, -2}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(command->corners[i][0], expected[i][0]);
            QCOMPARE(command->corners[i][1], expected[i][1]);
        }
        // The turned box covers y -2 to 7, and the selection keeps only the part on the canvas,
        // from y 0.
        QCOMPARE(p.selection->bounds(), QRect(QPoint(1, 0), QPoint(5, 7)));
    }

    // Whole layer without a selection: a pure shift moves every pixel.
    void transformWholeLayer()
    {
        Project p(6, 5);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 4, 3), 6, false);
        const Shot before = Shot::of(layer->surface());
        auto *command = new TransformCommand;
        // Corners run clockwise from the top left and name pixel edges, not pixel centres: the 4x3
        // layer shifted by (2, 1) ends at x 6, so its last column is 5.
        command->setProperty("corners", QVariantList{QPointF(2, 1), QPointF(6, 1), QPointF(6, 4), QPointF(2, 4)});
        QVERIFY(execute(command, p));
        // Both the place left and the place reached need a redraw: (0, 0, 4, 3) united with (2, 1,
        // 4, 3).
        QCOMPARE(command->dirtyRegion, QRect(0, 0, 6, 4));
        QCOMPARE(layer->surface()->bounds(), QRect(2, 1, 4, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(layer->surface()->pixelAt(x + 2, y + 1), codeOf(x, y, 6));
        QCOMPARE(layer->surface()->pixelAt(0, 0), 0u);
        QVERIFY(p.selection->isClear());
        p.undo();
        QCOMPARE(pixels(layer->surface(), before.bounds), before.pixels);
        // This pixel was covered only by the shifted layer, so undo has to empty it again.
        QCOMPARE(layer->surface()->pixelAt(5, 3), 0u);
    }

    // Halves go up, toward positive infinity, for position and size alike.
    void wholePixelRounding_data()
    {
        QTest::addColumn<QRectF>("in");
        QTest::addColumn<QRect>("out");
        // The -2.5 separates this rule from rounding away from zero, which would give -3. The size
        // is rounded by itself: 3.5 becomes 4, although the edges 2.5 and 6 would round to a width
        // of 3.
        QTest::newRow("halves") << QRectF(2.5, -2.5, 3.5, 1.5) << QRect(3, -2, 4, 2);
        QTest::newRow("below halves") << QRectF(-2.51, 0.49, 2.49, 0.5) << QRect(-3, 0, 2, 1);
        QTest::newRow("whole") << QRectF(-4, 7, 10, 3) << QRect(-4, 7, 10, 3);
    }
    void wholePixelRounding()
    {
        QFETCH(QRectF, in);
        QFETCH(QRect, out);
        QCOMPARE(wholePixelRect(in), out);
    }

    // Selected pixels moved onto an overlapping place: the cut comes before
    // the paste, and the selection becomes the moved pixels.
    void transformSelection()
    {
        Project p(6, 5);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 6, 5), 8, false);
        selectBox(p, QRect(1, 1, 3, 2));
        const Shot before = Shot::of(layer->surface());
        const Shot selectionBefore = Shot::of(p.selection->mask());
        auto *command = new TransformCommand;
        command->setName(QStringLiteral("Move Selection"));
        // The 3x2 box moves by (1, 1), so the pixels (2, 2) and (3, 2) belong to the old place and
        // the new one. If the cut came last, it would punch holes into the pasted result there.
        command->setProperty("corners", QVariantList{QPointF(2, 2), QPointF(5, 2), QPointF(5, 4), QPointF(2, 4)});
        QVERIFY(execute(command, p));
        QCOMPARE(command->dirtyRegion, QRect(1, 1, 4, 3));
        const QRect moved(2, 2, 3, 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const unsigned int pixel = layer->surface()->pixelAt(x, y);
                if (moved.contains(x, y))
                    QCOMPARE(pixel, codeOf(x - 1, y - 1, 8));
                else if (QRect(1, 1, 3, 2).contains(x, y))
                    QCOMPARE(pixel >> 24, 0u);
                else
                    QCOMPARE(pixel, codeOf(x, y, 8));
                QCOMPARE(p.selection->mask()->pixelAt(x, y) & 0xffu, moved.contains(x, y) ? 255u : 0u);
            }
        QCOMPARE(p.selection->bounds(), moved);
        p.undo();
        QVERIFY(Shot::of(layer->surface()) == before);
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(1, 1, 3, 2));
        p.redo();
        // The last moved pixel stands for the whole paste after redo.
        QCOMPARE(layer->surface()->pixelAt(4, 3), codeOf(3, 2, 8));
        QCOMPARE(p.selection->bounds(), moved);
    }

    void cornersProperty()
    {
        TransformCommand command;
        // The fourth corner is an integer QPoint, which the property must accept beside QPointF.
        // The fractions 1.5 and 9.25 are exact in binary, so the comparison needs no tolerance.
        const QVariantList corners{QPointF(1.5, 2), QPointF(7, 2), QPointF(7, 9.25), QPoint(1, 9)};
        command.setProperty("corners", corners);
        const QVariantList back = command.property("corners").toList();
        QCOMPARE(back.size(), 4);
        QCOMPARE(back.at(0).toPointF(), QPointF(1.5, 2));
        QCOMPARE(back.at(2).toPointF(), QPointF(7, 9.25));
        QCOMPARE(back.at(3).toPointF(), QPointF(1, 9));
    }

    // Corners never given, given short, collapsed or absurd, and layers
    // without an editable surface: refused before anything changes.
    void transformRefuses_data()
    {
        QTest::addColumn<QVariant>("corners");
        QTest::addColumn<bool>("pixelless");
        // An invalid QVariant means that the test leaves the property alone, which keeps the
        // command's initial corners.
        QTest::newRow("never set") << QVariant() << false;
        QTest::newRow("three points") << QVariant(QVariantList{QPointF(0, 0), QPointF(4, 0), QPointF(4, 4)}) << false;
        QTest::newRow("on a line")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(2, 0), QPointF(4, 0), QPointF(6, 0)}) << false;
        // Too large for a 32-bit integer, so the corners cannot become whole-pixel coordinates.
        QTest::newRow("far away")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(1e12, 0), QPointF(1e12, 5), QPointF(0, 5)}) << false;
        // A destination of 60000 x 60000 pixels cannot be held.
        QTest::newRow("no memory")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(60000, 0), QPointF(60000, 60000), QPointF(0, 60000)})
            << false;
        // These corners would be accepted on a bitmap layer, so only the kind of layer can cause
        // the refusal. The case relies on the inserted vector layer being the selected one.
        QTest::newRow("no surface")
            << QVariant(QVariantList{QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4)}) << true;
    }
    void transformRefuses()
    {
        QFETCH(QVariant, corners);
        QFETCH(bool, pixelless);
        Project p(6, 5);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 4, 3), 6, false);
        if (pixelless)
            p.insertLayer(new VectorLayer(&p), nullptr);
        const Shot before = Shot::of(layer->surface());
        auto *command = new TransformCommand;
        if (corners.isValid())
            command->setProperty("corners", corners);
        QVERIFY(!execute(command, p));
        QCOMPARE(p.undoStack.count(), 0);
        QVERIFY(Shot::of(layer->surface()) == before);
    }

    void rotateFlipSelectionNeedsSelection()
    {
        // The layer alone is not enough for this command, unlike TransformCommand, which takes the
        // whole layer when nothing is selected.
        Project p(6, 5);
        addCodedLayer(p, QRect(0, 0, 6, 5), 1, false);
        QVERIFY(!execute(new RotateFlipSelectionCommand(true, false, false), p));
        QCOMPARE(p.undoStack.count(), 0);
    }

    // A layer reaching beyond the canvas, and a mask whose default pixel
    // shows the layer: undo gives back both exactly, outside the canvas too.
    void rotateLayer_data()
    {
        QTest::addColumn<bool>("editMask");
        // In radians.
        QTest::addColumn<float>("angle");
        QTest::newRow("pixels") << false << 0.3f;
        QTest::newRow("pixels, a quarter turn") << false << float(M_PI / 2);
        QTest::newRow("mask") << true << -0.4f;
    }
    void rotateLayer()
    {
        QFETCH(bool, editMask);
        QFETCH(float, angle);
        Project p(8, 6);
        p.setIsActive(true);
        // Columns -2 and -1 lie off the canvas, and the layer has a mask.
        BitmapLayer *layer = addCodedLayer(p, QRect(-2, 1, 9, 4), 7, true);
        {
            // The render threads read which surface is edited.
            QMutexLocker locker(&p.projectMutex);
            layer->setIsMaskSelected(editMask);
        }
        // The command acts on the surface being edited; the other one must stay as it was.
        ImageSurfaceBase *edited = editMask ? layer->mask() : layer->surface();
        const Shot before = Shot::of(edited);
        const Shot otherBefore = Shot::of(editMask ? layer->surface() : layer->mask());

        auto *command = new RotateLayerCommand(angle);
        QVERIFY(execute(command, p));
        // The rotated result is cut to the canvas, so undo can restore the outside columns only
        // from what was saved.
        QVERIFY(QRect(0, 0, 8, 6).contains(edited->bounds()));
        // Without this check a command that did nothing would pass the rest.
        QVERIFY(!(Shot::of(edited) == before));
        QVERIFY(Shot::of(editMask ? layer->surface() : layer->mask()) == otherBefore);
        const Shot after = Shot::of(edited);
        // The second round starts from a redone state, which must undo as exactly as the first.
        for (int i = 0; i < 2; ++i) {
            p.undo();
            QVERIFY(Shot::of(edited) == before);
            p.redo();
            QVERIFY(Shot::of(edited) == after);
        }
    }

    void rotateLayerWithCrop()
    {
        Project p(8, 6);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 8, 6), 7, false);
        const Shot before = Shot::of(layer->surface());
        // The crop also changes the canvas, so undo has two things to restore: the 8x6 size and
        // the layer's pixels.
        QVERIFY(execute(new RotateLayerCommand(0.2f, QRect(1, 1, 6, 4)), p));
        QCOMPARE(QSize(p.width, p.height), QSize(6, 4));
        p.undo();
        QCOMPARE(QSize(p.width, p.height), QSize(8, 6));
        QVERIFY(Shot::of(layer->surface()) == before);
    }

    // Redone twice and undone, with the rotated image given away each time:
    // the leak checker sees any rotated bitmap left behind.
    void rotateRawLayer()
    {
        Project p(8, 6);
        p.setIsActive(true);
        auto *raw = new CameraRawLayer(&p, makeRaw(6, 4));
        // Placed before the render threads can see the layer.
        raw->translate(QPoint(1, 1));
        p.insertLayer(raw, nullptr);
        const QByteArray before = rawBytes(raw->rawBitmap());
        QVERIFY(execute(new RotateLayerCommand(0.25f), p));
        const QSize turnedSize = raw->rawSize();
        // Turned by 0.25 a 6x4 image spans roughly 6.8 x 5.4, so both sides must grow.
        QVERIFY(turnedSize.width() > 6 && turnedSize.height() > 4);
        // Centred on the old bounds.
        QCOMPARE(raw->bounds().left(), int(1 + (6 - turnedSize.width()) * 0.5));
        QCOMPARE(raw->bounds().top(), int(1 + (4 - turnedSize.height()) * 0.5));
        for (int i = 0; i < 2; ++i) {
            p.undo();
            QCOMPARE(raw->bounds(), QRect(1, 1, 6, 4));
            QCOMPARE(rawBytes(raw->rawBitmap()), before);
            p.redo();
            QCOMPARE(raw->rawSize(), turnedSize);
        }
    }

    void rotateLayerRefusesOtherKinds()
    {
        Project p(6, 5);
        p.insertLayer(new VectorLayer(&p), nullptr);
        QVERIFY(!execute(new RotateLayerCommand(0.3f), p));
        // This project has no layer at all, so nothing is selected.
        Project q(6, 5);
        QVERIFY(!execute(new RotateLayerCommand(0.3f), q));
    }
};

QTEST_GUILESS_MAIN(TestTransformCommands)

} // namespace tst_transformcommands

#include "tst_transformcommands.moc"
