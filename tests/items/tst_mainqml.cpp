#include "AnsweredMenus.h"
#include "BitmapLayer.h"
#include "DialogView.h"
#include "ImageCanvas.h"
#include "ImageSurface.h"
#include "ObjectModel.h"
#include "QmlStandIns.h"
#include "QmlTypes.h"
#include "TestData.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include "TestMain.h"

#include <cmath>
#include <memory>

namespace tst_mainqml {

// The main view as the window shows it, over a project: the root functions
// the program calls, the canvas's zoom functions, and the layout at every
// interface scale (the panels and status line in their places and nothing
// outside the window). Each layout is kept as a picture in the artefacts
// folder (DAUBRICK_ARTEFACTS, else the temporary folder).
class TestMainQml : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Project> project;
    std::unique_ptr<ObjectModel> openProjects;
    std::unique_ptr<ObjectModel> recentProjects;
    std::unique_ptr<StandInWindow> window;
    std::unique_ptr<QQuickView> view;

    QQuickItem *find(const char *name) { return findItem(view->contentItem(), QLatin1String(name)); }
    QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

    // Every visible item under `item` that reaches outside `bounds`.
    QStringList outside(QQuickItem *item, const QRectF &bounds)
    {
        QStringList found;
        if (!item->isVisible() || item->opacity() == 0)
            return found;
        const QRectF r = sceneRect(item);
        if (r.width() > 0 && r.height() > 0 && !bounds.adjusted(-1, -1, 1, 1).contains(r))
            found << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                         .arg(QLatin1String(item->metaObject()->className()), item->objectName())
                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        if (!item->clip())
            for (QQuickItem *child : item->childItems())
                found << outside(child, bounds);
        return found;
    }

    void load(float scale, bool withProject)
    {
        window->scale = scale;
        view = std::make_unique<QQuickView>();
        view->rootContext()->setContextProperty(QStringLiteral("app"), window.get());
        view->rootContext()->setContextProperty(QStringLiteral("view"), nullptr);
        view->rootContext()->setContextProperty(QStringLiteral("project"), withProject ? project.get() : nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1400, 900);
        view->setSource(qmlUrl(QStringLiteral("Qml/Main.qml")));
        QVERIFY2(view->status() == QQuickView::Ready,
                 qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        if (withProject)
            QMetaObject::invokeMethod(view->rootObject(), "hideWelcomeScreen");
    }

    void keepPicture(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DAUBRICK_ARTEFACTS", QDir::tempPath());
        QDir().mkpath(folder);
        view->grabWindow().save(QDir(folder).filePath(name));
    }

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        registerMissingQmlStandIns();
    }

    void init()
    {
        // A photo at half its size: the layout does not depend on the
        // project's size, and every frame of the view draws the whole canvas.
        const QImage image(testDataPath(QStringLiteral("orientation/Landscape_1.jpg")));
        QVERIFY(!image.isNull());
        project = std::make_unique<Project>(
            image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_ARGB32));
        auto *layer = new BitmapLayer(project.get(), 300, 200);
        layer->setName(QStringLiteral("Sketch with a rather long name"));
        layer->surface()->fill(0x80ff8000u);
        layer->setMask(new ImageSurfaceBase(QRect(0, 0, 300, 200)));
        project->insertLayer(layer, nullptr);
        openProjects = std::make_unique<ObjectModel>();
        openProjects->append(project.get());
        recentProjects = std::make_unique<ObjectModel>();
        window = std::make_unique<StandInWindow>(project.get());
        window->openProjects = openProjects.get();
        window->recentProjects = recentProjects.get();
    }

    void cleanup()
    {
        view.reset();
        window.reset();
        openProjects.reset();
        recentProjects.reset();
        project.reset();
    }

    // The panels sit at the window's right edge and the status line at its
    // bottom, sized by the scale, and nothing is laid out beyond the window.
    void layoutAtEveryScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1.0") << 1.0f;
        QTest::newRow("1.5") << 1.5f;
        QTest::newRow("2.0") << 2.0f;
    }

    void layoutAtEveryScale()
    {
        QFETCH(float, scale);
        load(scale, true);
        const QRectF window(0, 0, view->width(), view->height());

        QQuickItem *dock = find("panelDock");
        QVERIFY(dock);
        // The panels come in when the welcome screen goes.
        QTRY_VERIFY(dock->isVisible() && sceneRect(dock).right() == window.right());
        const QRectF dockRect = sceneRect(dock);
        QCOMPARE(dockRect.right(), window.right());
        QVERIFY(std::abs(dockRect.width() - 236 * scale) < 1);
        QQuickItem *status = find("statusBar");
        QCOMPARE(sceneRect(status).bottom(), window.bottom());
        QVERIFY(std::abs(sceneRect(status).height() - 24 * scale) < 1);
        QQuickItem *canvas = find("imageCanvas");
        QVERIFY(std::abs(sceneRect(canvas).right() - dockRect.left()) < 1);

        QVERIFY(find("navigator"));
        // The layer list makes its rows when it is next laid out.
        QTRY_VERIFY_WITH_TIMEOUT(find("layerRow1"), 10000);
        // The layer list keeps room for a few rows; where the window is too
        // low for that below the navigator, the dock scrolls down to it.
        QQuickItem *list = find("layerList");
        QVERIFY2(list->height() >= 3 * 46, qPrintable(QString::number(list->height())));
        auto *dockScroller = find("dockScroller");
        QVERIFY(dockScroller);
        dockScroller->setProperty("contentY", std::max(0.0, dockScroller->property("contentHeight").toDouble()
                                                                 - dockScroller->height()));
        QVERIFY(window.adjusted(-1, -1, 1, 1).contains(sceneRect(list)));
        dockScroller->setProperty("contentY", 0.0);
        const QStringList stray = outside(dock, window) + outside(find("optionBar"), window)
                                  + outside(status, window);
        QVERIFY2(stray.isEmpty(), qPrintable(stray.join(QLatin1Char('\n'))));
        keepPicture(QStringLiteral("main-view-scale-%1.png").arg(double(scale)));

        // The blend modes' list opens at the box, as wide as the box at the
        // interface's scale.
        // The welcome screen takes clicks until it has faded out.
        QTRY_VERIFY_WITH_TIMEOUT(!find("welcomeScreen")->isVisible(), 30000);
        QQuickItem *box = find("blendModeBox");
        AnsweredMenus menus;
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, box->mapToScene(QPointF(10, 10)).toPoint());
        QCOMPARE(menus.shown.size(), 1);
        QCOMPARE(menus.shown[0].texts.size(), box->property("model").toList().size());
        QVERIFY(std::abs(menus.shown[0].minimumWidth - sceneRect(box).width()) <= 1);
        QVERIFY((menus.shown[0].pos - view->mapToGlobal(sceneRect(box).topLeft().toPoint())).manhattanLength() <= 2);
    }

    // Without a project the welcome screen covers the work area and the
    // panels are away; it starts new projects and opens recent files.
    void welcomeScreen()
    {
        QImage picture(160, 100, QImage::Format_ARGB32);
        picture.fill(QColor(70, 120, 160));
        StandInRecentItem first(QStringLiteral("/photos/harbour.png"), picture);
        StandInRecentItem second(QStringLiteral("/photos/a very long name for a file of the summer.jpg"), picture);
        recentProjects->append(&first);
        recentProjects->append(&second);
        load(1.0f, false);
        QQuickItem *welcome = find("welcomeScreen");
        QVERIFY(welcome->isVisible());
        QVERIFY(!find("panelDock")->isVisible());
        keepPicture(QStringLiteral("main-view-welcome.png"));

        QMetaObject::invokeMethod(view->rootObject(), "hideWelcomeScreen");
        QTRY_VERIFY(!welcome->isVisible());
        QMetaObject::invokeMethod(view->rootObject(), "showWelcomeScreen");
        QTRY_VERIFY(welcome->isVisible());

        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          find("newProjectButton")->mapToScene(QPointF(10, 10)).toPoint());
        QCOMPARE(window->calls(QStringLiteral("onNewProject")).size(), 1);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, find("recentFile1")->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(window->calls(QStringLiteral("openProject")),
                 QStringList{QStringLiteral("openProject /photos/a very long name for a file of the summer.jpg")});
        recentProjects->clear();
    }

    // showStatusTip draws the tip, in the error colour when asked.
    void statusTip()
    {
        load(1.0f, true);
        QQuickItem *text = find("statusText");
        QMetaObject::invokeMethod(view->rootObject(), "showStatusTip", Q_ARG(QVariant, QStringLiteral("Saved a.png")),
                                  Q_ARG(QVariant, false));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Saved a.png"));
        const QColor normal = text->property("color").value<QColor>();
        QMetaObject::invokeMethod(view->rootObject(), "showStatusTip", Q_ARG(QVariant, QStringLiteral("Failed")),
                                  Q_ARG(QVariant, true));
        QVERIFY(text->property("color").value<QColor>() != normal);
        QMetaObject::invokeMethod(view->rootObject(), "showStatusTip", Q_ARG(QVariant, QStringLiteral("Tip")),
                                  Q_ARG(QVariant, QVariant()));
        QCOMPARE(text->property("color").value<QColor>(), normal);
    }

    // The chooser lists the open projects: a click makes one current, Escape
    // closes it without a choice.
    void projectChooser()
    {
        load(1.0f, true);
        QQuickItem *chooser = find("projectChooser");
        QVERIFY(!chooser->isVisible());
        QMetaObject::invokeMethod(view->rootObject(), "showProjectChooser");
        QVERIFY(chooser->isVisible());
        keepPicture(QStringLiteral("main-view-chooser.png"));
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(!chooser->isVisible());
        QVERIFY(window->calls(QStringLiteral("selectProject")).isEmpty());

        QMetaObject::invokeMethod(view->rootObject(), "showProjectChooser");
        QQuickItem *tile = find("projectTile0");
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, tile->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(window->calls(QStringLiteral("selectProject")), QStringList{QStringLiteral("selectProject 0")});
        QVERIFY(!chooser->isVisible());
    }

    // The zoom functions the View menu calls on the canvas element: steps
    // from where the zoom is heading, fit with the pan reset, actual pixels.
    void zoomFunctions()
    {
        load(1.0f, true);
        auto *canvas = qobject_cast<ImageCanvas *>(find("imageCanvas"));
        QVERIFY(canvas);
        canvas->setZoom(1.0f);
        QMetaObject::invokeMethod(canvas, "zoomIn");
        QMetaObject::invokeMethod(canvas, "zoomIn"); // while the first still runs
        QTRY_COMPARE(canvas->zoom(), 3.0f);
        QMetaObject::invokeMethod(canvas, "zoomOut");
        QTRY_COMPARE(canvas->zoom(), 2.0f);
        canvas->setPan(40.0f, -30.0f);
        QMetaObject::invokeMethod(canvas, "zoomFit");
        QTRY_COMPARE(canvas->zoom(), canvas->fitScreenZoom());
        QTRY_COMPARE(canvas->panX(), 0.0f);
        QTRY_COMPARE(canvas->panY(), 0.0f);
        QMetaObject::invokeMethod(canvas, "zoomActualPixels");
        QTRY_COMPARE(canvas->zoom(), 1.0f);
    }
};

QTEST_MAIN(TestMainQml)

} // namespace tst_mainqml

#include "tst_mainqml.moc"
