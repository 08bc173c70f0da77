/*
 * Drives a real, shown MainView through Qt events and checks the result in the QML root's
 * counters, in signals and in the application's override cursor. The QML text is written once to a
 * temporary directory, and each test row loads it into a fresh view, so its counters start at
 * zero. Input is sent to fixed points that rest on the item positions in that text; moving an item
 * there means working out the points again. The cursor stack and appWindow belong to the whole
 * process, so a test must not leave anything behind in them.
 */
#include "CanvasCursors.h"
#include "MainWindow.h"
#include "MainView.h"
#include "MouseWheelArea.h"
#include "QmlTypes.h"

#include <QPointingDevice>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

#include <cmath>

namespace tst_mainview {

namespace {

// A root with the two tooltip functions counting their calls, an item with a
// tip inside an item without, a plain item and a wheel area.
const char *const testQml = R"(
import QtQuick
import Daubrick 1.0
Item {
    id: root
    width: 400; height: 300
    property int shown: 0
    property int hidden: 0
    property int lastButton: 0
    function showToolTip() { shown++ }
    function hideToolTip() { hidden++ }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: function(mouse) { root.lastButton = mouse.button }
    }
    Rectangle {
        objectName: "withTip"
        property string tooltip: "Brush size"
        x: 10; y: 10; width: 100; height: 50
        Rectangle { objectName: "child"; x: 10; y: 10; width: 20; height: 20 }
    }
    Rectangle { objectName: "plain"; x: 200; y: 10; width: 100; height: 50 }
    WheelArea { objectName: "wheel"; x: 10; y: 150; width: 100; height: 100 }
}
)";

} // namespace

class TestMainView : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    std::unique_ptr<MainView> view;

    // Searches the whole object tree below the root, so nested items are found too; gives null
    // when no objectName matches.
    QQuickItem *item(const char *name)
    {
        return view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        // The types have to be registered before init() loads the QML, whose import of Daubrick
        // 1.0 would otherwise fail.
        registerQmlTypes();
        loadCanvasCursors();
        QFile file(dir.filePath(QStringLiteral("Test.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testQml);
    }

    void cleanupTestCase() { unloadCanvasCursors(); }

    void init()
    {
        view = std::make_unique<MainView>();
        view->setSource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Test.qml"))));
        QVERIFY2(view->rootObject(), "test QML did not load");
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    void cleanup()
    {
        view.reset();
        // Override cursors form a stack that belongs to the application, not to the view. A test
        // that stops half way can leave entries on it, and a later check for no override cursor
        // would then fail.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void colourDroppingPushesOneCursor()
    {
        view->setColourDropping(true);
        // Were the second call to push again, the single false below would pop one entry of two
        // and leave a cursor standing.
        view->setColourDropping(true);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(7, 24));
        view->setColourDropping(false);
        QVERIFY(!QGuiApplication::overrideCursor());
        view->setColourDropping(false);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void enteringTheViewDropsTheMenusArrow()
    {
        struct Window : MainWindow
        {
            int clears = 0;
            void clearArrowCursorOverride() override { ++clears; }
        } window;
        appWindow = &window;
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(view.get(), &enter);
        // Cleared before the compare, because a failing QCOMPARE returns from the function and
        // would leave the global pointing at a dead local.
        appWindow = nullptr;
        QCOMPARE(window.clears, 1);
    }

    void leftClickWhileDroppingPicksAndEnds()
    {
        QSignalSpy picked(view.get(), &MainView::colourPicked);
        view->setColourDropping(true);
        // (300, 200) lies clear of the named items, where the full-size MouseArea would record the
        // button. lastButton staying 0 thus shows that the view kept the click from the QML.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(picked.count(), 1);
        QVERIFY(picked.at(0).at(0).canConvert<QColor>());
        QCOMPARE(view->rootObject()->property("lastButton").toInt(), 0);
        QVERIFY(!view->isColourDropping());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void rightClickWhileDroppingEndsAndReachesQml()
    {
        QSignalSpy picked(view.get(), &MainView::colourPicked);
        view->setColourDropping(true);
        // Press and release are sent apart, so the checks between them show that the press alone
        // ends the dropping and is still passed on.
        QTest::mousePress(view.get(), Qt::RightButton, {}, QPoint(300, 200));
        QVERIFY(!view->isColourDropping());
        QCOMPARE(view->rootObject()->property("lastButton").toInt(), int(Qt::RightButton));
        QTest::mouseRelease(view.get(), Qt::RightButton, {}, QPoint(300, 200));
        QCOMPARE(picked.count(), 0);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void tabletStateIsRecorded_data()
    {
        QTest::addColumn<int>("pointer");
        QTest::addColumn<bool>("eraser");
        QTest::newRow("pen") << int(QPointingDevice::PointerType::Pen) << false;
        QTest::newRow("eraser") << int(QPointingDevice::PointerType::Eraser) << true;
    }

    void tabletStateIsRecorded()
    {
        QFETCH(int, pointer);
        QFETCH(bool, eraser);
        QPointingDevice device(QStringLiteral("test pen"), 4242, QInputDevice::DeviceType::Stylus,
                               QPointingDevice::PointerType(pointer), QInputDevice::Capability::Pressure, 1, 3);
        const QPointF pos(50, 50);
        // The recorded quantities differ from each other, so swapping two of them cannot pass.
        QTabletEvent event(QEvent::TabletPress, &device, pos, view->mapToGlobal(pos), 0.4, 12.0f, -7.0f, 0.0f, 33.0,
                           0.0f, {}, Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(view.get(), &event);
        const TabletState *state = view->tabletState();
        QCOMPARE(state->pressure, 0.4f);
        QCOMPARE(state->xTilt, 12.0f);
        QCOMPARE(state->yTilt, -7.0f);
        QCOMPARE(state->rotation, 33.0f);
        QCOMPARE(state->isEraser, eraser);
        QVERIFY(!event.isAccepted());
    }

    void restingOverAnItemWithATipShowsIt()
    {
        // The child spans 20 to 40 on both axes in view coordinates and has no tooltip of its own,
        // so the tip must come from its parent.
        QTest::mouseMove(view.get(), QPoint(25, 25)); // over the child of the item with the tip
        QTRY_COMPARE(view->rootObject()->property("shown").toInt(), 1);
        QCOMPARE(view->toolTipItem(), item("withTip"));
        // Resting again on the same item shows it again.
        QTest::mouseMove(view.get(), QPoint(26, 25));
        QTRY_COMPARE(view->rootObject()->property("shown").toInt(), 2);

        const int hidden = view->rootObject()->property("hidden").toInt();
        QTest::mouseMove(view.get(), QPoint(250, 25)); // an item without a tip
        QTRY_VERIFY(view->rootObject()->property("hidden").toInt() > hidden);
        QVERIFY(!view->toolTipItem());
        QCOMPARE(view->rootObject()->property("shown").toInt(), 2);
    }

    void aPressHidesTheTipAndFocusesTheItem()
    {
        QTest::mouseMove(view.get(), QPoint(80, 40));
        QTRY_VERIFY(view->toolTipItem());
        const int hidden = view->rootObject()->property("hidden").toInt();
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(250, 25));
        // Read without waiting: the press itself must hide the tip, and exactly once.
        QCOMPARE(view->rootObject()->property("hidden").toInt(), hidden + 1);
        QVERIFY(!view->toolTipItem());
        // A Rectangle takes no focus from a click by itself, so the view has to give it.
        QVERIFY(item("plain")->hasActiveFocus());
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(250, 25));
    }

    void wheelAreaReportsTheNotch_data()
    {
        QTest::addColumn<int>("delta");
        QTest::newRow("up") << 120;
        QTest::newRow("down") << -120;
    }

    void wheelAreaReportsTheNotch()
    {
        QFETCH(int, delta);
        auto *wheel = qobject_cast<MouseWheelArea *>(item("wheel"));
        QVERIFY(wheel);
        QSignalSpy moved(wheel, &MouseWheelArea::wheelMoved);
        // The area starts at (10, 150), so the point is (30.7, 20.2) inside it and is reported as
        // (30, 20).
        const QPointF pos(40.7, 170.2);
        QWheelEvent event(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), 30); // item coordinates, truncated
        QCOMPARE(moved.at(0).at(1).toInt(), 20);
        QCOMPARE(moved.at(0).at(2).toInt(), delta);
        QVERIFY(wheel->hasActiveFocus());
    }

    void viewSizeIsReported()
    {
        QSignalSpy changed(view.get(), &MainView::viewSizeChanged);
        view->resize(500, 350);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(view->property("viewWidth").toInt(), 500);
        QCOMPARE(view->property("viewHeight").toInt(), 350);
        // The QML asks for 400, so 500 shows that the root follows the view's size and not the
        // reverse.
        QCOMPARE(view->rootObject()->width(), 500.0);
    }

    void squareToDisk_data()
    {
        // u and v run from 0 to 1 with the centre at 0.5. Along the horizontal axis x is 2u - 1,
        // so 0.75 gives 0.5; the corner (1, 1) lands on the circle at 45 degrees, where x and y
        // are both about 0.707.
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("v");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        const float h = float(std::sqrt(0.5));
        QTest::newRow("centre") << 0.5 << 0.5 << 0.0f << 0.0f;
        QTest::newRow("right edge") << 1.0 << 0.5 << 1.0f << 0.0f;
        QTest::newRow("top corner") << 1.0 << 1.0 << h << h;
        QTest::newRow("left edge") << 0.0 << 0.5 << -1.0f << 0.0f;
        QTest::newRow("bottom edge") << 0.5 << 0.0 << 0.0f << -1.0f;
        QTest::newRow("half way up") << 0.75 << 0.5 << 0.5f << 0.0f;
    }

    // The test has the name of the function it checks, so the call needs its leading :: to reach
    // the global one instead of this slot.
    void squareToDisk()
    {
        QFETCH(double, u);
        QFETCH(double, v);
        QFETCH(float, x);
        QFETCH(float, y);
        // 9 lies outside the disk, so an output left unwritten fails the check.
        float gx = 9, gy = 9;
        ::squareToDisk(u, v, gx, gy);
        // The tolerance is absolute, since the relative one of QCOMPARE is of no use where 0 is
        // expected.
        QVERIFY2(std::abs(gx - x) < 1e-6f && std::abs(gy - y) < 1e-6f, qPrintable(QStringLiteral("%1 %2").arg(gx).arg(gy)));
    }
};

QTEST_MAIN(TestMainView)

} // namespace tst_mainview

#include "tst_mainview.moc"
