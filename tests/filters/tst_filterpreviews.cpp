#include "BitmapLayer.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "ImageSurface.h"
#include "Project.h"
#include "Selection.h"
#include "SurfacePatterns.h"
#include "TestCommands.h"

#include <QMetaProperty>
#include <QRandomGenerator>
#include <QTest>
#include "TestMain.h"

#include <atomic>
#include <thread>

namespace tst_filterpreviews {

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
    // A new filter of the class, bound to what it works on (the selection
    // mask for a selection filter, else the layer) and made the project's
    // active filter.
    Filter *activate(const QString &className)
    {
        Filter *filter = createFilter(className);
        target = filter->isSelectionFilter() ? project.selection->mask() : layer->surface();
        filter->setTarget(&project, target);
        project.setActiveFilter(filter);
        return filter;
    }
    Project project;
    BitmapLayer *layer;
    ImageSurfaceBase *target = nullptr;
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

// Writes the writable boolean and numeric properties of object in a random
// order, each its own value or another one at random, then every value it
// had.
void writeEveryProperty(QObject *object, QRandomGenerator &random)
{
    struct Write
    {
        QMetaProperty property;
        QVariant value, other;
    };
    QList<Write> writes;
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant value = property.read(object);
        const QVariant other = otherValue(value);
        if (property.isWritable() && other.isValid())
            writes.append(Write{property, value, other});
    }
    for (qsizetype n = 0; n < 4 * writes.size(); ++n) {
        const Write &w = writes.at(random.bounded(writes.size()));
        w.property.write(object, random.bounded(2) ? w.other : w.value);
    }
    for (const Write &w : std::as_const(writes))
        w.property.write(object, w.value);
}

} // namespace

// Every registered filter's preview, made by the active filter of a project:
// it matches the filter's passes run whole, it keeps nothing of earlier
// parameters, and a tile without surfaces is refused.
class TestFilterPreviews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerFilterClasses(); }
    void cleanup() { deleteAllFilters(); }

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
        Filter *filter = scene.activate(className);
        ImageSurfaceBase *target = scene.target;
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
        const int width = 150, height = 100;
        PatternProject scene(width, height, 11);
        Project &project = scene.project;
        project.setView(QRect(0, 0, width, height), QPointF(), 0.5f);
        Filter *filter = scene.activate(className);
        project.composite(true);
        const QList<unsigned int> first = pixels(project.filterSurface);
        const QVariantMap parameters = filter->parameters().toMap();
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            const int type = it.value().typeId();
            QVariant other;
            if (type == QMetaType::Bool)
                other = !it.value().toBool();
            else if (type == QMetaType::Int || type == QMetaType::Float || type == QMetaType::Double)
                other = it.value().toDouble() * 0.5 + 1.0;
            else
                continue;
            filter->setProperty(it.key().toLatin1().constData(), other);
            project.composite(true);
            filter->setProperty(it.key().toLatin1().constData(), it.value());
            project.composite(true);
        }
        QCOMPARE(pixels(project.filterSurface), first);
        project.setActiveFilter(nullptr);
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

    // The dialogs' controls write parameters on the GUI thread while the
    // render thread prepares the preview's passes from them and runs them
    // (the region a pass changes, its tables, its tiles).
    void parametersChangeWhilePassesArePrepared_data()
    {
        addEveryFilter();
    }

    void parametersChangeWhilePassesArePrepared()
    {
        QFETCH(QString, className);
        PatternProject scene(64, 48, 7);
        Project &project = scene.project;
        project.setView(QRect(0, 0, 64, 48), QPointF(), 0.5f);
        Filter *filter = scene.activate(className);
        QVERIFY(filter);
        const QVariantMap parameters = filter->parameters().toMap();
        struct Render
        {
            std::atomic<bool> stop {false};
            std::atomic<int> rounds {0};
            std::thread thread;
            ~Render()
            {
                stop = true;
                if (thread.joinable())
                    thread.join();
            }
        } render;
        render.thread = std::thread([&] {
            while (!render.stop) {
                project.filterParamChanged();
                project.composite(true);
                ++render.rounds;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(render.rounds > 0, 60000);
        QRandomGenerator random(qHash(className));
        writeEveryProperty(filter, random);
        // The objects the dialogs edit beside the filter (a channel's levels).
        const QMetaObject *meta = filter->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            if (meta->property(i).metaType().flags() & QMetaType::PointerToQObject) {
                if (QObject *part = meta->property(i).read(filter).value<QObject *>())
                    writeEveryProperty(part, random);
            }
        }
        // Passes still run after the last write.
        const int rounds = render.rounds;
        QTRY_VERIFY_WITH_TIMEOUT(render.rounds > rounds, 60000);
        render.stop = true;
        render.thread.join();
        QCOMPARE(filter->parameters().toMap(), parameters);
        project.setActiveFilter(nullptr);
    }
};

QTEST_MAIN(TestFilterPreviews)

} // namespace tst_filterpreviews

#include "tst_filterpreviews.moc"
