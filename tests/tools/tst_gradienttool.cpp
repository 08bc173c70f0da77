/*
 * Exercises the gradient tool from mouse events to stored pixels. GradientScene joins a project
 * with one layer, a canvas and the tool to a small main window that runs the commands it receives.
 * drag() sends mouse events to the canvas, the resulting command arrives in executeCommand(), and
 * the tests then look at the command counter, the undo stack and the layer's pixels. The window
 * registers itself in the global appWindow, so scenes must not overlap in time. history() and
 * pixels() lock projectMutex themselves; tests that touch the layer, selection or stroke buffer
 * directly take the lock in a short scope.
 */
#include "BitmapLayer.h"
#include "Command.h"
#include "GradientCommand.h"
#include "GradientTool.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainWindow.h"
#include "Paint16Surface.h"
#include "Project.h"
#include "Selection.h"

#include <QMutexLocker>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_gradienttool {

namespace {

// Runs the tool's commands on one project, as the main window does.
class GradientWindow : public MainWindow {
public:
    explicit GradientWindow(Project *p)
        : target(p)
    {
        // Neither the tool nor the canvas is handed this window, so the global is their link to
        // it. The destructor puts back null, not an earlier window.
        appWindow = this;
    }
    ~GradientWindow() override { appWindow = nullptr; }
    void executeCommand(Command *command, Tool *) override
    {
        // Counted before the command runs, so one that fails counts too: a zero means that no
        // command was sent at all.
        ++commands;
        // A true result leaves the command with the caller, which has to delete it; after false it
        // must not be deleted here.
        if (Command::executeOn(command, target))
            delete command;
    }
    void showStatusTip(const QString &text, bool) override { tip = text; }

    Project *target;
    QString tip;
    int commands = 0;
};

// A project with one patterned layer smaller than the image, on a canvas at
// zoom 1 (view = image pixels).
struct GradientScene {
    GradientScene()
        : project(new Project(96, 64))
        , window(project)
    {
        layer = new BitmapLayer(project, 40, 30);
        ImageSurfaceBase *s = layer->surface();
        // The layer now spans x 10 to 49 and y 12 to 41, with free image area on all four sides. A
        // fill that grows the layer thus changes its bounds as well as its pixels.
        s->setOrigin(10, 12);
        // Each pixel's colour follows from its position: x * 5 reaches at most 245 and y * 3 at
        // most 123, so neither spills into the next byte. Pixel (15, 15) holds 75 and 45, the
        // values dragIsOneUndoEntry() expects there.
        for (int y = s->bounds().top(); y <= s->bounds().bottom(); ++y)
            for (int x = s->bounds().left(); x <= s->bounds().right(); ++x)
                *s->pixelPtr(x, y) = 0x80000000u | unsigned(x * 5) << 16 | unsigned(y * 3) << 8 | 7u;
        project->insertLayer(layer, nullptr);
        project->setIsActive(true);
        canvas.setSize(QSizeF(96, 64));
        canvas.setProject(project);
        canvas.setZoom(1.0f);
        canvas.setTabletState(&pen);
        canvas.setTool(&tool);
        project->setTool(&tool);
    }
    // Members are destroyed after this body, so the canvas and the tool outlive the project. They
    // are taken apart first, while the project still exists, and it is deleted last.
    ~GradientScene()
    {
        canvas.setTool(nullptr);
        project->setTool(nullptr);
        canvas.setProject(nullptr);
        delete project;
    }
    QPoint view(int x, int y)
    {
        const float p[2] = {float(x), float(y)};
        return canvas.mapToView(p);
    }
    // Takes image coordinates and plays a whole left-button gesture: a hover, the press, a move to
    // the midpoint, a move to the end and the release. With equal points the moves stay on one
    // spot, which makes it a plain click.
    void drag(const QPoint &from, const QPoint &to)
    {
        const QPoint a = view(from.x(), from.y());
        const QPoint b = view(to.x(), to.y());
        canvas.onMouseMoved(a.x(), a.y(), 0);
        canvas.onMousePressed(a.x(), a.y(), Qt::LeftButton);
        canvas.onMouseMoved((a.x() + b.x()) / 2, (a.y() + b.y()) / 2, Qt::LeftButton);
        canvas.onMouseMoved(b.x(), b.y(), Qt::LeftButton);
        canvas.onMouseReleased(b.x(), b.y(), Qt::LeftButton);
    }
    int history()
    {
        QMutexLocker locker(&project->projectMutex);
        return project->undoStack.count();
    }
    QList<unsigned int> pixels()
    {
        QMutexLocker locker(&project->projectMutex);
        const ImageSurfaceBase *s = layer->surface();
        // The bounds go in ahead of the pixels, so two lists differ when the layer was resized
        // even if its colours agree. A fresh scene gives 4 + 40 * 30 = 1204 entries. The casts
        // wrap negative coordinates, which does no harm in a test for equality.
        QList<unsigned int> all{unsigned(s->bounds().left()), unsigned(s->bounds().top()),
                                unsigned(s->bounds().width()), unsigned(s->bounds().height())};
        for (int y = s->bounds().top(); y <= s->bounds().bottom(); ++y)
            for (int x = s->bounds().left(); x <= s->bounds().right(); ++x)
                all.append(s->pixelAt(x, y));
        return all;
    }

    // Has to stay declared before window: members are initialised in the order of declaration, and
    // window is built from this pointer.
    Project *project;
    GradientWindow window;
    GradientTool tool;
    BitmapLayer *layer = nullptr;
    ImageCanvas canvas;
    TabletState pen;
};

} // namespace

class TestGradientTool : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots and runs none of them if it fails.
    void initTestCase() { QVERIFY(Gradient::loadPresets(QStringLiteral(":/Presets/Gradients.xml"))); }

    void defaults()
    {
        GradientTool tool;
        QCOMPARE(tool.toolName(), QString("Gradient Fill"));
        QCOMPARE(tool.shortcutKey(), QKeySequence("G"));
        QCOMPARE(tool.basicControls(), QString("ToolControls/GradientFill.qml"));
        QCOMPARE(tool.icon(), QString("Images/Icons/Gradient"));
        QVERIFY(tool.dither() && !tool.wrap() && !tool.reverse());
        QCOMPARE(tool.opacity(), 1.0f);
        QCOMPARE(tool.gradient()->numStops(), 2);
        QVERIFY(!tool.hasPreview());
    }

    // A drag fills the whole image area through the selection as one
    // history entry; undo gives back the very pixels and bounds.
    void dragIsOneUndoEntry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("selection");
        QTest::newRow("linear") << int(Gradient::Linear) << false;
        QTest::newRow("radial, selection") << int(Gradient::Radial) << true;
        QTest::newRow("angle") << int(Gradient::Angle) << false;
    }

    void dragIsOneUndoEntry()
    {
        QFETCH(int, type);
        QFETCH(bool, selection);
        GradientScene scene;
        scene.tool.setType(Gradient::GradientType(type));
        scene.tool.setOpacity(0.75f);
        if (selection) {
            QMutexLocker locker(&scene.project->projectMutex);
            // The corners are inclusive, so the selection covers x 20 to 59 and y 20 to 39: (30,
            // 30) lies inside it and (15, 15) outside.
            scene.project->selection->mask()->fillRect(0xffffffffu, StepRect(20, 20, 59, 39, 1));
            scene.project->selection->updateBounds();
        }
        const QList<unsigned int> before = scene.pixels();
        scene.drag(QPoint(5, 30), QPoint(90, 30));
        QCOMPARE(scene.window.commands, 1);
        QCOMPARE(scene.history(), 1);
        QVERIFY(!scene.tool.isPreviewing());
        const QList<unsigned int> after = scene.pixels();
        QVERIFY(after != before);
        {
            QMutexLocker locker(&scene.project->projectMutex);
            const ImageSurfaceBase *s = scene.layer->surface();
            if (selection) {
                // Outside the selection nothing changes.
                QCOMPARE(s->pixelAt(15, 15), 0x80000000u | 75u << 16 | 45u << 8 | 7u);
                QVERIFY(s->pixelAt(30, 30) != (0x80000000u | 150u << 16 | 90u << 8 | 7u));
            } else {
                // The whole image area is filled, beyond the layer's bounds.
                QCOMPARE(s->bounds(), QRect(0, 0, 96, 64));
            }
            // The stroke buffer is left clear.
            QCOMPARE(scene.project->strokeBuffer->pixelAt(50, 30), 0u);
        }
        // Called after the scope above has released the lock. The comparison includes the bounds,
        // so in the unselected rows undo must also shrink the layer from 96 by 64 to its old place
        // and size.
        scene.project->undo();
        QCOMPARE(scene.pixels(), before);
        scene.project->redo();
        QCOMPARE(scene.pixels(), after);
    }

    void noDragNoLayer()
    {
        GradientScene scene;
        // A click makes no command.
        scene.drag(QPoint(30, 30), QPoint(30, 30));
        QCOMPARE(scene.window.commands, 0);
        QVERIFY(!scene.tool.isPreviewing());
        // Without a paintable layer: the error tip and no preview.
        {
            QMutexLocker locker(&scene.project->projectMutex);
            scene.project->setSelectedLayer(nullptr);
        }
        // The counter still stands at zero from the click, so the check below covers both
        // gestures.
        scene.drag(QPoint(1, 1), QPoint(50, 50));
        QCOMPARE(scene.window.tip, QString("Please select a Bitmap Layer to paint on"));
        QCOMPARE(scene.window.commands, 0);
        // A command applied without a layer fails and is not kept.
        auto *c = new GradientCommand(scene.tool.gradient()->toVariant(), QPoint(0, 0), QPoint(9, 9), 0, 1.0f,
                                      true, false, false, Gradient::Linear);
        // Runs without the window, so the counter does not see it; the empty history afterwards
        // shows that the failed command was not stored.
        if (Command::executeOn(c, scene.project))
            delete c;
        QCOMPARE(scene.history(), 0);
    }

    // While the button is down the layer shows the fill; the release puts
    // the same pixels in the layer as the preview showed.
    void previewMatchesCommand()
    {
        GradientScene scene;
        // Pixels are compared for exact equality below, so dithering is kept out of both
        // renderings.
        scene.tool.setDither(false);
        const QPoint a = scene.view(0, 0);
        const QPoint b = scene.view(60, 40);
        scene.canvas.onMouseMoved(a.x(), a.y(), 0);
        scene.canvas.onMousePressed(a.x(), a.y(), Qt::LeftButton);
        scene.canvas.onMouseMoved(b.x(), b.y(), Qt::LeftButton);
        QVERIFY(scene.tool.hasPreview());
        ImageSurfaceBase preview(96, 64);
        ImageSurfaceBase base(96, 64);
        {
            // Has to happen before the release: the stroke buffer still holds the stroke and the
            // layer its old pixels. The release changes the layer, and dragIsOneUndoEntry() shows
            // that the buffer is clear afterwards.
            QMutexLocker locker(&scene.project->projectMutex);
            base.copyFromRect(scene.layer->surface(), StepRect(0, 0, 95, 63, 1));
            scene.tool.compositePreview(&preview, &base, scene.project->strokeBuffer, nullptr, StepRect(0, 0, 95, 63, 1));
        }
        scene.canvas.onMouseReleased(b.x(), b.y(), Qt::LeftButton);
        QMutexLocker locker(&scene.project->projectMutex);
        const ImageSurfaceBase *s = scene.layer->surface();
        // (0, 0) and (95, 63) lie outside the layer's first bounds, the other two inside; (95, 63)
        // is also past the end of the drag at (60, 40).
        for (const QPoint &p : {QPoint(0, 0), QPoint(30, 20), QPoint(95, 63), QPoint(12, 14)})
            QCOMPARE(s->pixelAt(p.x(), p.y()), preview.pixelAt(p.x(), p.y()));
    }
};

QTEST_MAIN(TestGradientTool)

} // namespace tst_gradienttool

#include "tst_gradienttool.moc"
