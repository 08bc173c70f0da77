/*
 * Checks two list models, one holding QObject pointers and one holding strings, for their
 * contents, change signals and behaviour at the edges. The edit tests are table driven: a script
 * of short commands is replayed on an empty model, then the rows and the number of signals are
 * compared with the table. The other tests cover confirming a highlighted row, reading outside the
 * list, and the lifetime of listed objects when they are deleted by a parent, by other code or by
 * the model, or are handed to a QML engine.
 */
#include <QtTest>
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "ObjectModel.h"
#include "StringModel.h"

namespace tst_listmodels {

namespace {

// Records the order in which a confirmation reaches the hook and the signal.
class RecordingModel : public ObjectModel
{
public:
    RecordingModel()
    {
        connect(this, &ObjectModel::selectedChanged, this, [this] { events << QStringLiteral("signal"); });
    }
    QStringList events;

protected:
    // Writing selected() into the text shows that the new row is already stored when the hook
    // runs, which is before selectedChanged is emitted.
    void onSelected() override { events << QStringLiteral("hook %1").arg(selected()); }
};

} // namespace

class TestListModels : public QObject
{
    Q_OBJECT

private slots:
    void freshModelsAreEmpty();
    void objectListEdits_data();
    void objectListEdits();
    void stringListEdits_data();
    void stringListEdits();
    void readsOutsideTheList();
    void triggerSelected();
    void selectObject();
    void deleteAllSurvivesSharedOwnership();
    void objectDeletedElsewhere();
    void objectsHandedToQmlStayAlive();
};

void TestListModels::freshModelsAreEmpty()
{
    ObjectModel objects;
    QCOMPARE(objects.count(), 0);
    QVERIFY(objects.isEmpty());
    QCOMPARE(objects.highlighted(), -1);
    QCOMPARE(objects.selected(), -1);
    // 257 is Qt::UserRole + 1, the role under which the rows are read in the tests below.
    QCOMPARE(objects.roleNames(), (QHash<int, QByteArray>{{257, "item"}}));
    QSignalSpy selected(&objects, &ObjectModel::selectedChanged);
    // The highlighted row is -1, so there is nothing to confirm and selected stays at -1.
    objects.triggerSelected();
    QCOMPARE(selected.count(), 0);
    QCOMPARE(objects.selected(), -1);

    StringModel strings;
    QCOMPARE(strings.count(), 0);
    QVERIFY(strings.isEmpty());
    QCOMPARE(strings.roleNames(), (QHash<int, QByteArray>{{257, "item"}}));
}

// Each script is a list of edits on the objects a, b and c:
// "+x" append, "^x" prepend, "-x" remove, "clear".
void TestListModels::objectListEdits_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("countSignals");
    // Counts only the flips between empty and not empty, while countSignals goes up with each edit
    // that changes the list.
    QTest::addColumn<int>("emptySignals");

    QTest::newRow("first append flips isEmpty") << QStringList{"+a"} << "a" << 1 << 1;
    QTest::newRow("second append does not") << QStringList{"+a", "+b"} << "ab" << 2 << 1;
    QTest::newRow("prepend goes first") << QStringList{"+a", "^b", "^c"} << "cba" << 3 << 1;
    // The list goes a, ab, aba, and removing a takes row 0, leaving "ba". That is four count
    // changes but a single flip, since the list never becomes empty again.
    QTest::newRow("remove takes first occurrence") << QStringList{"+a", "+b", "+a", "-a"} << "ba" << 4 << 1;
    QTest::newRow("removing last row empties") << QStringList{"+a", "-a"} << "" << 2 << 2;
    QTest::newRow("remove of unlisted is silent") << QStringList{"+a", "-b"} << "a" << 1 << 1;
    // Clearing two rows counts as one change, not one per row: two appends and the clear make 3.
    QTest::newRow("clear") << QStringList{"+a", "+b", "clear"} << "" << 3 << 2;
    QTest::newRow("clear of empty is silent") << QStringList{"clear"} << "" << 0 << 0;
}

void TestListModels::objectListEdits()
{
    QFETCH(QStringList, script);
    QFETCH(QString, rows);
    QFETCH(int, countSignals);
    QFETCH(int, emptySignals);

    QObject a, b, c;
    a.setObjectName("a");
    b.setObjectName("b");
    c.setObjectName("c");
    const QHash<QChar, QObject *> named{{'a', &a}, {'b', &b}, {'c', &c}};

    ObjectModel model;
    // Watches the model's signals during the edits and fails the test if they break the item model
    // contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Row 1 does not exist yet: the model accepts the number without checking it against the list,
    // and later edits do not shift it.
    model.setHighlighted(1);
    QSignalSpy counts(&model, &ObjectModel::countChanged);
    QSignalSpy empties(&model, &ObjectModel::isEmptyChanged);
    for (const QString &edit : script) {
        if (edit == "clear")
            model.clear();
        else if (edit[0] == '+')
            model.append(named[edit[1]]);
        else if (edit[0] == '^')
            model.prepend(named[edit[1]]);
        else
            model.remove(named[edit[1]]);
    }
    // Each object has a one-letter name, so the joined string gives the order and its length gives
    // the row count.
    QString seen;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant item = model.data(model.index(row), Qt::UserRole + 1);
        QCOMPARE(item.value<QObject *>(), model.get(row));
        seen += model.get(row)->objectName();
    }
    QCOMPARE(seen, rows);
    QCOMPARE(model.count(), int(rows.size()));
    QCOMPARE(model.isEmpty(), rows.isEmpty());
    QCOMPARE(counts.count(), countSignals);
    QCOMPARE(empties.count(), emptySignals);
    QCOMPARE(model.highlighted(), 1); // edits leave the rows named as they were
}

void TestListModels::stringListEdits_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("countSignals");
    QTest::addColumn<int>("emptySignals");

    QTest::newRow("appends") << QStringList{"+x", "+y"} << QStringList{"x", "y"} << 2 << 1;
    // Strings match by value, and only the first equal one goes: x, y, x without x leaves y, x.
    QTest::newRow("remove first equal") << QStringList{"+x", "+y", "+x", "-x"} << QStringList{"y", "x"} << 4 << 1;
    QTest::newRow("remove to empty") << QStringList{"+x", "-x"} << QStringList{} << 2 << 2;
    QTest::newRow("remove unlisted") << QStringList{"+x", "-z"} << QStringList{"x"} << 1 << 1;
    QTest::newRow("clear") << QStringList{"+x", "+y", "clear"} << QStringList{} << 3 << 2;
    QTest::newRow("clear of empty") << QStringList{"clear"} << QStringList{} << 0 << 0;
}

void TestListModels::stringListEdits()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, rows);
    QFETCH(int, countSignals);
    QFETCH(int, emptySignals);

    // No model tester here: it rejects the empty string given for every role,
    // which QML text bindings rely on.
    StringModel model;
    QSignalSpy counts(&model, &StringModel::countChanged);
    QSignalSpy empties(&model, &StringModel::isEmptyChanged);
    // Only "+" and "clear" are recognised, and any other prefix removes, so the scripts for this
    // model must not use "^".
    for (const QString &edit : script) {
        if (edit == "clear")
            model.clear();
        else if (edit[0] == '+')
            model.append(edit.mid(1));
        else
            model.remove(edit.mid(1));
    }
    QStringList seen;
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.data(model.index(row), Qt::UserRole + 1).toString(), model.get(row));
        seen << model.get(row);
    }
    QCOMPARE(seen, rows);
    QCOMPARE(model.isEmpty(), rows.isEmpty());
    QCOMPARE(counts.count(), countSignals);
    QCOMPARE(empties.count(), emptySignals);
}

void TestListModels::readsOutsideTheList()
{
    QObject a;
    ObjectModel objects;
    objects.append(&a);
    QCOMPARE(objects.get(-1), nullptr);
    // Row 1 is one past the end of a single-row list. It gives null just as a negative row does.
    QCOMPARE(objects.get(1), nullptr);
    QCOMPARE(objects.get(0), &a);
    QVERIFY(!objects.data(objects.index(0), Qt::DisplayRole).isValid());
    QVERIFY(!objects.data(objects.index(0), Qt::UserRole).isValid());

    StringModel strings;
    strings.append("x");
    QCOMPARE(strings.get(-1), QString());
    QCOMPARE(strings.get(1), QString());
    // Not an invalid variant: QML text bindings get "".
    const QVariant other = strings.data(strings.index(0), Qt::DisplayRole);
    QCOMPARE(other.typeId(), int(QMetaType::QString));
    QCOMPARE(other.toString(), QString());
}

void TestListModels::triggerSelected()
{
    QObject a, b, c;
    RecordingModel model;
    model.append(&a);
    model.append(&b);
    model.append(&c);

    QSignalSpy highlighted(&model, &ObjectModel::highlightedChanged);
    model.setHighlighted(2);
    model.setHighlighted(2);
    // Highlighting the row that is already highlighted is silent, hence one signal for two calls.
    QCOMPARE(highlighted.count(), 1);

    model.triggerSelected();
    // Confirming the same row again must reach the hook and the signal again, unlike highlighting,
    // so a user can pick the same entry twice.
    model.triggerSelected();
    QCOMPARE(model.selected(), 2);
    QCOMPARE(model.events, (QStringList{"hook 2", "signal", "hook 2", "signal"}));

    // A highlighted row that no longer exists confirms nothing.
    model.events.clear();
    // Highlighted stays at 2 while only rows 0 and 1 are left, so the next trigger points past the
    // end.
    model.remove(&c);
    model.triggerSelected();
    model.setHighlighted(-1);
    model.triggerSelected();
    QVERIFY(model.events.isEmpty());
    // A confirmation that does nothing also keeps the previous selection.
    QCOMPARE(model.selected(), 2);
}

void TestListModels::selectObject()
{
    QObject a, b, stranger;
    RecordingModel model;
    model.append(&a);
    model.append(&b);

    QSignalSpy highlighted(&model, &ObjectModel::highlightedChanged);
    // Neither pointer is in the list, so highlight and selection must both stay as they were.
    model.selectObject(&stranger);
    model.selectObject(nullptr);
    QCOMPARE(highlighted.count(), 0);
    QCOMPARE(model.highlighted(), -1);
    QVERIFY(model.events.isEmpty());

    // Highlights the object's row and confirms it in one call.
    model.selectObject(&b);
    QCOMPARE(model.highlighted(), 1);
    QCOMPARE(model.selected(), 1);
    QCOMPARE(model.events, (QStringList{"hook 1", "signal"}));
}

void TestListModels::deleteAllSurvivesSharedOwnership()
{
    auto *parent = new QObject;
    auto *child = new QObject(parent);
    auto *loner = new QObject;
    // A QPointer turns null when its object is destroyed, so the test can ask about the objects
    // without touching freed memory.
    QPointer<QObject> watchParent(parent), watchChild(child), watchLoner(loner);

    ObjectModel model;
    model.append(parent);
    model.append(child);  // deleted with its parent before its own turn
    model.append(loner);
    model.append(loner);  // listed twice
    QSignalSpy counts(&model, &ObjectModel::countChanged);
    // Deleting parent also destroys child, and loner comes up twice. The model must notice that an
    // entry is already gone before deleting it, or it would free the same object again.
    model.deleteAll();

    QVERIFY(watchParent.isNull());
    QVERIFY(watchChild.isNull());
    QVERIFY(watchLoner.isNull());
    QCOMPARE(model.count(), 0);
    // All four rows go in one count change.
    QCOMPARE(counts.count(), 1);
}

void TestListModels::objectDeletedElsewhere()
{
    ObjectModel model;
    auto *kept = new QObject(&model);
    auto *gone = new QObject;
    model.append(kept);
    model.append(gone);
    delete gone;
    // Deleting a listed object does not remove its row: the row stays and reads as null, so
    // callers of get() must expect null inside the range too.
    QCOMPARE(model.get(1), nullptr);
    QCOMPARE(model.data(model.index(1), Qt::UserRole + 1).value<QObject *>(), nullptr);

    // An owner that unlists an object as it is destroyed still finds its row.
    auto *leaving = new QObject;
    model.append(leaving);
    // Qt clears QPointers to an object before it emits destroyed, so remove() has to recognise the
    // row by address and cannot rely on a guarded pointer still being set.
    connect(leaving, &QObject::destroyed, &model, [&model](QObject *o) { model.remove(o); });
    delete leaving;
    // What is left is kept and the null row of gone.
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.get(0), kept);
}

void TestListModels::objectsHandedToQmlStayAlive()
{
    auto *listed = new QObject;
    QPointer<QObject> watch(listed);
    ObjectModel model;
    model.prepend(listed);
    // QML may take ownership of a parentless object returned from a method call and collect it.
    // Listing the object must therefore pin it to C++ ownership.
    QCOMPARE(QQmlEngine::objectOwnership(listed), QQmlEngine::CppOwnership);
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("listModel"), &model);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { Component.onCompleted: { for (var i = 0; i < 3; ++i) listModel.get(0) } }",
                          QUrl());
        QScopedPointer<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // Dropped before the collection so that no QML object keeps the listed one reachable.
        // Collected objects are deleted through deferred delete events, so those are flushed as
        // well before the check.
        root.reset();
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(!watch.isNull());
    // C++ ownership only keeps the QML engine away; the model can still delete the object.
    model.deleteAll();
    QVERIFY(watch.isNull());
}

QTEST_GUILESS_MAIN(TestListModels)

} // namespace tst_listmodels

#include "tst_listmodels.moc"
