/*
 * Runs the canvas and layer turn, flip, crop and resize commands on tiny projects and checks the
 * result after execute, undo and redo. A typical test takes a Shot of the pixels, mask and
 * selection first, executes the command, compares against positions worked out independently, then
 * undoes and expects the recorded state back. Exactness matters because some inverses lose
 * information: a quarter turn can drift by a pixel and a resize rounds. HandleTestFilter makes
 * that loss visible for filter parameters, while turned() and makeTurn() share one numbering of
 * the five turns, so the expected position and the executed command stay paired.
 */
#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "CanvasCommands.h"
#include "CanvasFixtures.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "Project.h"
#include "RotateFlipCanvasCommand.h"
#include "RotateLayerCommand.h"
#include "Selection.h"
#include "TextLayer.h"
#include "TransformCommand.h"

#include <QTest>
#include "TestMain.h"
#include <QTextDocument>

#include <FreeImage.h>

// Filters are saved and registered under their class names: this one's
// stays outside this test's namespace.

// A point filter with an on-canvas handle that follows the canvas the way
// real handles do: a quarter turn rounds it, an image resize scales it.
class HandleTestFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(QPoint handle READ handle WRITE setHandle NOTIFY handleChanged)
public:
    HandleTestFilter() : PointFilter(QStringLiteral("Handle Test")) {}
    QPoint handle() const { return m_handle; }
    // Stores the point before emitting, so a slot that reads handle() sees the new value. Setting
    // the same point returns early and emits nothing.
    void setHandle(const QPoint &p)
    {
        if (p == m_handle)
            return;
        m_handle = p;
        emit handleChanged();
        emit parameterChanged();
    }
    // Copies source to destination unchanged, so the filter's only observable state is its handle.
    // The tile's x1 and y1 are inclusive, and with a step above 1 only the pixels on that grid are
    // written.
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        const StepRect &t = job->tile;
        for (int y = t.y0; y <= t.y1; y += t.step)
            for (int x = t.x0; x <= t.x1; x += t.step)
                *dst->pixelPtr(x, y) = src->pixelAt(x, y);
    }
    void rotateFlip(const QRect &bounds, int code) override
    {
        // Placed like a one-pixel surface: the inverse turn drifts by a
        // pixel when the sides differ in parity.
        const int w = bounds.width();
        const int h = bounds.height();
        // Copied first because both new coordinates need the old x and y. The half-side terms keep
        // the turned area centred, and their integer division is what loses a pixel: with 5 x 4
        // bounds, code 2 sends (3, 1) to (1, 1), but code 0 sends that to (2, 1) instead of back
        // to (3, 1). An undo that merely turned the other way would therefore be caught. Codes
        // other than 0 and 2 leave the handle alone.
        const QPoint at = m_handle;
        if (code == 0)
            setHandle(QPoint(h - at.y() - 1 + (w / 2 - h / 2), at.x() + (h / 2 - w / 2)));
        else if (code == 2)
            setHandle(QPoint(at.y() + (w / 2 - h / 2), w - at.x() - 1 + (h / 2 - w / 2)));
    }
    void resizeImage(const QRect &oldCanvas, const QRect &newCanvas) override
    {
        // Multiplies before dividing, and the integer division truncates. Going from 4 x 3 to 7 x
        // 5, (3, 1) becomes (21 / 4, 5 / 3) = (5, 1); scaling back would give (20 / 7, 3 / 5) =
        // (2, 0), so undo has to restore a remembered handle. The old canvas must have non-zero
        // sides.
        setHandle(QPoint(m_handle.x() * newCanvas.width() / oldCanvas.width(),
                         m_handle.y() * newCanvas.height() / oldCanvas.height()));
    }
signals:
    void handleChanged();

private:
    // The tests compare against this starting point literally after undo, and the expected resized
    // handle is derived from it, so changing it means changing them too.
    QPoint m_handle = QPoint(3, 1);
};

namespace tst_canvascommands {

using namespace canvasfixtures;
using layerfixtures::execute;
using layerfixtures::pixels;

namespace {

// Where a canvas turn or flip of a W x H canvas sends pixel (x, y).
QPoint turned(int code, int w, int h, int x, int y)
{
    // w and h are the sides before the turn. On a 3 x 2 canvas code 0 sends (2, 0) to (1, 2), the
    // bottom right corner of the resulting 2 x 3 canvas. Points outside the canvas are mapped by
    // the same formula, which the layers reaching beyond it rely on.
    switch (code) {
    case 0: return QPoint(h - 1 - y, x);
    case 1: return QPoint(w - 1 - x, h - 1 - y);
    case 2: return QPoint(y, w - 1 - x);
    case 3: return QPoint(w - 1 - x, y);
    default: return QPoint(x, h - 1 - y);
    }
}

// Uses the same codes as turned(), with any code outside 0 to 3 being the vertical flip in both;
// the two switches must be kept in step. With allLayers false the command turns only the selected
// layer.
RotateFlipCanvasCommand *makeTurn(int code, bool allLayers)
{
    switch (code) {
    case 0: return new Rotate90Command(allLayers);
    case 1: return new Rotate180Command(allLayers);
    case 2: return new Rotate270Command(allLayers);
    case 3: return new FlipHorizontalCommand(allLayers);
    default: return new FlipVerticalCommand(allLayers);
    }
}

} // namespace

class TestCanvasCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // FreeImage is started before any test builds a raw bitmap and shut down after the last
        // one.
        FreeImage_Initialise();
        // The registered string must match the one the tests pass to createFilter(). The cast
        // gives the lambda the base pointer as its return type.
        registerFilterClass(QStringLiteral("HandleTestFilter"), [] { return static_cast<Filter *>(new HandleTestFilter); });
    }
    void cleanupTestCase() { FreeImage_DeInitialise(); }

    void names()
    {
        // The flag given to the turn commands picks "Canvas" or "Layer" in the name, and the clip
        // flag of ResizeCanvasCommand picks "Crop" over "Resize". These commands are only
        // constructed, never executed.
        QCOMPARE(Rotate90Command(true).name(), QStringLiteral("Rotate Canvas 90 CW"));
        QCOMPARE(Rotate270Command(false).name(), QStringLiteral("Rotate Layer 90 CCW"));
        QCOMPARE(FlipVerticalCommand(false).name(), QStringLiteral("Flip Layer Vertically"));
        QCOMPARE(ResizeCanvasCommand().name(), QStringLiteral("Resize Canvas"));
        QCOMPARE(ResizeCanvasCommand(QRect(0, 0, 2, 2), true).name(), QStringLiteral("Crop Canvas"));
        QCOMPARE(ResizeImageCommand(QRect(0, 0, 2, 2), 96).name(), QStringLiteral("Resize Image"));
        QCOMPARE(TransformCommand().name(), QStringLiteral("Transform"));
        QCOMPARE(RotateFlipSelectionCommand().name(), QStringLiteral("Transform Selection"));
        QCOMPARE(RotateLayerCommand().name(), QStringLiteral("Rotate Layer"));
        QVERIFY(RotateLayerCommand(0.5f, QRect(1, 1, 2, 2)).autoCrop);
    }

    // The whole canvas with an offset, masked layer and a selection; every
    // pixel must land where the turn sends it and come back on undo.
    void turnCanvas_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("canvas");
        // Sides of differing parity are where a centred quarter turn can slip by a pixel; the
        // square is the case where the size stays the same. Each size is run with all five codes,
        // giving 20 rows.
        const QSize sizes[] = {QSize(3, 2), QSize(5, 4), QSize(4, 7), QSize(3, 3)};
        for (const QSize &s : sizes)
            for (int code = 0; code < 5; ++code)
                QTest::addRow("code %d, %dx%d", code, s.width(), s.height()) << code << s;
    }
    void turnCanvas()
    {
        QFETCH(int, code);
        QFETCH(QSize, canvas);
        const int w = canvas.width();
        const int h = canvas.height();
        Project p(w, h);
        p.setIsActive(true);
        BitmapLayer *back = addCodedLayer(p, QRect(0, 0, w, h), 1, false);
        // Reaches beyond the canvas on the left and top.
        auto *raw = new CameraRawLayer(&p, makeRaw(2, 1));
        // Placed before the render threads can see the layer.
        raw->translate(QPoint(1, 0));
        p.insertLayer(raw, nullptr);
        const QByteArray rawBefore = rawBytes(raw->rawBitmap());
        // Starts at (-1, -1), so part of the layer lies off the canvas. Those pixels must be
        // turned as well, not cut off.
        BitmapLayer *top = addCodedLayer(p, QRect(-1, -1, w - 1, h), 2, true);
        selectBox(p, QRect(0, 0, 2, 1));
        const Shot backBefore = Shot::of(back->surface());
        const Shot topBefore = Shot::of(top->surface());
        const Shot maskBefore = Shot::of(top->mask());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        QVERIFY(execute(makeTurn(code, true), p));
        const bool quarter = code == 0 || code == 2;
        QCOMPARE(QSize(p.width, p.height), quarter ? canvas.transposed() : canvas);
        // Walks the recorded bounds and looks up each old pixel at its turned place in the new
        // surface. It returns a bool because a QVERIFY inside the lambda would only leave the
        // lambda, not the test.
        auto follows = [&](const Shot &before, const ImageSurfaceBase *after) {
            for (int y = before.bounds.top(); y <= before.bounds.bottom(); ++y)
                for (int x = before.bounds.left(); x <= before.bounds.right(); ++x) {
                    const QPoint to = turned(code, w, h, x, y);
                    // Row-major index relative to the recorded bounds, which may start at negative
                    // coordinates. For the top layer on a 3 x 2 canvas the bounds are 2 x 2 from
                    // (-1, -1), so pixel (0, 0) has index 1 * 2 + 1 = 3.
                    const qsizetype i = qsizetype(y - before.bounds.top()) * before.bounds.width()
                                        + (x - before.bounds.left());
                    if (after->pixelAt(to.x(), to.y()) != before.pixels.at(i))
                        return false;
                }
            return true;
        };
        QVERIFY(follows(backBefore, back->surface()));
        QVERIFY(follows(topBefore, top->surface()));
        QVERIFY(follows(maskBefore, top->mask()));
        QVERIFY(follows(selectionBefore, p.selection->mask()));
        // The raw image's corner pixels land where the turn sends them.
        const QPoint rawFirst = turned(code, w, h, 1, 0);
        const QPoint rawLast = turned(code, w, h, 2, 0);
        // The turn may swap which pixel comes first, hence the minimum and maximum. On a 3 x 2
        // canvas code 2 sends (1, 0) to (0, 1) and (2, 0) to (0, 0), so the expected bounds run
        // from (0, 0) to (0, 1).
        QCOMPARE(raw->bounds(), QRect(QPoint(qMin(rawFirst.x(), rawLast.x()), qMin(rawFirst.y(), rawLast.y())),
                                      QPoint(qMax(rawFirst.x(), rawLast.x()), qMax(rawFirst.y(), rawLast.y()))));
        // The mask has to take on the new canvas size, and the bounds the selection reports must
        // agree with those recomputed from the mask.
        QCOMPARE(p.selection->mask()->bounds(), QRect(0, 0, p.width, p.height));
        QCOMPARE(p.selection->bounds(), p.selection->computeBounds());
        QVERIFY(!p.selection->isClear());
        const Shot topTurned = Shot::of(top->surface());

        p.undo();
        QCOMPARE(QSize(p.width, p.height), canvas);
        QVERIFY(Shot::of(back->surface()) == backBefore);
        QVERIFY(Shot::of(top->surface()) == topBefore);
        QVERIFY(Shot::of(top->mask()) == maskBefore);
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(0, 0, 2, 1));
        QCOMPARE(raw->bounds(), QRect(1, 0, 2, 1));
        QCOMPARE(rawBytes(raw->rawBitmap()), rawBefore);

        // Redo is compared with the result of the first execution, so it must work from the
        // restored state and not turn an already turned layer.
        p.redo();
        QVERIFY(Shot::of(top->surface()) == topTurned);
    }

    // Only the selected layer turns, within the canvas; undo puts every part
    // back where it was even where the inverse turn would land a pixel off.
    void turnLayerRoundTrip_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("canvas");
        // Two sizes with sides of differing parity and one with both sides even.
        const QSize sizes[] = {QSize(5, 4), QSize(3, 2), QSize(6, 4)};
        for (const QSize &s : sizes)
            for (int code = 0; code < 5; ++code)
                QTest::addRow("code %d, %dx%d", code, s.width(), s.height()) << code << s;
    }
    void turnLayerRoundTrip()
    {
        QFETCH(int, code);
        QFETCH(QSize, canvas);
        Project p(canvas.width(), canvas.height());
        p.setIsActive(true);
        BitmapLayer *other = addCodedLayer(p, QRect(0, 0, canvas.width(), canvas.height()), 1, false);
        // Added last and off centre, this is the layer the command acts on; the one below covers
        // the whole canvas and must stay untouched.
        BitmapLayer *layer = addCodedLayer(p, QRect(1, 0, 2, 3), 2, true);
        const Shot otherBefore = Shot::of(other->surface());
        const Shot before = Shot::of(layer->surface());
        const Shot maskBefore = Shot::of(layer->mask());

        QVERIFY(execute(makeTurn(code, false), p));
        QCOMPARE(QSize(p.width, p.height), canvas);
        QVERIFY(Shot::of(other->surface()) == otherBefore);
        // Guards the loop below: if the turn did nothing, each undo comparison would pass without
        // proving anything.
        QVERIFY(!(Shot::of(layer->surface()) == before));
        const Shot after = Shot::of(layer->surface());

        // Goes round twice, since an error of one pixel per round, or a backup used up by the
        // first undo, may only show on the second.
        for (int i = 0; i < 2; ++i) {
            p.undo();
            QVERIFY(Shot::of(layer->surface()) == before);
            QVERIFY(Shot::of(layer->mask()) == maskBefore);
            p.redo();
            QVERIFY(Shot::of(layer->surface()) == after);
        }
    }

    void turnLayerRestoresRawPositionAndHandles()
    {
        Project p(5, 4);
        p.setIsActive(true);
        auto *raw = new CameraRawLayer(&p, makeRaw(3, 2));
        // Placed before the render threads can see the layer.
        raw->translate(QPoint(1, 1));
        p.insertLayer(raw, nullptr);
        auto *filter = qobject_cast<HandleTestFilter *>(createFilter(QStringLiteral("HandleTestFilter")));
        QVERIFY(filter);
        auto *adjustment = new AdjustmentLayer(&p, filter);
        p.insertLayer(adjustment, nullptr);

        // The adjustment layer was inserted after the raw one, so the target is chosen explicitly
        // before each turn.
        p.setSelectedLayer(raw);
        const QRect rawBefore = raw->bounds();
        const QByteArray pixelsBefore = rawBytes(raw->rawBitmap());
        QVERIFY(execute(new Rotate90Command(false), p));
        QCOMPARE(raw->rawSize(), QSize(2, 3));
        p.undo();
        QCOMPARE(raw->bounds(), rawBefore);
        QCOMPARE(rawBytes(raw->rawBitmap()), pixelsBefore);

        p.setSelectedLayer(adjustment);
        QVERIFY(execute(new Rotate270Command(false), p));
        // Confirms the turn really moved the handle, so that the check after undo means something.
        QVERIFY(filter->handle() != QPoint(3, 1));
        p.undo();
        QCOMPARE(filter->handle(), QPoint(3, 1));
    }

    void turnLayerWithoutSelectedLayerFails()
    {
        // The project has no layers, so there is nothing to turn. The command must report failure
        // and leave no entry on the undo stack.
        Project p(4, 4);
        auto *command = new FlipHorizontalCommand(false);
        QVERIFY(!execute(command, p));
        QCOMPARE(p.undoStack.count(), 0);
    }

    void resizeCanvas_data()
    {
        QTest::addColumn<QRect>("bound");
        QTest::addColumn<bool>("clip");
        QTest::newRow("crop") << QRect(1, 1, 3, 2) << true;
        QTest::newRow("shrink unclipped") << QRect(1, 1, 3, 2) << false;
        QTest::newRow("grow") << QRect(-2, -1, 8, 7) << false;
        QTest::newRow("grow clipped") << QRect(-2, -1, 8, 7) << true;
        QTest::newRow("shifted crop") << QRect(2, -1, 4, 4) << true;
    }
    void resizeCanvas()
    {
        QFETCH(QRect, bound);
        QFETCH(bool, clip);
        Project p(5, 4);
        p.setIsActive(true);
        // Covers x from -1 to 4 and y from 0 to 4 on a 5 x 4 canvas, so it sticks out on the left
        // and at the bottom and clipping has something to remove even along the canvas edge.
        BitmapLayer *layer = addCodedLayer(p, QRect(-1, 0, 6, 5), 3, true);
        selectBox(p, QRect(0, 0, 5, 4));
        const Shot before = Shot::of(layer->surface());
        const Shot maskBefore = Shot::of(layer->mask());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        // Built the way the command registry builds it.
        auto *command = new ResizeCanvasCommand;
        // The properties are set by name. Qt does not stop on a misspelt name but adds a dynamic
        // property, leaving the real member at its default, so these strings must match the
        // declared ones.
        command->setProperty("bound", bound);
        command->setProperty("clip", clip);
        command->setProperty("name", QStringLiteral("Crop Canvas"));
        QVERIFY(execute(command, p));
        QCOMPARE(command->name(), QStringLiteral("Crop Canvas"));
        QCOMPARE(QSize(p.width, p.height), bound.size());
        // Every kept pixel moved by the bound's corner.
        const QRect kept = clip ? before.bounds & bound : before.bounds;
        // Both sides of the comparison use old coordinates: codeOf() gives the value the layer was
        // filled with at (x, y). In the "crop" row old pixel (1, 1) must now be at (0, 0); in the
        // "grow" row (-1, 0) moves to (1, 1).
        for (int y = kept.top(); y <= kept.bottom(); ++y)
            for (int x = kept.left(); x <= kept.right(); ++x)
                QCOMPARE(layer->surface()->pixelAt(x - bound.left(), y - bound.top()), codeOf(x, y, 3));
        if (clip)
            QVERIFY(bound.translated(-bound.topLeft()).contains(layer->surface()->bounds()));
        // The selection is cut to the bound whether or not layers are clipped, then shifted. For
        // the "shifted crop" row the overlap is (2, 0) sized 3 x 3, which becomes (0, 1) sized 3 x
        // 3.
        QCOMPARE(p.selection->bounds(), (QRect(0, 0, 5, 4) & bound).translated(-bound.topLeft()));
        const Shot resized = Shot::of(layer->surface());

        p.undo();
        QCOMPARE(QSize(p.width, p.height), QSize(5, 4));
        // Only pixels within the old bounds are compared here, so the surface is not required to
        // come back with the very same bounds.
        QCOMPARE(pixels(layer->surface(), before.bounds), before.pixels);
        QCOMPARE(pixels(layer->mask(), maskBefore.bounds), maskBefore.pixels);
        // Clipped or not, the selection comes back whole.
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(0, 0, 5, 4));
        p.redo();
        QVERIFY(Shot::of(layer->surface()) == resized);
    }

    // Without clip no layer pixel can be lost, and with nothing selected
    // nothing of the selection, so nothing is copied.
    void unclippedResizeKeepsNoCopies()
    {
        Project p(5, 4);
        addCodedLayer(p, QRect(0, 0, 5, 4), 1, true);
        auto *command = new ResizeCanvasCommand(QRect(1, 1, 2, 2), false);
        QVERIFY(execute(command, p));
        // The command is inspected after it has run. It still keeps one backup entry for the
        // layer, but with neither pixels nor mask in it.
        QVERIFY(!command->selectionBackup);
        QCOMPARE(command->backups.size(), 1);
        QVERIFY(!command->backups.at(0).pixels && !command->backups.at(0).mask);
    }

    // A crop keeps a copy of each text layer's document and position.
    void cropRestoresText()
    {
        Project p(20, 10);
        p.setIsActive(true);
        auto *text = new TextLayer(&p);
        p.insertLayer(text, nullptr);
        text->setPosition(QPointF(12, 3));
        text->document()->setPlainText(QStringLiteral("Hi"));
        text->update();
        QVERIFY(execute(new ResizeCanvasCommand(QRect(2, 1, 10, 8), true), p));
        QCOMPARE(text->position(), QPointF(10, 2));
        // Edits the document directly, without a command. Moving the layer back would not repair
        // this, so undo has to put back the copied document.
        text->document()->setPlainText(QStringLiteral("changed behind the history's back"));
        p.undo();
        QCOMPARE(text->position(), QPointF(12, 3));
        QCOMPARE(text->document()->toPlainText(), QStringLiteral("Hi"));
        // A second round shows that the copy is still usable after it has been restored once.
        p.redo();
        p.undo();
        QCOMPARE(text->document()->toPlainText(), QStringLiteral("Hi"));
    }

    void resizeCanvasEmptyBoundFails_data()
    {
        QTest::addColumn<QRect>("bound");
        QTest::newRow("never set") << QRect();
        QTest::newRow("no width") << QRect(1, 1, 0, 3);
        // From corner (3, 3) to (1, 1) QRect works out a width and height of 1 - 3 + 1 = -1, so
        // negative sizes are refused as well as zero ones.
        QTest::newRow("inverted") << QRect(QPoint(3, 3), QPoint(1, 1));
    }
    void resizeCanvasEmptyBoundFails()
    {
        QFETCH(QRect, bound);
        Project p(5, 4);
        addCodedLayer(p, QRect(0, 0, 5, 4), 1, false);
        auto *command = new ResizeCanvasCommand;
        command->setProperty("bound", bound);
        command->setProperty("clip", true);
        QVERIFY(!execute(command, p));
        QCOMPARE(p.undoStack.count(), 0);
        QCOMPARE(QSize(p.width, p.height), QSize(5, 4));
    }

    void resizeImageUndoIsExact()
    {
        Project p(4, 3);
        p.setIsActive(true);
        BitmapLayer *layer = addCodedLayer(p, QRect(0, 0, 4, 3), 5, true);
        auto *raw = new CameraRawLayer(&p, makeRaw(4, 3));
        p.insertLayer(raw, nullptr);
        auto *filter = qobject_cast<HandleTestFilter *>(createFilter(QStringLiteral("HandleTestFilter")));
        p.insertLayer(new AdjustmentLayer(&p, filter), nullptr);
        selectBox(p, QRect(1, 1, 2, 1));
        const Shot before = Shot::of(layer->surface());
        const Shot maskBefore = Shot::of(layer->mask());
        const QByteArray rawBefore = rawBytes(raw->rawBitmap());
        const Shot selectionBefore = Shot::of(p.selection->mask());

        // Neither 4 to 7 nor 3 to 5 is a whole factor, so scaling back could not reproduce the
        // original pixels; the exact comparisons after undo need saved copies. The second argument
        // is the new dpi.
        QVERIFY(execute(new ResizeImageCommand(QRect(0, 0, 7, 5), 144), p));
        QCOMPARE(QSize(p.width, p.height), QSize(7, 5));
        QCOMPARE(p.dpi, 144);
        QCOMPARE(filter->handle(), QPoint(5, 1));
        // Resizing the image drops the selection, so undo must bring back its mask as well as its
        // bounds.
        QVERIFY(p.selection->isClear());

        p.undo();
        QCOMPARE(QSize(p.width, p.height), QSize(4, 3));
        QCOMPARE(p.dpi, 72);
        QVERIFY(Shot::of(layer->surface()) == before);
        QVERIFY(Shot::of(layer->mask()) == maskBefore);
        QCOMPARE(raw->bounds(), QRect(0, 0, 4, 3));
        QCOMPARE(rawBytes(raw->rawBitmap()), rawBefore);
        QCOMPARE(filter->handle(), QPoint(3, 1));
        QVERIFY(Shot::of(p.selection->mask()) == selectionBefore);
        QCOMPARE(p.selection->bounds(), QRect(1, 1, 2, 1));

        p.redo();
        QCOMPARE(QSize(p.width, p.height), QSize(7, 5));
        QCOMPARE(layer->surface()->size(), QSize(7, 5));
    }

};

QTEST_MAIN(TestCanvasCommands)

} // namespace tst_canvascommands

#include "tst_canvascommands.moc"
