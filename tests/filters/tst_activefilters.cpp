#include "BitmapLayer.h"
#include "Filter.h"
#include "FilterCompute.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"
#include "SurfacePatterns.h"
#include "TestCommands.h"

#include <QMetaProperty>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// A project of one patterned opaque layer, selected, whose passes run only
// when a test asks for them.
struct PatternProject
{
    PatternProject(int width, int height, unsigned int seed) : project(width, height)
    {
        project.interactiveThread.stop();
        project.qualityThread.stop();
        layer = new BitmapLayer(&project, width, height);
        fillPattern(layer->surface(), seed);
        project.insertLayer(layer, nullptr);
        project.setSelectedLayer(layer);
        project.setIsActive(true);
    }
    Project project;
    BitmapLayer *layer;
};

// One row a registered filter, named after its class.
void addEveryFilter()
{
    QTest::addColumn<QString>("className");
    for (const QString &name : registeredFilterClasses())
        QTest::newRow(qPrintable(name)) << name;
}

// Another value of a boolean or numeric parameter; null for other kinds.
QVariant otherValue(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return !value.toBool();
    if (type == QMetaType::Int || type == QMetaType::Float || type == QMetaType::Double)
        return value.toDouble() * 0.5 + 1.0;
    return QVariant();
}

// Writes another value into every writable boolean or numeric property of
// object, then the value it had.
void writeEveryProperty(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(object);
        const QVariant other = otherValue(value);
        if (!property.isWritable() || !other.isValid())
            continue;
        property.write(object, other);
        property.write(object, value);
    }
}

} // namespace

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
        QTRY_VERIFY_WITH_TIMEOUT(compute.isComplete(), 60000);
        compute.finish();
        project.setActiveFilter(nullptr);
        project.composite(true);
    }

    // The preview of a filter of several passes, split into tiles that run
    // side by side, shows exactly what its passes run whole over the view,
    // one after another, show: at every zoom, every sample of the view.
    void previewMatchesWholePasses_data()
    {
        QTest::addColumn<QString>("className");
        for (const QString &name : registeredFilterClasses()) {
            Filter *filter = createFilter(name);
            if (filter->passCount(false) > 1)
                QTest::newRow(qPrintable(name)) << name;
            destroyFilter(filter);
        }
    }

    void previewMatchesWholePasses()
    {
        QFETCH(QString, className);
        Watchdog watchdog(240);
        // Wider than two tiles and taller than four strips at every step.
        const int width = 1100, height = 600;
        PatternProject scene(width, height, 7);
        Project &project = scene.project;
        BitmapLayer *layer = scene.layer;
        Filter *filter = createFilter(className);
        ImageSurfaceBase *target = filter->isSelectionFilter() ? project.selection->mask() : layer->surface();
        filter->setTarget(&project, target);
        project.setActiveFilter(filter);
        const QRect image(0, 0, width, height);
        for (float zoom : {1.0f, 0.5f, 0.25f}) {
            project.setView(image, QPointF(), zoom);
            project.filterParamChanged();
            project.composite(true);
            const int step = project.viewStep;
            const StepRect r(alignToStep(StepRect(image, step), image), step);
            ImageSurfaceBase buffers[2] = {ImageSurfaceBase(width, height), ImageSurfaceBase(width, height)};
            const int passes = filter->passCount(false);
            const ImageSurfaceBase *passSource = target;
            for (int pass = 0; pass < passes; ++pass) {
                ImageSurfaceBase *destination = &buffers[(passes - 1 - pass) % 2];
                FilterProcess job(&project, filter, target, passSource, destination, r, false, pass, image);
                job.tables = filter->beginPass(pass);
                QVERIFY(filter->runTile(destination, passSource, &job));
                passSource = destination;
            }
            for (int y = r.y0; y <= r.y1; y += step)
                for (int x = r.x0; x <= r.x1; x += step)
                    if (project.filterSurface->pixelAt(x, y) != buffers[0].pixelAt(x, y))
                        QFAIL(qPrintable(QStringLiteral("step %1: (%2, %3) is %4, not %5")
                                             .arg(step).arg(x).arg(y)
                                             .arg(project.filterSurface->pixelAt(x, y), 8, 16)
                                             .arg(buffers[0].pixelAt(x, y), 8, 16)));
        }
        project.setActiveFilter(nullptr);
    }

    // What a filter keeps from one preview to the next never shows: after
    // previews with another value of each parameter and with the value
    // back, the preview is the first one's.
    void previewAfterChangesMatchesFirst_data()
    {
        addEveryFilter();
    }

    void previewAfterChangesMatchesFirst()
    {
        QFETCH(QString, className);
        Watchdog watchdog(240);
        const int width = 300, height = 200;
        PatternProject scene(width, height, 11);
        Project &project = scene.project;
        BitmapLayer *layer = scene.layer;
        project.setView(QRect(0, 0, width, height), QPointF(), 0.5f);
        Filter *filter = createFilter(className);
        ImageSurfaceBase *target = filter->isSelectionFilter() ? project.selection->mask() : layer->surface();
        filter->setTarget(&project, target);
        project.setActiveFilter(filter);
        project.composite(true);
        const QList<unsigned int> first = pixels(project.filterSurface);
        const QVariantMap parameters = filter->parameters().toMap();
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            const QVariant other = otherValue(it.value());
            if (!other.isValid())
                continue;
            filter->setProperty(it.key().toLatin1().constData(), other);
            project.composite(true);
            filter->setProperty(it.key().toLatin1().constData(), it.value());
            project.composite(true);
        }
        QCOMPARE(pixels(project.filterSurface), first);
        project.setActiveFilter(nullptr);
    }

    // The dialogs' controls write parameters on the GUI thread while the
    // render thread prepares the preview's passes from them.
    void parametersChangeWhilePassesArePrepared_data()
    {
        addEveryFilter();
    }

    void parametersChangeWhilePassesArePrepared()
    {
        QFETCH(QString, className);
        PatternProject scene(64, 48, 7);
        Filter *filter = createFilter(className);
        QVERIFY(filter);
        filter->setTarget(&scene.project,
                          filter->isSelectionFilter() ? scene.project.selection->mask() : scene.layer->surface());
        const int passes = filter->passCount(false);
        const QVariantMap parameters = filter->parameters().toMap();
        struct Render
        {
            std::atomic<bool> stop {false};
            std::atomic<int> rounds {0};
            std::thread thread;
            ~Render()
            {
                stop = true;
                thread.join();
            }
        } render;
        render.thread = std::thread([&] {
            while (!render.stop) {
                for (int pass = 0; pass < passes; ++pass)
                    filter->beginPass(pass);
                ++render.rounds;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(render.rounds > 0, 60000);
        writeEveryProperty(filter);
        // The objects the dialogs edit beside the filter (a channel's levels).
        const QMetaObject *meta = filter->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            if (meta->property(i).metaType().flags() & QMetaType::PointerToQObject) {
                if (QObject *part = meta->property(i).read(filter).value<QObject *>())
                    writeEveryProperty(part);
            }
        }
        QCOMPARE(filter->parameters().toMap(), parameters);
    }

    // A tile with nothing to read or nothing to write is refused, whatever
    // the filter.
    void tileWithoutSurfacesIsRefused_data()
    {
        addEveryFilter();
    }

    void tileWithoutSurfacesIsRefused()
    {
        QFETCH(QString, className);
        Filter *filter = createFilter(className);
        QVERIFY(filter);
        ImageSurfaceBase surface(16, 16);
        fillPattern(&surface, 3);
        const QList<unsigned int> before = pixels(&surface);
        FilterProcess job(nullptr, filter, nullptr, nullptr, &surface, StepRect(0, 0, 15, 15), false, 0, QRect());
        job.tables = filter->beginPass(0);
        QVERIFY(!filter->runTile(&surface, nullptr, &job));
        QCOMPARE(pixels(&surface), before);
        QVERIFY(!filter->runTile(nullptr, &surface, &job));
        QVERIFY(filter->runTile(&surface, &surface, &job));
    }
};

QTEST_MAIN(TestActiveFilters)
#include "tst_activefilters.moc"
