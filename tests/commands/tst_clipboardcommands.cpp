/*
 * Drives copy, copy merged, cut and paste on small projects and checks what they leave behind: the
 * system clipboard, the rectangle the window remembers, the layers and the undo history. A test
 * builds pattern or filled layers, may select a box, and hands a new command to run. The window
 * takes the rectangle of a copy and gives it back to a paste, which is how a pasted image finds
 * its old place. Window and clipboard outlive a single test, so init resets both first. Layer
 * rectangles are in canvas coordinates and may be negative, while clipboard images start at (0,
 * 0).
 */
#include "BitmapLayer.h"
#include "ClearSelectionCommand.h"
#include "ClipboardCommands.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "MainWindow.h"
#include "Project.h"
#include "Selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"

namespace tst_clipboardcommands {

namespace {

// Keeps the rectangle of the last copy, as the application window does.
class ClipboardWindow : public MainWindow
{
public:
    void setClipboardRect(const QRect &rect) override { remembered = rect; }
    QRect clipboardRect() override { return remembered; }

    // A null rectangle stands for nothing remembered; the tests compare against QRect() to see
    // that a command reset it.
    QRect remembered;
};

// Takes a command made with new. When executeOn returns true the command is left to the caller and
// is deleted here; otherwise the project's history holds it, so a test must not use the pointer
// after this call.
void run(Command *command, Project &p)
{
    if (Command::executeOn(command, &p))
        delete command;
}

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

// A different pixel everywhere, some of them translucent, so that a shifted
// or premultiplied copy shows.
unsigned int patternPixel(int x, int y)
{
    // Negative coordinates work too: at (-1, 2) the sum is 1, so alpha is 0xff, and -1 & 0xff
    // gives red 0xff, making the pixel 0xffff025a. At (1, 2) the sum is 3 and the pixel becomes
    // the translucent 0x8001025a.
    const unsigned int alpha = ((x + y) % 3 == 0) ? 0x80u : 0xffu;
    return (alpha << 24) | (unsigned(x & 0xff) << 16) | (unsigned(y & 0xff) << 8) | 0x5au;
}

// The layer starts with no size and gets its area from setBounds, so the surface can begin left of
// or above the canvas. Several tests copy or cut straight after this call without choosing a
// layer, so they rely on the inserted layer being the selected one.
BitmapLayer *addPatternLayer(Project &p, const QRect &bounds)
{
    auto *layer = new BitmapLayer(&p, 0, 0);
    ImageSurfaceBase *s = layer->bitmapSurface();
    s->setBounds(bounds);
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        for (int x = bounds.left(); x <= bounds.right(); ++x)
            *s->pixelPtr(x, y) = patternPixel(x, y);
    p.insertLayer(layer, p.selectedLayer());
    return layer;
}

BitmapLayer *addFilledLayer(Project &p, const QRect &bounds, unsigned int colour)
{
    auto *layer = new BitmapLayer(&p, 0, 0);
    layer->bitmapSurface()->setBounds(bounds);
    layer->bitmapSurface()->fill(colour);
    p.insertLayer(layer, p.selectedLayer());
    return layer;
}

// Leaves just the box selected: the mask is first filled with opaque black, which means
// unselected, so that nothing from an earlier selection remains. The project mutex is held across
// both steps, so other threads that take it don't see the mask half changed.
void selectBox(Project &p, const QRect &box)
{
    QMutexLocker locker(&p.projectMutex);
    p.selection->mask()->fill(0xff000000u);
    layerfixtures::select(p, box);
}

// Builds the expected image row by row; the height is the pixel count divided by the width, so the
// width must not be zero and should divide the count. With width 3, index 4 lands at (1, 1).
// ARGB32 stores the colours without multiplying them by alpha.
QImage imageOf(const QList<unsigned int> &pixels, int width)
{
    QImage image(width, int(pixels.size()) / width, QImage::Format_ARGB32);
    for (int i = 0; i < pixels.size(); ++i)
        image.setPixel(i % width, i / width, pixels.at(i));
    return image;
}

// The first pixel that differs, for a readable failure.
QString firstDifference(const QImage &image, const QRect &at, const ImageSurfaceBase *s)
{
    // The size is compared first so that the loop cannot read outside the image. An empty string
    // means a match, which is why callers compare the result with QString().
    if (image.size() != at.size())
        return QStringLiteral("size %1x%2").arg(image.width()).arg(image.height());
    // The rectangle is in surface coordinates and the image begins at its corner: for a rectangle
    // at (-1, 2), surface pixel (-1, 2) is held against image pixel (0, 0).
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x)
            if (image.pixel(x - at.left(), y - at.top()) != s->pixelAt(x, y))
                return QStringLiteral("(%1, %2): %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(image.pixel(x - at.left(), y - at.top()), 8, 16)
                    .arg(s->pixelAt(x, y), 8, 16);
    return QString();
}

} // namespace

// The window is a member so that it lives through the whole run; appWindow points at it from
// initTestCase until cleanupTestCase, and the commands reach it that way.
class TestClipboardCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { appWindow = &window; }
    void cleanupTestCase() { appWindow = nullptr; }
    // Runs before each test function and each data row, so an image or rectangle left by an
    // earlier one cannot make a later check pass.
    void init()
    {
        window.remembered = QRect();
        clipboard()->clear();
    }

    void namesAndDefaults()
    {
        QCOMPARE(CopyCommand().name(), QStringLiteral("Copy"));
        QCOMPARE(CopyMergedCommand().name(), QStringLiteral("Copy Merged"));
        QCOMPARE(CutCommand().name(), QStringLiteral("Cut"));
        PasteCommand paste;
        QCOMPARE(paste.name(), QStringLiteral("Paste"));
        QVERIFY(!paste.inProject);
        QVERIFY(!paste.layer);
    }

    // The surface may be smaller than the canvas or reach past it; only a
    // selection limits what is copied.
    void copy_data()
    {
        // A null selection means no selection is made, and a null copied rectangle means the copy
        // finds nothing to take.
        QTest::addColumn<QRect>("surface");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("copied");
        QTest::newRow("no selection, small surface")
            << QRect(2, 3, 4, 2) << QRect() << QRect(2, 3, 4, 2);
        QTest::newRow("no selection, surface past the canvas")
            << QRect(-3, -2, 15, 5) << QRect() << QRect(-3, -2, 15, 5);
        QTest::newRow("box inside the surface") << QRect(0, 0, 10, 8) << QRect(1, 2, 3, 4) << QRect(1, 2, 3, 4);
        // The surface covers x 4 to 6 and y 4 to 6, the box x 2 to 5 and y from 5 down. They share
        // x 4 to 5 and y 5 to 6, which is the 2 x 2 rectangle at (4, 5).
        QTest::newRow("box overlapping the surface edge")
            << QRect(4, 4, 3, 3) << QRect(2, 5, 4, 5) << QRect(4, 5, 2, 2);
        QTest::newRow("box missing the surface") << QRect(0, 0, 3, 3) << QRect(5, 5, 2, 2) << QRect();
    }

    void copy()
    {
        QFETCH(QRect, surface);
        QFETCH(QRect, selection);
        QFETCH(QRect, copied);
        Project p(10, 8);
        BitmapLayer *layer = addPatternLayer(p, surface);
        if (!selection.isNull())
            selectBox(p, selection);
        // The content of this image is left unset because only its size is compared later; no
        // expected copy is 1 x 1, so the size alone tells the two apart.
        const QImage before(1, 1, QImage::Format_ARGB32);
        clipboard()->setImage(before);
        // A rectangle that no row expects, so the check below shows that the copy wrote its own,
        // or reset it to null when the box misses the surface.
        window.remembered = QRect(7, 7, 1, 1);

        run(new CopyCommand, p);

        QCOMPARE(window.remembered, copied);
        const QImage image = clipboard()->image();
        if (copied.isNull()) {
            // Nothing copied: the clipboard keeps what it had.
            QCOMPARE(image.size(), before.size());
            return;
        }
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(firstDifference(image, copied, layer->bitmapSurface()), QString());
        // Copying changes nothing in the project, so it must not leave an undo entry.
        QCOMPARE(p.undoStack.count(), 0);
    }

    void copyThroughPartialSelection()
    {
        Project p(3, 1);
        BitmapLayer *layer = addFilledLayer(p, QRect(0, 0, 3, 1), 0xff336699u);
        *layer->bitmapSurface()->pixelPtr(2, 0) = 0x80336699u;
        ImageSurfaceBase *mask = p.selection->mask();
        *mask->pixelPtr(0, 0) = 0xff808080u;
        *mask->pixelPtr(1, 0) = 0xff404040u;
        *mask->pixelPtr(2, 0) = 0xff808080u;
        // The mask pixels were written directly, so the selection has to work out its bounds again
        // before a command relies on them.
        p.selection->updateBounds();
        run(new CopyCommand, p);
        // Coverage times selection, (m * a * 258) >> 16; the colour untouched.
        QCOMPARE(clipboard()->image(), imageOf({0x80336699u, 0x40336699u, 0x40336699u}, 3));
        QCOMPARE(window.remembered, QRect(0, 0, 3, 1));
    }

    void copyOfASelectedMaskCopiesTheMask()
    {
        Project p(4, 1);
        BitmapLayer *layer = addFilledLayer(p, QRect(0, 0, 4, 1), 0xffff0000u);
        // The mask is narrower than the 4 pixel layer, so the remembered rectangle tells whether
        // the mask or the layer's own pixels were copied.
        auto *mask = new ImageSurfaceBase(QRect(1, 0, 2, 1));
        mask->setDefaultPixel(0xffffffffu);
        *mask->pixelPtr(1, 0) = 0xff202020u;
        *mask->pixelPtr(2, 0) = 0xffd0d0d0u;
        layer->setMask(mask);
        // Setting the mask also selects it, and that is what turns the copy toward the mask.
        QVERIFY(layer->isMaskSelected());
        run(new CopyCommand, p);
        QCOMPARE(window.remembered, QRect(1, 0, 2, 1));
        QCOMPARE(clipboard()->image(), imageOf({0xff202020u, 0xffd0d0d0u}, 2));
    }

    void copyWithoutALayerDoesNothing()
    {
        Project p(4, 4);
        window.remembered = QRect(1, 1, 2, 2);
        run(new CopyCommand, p);
        QCOMPARE(window.remembered, QRect(1, 1, 2, 2));
        // Without a layer the two commands differ: copy leaves the remembered rectangle as it was,
        // while cut resets it to null.
        run(new CutCommand, p);
        QCOMPARE(window.remembered, QRect());
        QVERIFY(clipboard()->image().isNull());
        QCOMPARE(p.undoStack.count(), 0);
    }

    void copyMergedCopiesWhatIsVisible()
    {
        Project p(4, 2);
        p.setIsActive(true);
        BitmapLayer *bottom = addFilledLayer(p, QRect(0, 0, 4, 2), 0xffff0000u);
        addFilledLayer(p, QRect(2, 0, 2, 2), 0xff00ff00u);
        BitmapLayer *hidden = addFilledLayer(p, QRect(0, 0, 4, 2), 0xff0000ffu);
        {
            QMutexLocker locker(&p.projectMutex);
            hidden->setIsVisible(false);
        }
        // Selecting the bottom layer shows that the merged copy does not follow the selected
        // layer. Across the row, x 1 shows the red bottom and x 2 and 3 the green layer, while the
        // hidden blue layer on top adds nothing.
        p.setSelectedLayer(bottom);
        selectBox(p, QRect(1, 1, 3, 1));
        run(new CopyMergedCommand, p);
        QCOMPARE(window.remembered, QRect(1, 1, 3, 1));
        QCOMPARE(clipboard()->image(), imageOf({0xffff0000u, 0xff00ff00u, 0xff00ff00u}, 3));
    }

    void cutUndoRedo()
    {
        Project p(4, 4);
        BitmapLayer *layer = addPatternLayer(p, QRect(0, 0, 4, 4));
        ImageSurfaceBase *s = layer->bitmapSurface();
        selectBox(p, QRect(1, 1, 2, 3));
        // The pixels are saved before the cut because the cut changes the surface they would
        // otherwise be compared with.
        ImageSurfaceBase original(QRect(0, 0, 4, 4));
        original.copyFrom(s);

        run(new CutCommand, p);
        QCOMPARE(p.undoStack.count(), 1);
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Cut"));
        QCOMPARE(window.remembered, QRect(1, 1, 2, 3));
        const QImage cut = clipboard()->image();
        QCOMPARE(firstDifference(cut, QRect(1, 1, 2, 3), &original), QString());

        auto check = [&](bool removed) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const bool inside = QRect(1, 1, 2, 3).contains(x, y);
                    // A cut clears alpha and keeps the colour bits: pixel (1, 1) goes from
                    // 0xff01015a to 0x0001015a. Comparing full values therefore also catches a cut
                    // that wipes the colour.
                    const unsigned int expected = removed && inside ? patternPixel(x, y) & 0x00ffffffu
                                                                    : patternPixel(x, y);
                    if (s->pixelAt(x, y) != expected)
                        return QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(s->pixelAt(x, y), 8, 16);
                }
            return QString();
        };
        QCOMPARE(check(true), QString());
        p.undo();
        QCOMPARE(check(false), QString());
        p.redo();
        QCOMPARE(check(true), QString());
        // Undo and redo never touch the clipboard.
        QCOMPARE(clipboard()->image(), cut);
        QCOMPARE(window.remembered, QRect(1, 1, 2, 3));
    }

    // Without a selection the whole surface goes, wherever it reaches.
    void cutWithoutSelectionTakesTheWholeSurface()
    {
        Project p(4, 4);
        BitmapLayer *layer = addPatternLayer(p, QRect(-1, 2, 6, 3));
        ImageSurfaceBase *s = layer->bitmapSurface();
        // Sized from the surface and not from the canvas, since this layer spans x -1 to 4 and y 2
        // to 4 on a 4 x 4 canvas and the parts outside must be cut and restored too.
        ImageSurfaceBase original(s->bounds());
        original.copyFrom(s);
        run(new CutCommand, p);
        QCOMPARE(window.remembered, QRect(-1, 2, 6, 3));
        QCOMPARE(firstDifference(clipboard()->image(), QRect(-1, 2, 6, 3), &original), QString());
        QVERIFY(s->contentBounds().isEmpty());
        p.undo();
        QCOMPARE(s->bounds(), QRect(-1, 2, 6, 3));
        // After the undo the surface must again equal what the cut put on the clipboard, including
        // pixels outside the canvas.
        QCOMPARE(firstDifference(clipboard()->image(), QRect(-1, 2, 6, 3), s), QString());
    }

    void cutOfASelectionMissingTheLayerFails()
    {
        Project p(8, 8);
        BitmapLayer *layer = addFilledLayer(p, QRect(0, 0, 3, 3), 0xff123456u);
        selectBox(p, QRect(5, 5, 2, 2));
        run(new CutCommand, p);
        // A failed cut gets no history entry, and the layer keeps both its bounds and its pixels.
        QCOMPARE(p.undoStack.count(), 0);
        QCOMPARE(window.remembered, QRect());
        QCOMPARE(layer->bitmapSurface()->bounds(), QRect(0, 0, 3, 3));
        QCOMPARE(layer->bitmapSurface()->pixelAt(1, 1), 0xff123456u);
    }

    // A mask hides black and ignores alpha: cutting from it hides the cut area.
    void cutFromAMaskHidesTheArea()
    {
        Project p(4, 1);
        BitmapLayer *layer = addFilledLayer(p, QRect(0, 0, 4, 1), 0xffff0000u);
        auto *mask = new ImageSurfaceBase(QRect(0, 0, 4, 1));
        mask->setDefaultPixel(0xffffffffu);
        mask->fill(0xffc0c0c0u);
        layer->setMask(mask);
        selectBox(p, QRect(1, 0, 2, 1));
        run(new CutCommand, p);
        QCOMPARE(clipboard()->image(), imageOf({0xffc0c0c0u, 0xffc0c0c0u}, 2));
        QCOMPARE(mask->pixelAt(0, 0), 0xffc0c0c0u);
        // The cut mask pixels turn opaque black instead of transparent, and the layer's own pixels
        // below stay as they were.
        QCOMPARE(mask->pixelAt(1, 0), 0xff000000u);
        QCOMPARE(mask->pixelAt(2, 0), 0xff000000u);
        QCOMPARE(mask->pixelAt(3, 0), 0xffc0c0c0u);
        QCOMPARE(layer->bitmapSurface()->pixelAt(1, 0), 0xffff0000u);
        p.undo();
        QCOMPARE(mask->pixelAt(1, 0), 0xffc0c0c0u);
        QCOMPARE(mask->pixelAt(2, 0), 0xffc0c0c0u);
    }

    // The same size at the place remembered when that lies in the canvas;
    // otherwise centred, offsets truncated toward zero.
    void pastePlacement_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("remembered");
        QTest::addColumn<QPoint>("placed");
        // The 3 x 2 image goes back to (4, 5). When the remembered place cannot be used, the same
        // image is centred at ((10 - 3) / 2, (10 - 2) / 2) = (3, 4), which is what the later rows
        // of this size expect.
        QTest::newRow("back where it was copied") << QSize(10, 10) << QSize(3, 2) << QRect(4, 5, 3, 2) << QPoint(4, 5);
        QTest::newRow("in the bottom-right corner") << QSize(10, 10) << QSize(3, 2) << QRect(7, 8, 3, 2) << QPoint(7, 8);
        QTest::newRow("whole canvas") << QSize(10, 10) << QSize(10, 10) << QRect(0, 0, 10, 10) << QPoint(0, 0);
        QTest::newRow("copied from left of the view") << QSize(10, 10) << QSize(3, 2) << QRect(-1, 0, 3, 2) << QPoint(3, 4);
        // Rows 9 and 10 are remembered but the canvas ends at row 9, so being partly inside is not
        // enough.
        QTest::newRow("copied from past the bottom") << QSize(10, 10) << QSize(3, 2) << QRect(2, 9, 3, 2) << QPoint(3, 4);
        QTest::newRow("other size remembered") << QSize(10, 10) << QSize(3, 2) << QRect(4, 5, 4, 2) << QPoint(3, 4);
        QTest::newRow("nothing remembered") << QSize(10, 10) << QSize(4, 4) << QRect() << QPoint(3, 3);
        QTest::newRow("odd differences") << QSize(9, 10) << QSize(4, 3) << QRect() << QPoint(2, 3);
        // Integer division rounds toward zero here: (10 - 13) / 2 is -1 and (10 - 15) / 2 is -2.
        // Rounding down would give -2 and -3.
        QTest::newRow("larger than the canvas") << QSize(10, 10) << QSize(13, 15) << QRect() << QPoint(-1, -2);
        QTest::newRow("larger, remembered there") << QSize(10, 10) << QSize(13, 15) << QRect(-1, -2, 13, 15)
                                                  << QPoint(-1, -2);
        QTest::newRow("larger by odd amounts") << QSize(4, 4) << QSize(7, 5) << QRect(-3, -1, 7, 5) << QPoint(-1, 0);
    }

    void pastePlacement()
    {
        QFETCH(QSize, canvas);
        QFETCH(QSize, image);
        QFETCH(QRect, remembered);
        QFETCH(QPoint, placed);
        Project p(canvas.width(), canvas.height());
        QImage pasted(image, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pasted.setPixel(x, y, patternPixel(x, y));
        clipboard()->setImage(pasted);
        window.remembered = remembered;

        run(new PasteCommand, p);

        QCOMPARE(p.layers.size(), 1);
        auto *layer = qobject_cast<BitmapLayer *>(p.layers.first());
        QVERIFY(layer);
        QCOMPARE(layer->bitmapSurface()->bounds(), QRect(placed, image));
        QCOMPARE(firstDifference(pasted, QRect(placed, image), layer->bitmapSurface()), QString());
        // Paste reads the remembered rectangle; it never changes it.
        QCOMPARE(window.remembered, remembered);
    }

    void copyThenPasteLandsAboveTheSource()
    {
        Project p(6, 6);
        BitmapLayer *bottom = addFilledLayer(p, QRect(0, 0, 6, 6), 0xff000000u);
        // This surface covers x -2 to 4 and y 1 to 4, and the box selected below covers x 1 to 3
        // and y 0 to 2, so the copy is the 3 x 2 rectangle at (1, 1).
        BitmapLayer *source = addPatternLayer(p, QRect(-2, 1, 7, 4));
        addFilledLayer(p, QRect(0, 0, 1, 1), 0xffffffffu);
        p.setSelectedLayer(source);
        selectBox(p, QRect(1, 0, 3, 3));
        run(new CopyCommand, p);
        QCOMPARE(window.remembered, QRect(1, 1, 3, 2));

        run(new PasteCommand, p);
        QCOMPARE(p.layers.size(), 4);
        // Index 0 is the top layer. The paste goes directly above the selected source, so the
        // order becomes the white layer, the pasted one, the source and the bottom.
        auto *pasted = qobject_cast<BitmapLayer *>(p.layers.at(1));
        QVERIFY(pasted);
        QCOMPARE(p.layers.at(2), source);
        QCOMPARE(p.selectedLayer(), pasted);
        QCOMPARE(pasted->bitmapSurface()->bounds(), QRect(1, 1, 3, 2));
        for (int y = 1; y <= 2; ++y)
            for (int x = 1; x <= 3; ++x)
                QCOMPARE(pasted->bitmapSurface()->pixelAt(x, y), patternPixel(x, y));
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Paste"));

        p.undo();
        QCOMPARE(p.layers.size(), 3);
        // The pointer stays valid after the undo because the history keeps the layer, and the redo
        // must bring back the same object.
        QVERIFY(!p.layers.contains(pasted));
        QCOMPARE(p.selectedLayer(), source);
        p.redo();
        QCOMPARE(p.layers.at(1), pasted);
        QCOMPARE(p.selectedLayer(), pasted);
        QCOMPARE(p.layers.last(), bottom);
        // Left undone so that the history, not the project, frees the layer.
        p.undo();
    }

    void pasteAtTheTopWithoutASelectedLayer()
    {
        Project p(4, 4);
        addFilledLayer(p, QRect(0, 0, 4, 4), 0xff000000u);
        p.setSelectedLayer(nullptr);
        // Another program's image, without alpha.
        QImage rgb(1, 1, QImage::Format_RGB888);
        rgb.fill(QColor(1, 2, 3));
        clipboard()->setImage(rgb);
        run(new PasteCommand, p);
        QCOMPARE(p.layers.size(), 2);
        // Nothing is remembered, so the single pixel is centred at (4 - 1) / 2 = 1 in both
        // directions, and its missing alpha is read as opaque.
        QCOMPARE(p.layers.first()->bounds(), QRect(1, 1, 1, 1));
        QCOMPARE(p.layers.first()->bitmapSurface()->pixelAt(1, 1), 0xff010203u);
        QCOMPARE(p.selectedLayer(), p.layers.first());
    }

    void pasteWithoutAnImageFails()
    {
        Project p(4, 4);
        // The clipboard holds something, though not an image; the paste must fail without adding a
        // layer or a history entry.
        clipboard()->setText(QStringLiteral("not an image"));
        run(new PasteCommand, p);
        QVERIFY(p.layers.isEmpty());
        QCOMPARE(p.undoStack.count(), 0);
    }

private:
    ClipboardWindow window;
};

QTEST_MAIN(TestClipboardCommands)

} // namespace tst_clipboardcommands

#include "tst_clipboardcommands.moc"
