#include "BitmapLayer.h"
#include "Filter.h"
#include "FilterCompute.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"
#include "SurfacePatterns.h"
#include "TestCommands.h"

#include <QTest>
#include "TestMain.h"

namespace tst_activefilters {

// Every registered filter, made the active filter of a project and computed
// at full resolution, on a bitmap layer and on the selection mask, with and
// without a selection, bound to its target first or not (as a script or a
// harness driving the project directly may leave it).
class TestActiveFilters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerFilterClasses();
        FilterCompute::setProgressPresenter([](FilterCompute *) { return true; });
    }
    void cleanup() { deleteAllFilters(); }
    void cleanupTestCase() { FilterCompute::setProgressPresenter(nullptr); }

    void previewAndCompute_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("onSelection");
        QTest::addColumn<bool>("withSelection");
        QTest::addColumn<bool>("bound");
        for (const QString &name : registeredFilterClasses()) {
            for (bool onSelection : {false, true})
                for (bool withSelection : {false, true})
                    for (bool bound : {true, false}) {
                        // What the window does with a selection filter is bound.
                        if (onSelection && !bound)
                            continue;
                        QTest::addRow("%s %s%s%s", qPrintable(name), onSelection ? "on the selection" : "on a layer",
                                      withSelection ? ", part selected" : "", bound ? "" : ", unbound")
                            << name << onSelection << withSelection << bound;
                    }
        }
    }

    void previewAndCompute()
    {
        QFETCH(QString, className);
        QFETCH(bool, onSelection);
        QFETCH(bool, withSelection);
        QFETCH(bool, bound);
        Watchdog watchdog(120);
        Project project(96, 64);
        project.interactiveThread.stop();
        project.qualityThread.stop();
        auto *layer = new BitmapLayer(&project, 96, 64);
        fillPattern(layer->surface(), 5);
        project.insertLayer(layer, nullptr);
        project.setIsActive(true);
        if (withSelection) {
            project.selection->mask()->fillRect(0xffffffffu, StepRect(QRect(10, 8, 50, 40), 1));
            project.selection->updateBounds();
        }
        Filter *filter = createFilter(className);
        QVERIFY(filter);
        ImageSurfaceBase *target = onSelection ? project.selection->mask() : layer->surface();
        if (bound)
            filter->setTarget(&project, target);

        project.setActiveFilter(filter);
        for (float zoom : {1.0f, 0.25f}) {
            project.setView(QRect(0, 0, project.width, project.height), QPointF(), zoom);
            project.composite(true);
        }
        FilterCompute compute(filter, target, &project);
        compute.start();
        // Polled more often than QTRY_VERIFY does: most runs here take a few
        // milliseconds, and there are hundreds of them.
        QVERIFY(QTest::qWaitFor([&compute] { return compute.isComplete(); }, 60000));
        compute.finish();
        project.setActiveFilter(nullptr);
        project.composite(true);
    }
};

QTEST_MAIN(TestActiveFilters)

} // namespace tst_activefilters

#include "tst_activefilters.moc"
