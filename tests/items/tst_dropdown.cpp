#include "DropDownItem.h"
#include "QmlTypes.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QTimer>

#include <functional>
#include <memory>

namespace tst_dropdown {

namespace {

// What a scripted menu run saw and did.
struct MenuRun {
    QList<int> hover; // entries the pointer passes over, in order
    int choose = -1; // the entry chosen; -1 dismisses the menu
    int calls = 0;
    int at = -2; // the entry placed under the point, -1 for none
    QPoint pos;
    QList<int> hoveredSeen; // hoveredIdx after each hover
    QMenu *menu = nullptr;
    QStringList texts;
    QList<bool> separators;
    QList<bool> checkable;
    QList<bool> checked;
    QList<bool> enabled;
    std::function<void()> during; // runs while the menu is showing
    int minimumWidth = 0;
    QString styleSheet;
};

// Installs a runner that plays `run` instead of a modal menu; restores the
// real one when it goes.
class ScriptedMenu {
public:
    ScriptedMenu(DropDownItem &item, MenuRun &run)
    {
        m_previous =
            DropDownItem::setMenuRunner([&item, &run](QMenu *menu, const QPoint &pos, QAction *at) -> QAction * {
                ++run.calls;
                run.pos = pos;
                const QList<QAction *> actions = menu->actions();
                run.at = at ? int(actions.indexOf(at)) : -1;
                run.minimumWidth = menu->minimumWidth();
                run.styleSheet = menu->styleSheet();
                for (QAction *action : actions) {
                    run.texts << action->text();
                    run.separators << action->isSeparator();
                    run.checkable << action->isCheckable();
                    run.checked << action->isChecked();
                    run.enabled << action->isEnabled();
                }
                if (run.during)
                    run.during();
                for (int index : run.hover) {
                    emit menu->hovered(actions[index]);
                    run.hoveredSeen << item.hoveredIdx();
                }
                return run.choose >= 0 ? actions[run.choose] : nullptr;
            });
    }
    ~ScriptedMenu() { DropDownItem::setMenuRunner(m_previous); }

private:
    DropDownItem::MenuRunner m_previous;
};

} // namespace

class TestDropDown : public QObject {
    Q_OBJECT
private slots:
    void choosing_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<int>>("hover");
        QTest::addColumn<int>("choose");
        QTest::addColumn<int>("at"); // the entry placed under the point
        QTest::addColumn<QList<int>>("hoveredSeen");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<int>("selectedSignals");
        const QStringList abc {"A", "B", "C"};
        QTest::newRow("choose another") << abc << 0 << QList<int> {1} << 1 << -1 << QList<int> {1} << 1 << 1;
        QTest::newRow("choose the selected one again")
            << abc << 2 << QList<int> {0, 2} << 2 << 2 << QList<int> {0, 2} << 2 << 1;
        QTest::newRow("dismissed") << abc << 1 << QList<int> {2} << -1 << 1 << QList<int> {2} << 1 << 0;
        QTest::newRow("selection out of range") << abc << 3 << QList<int> {} << 0 << -1 << QList<int> {} << 0 << 1;
        QTest::newRow("negative selection") << abc << -1 << QList<int> {} << -1 << -1 << QList<int> {} << -1 << 0;
        QTest::newRow("equal texts hover as the first, choose exactly")
            << QStringList {"A", "B", "A"} << 0 << QList<int> {2, 1, 0} << 2 << -1 << QList<int> {0, 1, 0} << 2 << 1;
    }

    // Which entry opens under the point, what is hovered meanwhile, what is
    // chosen, and which signals tell of it.
    void choosing()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, selected);
        MenuRun run;
        QFETCH(QList<int>, hover);
        QFETCH(int, choose);
        run.hover = hover;
        run.choose = choose;

        DropDownItem item;
        for (const QString &entry : entries)
            item.addItem(entry);
        item.setSelectedIdx(selected);
        QSignalSpy selection(&item, &DropDownItem::selectedIdxChanged);
        QSignalSpy hovered(&item, &DropDownItem::hoveredIdxChanged);
        QSignalSpy opened(&item, &DropDownItem::dropDownOpened);
        QSignalSpy closed(&item, &DropDownItem::dropDownClosed);
        {
            ScriptedMenu scripted(item, run);
            item.showDropdown(12, 34);
        }
        QCOMPARE(run.calls, 1);
        QCOMPARE(run.pos, QPoint(12, 34));
        QTEST(run.at, "at");
        QTEST(run.hoveredSeen, "hoveredSeen");
        QTEST(item.selectedIdx(), "selectedAfter");
        QTEST(int(selection.count()), "selectedSignals");
        QCOMPARE(item.hoveredIdx(), -1);
        // Each change of the hovered entry, then the reset on closing.
        QList<int> changes;
        int last = -1;
        for (int seen : run.hoveredSeen)
            if (seen != last)
                changes << (last = seen);
        QCOMPARE(int(hovered.count()), int(changes.size()) + (last != -1 ? 1 : 0));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(closed.count(), 1);
    }

    // The menu is built from the entries: "---" is a separator, entries
    // added with a checked state are checkable, and a list of numbers adds
    // their decimal texts, a greyed-out entry is a disabled action. A second
    // showDropdown while the menu shows does nothing. clear() empties it
    // without a signal, and an empty drop-down does not open.
    void entries()
    {
        DropDownItem item;
        item.setWidth(140);
        item.addItem(QStringLiteral("Cut"));
        item.addItem(QStringLiteral("---"));
        item.addItem(QStringLiteral("Grid"), true);
        item.addItem(QStringLiteral("Snap"), false);
        item.addList(QVariantList {1, 2.5, QStringLiteral("x")});
        item.setItemEnabled(3, false);
        item.setItemEnabled(7, false);
        item.setItemEnabled(-1, false);
        MenuRun run;
        QSignalSpy openedTwice(&item, &DropDownItem::dropDownOpened);
        run.during = [&item]() { item.showDropdown(5, 5); };
        {
            ScriptedMenu scripted(item, run);
            item.showDropdown(0, 0);
        }
        QCOMPARE(run.texts, QStringList({"Cut", "---", "Grid", "Snap", "1", "2.5", "x"}));
        QCOMPARE(run.separators, QList<bool>({false, true, false, false, false, false, false}));
        QCOMPARE(run.checkable, QList<bool>({false, false, true, true, false, false, false}));
        QCOMPARE(run.checked, QList<bool>({false, false, true, false, false, false, false}));
        QCOMPARE(run.enabled, QList<bool>({true, true, true, false, true, true, true}));
        QCOMPARE(run.calls, 1);
        QCOMPARE(openedTwice.count(), 1);
        QCOMPARE(run.minimumWidth, 140);
        QVERIFY(run.styleSheet.startsWith(QStringLiteral("QMenu { background-color: #303030; color: #d0d0d0; }")));

        QSignalSpy anything(&item, &DropDownItem::selectedIdxChanged);
        QSignalSpy opened(&item, &DropDownItem::dropDownOpened);
        QSignalSpy closed(&item, &DropDownItem::dropDownClosed);
        item.clear();
        MenuRun none;
        {
            ScriptedMenu scripted(item, none);
            item.showDropdown(0, 0);
        }
        QCOMPARE(none.calls, 0);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(anything.count(), 0);
    }

    // The point is in the view widget's coordinates; without a widget it
    // is taken as global.
    void viewCoordinates()
    {
        QWidget view;
        view.setGeometry(200, 150, 100, 100);
        DropDownItem item;
        item.addItem(QStringLiteral("A"));
        QSignalSpy viewChanged(&item, &DropDownItem::qmlViewChanged);
        item.setQmlView(&view);
        item.setQmlView(&view);
        QCOMPARE(viewChanged.count(), 1);
        MenuRun run;
        ScriptedMenu scripted(item, run);
        item.showDropdown(10, 20);
        QCOMPARE(run.pos, view.mapToGlobal(QPoint(10, 20)));

        QObject notAWidget;
        item.setQmlView(&notAWidget);
        QVERIFY(!item.qmlView());
        QCOMPARE(viewChanged.count(), 2);
        item.showDropdown(10, 20);
        QCOMPARE(run.pos, QPoint(10, 20));
    }

    // The real menu, driven by keys: Escape changes nothing, Down and
    // Return choose the first entry.
    void realMenu_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<int>("selectedSignals");
        QTest::newRow("escape") << QList<int> {Qt::Key_Escape} << 2 << 0;
        QTest::newRow("down, return") << QList<int> {Qt::Key_Down, Qt::Key_Return} << 0 << 1;
    }

    void realMenu()
    {
        QFETCH(QList<int>, keys);
        DropDownItem item;
        item.addList(QVariantList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        item.setSelectedIdx(2);
        QSignalSpy selection(&item, &DropDownItem::selectedIdxChanged);
        QSignalSpy closed(&item, &DropDownItem::dropDownClosed);
        bool typed = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, &driver, [&]() {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup || typed)
                return;
            typed = true;
            for (int key : keys)
                QTest::keyClick(popup, Qt::Key(key));
        });
        driver.start();
        // Should the keys not reach the menu, it is closed anyway.
        QTimer::singleShot(10000, &driver, []() {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        item.showDropdown(100, 100);
        QVERIFY(typed);
        QTEST(item.selectedIdx(), "selectedAfter");
        QTEST(int(selection.count()), "selectedSignals");
        QCOMPARE(closed.count(), 1);
        QCOMPARE(item.hoveredIdx(), -1);
    }

    void qmlType()
    {
        registerQmlTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Daubrick 1.0\n"
            "DropDown { selectedIdx: 2; Component.onCompleted: { addList(['a', 'b']); addItem('c', true) } }",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *item = qobject_cast<DropDownItem *>(root.get());
        QVERIFY(item);
        QCOMPARE(item->selectedIdx(), 2);
        QCOMPARE(item->entries().size(), 3);
        QVERIFY(item->entries()[2].checkable && item->entries()[2].checked);
    }
};

QTEST_MAIN(TestDropDown)

} // namespace tst_dropdown

#include "tst_dropdown.moc"
