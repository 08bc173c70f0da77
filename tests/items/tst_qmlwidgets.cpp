#include "AnsweredMenus.h"
#include "DialogView.h"
#include "QmlStandIns.h"
#include "QmlTypes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include "TestMain.h"

#include <cmath>
#include <memory>

namespace tst_qmlwidgets {

namespace {

// The object whose properties the widgets edit.
class Knobs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double amount MEMBER amount NOTIFY changed)
    Q_PROPERTY(double size MEMBER size NOTIFY changed)
    Q_PROPERTY(double level MEMBER level NOTIFY changed)
    Q_PROPERTY(int count MEMBER count NOTIFY changed)
    Q_PROPERTY(int choice MEMBER choice NOTIFY changed)
    Q_PROPERTY(bool flag MEMBER flag NOTIFY changed)
    Q_PROPERTY(QString label MEMBER label NOTIFY changed)
public:
    // The expected values in the tests build on these starting values: one arrow click takes size
    // from 10 to 11 and count from 5 to 6, and a drag that is taken back must return size to 10.
    double amount = 0.2;
    double size = 10;
    double level = 50;
    int count = 5;
    int choice = 0;
    bool flag = false;
    QString label = QStringLiteral("Before");
signals:
    // One signal serves all seven properties. Writes through the property system emit it when a
    // value changes, but a direct write to a field from C++ does not, so such code has to emit it
    // itself for the bindings to follow.
    void changed();
};

// One of each shared widget, bound to the knobs; the second slider records
// no history.
const char *const harness = R"(
import QtQuick
import "Widgets"
Column {
    x: 20; y: 20; spacing: 14
    Slider { objectName: "slider"; width: 200; target: knobs; propertyName: "amount"; undoName: "Amount" }
    Slider { objectName: "quietSlider"; width: 200; target: knobs; propertyName: "amount"; undoEnabled: false }
    SliderUpDown { objectName: "upDown"; width: 200; label: "Size"; target: knobs; propertyName: "size"; undoName: "Size" }
    PopupVSlider { objectName: "popup"; target: knobs; propertyName: "level"; undoName: "Level" }
    NumericUpDownEntry { objectName: "numeric"; width: 90; target: knobs; propertyName: "count"; undoName: "Count" }
    CheckBox { objectName: "check"; text: "Flag"; target: knobs; propertyName: "flag"; undoName: "Flag" }
    EditableText { objectName: "editable"; width: 200; target: knobs; propertyName: "label"; undoName: "Label" }
    ComboBox { objectName: "combo"; width: 150; model: ["One", "Two", "---", "Three"]; values: [0, 1, null, 2]
               target: knobs; propertyName: "choice"; undoName: "Choice" }
    MenuButton { objectName: "menuButton"; text: "Menu"; model: ["First", "Second", { "text": "Off", "enabled": false }]
                 property int chosen: -1
                 onTriggered: function(index) { chosen = index } }
}
)";

} // namespace

// The shared widgets driven with the pointer and keys: every gesture is one
// history entry through the window's undo operations (a click, a typed
// value, a whole drag), a widget without undo makes none, a SliderUpDown drag
// closes half a second after the release unless a double click takes it
// back, and a new gesture closes one still open elsewhere.
class TestQmlWidgets : public QObject
{
    Q_OBJECT
private:
    // The window is built with a raw pointer to this project, so the project has to outlive it.
    std::unique_ptr<Project> project;
    std::unique_ptr<StandInWindow> window;
    std::unique_ptr<Knobs> knobs;
    std::unique_ptr<QQuickView> view;
    // Owned here and not by the view: setParentItem only sets the visual parent, which does not
    // delete its children.
    std::unique_ptr<QQuickItem> root;

    // Without a second argument the whole scene is searched. Names such as "upArrow" and "handle"
    // occur in more than one widget, so those lookups pass the widget to search in. The result is
    // null when there is no such item, which the pop-up test relies on.
    QQuickItem *find(const QString &name, QQuickItem *in = nullptr)
    {
        return findItem(in ? in : view->contentItem(), name);
    }
    // Turns fractions of an item's size into a point in window coordinates, which the QTest mouse
    // functions expect. For an item 200 wide, fx 0.3 is 60 pixels from its left edge.
    QPoint at(QQuickItem *item, qreal fx = 0.5, qreal fy = 0.5)
    {
        return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
    }
    // Multiplying before dividing keeps rounding errors from adding up, and the last step lands
    // exactly on the end point. With 8 steps over 100 pixels the moves go to 13, 25, 38 and so on
    // up to 100.
    void drag(const QPoint &from, const QPoint &to, int steps = 8)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(view.get(), from + (to - from) * i / steps);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    }
    // Keys go to whatever has the focus, so the caller must have put an editor in focus first.
    // Ctrl+A selects the old text so that the typed text replaces it, and Return commits it.
    void type(const QByteArray &text)
    {
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        for (char c : text)
            QTest::keyClick(view.get(), c);
        QTest::keyClick(view.get(), Qt::Key_Return);
    }
    int entries() const { return project->undoStack.count(); }

private slots:
    // Type registration holds for the whole process, so doing it once covers every engine that
    // init creates.
    void initTestCase()
    {
        registerQmlTypes();
        registerMissingQmlStandIns();
    }

    void init()
    {
        project = std::make_unique<Project>(16, 16);
        window = std::make_unique<StandInWindow>(project.get());
        knobs = std::make_unique<Knobs>();
        view = std::make_unique<QQuickView>();
        // Both names must be in the root context before the component is created, because the
        // harness bindings look up knobs while the objects are being built.
        view->rootContext()->setContextProperty(QStringLiteral("app"), window.get());
        view->rootContext()->setContextProperty(QStringLiteral("knobs"), knobs.get());
        view->resize(420, 460);
        QQmlComponent component(view->engine());
        // Placed in the interface's resource folder, so that its imports resolve.
        component.setData(harness, QUrl(QStringLiteral("qrc:/Qml/WidgetHarness.qml")));
        // The cast gives null if creation failed, and the check below then prints the QML errors
        // in place of a crash later on.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        // The root was created without a visual parent. Until it is placed under the content item
        // it is neither drawn nor reached by pointer events.
        root->setParentItem(view->contentItem());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    // Items go before the view, since the view owns the engine they run in. The window and the
    // knobs follow once no binding can read them, and the project goes last because the window was
    // given a pointer to it.
    void cleanup()
    {
        root.reset();
        view.reset();
        window.reset();
        knobs.reset();
        project.reset();
    }

    // Each row names a gesture that oneEntryPerGesture plays, the property it edits, the value it
    // should end with and the number of history entries it should leave.
    void oneEntryPerGesture_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<int>("entryCount");

        QTest::newRow("slider drag") << "sliderDrag" << QByteArray("amount") << QVariant(0.8) << 1;
        QTest::newRow("slider click") << "sliderClick" << QByteArray("amount") << QVariant(0.5) << 1;
        QTest::newRow("slider without undo") << "quietSlider" << QByteArray("amount") << QVariant(0.8) << 0;
        // The drag covers half the width of the drag area and adds 50 to the starting 10.
        QTest::newRow("up-down drag") << "upDownDrag" << QByteArray("size") << QVariant(60.0) << 1;
        QTest::newRow("up-down drag taken back") << "upDownDoubleClick" << QByteArray("size") << QVariant(10.0) << 0;
        QTest::newRow("up-down arrow") << "upDownArrow" << QByteArray("size") << QVariant(11.0) << 1;
        QTest::newRow("up-down typed") << "upDownTyped" << QByteArray("size") << QVariant(42.0) << 1;
        QTest::newRow("pop-up slider drag") << "popupDrag" << QByteArray("level") << QVariant(80.0) << 1;
        QTest::newRow("numeric typed") << "numericTyped" << QByteArray("count") << QVariant(7) << 1;
        QTest::newRow("numeric arrow") << "numericArrow" << QByteArray("count") << QVariant(6) << 1;
        // How far the count runs while the arrow is held depends on timing, so the expected value
        // is left invalid and the test only asks for a change.
        QTest::newRow("numeric arrow held") << "numericHeld" << QByteArray("count") << QVariant() << 1;
        QTest::newRow("check box") << "check" << QByteArray("flag") << QVariant(true) << 1;
        QTest::newRow("editable text") << "editable" << QByteArray("label") << QVariant("After") << 1;
        // The values list runs parallel to the model, separator included: entry 3, "Three", maps
        // to the value 2.
        QTest::newRow("combo box") << "combo" << QByteArray("choice") << QVariant(2) << 1;
    }

    // Plays the gesture named by the row, then runs the same checks for all rows: the final value,
    // the entry count, no command left open and, where there is an entry, an undo that restores
    // the starting value.
    void oneEntryPerGesture()
    {
        QFETCH(QString, gesture);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        QFETCH(int, entryCount);
        const QVariant before = knobs->property(property);

        if (gesture == QLatin1String("sliderDrag") || gesture == QLatin1String("quietSlider")) {
            // The handle's parent is the track. Measuring along the track and not the whole widget
            // makes a fraction of its width equal the value, so a release at 0.8 gives an amount
            // of 0.8.
            QQuickItem *track = find(QStringLiteral("handle"), find(gesture == QLatin1String("sliderDrag")
                                                                        ? QStringLiteral("slider")
                                                                        : QStringLiteral("quietSlider")))
                                    ->parentItem();
            drag(at(track, 0.3), at(track, 0.8));
        } else if (gesture == QLatin1String("sliderClick")) {
            QQuickItem *track = find(QStringLiteral("handle"), find(QStringLiteral("slider")))->parentItem();
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(track, 0.5));
        } else if (gesture == QLatin1String("upDownDrag") || gesture == QLatin1String("upDownDoubleClick")) {
            QQuickItem *area = find(QStringLiteral("dragArea"), find(QStringLiteral("upDown")));
            drag(at(area, 0.1), at(area, 0.6));
            // Still open until half a second has passed.
            QCOMPARE(entries(), 0);
            // The value has already changed at this point, but the history entry is only made when
            // the drag closes.
            QVERIFY(find(QStringLiteral("upDown"))->property("dragOpen").toBool());
            QVERIFY(std::abs(knobs->size - 60) < 2);
            if (gesture == QLatin1String("upDownDoubleClick")) {
                // This has to come while the drag is still open. It drops the change without an
                // entry and leaves the widget in its text editing state.
                QTest::mouseDClick(view.get(), Qt::LeftButton, {}, at(area, 0.6));
                QVERIFY(find(QStringLiteral("upDown"))->property("editing").toBool());
            }
            // Waits for the drag to close, so that the entry count below is final. After a double
            // click it is the taken-back drag that must no longer be open.
            QTRY_VERIFY(!find(QStringLiteral("upDown"))->property("dragOpen").toBool());
        } else if (gesture == QLatin1String("upDownArrow")) {
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(find(QStringLiteral("upArrow"), find(QStringLiteral("upDown")))));
        } else if (gesture == QLatin1String("upDownTyped")) {
            QTest::mouseDClick(view.get(), Qt::LeftButton, {}, at(find(QStringLiteral("dragArea"), find(QStringLiteral("upDown")))));
            // The editor takes the focus some time after the double click, and keys sent earlier
            // would not reach it.
            QTRY_VERIFY(find(QStringLiteral("editor"), find(QStringLiteral("upDown")))->hasActiveFocus());
            type("42");
        } else if (gesture == QLatin1String("popupDrag")) {
            QQuickItem *box = find(QStringLiteral("popup"));
            const QPoint start = at(box);
            QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
            QQuickItem *track = nullptr;
            // The track can be found only while the pop-up is open, so it is looked up again and
            // again until the press has brought it up. The button stays down throughout: opening,
            // dragging and releasing are one gesture.
            QTRY_VERIFY((track = find(QStringLiteral("sliderTrack"))));
            // Up to 80 of 0..100 on the track, in steps.
            const QPoint end = track->mapToScene(QPointF(track->width() / 2, track->height() * 0.2)).toPoint();
            for (int i = 1; i <= 8; ++i)
                QTest::mouseMove(view.get(), start + (end - start) * i / 8);
            QTest::mouseRelease(view.get(), Qt::LeftButton, {}, end);
            // The release closes the pop-up at once, so there is no waiting here.
            QVERIFY(!find(QStringLiteral("sliderTrack")));
        } else if (gesture == QLatin1String("numericTyped")) {
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(find(QStringLiteral("input"), find(QStringLiteral("numeric")))));
            type("7");
        } else if (gesture == QLatin1String("numericArrow")) {
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(find(QStringLiteral("upArrow"), find(QStringLiteral("numeric")))));
        } else if (gesture == QLatin1String("numericHeld")) {
            const QPoint arrow = at(find(QStringLiteral("upArrow"), find(QStringLiteral("numeric"))));
            QTest::mousePress(view.get(), Qt::LeftButton, {}, arrow);
            // Going from 5 to at least 8 takes three or more repeats within one press, and
            // together they must still make a single entry.
            QTRY_VERIFY(knobs->count >= 8);
            QTest::mouseRelease(view.get(), Qt::LeftButton, {}, arrow);
        } else if (gesture == QLatin1String("check")) {
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(find(QStringLiteral("check"))));
        } else if (gesture == QLatin1String("editable")) {
            QQuickItem *editable = find(QStringLiteral("editable"));
            QTest::mouseDClick(view.get(), Qt::LeftButton, {}, at(editable, 0.1));
            QTRY_VERIFY(find(QStringLiteral("input"), editable)->hasActiveFocus());
            type("After");
        } else if (gesture == QLatin1String("combo")) {
            AnsweredMenus menus;
            // The answer is queued before the click because the menu has already been shown and
            // answered when the click returns. It is an index into the model with the separator
            // counted, so 3 picks "Three".
            menus.answers << 3;
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(find(QStringLiteral("combo"))));
            QCOMPARE(menus.shown.size(), 1);
            // The current choice is checked and opens over the box.
            QCOMPARE(menus.shown[0].checked, QList<bool>({true, false, false, false}));
            // With the first entry current this is -1, while menus() sees 1 when the second entry
            // is current.
            QCOMPARE(menus.shown[0].under, -1);
        }

        const QVariant value = knobs->property(property);
        // Doubles are compared loosely, as pointer positions are whole pixels: within 2.5 for
        // expected values above 1, otherwise within 0.025, so 0.8 accepts roughly 0.776 to 0.824.
        // Other types are compared as text.
        if (!expected.isValid())
            QVERIFY(value != before);
        else if (expected.typeId() == QMetaType::Double)
            QVERIFY2(std::abs(value.toDouble() - expected.toDouble()) < 2.5 * (expected.toDouble() > 1 ? 1 : 0.01),
                     qPrintable(value.toString()));
        else
            QCOMPARE(value.toString(), expected.toString());
        QCOMPARE(entries(), entryCount);
        QVERIFY2(window->openProperty == nullptr, "a property command is left open");

        // Without an entry there is nothing to undo, as with the quiet slider, whose change stays.
        // Otherwise the single undo must bring back exactly the value read before the gesture.
        if (entryCount > 0) {
            project->undo();
            QCOMPARE(knobs->property(property), before);
        }
    }

    // A gesture on one widget while another's drag is still open (within
    // its half second) ends that one first, so each keeps its own entry.
    void aNewGestureClosesAnOpenOne()
    {
        QQuickItem *area = find(QStringLiteral("dragArea"), find(QStringLiteral("upDown")));
        // Nothing waits after this drag, so it is still open when the slider is pressed.
        drag(at(area, 0.1), at(area, 0.6));
        QQuickItem *track = find(QStringLiteral("handle"), find(QStringLiteral("slider")))->parentItem();
        drag(at(track, 0.3), at(track, 0.9));
        QVERIFY(!find(QStringLiteral("upDown"))->property("dragOpen").toBool());

        QCOMPARE(entries(), 2);
        QVERIFY(std::abs(knobs->amount - 0.9) < 0.02);
        QVERIFY(std::abs(knobs->size - 60) < 2);
        // One end for each gesture: the up-down's command is closed by the press on the slider,
        // the slider's own by its release.
        QCOMPARE(window->calls(QStringLiteral("endCommand")).size(), 2);
        // Only the later gesture is undone. The amount returns to 0.2 while the size keeps the
        // value from the first drag.
        project->undo();
        QVERIFY(std::abs(knobs->amount - 0.2) < 1e-6);
        QVERIFY(std::abs(knobs->size - 60) < 2);
    }

    // Menus are native drop-downs: a press opens one with the entries (a
    // disabled one greyed out), a choice is triggered once the menu has
    // closed, and dismissing it chooses nothing. The combo box opens with
    // its current entry under the pointer.
    void menus()
    {
        AnsweredMenus menus;
        QQuickItem *button = find(QStringLiteral("menuButton"));
        // The answers are used in order: -1 dismisses the first menu, 1 picks "Second" in the next
        // one.
        menus.answers << -1 << 1;
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(button));
        QCOMPARE(menus.shown.size(), 1);
        QCOMPARE(menus.shown[0].texts, QStringList({"First", "Second", "Off"}));
        QCOMPARE(menus.shown[0].enabled, QList<bool>({true, true, false}));
        // Just under the button, as wide as it.
        QCOMPARE(menus.shown[0].pos, view->mapToGlobal(at(button, 0, 0) + QPoint(0, int(button->height()) + 2)));
        QCOMPARE(menus.shown[0].minimumWidth, int(button->width()));
        // Still the initial value from the harness, so onTriggered did not run for the dismissed
        // menu.
        QCOMPARE(button->property("chosen").toInt(), -1);
        QVERIFY(!button->property("opened").toBool());

        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(button));
        QCOMPARE(button->property("chosen").toInt(), 1);

        QQuickItem *combo = find(QStringLiteral("combo"));
        knobs->choice = 1;
        // The line above writes the field directly, which emits nothing. Without this signal the
        // combo box would still take the first entry as current.
        emit knobs->changed();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, at(combo));
        // The list spans both widgets: two menus from the button, then this one at index 2. Both
        // queued answers are used up by now, and the third menu leaves the choice at 1 and the
        // history empty.
        QCOMPARE(menus.shown.size(), 3);
        QCOMPARE(menus.shown[2].under, 1);
        QCOMPARE(menus.shown[2].pos, view->mapToGlobal(at(combo, 0, 0)));
        QCOMPARE(knobs->choice, 1);
        QCOMPARE(entries(), 0);
    }
};

QTEST_MAIN(TestQmlWidgets)

} // namespace tst_qmlwidgets

#include "tst_qmlwidgets.moc"
