#include "BlurFilter.h"
#include "Filter.h"
#include "FilterRegistry.h"

#include <QPointer>
#include <QTest>

class TestFilterRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerFilterClasses();
    }

    void cleanup()
    {
        deleteAllFilters();
    }

    void registeredInOrder()
    {
        QCOMPARE(registeredFilterClasses(),
                 QStringList({"BlurFilter", "GaussianBlurFilter", "BrightnessContrastFilter", "CurvesFilter",
                              "InvertFilter", "ThresholdFilter", "FeatherSelectionFilter", "InvertSelectionFilter",
                              "UnsharpMaskFilter", "LocalContrastFilter", "VignetteBlurFilter",
                              "MotionBlurFilter", "RadialBlurFilter", "ZoomBlurFilter",
                              "SurfaceBlurFilter", "BoostDetailFilter", "HistogramFilter", "DespeckleFilter",
                              "ExpandSelectionFilter", "GenerateChecker", "GenerateGrid", "GenerateFill",
                              "FilmGrainFilter", "HighPassFilter", "ClarityFilter", "SmoothSkinFilter",
                              "PhotocopyFilter", "DropShadowFilter", "TileFilter", "TiltShiftFilter",
                              "DenoiseFilter", "ReduceJpegArtifactsFilter"}));
    }

    void createByName_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("selectionFilter");
        auto row = [](const char *c, const char *d, bool s) { QTest::newRow(c) << QString(c) << QString(d) << s; };
        row("BlurFilter", "Blur", false);
        row("GaussianBlurFilter", "Gaussian Blur", false);
        row("BrightnessContrastFilter", "Brightness Contrast", false);
        row("CurvesFilter", "Curves Adjustment", false);
        row("InvertFilter", "Invert Colour", false);
        row("ThresholdFilter", "Threshold", false);
        row("FeatherSelectionFilter", "Feather Selection", true);
        row("InvertSelectionFilter", "Invert Selection", true);
    }

    // Each name makes its own class with its default parameters.
    void createByName()
    {
        QFETCH(QString, className);
        QFETCH(QString, displayName);
        QFETCH(bool, selectionFilter);
        Filter *f = createFilter(className);
        QVERIFY(f);
        QCOMPARE(QString::fromLatin1(f->metaObject()->className()), className);
        QCOMPARE(f->name(), displayName);
        QCOMPARE(f->isSelectionFilter(), selectionFilter);
        QCOMPARE(createdFilterCount(), 1);
    }

    void twoInstancesBothListed()
    {
        Filter *a = createFilter(QStringLiteral("GaussianBlurFilter"));
        Filter *b = createFilter(QStringLiteral("GaussianBlurFilter"));
        QVERIFY(a && b);
        QVERIFY(a != b);
        QCOMPARE(createdFilterCount(), 2);
    }

    void unknownNames_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("lower case") << QStringLiteral("gaussianblurfilter");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing blank") << QStringLiteral("CurvesFilter ");
        QTest::newRow("a base class") << QStringLiteral("PointFilter");
        QTest::newRow("not yet built") << QStringLiteral("LevelsFilter");
    }

    void unknownNames()
    {
        QFETCH(QString, className);
        const QStringList before = registeredFilterClasses();
        QVERIFY(!createFilter(className));
        QCOMPARE(registeredFilterClasses(), before);
        QCOMPARE(createdFilterCount(), 0);
    }

    // An adjustment layer destroys its own filter; the exit sweep must not
    // see it again (a double delete would show under the sanitizers).
    void destroyedFiltersLeaveTheList()
    {
        Filter *owned = createFilter(QStringLiteral("CurvesFilter"));
        QPointer<Filter> kept = createFilter(QStringLiteral("InvertFilter"));
        destroyFilter(owned);
        destroyFilter(nullptr);
        QCOMPARE(createdFilterCount(), 1);
        deleteAllFilters();
        QVERIFY(kept.isNull());
        QCOMPARE(createdFilterCount(), 0);
    }

    void laterFactoryReplacesEarlier()
    {
        registerFilterClass(QStringLiteral("ThresholdFilter"), []() -> Filter * { return new BlurFilter; });
        Filter *f = createFilter(QStringLiteral("ThresholdFilter"));
        QCOMPARE(f->metaObject()->className(), "BlurFilter");
        QCOMPARE(registeredFilterClasses().count(QStringLiteral("ThresholdFilter")), 1);
        registerFilterClasses();
        QCOMPARE(createFilter(QStringLiteral("ThresholdFilter"))->metaObject()->className(), "ThresholdFilter");
    }
};

QTEST_GUILESS_MAIN(TestFilterRegistry)
#include "tst_filterregistry.moc"
