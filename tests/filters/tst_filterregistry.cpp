/*
 * Checks the factory table that makes filters from class names and the list of live filters kept
 * beside it. Registration fills the table once for the whole run, and each test then asks
 * createFilter for objects and compares names, types and createdFilterCount. The list of created
 * filters is shared by all tests, so it is emptied after every test function and every data row,
 * which lets each one count from zero. The last test changes the table itself and puts it back
 * before it ends.
 */
#include "BlurFilter.h"
#include "Filter.h"
#include "FilterRegistry.h"

#include <QPointer>
#include <QTest>
#include "TestMain.h"

namespace tst_filterregistry {

class TestFilterRegistry : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the table stays filled for all of them.
    void initTestCase()
    {
        registerFilterClasses();
    }

    // Runs after each test function and each data row. The tests leave the filters they create to
    // this sweep, and the exact counts of 1 and 2 below hold only because nothing is left over
    // from the row before.
    void cleanup()
    {
        deleteAllFilters();
    }

    void registeredInOrder()
    {
        // The lists are compared as a whole, so an added, dropped or moved class fails here. A new
        // filter has to be entered at the same place in both the registration and this list.
        QCOMPARE(registeredFilterClasses(),
                 QStringList({"BlurFilter", "GaussianBlurFilter", "MotionBlurFilter", "RadialBlurFilter",
                              "ZoomBlurFilter", "VignetteBlurFilter", "SurfaceBlurFilter",
                              "BrightnessContrastFilter", "CurvesFilter", "LevelsFilter", "SaturationFilter",
                              "InvertFilter", "TemperatureFilter", "ColourBalanceFilter", "ThresholdFilter",
                              "GenerateChecker", "GenerateGrid", "HistogramFilter", "BoostDetailFilter",
                              "UnsharpMaskFilter", "DespeckleFilter", "BrushStrokesFilter", "FilmGrainFilter",
                              "LensFlareFilter", "TintFilter", "ColouriseFilter", "PixelateFilter", "GenerateFill",
                              "HalftoneFilter", "LocalContrastFilter", "SplitToneFilter", "VignetteFilter",
                              "SketchFilter", "RotateHueFilter", "GenerateFractalNoise", "QuickColourFilter",
                              "MonochromeFilter", "LightSpotsFilter", "PhotocopyFilter", "DisplaceFilter",
                              "FrostedGlassFilter", "ScratchDistortFilter", "SplashDistortFilter",
                              "SketchDistortFilter", "PaintSplatterFilter", "SquaresFilter", "CirclesFilter",
                              "TileFilter", "CharcoalFilter", "TiltShiftFilter", "LightLeaksFilter",
                              "GrungifyFilter", "GenerateGradient", "CharcoalChalkFilter", "DropShadowFilter",
                              "WaveFilter", "DenoiseFilter", "ReduceJpegArtifactsFilter", "LightGlowFilter",
                              "HighPassFilter", "SaturationLightnessFilter", "ReplaceColourFilter", "ClarityFilter",
                              "SmoothSkinFilter", "CrossProcessFilter", "ChannelMixFilter", "PhotoFilter",
                              "TextureOverlayFilter", "FeatherSelectionFilter", "InvertSelectionFilter",
                              "SelectColourFilter", "SelectFromChannelFilter", "ExpandSelectionFilter"}));
    }

    void createByName_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("selectionFilter");
        // The class name doubles as the row name, so a failure report names the filter at once and
        // one class can be run alone from the command line.
        auto row = [](const char *c, const char *d, bool s) { QTest::newRow(c) << QString(c) << QString(d) << s; };
        row("BlurFilter", "Blur", false);
        row("GaussianBlurFilter", "Gaussian Blur", false);
        row("BrightnessContrastFilter", "Brightness Contrast", false);
        row("CurvesFilter", "Curves Adjustment", false);
        row("InvertFilter", "Invert Colour", false);
        row("ThresholdFilter", "Threshold", false);
        row("FeatherSelectionFilter", "Feather Selection", true);
        row("InvertSelectionFilter", "Invert Selection", true);
        row("LevelsFilter", "Levels", false);
        // The display name is separate from the class name and may share no word with it, as here,
        // so one can't be derived from the other.
        row("SaturationFilter", "Vibrance", false);
        row("TemperatureFilter", "Temperature", false);
        row("ColourBalanceFilter", "Color Balance", false);
        row("TintFilter", "Tint", false);
        row("ColouriseFilter", "Colorize", false);
        row("SplitToneFilter", "Split Tone", false);
        row("RotateHueFilter", "Rotate Hue", false);
        row("QuickColourFilter", "Quick Color", false);
        row("MonochromeFilter", "Monochrome", false);
        row("SaturationLightnessFilter", "Hue/Saturation", false);
        row("ReplaceColourFilter", "Replace Color", false);
        row("CrossProcessFilter", "Cross Process", false);
        row("ChannelMixFilter", "Channel Mixer", false);
        row("PhotoFilter", "Photo Filter", false);
        row("SelectColourFilter", "Select By Color", true);
        row("SelectFromChannelFilter", "Select From Channel", true);
        row("LensFlareFilter", "Light Effects", false);
        row("LightGlowFilter", "Light Glow", false);
        row("LightSpotsFilter", "Light Spots", false);
        row("LightLeaksFilter", "Light Leaks", false);
        row("GrungifyFilter", "Generate Grunge", false);
        row("TextureOverlayFilter", "Lens Bokeh", false);
        row("DisplaceFilter", "Displace", false);
        row("FrostedGlassFilter", "Frosted Glass", false);
        row("ScratchDistortFilter", "Scratch", false);
        row("SplashDistortFilter", "Splash", false);
        row("SketchDistortFilter", "Sketch", false);
        row("CharcoalFilter", "Charcoal", false);
    }

    // Each name makes its own class with its default parameters.
    void createByName()
    {
        QFETCH(QString, className);
        QFETCH(QString, displayName);
        QFETCH(bool, selectionFilter);
        // The pointer isn't deleted here; the filter is already in the list that cleanup() sweeps.
        Filter *f = createFilter(className);
        QVERIFY(f);
        // The meta-object gives the class of the object really made, so a factory entered under
        // the wrong name shows up even if the display name happens to fit.
        QCOMPARE(QString::fromLatin1(f->metaObject()->className()), className);
        QCOMPARE(f->name(), displayName);
        QCOMPARE(f->isSelectionFilter(), selectionFilter);
        QCOMPARE(createdFilterCount(), 1);
    }

    // Two requests for one name have to give two objects. A factory that handed out a shared
    // instance would fail on the pointers, and a list keyed by class name would fail on the count.
    void twoInstancesBothListed()
    {
        Filter *a = createFilter(QStringLiteral("GaussianBlurFilter"));
        Filter *b = createFilter(QStringLiteral("GaussianBlurFilter"));
        QVERIFY(a && b);
        QVERIFY(a != b);
        QCOMPARE(createdFilterCount(), 2);
    }

    // Lookup is by the exact name: case counts, blanks aren't trimmed, and a base class that isn't
    // registered can't be made.
    void unknownNames_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("lower case") << QStringLiteral("gaussianblurfilter");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing blank") << QStringLiteral("CurvesFilter ");
        QTest::newRow("a base class") << QStringLiteral("PointFilter");
        QTest::newRow("a base made only by others") << QStringLiteral("ColourPresetFilter");
    }

    void unknownNames()
    {
        QFETCH(QString, className);
        // The names are taken before the failing lookup and compared after it, because a lookup
        // that inserts a default entry for an unknown key would quietly lengthen the list.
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
        // QPointer turns null when its object is destroyed, so the later check sees the deletion
        // itself and not only the count.
        QPointer<Filter> kept = createFilter(QStringLiteral("InvertFilter"));
        destroyFilter(owned);
        // Destroying null is accepted and takes nothing off the list: two filters made and one
        // destroyed leave a count of 1.
        destroyFilter(nullptr);
        QCOMPARE(createdFilterCount(), 1);
        deleteAllFilters();
        QVERIFY(kept.isNull());
        QCOMPARE(createdFilterCount(), 0);
    }

    // Registering a name again replaces its factory and keeps a single entry. Blur stands in for
    // the threshold filter here, so the class of the object made tells which factory was used.
    void laterFactoryReplacesEarlier()
    {
        // The explicit return type is needed because the lambda would otherwise return BlurFilter
        // *, not the Filter * of a factory.
        registerFilterClass(QStringLiteral("ThresholdFilter"), []() -> Filter * { return new BlurFilter; });
        Filter *f = createFilter(QStringLiteral("ThresholdFilter"));
        QCOMPARE(f->metaObject()->className(), "BlurFilter");
        QCOMPARE(registeredFilterClasses().count(QStringLiteral("ThresholdFilter")), 1);
        registerFilterClasses();
        QCOMPARE(createFilter(QStringLiteral("ThresholdFilter"))->metaObject()->className(), "ThresholdFilter");
    }
};

QTEST_GUILESS_MAIN(TestFilterRegistry)

} // namespace tst_filterregistry

#include "tst_filterregistry.moc"
