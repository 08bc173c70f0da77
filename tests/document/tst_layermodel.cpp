/*
 * Exercises the list model that a Project exposes over its layers: the roles and rows it answers
 * for, the row signals an insert or removal raises, and the thread they arrive on. Each test
 * builds its own Project and changes the list through insertLayer and removeLayer, then reads the
 * result back from the model. On this thread the model follows at once, whereas a change made on a
 * worker waits for the event loop.
 */
#include "BitmapLayer.h"
#include "LayerModel.h"
#include "Project.h"
#include "TsanAnnotations.h"

#include <QSignalSpy>
#include <QTest>
#include "TestMain.h"
#include <QThread>

namespace tst_layermodel {

class TestLayerModel : public QObject
{
    Q_OBJECT
private slots:
    void rolesAndRanges()
    {
        Project p(4, 4);
        auto *layer = new BitmapLayer(&p, 4, 4);
        p.insertLayer(layer, nullptr);
        LayerModel &m = p.layerModel;
        QCOMPARE(m.roleNames().value(Qt::UserRole + 1), QByteArray("layer"));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.get(0).value<QObject *>(), layer);
        QVERIFY(!m.get(-1).isValid());
        QVERIFY(!m.get(m.count()).isValid());
        // The layer is served one above Qt::UserRole, so Qt::UserRole itself must give an invalid
        // variant.
        QVERIFY(!m.data(m.index(0), Qt::UserRole).isValid());
        QCOMPARE(m.data(m.index(0), Qt::UserRole + 1).value<QObject *>(), layer);
    }

    void insertAndRemoveSignal()
    {
        Project p(4, 4);
        LayerModel &m = p.layerModel;
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy count(&m, &LayerModel::countChanged);
        auto *a = new BitmapLayer(&p, 4, 4);
        auto *b = new BitmapLayer(&p, 4, 4);
        p.insertLayer(a, nullptr);
        p.insertLayer(b, a); // above a: takes a's row
        QCOMPARE(p.layers, (QList<Layer *>{b, a}));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 0);

        // Never inserted, so removing it must raise neither rowsRemoved nor a third countChanged.
        BitmapLayer stranger(&p, 4, 4);
        p.removeLayer(&stranger);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(count.count(), 2);

        p.removeLayer(b);
        // removeLayer leaves the layer to its caller, who deletes it.
        delete b;
        QCOMPARE(removed.count(), 1);
        QCOMPARE(m.count(), 1);
    }

    // A command on the command thread changes the list; views hear of it on
    // the GUI thread, and only once the event loop runs.
    void changesOffTheGuiThreadArePresentedOnIt()
    {
        Project p(4, 4);
        LayerModel &m = p.layerModel;
        QThread *signalThread = nullptr;
        // A direct connection runs the lambda in whichever thread emits, so signalThread records
        // the emitter.
        connect(&m, &QAbstractItemModel::rowsInserted, &m, [&] { signalThread = QThread::currentThread(); },
                Qt::DirectConnection);
        auto *layer = new BitmapLayer(&p, 4, 4);
        QThread *worker = QThread::create(Tsan::job(&p, [&] { p.insertLayer(layer, nullptr); }));
        worker->start();
        worker->wait();
        Tsan::joined(&p);
        delete worker;
        QCOMPARE(p.layers.size(), 1);
        // wait() blocks without running events, so the model still shows the old count until
        // QTRY_COMPARE spins the loop.
        QCOMPARE(m.rowCount(), 0);
        QTRY_COMPARE(m.rowCount(), 1);
        QCOMPARE(signalThread, QThread::currentThread());
        QCOMPARE(m.get(0).value<QObject *>(), layer);
    }
};

QTEST_GUILESS_MAIN(TestLayerModel)

} // namespace tst_layermodel

#include "tst_layermodel.moc"
