// The layer operations the layers panel calls on the window, by name as QML
// calls them: each is one command through the window's history, and nothing
// happens without a project.
#include "WindowFixture.h"

#include "AdjustmentLayer.h"
#include "FilterRegistry.h"
#include "Layer.h"
#include "Selection.h"
#include "SelectionCommands.h"

#include <QTest>
#include "TestMain.h"

namespace tst_layeroperations {

using fixture::Window;

namespace {

// The project's layers, top first, by name.
QStringList layerNames(Project *project)
{
    // Names are copied out instead of keeping pointers, so a list taken before an operation can
    // still be compared once layers have been removed.
    QStringList names;
    // as_const stops the loop from detaching the list, which a range-for over a non-const
    // implicitly shared QList can do.
    for (Layer *layer : std::as_const(project->layers))
        names << layer->name();
    return names;
}

// Looks the slot up by name at run time and calls it directly, since caller and window share a
// thread, so its effects can be checked on the next line. The result is true when a slot of that
// name without arguments was found and called; it says nothing about whether the operation changed
// anything.
bool invoke(Window &window, const char *slot)
{
    return QMetaObject::invokeMethod(&window, slot);
}

} // namespace

class TestLayerOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before the tests. The filters must be registered before
        // adjustmentLayerByFilterName asks for one by its name.
        fixture::initApplication("DaubrickLayerOperationsTest");
        registerFilterClasses();
    }
    // The window's menu entries keep their filters until exit.
    void cleanupTestCase() { deleteAllFilters(); }
    // Runs after each test function and each data row, when the window local to it is already
    // destroyed, so the global pointer does not carry over into the next one.
    void cleanup() { appWindow = nullptr; }

    // Each operation on a project of two layers, the upper one selected:
    // what it does to the stack, and that one undo takes it back.
    void eachOperationIsOneEntry_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("layerCount");
        // Read from whatever layer is on top afterwards: for delete, merge down and flatten that
        // is the one layer left.
        QTest::addColumn<bool>("upperHasMask");

        // Counts start from the two layers the test body sets up: adding or duplicating gives 3,
        // removing or merging gives 1, and a mask leaves 2.
        QTest::newRow("new layer") << QByteArray("onNewLayer") << 3 << false;
        QTest::newRow("new layer from merged") << QByteArray("onNewLayerFromMerged") << 3 << false;
        QTest::newRow("duplicate") << QByteArray("onDuplicateLayer") << 3 << false;
        QTest::newRow("delete") << QByteArray("onDeleteLayer") << 1 << false;
        QTest::newRow("reveal all") << QByteArray("onAddMaskShowAll") << 2 << true;
        QTest::newRow("hide all") << QByteArray("onAddMaskHideAll") << 2 << true;
        QTest::newRow("reveal selection") << QByteArray("onAddMaskShowSelection") << 2 << true;
        QTest::newRow("hide selection") << QByteArray("onAddMaskHideSelection") << 2 << true;
        QTest::newRow("merge down") << QByteArray("onMergeDown") << 1 << false;
        QTest::newRow("flatten") << QByteArray("onFlatten") << 1 << false;
    }
    void eachOperationIsOneEntry()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, layerCount);
        QFETCH(bool, upperHasMask);

        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        // The fixture's project brings one layer; this adds the second, above it.
        QVERIFY(invoke(window, "onNewLayer"));
        const QStringList before = layerNames(project);
        QCOMPARE(before.size(), 2);
        // Taken after the set-up, so the entry made by adding the second layer is not counted
        // against the operation under test.
        const int entries = project->undoStack.index();

        QVERIFY(invoke(window, slot.constData()));
        QCOMPARE(project->layers.size(), layerCount);
        // Exactly one more: an operation split into two entries would fail here, and the single
        // undo below would take back just half of it.
        QCOMPARE(project->undoStack.index(), entries + 1);
        QCOMPARE(project->layers.first()->mask() != nullptr, upperHasMask);

        QVERIFY(invoke(window, "onUndo"));
        // The mask rows never change the names, so for them the mask check on the next line is
        // what shows that the undo worked.
        QCOMPARE(layerNames(project), before);
        QVERIFY(!project->layers.first()->mask());
    }

    // A mask made from the selection hides what lies outside it; with
    // nothing selected it reveals everything.
    void maskFromTheSelection()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        // Nothing has been selected in this new project, so this covers the empty selection.
        QVERIFY(invoke(window, "onAddMaskShowSelection"));
        ImageSurfaceBase *mask = project->layers.first()->mask();
        QVERIFY(mask);
        // The lowest byte of a mask pixel is what gets compared: 0xff reveals and 0 hides. All 64
        // pixels are visited, so a mask filled in part would fail.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(mask->pixelAt(x, y) & 0xff, 0xffu);

        // Takes the first mask away so that the second request starts from a layer without one.
        // The mask pointer is fetched again afterwards, as the old one belongs to the undone step.
        QVERIFY(invoke(window, "onUndo"));
        window.executeCommand(new SelectAllCommand, nullptr);
        QVERIFY(invoke(window, "onAddMaskHideSelection"));
        mask = project->layers.first()->mask();
        QVERIFY(mask);
        // Everything was selected, so everything is hidden.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(mask->pixelAt(x, y) & 0xff, 0u);
    }

    void selectingAndReordering()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        QVERIFY(invoke(window, "onNewLayer"));
        // Index 0 is the top of the stack. The pointers are kept to show that reordering moves the
        // same layer objects and does not make copies.
        Layer *upper = project->layers.at(0);
        Layer *lower = project->layers.at(1);
        const int entries = project->undoStack.index();

        // Selecting is no history entry.
        QVERIFY(QMetaObject::invokeMethod(&window, "onSelectLayer", Q_ARG(int, 1), Q_ARG(bool, false)));
        // Index 1 was passed, which is the lower layer; before the call the newly added upper one
        // was selected.
        QCOMPARE(project->selectedLayer(), lower);
        QCOMPARE(project->undoStack.index(), entries);

        // A drag moves the layer as one entry.
        QVERIFY(QMetaObject::invokeMethod(&window, "onReorderLayer", Q_ARG(int, 1), Q_ARG(int, 0)));
        // Moving index 1 to index 0 turns upper, lower into lower, upper; the undo below restores
        // the first order.
        QCOMPARE(project->layers, (QList<Layer *>{lower, upper}));
        QCOMPARE(project->undoStack.index(), entries + 1);
        QVERIFY(invoke(window, "onUndo"));
        QCOMPARE(project->layers, (QList<Layer *>{upper, lower}));
    }

    void selectionFromALayerOrItsMask()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        Layer *layer = project->layers.first();
        // No mask yet: nothing happens.
        QVERIFY(QMetaObject::invokeMethod(&window, "setSelectionFromMask", Q_ARG(Layer *, layer)));
        QVERIFY(project->selection->isClear());
        QVERIFY(QMetaObject::invokeMethod(&window, "setSelectionFromLayer", Q_ARG(Layer *, layer)));
        QVERIFY(!project->selection->isClear());
        // Two calls were made but one entry exists: the request for a missing mask recorded
        // nothing.
        QCOMPARE(project->undoStack.index(), 1);
    }

    // The panel asks from inside a layer item's handler; the layer must
    // outlive that handler.
    void deferredOperationsWaitForTheEventLoop_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::newRow("delete") << QByteArray("deleteLayerLater");
        QTest::newRow("merge down") << QByteArray("mergeDownLater");
        QTest::newRow("flatten") << QByteArray("mergeAllLater");
    }
    void deferredOperationsWaitForTheEventLoop()
    {
        QFETCH(QByteArray, slot);
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        // With two layers, delete, merge down and flatten all end at one, so the rows can share
        // the same final check.
        QVERIFY(invoke(window, "onNewLayer"));
        QVERIFY(invoke(window, slot.constData()));
        // Still two directly after the call, because the work is only queued. The retrying
        // comparison that follows runs the event loop until the count drops to one or its timeout
        // passes.
        QCOMPARE(project->layers.size(), 2);
        QTRY_COMPARE(project->layers.size(), 1);
    }

    void adjustmentLayerByFilterName()
    {
        Window window;
        Project *project = fixture::makeProject(8, 8);
        window.addProject(project);
        QVERIFY(QMetaObject::invokeMethod(&window, "onAddAdjustmentLayer",
                                          Q_ARG(QString, QStringLiteral("BrightnessContrastFilter"))));
        QCOMPARE(project->layers.size(), 2);
        // The new layer lands on top, and the cast gives null for a layer of another type, so this
        // checks both place and type.
        QVERIFY(qobject_cast<AdjustmentLayer *>(project->layers.first()));
        // A name no filter has makes nothing.
        QVERIFY(QMetaObject::invokeMethod(&window, "onAddAdjustmentLayer", Q_ARG(QString, QStringLiteral("NoSuch"))));
        // The call itself succeeds because the slot exists; the unchanged count is what shows the
        // unknown name was ignored.
        QCOMPARE(project->layers.size(), 2);
    }

    void nothingHappensWithoutAProject()
    {
        Window window;
        // A true result only proves that the slot was found. Returning from these calls without a
        // project to work on is the actual test.
        for (const char *slot : {"onNewLayer", "onDuplicateLayer", "onDeleteLayer", "onAddMaskShowSelection",
                                 "onDeleteMask", "onMergeDown", "onFlatten", "onRasteriseLayer", "editAdjustmentLayer"})
            QVERIFY(invoke(window, slot));
        QVERIFY(QMetaObject::invokeMethod(&window, "onSelectLayer", Q_ARG(int, 1), Q_ARG(bool, false)));
        // With no project there is no layer to pass either, so the slot has to accept null.
        QVERIFY(QMetaObject::invokeMethod(&window, "setSelectionFromLayer", Q_ARG(Layer *, nullptr)));
        QVERIFY(!window.project());
    }
};

QTEST_MAIN(TestLayerOperations)

} // namespace tst_layeroperations

#include "tst_layeroperations.moc"
