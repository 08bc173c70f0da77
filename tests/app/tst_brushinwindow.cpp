// Painting in the real window: the pen's tablet events reach the main view,
// the mouse events Qt makes of them reach the canvas through the interface's
// own pointer area, and the brush paints with the pen's pressure. The brush
// preset panel's operations act on the process-wide preset manager.
#include "WindowFixture.h"

#include "BitmapLayer.h"
#include "BrushPresets.h"
#include "BrushSettings.h"
#include "BrushTool.h"
#include "DialogView.h"
#include "FileDialogs.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "MainView.h"
#include "Project.h"
#include "Selection.h"
#include "TextureCache.h"
#include "ToolsModel.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QQmlContext>
#include <QPointingDevice>
#include <QQuickItem>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"
#include <QWindow>

#include <memory>

namespace tst_brushinwindow {

namespace {

QImage layerPixels(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    project->commandThread.flush();
    auto *layer = static_cast<BitmapLayer *>(project->selectedLayer());
    const ImageSurfaceBase *s = layer->surface();
    QImage image(s->width(), s->height(), QImage::Format_ARGB32);
    for (int y = 0; y < s->height(); ++y)
        for (int x = 0; x < s->width(); ++x)
            image.setPixel(x, y, s->pixelAt(x, y));
    return image;
}

int history(Project *project)
{
    QMutexLocker locker(&project->projectMutex);
    project->commandThread.flush();
    return project->undoStack.count();
}

int changedPixels(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The visible item of that name in the tree below root.
QQuickItem *shownItem(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// A left click in the middle of an item of the view, through the window
// system.
void clickItem(QWidget *view, QQuickItem *item)
{
    QWidget *top = view->window();
    const QPoint inView = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, view->mapTo(top, inView));
}

// The real window on the interface's own QML, with its tool set, one
// 200 x 200 grey project at zoom 1 and the paintbrush at size 12, hard and
// opaque, in black.
struct PaintWindow {
    PaintWindow()
        : window(args.argc(), args.argv.data())
    {
        window.resize(900, 640);
        project = fixture::makeProject(200, 200);
        window.addProject(project);
        window.show();
        for (int i = 0; i < window.tools()->count() && !brush; ++i)
            brush = qobject_cast<PaintBrush *>(window.tools()->get(i));
        window.setTool(brush);
        BrushSettings *settings = brush->brushSettings();
        settings->setSize(12);
        settings->setHardness(1);
        settings->setOpacity(1);
        settings->setBaseCol(Qt::black);
        canvas = window.imageCanvas();
        canvas->setZoom(1);
    }

    // Shown, with the welcome screen (which takes clicks while it fades)
    // gone.
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QQuickItem *welcome = window.mainView()->rootObject()->findChild<QQuickItem *>(QStringLiteral("welcomeScreen"));
        return welcome && QTest::qWaitFor([welcome] { return !welcome->isVisible(); });
    }

    // Where an image pixel is in the main view's coordinates.
    QPoint at(QPointF image) const
    {
        const float p[2] = {float(image.x()), float(image.y())};
        return canvas->mapToScene(QPointF(canvas->mapToView(p))).toPoint();
    }

    // A tablet event at the pixel, then the mouse event Qt makes of it,
    // delivered through the window system as a real one is.
    void pen(QEvent::Type type, QPointF image, float pressure, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *view = window.mainView();
        const QPoint pos = at(image);
        QTabletEvent tablet(type, QPointingDevice::primaryPointingDevice(), pos, view->mapToGlobal(pos), pressure, 0, 0,
                            0, 0, 0, modifiers, Qt::LeftButton,
                            type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(view, &tablet);
        QWindow *handle = window.windowHandle();
        const QPoint inWindow = view->mapTo(&window, pos);
        if (type == QEvent::TabletPress)
            QTest::mousePress(handle, Qt::LeftButton, modifiers, inWindow);
        else if (type == QEvent::TabletRelease)
            QTest::mouseRelease(handle, Qt::LeftButton, modifiers, inWindow);
        else
            QTest::mouseMove(handle, inWindow);
    }

    void stroke(QPointF from, QPointF to, float pressure)
    {
        pen(QEvent::TabletPress, from, pressure);
        for (int i = 1; i <= 20; ++i)
            pen(QEvent::TabletMove, from + (to - from) * (i / 20.0), pressure);
        pen(QEvent::TabletRelease, to, pressure);
    }

    fixture::Args args;
    Daubrick window;
    Project *project;
    BrushTool *brush = nullptr;
    ImageCanvas *canvas;
};

} // namespace

class TestBrushInWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fixture::initApplication("DaubrickBrushInWindowTest");
        TextureCache::createInstance();
        BrushPresetManager::createInstance();
    }
    void cleanupTestCase()
    {
        BrushPresetManager::destroyInstance();
        TextureCache::destroyInstance();
    }

    // A pen stroke is one history entry; a harder press paints a wider
    // line; undo gives back the layer exactly.
    void penStrokeIsOneUndoableEntry()
    {
        PaintWindow paint;
        QVERIFY(paint.ready());
        const QImage before = layerPixels(paint.project);
        const int entries = history(paint.project);

        paint.stroke(QPointF(30, 50), QPointF(170, 50), 0.2f);
        QCOMPARE(history(paint.project), entries + 1);
        const QImage light = layerPixels(paint.project);
        const int lightArea = changedPixels(before, light);
        QVERIFY(lightArea > 0);
        // The pen's light touch gives a light line: flow follows pressure.
        QVERIFY(qGray(light.pixel(100, 50)) < qGray(before.pixel(100, 50)));
        QVERIFY(qGray(light.pixel(100, 50)) > 0);
        QCOMPARE(light.pixel(100, 120), before.pixel(100, 120));

        paint.stroke(QPointF(30, 120), QPointF(170, 120), 1.0f);
        QCOMPARE(history(paint.project), entries + 2);
        const QImage both = layerPixels(paint.project);
        QCOMPARE(both.pixel(100, 120), qRgb(0, 0, 0));
        QVERIFY2(changedPixels(light, both) > 2 * lightArea, "a full press paints a wider line");

        paint.window.onUndo();
        QCOMPARE(layerPixels(paint.project), light);
        paint.window.onUndo();
        QCOMPARE(layerPixels(paint.project), before);
    }

    // The option bar's colour square opens the colour dialog on the brush
    // colour. Its dropper picks from the image while the modal dialog is
    // open (the dialog holds the pointer, so the window system hands it the
    // press over the canvas), and the dropper ends with the dialog: the next
    // press on the canvas paints.
    void brushColourThroughTheDialogsDropper_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QColor>("kept");
        QTest::newRow("accept") << int(DialogView::Accept) << QColor(0x80, 0x80, 0x80);
        QTest::newRow("cancel") << int(DialogView::Reject) << QColor(Qt::red);
    }
    void brushColourThroughTheDialogsDropper()
    {
        QFETCH(int, answer);
        QFETCH(QColor, kept);
        PaintWindow paint;
        QVERIFY(paint.ready());
        BrushSettings *settings = paint.brush->brushSettings();
        settings->setBaseCol(Qt::red);
        const QColor grey(0x80, 0x80, 0x80);
        const QPoint global = paint.window.mainView()->mapToGlobal(paint.at(QPointF(100, 100)));
        QCursor::setPos(global);
        if (QCursor::pos() != global)
            QSKIP("this platform does not move the pointer");
        QTRY_COMPARE(paint.window.pickColourFromScreen(global), grey);
        QQuickItem *swatch = shownItem(paint.window.mainView()->rootObject(), QStringLiteral("colourSwatch"));
        QVERIFY(swatch);

        int shown = 0;
        QColor opened, live;
        const DialogView::Runner previous = DialogView::setRunner([&](QDialog *dialog) {
            ++shown;
            auto *view = dialog->findChild<DialogView *>();
            QObject *controller = view->rootContext()->contextProperty(QStringLiteral("controller")).value<QObject *>();
            opened = controller->property("colour").value<QColor>();
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->move(paint.window.frameGeometry().right() + 40, 0);
            dialog->show();
            QQuickItem *dropper = nullptr;
            if (!QTest::qWaitForWindowExposed(dialog)
                || !QTest::qWaitFor([&] { return (dropper = shownItem(view->rootObject(), QStringLiteral("dropperButton"))); }))
                return int(DialogView::Reject);
            QTest::mouseClick(view, Qt::LeftButton, {},
                              dropper->mapToScene(QPointF(dropper->width() / 2, dropper->height() / 2)).toPoint());
            QWindow *handle = dialog->windowHandle();
            const QPoint over = handle->mapFromGlobal(global);
            QTest::mousePress(handle, Qt::LeftButton, {}, over);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, over);
            live = settings->baseCol();
            dialog->hide();
            return answer;
        });
        clickItem(paint.window.mainView(), swatch);
        DialogView::setRunner(previous);
        QCOMPARE(shown, 1);
        QCOMPARE(opened, QColor(Qt::red));
        QCOMPARE(live, grey);
        QCOMPARE(settings->baseCol(), kept);
        QVERIFY(!paint.window.mainView()->isColourDropping());
        QVERIFY(!QGuiApplication::overrideCursor());

        const int entries = history(paint.project);
        paint.stroke(QPointF(30, 150), QPointF(170, 150), 1.0f);
        QCOMPARE(history(paint.project), entries + 1);
        QCOMPARE(QColor(layerPixels(paint.project).pixel(100, 150)), kept);
    }

    // Shift and a press go on from where the last stroke ended: one straight
    // line between the two.
    void shiftPressContinuesTheLastStroke()
    {
        PaintWindow paint;
        QVERIFY(paint.ready());
        const QImage before = layerPixels(paint.project);
        paint.pen(QEvent::TabletPress, QPointF(40, 40), 1.0f);
        paint.pen(QEvent::TabletRelease, QPointF(40, 40), 1.0f);
        QCOMPARE(layerPixels(paint.project).pixel(100, 100), before.pixel(100, 100));
        paint.pen(QEvent::TabletPress, QPointF(160, 160), 1.0f, Qt::ShiftModifier);
        paint.pen(QEvent::TabletRelease, QPointF(160, 160), 1.0f, Qt::ShiftModifier);
        const QImage after = layerPixels(paint.project);
        QCOMPARE(after.pixel(100, 100), qRgb(0, 0, 0));
        QCOMPARE(after.pixel(40, 160), before.pixel(40, 160));
    }

    // The preset panel's operations: a preset saved from the brush and given
    // back to it restores the brush; removing it leaves the page as before;
    // a page saved and loaded again brings the preset back.
    void presetOperations()
    {
        PaintWindow paint;
        BrushPresetManager *manager = BrushPresetManager::instance();
        QVERIFY(manager->pageCount() >= 3);
        BrushPresetPage *page = manager->page(0);
        const int presets = page->presetList().size();
        BrushSettings *settings = paint.brush->brushSettings();
        settings->setSize(33);
        settings->setSpacing(0.4f);
        paint.window.saveNewPreset(settings, 0);
        paint.window.saveNewPreset(settings, manager->pageCount());
        QCOMPARE(page->presetList().size(), presets + 1);
        BrushPreset *preset = page->presetList().last();

        settings->setSize(5);
        settings->setSpacing(1.5f);
        paint.window.setBrushPreset(preset);
        QCOMPARE(settings->size(), 33.0f);
        QCOMPARE(settings->spacing(), 0.4f);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Mine.abr"));
        FileDialogs::setSaveRunner([&](const FileDialogs::Request &request) {
            return request.caption == QLatin1String("Save Brush Presets Page") ? path : QString();
        });
        FileDialogs::setOpenRunner([&](const FileDialogs::Request &request) {
            return request.caption == QLatin1String("Load Brush Presets") ? QStringList {path} : QStringList();
        });
        paint.window.savePresetPage(0);
        paint.window.removeBrushPreset(preset);
        QCOMPARE(page->presetList().size(), presets);
        const int pages = manager->pageCount();
        paint.window.loadPresetPage();
        QCOMPARE(manager->pageCount(), pages + 1);
        QCOMPARE(manager->page(pages)->presetList().size(), presets + 1);
        QCOMPARE(manager->page(pages)->presetList().last()->settings()->size(), 33.0f);

        // A page that cannot be read is reported and changes nothing.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a page");
        broken.close();
        paint.window.loadPresetPage();
        QCOMPARE(manager->pageCount(), pages + 1);
        FileDialogs::setSaveRunner({});
        FileDialogs::setOpenRunner({});
    }

    // A tip made from the image: the layer's pixels under the selection's
    // bounds, or the whole layer without a selection.
    void defineBrushFromTheImage()
    {
        PaintWindow paint;
        BrushPresetManager *manager = BrushPresetManager::instance();
        const int tips = manager->dabCount();
        paint.window.onDefineBrush();
        QCOMPARE(manager->dabCount(), tips + 1);
        QCOMPARE(manager->dab(tips)->size(), 200.0f);

        {
            QMutexLocker locker(&paint.project->projectMutex);
            Selection *selection = paint.project->selection;
            selection->mask()->fillRect(0xffffffffu, StepRect(QRect(20, 30, 16, 9)));
            selection->updateBounds();
        }
        paint.window.onDefineBrush();
        QCOMPARE(manager->dabCount(), tips + 2);
        QCOMPARE(manager->dab(tips + 1)->size(), 16.0f);
    }
};

QTEST_MAIN(TestBrushInWindow)

} // namespace tst_brushinwindow

#include "tst_brushinwindow.moc"
