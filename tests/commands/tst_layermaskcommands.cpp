/*
 * Qt tests that run the layer mask and layer folding commands on tiny in-memory projects and
 * compare exact pixels, bounds, flags and history counts. A typical slot builds a layer stack,
 * runs a command through execute, checks the outcome, then undoes and redoes it to see that both
 * states come back. The execute helper yields true when the command took effect; a command that
 * cannot work on the selected layer must yield false and add nothing to the history. A function
 * ending in _data supplies the rows for the slot of the same name, which reads them with QFETCH.
 */
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "CanvasCommands.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "LayerMaskCommands.h"
#include "LayerThumbnail.h"
#include "MergeLayerCommands.h"
#include "Project.h"
#include "RotateFlipCanvasCommand.h"
#include "Selection.h"
#include "SelectionCommands.h"
#include "TextLayer.h"

#include <QTest>
#include "TestMain.h"
#include <QTextCursor>
#include <QTextDocument>

#include <FreeImage.h>
#include <memory>

namespace tst_layermaskcommands {

using namespace layerfixtures;

// Layer masks, and the commands that fold layers into one bitmap.
class TestLayerMaskCommands : public QObject
{
    Q_OBJECT
private slots:
    // A mask made from the selection shows what is selected and hides the rest; invert swaps the
    // two. With nothing selected there is no area to store, so the mask has empty bounds and its
    // default pixel speaks for the whole layer. The box is two pixels wide and one high: x = 1 to
    // 2 at y = 1.
    void createMask_data()
    {
        QTest::addColumn<bool>("fromSelection");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<QRect>("selected"); // null: nothing selected
        QTest::addColumn<QRect>("maskBounds");
        QTest::addColumn<unsigned int>("inside");
        QTest::addColumn<unsigned int>("defaultPixel");
        // A default QRect has zero width and height, so isNull holds for it and createMask skips
        // the select call.
        const QRect none;
        const QRect empty(0, 0, 0, 0);
        const QRect box(1, 1, 2, 1);
        QTest::newRow("show all") << false << false << none << empty << Shown << Shown;
        QTest::newRow("hide all") << false << true << none << empty << Hidden << Hidden;
        // Without fromSelection the box must leave no trace: the bounds stay empty and the pixel
        // inside the box equals the default.
        QTest::newRow("show all ignores the selection") << false << false << box << empty << Shown << Shown;
        // Nothing selected counts as an empty selection here, not as a full one, so the mask hides
        // the whole layer and its inverse shows it.
        QTest::newRow("from nothing selected hides all") << true << false << none << empty << Hidden << Hidden;
        QTest::newRow("inverse of nothing selected shows all") << true << true << none << empty << Shown << Shown;
        QTest::newRow("show selection") << true << false << box << box << Shown << Hidden;
        // Inverting keeps the box as the mask's bounds; just the inside and the default pixel
        // trade places.
        QTest::newRow("hide selection") << true << true << box << box << Hidden << Shown;
    }

    void createMask()
    {
        QFETCH(bool, fromSelection);
        QFETCH(bool, invert);
        QFETCH(QRect, selected);
        QFETCH(QRect, maskBounds);
        QFETCH(unsigned int, inside);
        QFETCH(unsigned int, defaultPixel);
        Project p(4, 3);
        stackNamed(p, {"A"});
        if (!selected.isNull())
            select(p, selected);
        QVERIFY(execute(new CreateLayerMaskCommand(fromSelection, invert), p));
        Layer *layer = p.layers.first();
        ImageSurfaceBase *mask = layer->mask();
        QVERIFY(mask);
        QVERIFY(mask->isMonochrome());
        QCOMPARE(mask->bounds(), maskBounds);
        QCOMPARE(mask->defaultPixel(), defaultPixel);
        // The point (1, 1) lies in the box of the selection rows. In the rows with empty bounds it
        // lies outside the mask, so pixelAt answers with the default pixel.
        QCOMPARE(mask->pixelAt(1, 1), inside);
        QVERIFY(layer->isMaskEnabled());
        QVERIFY(layer->isMaskSelected());

        // Taking the mask off must also end mask editing, or the layer would report a selected
        // mask while it has none.
        p.undo();
        QVERIFY(!layer->hasMask());
        QVERIFY(!layer->isMaskSelected());
        p.redo();
        // Pointers are compared, not pixels: redo has to return the surface that undo took off,
        // not an equal new one.
        QCOMPARE(layer->mask(), mask);
        QVERIFY(layer->isMaskSelected());

        // After the redo the layer has its mask again, so a second creation is refused instead of
        // replacing it, and the history stays at one entry.
        QVERIFY(!execute(new CreateLayerMaskCommand(false, false), p));
        QCOMPARE(p.undoStack.count(), 1);
    }

    // Selection levels carry over into the mask, inverted here: 0x40 gives 0xff - 0x40 = 0xbf,
    // full selection gives Hidden, and the unselected third pixel gives Shown. The bounds cover
    // just the two touched pixels, so the third value comes from the default pixel.
    void maskFromAPartialSelection()
    {
        Project p(3, 1);
        stackNamed(p, {"A"});
        select(p, QRect(0, 0, 1, 1), 0x40);
        select(p, QRect(1, 0, 1, 1), 0xff);
        QVERIFY(execute(new CreateLayerMaskCommand(true, true), p));
        const ImageSurfaceBase *mask = p.layers.first()->mask();
        QCOMPARE(pixels(mask, QRect(0, 0, 3, 1)), Pixels({0xffbfbfbfu, Hidden, Shown}));
        QCOMPARE(mask->bounds(), QRect(0, 0, 2, 1));
    }

    // A selected but disabled mask is not among the rows; disabling a mask also deselects it, as
    // enableMask checks.
    void deleteMaskRestoresItsFlags_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selected");
        QTest::newRow("enabled, selected") << true << true;
        QTest::newRow("enabled, pixels edited") << true << false;
        QTest::newRow("disabled") << false << false;
    }

    // Deleting a mask loses two flags besides the surface, so the command has to remember both.
    // The flags are set after setMask because setMask itself selects the mask.
    void deleteMaskRestoresItsFlags()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, selected);
        Project p(4, 4);
        stackNamed(p, {"A"});
        Layer *layer = p.layers.first();
        ImageSurfaceBase *mask = maskSurface(QRect(0, 0, 2, 2), Hidden, Shown);
        layer->setMask(mask);
        layer->setIsMaskEnabled(enabled);
        layer->setIsMaskSelected(selected);

        QVERIFY(execute(new DeleteLayerMaskCommand, p));
        QVERIFY(!layer->hasMask());
        p.undo();
        QCOMPARE(layer->mask(), mask);
        QCOMPARE(layer->isMaskEnabled(), enabled);
        QCOMPARE(layer->isMaskSelected(), selected);
        // A second round of redo and undo shows that the remembered flags survive being restored
        // once.
        p.redo();
        QVERIFY(!layer->hasMask());
        // A layer without a mask reports it as enabled, even in the row that started disabled. The
        // flag is reset on removal, so a mask added later does not start out switched off.
        QVERIFY(layer->isMaskEnabled());
        p.undo();
        QCOMPARE(layer->isMaskEnabled(), enabled);
        QCOMPARE(layer->isMaskSelected(), selected);

        // After the last undo the mask is back on the layer. Detaching does not free it, so the
        // test deletes it, and it must detach first or the layer would keep a dangling pointer.
        layer->setMask(nullptr);
        delete mask;
        QVERIFY(!execute(new DeleteLayerMaskCommand, p));
    }

    // The rows differ in flags alone and share one expected result: applying bakes the mask into
    // the pixels even when it is disabled.
    void applyMask_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selected");
        QTest::newRow("enabled, selected") << true << true;
        QTest::newRow("enabled, pixels edited") << true << false;
        QTest::newRow("disabled") << false << false;
    }

    // The mask's low byte scales alpha: (alpha x level + 255) >> 8; outside
    // the mask's rectangle its default pixel counts.
    void applyMask()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, selected);
        Project p(4, 1);
        BitmapLayer *layer = bitmap(p, "A", QRect(0, 0, 4, 1), Red);
        stack(p, {layer});
        // The mask is one pixel narrower than the layer, so x = 3 takes the hidden default. The
        // levels from left to right are then 0, 0x80, 0xff and 0.
        ImageSurfaceBase *mask = maskSurface(QRect(0, 0, 3, 1), Hidden, Hidden);
        *mask->pixelPtr(1, 0) = 0xff808080u;
        *mask->pixelPtr(2, 0) = Shown;
        layer->setMask(mask);
        layer->setIsMaskEnabled(enabled);
        layer->setIsMaskSelected(selected);

        QVERIFY(execute(new ApplyLayerMaskCommand, p));
        QVERIFY(!layer->hasMask());
        // The outer columns end up fully transparent and are cropped away, which leaves x = 1 to
        // 2. Undo must therefore bring back the bounds as well as the pixels.
        QCOMPARE(layer->bounds(), QRect(1, 0, 2, 1));
        // At x = 1 the alpha is (255 x 128 + 255) >> 8 = 128, or 0x80. At x = 2 it is (255 x 255 +
        // 255) >> 8 = 255, so a shown pixel loses nothing to rounding.
        QCOMPARE(pixels(layer->surface(), QRect(0, 0, 4, 1)), Pixels({0, 0x80ff0000u, Red, 0}));

        p.undo();
        QCOMPARE(layer->bounds(), QRect(0, 0, 4, 1));
        QCOMPARE(pixels(layer->surface(), QRect(0, 0, 4, 1)), Pixels({Red, Red, Red, Red}));
        QCOMPARE(layer->mask(), mask);
        QCOMPARE(layer->isMaskEnabled(), enabled);
        QCOMPARE(layer->isMaskSelected(), selected);
        p.redo();
        QVERIFY(!layer->hasMask());
        QCOMPARE(pixels(layer->surface(), QRect(0, 0, 4, 1)), Pixels({0, 0x80ff0000u, Red, 0}));
    }

    // Two separate reasons to refuse: the text layer has a mask but no bitmap pixels to bake it
    // into, and the bitmap layer has pixels but no mask.
    void applyMaskNeedsBitmapPixels()
    {
        Project p(4, 4);
        auto *text = new TextLayer(&p);
        text->setMask(maskSurface(QRect(0, 0, 1, 1), Hidden, Shown));
        stack(p, {text, bitmap(p, "B")});
        p.setSelectedLayer(text);
        QVERIFY(!execute(new ApplyLayerMaskCommand, p));
        p.selectLayerAt(1);
        QVERIFY(!execute(new ApplyLayerMaskCommand, p)); // no mask
        QCOMPARE(p.undoStack.count(), 0);
    }

    // Enabling and selecting are linked in one direction: disabling a mask also deselects it, so
    // undo has to restore both flags. A command that would leave the enabled state as it is gets
    // refused.
    void enableMask()
    {
        Project p(4, 4);
        stackNamed(p, {"A"});
        Layer *layer = p.layers.first();
        QVERIFY(!execute(new EnableLayerMaskCommand(false), p)); // no mask
        layer->setMask(maskSurface(QRect(0, 0, 1, 1), Hidden, Shown));
        QVERIFY(layer->isMaskSelected());
        QVERIFY(!execute(new EnableLayerMaskCommand(true), p)); // already enabled

        QVERIFY(execute(new EnableLayerMaskCommand(false), p));
        QVERIFY(!layer->isMaskEnabled());
        QVERIFY(!layer->isMaskSelected());
        p.undo();
        QVERIFY(layer->isMaskEnabled());
        QVERIFY(layer->isMaskSelected());
        p.redo();
        // Runs from the disabled state that the redo left behind, so this time enabling is a real
        // change and its undo must return to disabled.
        QVERIFY(execute(new EnableLayerMaskCommand(true), p));
        QVERIFY(layer->isMaskEnabled());
        p.undo();
        QVERIFY(!layer->isMaskEnabled());
    }

    // The lower layer is Blue at x = 0 to 1 in an image four pixels wide, and each row gives the
    // four pixels expected in it after the merge. Where neither layer reaches, the pixel is 0. The
    // merged bounds are the union of both rectangles, so they grow only when the upper layer
    // sticks out.
    void mergeDown_data()
    {
        QTest::addColumn<QRect>("upperRect");
        QTest::addColumn<unsigned int>("upperColour");
        QTest::addColumn<float>("opacity");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("mask"); // 0 none, 1 enabled, 2 disabled
        QTest::addColumn<unsigned int>("maskLevel");
        QTest::addColumn<Pixels>("merged");
        QTest::addColumn<QRect>("mergedBounds");
        const QRect lowerRect(0, 0, 2, 1);
        // The arguments of blended are mode, lower pixel, upper pixel and opacity, so this is
        // half-opaque Red over Blue.
        const unsigned int half = blended(0, Blue, Red, 0.5f);
        QTest::newRow("opaque inside") << QRect(1, 0, 1, 1) << Red << 1.0f << 0 << 0 << 0u
                                       << Pixels({Blue, Red, 0, 0}) << lowerRect;
        // The layers do not touch: Blue ends at x = 1 and Red sits at x = 3. The union also spans
        // the gap at x = 2, which must stay transparent.
        QTest::newRow("beyond the lower layer") << QRect(3, 0, 1, 1) << Red << 1.0f << 0 << 0 << 0u
                                                << Pixels({Blue, Blue, 0, Red}) << QRect(0, 0, 4, 1);
        // At x = 2 there is nothing below, so Red is blended onto an empty pixel there instead of
        // onto Blue.
        QTest::newRow("half opacity") << QRect(0, 0, 3, 1) << Red << 0.5f << 0 << 0 << 0u
                                      << Pixels({half, half, blended(0, 0, Red, 0.5f), 0}) << QRect(0, 0, 3, 1);
        QTest::newRow("multiply") << QRect(0, 0, 1, 1) << 0xff808080u << 1.0f << int(Layer::BlendMode_Multiply)
                                  << 0 << 0u << Pixels({blended(Layer::BlendMode_Multiply, Blue, 0xff808080u, 1.0f),
                                                        Blue, 0, 0})
                                  << lowerRect;
        QTest::newRow("enabled mask hides") << QRect(0, 0, 2, 1) << Red << 1.0f << 0 << 1 << 0u
                                            << Pixels({Red, Blue, 0, 0}) << lowerRect;
        // Level 0x80 first turns opaque Red at x = 1 into 0x80ff0000, and that pixel is then
        // blended at full opacity. This pins the order: mask first, then opacity and mode.
        QTest::newRow("enabled mask is baked first")
            << QRect(0, 0, 2, 1) << Red << 1.0f << 0 << 1 << 0x80u
            << Pixels({Red, blended(0, Blue, 0x80ff0000u, 1.0f), 0, 0}) << lowerRect;
        // Level 0 would hide x = 1 if it counted, so Red in both pixels proves that a disabled
        // mask has no say in the merge.
        QTest::newRow("disabled mask is ignored") << QRect(0, 0, 2, 1) << Red << 1.0f << 0 << 2 << 0u
                                                  << Pixels({Red, Red, 0, 0}) << lowerRect;
    }

    // The merge writes into the lower layer and removes the upper one from the stack, so undo has
    // two jobs: restore the lower layer's pixels and bounds, and reinsert the upper layer
    // untouched. The bottom layer is there to show that the merge stops after one pair.
    void mergeDown()
    {
        QFETCH(QRect, upperRect);
        QFETCH(unsigned int, upperColour);
        QFETCH(float, opacity);
        QFETCH(int, mode);
        QFETCH(int, mask);
        QFETCH(unsigned int, maskLevel);
        QFETCH(Pixels, merged);
        QFETCH(QRect, mergedBounds);
        Project p(4, 1);
        BitmapLayer *upper = bitmap(p, "upper", upperRect, upperColour);
        BitmapLayer *lower = bitmap(p, "lower", QRect(0, 0, 2, 1), Blue);
        upper->setOpacity(opacity);
        upper->setBlendMode(mode);
        ImageSurfaceBase *maskSurf = nullptr;
        // Multiplying by 0x010101 copies the level into all three colour bytes, so 0x80 becomes
        // the grey 0xff808080.
        if (mask) {
            // Shows everything but x = 1, which gets the level.
            maskSurf = maskSurface(QRect(1, 0, 1, 1), 0xff000000u | (maskLevel * 0x010101u), Shown);
            upper->setMask(maskSurf);
            upper->setIsMaskEnabled(mask == 1);
            upper->setIsMaskSelected(false);
        }
        stack(p, {upper, lower, bitmap(p, "bottom")});
        p.setSelectedLayer(upper);
        // Copied before the merge, because the command changes this very surface.
        const Pixels before = pixels(lower->surface(), QRect(0, 0, 4, 1));

        QVERIFY(execute(new MergeDownCommand, p));
        QCOMPARE(names(p), QStringList({"lower", "bottom"}));
        // The selection moves to the layer that received the pixels, since the one selected before
        // has left the stack.
        QCOMPARE(p.selectedLayer(), lower);
        QCOMPARE(lower->bounds(), mergedBounds);
        QCOMPARE(pixels(lower->surface(), QRect(0, 0, 4, 1)), merged);

        p.undo();
        QCOMPARE(names(p), QStringList({"upper", "lower", "bottom"}));
        QCOMPARE(p.selectedLayer(), upper);
        QCOMPARE(lower->bounds(), QRect(0, 0, 2, 1));
        QCOMPARE(pixels(lower->surface(), QRect(0, 0, 4, 1)), before);
        QCOMPARE(upper->bounds(), upperRect);
        // Opacity and mask must not have been baked into the upper layer itself; its own pixels
        // and its mask object come back as they were.
        QCOMPARE(upper->surface()->pixelAt(upperRect.left(), 0), upperColour);
        QCOMPARE(upper->mask(), maskSurf);
        if (mask) {
            QCOMPARE(upper->isMaskEnabled(), mask == 1);
            QVERIFY(!upper->isMaskSelected());
        }

        p.redo();
        QCOMPARE(names(p), QStringList({"lower", "bottom"}));
        QCOMPARE(pixels(lower->surface(), QRect(0, 0, 4, 1)), merged);
    }

    // The merge needs a selected layer, a layer beneath it, and pixels to write into there. Index
    // 1 is the lowest of the two layers, and -1 selects none.
    void mergeDownFails_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("textBelow");
        QTest::newRow("bottom layer") << 1 << false;
        QTest::newRow("nothing selected") << -1 << false;
        QTest::newRow("text layer below") << 0 << true;
    }

    void mergeDownFails()
    {
        QFETCH(int, selected);
        QFETCH(bool, textBelow);
        Project p(4, 4);
        stack(p, {bitmap(p, "A"), textBelow ? static_cast<Layer *>(new TextLayer(&p)) : bitmap(p, "B")});
        p.selectLayerAt(selected);
        QVERIFY(!execute(new MergeDownCommand, p));
        QCOMPARE(p.layers.size(), 2);
        QCOMPARE(p.undoStack.count(), 0);
    }

    // Green is hidden and covers the full width, so any trace of it would show in all three
    // pixels. The result is half Red over Blue at x = 0, Blue at x = 1 and nothing at x = 2, yet
    // the new layer spans the whole image.
    void flatten()
    {
        Project p(3, 1);
        BitmapLayer *top = bitmap(p, "top", QRect(0, 0, 1, 1), Red);
        top->setOpacity(0.5f);
        BitmapLayer *hidden = bitmap(p, "hidden", QRect(0, 0, 3, 1), Green);
        hidden->setIsVisible(false);
        BitmapLayer *bottom = bitmap(p, "bottom", QRect(0, 0, 2, 1), Blue);
        stack(p, {top, hidden, bottom});
        p.setSelectedLayer(top);

        QVERIFY(execute(new FlattenImageCommand, p));
        QCOMPARE(names(p), QStringList({"Background"}));
        auto *flat = qobject_cast<BitmapLayer *>(p.layers.first());
        QVERIFY(flat);
        QCOMPARE(flat->bounds(), QRect(0, 0, 3, 1));
        QCOMPARE(pixels(flat->surface(), QRect(0, 0, 3, 1)), Pixels({blended(0, Blue, Red, 0.5f), Blue, 0}));

        p.undo();
        QCOMPARE(names(p), QStringList({"top", "hidden", "bottom"}));
        QCOMPARE(p.selectedLayer(), top);
        p.redo();
        QCOMPARE(p.layers.size(), 1);
        // Redo brings back the layer object built the first time, so the pointer taken before the
        // undo is still good.
        QCOMPARE(p.layers.first(), flat);

        // With the single flattened layer left there is nothing to fold, so the command is refused
        // and no second entry appears.
        QVERIFY(!execute(new FlattenImageCommand, p));
        QCOMPARE(p.undoStack.count(), 1);
    }

    // The text sits between two bitmap layers so that a raster put in the wrong slot would show up
    // in the names.
    void rasteriseText()
    {
        Project p(64, 32);
        auto *text = new TextLayer(&p);
        QTextCursor(text->document()).insertText(QStringLiteral("Hi"));
        text->setPosition(QPointF(20, 4));
        text->update();
        text->setName(QStringLiteral("Title"));
        text->setOpacity(0.75f);
        text->setBlendMode(Layer::BlendMode_Screen);
        text->setMask(maskSurface(QRect(2, 2, 3, 3), 0xff404040u, Shown));
        stack(p, {bitmap(p, "A"), text, bitmap(p, "C")});
        p.setSelectedLayer(text);
        // Rendered before the command runs, as the reference for its pixels. The caller owns the
        // returned surface, hence the unique_ptr.
        std::unique_ptr<ImageSurfaceBase> expected(text->renderToSurface());
        QVERIFY(!expected->isEmpty());

        QVERIFY(execute(new RasteriseLayerCommand, p));
        QCOMPARE(names(p), QStringList({"A", "Title", "C"}));
        auto *raster = qobject_cast<BitmapLayer *>(p.layers.at(1));
        QVERIFY(raster);
        QCOMPARE(raster->bounds(), expected->bounds());
        QCOMPARE(pixels(raster->surface(), expected->bounds()), pixels(expected.get(), expected->bounds()));
        QCOMPARE(raster->opacity(), 0.75f);
        QCOMPARE(raster->blendMode(), Layer::BlendMode_Screen);
        // The raster layer gets its own copy of the mask. A shared one would leave two layers
        // holding one surface, as the text layer lives on for undo.
        QVERIFY(raster->mask() && raster->mask() != text->mask());
        // The 6 x 6 area is larger than the 3 x 3 mask at (2, 2), so the default pixel around it
        // is compared too.
        QCOMPARE(pixels(raster->mask(), QRect(0, 0, 6, 6)), pixels(text->mask(), QRect(0, 0, 6, 6)));

        p.undo();
        QCOMPARE(p.layers.at(1), text);
        QCOMPARE(p.layers.size(), 3);
        p.redo();
        QCOMPARE(p.layers.at(1), raster);
    }

    void rasteriseCameraRaw()
    {
        Project p(3, 2);
        // Three 16-bit channels make 48 bits per pixel. Red rises with x (0, 20000, 40000) and
        // green with y (0, 30000), which all fit in a WORD and make the six source pixels
        // distinct.
        FIBITMAP *raw = FreeImage_AllocateT(FIT_RGB16, 3, 2, 48);
        for (int y = 0; y < 2; ++y) {
            auto *row = reinterpret_cast<FIRGB16 *>(FreeImage_GetScanLine(raw, y));
            for (int x = 0; x < 3; ++x)
                row[x] = FIRGB16{WORD(x * 20000), WORD(y * 30000), 5000};
        }
        auto *layer = new CameraRawLayer(&p, raw);
        layer->setName(QStringLiteral("Photo"));
        stack(p, {layer});
        // The same rasterise call on the layer gives the reference, so the test checks what the
        // command delivers and not the raw conversion itself.
        std::unique_ptr<ImageSurfaceBase> expected(layer->rasterise());
        QVERIFY(execute(new RasteriseLayerCommand, p));
        auto *raster = qobject_cast<BitmapLayer *>(p.layers.first());
        QVERIFY(raster);
        QCOMPARE(raster->name(), QStringLiteral("Photo"));
        QCOMPARE(pixels(raster->surface(), QRect(0, 0, 3, 2)), pixels(expected.get(), QRect(0, 0, 3, 2)));
        p.undo();
        QCOMPARE(p.layers.first(), layer);
    }

    // A bitmap layer is already pixels, and without a selected layer there is nothing to convert;
    // neither attempt may reach the history.
    void rasteriseNeedsTextOrRaw()
    {
        Project p(4, 4);
        stackNamed(p, {"A"});
        QVERIFY(!execute(new RasteriseLayerCommand, p));
        p.setSelectedLayer(nullptr);
        QVERIFY(!execute(new RasteriseLayerCommand, p));
        QCOMPARE(p.undoStack.count(), 0);
    }

    // A mask that leaves its layer is deleted with the command that holds it
    // once the history lets go of that command; the mask thumbnail must not
    // keep it, or the next thumbnail rebuild (resize, crop, turn) reads it.
    void removedMaskLeavesTheThumbnail_data()
    {
        QTest::addColumn<int>("removal");
        QTest::addColumn<int>("followUp");
        // The position in this array and the next is the number that the test body branches on, so
        // a reordered or inserted name needs the matching branch changed too.
        const char *removals[] = {"undone add, redo tail dropped", "deleted, oldest entry dropped",
                                  "applied, oldest entry dropped"};
        const char *followUps[] = {"resize image", "resize canvas", "crop", "turn canvas"};
        for (int r = 0; r < 3; ++r)
            for (int f = 0; f < 4; ++f)
                QTest::addRow("%s, %s", removals[r], followUps[f]) << r << f;
    }

    // Runs in four steps: take the mask off in one of three ways, check that the thumbnail has let
    // go of it, make the history drop the owning command, then run a command that rebuilds
    // thumbnails.
    void removedMaskLeavesTheThumbnail()
    {
        QFETCH(int, removal);
        QFETCH(int, followUp);
        Project p(8, 6);
        stack(p, {bitmap(p, "A", QRect(0, 0, 8, 6))});
        Layer *layer = p.layers.first();
        auto *thumbnail = static_cast<LayerThumbnail *>(layer->maskThumbnail());
        // After the undo the creating command sits in the redo tail and holds the mask. The next
        // new command cuts that tail off.
        if (removal == 0) {
            QVERIFY(execute(new CreateLayerMaskCommand(false, true), p));
            QCOMPARE(thumbnail->surface(), layer->mask());
            p.undo();
        } else {
            layer->setMask(maskSurface(QRect(1, 1, 3, 3), Hidden, Shown));
            // With room for one entry, the next command pushes out the deletion or application
            // that holds the mask.
            p.undoStack.limit = 1;
            if (removal == 1)
                QVERIFY(execute(new DeleteLayerMaskCommand, p));
            else
                QVERIFY(execute(new ApplyLayerMaskCommand, p));
        }
        QVERIFY(!layer->hasMask());
        QVERIFY(!thumbnail->surface());
        // Drops the command that now owns the mask, and the mask with it.
        QVERIFY(execute(new SelectAllCommand, p));
        // One entry in all three cases: either the tail is gone or the limit has dropped the older
        // command.
        QCOMPARE(p.undoStack.count(), 1);

        Command *command = nullptr;
        // The image is 8 x 6. Case 0 doubles it, case 1 adds two pixels on each side (8 + 4 by 6 +
        // 4), case 2 cuts out a 4 x 4 area with the crop flag set, and the rest turns it.
        switch (followUp) {
        case 0: command = new ResizeImageCommand(QRect(0, 0, 16, 12), 72); break;
        case 1: command = new ResizeCanvasCommand(QRect(-2, -2, 12, 10), false); break;
        case 2: command = new ResizeCanvasCommand(QRect(1, 1, 4, 4), true); break;
        default: command = new Rotate90Command; break;
        }
        QVERIFY(execute(command, p));
        QVERIFY(!layer->hasMask());
        QVERIFY(!static_cast<LayerThumbnail *>(layer->maskThumbnail())->surface());
        // Undoing and redoing the follow-up exercises the layer twice more after the mask is gone.
        p.undo();
        p.redo();
        // Qt holds deleteLater requests until an event loop handles them. Flushing them here
        // destroys those objects within this row, while the project still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestLayerMaskCommands)

} // namespace tst_layermaskcommands

#include "tst_layermaskcommands.moc"
