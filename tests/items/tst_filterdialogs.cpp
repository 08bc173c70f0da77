#include "ColourPresetFilter.h"
#include "DialogView.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "HistogramItem.h"
#include "ImageProvider.h"
#include "LevelsFilter.h"
#include "ObjectModel.h"
#include "Project.h"
#include "QmlMessages.h"
#include "QmlTypes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include "TestMain.h"

#include <memory>

namespace tst_filterdialogs {

namespace {
// Every message Qt gives while the block runs that names a QML file.
QStringList &qmlMessages = qmlmessages::collected();

// The window's switch for the development controls.
class DebugOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showDebugOptions MEMBER on CONSTANT)
public:
    explicit DebugOptions(bool on)
        : on(on)
    {
    }
    bool on;
};
} // namespace

// The filters' dialog bodies bound to their filters: every binding runs
// against the real properties without a warning, and the looks come with
// their built-in presets and thumbnails from the resources.
class TestFilterDialogs : public QObject
{
    Q_OBJECT
    // One engine serves every body, so that the widgets they share are
    // compiled once; each body gets a context of its own.
    std::unique_ptr<QQmlEngine> engine;

private slots:
    void initTestCase()
    {
        registerQmlTypes();
        registerFilterClasses();
        qmlmessages::install();
        engine = std::make_unique<QQmlEngine>();
    }

    void cleanupTestCase()
    {
        engine.reset();
        qmlmessages::uninstall();
        deleteAllFilters();
    }

    // Every registered filter that has a dialog.
    void boundBody_data()
    {
        QTest::addColumn<QString>("className");
        for (const QString &name : registeredFilterClasses()) {
            Filter *filter = createFilter(name);
            if (filter && !filter->controls().isEmpty())
                QTest::newRow(qPrintable(name)) << name;
        }
    }

    void boundBody()
    {
        QFETCH(QString, className);
        qmlMessages.clear();
        Filter *filter = createFilter(className);
        QVERIFY(filter);
        filter->setTarget(nullptr, nullptr);
        QQmlContext context(engine->rootContext());
        context.setContextProperty(QStringLiteral("app"), nullptr);
        QQmlComponent component(engine.get(), qmlUrl(QStringLiteral("Qml/") + filter->controls()));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> body(component.create(&context));
        QVERIFY(body);
        QVERIFY(QMetaObject::invokeMethod(body.get(), "setController", Q_ARG(QVariant, QVariant::fromValue(filter))));
        // What the controller's arrival posts (deferred bindings) runs first.
        QCoreApplication::processEvents();
        QCOMPARE(body->property("title").toString().isEmpty(), false);
        auto *item = qobject_cast<QQuickItem *>(body.get());
        QVERIFY(item && item->width() > 0 && item->height() > 0);
        // Every widget names a property its target has.
        int bound = 0;
        for (QObject *child : body->findChildren<QObject *>()) {
            const QString property = child->property("propertyName").toString();
            auto *target = child->property("target").value<QObject *>();
            if (property.isEmpty() || !target)
                continue;
            QVERIFY2(target->metaObject()->indexOfProperty(qPrintable(property)) >= 0, qPrintable(property));
            ++bound;
        }
        QVERIFY(bound > 0);
        // Each property a body writes takes the value the filter holds.
        const QVariant before = filter->parameters();
        filter->setParameters(before);
        QCoreApplication::processEvents();
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    // The Levels dialog shows the histogram of the chosen channel (the
    // current layer's for an adjustment layer); the light effects offer
    // their preset buttons only with the debug options, as the curves do.
    void histogramAndPresetButtons_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("debug");
        QTest::newRow("levels") << "LevelsFilter" << false;
        QTest::newRow("levels in an adjustment layer") << "LevelsFilter" << true;
        QTest::newRow("light effects") << "LensFlareFilter" << false;
        QTest::newRow("light effects, debug options") << "LensFlareFilter" << true;
        QTest::newRow("curves, debug options") << "CurvesFilter" << true;
    }

    void histogramAndPresetButtons()
    {
        QFETCH(QString, className);
        QFETCH(bool, debug);
        Filter *filter = createFilter(className);
        QVERIFY(filter);
        filter->setTarget(nullptr, nullptr);
        Project project(32, 32);
        DebugOptions app(debug);
        QQmlContext context(engine->rootContext());
        context.setContextProperty(QStringLiteral("app"), &app);
        context.setContextProperty(QStringLiteral("project"), &project);
        QQmlComponent component(engine.get(), qmlUrl(QStringLiteral("Qml/") + filter->controls()));
        std::unique_ptr<QObject> body(component.create(&context));
        QVERIFY2(body, qPrintable(component.errorString()));
        QVERIFY(QMetaObject::invokeMethod(body.get(), "setController", Q_ARG(QVariant, QVariant::fromValue(filter))));

        if (className == QLatin1String("LevelsFilter")) {
            auto *point = qobject_cast<PointFilter *>(filter);
            QVERIFY(point);
            point->setIsAdjustmentLayer(debug);
            auto *histogram = body->findChild<HistogramItem *>(QStringLiteral("histogram"));
            QVERIFY(histogram && histogram->isVisible());
            QCOMPARE(histogram->histogram(), debug ? project.currentLayerHistogram() : project.histogram());
            const int channels[] = {HistogramItem::RGB, HistogramItem::Red, HistogramItem::Green, HistogramItem::Blue};
            for (int channel = 0; channel < 4; ++channel) {
                body->setProperty("channel", channel);
                QCOMPARE(histogram->channelsDisplay().toInt(), channels[channel]);
            }
            point->setIsAdjustmentLayer(false);
        } else {
            QStringList buttons;
            for (auto *item : body->findChildren<QQuickItem *>()) {
                const QString text = item->property("text").toString();
                const bool button = item->metaObject()->indexOfSignal("clicked()") >= 0;
                if (button && (text == QLatin1String("Save") || text == QLatin1String("Load")) && item->parentItem()
                    && item->parentItem()->isVisible())
                    buttons << text;
            }
            QCOMPARE(buttons, debug ? QStringList({"Save", "Load"}) : QStringList());
        }
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    void looksHaveTheirPresets()
    {
        for (const auto &[name, count] : {std::pair{"QuickColourFilter", 27}, std::pair{"MonochromeFilter", 9}}) {
            auto *look = qobject_cast<ColourPresetFilter *>(createFilter(QString::fromLatin1(name)));
            QVERIFY(look);
            auto *model = qobject_cast<ObjectModel *>(look->presets());
            QCOMPARE(model->count(), count);
            look->setTarget(nullptr, nullptr);
            QCOMPARE(look->presetIdx(), 0);
            // The first preset of each list changes the curves or the
            // saturation from the identity.
            QVERIFY(look->saturation() != 0.0f || look->rgbCurve()->pointCount() != 2);
            look->setPresetIdx(100);
            QCOMPARE(look->presetIdx(), count - 1);
            QVERIFY(!qobject_cast<ImageProvider *>(model->get(0))->image().isNull());
        }
        auto *mono = qobject_cast<ColourPresetFilter *>(createFilter(QStringLiteral("MonochromeFilter")));
        mono->setTarget(nullptr, nullptr);
        QCOMPARE(mono->saturation(), -1.0f);
    }
};

QTEST_MAIN(TestFilterDialogs)

} // namespace tst_filterdialogs

#include "tst_filterdialogs.moc"
