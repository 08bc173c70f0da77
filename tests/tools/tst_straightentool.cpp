/*
 * Checks the tool that turns a layer level, by its geometry and by its effect on a project. The
 * crop rectangle is tested as a pure function of image and angle. The other tests set an angle by
 * dragging, directly or through the option bar, and the angle stays pending until the tool is
 * deactivated. Deactivation is what runs the command, so tests count commands and history entries
 * after it and expect the angle back at 0.
 */
#include "BitmapLayer.h"
#include "CanvasFixtures.h"
#include "CanvasToolFixtures.h"
#include "ImageCanvas.h"
#include "QmlTypes.h"
#include "StraightenTool.h"
#include "VectorLayer.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include "TestMain.h"

#include <cmath>

namespace tst_straightentool {

using namespace canvastoolfixtures;

namespace {

// Kept in double, so that an angle is rounded to float once, after the multiplication.
constexpr double Degree = M_PI / 180.0;

} // namespace

class TestStraightenTool : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, since the option bar test loads a QML file that needs these
    // types.
    void initTestCase() { registerQmlTypes(); }

    void identity()
    {
        StraightenTool tool;
        QCOMPARE(tool.toolName(), QString("Straighten"));
        QCOMPARE(tool.shortcutKey(), QKeySequence("S"));
        QCOMPARE(tool.basicControls(), QString("ToolControls/Straighten.qml"));
        QCOMPARE(tool.icon(), QString("Images/Icons/Straighten"));
        QCOMPARE(tool.cursorIndex, 22);
        QVERIFY(tool.hasPreview() && tool.previewsCameraRawLayer() && !tool.previewsOverComposite());
        QVERIFY(tool.autoCrop());
        QCOMPARE(tool.angle(), 0.0f);
    }

    // The largest centred rectangle of the image's proportions that the
    // turned image still covers.
    void autoCropRect_data()
    {
        QTest::addColumn<QRect>("image");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("level") << QRect(0, 0, 400, 300) << 0.0 << QRect(0, 0, 400, 300);
        // Turned by 90 degrees, the image covers 300 across and 400 down. The largest 4:3
        // rectangle in that is 300 x 225, centred at left 50 and top 37.5, cut to 37.
        QTest::newRow("quarter turn") << QRect(0, 0, 400, 300) << 90.0 << QRect(50, 37, 300, 225);
        QTest::newRow("quarter turn back") << QRect(0, 0, 400, 300) << -90.0 << QRect(50, 37, 300, 225);
        // The side is 100 / (cos 45 + sin 45) = 70.71. Size and corner are cut separately: the
        // side becomes 70, and the corner (100 - 70.71) / 2 = 14.64 becomes 14, not the 15 that
        // the cut side would give.
        QTest::newRow("45 on a square") << QRect(0, 0, 100, 100) << 45.0 << QRect(14, 14, 70, 70);
        // The height is the tighter limit: 300 / (400 sin 5 + 300 cos 5) is about 0.899, which
        // gives 359.6 x 269.7 before cutting.
        QTest::newRow("small tilt") << QRect(0, 0, 400, 300) << 5.0 << QRect(20, 15, 359, 269);
        // Pi as a float is slightly off, so its sine is not quite 0. The result must still be the
        // full rectangle, without losing a pixel to the cut.
        QTest::newRow("half turn") << QRect(0, 0, 400, 300) << 180.0 << QRect(0, 0, 400, 300);
    }
    void autoCropRect()
    {
        QFETCH(QRect, image);
        QFETCH(double, degrees);
        QTEST(StraightenTool::autoCropRect(image, float(degrees * Degree)), "expected");
    }

    // The drag turns about the centre of the visible image, clockwise for
    // a positive angle; a layer that cannot turn refuses the press.
    void dragAngle()
    {
        Project project(100, 80);
        CommandWindow window(&project);
        canvasfixtures::addCodedLayer(project, QRect(0, 0, 100, 80), 3, false);
        ImageCanvas canvas;
        canvas.setSize(QSizeF(100, 80));
        canvas.setProject(&project);
        canvas.setZoom(1.0f);
        StraightenTool tool;
        tool.activate(&project);
        // The two points lie 40 to the right of and 40 below (49, 39), which is what
        // QRect::center() gives for a 100 x 80 rectangle. With y pointing down, going from one to
        // the other is a clockwise quarter turn.
        const float from[2] = {89.0f, 39.0f};
        const float to[2] = {49.0f, 79.0f};
        tool.mousePress(&canvas, &project, from, 1.0f);
        tool.mouseMove(&canvas, &project, to, 1.0f);
        QVERIFY(std::fabs(tool.angle() - float(M_PI / 2)) < 1e-5f);
        // Pressure 0 is the release that ends the drag. Escape then drops the pending angle, and a
        // key it has used is reported as handled.
        tool.mouseMove(&canvas, &project, to, 0.0f);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(tool.keyPress(&canvas, &project, &escape));
        QCOMPARE(tool.angle(), 0.0f);

        project.insertLayer(new VectorLayer(&project), nullptr);
        tool.mousePress(&canvas, &project, from, 1.0f);
        // The refused press must not start a drag, so this move has no effect on the angle.
        tool.mouseMove(&canvas, &project, to, 1.0f);
        QCOMPARE(window.tip, QString("Please select a Bitmap Layer to straighten"));
        QCOMPARE(tool.angle(), 0.0f);
        // An angle can still be set directly. With a layer that cannot turn, deactivating drops it
        // without running a command.
        tool.setAngle(0.2f);
        tool.deactivate(&project);
        QCOMPARE(window.commands, 0);
        QCOMPARE(tool.angle(), 0.0f);
        canvas.setProject(nullptr);
    }

    // Leaving the tool with a pending angle turns the layer (cropping the
    // canvas with auto-crop on) as one history entry; undo gives back the
    // very pixels, camera raw included.
    void commitIsOneUndoEntry_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("autoCrop");
        QTest::newRow("bitmap, auto-crop") << false << true;
        QTest::newRow("bitmap, no crop") << false << false;
        QTest::newRow("camera raw, auto-crop") << true << true;
    }
    void commitIsOneUndoEntry()
    {
        QFETCH(bool, raw);
        QFETCH(bool, autoCrop);
        std::unique_ptr<Project> project = raw ? rawSampleProject() : std::make_unique<Project>(60, 40);
        QVERIFY(project);
        // The raw sample project brings its own layer; the plain one starts without pixels to
        // turn.
        if (!raw)
            canvasfixtures::addCodedLayer(*project, QRect(0, 0, 60, 40), 5, false);
        // Declared after the project it points to, so it is destroyed first.
        CommandWindow window(project.get());
        const QRect image(0, 0, project->width, project->height);
        const ProjectShot before = ProjectShot::of(*project);
        StraightenTool tool;
        tool.activate(project.get());
        tool.setAutoCrop(autoCrop);
        const float angle = float(7 * Degree);
        tool.setAngle(angle);
        tool.deactivate(project.get());
        QCOMPARE(window.commands, 1);
        QCOMPARE(historyCount(*project), 1);
        QCOMPARE(tool.angle(), 0.0f);
        // For the 60 x 40 bitmap at 7 degrees the crop is 51 x 34. Without auto-crop the canvas
        // keeps its size, and only the layer changes.
        const QSize expected = autoCrop ? StraightenTool::autoCropRect(image, angle).size() : image.size();
        QCOMPARE(QSize(project->width, project->height), expected);
        // Proves that the commit changed something; otherwise the undo checks below would pass on
        // an unchanged project.
        QVERIFY(!(ProjectShot::of(*project) == before));
        const ProjectShot after = ProjectShot::of(*project);
        // The second round undoes a state that redo has rebuilt, not the one the commit left.
        for (int i = 0; i < 2; ++i) {
            project->undo();
            QVERIFY(ProjectShot::of(*project) == before);
            project->redo();
            QVERIFY(ProjectShot::of(*project) == after);
        }
    }

    // The option bar shows degrees; what is typed reaches the tool as
    // radians through pi / 180 exactly.
    void optionBarDegrees_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("degrees");
        QTest::newRow("30") << "30" << 30.0;
        QTest::newRow("-90") << "-90" << -90.0;
        QTest::newRow("2.5") << "2.5" << 2.5;
    }
    void optionBarDegrees()
    {
        QFETCH(QString, typed);
        QFETCH(double, degrees);
        StraightenTool tool;
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qml/ToolControls/Straighten.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The tool is passed as an initial property, so it is there when the bindings of the bar
        // are first evaluated.
        std::unique_ptr<QObject> bar(component.createWithInitialProperties({{"tool", QVariant::fromValue(&tool)}}));
        QVERIFY(bar);
        auto *field = bar->findChild<QQuickItem *>(QStringLiteral("angleField"));
        QVERIFY(field);
        auto *input = field->findChild<QObject *>(QStringLiteral("input"));
        QVERIFY(input);
        // Setting the text alone does not reach the tool; commitText() is what a finished entry
        // calls.
        input->setProperty("text", typed);
        QVERIFY(QMetaObject::invokeMethod(field, "commitText"));
        QCOMPARE(tool.angle(), float(degrees * Degree));

        // The other direction: after a typed value has been committed, the field must still follow
        // the tool and show 45 for pi / 4.
        tool.setAngle(float(M_PI / 4));
        QVERIFY(std::fabs(field->property("value").toDouble() - 45.0) < 1e-4);
    }
};

QTEST_MAIN(TestStraightenTool)

} // namespace tst_straightentool

#include "tst_straightentool.moc"
