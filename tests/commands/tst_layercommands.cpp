/*
 * Tests the commands that create, copy, delete, move, merge and import layers, together with the
 * project file reader's check on adjustment filters. Three small filters are registered by class
 * name before any test runs, and adjustment layers are then made from those names. A typical test
 * stacks named layers with index 0 on top, selects one, executes a command, and checks order,
 * selection and history count before and after undo and redo. Commands are allocated with new and
 * handed to execute(), whose result tells whether the history gained an entry, so a command's
 * pointer is used afterwards only when it did.
 */
#include "AdjustmentLayer.h"
#include "AdjustmentLayerCommands.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "Filter.h"
#include "FilterFixtures.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "LayerCommands.h"
#include "LayerMaskCommands.h"
#include "MergeLayerCommands.h"
#include "Project.h"
#include "ProjectFile.h"
#include "Selection.h"

#include <QBuffer>
#include <QTest>
#include "TestMain.h"

#include <FreeImage.h>
#include <memory>

// Filters are saved and registered under their class names, which stay
// those of the files they stand in for: outside this test's namespace.

// A point filter that leaves pixels alone; enough to stand in an adjustment
// layer.
class TestLevelFilter : public PointFilter
{
    Q_OBJECT
public:
    TestLevelFilter() : PointFilter(QStringLiteral("Test Level")) {}
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

// Inverts the colour of every pixel, keeping alpha.
class TestInvertFilter : public PointFilter
{
    Q_OBJECT
public:
    TestInvertFilter() : PointFilter(QStringLiteral("Test Invert")) {}
    void processTile(ImageSurfaceBase *dst, const ImageSurfaceBase *src, FilterProcess *job) override
    {
        // The tile may reach past the destination, so it is clipped before pixels are written
        // through raw pointers.
        const QRect r = job->tile.rect() & dst->bounds();
        // The mask flips the 24 colour bits and leaves alpha alone: opaque blue 0xff0000ff becomes
        // opaque yellow 0xffffff00.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                *dst->pixelPtr(x, y) = src->pixelAt(x, y) ^ 0x00ffffffu;
    }
};

// An area filter: never allowed in an adjustment layer.
class TestSpreadFilter : public AreaFilter
{
    Q_OBJECT
public:
    TestSpreadFilter() : AreaFilter(QStringLiteral("Test Spread")) {}
    // Each output pixel is declared to depend on a border of one pixel, which is what sets an area
    // filter apart from a point filter.
    QRect affectedRect(const QRect &input) override { return input.adjusted(-1, -1, 1, 1); }
    void processTile(ImageSurfaceBase *, const ImageSurfaceBase *, FilterProcess *) override {}
};

namespace tst_layercommands {

using namespace layerfixtures;

class TestLayerCommands : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before any test or data function, so the data function that lists the
    // registered filters already sees these three.
    void initTestCase()
    {
        registerFilterClasses();
        registerFilterClass(QStringLiteral("TestLevelFilter"), []() -> Filter * { return new TestLevelFilter; });
        registerFilterClass(QStringLiteral("TestSpreadFilter"), []() -> Filter * { return new TestSpreadFilter; });
        registerFilterClass(QStringLiteral("TestInvertFilter"), []() -> Filter * { return new TestInvertFilter; });
    }
    void cleanupTestCase() { deleteAllFilters(); }

    // What the command registry relies on: every command can be built bare
    // and configured through its Qt properties.
    void propertiesFromAMap()
    {
        // The commands here live on the stack and are never executed, so no project is needed.
        // setProperty() returns true only for a property declared in the class; a misspelt name
        // would just add a dynamic property and return false.
        NewLayerCommand newLayer;
        QVERIFY(newLayer.setProperty("layerType", 2));
        QCOMPARE(newLayer.layerType(), int(Layer::LayerType_Text));
        // The property is a plain int, yet the next lines show that it also accepts the enum value
        // wrapped in a QVariant.
        QCOMPARE(newLayer.property("layerType").metaType(), QMetaType::fromType<int>());
        QVERIFY(newLayer.setProperty("layerType", QVariant::fromValue(Layer::LayerType_Paint)));
        QCOMPARE(newLayer.layerType(), int(Layer::LayerType_Paint));

        ReorderLayerCommand reorder;
        // An undeclared property would read as an invalid QVariant and convert to 0, so -1 proves
        // both the declaration and the default.
        QCOMPARE(reorder.property("layerIdx").toInt(), -1);
        QCOMPARE(reorder.property("targetIdx").toInt(), -1);
        MoveLayerCommand move;
        QVERIFY(move.setProperty("offset", QPoint(5, -3)));
        QCOMPARE(move.offset, QPoint(5, -3));
        CreateLayerMaskCommand mask;
        QVERIFY(mask.setProperty("createFromSelection", true));
        QVERIFY(mask.setProperty("invert", true));
        QVERIFY(mask.createFromSelection && mask.invert);
        NewAdjustmentLayerCommand adjustment;
        QVERIFY(adjustment.setProperty("filterName", QStringLiteral("TestLevelFilter")));
        QCOMPARE(adjustment.filterName, QStringLiteral("TestLevelFilter"));

        // These are the names before execution. Some commands refine theirs once they run, as the
        // delete and adjustment tests check, and the mask toggle picks its name from its
        // constructor argument.
        const QList<std::pair<QString, QString>> names = {
            {NewLayerCommand().name(), "New Layer"},
            {NewLayerFromMergedCommand().name(), "New Layer From Merged"},
            {OpenOntoNewLayerCommand().name(), "Open Onto New Layer"},
            {DuplicateLayerCommand().name(), "Duplicate Layer"},
            {DeleteLayerCommand().name(), "Delete Layer"},
            {ReorderLayerCommand().name(), "Reorder Layers"},
            {MoveLayerCommand().name(), "Move Layer"},
            {CreateLayerMaskCommand().name(), "Add Layer Mask"},
            {DeleteLayerMaskCommand().name(), "Delete Layer Mask"},
            {ApplyLayerMaskCommand().name(), "Apply Layer Mask"},
            {EnableLayerMaskCommand(true).name(), "Enable Layer Mask"},
            {EnableLayerMaskCommand(false).name(), "Disable Layer Mask"},
            {MergeDownCommand().name(), "Merge Layers"},
            {FlattenImageCommand().name(), "Flatten Image"},
            {RasteriseLayerCommand().name(), "Rasterise Layer"},
            {NewAdjustmentLayerCommand().name(), "New Adjustment Layer"},
        };
        for (const auto &[actual, expected] : names)
            QCOMPARE(actual, expected);
    }

    // Paint and text are the two types this command can make. The other known types and an unknown
    // number must all fail and leave the project alone.
    void newLayer_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("made");
        QTest::newRow("paint") << int(Layer::LayerType_Paint) << true;
        QTest::newRow("text") << int(Layer::LayerType_Text) << true;
        QTest::newRow("vector") << int(Layer::LayerType_Vector) << false;
        QTest::newRow("adjustment") << int(Layer::LayerType_Adjustment) << false;
        QTest::newRow("camera raw") << int(Layer::LayerType_CameraRaw) << false;
        QTest::newRow("group") << int(Layer::LayerType_Group) << false;
        QTest::newRow("unknown number") << 42 << false;
    }

    void newLayer()
    {
        QFETCH(int, type);
        QFETCH(bool, made);
        Project p(4, 4);
        stackNamed(p, {"A", "B", "C"});
        // With B selected at index 1, the new layer takes index 1 and pushes B down to 2, so it
        // sits directly above the selection.
        p.selectLayerAt(1);
        auto *command = new NewLayerCommand;
        command->setLayerType(type);
        QCOMPARE(execute(command, p), made);
        // After a failure the command pointer must not be touched, so this branch looks only at
        // the project.
        if (!made) {
            QCOMPARE(p.undoStack.count(), 0);
            QCOMPARE(p.layers.size(), 3);
            return;
        }
        QCOMPARE(p.layers.size(), 4);
        Layer *layer = p.layers.at(1);
        QCOMPARE(int(layer->layerType()), type);
        QCOMPARE(p.selectedLayer(), layer);
        QCOMPARE(p.layers.at(2)->name(), QStringLiteral("B"));
        if (type == Layer::LayerType_Paint)
            QVERIFY(layer->bounds().isEmpty());

        p.undo();
        QCOMPARE(names(p), QStringList({"A", "B", "C"}));
        QCOMPARE(selectedName(p), QStringLiteral("B"));
        p.redo();
        // Redo puts back the very same layer object. Later commands in the history may point to
        // it, so a newly built equal layer would not do.
        QCOMPARE(p.layers.at(1), layer);
        QCOMPARE(p.selectedLayer(), layer);
        p.undo(); // the history then owns the layer: no leak, no double delete
    }

    void newLayerWithNothingSelectedGoesOnTop()
    {
        Project p(4, 4);
        stackNamed(p, {"A", "B"});
        // With no selection there is no layer to go above, so the new one takes index 0 and
        // becomes the selection.
        p.setSelectedLayer(nullptr);
        QVERIFY(execute(new NewLayerCommand, p));
        QCOMPARE(p.layers.size(), 3);
        QCOMPARE(p.layers.at(0), p.selectedLayer());
        QCOMPARE(p.layers.at(1)->name(), QStringLiteral("A"));
    }

    void newLayerFromMerged()
    {
        Project p(3, 1);
        p.setIsActive(true);
        // Red covers only the middle of a three pixel blue row, so the merged row must read blue,
        // red, blue.
        stack(p, {bitmap(p, "top", QRect(1, 0, 1, 1), Red), bitmap(p, "bottom", QRect(0, 0, 3, 1), Blue)});
        // The lower layer is selected, so the result is inserted between the two. It still
        // contains the red pixel of the layer above it: the merge takes the whole stack, not just
        // what lies beneath.
        p.selectLayerAt(1);
        QVERIFY(execute(new NewLayerFromMergedCommand, p));
        QCOMPARE(p.layers.size(), 3);
        auto *merged = qobject_cast<BitmapLayer *>(p.layers.at(1));
        QVERIFY(merged);
        QCOMPARE(merged->bounds(), QRect(0, 0, 3, 1));
        QCOMPARE(pixels(merged->surface(), QRect(0, 0, 3, 1)), Pixels({Blue, Red, Blue}));
        p.undo();
        QCOMPARE(names(p), QStringList({"top", "bottom"}));
    }

    void duplicateGoesDirectlyAboveItsSource()
    {
        Project p(4, 4);
        BitmapLayer *source = bitmap(p, "B", QRect(1, 1, 2, 1), Green);
        // An opacity other than 1 shows that the copy carries the layer's settings as well as its
        // pixels.
        source->setOpacity(0.25f);
        stack(p, {bitmap(p, "A"), source, bitmap(p, "C")});
        p.setSelectedLayer(source);
        QVERIFY(execute(new DuplicateLayerCommand, p));
        QCOMPARE(p.layers.size(), 4);
        // The copy takes the source's index and becomes the selection, and the source moves down
        // by one. Undo must bring the selection back to the source.
        auto *copy = qobject_cast<BitmapLayer *>(p.layers.at(1));
        QVERIFY(copy && copy != source);
        QCOMPARE(p.layers.at(2), source);
        QCOMPARE(p.selectedLayer(), copy);
        QCOMPARE(copy->opacity(), 0.25f);
        QCOMPARE(pixels(copy->surface(), QRect(0, 1, 4, 1)), Pixels({0, Green, Green, 0}));

        p.undo();
        QCOMPARE(names(p), QStringList({"A", "B", "C"}));
        QCOMPARE(p.selectedLayer(), source);

        // A layer kind that cannot be copied is not duplicated.
        Project q(4, 4);
        // This project has no layers, so there is no source to copy and the history must stay
        // empty.
        QVERIFY(!execute(new DuplicateLayerCommand, q));
        QCOMPARE(q.undoStack.count(), 0);
    }

    // Every adjustment there is, with settings other than its defaults: the
    // duplicate holds the same settings and shows the same pixels, whatever
    // its filter resets when it is bound to a layer.
    void duplicateAdjustmentKeepsItsSettings_data()
    {
        QTest::addColumn<QString>("filterName");
        // The rows come from the registry, so a newly registered point filter is tested without a
        // change here. Each filter is created only to learn its kind, and is destroyed whether or
        // not it gives a row.
        for (const QString &name : registeredFilterClasses()) {
            Filter *made = createFilter(name);
            if (qobject_cast<PointFilter *>(made))
                QTest::newRow(qPrintable(name)) << name;
            destroyFilter(made);
        }
    }
    void duplicateAdjustmentKeepsItsSettings()
    {
        QFETCH(QString, filterName);
        Project p(16, 4);
        auto *base = new BitmapLayer(&p, 16, 4);
        // A gradient gives the filters many different colours to act on. Each channel stays within
        // a byte: red runs from 0 to 240, green from 20 to 200 and blue from 255 down to 15, so no
        // channel spills into its neighbour.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                *base->surface()->pixelPtr(x, y) = 0xff000000u | unsigned(x * 16) << 16 | unsigned(y * 60 + 20) << 8
                    | unsigned(255 - x * 16);
        stack(p, {base});
        QVERIFY(execute(new NewAdjustmentLayerCommand(filterName), p));
        auto *source = qobject_cast<AdjustmentLayer *>(p.selectedLayer());
        QVERIFY(source && source->filter());
        source->filter()->setParameters(filterfixtures::perturbed(source->filter()->parameters()));
        // The settings are read back after being set, so the copy is compared with what the filter
        // really holds, even if it adjusted the values it was given.
        const QVariant settings = source->filter()->parameters();
        const auto rendered = [&p] {
            ImageSurfaceBase out(16, 4);
            // StepRect takes its last column and row as inside, so 15 and 3 cover the whole 16 x 4
            // image.
            p.compositeVisibleLayers(&out, StepRect(0, 0, 15, 3, 1));
            return pixels(&out, out.bounds());
        };
        const Pixels shown = rendered();

        QVERIFY(execute(new DuplicateLayerCommand, p));
        auto *copy = qobject_cast<AdjustmentLayer *>(p.selectedLayer());
        QVERIFY(copy && copy != source && copy->filter());
        QCOMPARE(copy->filter()->parameters(), settings);
        // With the source hidden only the copy acts on the base layer, so equal pixels mean that
        // the copy alone does what the source did. With both visible the adjustment would be
        // applied twice.
        source->setIsVisible(false);
        QCOMPARE(rendered(), shown);
    }

    void deleteLayer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("selectedAfter");
        // The selection passes to the layer that moves up into the freed index. Deleting the
        // bottom layer leaves no such layer, so nothing is selected.
        QTest::newRow("top") << 0 << QStringList({"B", "C"}) << "B";
        QTest::newRow("middle") << 1 << QStringList({"A", "C"}) << "C";
        QTest::newRow("bottom") << 2 << QStringList({"A", "B"}) << "<none>";
    }

    void deleteLayer()
    {
        QFETCH(int, index);
        QFETCH(QStringList, after);
        QFETCH(QString, selectedAfter);
        Project p(4, 4);
        stackNamed(p, {"A", "B", "C"});
        p.selectLayerAt(index);
        Layer *deleted = p.layers.at(index);
        auto *command = new DeleteLayerCommand;
        QVERIFY(execute(command, p));
        // The name gains the layer's name on execution. The deleted pointer is still valid because
        // the command keeps the layer for undo.
        QCOMPARE(command->name(), QStringLiteral("Delete Layer ") + deleted->name());
        QCOMPARE(names(p), after);
        QCOMPARE(selectedName(p), selectedAfter);

        p.undo();
        QCOMPARE(names(p), QStringList({"A", "B", "C"}));
        // Undo restores the same object at its old index and selects it again, even where deletion
        // had left no selection.
        QCOMPARE(p.layers.at(index), deleted);
        QCOMPARE(p.selectedLayer(), deleted);
        p.redo();
        QCOMPARE(names(p), after);
    }

    // The first attempt meets a stack of one layer. The second has two layers but no selection, so
    // it fails for want of a target and not because of the count.
    void deleteTheOnlyLayerFails()
    {
        Project p(4, 4);
        stackNamed(p, {"A"});
        QVERIFY(!execute(new DeleteLayerCommand, p));
        p.setSelectedLayer(nullptr);
        stackNamed(p, {"B"});
        p.setSelectedLayer(nullptr);
        QVERIFY(!execute(new DeleteLayerCommand, p));
        QCOMPARE(p.layers.size(), 2);
        QCOMPARE(p.undoStack.count(), 0);
    }

    // The target is an insertion point in the order before the move: the layer goes above the one
    // now at that index. Moving 0 to 3 in ABCD puts A above D and gives BCAD, where A ends at
    // index 2.
    void reorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("after"); // empty: the command fails
        QTest::newRow("up two") << 2 << 0 << "CABD";
        QTest::newRow("down past one") << 0 << 3 << "BCAD";
        QTest::newRow("top to just above the bottom") << 0 << 3 << "BCAD";
        QTest::newRow("down by one") << 0 << 2 << "BACD";
        QTest::newRow("bottom to top") << 3 << 0 << "DABC";
        // A target past the end has no layer to go above and means the bottom; the layer's own
        // index is treated the same way.
        QTest::newRow("past the end goes to the bottom") << 1 << 9 << "ACDB";
        QTest::newRow("onto itself goes to the bottom") << 1 << 1 << "ACDB";
        // B is already directly above C, so nothing would change and no history entry is made. The
        // two rows after it fail for the same reason, since D is already at the bottom.
        QTest::newRow("above its lower neighbour") << 1 << 2 << "";
        QTest::newRow("bottom past the end") << 3 << 4 << "";
        QTest::newRow("bottom onto itself") << 3 << 3 << "";
        QTest::newRow("negative target") << 1 << -1 << "";
        QTest::newRow("no such layer") << 4 << 0 << "";
        QTest::newRow("negative layer") << -1 << 0 << "";
    }

    void reorder()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, after);
        Project p(4, 4);
        stackNamed(p, {"A", "B", "C", "D"});
        const QStringList before = names(p);
        // An empty expected order stands for failure, so the one column holds both the result and
        // whether there is one.
        QCOMPARE(execute(new ReorderLayerCommand(from, to), p), !after.isEmpty());
        if (after.isEmpty()) {
            QCOMPARE(names(p), before);
            QCOMPARE(p.undoStack.count(), 0);
            return;
        }
        QCOMPARE(names(p).join(QString()), after);
        p.undo();
        QCOMPARE(names(p), before);
        p.redo();
        QCOMPARE(names(p).join(QString()), after);
    }

    void movesOfOneLayerMerge()
    {
        Project p(8, 8);
        BitmapLayer *a = bitmap(p, "A", QRect(1, 1, 2, 2));
        BitmapLayer *b = bitmap(p, "B", QRect(0, 0, 1, 1));
        // The mask has an origin of its own, so moving the layer must shift pixels and mask by the
        // same offset.
        a->setMask(maskSurface(QRect(1, 1, 1, 1), Hidden, Shown));
        stack(p, {a, b});
        p.setSelectedLayer(a);
        QVERIFY(execute(new MoveLayerCommand(QPoint(2, 0)), p));
        // The second move is folded into the first entry, so the history gains nothing although
        // the layer moves. The offsets add up to (3, 3), taking the layer from (1, 1) to (4, 4).
        QVERIFY(!execute(new MoveLayerCommand(QPoint(1, 3)), p)); // merged
        QCOMPARE(p.undoStack.count(), 1);
        QCOMPARE(a->bounds(), QRect(4, 4, 2, 2));
        QCOMPARE(a->mask()->origin(), QPoint(4, 4));
        QCOMPARE(pixels(a->surface(), QRect(3, 4, 3, 1)), Pixels({0, Red, Red}));

        p.undo();
        QCOMPARE(a->bounds(), QRect(1, 1, 2, 2));
        QCOMPARE(a->mask()->origin(), QPoint(1, 1));
        // Index 0 shows that one undo took back both moves.
        QCOMPARE(p.undoStack.index(), 0);
        p.redo();
        QCOMPARE(a->bounds(), QRect(4, 4, 2, 2));

        // A move of another layer in between keeps them apart.
        p.setSelectedLayer(b);
        QVERIFY(execute(new MoveLayerCommand(QPoint(1, 0)), p));
        p.setSelectedLayer(a);
        // This move of A cannot join the first entry because the move of B now lies between them.
        // The history holds three entries, and undo takes back only this last one.
        QVERIFY(execute(new MoveLayerCommand(QPoint(-1, 0)), p));
        QCOMPARE(p.undoStack.count(), 3);
        p.undo();
        QCOMPARE(a->bounds(), QRect(4, 4, 2, 2));
        QCOMPARE(b->bounds(), QRect(1, 0, 1, 1));

        p.setSelectedLayer(nullptr);
        QVERIFY(!execute(new MoveLayerCommand(QPoint(1, 1)), p));
    }

    // An index outside the stack clears the selection instead of leaving the old one in place.
    void selectLayer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("selected");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("last") << 1 << "B";
        QTest::newRow("past the end") << 2 << "<none>";
        QTest::newRow("negative") << -1 << "<none>";
    }

    void selectLayer()
    {
        QFETCH(int, index);
        QFETCH(QString, selected);
        Project p(4, 4);
        stackNamed(p, {"A", "B"});
        // Selecting is not an undoable step: the command lives on the stack, is executed directly
        // and adds nothing to the history.
        SelectLayerCommand command(index, false);
        command.execute(&p);
        QCOMPARE(selectedName(p), selected);
        QCOMPARE(p.undoStack.count(), 0);
    }

    void newAdjustmentLayerFails_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("unknown name") << "NoSuchFilter";
        QTest::newRow("empty name") << "";
        // This filter is registered and can be created, so the failure comes from its kind and not
        // from an unknown name.
        QTest::newRow("not a point filter") << "TestSpreadFilter";
    }

    void newAdjustmentLayerFails()
    {
        QFETCH(QString, filter);
        Project p(4, 4);
        stackNamed(p, {"A"});
        QVERIFY(!execute(new NewAdjustmentLayerCommand(filter), p));
        QCOMPARE(p.layers.size(), 1);
        QCOMPARE(p.undoStack.count(), 0);
    }

    void newAdjustmentLayer()
    {
        Project p(4, 4);
        stackNamed(p, {"A", "B"});
        p.selectLayerAt(1);
        auto *command = new NewAdjustmentLayerCommand(QStringLiteral("TestLevelFilter"));
        QVERIFY(execute(command, p));
        // The command and the layer are named after the filter's display name, Test Level, not
        // after the class name used to look it up.
        QCOMPARE(command->name(), QStringLiteral("New Test Level Adjustment"));
        auto *layer = qobject_cast<AdjustmentLayer *>(p.layers.at(1));
        QVERIFY(layer);
        QCOMPARE(layer->name(), QStringLiteral("Test Level"));
        QVERIFY(layer->filter()->isAdjustmentLayer());
        QCOMPARE(p.selectedLayer(), layer);
        // With no selection active the layer gets no mask and so acts on the whole image.
        QVERIFY(!layer->hasMask());
        p.undo();
        QCOMPARE(names(p), QStringList({"A", "B"}));
        p.redo();
        QCOMPARE(p.layers.at(1), layer);
    }

    void newAdjustmentLayerTakesTheSelectionAsMask()
    {
        Project p(4, 3);
        stackNamed(p, {"A"});
        const QRect box(1, 1, 2, 1);
        select(p, box);
        // A copy of the selection is taken first, since the command clears it and the mask has to
        // be compared with what it was.
        const Pixels selected = pixels(p.selection->mask(), QRect(0, 0, 4, 3));

        QVERIFY(execute(new NewAdjustmentLayerCommand(QStringLiteral("TestLevelFilter")), p));
        // Adding the layer, turning the selection into its mask and clearing the selection form a
        // single entry, so one undo has to reverse all three.
        QCOMPARE(p.undoStack.count(), 1);
        Layer *layer = p.layers.first();
        QVERIFY(layer->hasMask());
        QCOMPARE(layer->mask()->bounds(), box);
        // The mask stores only the selected box. Pixels outside it take the default, which must be
        // Hidden, or the adjustment would act everywhere but in the unselected part of the box.
        QCOMPARE(layer->mask()->defaultPixel(), Hidden);
        QCOMPARE(pixels(layer->mask(), QRect(0, 0, 4, 3)), selected);
        QVERIFY(p.selection->isClear());

        p.undo();
        QCOMPARE(p.layers.size(), 1);
        QVERIFY(!p.selection->isClear());
        QCOMPARE(p.selection->bounds(), box);
        QCOMPARE(pixels(p.selection->mask(), QRect(0, 0, 4, 3)), selected);

        p.redo();
        QCOMPARE(p.layers.first(), layer);
        // The mask must still be there after redo, though the selection it was made from has been
        // restored and cleared again in between.
        QCOMPARE(layer->mask()->bounds(), box);
        QVERIFY(p.selection->isClear());
    }

    // An inactive project has no full-size scratch: the adjustment must still
    // be rendered into the flattened and merged pixels.
    void flattenAndMergeRenderAdjustments()
    {
        Project p(3, 1);
        // The two layers do not overlap: blue fills x 0 and 1, green only x 2. This tells apart
        // what lies below the adjustment from what lies above it.
        stack(p, {bitmap(p, "top", QRect(2, 0, 1, 1), Green), bitmap(p, "bottom", QRect(0, 0, 2, 1), Blue)});
        p.selectLayerAt(1);
        QVERIFY(execute(new NewAdjustmentLayerCommand(QStringLiteral("TestInvertFilter")), p));
        QCOMPARE(names(p), QStringList({"top", "Test Invert", "bottom"}));
        // The adjustment is the selected layer: merge it into the one below.
        QVERIFY(execute(new MergeDownCommand, p));
        auto *bottom = qobject_cast<BitmapLayer *>(p.layers.at(1));
        QVERIFY(bottom);
        // Where the lower layer has no pixels the inverse of transparent black
        // is transparent white, which leaves nothing behind.
        QCOMPARE(pixels(bottom->surface(), QRect(0, 0, 3, 1)), Pixels({0xffffff00u, 0xffffff00u, 0}));
        // Merging writes into the lower layer, so undo must give that same layer its blue pixels
        // back and return the adjustment to the stack.
        p.undo();
        QCOMPARE(pixels(bottom->surface(), QRect(0, 0, 3, 1)), Pixels({Blue, Blue, 0}));

        QVERIFY(execute(new FlattenImageCommand, p));
        auto *flat = qobject_cast<BitmapLayer *>(p.layers.first());
        QVERIFY(flat);
        // The blue pixels come out as yellow, while the green one keeps its colour because its
        // layer lies above the adjustment.
        QCOMPARE(pixels(flat->surface(), QRect(0, 0, 3, 1)), Pixels({0xffffff00u, 0xffffff00u, Green}));
    }

    // Image import hands over bitmaps with the top row first.
    void openOntoNewLayer_data()
    {
        // The 24-bit image carries no alpha. All four test colours are opaque, so both depths must
        // end in the same layer pixels.
        QTest::addColumn<int>("bpp");
        QTest::newRow("32-bit") << 32;
        QTest::newRow("24-bit is converted") << 24;
    }

    void openOntoNewLayer()
    {
        QFETCH(int, bpp);
        Project p(4, 4);
        stackNamed(p, {"A", "B"});
        p.selectLayerAt(1);
        FIBITMAP *image = FreeImage_Allocate(2, 2, bpp);
        const unsigned int colours[2][2] = {{0xff102030u, 0xff405060u}, {0xff708090u, 0xffa0b0c0u}};
        // Scanline y is filled from row y and expected at row y of the layer, so a vertical flip
        // during import would swap the two rows and fail.
        for (int y = 0; y < 2; ++y) {
            // The row pointer is asked for each time because FreeImage pads its rows to four
            // bytes: two 24-bit pixels take 6 bytes in a row of 8.
            BYTE *row = FreeImage_GetScanLine(image, y);
            for (int x = 0; x < 2; ++x) {
                const unsigned int c = colours[y][x];
                BYTE *px = row + x * (bpp / 8);
                // The channel order in memory depends on the platform, so the bytes are placed
                // through FreeImage's own offsets. The cast to BYTE keeps the low eight bits of
                // the shifted colour.
                px[FI_RGBA_BLUE] = BYTE(c);
                px[FI_RGBA_GREEN] = BYTE(c >> 8);
                px[FI_RGBA_RED] = BYTE(c >> 16);
                if (bpp == 32)
                    px[FI_RGBA_ALPHA] = BYTE(c >> 24);
            }
        }
        // The bitmap now belongs to the command, so the test does not unload it.
        QVERIFY(execute(new OpenOntoNewLayerCommand(image, QStringLiteral("Opened")), p));
        QCOMPARE(names(p), QStringList({"A", "Opened", "B"}));
        auto *layer = qobject_cast<BitmapLayer *>(p.layers.at(1));
        QVERIFY(layer);
        QCOMPARE(layer->bounds(), QRect(0, 0, 2, 2));
        QCOMPARE(pixels(layer->surface(), QRect(0, 0, 2, 2)),
                 Pixels({colours[0][0], colours[0][1], colours[1][0], colours[1][1]}));
        p.undo();
        QCOMPARE(names(p), QStringList({"A", "B"}));
    }

    void openRawOntoNewLayer()
    {
        Project p(4, 4);
        stackNamed(p, {"A"});
        // The same command makes a camera raw layer when the bitmap holds 16 bits per channel. The
        // image is smaller than the project and must keep its own size of 3 x 2.
        FIBITMAP *raw = FreeImage_AllocateT(FIT_RGB16, 3, 2, 48);
        QVERIFY(execute(new OpenOntoNewLayerCommand(raw, QStringLiteral("Raw")), p));
        auto *layer = qobject_cast<CameraRawLayer *>(p.layers.first());
        QVERIFY(layer);
        QCOMPARE(layer->name(), QStringLiteral("Raw"));
        QCOMPARE(layer->rawSize(), QSize(3, 2));
    }

    // The sanitizer's leak check sees a bitmap that is not freed.
    void openOntoNewLayerFails()
    {
        Project p(4, 4);
        stackNamed(p, {"A"});
        // A null bitmap and a default-built command have nothing to open, so both must fail
        // without adding a layer.
        QVERIFY(!execute(new OpenOntoNewLayerCommand(nullptr, QStringLiteral("x")), p));
        QVERIFY(!execute(new OpenOntoNewLayerCommand, p));
        // No conversion to 32 bits exists for complex numbers.
        QVERIFY(!execute(new OpenOntoNewLayerCommand(FreeImage_AllocateT(FIT_COMPLEX, 2, 2), QStringLiteral("x")), p));
        QCOMPARE(p.layers.size(), 1);
        QCOMPARE(p.undoStack.count(), 0);
        // A command that is never executed still owns its bitmap and has to free it when deleted.
        delete new OpenOntoNewLayerCommand(FreeImage_Allocate(2, 2, 32), QStringLiteral("never run"));
    }

    // Everything a command made and kept is freed with the history.
    void historyDropsWhatItOwns()
    {
        auto p = std::make_unique<Project>(4, 4);
        stackNamed(*p, {"A", "B", "C"});
        p->selectLayerAt(0);
        QVERIFY(execute(new DuplicateLayerCommand, *p));
        QVERIFY(execute(new CreateLayerMaskCommand(false, true), *p));
        QVERIFY(execute(new DeleteLayerCommand, *p));
        QVERIFY(execute(new FlattenImageCommand, *p));
        // The two undos take back the flatten and the delete, which brings the masked duplicate
        // back at index 0 and selected.
        p->undo();
        p->undo();
        // Executing a new command now replaces the two undone ones, so what they held must be
        // released without harm to the layers back in the project.
        QVERIFY(execute(new NewLayerCommand, *p));
        // The new layer took index 0, so the masked duplicate is at 1, and deleting its mask can
        // succeed.
        p->selectLayerAt(1);
        QVERIFY(execute(new DeleteLayerMaskCommand, *p));
        // The last command is left undone, so the project is destroyed with both done and undone
        // commands in its history.
        p->undo();
        p.reset();
    }

    // The project file reader, like the command, makes adjustment layers only
    // of point filters.
    void readerRefusesAdjustmentOfAnAreaFilter()
    {
        QByteArray bytes;
        {
            // The block destroys the project and closes the buffer before the bytes are read back.
            Project p(4, 4);
            stackNamed(p, {"A"});
            QVERIFY(execute(new NewAdjustmentLayerCommand(QStringLiteral("TestLevelFilter")), p));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QCOMPARE(writeProjectToDevice(&buffer, &p), int(ProjectFileOk));
        }
        const auto load = [&bytes] {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            // The pointer starts as null, so the delete is harmless when loading fails and sets
            // nothing.
            Project *out = nullptr;
            const int result = loadProjectFromDevice(&buffer, &out);
            delete out;
            return result;
        };
        // The untouched bytes load first, which shows that the later failure comes from the
        // changed registration alone.
        QCOMPARE(load(), int(ProjectFileOk));
        // Registering the name again replaces its factory. The file still says TestLevelFilter,
        // but the reader now gets an area filter under that name.
        registerFilterClass(QStringLiteral("TestLevelFilter"), []() -> Filter * { return new TestSpreadFilter; });
        // The result is only stored here. QCOMPARE leaves the function on a mismatch, so comparing
        // before the real factory is back would leave later tests with the wrong filter.
        const int result = load();
        registerFilterClass(QStringLiteral("TestLevelFilter"), []() -> Filter * { return new TestLevelFilter; });
        QCOMPARE(result, int(ProjectFileMalformed));
    }
};

QTEST_MAIN(TestLayerCommands)

} // namespace tst_layercommands

#include "tst_layercommands.moc"
