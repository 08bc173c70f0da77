// The flood fill and the magic wand in the real window: chosen by their
// keys, with their option bars shown, driven by the pointer through the
// interface's own pointer area; each gesture is one history entry.
#include "WindowFixture.h"

#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "Layer.h"
#include "MainView.h"
#include "Project.h"
#include "Selection.h"
#include "Tool.h"

#include <QDir>
#include <QMutexLocker>
#include <QPointingDevice>
#include <QQuickItem>
#include <QTabletEvent>
#include <QTest>
#include "TestMain.h"
#include <QWindow>

namespace tst_fillinwindow {

namespace {

// Takes the project mutex for the read, so the pixel can't be caught halfway through a change made
// under that lock. The value is 0xAARRGGBB from whichever layer is selected, and there must be
// one.
unsigned int layerPixel(Project *project, int x, int y)
{
    QMutexLocker locker(&project->projectMutex);
    return project->selectedLayer()->editSurface()->pixelAt(x, y);
}

unsigned int maskLevel(Project *project, int x, int y)
{
    // maskLevel() is called between gestures and never while the mutex is already held.
    QMutexLocker locker(&project->projectMutex);
    // Only the lowest byte is kept, so the result runs from 0 (not selected) to 255 (fully
    // selected).
    return project->selection->mask()->pixelAt(x, y) & 0xff;
}

int history(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    return project->undoStack.count();
}

// A 200 x 200 project, grey on the left half and white on the right, at
// zoom 1 in the real window with its tool set.
struct FillWindow {
    FillWindow()
        : window(args.argc(), args.argv.data())
    {
        window.resize(1000, 640);
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(0xffffffffu);
        // Columns 0 to 99 turn grey and 100 to 199 stay white, so x = 50 and x = 150 lie well
        // inside either half.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 100; ++x)
                image.setPixel(x, y, 0xff808080u);
        project = new Project(image, nullptr);
        window.addProject(project);
        window.show();
        canvas = window.imageCanvas();
        canvas->setZoom(1);
    }
    // Has to succeed before any key or pointer event is sent. It returns false if the window is
    // not exposed in time, the welcome screen is not found, or it stays visible.
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QQuickItem *welcome = window.mainView()->rootObject()->findChild<QQuickItem *>(QStringLiteral("welcomeScreen"));
        return welcome && QTest::qWaitFor([welcome] { return !welcome->isVisible(); });
    }
    // Null while no item of that name exists, which is why callers poll it with QTRY_VERIFY after
    // switching tools.
    QQuickItem *optionBarItem(const QString &name)
    {
        return window.mainView()->rootObject()->findChild<QQuickItem *>(name);
    }
    QPoint at(QPointF image) const
    {
        const float p[2] = {float(image.x()), float(image.y())};
        // Goes from image to canvas item to scene, then rounds to a whole pixel; pen() uses the
        // result as a position in the main view.
        return canvas->mapToScene(QPointF(canvas->mapToView(p))).toPoint();
    }
    // A pen event at the pixel and the mouse event Qt makes of it.
    void pen(QEvent::Type type, QPointF image)
    {
        QWidget *view = window.mainView();
        const QPoint pos = at(image);
        // The last argument is the buttons still held, hence none on release.
        QTabletEvent tablet(type, QPointingDevice::primaryPointingDevice(), pos, view->mapToGlobal(pos), 1.0, 0, 0, 0,
                            0, 0, {}, Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        // sendEvent() returns only once the tablet event is handled, so the mouse event below
        // always follows it.
        QCoreApplication::sendEvent(view, &tablet);
        QWindow *handle = window.windowHandle();
        // The mouse events go to the top-level window's handle, so the view position is first
        // mapped to that window.
        const QPoint inWindow = view->mapTo(&window, pos);
        if (type == QEvent::TabletPress)
            QTest::mousePress(handle, Qt::LeftButton, {}, inWindow);
        else if (type == QEvent::TabletRelease)
            QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow);
        else
            QTest::mouseMove(handle, inWindow);
    }
    void click(QPointF image)
    {
        // The move comes first so that the pointer is already at the pixel when the press arrives.
        pen(QEvent::TabletMove, image);
        pen(QEvent::TabletPress, image);
        pen(QEvent::TabletRelease, image);
    }

    // Declared before the window because members are initialised in this order and the window's
    // constructor takes argc and argv from it.
    fixture::Args args;
    Daubrick window;
    Project *project;
    ImageCanvas *canvas;
};

} // namespace

class TestFillInWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::initApplication("DaubrickFillInWindowTest"); }

    void fillAndSelectByClicks()
    {
        FillWindow w;
        QVERIFY(w.ready());
        // Later checks count from here, so entries present at the start don't matter.
        const int entries = history(w.project);

        QTest::keyClick(&w.window, Qt::Key_F);
        QCOMPARE(w.window.currentTool()->toolName(), QStringLiteral("Flood Fill"));
        QTRY_VERIFY(w.optionBarItem(QStringLiteral("antialiasBox")));
        w.click(QPointF(50, 100));
        QCOMPARE(history(w.project), entries + 1);
        QCOMPARE(layerPixel(w.project, 50, 100), 0xff000000u);
        // The white half is unchanged, so the fill stopped at the edge between columns 99 and 100.
        QCOMPARE(layerPixel(w.project, 150, 100), 0xffffffffu);
        // For a look at the option bar and the fill.
        w.window.grab().save(QDir(qEnvironmentVariable("DAUBRICK_ARTEFACTS", QDir::tempPath()))
                                 .filePath(QStringLiteral("fill-in-window.png")));

        QTest::keyClick(&w.window, Qt::Key_U);
        QCOMPARE(w.window.currentTool()->toolName(), QStringLiteral("Magic Wand"));
        QTRY_VERIFY(w.optionBarItem(QStringLiteral("lumaOnlyBox")));
        w.click(QPointF(150, 50));
        QCOMPARE(history(w.project), entries + 2);
        QCOMPARE(maskLevel(w.project, 150, 50), 255u);
        QCOMPARE(maskLevel(w.project, 50, 50), 0u);

        // Undo runs newest first: this one takes back the wand's selection, the next one the fill,
        // which turns (50, 100) from black to grey again.
        w.window.onUndo();
        QCOMPARE(maskLevel(w.project, 150, 50), 0u);
        w.window.onUndo();
        QCOMPARE(layerPixel(w.project, 50, 100), 0xff808080u);
    }
};

QTEST_MAIN(TestFillInWindow)

} // namespace tst_fillinwindow

#include "tst_fillinwindow.moc"
