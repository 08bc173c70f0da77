// The New Adjustment Layer menu and the filter menus, built from the tables
// below.
//
// How a new filter reaches the menus: its class is registered in
// filters/FilterRegistry.cpp (registerFilterClasses) under its class name.
// The rows below already name every filter the program offers; an entry
// whose class is not registered yet is left out of its menu (separators
// around missing entries collapse, and a submenu with no entry is hidden).
// Once the class is registered the entry appears, with "..." when the filter
// has a dialog (Filter::controls), enabled by the window's action state.
// A filter the tables do not name yet needs a row here too.
#include "Daubrick.h"

#include "AdjustmentLayerAction.h"
#include "FilterAction.h"
#include "FilterRegistry.h"
#include "MainWindowForm.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

// A row without a class is a separator.
struct AdjustmentMenuRow
{
    // Untranslated source text. The table is static data that exists before a translator can be
    // installed, so QT_TRANSLATE_NOOP only marks the string and translatedMenuText looks it up
    // when the menu is built.
    const char *title;
    // Must match the registered class name exactly. Null marks a separator, and the title of such
    // a row is not read.
    const char *filterClass;
};

// A row of the filter menus. Unlike AdjustmentMenuRow it names its own menu, so one table can fill
// many menus. Rows of the same menu appear there in table order, whatever rows of other menus
// stand between them.
struct FilterMenuRow
{
    // A pointer to a member of the form rather than to a menu, because no window exists yet when
    // the table is initialised. It is applied to m_form while the menus are built. Separator rows
    // must set it too, since it is followed before the row is known to be a separator.
    QMenu *Ui_MainWindow::*menu;
    const char *title;
    // Null makes the row a separator, as in AdjustmentMenuRow. The same class may stand in both
    // tables: CurvesFilter gives an adjustment layer entry in one menu and a plain filter entry in
    // the other.
    const char *filterClass;
    // Null when the entry has no shortcut. The text is marked for translation like the title, so a
    // translation must keep it in Qt's portable key notation, such as "Shift+Ctrl+I".
    const char *shortcut;
};

// clang-format off
const AdjustmentMenuRow adjustmentMenuRows[] = {
    {QT_TRANSLATE_NOOP("Daubrick", "Quick Color"), "QuickColourFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Vibrance"), "SaturationFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Brightness/Contrast"), "BrightnessContrastFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Hue/Saturation"), "SaturationLightnessFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Curves"), "CurvesFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Levels"), "LevelsFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Colorize"), "ColouriseFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Monochrome"), "MonochromeFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Temperature"), "TemperatureFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Color Balance"), "ColourBalanceFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Replace Color"), "ReplaceColourFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Split Tone"), "SplitToneFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Cross Process"), "CrossProcessFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Photo Filter"), "PhotoFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Channel Mixer"), "ChannelMixFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Invert"), "InvertFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Threshold"), "ThresholdFilter"},
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("Daubrick", "Vignette"), "VignetteFilter"},
    {QT_TRANSLATE_NOOP("Daubrick", "Film Grain"), "FilmGrainFilter"},
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("Daubrick", "Color Fill"), "GenerateFill"},
    {QT_TRANSLATE_NOOP("Daubrick", "Gradient Fill"), "GenerateGradient"},
    {QT_TRANSLATE_NOOP("Daubrick", "Checker"), "GenerateChecker"},
    {QT_TRANSLATE_NOOP("Daubrick", "Grid"), "GenerateGrid"},
    {QT_TRANSLATE_NOOP("Daubrick", "Fractal Noise"), "GenerateFractalNoise"},
};

// The Select menu's entries work on the selection and are not effect
// filters; every other menu's are.
const FilterMenuRow filterMenuRows[] = {
    {&Ui_MainWindow::menuSelect, QT_TRANSLATE_NOOP("Daubrick", "Feather Selection"), "FeatherSelectionFilter", QT_TRANSLATE_NOOP("Daubrick", "Ctrl+F")},
    {&Ui_MainWindow::menuSelect, QT_TRANSLATE_NOOP("Daubrick", "Invert Selection"), "InvertSelectionFilter", QT_TRANSLATE_NOOP("Daubrick", "Shift+Ctrl+I")},
    {&Ui_MainWindow::menuSelect, QT_TRANSLATE_NOOP("Daubrick", "Shrink/Expand Selection"), "ExpandSelectionFilter", nullptr},
    {&Ui_MainWindow::menuSelect, nullptr, nullptr, nullptr},
    {&Ui_MainWindow::menuSelect, QT_TRANSLATE_NOOP("Daubrick", "Select By Color"), "SelectColourFilter", nullptr},
    {&Ui_MainWindow::menuSelect, QT_TRANSLATE_NOOP("Daubrick", "Select From Channel"), "SelectFromChannelFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Quick Color"), "QuickColourFilter", QT_TRANSLATE_NOOP("Daubrick", "Ctrl+R")},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Vibrance"), "SaturationFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Brightness/Contrast"), "BrightnessContrastFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Hue/Saturation"), "SaturationLightnessFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Curves"), "CurvesFilter", QT_TRANSLATE_NOOP("Daubrick", "Ctrl+M")},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Levels"), "LevelsFilter", QT_TRANSLATE_NOOP("Daubrick", "Ctrl+L")},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Colorize"), "ColouriseFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Monochrome"), "MonochromeFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Temperature"), "TemperatureFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Color Balance"), "ColourBalanceFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Replace Color"), "ReplaceColourFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Split Tone"), "SplitToneFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Cross Process"), "CrossProcessFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Photo Filter"), "PhotoFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Channel Mixer"), "ChannelMixFilter", nullptr},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Invert"), "InvertFilter", QT_TRANSLATE_NOOP("Daubrick", "Ctrl+I")},
    {&Ui_MainWindow::menuColor, QT_TRANSLATE_NOOP("Daubrick", "Threshold"), "ThresholdFilter", nullptr},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Gaussian Blur"), "GaussianBlurFilter", QT_TRANSLATE_NOOP("Daubrick", "Ctrl+B")},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Surface Blur"), "SurfaceBlurFilter", nullptr},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Motion Blur"), "MotionBlurFilter", nullptr},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Radial Blur"), "RadialBlurFilter", nullptr},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Zoom Blur"), "ZoomBlurFilter", nullptr},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Tilt Shift"), "TiltShiftFilter", nullptr},
    {&Ui_MainWindow::menuBlur, QT_TRANSLATE_NOOP("Daubrick", "Vignette Blur"), "VignetteBlurFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Brush Strokes"), "BrushStrokesFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Paint Splatter"), "PaintSplatterFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Charcoal"), "CharcoalFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Charcoal and Chalk"), "CharcoalChalkFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Squares"), "SquaresFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Circles"), "CirclesFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Halftone"), "HalftoneFilter", nullptr},
    {&Ui_MainWindow::menuPainterly, QT_TRANSLATE_NOOP("Daubrick", "Photocopy"), "PhotocopyFilter", nullptr},
    {&Ui_MainWindow::menuEnhance, QT_TRANSLATE_NOOP("Daubrick", "Enhance Clarity"), "ClarityFilter", nullptr},
    {&Ui_MainWindow::menuEnhance, QT_TRANSLATE_NOOP("Daubrick", "Boost Detail"), "BoostDetailFilter", nullptr},
    {&Ui_MainWindow::menuEnhance, QT_TRANSLATE_NOOP("Daubrick", "Reduce Noise"), "DenoiseFilter", nullptr},
    {&Ui_MainWindow::menuEnhance, QT_TRANSLATE_NOOP("Daubrick", "Local Contrast"), "LocalContrastFilter", nullptr},
    {&Ui_MainWindow::menuEnhance, QT_TRANSLATE_NOOP("Daubrick", "Sharpen"), "UnsharpMaskFilter", nullptr},
    {&Ui_MainWindow::menuEnhance, QT_TRANSLATE_NOOP("Daubrick", "Smooth (Median)"), "HistogramFilter", nullptr},
    {&Ui_MainWindow::menuPhoto, QT_TRANSLATE_NOOP("Daubrick", "Film Grain"), "FilmGrainFilter", nullptr},
    {&Ui_MainWindow::menuPhoto, QT_TRANSLATE_NOOP("Daubrick", "Vignette"), "VignetteFilter", nullptr},
    {&Ui_MainWindow::menuPhoto, QT_TRANSLATE_NOOP("Daubrick", "Soften Skin"), "SmoothSkinFilter", nullptr},
    {&Ui_MainWindow::menuLighting, QT_TRANSLATE_NOOP("Daubrick", "Light Glow"), "LightGlowFilter", nullptr},
    {&Ui_MainWindow::menuLighting, QT_TRANSLATE_NOOP("Daubrick", "Light Leaks"), "LightLeaksFilter", nullptr},
    {&Ui_MainWindow::menuLighting, QT_TRANSLATE_NOOP("Daubrick", "Light Spots"), "LightSpotsFilter", nullptr},
    {&Ui_MainWindow::menuLighting, QT_TRANSLATE_NOOP("Daubrick", "Lens Flare"), "LensFlareFilter", nullptr},
    {&Ui_MainWindow::menuDistort, QT_TRANSLATE_NOOP("Daubrick", "Displace"), "DisplaceFilter", nullptr},
    {&Ui_MainWindow::menuDistort, QT_TRANSLATE_NOOP("Daubrick", "Frosted Glass"), "FrostedGlassFilter", nullptr},
    {&Ui_MainWindow::menuDistort, QT_TRANSLATE_NOOP("Daubrick", "Wave"), "WaveFilter", nullptr},
    {&Ui_MainWindow::menuDistort, QT_TRANSLATE_NOOP("Daubrick", "Scratch"), "ScratchDistortFilter", nullptr},
    {&Ui_MainWindow::menuDistort, QT_TRANSLATE_NOOP("Daubrick", "Splash"), "SplashDistortFilter", nullptr},
    {&Ui_MainWindow::menuDistort, QT_TRANSLATE_NOOP("Daubrick", "Pixelate"), "PixelateFilter", nullptr},
    {&Ui_MainWindow::menuGenerate, QT_TRANSLATE_NOOP("Daubrick", "Color Fill"), "GenerateFill", nullptr},
    {&Ui_MainWindow::menuGenerate, QT_TRANSLATE_NOOP("Daubrick", "Gradient Fill"), "GenerateGradient", nullptr},
    {&Ui_MainWindow::menuGenerate, QT_TRANSLATE_NOOP("Daubrick", "Checker"), "GenerateChecker", nullptr},
    {&Ui_MainWindow::menuGenerate, QT_TRANSLATE_NOOP("Daubrick", "Grid"), "GenerateGrid", nullptr},
    {&Ui_MainWindow::menuGenerate, QT_TRANSLATE_NOOP("Daubrick", "Fractal Noise"), "GenerateFractalNoise", nullptr},
    {&Ui_MainWindow::menuGenerate, QT_TRANSLATE_NOOP("Daubrick", "Drop Shadow"), "DropShadowFilter", nullptr},
    {&Ui_MainWindow::menuUtility, QT_TRANSLATE_NOOP("Daubrick", "High Pass"), "HighPassFilter", nullptr},
    {&Ui_MainWindow::menuUtility, QT_TRANSLATE_NOOP("Daubrick", "Tile"), "TileFilter", nullptr},
    {&Ui_MainWindow::menuUtility, QT_TRANSLATE_NOOP("Daubrick", "Reduce Jpeg Artifacts"), "ReduceJpegArtifactsFilter", nullptr},
};
// clang-format on

bool isRegistered(const QStringList &registered, const char *filterClass)
{
    // The comparison is exact and case-sensitive. A misspelt class name in a row raises no error:
    // it looks the same as a filter that is not registered, and the entry is missing from its
    // menu.
    return registered.contains(QLatin1String(filterClass));
}

// The context must be the one given to QT_TRANSLATE_NOOP in the tables. With another context the
// lookup finds nothing and the source text comes back untranslated.
QString translatedMenuText(const char *text)
{
    return QCoreApplication::translate("Daubrick", text);
}

} // namespace

// Walks the table once and fills the menu in table order. The menu is not cleared first, so a
// second call would add the separators again; it is meant to run once for each window.
void Daubrick::addAdjustmentLayerActions()
{
    // Fetched once for the whole pass. A class registered after this point gets no entry, so
    // registration has to be complete before the menus are built.
    const QStringList registered = registeredFilterClasses();
    QMenu *menu = m_form->menuNew_Adjustment_Layer;
    for (const AdjustmentMenuRow &row : adjustmentMenuRows) {
        // Tested before the registry lookup and the translation, because both strings of a
        // separator row are null.
        if (!row.filterClass) {
            // Added whether or not its neighbours are registered. If neither Vignette nor Film
            // Grain is, two separators end up side by side after Threshold, and QMenu shows them
            // as one.
            menu->addSeparator();
            continue;
        }
        if (!isRegistered(registered, row.filterClass))
            continue;
        // The action receives the class name and not a filter object, so no filter is created just
        // to build the menu.
        auto *action = new AdjustmentLayerAction(this, translatedMenuText(row.title),
                                                 QString::fromLatin1(row.filterClass));
        addMenuAction(menu, action, true);
    }
}

// Fills all the filter menus in one pass over the table, then shows or hides the effect submenus
// by what was added. The visibility step has to come last, since a menu's entries may stand
// anywhere in the table.
void Daubrick::addFilterMenuActions()
{
    const QStringList registered = registeredFilterClasses();
    // The menus other than Select that got at least one action. The loop at the end uses it to
    // decide which submenus are visible. It can hold menuColor as well, but that loop does not ask
    // about menuColor, so its visibility is left alone.
    QList<QMenu *> effectMenus;
    for (const FilterMenuRow &row : filterMenuRows) {
        // Resolved before the separator test, as a separator has to go into the row's own menu
        // too.
        QMenu *menu = m_form->*row.menu;
        if (!row.filterClass) {
            // A separator does not put its menu into effectMenus, so a submenu holding nothing but
            // separators would still be hidden.
            menu->addSeparator();
            continue;
        }
        // Skipped before the menu is recorded: if none of the blur classes were registered,
        // menuBlur would never enter effectMenus and the submenu would be hidden.
        if (!isRegistered(registered, row.filterClass))
            continue;
        // Read as PortableText so that "Ctrl+F" is parsed the same way whatever the user's locale.
        // The null test keeps a missing shortcut away from the translation call and gives an empty
        // key sequence, which means no shortcut.
        const QKeySequence shortcut = row.shortcut
                                          ? QKeySequence(translatedMenuText(row.shortcut), QKeySequence::PortableText)
                                          : QKeySequence();
        auto *action = new FilterAction(this, translatedMenuText(row.title), QString::fromLatin1(row.filterClass),
                                        shortcut);
        addMenuAction(menu, action, true);
        // Keeps the selection filters apart. Feather Selection is added to its menu and nothing
        // more, while Gaussian Blur also joins m_filterActions and marks menuBlur as filled.
        if (menu != m_form->menuSelect) {
            // This list gets effect filters only, so whatever is done to all of its actions leaves
            // the Select menu's entries alone.
            m_filterActions.append(action);
            // Many rows share a menu, and this keeps each menu in the list once. A linear search
            // is enough because the table names only ten menus.
            if (!effectMenus.contains(menu))
                effectMenus.append(menu);
        }
    }
    // A submenu of the Effects menu with nothing registered in it yet would
    // open onto nothing.
    for (QMenu *menu : {m_form->menuBlur, m_form->menuPainterly, m_form->menuEnhance, m_form->menuPhoto,
                        m_form->menuLighting, m_form->menuDistort, m_form->menuGenerate, m_form->menuUtility})
        menu->menuAction()->setVisible(effectMenus.contains(menu));
}
