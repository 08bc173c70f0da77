// The hand-over annotations must cover every way our code gives work to the
// thread pool. Under ThreadSanitizer, with the pool's own synchronisation out
// of its sight, a missing edge is reported on every run, not only on an
// unlucky schedule; in other builds these tests only check the results.
#include "TsanAnnotations.h"

#include <QtConcurrent>
#include <QtTest>
#include "TestMain.h"

#include <memory>
#include <vector>

namespace tst_tsanannotations {

class TestTsanAnnotations : public QObject
{
    Q_OBJECT

private slots:
    // The job's captures are written here and copied by the pool before the
    // job runs; its results are read here after the wait.
    void runJobSeesCapturesAndPublishesResult()
    {
        for (int round = 0; round < 20; ++round) {
            auto input = std::make_unique<std::vector<int>>(1000, round);
            std::vector<int> output(1000, -1);
            std::vector<int> *in = input.get();
            int sum = 0;
            QFuture<void> f = QtConcurrent::run(Tsan::job(&sum, [in, &output, &sum] {
                for (size_t i = 0; i < in->size(); ++i) {
                    output[i] = (*in)[i] + 1;
                    sum += output[i];
                }
            }));
            f.waitForFinished();
            Tsan::joined(&sum);
            QCOMPARE(sum, 1000 * (round + 1));
            QCOMPARE(output.front(), round + 1);
            QCOMPARE(output.back(), round + 1);
        }
    }

    // Each element is written by one job and read here after the wait; the
    // shared table is written before the map starts.
    void mapJobsSeeTheStarterAndAreJoined()
    {
        std::vector<int> table(256);
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = i * 3;
        struct Item
        {
            int index = 0;
            int value = 0;
        };
        for (int round = 0; round < 10; ++round) {
            std::vector<Item> items(64);
            for (int i = 0; i < 64; ++i)
                items[size_t(i)].index = (i * 7 + round) % 256;
            const std::vector<int> *t = &table;
            QtConcurrent::blockingMap(items, Tsan::job(&items, [t](Item &item) { item.value = (*t)[size_t(item.index)]; }));
            Tsan::joined(&items);
            for (const Item &item : items)
                QCOMPARE(item.value, item.index * 3);
            // The table changes between rounds, after the jobs are joined.
            table[size_t(round)] = round * 3;
        }
    }
};

QTEST_GUILESS_MAIN(TestTsanAnnotations)

} // namespace tst_tsanannotations

#include "tst_tsanannotations.moc"
