/*
 * Executes filter, adjustment and text commands on a project and checks the state after execution,
 * after undo and after redo. The filter tests hand FilterCommand a finished result surface, so no
 * filter computes pixels here; what is tested is how that result is merged into a layer or a
 * selection mask and how the old pixels return. The adjustment and text tests start from a change
 * that has already been made to the filter or document, and the command only records it. Expected
 * pixels are worked out separately from the command, from copies taken before it ran.
 */
#include "BitmapLayer.h"
#include "EditAdjustmentCommand.h"
#include "Filter.h"
#include "FilterCommand.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "Project.h"
#include "Selection.h"
#include "SurfacePatterns.h"
#include "TextCommands.h"
#include "TextLayer.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace tst_filtercommands {

namespace {

// Answering true from isSelectionFilter marks the filter as one whose result belongs in the
// selection mask. processTile stays empty because the test supplies the result itself.
class InvertSelectionTestFilter : public PointFilter
{
    Q_OBJECT
public:
    InvertSelectionTestFilter() : PointFilter(QStringLiteral("Invert Selection")) {}
    bool isSelectionFilter() override { return true; }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

// Stands in for an adjustment with an int and a float parameter. Both setters return early on an
// equal value, so parameterChanged is emitted only for a real change, which editAdjustment relies
// on when it counts signals.
class TwoParameterFilter : public PointFilter
{
    Q_OBJECT
    Q_PROPERTY(int amount READ amount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    TwoParameterFilter() : PointFilter(QStringLiteral("Levels")) {}
    int amount() const { return m_amount; }
    void setAmount(int v)
    {
        if (v == m_amount)
            return;
        m_amount = v;
        emit amountChanged();
        emit parameterChanged();
    }
    float radius() const { return m_radius; }
    void setRadius(float v)
    {
        if (v == m_radius)
            return;
        m_radius = v;
        emit radiusChanged();
        emit parameterChanged();
    }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
signals:
    void amountChanged();
    void radiusChanged();

private:
    // editAdjustment expects undo to bring back these defaults, 1 and 2.5.
    int m_amount = 1;
    float m_radius = 2.5f;
};

class CursorTool : public TextCursorOwner
{
public:
    // A cursor that was never attached to a document is reported as nullptr, so callers see either
    // no cursor or a usable one.
    QTextCursor *textCursor() override { return cursor.isNull() ? nullptr : &cursor; }
    QTextCursor cursor;
};

// Inserts a patterned layer covering r and selects it. The returned pointer is for access only;
// the tests never delete it.
BitmapLayer *addLayer(Project &p, const QRect &r)
{
    auto *layer = new BitmapLayer(&p, r.width(), r.height());
    layer->surface()->setOrigin(r.topLeft());
    fillPattern(layer->surface(), 3);
    p.insertLayer(layer, nullptr);
    p.setSelectedLayer(layer);
    return layer;
}

} // namespace

class TestFilterCommands : public QObject
{
    Q_OBJECT
private slots:
    // The result replaces the layer's pixels inside its rectangle, growing a
    // smaller layer to cover it; undo and redo are exact.
    void filterWithoutSelection_data()
    {
        QTest::addColumn<QRect>("layer");
        QTest::addColumn<QRect>("result");
        // The union with the layer is the layer itself in this row, so its bounds must stay. In
        // the next row the layer spans 4 to 13 on both axes and the result covers it completely,
        // so the bounds must become the result's rectangle.
        QTest::newRow("inside the layer") << QRect(0, 0, 20, 20) << QRect(5, 4, 8, 9);
        QTest::newRow("past the layer") << QRect(4, 4, 10, 10) << QRect(0, 2, 20, 16);
    }
    void filterWithoutSelection()
    {
        QFETCH(QRect, layer);
        QFETCH(QRect, result);
        Project p(20, 20);
        ImageSurfaceBase *surface = addLayer(p, layer)->surface();
        const QList<unsigned int> before = pixels(surface);
        ImageSurfaceBase out(result);
        fillPattern(&out, 77);
        TwoParameterFilter filter;
        QVERIFY(layerfixtures::execute(new FilterCommand(&filter, &out, surface), p));
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Levels"));
        // United with the layer's original rectangle, because the surface itself may already have
        // grown.
        const QRect grown = layer | result;
        QCOMPARE(surface->bounds(), grown);
        for (int y = grown.top(); y <= grown.bottom(); ++y) {
            for (int x = grown.left(); x <= grown.right(); ++x) {
                // The saved pixels are indexed row by row from the layer's old top left corner.
                // For the layer at (4, 4) and 10 wide, pixel (6, 5) is entry (5 - 4) * 10 + 6 - 4
                // = 12. Pixels the layer did not cover count as 0.
                const unsigned int old = layer.contains(x, y) ? before.at((y - layer.top()) * layer.width() + x - layer.left()) : 0u;
                QCOMPARE(surface->pixelAt(x, y), result.contains(x, y) ? out.pixelAt(x, y) : old);
            }
        }
        const QList<unsigned int> after = pixels(surface);
        p.undo();
        QCOMPARE(surface->bounds(), layer);
        QCOMPARE(pixels(surface), before);
        p.redo();
        QCOMPARE(surface->bounds(), grown);
        QCOMPARE(pixels(surface), after);
    }

    // Through a feathered selection the result is mixed by the mask, but only
    // inside the result's rectangle, whose pixels the command saved, even
    // where the selection reaches further.
    void filterThroughASelectionStaysInItsRegion()
    {
        Project p(24, 24);
        ImageSurfaceBase *surface = addLayer(p, QRect(0, 0, 24, 24))->surface();
        ImageSurfaceBase *mask = p.selection->mask();
        // Fills the mask with varied grey levels, the same value in all three colour channels. Two
        // pixels are then pinned: (8, 8) to white, fully selected, and (9, 8) to black, not
        // selected.
        for (int y = 2; y < 20; ++y)
            for (int x = 2; x < 20; ++x)
                *mask->pixelPtr(x, y) = 0xff000000u | unsigned((x * 13 + y * 7) % 256) * 0x010101u;
        *mask->pixelPtr(8, 8) = 0xffffffffu;
        *mask->pixelPtr(9, 8) = 0xff000000u;
        // The mask was written directly through pixel pointers, so the selection has to recompute
        // its bounds before the command uses it.
        p.selection->updateBounds();
        const QList<unsigned int> before = pixels(surface);
        // Covers x 6 to 13 and y 7 to 12, while the mask was painted from 2 to 19 on both axes, so
        // the selection reaches past the result on every side.
        const QRect result(6, 7, 8, 6);
        ImageSurfaceBase out(result);
        fillPattern(&out, 1234);
        ImageSurfaceBase expected(QRect(0, 0, 24, 24));
        expected.copyFrom(surface);
        // The copy of the layer is both the target and the unselected side of the mix, and only
        // the result's rectangle is touched.
        expected.mixMasked(&expected, &out, mask, StepRect(result, 1));

        TwoParameterFilter filter;
        QVERIFY(layerfixtures::execute(new FilterCommand(&filter, &out, surface), p));
        QCOMPARE(surface->pixelAt(8, 8), out.pixelAt(8, 8));
        // An unselected pixel keeps its old value even inside the result's rectangle.
        QCOMPARE(surface->pixelAt(9, 8), before.at(8 * 24 + 9));
        QCOMPARE(pixels(surface), pixels(&expected));
        // Outside the result nothing moved, though the selection covers it.
        QCOMPARE(surface->pixelAt(3, 3), before.at(3 * 24 + 3));
        // The mask here is (18 * 13 + 18 * 7) % 256 = 104, partly selected, so only the limit to
        // the result's rectangle keeps this pixel unchanged.
        QCOMPARE(surface->pixelAt(18, 18), before.at(18 * 24 + 18));
        p.undo();
        QCOMPARE(pixels(surface), before);
        p.redo();
        QCOMPARE(pixels(surface), pixels(&expected));
    }

    // A selection filter replaces the mask whatever is selected; undo brings
    // back the mask and the selection's bounds and isClear.
    void selectionFilter()
    {
        Project p(16, 12);
        addLayer(p, QRect(0, 0, 16, 12));
        Selection *selection = p.selection;
        QVERIFY(selection->isClear());
        const QList<unsigned int> before = pixels(selection->mask());
        ImageSurfaceBase inverted(QRect(0, 0, 16, 12));
        // White everywhere except one black corner. Row 0 and column 0 still hold white pixels, so
        // the bounds expected below are the full 16 by 12.
        inverted.fill(0xffffffffu);
        *inverted.pixelPtr(0, 0) = 0xff000000u;
        InvertSelectionTestFilter filter;
        // The target surface is the mask, although a layer is selected.
        QVERIFY(layerfixtures::execute(new FilterCommand(&filter, &inverted, selection->mask()), p));
        QCOMPARE(pixels(selection->mask()), pixels(&inverted));
        QVERIFY(!selection->isClear());
        QCOMPARE(selection->bounds(), QRect(0, 0, 16, 12));
        p.undo();
        QCOMPARE(pixels(selection->mask()), before);
        QVERIFY(selection->isClear());
        p.redo();
        QCOMPARE(pixels(selection->mask()), pixels(&inverted));
        QVERIFY(!selection->isClear());
        QCOMPARE(selection->bounds(), QRect(0, 0, 16, 12));
    }

    void editAdjustment()
    {
        Project p(8, 8);
        TwoParameterFilter filter;
        // Taken before the setters run, so it holds the defaults that undo must restore.
        const QVariant old = filter.parameters();
        filter.setAmount(7);
        filter.setRadius(0.25f);
        const QVariant now = filter.parameters();
        QSignalSpy changes(&filter, &Filter::parameterChanged);
        // The new parameters come first and the old ones second; swapping them would make
        // execution revert the edit.
        QVERIFY(layerfixtures::execute(new EditAdjustmentCommand(&filter, now, old), p));
        QCOMPARE(changes.count(), 0); // already set: applying changes nothing
        QCOMPARE(p.undoStack.count(), 1);
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Edit Levels Adjustment"));
        p.undo();
        QCOMPARE(filter.amount(), 1);
        QCOMPARE(filter.radius(), 2.5f);
        p.redo();
        QCOMPARE(filter.amount(), 7);
        QCOMPARE(filter.radius(), 0.25f);
    }

    // Every step of the document's history is one entry of the project's;
    // undo steps the document back by one, the tool's cursor following.
    void editText()
    {
        Project p(200, 100);
        auto *layer = new TextLayer(&p);
        p.insertLayer(layer, nullptr);
        CursorTool tool;
        tool.cursor = QTextCursor(layer->document());
        int entries = 0;
        // The document announces a new undo step through this signal, and the handler answers by
        // recording one project entry for it. The QVERIFY inside returns only from the lambda, not
        // from the test.
        connect(layer->document(), &QTextDocument::undoCommandAdded, this, [&] {
            ++entries;
            QVERIFY(layerfixtures::execute(new EditTextCommand(&tool, layer), p));
        });
        for (const QString &s : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            tool.cursor.beginEditBlock();
            tool.cursor.insertText(s);
            tool.cursor.endEditBlock();
        }
        QCOMPARE(layer->document()->toPlainText(), QStringLiteral("abc"));
        // The count is left open because the document may merge adjacent insertions into one undo
        // step, so three letters need not give three entries.
        QVERIFY(entries >= 1);
        QCOMPARE(p.undoStack.count(), entries);
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Edit Text"));
        const int steps = layer->document()->availableUndoSteps();
        p.undo();
        QCOMPARE(layer->document()->availableUndoSteps(), steps - 1);
        // characterCount includes the final paragraph separator, so the last valid cursor position
        // is one less. For an empty document that is 1 - 1 = 0, as checked further down.
        QCOMPARE(tool.cursor.position(), layer->document()->characterCount() - 1);
        while (p.undoStack.index() > 0)
            p.undo();
        QCOMPARE(layer->document()->toPlainText(), QString());
        QCOMPARE(tool.cursor.position(), 0);
        while (p.undoStack.index() < p.undoStack.count())
            p.redo();
        QCOMPARE(layer->document()->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(p.undoStack.count(), entries);
    }

    // A step recorded for a document that a rescale replaced, or for a layer
    // that is gone, does nothing.
    void editTextAfterItsDocumentIsGone()
    {
        Project p(200, 100);
        auto *layer = new TextLayer(&p);
        p.insertLayer(layer, nullptr);
        QTextCursor(layer->document()).insertText(QStringLiteral("kept"));
        // Built without a tool and never given to the project, so undo and redo are called on it
        // directly.
        auto rescaled = std::make_unique<EditTextCommand>(nullptr, layer);
        // Doubling the image size makes the layer replace its document, leaving the command with a
        // step that belongs to the old one.
        layer->resizeImage(QRect(0, 0, 200, 100), QRect(0, 0, 400, 200));
        QCOMPARE(layer->document()->toPlainText(), QStringLiteral("kept"));
        // If this reached the new document, the text "kept" could disappear.
        rescaled->undo();
        rescaled->redo();
        QCOMPARE(layer->document()->toPlainText(), QStringLiteral("kept"));

        auto *doomed = new TextLayer(nullptr);
        QTextCursor(doomed->document()).insertText(QStringLiteral("gone"));
        auto deleted = std::make_unique<EditTextCommand>(nullptr, doomed);
        delete doomed;
        deleted->undo();
        deleted->redo();
        // The command's layer pointer must read null once the layer is deleted; a dangling pointer
        // would still test as set.
        QVERIFY(!deleted->layer);
    }

    void moveText()
    {
        Project p(200, 100);
        auto *layer = new TextLayer(&p);
        p.insertLayer(layer, nullptr);
        QTextCursor(layer->document()).insertText(QStringLiteral("Move"));
        {
            QMutexLocker locker(&p.projectMutex);
            layer->setPosition(QPointF(10, 20));
        }
        // Captured after the layer is in its starting position, so later checks compare only the
        // shift and do not depend on where the text is rendered within the layer.
        const QPoint origin = layer->renderedSurface()->origin();
        // The differences are 30.7 and -14.8, which truncate to 30 and -14, so the layer ends at
        // (40, 6) rather than at the requested point. Rounding down would have given -15 and a y
        // of 5.
        QVERIFY(layerfixtures::execute(new MoveTextCommand(layer, QPointF(10, 20), QPointF(40.7, 5.2)), p));
        QCOMPARE(p.undoStack.commandToUndo()->name(), QStringLiteral("Move Text"));
        // Whole pixels of the difference, truncated toward zero.
        QCOMPARE(layer->position(), QPointF(40, 6));
        QCOMPARE(layer->renderedSurface()->origin(), origin + QPoint(30, -14));
        p.undo();
        QCOMPARE(layer->position(), QPointF(10, 20));
        QCOMPARE(layer->renderedSurface()->origin(), origin);
        p.redo();
        // Redo must land on the same whole pixel position as the first execution, not on the
        // fractional target.
        QCOMPARE(layer->position(), QPointF(40, 6));
    }
};

// Text layout uses fonts, which need a GUI application, so this test cannot use the guiless main.
QTEST_MAIN(TestFilterCommands)

} // namespace tst_filtercommands

#include "tst_filtercommands.moc"
