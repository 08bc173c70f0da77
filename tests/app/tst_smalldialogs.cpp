// The small dialogs: set name, grid options, clear selection and colour;
// their controllers and their bodies.
#include "ShownDialog.h"
#include "WindowFixture.h"

#include "ClearSelectionDialog.h"
#include "ColourDialog.h"
#include "GridOptionsDialog.h"
#include "ImageCanvas.h"
#include "SetNameDialog.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_smalldialogs {

namespace {

// The grid settings of a canvas, in the order a restore writes them.
struct Grid {
    bool show;
    bool snap;
    int x;
    int y;
    // Equality goes field by field, so one QCOMPARE on a Grid checks both flags and both sizes.
    bool operator==(const Grid &) const = default;
};

Grid gridOf(const ImageCanvas &canvas)
{
    // The values fill Grid by position. The two flags, and likewise the two sizes, have the same
    // type, so swapping them here or in the struct would still compile and give wrong comparisons.
    return {canvas.showGrid(), canvas.snapToGrid(), canvas.gridSizeX(), canvas.gridSizeY()};
}

// A thing with a colour, as a tool or a text layer has.
class Painted : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor tint MEMBER tint)
public:
    // As a MEMBER property this is written straight through by setProperty("tint", ...), so tests
    // can read the field to see what a controller wrote. The property name must match the string
    // handed to ColourController.
    QColor tint;
};

} // namespace

class TestSmallDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickSmallDialogsTest"); }
    // Qt Test calls this before each test function and each data row. Without it, the solid red
    // saved by clearSelectionChoiceIsKeptAcrossRuns would still be stored when
    // clearSelectionBodyShowsTheChoice expects the transparent default.
    void init() { QSettings().clear(); }
    // Runs after each test, a failed one too, so no later test sees a window pointer left by an
    // earlier one.
    void cleanup() { appWindow = nullptr; }

    void setNameStartsAtItsDefaults()
    {
        SetNameController controller;
        QCOMPARE(controller.property("controls").toString(), QStringLiteral("Dialogs/SetNameDialog.qml"));
        QCOMPARE(controller.property("buttonBarControls").toString(), QStringLiteral("Dialogs/OkCancelButtons.qml"));
        QCOMPARE(controller.name(), QStringLiteral("Name"));
        QCOMPARE(controller.title(), QStringLiteral("Set Name"));
        QSignalSpy nameChanged(&controller, &SetNameController::nameChanged);
        QSignalSpy titleChanged(&controller, &SetNameController::titleChanged);
        // Both setters get the value already held, so neither may signal; the sum of the two
        // counts being 0 checks both at once.
        controller.setName(QStringLiteral("Name"));
        controller.setTitle(QStringLiteral("Set Name"));
        QCOMPARE(nameChanged.count() + titleChanged.count(), 0);
        // An empty name is a real value: it is stored and signalled, not replaced by the default
        // "Name".
        controller.setName(QString());
        controller.setTitle(QStringLiteral("New Page"));
        QCOMPARE(nameChanged.count(), 1);
        QCOMPARE(titleChanged.count(), 1);
        QVERIFY(controller.name().isEmpty());
    }

    // The body shows the caller's title and writes the typed name when the
    // edit ends, an empty one too.
    void setNameBodyWritesTheName()
    {
        SetNameController controller;
        controller.setTitle(QStringLiteral("New Brush Page"));
        // Made after the controller, so it is destroyed first and the view never outlives the
        // object it shows. The other body tests keep this order as well.
        ShownDialog open(&controller, "nameInput");
        QVERIFY(open.ready);
        QQuickItem *input = open.item("nameInput");
        QCOMPARE(open.view->title(), QStringLiteral("New Brush Page"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("Name"));
        // Focus may come only with later events, so this waits for it; keys sent to the window
        // before that would not reach the field.
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClicks(open.view, QStringLiteral("Inks"));
        // The typed text is still only in the field. The controller keeps "Name" until the edit
        // ends.
        QCOMPARE(controller.name(), QStringLiteral("Name"));
        // A click beside the field ends the edit.
        QTest::mouseClick(open.view, Qt::LeftButton, {}, QPoint(2, 2));
        // The result is "Inks" and not "NameInks", so the default text must have been selected
        // when the field got the focus.
        QCOMPARE(controller.name(), QStringLiteral("Inks"));

        // The click above ended the edit, so the field needs the focus again before Delete can act
        // on the selected text.
        input->forceActiveFocus();
        QMetaObject::invokeMethod(input, "selectAll");
        QTest::keyClick(open.view, Qt::Key_Delete);
        QTest::mouseClick(open.view, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(controller.name(), QString());
    }

    void gridOptionsWorkOnTheCanvas()
    {
        ImageCanvas canvas;
        GridOptionsController controller(&canvas);
        QCOMPARE(controller.property("controls").toString(), QStringLiteral("Dialogs/GridOptionsDialog.qml"));
        // The starting value comes from the canvas; the controller has no default of its own to
        // show.
        QCOMPARE(controller.xRes(), canvas.gridSizeX());
        QSignalSpy xRes(&controller, &GridOptionsController::xResChanged);
        QSignalSpy yRes(&controller, &GridOptionsController::yResChanged);
        QSignalSpy show(&controller, &GridOptionsController::showGridChanged);
        QSignalSpy snap(&controller, &GridOptionsController::snapToGridChanged);
        // There is no accept step here: each setter must reach the canvas at once, as the gridOf
        // check below reads the canvas and not the controller.
        controller.setXRes(10);
        controller.setYRes(12);
        controller.setShowGrid(true);
        controller.setSnapToGrid(true);
        QCOMPARE(gridOf(canvas), (Grid {true, true, 10, 12}));
        // Changes made on the canvas by other means reach the dialog too.
        canvas.setGridSizeX(64);
        QCOMPARE(controller.xRes(), 64);
        // One signal comes from setXRes(10) and one from the canvas moving to 64. The other three
        // values changed once each.
        QCOMPARE(xRes.count(), 2);
        QCOMPARE(yRes.count(), 1);
        QCOMPARE(show.count(), 1);
        QCOMPARE(snap.count(), 1);
    }

    // Unless accepted, the dialog puts the grid back exactly, and the canvas
    // says so for every value it restores.
    void gridOptionsDialogRestoresUnlessAccepted_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("accepted") << int(DialogView::Accept) << true;
        QTest::newRow("cancelled") << int(DialogView::Reject) << false;
        QTest::newRow("discarded") << int(DialogView::Discard) << false;
    }
    void gridOptionsDialogRestoresUnlessAccepted()
    {
        QFETCH(int, answer);
        QFETCH(bool, kept);
        ImageCanvas canvas;
        canvas.setGridSizeX(20);
        canvas.setGridSizeY(30);
        const Grid before = gridOf(canvas);
        // Stands in for the user: it sets all four values by name, then gives the row's answer as
        // the dialog's result. It must exist before showDialog is called. A misspelt name would
        // still compile, as setProperty takes any string.
        fixture::DialogAnswers answers([answer](QObject *controller) {
            controller->setProperty("xRes", 5);
            controller->setProperty("yRes", 7);
            controller->setProperty("showGrid", true);
            controller->setProperty("snapToGrid", true);
            return answer;
        });
        // The spies start after the setup writes, so setting 20 and 30 is not counted.
        QSignalSpy x(&canvas, &ImageCanvas::gridSizeXChanged);
        QSignalSpy y(&canvas, &ImageCanvas::gridSizeYChanged);
        QSignalSpy show(&canvas, &ImageCanvas::showGridChanged);
        QSignalSpy snap(&canvas, &ImageCanvas::snapToGridChanged);
        GridOptionsController::showDialog(&canvas);
        QCOMPARE(answers.shown, 1);
        if (kept) {
            QCOMPARE(gridOf(canvas), (Grid {true, true, 5, 7}));
            // Four values changed once each, which leaves no room for a signal from a restore.
            QCOMPARE(x.count() + y.count() + show.count() + snap.count(), 4);
        } else {
            QCOMPARE(gridOf(canvas), before);
            // For x the two signals are 20 to 5 by the dialog and 5 back to 20 by the restore; the
            // other values go the same way.
            QCOMPARE(x.count(), 2);
            QCOMPARE(y.count(), 2);
            QCOMPARE(show.count(), 2);
            QCOMPARE(snap.count(), 2);
        }
        // Without a canvas no dialog may open, so the count of shown dialogs stays at 1.
        GridOptionsController::showDialog(nullptr);
        QCOMPARE(answers.shown, 1);
    }

    void gridOptionsBodyShowsAndWritesTheGrid()
    {
        ImageCanvas canvas;
        canvas.setGridSizeX(24);
        canvas.setShowGrid(true);
        GridOptionsController controller(&canvas);
        ShownDialog open(&controller, "yResRow");
        QVERIFY(open.ready);
        QQuickItem *xRow = open.item("xResRow");
        QCOMPARE(open.view->title(), QStringLiteral("Grid Options"));
        // Child names such as "slider" occur in both rows, so each search starts from its own row
        // and not from the whole dialog.
        QQuickItem *xEntry = xRow->findChild<QQuickItem *>(QStringLiteral("entry"));
        QCOMPARE(xEntry->findChild<QQuickItem *>(QStringLiteral("input"))->property("text").toString(),
                 QStringLiteral("24"));
        QCOMPARE(open.item("showGridBox")->property("checked").toBool(), true);
        QCOMPARE(open.item("snapToGridBox")->property("checked").toBool(), false);

        // A QML function with untyped parameters takes QVariant, so the number has to be passed as
        // one for the call to be found.
        QMetaObject::invokeMethod(xEntry, "setValue", Q_ARG(QVariant, 48));
        QCOMPARE(canvas.gridSizeX(), 48);
        QQuickItem *ySlider = open.item("yResRow")->findChild<QQuickItem *>(QStringLiteral("slider"));
        QMetaObject::invokeMethod(ySlider, "setValue", Q_ARG(QVariant, 20000));
        // The 20000 asked for arrives as 10000, the upper limit of the size.
        QCOMPARE(canvas.gridSizeY(), 10000);
        QMetaObject::invokeMethod(open.item("snapToGridBox"), "toggle");
        QVERIFY(canvas.snapToGrid());
        // The canvas changed by other means: the body follows.
        canvas.setGridSizeX(9);
        // The x row was set by hand to 48 earlier, so this also shows that such an edit does not
        // cut its link to the canvas.
        QCOMPARE(xRow->findChild<QQuickItem *>(QStringLiteral("slider"))->property("value").toInt(), 9);
    }

    void clearSelectionStartsFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("transparent");
        QTest::addColumn<QVariant>("colour");
        QTest::addColumn<bool>("fillTransparent");
        QTest::addColumn<QColor>("fillCol");
        // An invalid QVariant marks a key the test leaves unwritten, so that row checks the
        // default for it.
        const QVariant none;
        QTest::newRow("nothing stored") << none << none << true << QColor(255, 255, 255, 255);
        QTest::newRow("solid red") << QVariant(false) << QVariant(QColor(255, 0, 0)) << false << QColor(255, 0, 0);
        // Only the colour is stored: the transparent flag falls back to true by itself, and the
        // alpha of 40 must survive the round trip.
        QTest::newRow("translucent colour")
            << none << QVariant(QColor(10, 20, 30, 40)) << true << QColor(10, 20, 30, 40);
        // Settings kept as text, as in INI files, come back as strings, so "false" must read as
        // the flag false and "#00ff00" as green.
        QTest::newRow("colour as text") << QVariant(QStringLiteral("false")) << QVariant(QStringLiteral("#00ff00"))
                                        << false << QColor(0, 255, 0);
        // Text that names no colour gives an invalid colour, not the white used when nothing is
        // stored.
        QTest::newRow("text that is no colour") << none << QVariant(QStringLiteral("paper")) << true << QColor();
    }
    void clearSelectionStartsFromTheSettings()
    {
        QFETCH(QVariant, transparent);
        QFETCH(QVariant, colour);
        QFETCH(bool, fillTransparent);
        QFETCH(QColor, fillCol);
        {
            // The settings object is gone before the controller is made, and the controller has to
            // come after the writes, since it takes its start values when constructed.
            QSettings settings;
            if (transparent.isValid())
                settings.setValue(QStringLiteral("ClearTransparent"), transparent);
            if (colour.isValid())
                settings.setValue(QStringLiteral("ClearColour"), colour);
        }
        ClearSelectionController controller;
        QCOMPARE(controller.fillTransparent(), fillTransparent);
        QCOMPARE(controller.fillCol().isValid(), fillCol.isValid());
        // An invalid colour has no channels worth comparing. For valid ones rgba() compares the
        // channels alone, while QColor's == also looks at how the colour is specified.
        if (fillCol.isValid())
            QCOMPARE(controller.fillCol().rgba(), fillCol.rgba());
    }

    // A choice is kept only when saved (the caller does after Accept), and
    // the next run starts from it.
    void clearSelectionChoiceIsKeptAcrossRuns()
    {
        {
            ClearSelectionController controller;
            QSignalSpy transparent(&controller, &ClearSelectionController::fillTransparentChanged);
            QSignalSpy colour(&controller, &ClearSelectionController::fillColourChanged);
            // These two calls repeat the defaults, transparent and opaque white, so no signal is
            // due; the two after them are real changes.
            controller.setFillTransparent(true);
            controller.setFillCol(QColor(255, 255, 255));
            QCOMPARE(transparent.count() + colour.count(), 0);
            controller.setFillTransparent(false);
            controller.setFillCol(QColor(255, 0, 0));
            QCOMPARE(transparent.count(), 1);
            QCOMPARE(colour.count(), 1);
        }
        {
            ClearSelectionController unsaved;
            // The solid red chosen in the block above went away with its controller, as
            // saveSettings was not called there.
            QVERIFY(unsaved.fillTransparent());
            unsaved.setFillTransparent(false);
            unsaved.setFillCol(QColor(255, 0, 0));
            unsaved.saveSettings();
        }
        // Writes out what is still pending, so the next controller starts from stored values as a
        // new run would.
        QSettings().sync();
        ClearSelectionController next;
        QVERIFY(!next.fillTransparent());
        QCOMPARE(next.fillCol(), QColor(255, 0, 0));
    }

    void clearSelectionBodyShowsTheChoice()
    {
        ClearSelectionController controller;
        ShownDialog open(&controller, "colourSliders");
        QVERIFY(open.ready);
        QQuickItem *fillBox = open.item("fillBox");
        QCOMPARE(open.view->title(), QStringLiteral("Fill Selection"));
        // Entry 0 of the box is the transparent fill and entry 1 the solid colour. The sliders
        // show only for the latter.
        QCOMPARE(fillBox->property("currentIndex").toInt(), 0);
        QVERIFY(!open.item("colourSliders")->isVisible());

        QMetaObject::invokeMethod(fillBox, "choose", Q_ARG(QVariant, 1));
        QVERIFY(!controller.fillTransparent());
        QVERIFY(open.item("colourSliders")->isVisible());
        QQuickItem *hex = open.item("hexInput");
        QCOMPARE(hex->property("text").toString(), QStringLiteral("#ffffff"));
        // Changes made on the controller must reach the open body as well, both the hex text here
        // and the box's entry below.
        controller.setFillCol(QColor(255, 0, 0));
        QCOMPARE(hex->property("text").toString(), QStringLiteral("#ff0000"));
        controller.setFillTransparent(true);
        QCOMPARE(fillBox->property("currentIndex").toInt(), 0);
    }

    void colourIsWrittenLiveIntoTheTarget()
    {
        Painted target;
        target.tint = QColor(1, 2, 3);
        // The target and the bytes of the property name are declared before the controller, so
        // both outlive it.
        const QByteArray property("tint");
        ColourController controller(QColor(1, 2, 3), &target, property.constData());
        QCOMPARE(controller.property("controls").toString(), QStringLiteral("Dialogs/ColourDialog.qml"));
        QSignalSpy changed(&controller, &ColourController::colourChanged);
        controller.setColour(QColor(1, 2, 3));
        QCOMPARE(changed.count(), 0);
        // Each colour is checked right after its own write, so a controller that passed on only
        // the last one would fail.
        for (const QColor &c : {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200)}) {
            controller.setColour(c);
            QCOMPARE(target.tint, c);
        }
        QCOMPARE(changed.count(), 3);
        // The caller's restore after a cancel is one more write.
        target.setProperty("tint", QColor(1, 2, 3));
        QCOMPARE(target.tint, QColor(1, 2, 3));

        // With neither target nor property name the controller still works and just keeps the
        // colour itself.
        ColourController untargeted(Qt::black, nullptr, nullptr);
        untargeted.setColour(Qt::white);
        QCOMPARE(untargeted.colour(), QColor(Qt::white));
    }

    // The edited object goes away while the dialog is open: later changes
    // are the dialog's alone.
    void aDeletedTargetIsNotWritten()
    {
        // Made on the heap so that it can be deleted while the controller is still in use.
        auto *target = new Painted;
        ColourController controller(QColor(1, 2, 3), target, "tint");
        controller.setColour(QColor(9, 9, 9));
        QCOMPARE(target->tint, QColor(9, 9, 9));
        delete target;
        // Nobody tells the controller of the deletion, yet target() has to read as null from here
        // on, which keeps the next setColour from writing to a dead object.
        QVERIFY(!controller.target());
        QSignalSpy changed(&controller, &ColourController::colourChanged);
        controller.setColour(QColor(50, 60, 70));
        QCOMPARE(controller.colour(), QColor(50, 60, 70));
        QCOMPARE(changed.count(), 1);
    }

    void colourBodyWritesTheColourLive()
    {
        Painted target;
        // The starting red comes from this argument and not from the target, whose tint has not
        // been set.
        ColourController controller(QColor(255, 0, 0), &target, "tint");
        ShownDialog open(&controller, "hexInput");
        QVERIFY(open.ready);
        QQuickItem *hex = open.item("hexInput");
        QCOMPARE(hex->property("text").toString(), QStringLiteral("#ff0000"));
        QQuickItem *hue = open.item("hueSlider")->findChild<QQuickItem *>(QStringLiteral("slider"));
        QCOMPARE(hue->property("value").toInt(), 0);

        hex->forceActiveFocus();
        QTRY_VERIFY(hex->hasActiveFocus());
        QMetaObject::invokeMethod(hex, "selectAll");
        QTest::keyClicks(open.view, QStringLiteral("#00ff00"));
        // Unlike the name field, the hex field writes as soon as the text is complete; nothing
        // here ends the edit.
        QCOMPARE(controller.colour(), QColor(0, 255, 0));
        QCOMPARE(target.tint, QColor(0, 255, 0));
        // Pure green lies at 120 degrees on the hue circle, and red, the start, at 0.
        QCOMPARE(hue->property("value").toInt(), 120);

        // Brightness to zero and back keeps the hue.
        QQuickItem *value = open.item("valueSlider")->findChild<QQuickItem *>(QStringLiteral("slider"));
        // Black has neither hue nor saturation, so the body must remember both. Working them out
        // again from (0, 0, 0) could not give (0, 255, 0) back at 100.
        QMetaObject::invokeMethod(value, "setValue", Q_ARG(QVariant, 0));
        QCOMPARE(target.tint, QColor(0, 0, 0));
        QMetaObject::invokeMethod(value, "setValue", Q_ARG(QVariant, 100));
        QCOMPARE(target.tint, QColor(0, 255, 0));

        // A click on the colour from before takes it back.
        open.click("startSwatch");
        // The swatch holds the colour the controller was made with, not the previous one, and
        // taking it back is written to the target like any other change.
        QCOMPARE(controller.colour(), QColor(255, 0, 0));
        QCOMPARE(target.tint, QColor(255, 0, 0));
    }
};

QTEST_MAIN(TestSmallDialogs)

} // namespace tst_smalldialogs

#include "tst_smalldialogs.moc"
