// The Resize Image and Resize Canvas dialogs: their controllers, their
// bodies, and the window's two operations that run them.
#include "ShownDialog.h"
#include "WindowFixture.h"

#include "ImageSurface.h"
#include "MainWindowForm.h"
#include "ResizeCanvasDialog.h"
#include "ResizeImageDialog.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_resizedialogs {

using fixture::Window;

namespace {

QSize sizeOf(Project *project)
{
    return QSize(project->width, project->height);
}

} // namespace

// The tests climb from bare controllers over a project, through the menu actions of a whole
// Window, to the dialog bodies shown and driven by ShownDialog. The expected sizes lean on the
// fixture's defaults, above all a resolution of 72, so a change to those breaks comparisons here.
class TestResizeDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickResizeDialogsTest"); }
    // Runs after each test function and each data row, when a Window local to the test has already
    // been destroyed, so the global pointer must not outlast it.
    void cleanup() { appWindow = nullptr; }

    void controllersStartFromTheProject()
    {
        std::unique_ptr<Project> project(fixture::makeProject(120, 80));
        // Differs from the 72 a fixture project starts with, so the checks below show that the
        // resolution was read from the project.
        project->dpi = 150;

        ResizeImageController image(project.get());
        QCOMPARE(image.property("controls").toString(), QStringLiteral("Dialogs/ResizeImageDialog.qml"));
        QCOMPARE(image.property("buttonBarControls").toString(), QStringLiteral("Dialogs/OkCancelButtons.qml"));
        QCOMPARE(QSize(image.originalWidth(), image.originalHeight()), QSize(120, 80));
        QCOMPARE(QSize(image.projectWidth(), image.projectHeight()), QSize(120, 80));
        QCOMPARE(image.projectDpi(), 150);
        QVERIFY(image.constrainProportions());
        // The controller does not link the sides: the dialog keeps the shape.
        image.setProjectWidth(60);
        QCOMPARE(image.projectHeight(), 80);
        QCOMPARE(image.targetRect(), QRect(0, 0, 60, 80));

        ResizeCanvasController canvas(project.get());
        QCOMPARE(canvas.property("controls").toString(), QStringLiteral("Dialogs/ResizeCanvasDialog.qml"));
        QCOMPARE(canvas.property("buttonBarControls").toString(), QStringLiteral("Dialogs/OkCancelButtons.qml"));
        QCOMPARE(QSize(canvas.projectWidth(), canvas.projectHeight()), QSize(120, 80));
        QCOMPARE(canvas.projectDpi(), 150);
        QCOMPARE(canvas.alignH(), ResizeCanvasController::HCentre);
        QCOMPARE(canvas.alignV(), ResizeCanvasController::VCentre);
        // Centring an unchanged size gives an offset of (120 - 120) / 2 = 0 across and (80 - 80) /
        // 2 = 0 down, so accepting the dialog untouched moves nothing.
        QCOMPARE(canvas.targetRect(), QRect(0, 0, 120, 80));
        // Read only for the canvas: the resolution is not the dialog's to change.
        QVERIFY(!canvas.setProperty("projectDpi", 300));
        // setProperty also returns false for a name the class does not declare, so the getter is
        // read as well to show that the value stayed.
        QCOMPARE(canvas.projectDpi(), 150);
    }

    void canvasRectangleFollowsTheAlignment_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("size");
        // Alignments travel as plain ints and are cast back to their enums in the test, which
        // spares declaring the enum types to the meta-type system for QFETCH.
        QTest::addColumn<int>("alignH");
        QTest::addColumn<int>("alignV");
        QTest::addColumn<QRect>("rect");
        using C = ResizeCanvasController;
        // Each expected rectangle is the new canvas in the old image's coordinates. Per axis the
        // offset is 0 for left or top, old - new for right or bottom, and (old - new) / 2 when
        // centred. A negative offset means the canvas grows past that edge of the image.
        const QSize square(100, 100);
        // Across, (100 - 201) / 2 = -50 after dropping the half; down, (100 - 50) / 2 = 25.
        QTest::newRow("wider and lower, centred")
            << square << QSize(201, 50) << int(C::HCentre) << int(C::VCentre) << QRect(-50, 25, 201, 50);
        // Across, -3 / 2 gives -1, and down, 3 / 2 gives 1. Rounding down instead, as a shift
        // would, gives -2 across and fails this row.
        QTest::newRow("odd difference truncates toward zero")
            << square << QSize(103, 97) << int(C::HCentre) << int(C::VCentre) << QRect(-1, 1, 103, 97);
        QTest::newRow("smaller, right bottom keeps that corner")
            << square << QSize(60, 40) << int(C::Right) << int(C::Bottom) << QRect(40, 60, 60, 40);
        // The sides differ here, so mixing up width and height shows: 100 - 150 = -50 across and
        // 50 - 120 = -70 down.
        QTest::newRow("larger, right bottom")
            << QSize(100, 50) << QSize(150, 120) << int(C::Right) << int(C::Bottom) << QRect(-50, -70, 150, 120);
        QTest::newRow("left top") << square << QSize(150, 30) << int(C::Left) << int(C::Top) << QRect(0, 0, 150, 30);
        QTest::newRow("left, centred vertically")
            << square << QSize(30, 150) << int(C::Left) << int(C::VCentre) << QRect(0, -25, 30, 150);
        QTest::newRow("right top") << square << QSize(120, 120) << int(C::Right) << int(C::Top)
                                   << QRect(-20, 0, 120, 120);
    }
    void canvasRectangleFollowsTheAlignment()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, size);
        QFETCH(int, alignH);
        QFETCH(int, alignV);
        QFETCH(QRect, rect);
        std::unique_ptr<Project> project(fixture::makeProject(original.width(), original.height()));
        ResizeCanvasController controller(project.get());
        controller.setProjectWidth(size.width());
        controller.setProjectHeight(size.height());
        controller.setAlignH(ResizeCanvasController::HorizontalAlignment(alignH));
        controller.setAlignV(ResizeCanvasController::VerticalAlignment(alignV));
        QCOMPARE(controller.targetRect(), rect);
    }

    // Sizes and the resolution are at least one; a write that changes
    // nothing says nothing.
    void writesStoreAtLeastOne_data()
    {
        QTest::addColumn<bool>("canvas");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("stored");
        for (bool canvas : {false, true}) {
            const char *kind = canvas ? "canvas" : "image";
            QList<QByteArray> properties = {"projectWidth", "projectHeight"};
            // The resolution is read only on the canvas controller, so setProperty would fail
            // there. That leaves nine rows for the image and six for the canvas.
            if (!canvas)
                properties << "projectDpi";
            for (const QByteArray &property : properties) {
                QTest::addRow("%s %s 0", kind, property.constData()) << canvas << property << 0 << 1;
                QTest::addRow("%s %s -7", kind, property.constData()) << canvas << property << -7 << 1;
                // The controllers set no upper limit at this size; the stop at 10000 pixels seen
                // further down belongs to the dialog's entries.
                QTest::addRow("%s %s 12000", kind, property.constData()) << canvas << property << 12000 << 12000;
            }
        }
    }
    void writesStoreAtLeastOne()
    {
        QFETCH(bool, canvas);
        QFETCH(QByteArray, property);
        QFETCH(int, written);
        QFETCH(int, stored);
        std::unique_ptr<Project> project(fixture::makeProject(40, 30));
        // Declared after the project so that it is destroyed first, since the controller was built
        // on the raw project pointer.
        std::unique_ptr<QObject> controller;
        if (canvas)
            controller = std::make_unique<ResizeCanvasController>(project.get());
        else
            controller = std::make_unique<ResizeImageController>(project.get());
        // The string form of the signal is needed because the pointer's static type is QObject,
        // which has no paramChanged to name.
        QSignalSpy changed(controller.get(), SIGNAL(paramChanged()));
        QVERIFY(controller->setProperty(property.constData(), written));
        QCOMPARE(controller->property(property.constData()).toInt(), stored);
        QCOMPARE(changed.count(), 1);
        // The raw value is written again, not the stored one. With 0 written and 1 stored, the
        // setter has to clamp before it compares; comparing 0 with 1 first would signal a second
        // time.
        QVERIFY(controller->setProperty(property.constData(), written));
        QCOMPARE(changed.count(), 1);
    }

    void otherWritesSignalOnlyChanges()
    {
        std::unique_ptr<Project> project(fixture::makeProject(40, 30));
        ResizeImageController image(project.get());
        QSignalSpy imageChanged(&image, &ResizeImageController::paramChanged);
        image.setConstrainProportions(true);
        QCOMPARE(imageChanged.count(), 0);
        image.setConstrainProportions(false);
        QCOMPARE(imageChanged.count(), 1);

        ResizeCanvasController canvas(project.get());
        QSignalSpy canvasChanged(&canvas, &ResizeCanvasController::paramChanged);
        canvas.setAlignH(ResizeCanvasController::HCentre);
        canvas.setAlignV(ResizeCanvasController::VCentre);
        QCOMPARE(canvasChanged.count(), 0);
        canvas.setAlignH(ResizeCanvasController::Right);
        canvas.setAlignV(ResizeCanvasController::Top);
        // Each setter signals on its own; two changes in a row are not merged into one signal.
        QCOMPARE(canvasChanged.count(), 2);
    }

    // Through the menu actions: an accepted dialog is one undoable command,
    // a cancelled one changes nothing, and without a project nothing is
    // asked.
    void theWindowResizes_data()
    {
        QTest::addColumn<bool>("canvas");
        QTest::addColumn<int>("answer");
        QTest::newRow("image, accepted") << false << int(DialogView::Accept);
        QTest::newRow("image, cancelled") << false << int(DialogView::Reject);
        QTest::newRow("canvas, accepted") << true << int(DialogView::Accept);
        QTest::newRow("canvas, cancelled") << true << int(DialogView::Reject);
    }
    void theWindowResizes()
    {
        QFETCH(bool, canvas);
        QFETCH(int, answer);
        Window window;
        QAction *action = canvas ? window.form()->actionResize_Canvas : window.form()->actionResize_Image;
        QString controllerClass;
        // Stands in for the user: the callback gets the controller of the dialog being run, fills
        // it in and returns the result the dialog ends with. The same writes serve both dialogs,
        // because setProperty merely returns false where a controller does not take one. The
        // vertical alignment is left alone and so stays centred.
        fixture::DialogAnswers answers([&](QObject *controller) {
            controllerClass = QString::fromLatin1(controller->metaObject()->className());
            controller->setProperty("projectWidth", 30);
            controller->setProperty("projectHeight", 10);
            controller->setProperty("projectDpi", 200);
            controller->setProperty("alignH", int(ResizeCanvasController::Left));
            return answer;
        });
        action->trigger();
        QCOMPARE(answers.shown, 0);

        // Handed to the window by addProject and not deleted here, unlike the projects held in a
        // unique_ptr elsewhere.
        Project *project = fixture::makeProject(20, 20);
        window.addProject(project);
        QVERIFY(action->isEnabled());
        // Read after the project is added, so that only what the dialog pushes is counted.
        const int entries = project->undoStack.index();
        action->trigger();
        QCOMPARE(answers.shown, 1);
        QCOMPARE(controllerClass,
                 canvas ? QStringLiteral("ResizeCanvasController") : QStringLiteral("ResizeImageController"));
        // The callback has changed the controller even when it cancels, so these checks show that
        // its values reach the project only on acceptance.
        if (answer != DialogView::Accept) {
            QCOMPARE(sizeOf(project), QSize(20, 20));
            QCOMPARE(project->dpi, 72);
            QCOMPARE(project->undoStack.index(), entries);
            return;
        }
        QCOMPARE(sizeOf(project), QSize(30, 10));
        // The canvas keeps the image's resolution.
        QCOMPARE(project->dpi, canvas ? 72 : 200);
        // Size, resolution and layer change together as one entry, which is why the single undo
        // below brings back both the size and the 72.
        QCOMPARE(project->undoStack.index(), entries + 1);
        auto *layer = qobject_cast<BitmapLayer *>(project->layers.first());
        QVERIFY(layer);
        if (canvas) {
            // Left and centred: the old image starts at the left edge, 5
            // rows above the new canvas.
            QCOMPARE(layer->surface()->size(), QSize(20, 20));
            // The canvas rectangle starts at (20 - 10) / 2 = 5 rows down in the old image, and the
            // layer moves by the opposite amount. Its surface keeps all 20 rows, so nothing
            // outside the canvas is cut off.
            QCOMPARE(layer->surface()->origin(), QPoint(0, -5));
        } else {
            // Resizing the image resamples the layer itself, so its surface takes the new size.
            QCOMPARE(layer->surface()->size(), QSize(30, 10));
        }
        window.onUndo();
        QCOMPARE(sizeOf(project), QSize(20, 20));
        QCOMPARE(project->dpi, 72);
    }

    // The Resize Image body shows the controller's size, converts units and
    // keeps the shape while proportions are constrained.
    void theResizeImageBodyKeepsTheShape()
    {
        std::unique_ptr<Project> project(fixture::makeProject(200, 100));
        project->dpi = 100;
        ResizeImageController controller(project.get());
        ShownDialog shown(&controller, "widthEntry");
        QVERIFY(shown.ready);
        QCOMPARE(shown.view->title(), QStringLiteral("Resize Image"));
        QCOMPARE(shown.entryText("widthEntry"), QStringLiteral("200"));
        QCOMPARE(shown.entryText("heightEntry"), QStringLiteral("100"));
        QCOMPARE(shown.entryText("dpiEntry"), QStringLiteral("100"));
        QCOMPARE(shown.item("constrainBox")->property("checked").toBool(), true);

        // The 200 x 100 project has a ratio of 2 to 1, so a width of 50 pulls the height to 25.
        shown.enter("widthEntry", 50);
        QCOMPARE(controller.projectWidth(), 50);
        QCOMPARE(controller.projectHeight(), 25);
        QCOMPARE(shown.entryText("heightEntry"), QStringLiteral("25"));

        // 150 percent of each side.
        shown.body("widthEntry")->setProperty("unit", 1);
        // Changing the unit only rewrites the text: the width is still 50 pixels, which is 25
        // percent of the original 200.
        QCOMPARE(shown.entryText("widthEntry"), QStringLiteral("25.0"));
        // The unit was set on the width entry but holds for the height too. Percentages refer to
        // the original size, not the current one: 150 percent of 100 is 150, and the constrained
        // width follows to 300.
        shown.enter("heightEntry", 150);
        QCOMPARE(controller.projectHeight(), 150);
        QCOMPARE(controller.projectWidth(), 300);

        // Unconstrained, in inches at 100 pixels an inch; a size beyond the
        // entries' range stops at 10000 pixels.
        QMetaObject::invokeMethod(shown.item("constrainBox"), "toggle");
        QVERIFY(!controller.constrainProportions());
        shown.body("widthEntry")->setProperty("unit", 2);
        shown.enter("widthEntry", 2.5);
        // 2.5 inches at 100 pixels an inch make 250 pixels, and the height keeps its 150 now that
        // the sides are unlinked.
        QCOMPARE(controller.projectWidth(), 250);
        QCOMPARE(controller.projectHeight(), 150);
        shown.enter("heightEntry", 500);
        // 500 inches would be 50000 pixels, so the entry's limit decides the result.
        QCOMPARE(controller.projectHeight(), 10000);

        // The other direction: a change made on the controller has to show up in the open dialog.
        controller.setProjectDpi(300);
        QCOMPARE(shown.entryText("dpiEntry"), QStringLiteral("300"));
    }

    void theResizeCanvasBodyChoosesTheAnchor()
    {
        std::unique_ptr<Project> project(fixture::makeProject(100, 100));
        project->dpi = 254;
        ResizeCanvasController controller(project.get());
        ShownDialog shown(&controller, "anchor8");
        QVERIFY(shown.ready);
        QCOMPARE(shown.view->title(), QStringLiteral("Resize Canvas"));
        QCOMPARE(shown.entryText("widthEntry"), QStringLiteral("100"));
        // The middle cell matches the centred alignment the controller starts with.
        QVERIFY(shown.item("anchor4")->property("chosen").toBool());

        // The bottom-right cell.
        QQuickItem *cell = shown.item("anchor8");
        // The click is sent to the view, so the middle of the cell has to be converted from the
        // cell's own coordinates to the scene's.
        const QPointF centre = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2));
        QTest::mouseClick(shown.view, Qt::LeftButton, {}, centre.toPoint());
        // Waits while events are processed, as the click may not have taken effect when mouseClick
        // returns.
        QTRY_COMPARE(controller.alignH(), ResizeCanvasController::Right);
        QCOMPARE(controller.alignV(), ResizeCanvasController::Bottom);
        QVERIFY(shown.item("anchor8")->property("chosen").toBool());
        QVERIFY(!shown.item("anchor4")->property("chosen").toBool());

        // Millimetres at 254 pixels an inch: 10 pixels a millimetre.
        shown.body("widthEntry")->setProperty("unit", 3);
        QCOMPARE(shown.entryText("widthEntry"), QStringLiteral("10.0"));
        shown.enter("widthEntry", 20.1);
        // 20.1 millimetres at 10 pixels each make 201. The height stays at 100, since the canvas
        // dialog does not link the sides.
        QCOMPARE(controller.projectWidth(), 201);
        QCOMPARE(controller.projectHeight(), 100);
        // The clicked anchor is still in force: right gives 100 - 201 = -101, and bottom gives 100
        // - 100 = 0.
        QCOMPARE(controller.targetRect(), QRect(-101, 0, 201, 100));
    }
};

QTEST_MAIN(TestResizeDialogs)

} // namespace tst_resizedialogs

#include "tst_resizedialogs.moc"
