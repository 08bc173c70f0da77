#include "AnsweredMenus.h"
#include "BitmapLayer.h"
#include "DialogView.h"
#include "ImageSurface.h"
#include "LayerFixtures.h"
#include "QmlStandIns.h"
#include "QmlTypes.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_layerpanel {

using namespace layerfixtures;

// The layers panel driven with the pointer over a real project, with a
// window object that runs the undo operations and layer commands: each
// gesture on a layer is one history entry (selection is none), and a row
// dragged to another place moves its layer there.
class TestLayerPanel : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Project> project;
    std::unique_ptr<StandInWindow> window;
    std::unique_ptr<QQuickView> view;

    QQuickItem *find(const QString &name, QQuickItem *in = nullptr)
    {
        return findItem(in ? in : view->contentItem(), name);
    }
    QQuickItem *row(int index) { return find(QStringLiteral("layerRow%1").arg(index)); }
    QQuickItem *inRow(int index, const char *name) { return find(QLatin1String(name), row(index)); }

    // A point of an item, in the window.
    QPoint at(QQuickItem *item, qreal fx = 0.5, qreal fy = 0.5)
    {
        return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
    }
    void click(QQuickItem *item, Qt::KeyboardModifiers modifiers = {}, qreal fx = 0.5)
    {
        QVERIFY(item);
        QTest::mouseClick(view.get(), Qt::LeftButton, modifiers, at(item, fx));
    }
    // Presses at one point, moves there in steps and releases.
    void drag(const QPoint &from, const QPoint &to, int steps = 6)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(view.get(), from + (to - from) * i / steps);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    }
    int entries() const { return project->undoStack.count(); }

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        registerMissingQmlStandIns();
    }

    // Four layers, Top to Bottom; Second carries a mask.
    void init()
    {
        project = std::make_unique<Project>(64, 48);
        stackNamed(*project, {QStringLiteral("Top"), QStringLiteral("Second"), QStringLiteral("Third"),
                              QStringLiteral("Bottom")});
        auto *mask = new ImageSurfaceBase(QRect(0, 0, 64, 48));
        mask->fill(Shown);
        project->layers.at(1)->setMask(mask);
        project->layers.at(1)->setIsMaskSelected(false);
        project->setSelectedLayer(project->layers.at(0));
        window = std::make_unique<StandInWindow>(project.get());
        view = std::make_unique<QQuickView>();
        view->rootContext()->setContextProperty(QStringLiteral("app"), window.get());
        view->rootContext()->setContextProperty(QStringLiteral("project"), project.get());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(260, 480);
        view->setSource(qmlUrl(QStringLiteral("Qml/LayerPanel.qml")));
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().isEmpty() ? QString()
                                                                 : view->errors().first().toString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(row(3));
    }

    void cleanup()
    {
        view.reset();
        window.reset();
        project.reset();
    }

    // Each gesture on a layer's property makes exactly one history entry,
    // and undoing it restores the value from before.
    void oneEntryPerGesture_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("layer");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("eye click") << "eye" << 2 << QByteArray("isVisible") << QVariant(false);
        QTest::newRow("opacity drag") << "opacity" << 0 << QByteArray("opacity") << QVariant(0.25);
        QTest::newRow("blend mode choice") << "blend" << 0 << QByteArray("blendMode") << QVariant(1);
        QTest::newRow("rename") << "rename" << 2 << QByteArray("name") << QVariant(QStringLiteral("Clouds"));
        QTest::newRow("mask link click") << "link" << 1 << QByteArray("isMaskLinked") << QVariant(false);
    }

    void oneEntryPerGesture()
    {
        QFETCH(QString, gesture);
        QFETCH(int, layer);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        Layer *target = project->layers.at(layer);
        const QVariant before = target->property(property);

        if (gesture == QLatin1String("eye")) {
            click(inRow(layer, "visibleToggle"));
        } else if (gesture == QLatin1String("link")) {
            click(inRow(layer, "maskLinkToggle"));
        } else if (gesture == QLatin1String("opacity")) {
            // Across the slider's track, stopping at a quarter.
            QQuickItem *slider = find(QStringLiteral("opacitySlider"));
            QQuickItem *handle = find(QStringLiteral("handle"), slider);
            QQuickItem *track = handle->parentItem();
            const QPoint end = track->mapToScene(QPointF(track->width() * 0.25, track->height() / 2)).toPoint();
            drag(at(slider, 0.8), end, 10);
        } else if (gesture == QLatin1String("blend")) {
            AnsweredMenus menus;
            menus.answers << 2;
            click(find(QStringLiteral("blendModeBox")));
            QCOMPARE(menus.shown.size(), 1);
        } else if (gesture == QLatin1String("rename")) {
            QTest::mouseDClick(view.get(), Qt::LeftButton, {}, at(inRow(layer, "layerName"), 0.2));
            QQuickItem *input = find(QStringLiteral("input"), inRow(layer, "layerName"));
            QTRY_VERIFY(input->hasActiveFocus());
            QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
            for (char c : QByteArrayLiteral("Clouds"))
                QTest::keyClick(view.get(), c);
            QTest::keyClick(view.get(), Qt::Key_Return);
        }

        if (expected.typeId() == QMetaType::Double)
            QTRY_VERIFY2(std::abs(target->property(property).toDouble() - expected.toDouble()) < 0.02,
                         qPrintable(target->property(property).toString()));
        else if (expected.typeId() == QMetaType::Int) // an enum reads back as its own type
            QTRY_COMPARE(target->property(property).toInt(), expected.toInt());
        else
            QTRY_COMPARE(target->property(property).toString(), expected.toString());
        QCOMPARE(entries(), 1);
        QVERIFY(window->openProperty == nullptr);

        project->undo();
        QCOMPARE(target->property(property), before);
    }

    // Clicking a row selects its layer, and a thumbnail also picks pixels or
    // mask; none of it is a history entry. Shift on the mask turns it off.
    void clicksSelect()
    {
        click(inRow(2, "layerName"));
        QCOMPARE(project->selectedLayer(), project->layers.at(2));

        Layer *masked = project->layers.at(1);
        click(inRow(1, "maskThumbnail"));
        QCOMPARE(project->selectedLayer(), masked);
        QVERIFY(masked->isMaskSelected());
        click(inRow(1, "layerThumbnail"));
        QVERIFY(!masked->isMaskSelected());
        QCOMPARE(entries(), 0);

        click(inRow(1, "maskThumbnail"), Qt::ShiftModifier);
        QVERIFY(!masked->isMaskEnabled());
        QCOMPARE(entries(), 1);
    }

    // A row dragged onto a gap of the list moves its layer there; dropped
    // back where it came from it changes nothing.
    void dragReorders_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("gap"); // 0 above the first row, 4 below the last
        QTest::addColumn<QStringList>("order");

        const QStringList unchanged{"Top", "Second", "Third", "Bottom"};
        QTest::newRow("first below the third") << 0 << 3 << QStringList{"Second", "Third", "Top", "Bottom"};
        QTest::newRow("third to the top") << 2 << 0 << QStringList{"Third", "Top", "Second", "Bottom"};
        QTest::newRow("second to the bottom") << 1 << 4 << QStringList{"Top", "Third", "Bottom", "Second"};
        QTest::newRow("back onto itself") << 1 << 2 << unchanged;
    }

    void dragReorders()
    {
        QFETCH(int, from);
        QFETCH(int, gap);
        QFETCH(QStringList, order);

        QQuickItem *source = inRow(from, "layerName");
        QQuickItem *list = find(QStringLiteral("layerList"));
        const qreal rowHeight = row(0)->height();
        // A little inside the gap, so that rounding picks it.
        const qreal y = std::min(gap * rowHeight + 4, list->height() - 2);
        const QPoint to = list->mapToScene(QPointF(list->width() / 2, y)).toPoint();
        drag(at(source), to);

        QTRY_COMPARE(names(*project), order);
        QCOMPARE(entries(), order == QStringList({"Top", "Second", "Third", "Bottom"}) ? 0 : 1);
        QVERIFY(!find(QStringLiteral("dropIndicator"))->isVisible());
    }

    // The panel's buttons and a layer's menu reach the window's layer slots;
    // those that remove rows are deferred by the window itself.
    void commandsReachTheWindow_data()
    {
        QTest::addColumn<QString>("control"); // a button, or "menu:" and an entry of row 1's menu
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("layerCount");

        QTest::newRow("new layer") << "newLayerButton" << "onNewLayer" << 5;
        QTest::newRow("duplicate") << "duplicateLayerButton" << "onDuplicateLayer" << 5;
        QTest::newRow("delete") << "deleteLayerButton" << "deleteLayerLater" << 3;
        QTest::newRow("merge down") << "mergeDownButton" << "mergeDownLater" << 4;
        QTest::newRow("menu: duplicate") << "menu:1" << "onDuplicateLayer" << 5;
        QTest::newRow("menu: delete") << "menu:2" << "deleteLayerLater" << 3;
        QTest::newRow("menu: disable mask") << "menu:7" << "onDisableMask" << 4;
    }

    void commandsReachTheWindow()
    {
        QFETCH(QString, control);
        QFETCH(QString, call);
        QFETCH(int, layerCount);

        if (control.startsWith(QLatin1String("menu:"))) {
            AnsweredMenus menus;
            menus.answers << control.mid(5).toInt();
            QTest::mouseClick(view.get(), Qt::RightButton, {}, at(inRow(1, "layerName")));
            QCOMPARE(menus.shown.size(), 1);
            QCOMPARE(menus.shown[0].texts.at(3), QStringLiteral("---"));
        } else {
            click(find(control));
        }
        QCOMPARE(window->calls(call).size(), 1);
        QTRY_COMPARE(int(project->layers.size()), layerCount);
    }

    // The panel asks the project for layers by index; the layers it is
    // handed stay the project's, whatever the garbage collector does.
    void layersSurviveGarbageCollection()
    {
        QList<QPointer<Layer>> layers;
        for (Layer *layer : project->layers)
            layers << layer;
        click(inRow(2, "layerName")); // the panel now looks at the layer below the selection
        view->engine()->collectGarbage();
        view.reset(); // the engine goes, and with it everything it owns
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<Layer> &layer : layers)
            QVERIFY(!layer.isNull());
    }
};

QTEST_MAIN(TestLayerPanel)

} // namespace tst_layerpanel

#include "tst_layerpanel.moc"
